// The Others tab against the simulated transmitter: Refresh by firmware revision and family,
// the enables, write protection with its passcode, the passcode change with its checks, and the
// reset of the configuration-changed flag.

#include "e2e/ProgramFixture.h"
#include "e2e/RequestLog.h"

namespace e2e {
namespace {

using Commands = std::vector<int>;

const char kPasscodeQuestion[] = "If the passcode is changed and the passcode gets lost";
const char kProtectionQuestion[] = "If the passcode is changed to something different";

// Maps 0 to 3 onto the enable boxes of DV0 to DV3. N is not checked, so it must lie in that range.
QCheckBox* EnableBox(int N) {
  TFormMain& M = *FormMain;
  QCheckBox* const Boxes[] = {M.CheckBoxEnableDV0, M.CheckBoxEnableDV1, M.CheckBoxEnableDV2,
                              M.CheckBoxEnableDV3};
  return Boxes[N];
}

// The user clicks the box's indicator (the box is wider than its caption).
void Toggle(QCheckBox* Box) {
  QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(7, Box->height() / 2));
}

class OthersTest : public ProgramTest {
 protected:
  // Adds the device, starts the program and opens the Others tab. It then clears the request log,
  // so the start-up identification and the first tab read drop out and SentCommands shows only
  // what the test's own actions send.
  sim::SimDevice& StartOnTab(sim::DeviceConfig Config = {}) {
    sim::SimDevice& Device = AddDevice(Config);
    Start();
    PickTab(TFormMain::PageOthers);
    Line().ClearRequests();
    return Device;
  }

  // Commands that follow every accepted write: the counter, then the tab read again.
  static Commands AfterWrite(Commands Writes) {
    // The first 0 reads the changed counter and 0, 201, 210 read the tab again. For example,
    // AfterWrite({209}) gives {209, 0, 0, 201, 210].
    for (int C : {0, 0, 201, 210}) Writes.push_back(C);
    return Writes;
  }
};

// --- Refresh -------------------------------------------------------------------------------------

struct EnableCase {
  const char* Name;
  uint16_t DeviceType;
  uint8_t SoftwareRevision;
  // Indexed by variable number. The same index selects the box from EnableBox.
  std::array<uint8_t, 4> Enables;  // the device's enable codes; 250: not present
  // The commands one Refresh sends, in order.
  Commands Sent;
  // Per box: whether it shows ticked, and whether it can be used while the tab itself is enabled.
  std::array<bool, 4> Ticked, Enabled;
};
void PrintTo(const EnableCase& Case, std::ostream* Out) { *Out << Case.Name; }

class EnableReadTest : public OthersTest, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(EnableReadTest, ShowsCounterProtectionAndEnablesAsTheDeviceAndFirmwareAllow) {
  const EnableCase& Case = GetParam();
  sim::DeviceConfig Config;
  Config.DeviceType = Case.DeviceType;
  Config.SoftwareRevision = Case.SoftwareRevision;
  sim::SimDevice& Device = StartOnTab(Config);
  // The enables and the protection are set after the start. Only the Refresh can show them, not
  // the start-up read.
  sim::Settings S = Device.State();
  for (int N = 0; N < 4; ++N) S.Variables[N].Enable = Case.Enables[N];
  S.WriteProtected = true;
  Device.SetState(S);
  TFormMain& M = *FormMain;

  Click(M.ButtonRefresh);

  EXPECT_EQ(SentCommands(Line()), Case.Sent);
  EXPECT_EQ(M.EditConfigurationChangeCounter->text(),
            QString::number(Device.ConfigChangeCounter()));
  EXPECT_TRUE(M.CheckBoxProtectionMode->isChecked());
  for (int N = 0; N < 4; ++N) {
    EXPECT_EQ(EnableBox(N)->isChecked(), Case.Ticked[N]) << "DV" << N;
    // isEnabledTo asks relative to the tab, so a disabled page control does not hide the box's own
    // state.
    EXPECT_EQ(EnableBox(N)->isEnabledTo(M.TabOthers), Case.Enabled[N]) << "DV" << N;
  }
  // A read leaves nothing marked as modified.
  EXPECT_FALSE(M.IsAnyModified());
}

// Revision 3 sends 210 and enables only some boxes. Variable 1 being off also greys variable 3. A
// type 128 device at revision 2 gets no 210 and all boxes stay blank and greyed. A type 129 device
// at revision 2 is still asked with 210, and code 250 leaves a box greyed and unticked.
INSTANTIATE_TEST_SUITE_P(Devices, EnableReadTest,
                         ::testing::Values(EnableCase{"MalvenRevision3",
                                                      128,
                                                      3,
                                                      {1, 1, 1, 0},
                                                      {0, 201, 210},
                                                      {true, true, true, false},
                                                      {false, true, false, true}},
                                           EnableCase{"Variable1OffDisablesVariable3",
                                                      128,
                                                      3,
                                                      {1, 0, 0, 250},
                                                      {0, 201, 210},
                                                      {true, false, false, false},
                                                      {false, true, false, false}},
                                           EnableCase{"MalvenRevision2KnowsNoEnables",
                                                      128,
                                                      2,
                                                      {1, 1, 1, 0},
                                                      {0, 201},
                                                      {false, false, false, false},
                                                      {false, false, false, false}},
                                           EnableCase{"PestravoRevision2IsAsked",
                                                      129,
                                                      2,
                                                      {1, 250, 250, 250},
                                                      {0, 201, 210},
                                                      {true, false, false, false},
                                                      {false, false, false, false}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- Enables and protection ----------------------------------------------------------------------

TEST_F(OthersTest, OnlyAnEnableChangedWritesItAndReadsTheTabAgain) {
  sim::DeviceConfig Config;
  Config.UniversalRevision = 6;  // command 0 carries the change counter from revision 6 on
  sim::SimDevice& Device = StartOnTab(Config);
  TFormMain& M = *FormMain;
  // Variable 1 starts enabled, so this click switches it off and marks the box as edited.
  Toggle(M.CheckBoxEnableDV1);
  EXPECT_TRUE(Marked(M.CheckBoxEnableDV1));

  Click(M.ButtonSave);

  ASSERT_EQ(SentCommands(Line()), AfterWrite({209}));
  // The 209 request carries the variable number and then the new enable code, here variable 1 and
  // code 0.
  EXPECT_EQ(SentRequests(Line())[0].Data, std::string("\x01\x00", 2));
  EXPECT_EQ(Device.State().Variables[1].Enable, 0);
  EXPECT_FALSE(M.CheckBoxEnableDV1->isChecked());
  EXPECT_FALSE(M.CheckBoxEnableDV3->isEnabledTo(M.TabOthers)) << "variable 3 needs variable 1";
  // The write raised the device's counter from 0 to 1. The extra command 0 in AfterWrite brings
  // the new value to the field.
  EXPECT_EQ(M.EditConfigurationChangeCounter->text(), "1");
  EXPECT_EQ(Device.ConfigChangeCounter(), 1);
  EXPECT_FALSE(M.IsAnyModified());
}

TEST_F(OthersTest, EnablesAreWrittenWhileTheDeviceIsUnprotected) {
  sim::SimDevice& Device = StartOnTab();
  TFormMain& M = *FormMain;

  // Switching protection on: the enable first.
  Toggle(M.CheckBoxEnableDV3);
  // The passcode goes with the protection switch. Switching protection on asks kProtectionQuestion
  // before anything is sent.
  Toggle(M.CheckBoxProtectionMode);
  Retype(M.MaskEditPasswcodeProtectionCode, "0");
  Dialogs().Expect(kProtectionQuestion, "Yes");
  Click(M.ButtonSave);
  // When protecting, 209 goes before 200, so the enable reaches the device while it still accepts
  // writes.
  ASSERT_EQ(SentCommands(Line()), AfterWrite({209, 200}));
  // The 200 request holds the on flag and then the two-byte passcode: 01, then 00 00 for passcode
  // 0.
  EXPECT_EQ(SentRequests(Line())[1].Data, std::string("\x01\x00\x00", 3));
  EXPECT_TRUE(Device.WriteProtected());
  EXPECT_EQ(Device.State().Variables[3].Enable, 1);
  EXPECT_TRUE(M.CheckBoxProtectionMode->isChecked());
  // After a save the passcode field is emptied.
  EXPECT_EQ(M.MaskEditPasswcodeProtectionCode->text(), "");

  // Switching it off: no question, and the enable after it.
  Line().ClearRequests();
  Toggle(M.CheckBoxEnableDV3);
  Toggle(M.CheckBoxProtectionMode);
  Retype(M.MaskEditPasswcodeProtectionCode, "0");
  Click(M.ButtonSave);
  // When unprotecting, the order turns around: 200 lifts the protection first, and then 209 is
  // accepted.
  EXPECT_EQ(SentCommands(Line()), AfterWrite({200, 209}));
  EXPECT_FALSE(Device.WriteProtected());
  EXPECT_EQ(Device.State().Variables[3].Enable, 0);
  EXPECT_FALSE(M.IsAnyModified());
}

struct ProtectionCase {
  const char* Name;
  const char* Passcode;
  const char* Message;
};
void PrintTo(const ProtectionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ProtectionEntryTest : public OthersTest,
                            public ::testing::WithParamInterface<ProtectionCase> {};

TEST_P(ProtectionEntryTest, RefusesThePasscodeBeforeAnythingIsSent) {
  sim::SimDevice& Device = StartOnTab();
  TFormMain& M = *FormMain;
  Toggle(M.CheckBoxProtectionMode);
  Retype(M.MaskEditPasswcodeProtectionCode, GetParam().Passcode);
  Dialogs().Expect(GetParam().Message, "OK");
  Click(M.ButtonSave);
  // The entry check refuses the passcode before any request is sent. The box keeps its mark and
  // the field keeps its text.
  EXPECT_TRUE(SentCommands(Line()).empty());
  EXPECT_FALSE(Device.WriteProtected());
  EXPECT_TRUE(Marked(M.CheckBoxProtectionMode));
  EXPECT_EQ(M.MaskEditPasswcodeProtectionCode->text(), GetParam().Passcode);
}

INSTANTIATE_TEST_SUITE_P(Entries, ProtectionEntryTest,
                         // 65537 would reach the device as passcode 1.
                         ::testing::Values(ProtectionCase{"Empty", "",
                                                          "Please enter the passcode."},
                                           ProtectionCase{"Beyond16Bits", "65537",
                                                          "Passcode greater than 65535 (0xFFFF)."}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(OthersTest, WrongPasscodeReadsTheTabAgainAtOnce) {
  sim::SimDevice& Device = StartOnTab();
  Device.SetPasscode(1234);
  Device.SetWriteProtected(true);
  TFormMain& M = *FormMain;
  // The Refresh makes the tab show the device as protected. Only then is the box unticked by the
  // toggle below.
  Click(M.ButtonRefresh);
  Line().ClearRequests();

  Toggle(M.CheckBoxProtectionMode);  // off
  Retype(M.MaskEditPasswcodeProtectionCode, "1");
  Click(M.ButtonSave);

  // The device refuses 200, and the tab is read at once. There is no separate counter read, unlike
  // the single 0 prepended by AfterWrite.
  EXPECT_EQ(SentCommands(Line()), (Commands{200, 0, 201, 210}));
  EXPECT_TRUE(Device.WriteProtected());
  // The box is ticked again from the device's own state, and nothing is left marked.
  EXPECT_TRUE(M.CheckBoxProtectionMode->isChecked());
  EXPECT_FALSE(M.IsAnyModified());
}

// --- Passcode change -----------------------------------------------------------------------------

struct PasscodeCase {
  const char* Name;
  const char *Old, *New, *Verify;
  const char* Message;
};
void PrintTo(const PasscodeCase& Case, std::ostream* Out) { *Out << Case.Name; }

class PasscodeEntryTest : public OthersTest, public ::testing::WithParamInterface<PasscodeCase> {};

TEST_P(PasscodeEntryTest, RefusesTheEntriesAndSendsNothing) {
  const PasscodeCase& Case = GetParam();
  sim::SimDevice& Device = StartOnTab();
  TFormMain& M = *FormMain;
  Retype(M.MaskEditOldPasscode, Case.Old);
  Retype(M.MaskEditNewPasscode1, Case.New);
  Retype(M.MaskEditNewPasscode2, Case.Verify);
  Dialogs().Expect(Case.Message, "OK");
  Click(M.ButtonSave);
  EXPECT_TRUE(SentCommands(Line()).empty());
  // The device's passcode stays at its starting value of 0.
  EXPECT_EQ(Device.Passcode(), 0);
  EXPECT_EQ(M.MaskEditNewPasscode1->text(), Case.New);
  // The rejected entry stays in place and marked, ready for the user to correct.
  EXPECT_TRUE(Marked(M.MaskEditNewPasscode1));
}

// Each case gives the one message its entries produce. The empty, oversize and mismatch checks
// each stop the save before 204 is sent.
INSTANTIATE_TEST_SUITE_P(
    Entries, PasscodeEntryTest,
    ::testing::Values(PasscodeCase{"OldEmpty", "", "1", "1", "Old Passcode is empty."},
                      PasscodeCase{"VerifyEmpty", "0", "1", "", "Verify Passcode is empty."},
                      PasscodeCase{"OldBeyond16Bits", "65536", "1", "1",
                                   "Old Passcode greater than 65535 (0xFFFF)."},
                      PasscodeCase{"VerifyDiffers", "0", "5", "6",
                                   "New Passcode and the verify Passcode does not match."},
                      PasscodeCase{"NewBeyond16Bits", "0", "65536", "65536",
                                   "New Passcode greater than 65535 (0xFFFF)."}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(OthersTest, PasscodeChangeAtTheEndsOfTheRangeIsSentAndEmptiesTheFields) {
  sim::SimDevice& Device = StartOnTab();
  TFormMain& M = *FormMain;
  Retype(M.MaskEditOldPasscode, "0");
  Retype(M.MaskEditNewPasscode1, "65535");
  Retype(M.MaskEditNewPasscode2, "65535");
  Dialogs().Expect(kPasscodeQuestion, "Yes");
  Click(M.ButtonSave);

  ASSERT_EQ(SentCommands(Line()), AfterWrite({204}));
  // The 204 data holds the old passcode and then the new one, each as two bytes with the high byte
  // first: 0 gives 00 00 and 65535 gives FF FF.
  EXPECT_EQ(SentRequests(Line())[0].Data, std::string("\x00\x00\xFF\xFF", 4));
  EXPECT_EQ(Device.Passcode(), 65535);
  // A passcode change that was sent clears all three fields and their marks.
  for (QLineEdit* Field : {M.MaskEditOldPasscode, M.MaskEditNewPasscode1, M.MaskEditNewPasscode2}) {
    EXPECT_EQ(Field->text(), "");
    EXPECT_FALSE(Marked(Field));
  }
}

TEST_F(OthersTest, WrongOldPasscodeReadsTheTabAgainAndDecliningSendsNothing) {
  sim::SimDevice& Device = StartOnTab();
  Device.SetPasscode(7);
  TFormMain& M = *FormMain;
  Retype(M.MaskEditOldPasscode, "1");
  Retype(M.MaskEditNewPasscode1, "2");
  Retype(M.MaskEditNewPasscode2, "2");
  Dialogs().Expect(kPasscodeQuestion, "Yes");
  Click(M.ButtonSave);
  // The device refuses 204 because the old passcode 1 is not 7. The tab is read again right away,
  // without the counter read.
  EXPECT_EQ(SentCommands(Line()), (Commands{204, 0, 201, 210}));
  EXPECT_EQ(Device.Passcode(), 7);
  // After the refusal the old-passcode field is emptied.
  EXPECT_EQ(M.MaskEditOldPasscode->text(), "");
  EXPECT_FALSE(M.IsAnyModified());

  // Declined: the fields keep their entries and marks; the rest of the job still runs.
  Line().ClearRequests();
  Retype(M.MaskEditOldPasscode, "7");
  Retype(M.MaskEditNewPasscode1, "2");
  Retype(M.MaskEditNewPasscode2, "2");
  Dialogs().Expect(kPasscodeQuestion, "No");
  Click(M.ButtonSave);
  // AfterWrite({}) shows that the counter and tab reads still run, though 204 is left out.
  EXPECT_EQ(SentCommands(Line()), AfterWrite({}));
  EXPECT_EQ(Device.Passcode(), 7);
  EXPECT_EQ(M.MaskEditOldPasscode->text(), "7");
  EXPECT_TRUE(Marked(M.MaskEditOldPasscode));
}

// --- Configuration-changed flag ------------------------------------------------------------------

TEST_F(OthersTest, ResetConfigurationChangedFlagSendsCommand38Only) {
  sim::SimDevice& Device = StartOnTab();
  TFormMain& M = *FormMain;
  // This write makes the device set its configuration-changed flag, which the reset below then
  // clears.
  Toggle(M.CheckBoxEnableDV1);
  Click(M.ButtonSave);
  ASSERT_TRUE(Device.ConfigChanged());
  const QString Counter = M.EditConfigurationChangeCounter->text();
  Line().ClearRequests();

  Click(M.ButtonConfigChangedReset);

  // Only command 38 is sent, with no read of the tab after it.
  EXPECT_EQ(SentCommands(Line()), (Commands{38}));
  EXPECT_FALSE(Device.ConfigChanged());
  // The reset leaves the counter the write produced.
  EXPECT_EQ(M.EditConfigurationChangeCounter->text(), Counter);
}

}  // namespace
}  // namespace e2e
