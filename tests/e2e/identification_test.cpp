// The main road: start, find the transmitter, show its identity and Identification tab, change
// the tab and save it into the device.

#include "e2e/ProgramFixture.h"

namespace e2e {
namespace {

// Shown when neither address 0 nor the search found a device.
const char kNoDevice[] = "No supported HART device was found.";
// Asked when address 0 gives no answer. Its buttons offer another try at 0, a scan of addresses 1
// to 15, or Cancel.
const char kAddress0Question[] = "No supported HART device found on address 0!";
// Asked before a Save turns loop current mode off.
const char kLoopCurrentOff[] = "Analog signaling will be disabled";

// The identification data a device starts with.
sim::Settings Identification() {
  // Year counts from 1900, so 124 shows as 2024 and the date field reads "01.06.2024".
  sim::Settings S;
  S.Tag = "LT-101";
  S.Descriptor = "TANK 4 LEVEL";
  S.Message = "CHECKED 2024";
  S.LongTag = "Tank farm north, tank 4";
  S.Day = 1;
  S.Month = 6;
  S.Year = 124;
  // The start value that failed writes must leave unchanged.
  S.FinalAssemblyNumber = 4711;
  S.LoopCurrentMode = true;
  return S;
}

// Compares text without surrounding spaces, so the checks hold whether or not a field comes back
// padded.
QString Trimmed(const QLineEdit* Edit) { return Edit->text().trimmed(); }

// --- Start and identity
// ----------------------------------------------------------------------------

struct IdentityCase {
  // Expected identity texts are written as decimal with the hex value in brackets, for example "42
  // (0x2A)".
  const char* Name;
  uint16_t DeviceType;
  uint8_t UniversalRevision;
  uint8_t SoftwareRevision;
  bool AnyMaker;  // the developer setting that accepts devices of every maker
  const char* ManufacturerID;
  const char* DeviceCode;
  bool FullFirmware;  // Diagnostics tab and factory-defaults restore available
};
// Makes gtest print only the row's name.
void PrintTo(const IdentityCase& Case, std::ostream* Out) { *Out << Case.Name; }

class StartTest : public ProgramTest, public ::testing::WithParamInterface<IdentityCase> {};

// Starts against one device and checks the identity fields, which features the firmware enables,
// and the freshly read Identification tab with nothing marked.
TEST_P(StartTest, FindsTheDeviceAndShowsItsIdentityAndIdentificationTab) {
  const IdentityCase& Case = GetParam();
  sim::DeviceConfig Config;
  Config.DeviceType = Case.DeviceType;
  Config.UniversalRevision = Case.UniversalRevision;
  Config.SoftwareRevision = Case.SoftwareRevision;
  Config.DeviceId = 815;
  Config.HardwareRevision = 2;
  AddDevice(Config).SetState(Identification());
  // Written only for rows whose maker differs from the usual one.
  if (Case.AnyMaker) WriteIni("[Talvor]\r\ndomain=dev\r\n");
  Start();

  TFormMain& M = *FormMain;
  EXPECT_EQ(M.EditManufacturerID->text(), Case.ManufacturerID);
  EXPECT_EQ(M.EditDeviceCode->text(), Case.DeviceCode);
  EXPECT_EQ(M.EditDeviceID->text(), "815");
  EXPECT_EQ(M.EditUniversalCmdRev->text(), QString::number(Case.UniversalRevision));
  EXPECT_EQ(M.EditDeviceRev->text(), "1");
  EXPECT_EQ(M.EditFirmwareRev->text(), QString::number(Case.SoftwareRevision));
  EXPECT_EQ(M.EditHardwareRev->text(), "2");
  // isEnabledTo asks about the tab's own state, whatever the state of the page control around it.
  EXPECT_EQ(M.TabDiagnostics->isEnabledTo(M.PageControl), Case.FullFirmware);
  EXPECT_EQ(M.ButtonRestoreFactoryDefaults->isEnabledTo(M.TabOthers), Case.FullFirmware);

  EXPECT_EQ(M.PageControl->currentIndex(), TFormMain::PageIdentification);
  EXPECT_TRUE(M.PageControl->isEnabled());
  EXPECT_EQ(Trimmed(M.EditTag), "LT-101");
  EXPECT_EQ(Trimmed(M.EditDescriptor), "TANK 4 LEVEL");
  EXPECT_EQ(M.EditDate->text(), "01.06.2024");
  EXPECT_EQ(Trimmed(M.EditMessage), "CHECKED 2024");
  EXPECT_EQ(M.EditLongTag->text(), "Tank farm north, tank 4");
  EXPECT_EQ(M.EditFinalAssemblyNo->text(), "4711");
  EXPECT_EQ(M.ComboBoxPollingAddress->currentText(), "0");
  EXPECT_TRUE(M.CheckBoxLoopCurrentMode->isChecked());
  // A fresh read leaves nothing marked, so Save is off.
  EXPECT_FALSE(M.IsAnyModified());
  EXPECT_TRUE(M.ButtonRefresh->isEnabled());
  EXPECT_FALSE(M.ButtonSave->isEnabled());
  EXPECT_TRUE(ThreadVeltrano->FConnected);
}

// Malven revision 2 lacks the full firmware features. For HART 7 the type 0x1234 shows as 4660,
// and its upper byte 0x12 = 18 shows as the maker.
INSTANTIATE_TEST_SUITE_P(
    Families, StartTest,
    ::testing::Values(
        IdentityCase{"MalvenRevision3", 128, 5, 3, false, "42 (0x2A)", "128 (0x80)", true},
        IdentityCase{"MalvenRevision2", 128, 5, 2, false, "42 (0x2A)", "128 (0x80)", false},
        IdentityCase{"PestravoRevision1", 129, 5, 1, false, "42 (0x2A)", "129 (0x81)", true},
        IdentityCase{"OtherTypeRevision1", 5, 5, 1, false, "42 (0x2A)", "5 (0x05)", true},
        // HART 7: the expanded type's upper byte stands where older revisions put the maker.
        IdentityCase{"Hart7ExpandedType", 0x1234, 7, 1, true, "18 (0x12)", "4660 (0x1234)", true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- Writing the Identification tab
// ------------------------------------------------------------------

using IdentificationTest = ProgramTest;

// Every Identification field is changed and saved. The device keeps each value, and the form shows
// the device's echo without marks.
TEST_F(IdentificationTest, SaveWritesEveryChangedFieldAndTheDeviceKeepsTheEcho) {
  sim::SimDevice& Device = AddDevice();
  Device.SetState(Identification());
  Start();
  TFormMain& M = *FormMain;

  Retype(M.EditTag, "lt-202");  // the key filter makes it upper case
  Retype(M.EditDescriptor, "BUFFER TANK");
  // Shown after the save as "01.02.2009" and stored as day 1, month 2, year 109 (2009 - 1900).
  Retype(M.EditDate, "1.2.2009");
  Retype(M.EditMessage, "NEW FLOATS");
  Retype(M.EditLongTag, "Buffer tank, south");
  // 16777215 = 0xFFFFFF, the largest number the field accepts; one more fails in the write-failure
  // rows.
  Retype(M.EditFinalAssemblyNo, "16777215");
  M.ComboBoxPollingAddress->setCurrentIndex(3);
  // setCurrentIndex does not emit activated, so the signal is sent by hand to reach the program's
  // handler as a user's choice would.
  emit M.ComboBoxPollingAddress->activated(3);
  // Unchecking loop current mode is what brings up the confirmation at Save.
  QTest::mouseClick(M.CheckBoxLoopCurrentMode, Qt::LeftButton);
  EXPECT_TRUE(Marked(M.EditTag));
  EXPECT_TRUE(Marked(M.ComboBoxPollingAddress));
  EXPECT_TRUE(M.ButtonSave->isEnabled());

  Dialogs().Expect(kLoopCurrentOff, "Yes");
  Click(M.ButtonSave);

  const sim::Settings S = Device.State();
  EXPECT_EQ(QString::fromStdString(S.Tag).trimmed(), "LT-202");
  EXPECT_EQ(QString::fromStdString(S.Descriptor).trimmed(), "BUFFER TANK");
  EXPECT_EQ(S.Day, 1);
  EXPECT_EQ(S.Month, 2);
  EXPECT_EQ(S.Year, 109);
  EXPECT_EQ(QString::fromStdString(S.Message).trimmed(), "NEW FLOATS");
  EXPECT_EQ(QString::fromLatin1(S.LongTag.c_str()), "Buffer tank, south");
  EXPECT_EQ(S.FinalAssemblyNumber, 16777215u);
  EXPECT_EQ(S.PollingAddress, 3);
  EXPECT_FALSE(S.LoopCurrentMode);

  EXPECT_EQ(M.EditDate->text(), "01.02.2009");
  EXPECT_EQ(Trimmed(M.EditTag), "LT-202");
  EXPECT_EQ(M.EditFinalAssemblyNo->text(), "16777215");
  EXPECT_FALSE(M.IsAnyModified());
  EXPECT_FALSE(M.ButtonSave->isEnabled());
  // The port now addresses polling address 3, which is why the Refresh below still reaches the
  // device.
  EXPECT_EQ(ThreadVeltrano->FComportHART->FPollingAddress, 3);

  // The device at its new address still answers: a refresh reads it back.
  Click(M.ButtonRefresh);
  EXPECT_EQ(M.ComboBoxPollingAddress->currentText(), "3");
  EXPECT_FALSE(M.CheckBoxLoopCurrentMode->isChecked());
  EXPECT_EQ(Trimmed(M.EditMessage), "NEW FLOATS");
}

// A No to loop current off skips only that write. Command 6, which carries the polling address and
// loop current mode in HART, is never sent. The checkbox stays unchecked and marked, so Save stays
// on, while the written tag loses its mark.
TEST_F(IdentificationTest, DecliningLoopCurrentOffStillWritesTheOtherFields) {
  sim::SimDevice& Device = AddDevice();
  Device.SetState(Identification());
  Start();
  TFormMain& M = *FormMain;

  QTest::mouseClick(M.CheckBoxLoopCurrentMode, Qt::LeftButton);
  Retype(M.EditTag, "LT-303");
  Dialogs().Expect(kLoopCurrentOff, "No");
  Click(M.ButtonSave);

  EXPECT_TRUE(Device.State().LoopCurrentMode);
  EXPECT_EQ(QString::fromStdString(Device.State().Tag).trimmed(), "LT-303");
  EXPECT_EQ(Device.CommandCount(6), 0u);
  EXPECT_FALSE(M.CheckBoxLoopCurrentMode->isChecked());
  EXPECT_TRUE(Marked(M.CheckBoxLoopCurrentMode));
  EXPECT_FALSE(Marked(M.EditTag));
  EXPECT_TRUE(M.ButtonSave->isEnabled());
}

// The device refuses every write. The tab is then read a second time, so the form shows the
// device's own values and nothing stays marked.
TEST_F(IdentificationTest, WriteProtectedDeviceShowsItsOwnValuesAfterSave) {
  sim::SimDevice& Device = AddDevice();
  Device.SetState(Identification());
  Device.SetWriteProtected(true);
  Start();
  TFormMain& M = *FormMain;

  Retype(M.EditTag, "LT-999");
  Retype(M.EditMessage, "SHOULD NOT STICK");
  Click(M.ButtonSave);

  EXPECT_EQ(QString::fromStdString(Device.State().Tag).trimmed(), "LT-101");
  EXPECT_EQ(Trimmed(M.EditTag), "LT-101");
  EXPECT_EQ(Trimmed(M.EditMessage), "CHECKED 2024");
  EXPECT_FALSE(M.IsAnyModified());
  // One command 13 at start and one after the refused write.
  EXPECT_EQ(Device.CommandCount(13), 2u) << "the tab is read again after the refused write";
}

// One row of a failing Save: the field that gets bad text, the text, and the expected error
// message.
struct WriteFailureCase {
  const char* Name;
  QLineEdit* (*Field)(const TFormMain&);
  const char* Text;
  const char* Message;
  bool MessageWritten;  // the message block runs before the failing one
};
void PrintTo(const WriteFailureCase& Case, std::ostream* Out) { *Out << Case.Name; }

// The form exists only after Start, so rows hold a function that picks the field from it.
QLineEdit* AssemblyNumber(const TFormMain& M) { return M.EditFinalAssemblyNo; }
QLineEdit* Date(const TFormMain& M) { return M.EditDate; }

class WriteFailureTest : public ProgramTest,
                         public ::testing::WithParamInterface<WriteFailureCase> {};

// A bad field ends the Save job. Blocks before it are written, and everything from it on is not.
TEST_P(WriteFailureTest, EndsTheJobAfterTheBlocksBeforeIt) {
  const WriteFailureCase& Case = GetParam();
  sim::SimDevice& Device = AddDevice();
  Device.SetState(Identification());
  Start();
  TFormMain& M = *FormMain;
  QLineEdit* Field = Case.Field(M);

  Retype(M.EditMessage, "WRITTEN FIRST");
  Retype(Field, Case.Text);
  EXPECT_TRUE(Marked(Field));
  Dialogs().Expect(Case.Message, "OK");
  Click(M.ButtonSave);

  EXPECT_EQ(QString::fromStdString(Device.State().Message).trimmed() == "WRITTEN FIRST",
            Case.MessageWritten);
  // Assembly number and year keep their start values, so nothing after the failure reached the
  // device.
  EXPECT_EQ(Device.State().FinalAssemblyNumber, 4711u);
  EXPECT_EQ(Device.State().Year, 124);
  // A written message loses its mark, and an unwritten one keeps it.
  EXPECT_NE(Marked(M.EditMessage), Case.MessageWritten);
  EXPECT_EQ(Field->text(), Case.Text) << "the failing field keeps the entry";
  EXPECT_EQ(M.LMDStatusPanel1->text(), "Exception arose");
}

// Assembly number failures come after the message block, and date failures come before it.
// 16777216 is one past 0xFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Entries, WriteFailureTest,
    ::testing::Values(WriteFailureCase{"AssemblyNumberTooLarge", AssemblyNumber, "16777216",
                                       "Final Assembly No. is greater than 16777215 (0xFFFFFF)",
                                       true},
                      WriteFailureCase{"AssemblyNumberEmpty", AssemblyNumber, "",
                                       "'' is not a valid integer value", true},
                      WriteFailureCase{"DateNotInTheCalendar", Date, "31.02.2009",
                                       "'31.02.2009' is not a valid date", false},
                      WriteFailureCase{"DateWithSlashes", Date, "1/2/2009",
                                       "'1/2/2009' is not a valid date", false},
                      // Numbers beyond a byte must not wrap to 01.01.2000 before the check.
                      WriteFailureCase{"DayBeyondAByte", Date, "257.1.2000",
                                       "'257.1.2000' is not a valid date", false},
                      WriteFailureCase{"MonthBeyondAByte", Date, "1.257.2000",
                                       "'1.257.2000' is not a valid date", false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A command 13 answer without its data leaves tag and descriptor empty. Day zero shows as
// "30.12.1899", and the message, read by another command, still arrives.
TEST_F(IdentificationTest, AnswerWithoutTagDataShowsEmptyTextsAndDayZero) {
  AddDevice().SetState(Identification());
  Line().AddFault({sim::FaultKind::ShortAnswer, 13, -1, 0});
  Start();
  TFormMain& M = *FormMain;
  EXPECT_EQ(M.EditTag->text(), "");
  EXPECT_EQ(M.EditDescriptor->text(), "");
  EXPECT_EQ(M.EditDate->text(), "30.12.1899");
  EXPECT_EQ(Trimmed(M.EditMessage), "CHECKED 2024") << "the other reads go on";
}

// --- No device at address 0
// ------------------------------------------------------------------------

struct SearchCase {
  // One way of answering the address-0 question, and whether the device waiting at address 3 ends
  // up found.
  const char* Name;
  std::vector<const char*> Answers;  // to the address-0 question, in order
  bool Found;                        // the device at polling address 3
};
void PrintTo(const SearchCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SearchTest : public ProgramTest, public ::testing::WithParamInterface<SearchCase> {};

// The only device answers at polling address 3. Each listed answer is queued for the address-0
// question in order, and a Cancel must end with the no-device message and nothing shown.
TEST_P(SearchTest, AnswersToTheAddress0Question) {
  const SearchCase& Case = GetParam();
  sim::DeviceConfig Config;
  Config.PollingAddress = 3;
  Config.DeviceId = 3333;
  sim::Settings S = Identification();
  S.PollingAddress = 3;
  AddDevice(Config).SetState(S);
  // "Rescan 0" asks the question again, so that row needs two answers.
  for (const char* Answer : Case.Answers) Dialogs().Expect(kAddress0Question, Answer);
  if (!Case.Found) Dialogs().Expect(kNoDevice, "OK");
  Start();

  TFormMain& M = *FormMain;
  if (Case.Found) {
    EXPECT_EQ(M.EditDeviceID->text(), "3333");
    EXPECT_EQ(M.ComboBoxPollingAddress->currentText(), "3");
    EXPECT_EQ(Trimmed(M.EditTag), "LT-101");
    EXPECT_TRUE(M.PageControl->isEnabled());
  } else {
    EXPECT_EQ(M.EditDeviceID->text(), "");
    EXPECT_EQ(M.EditTag->text(), "");
    EXPECT_FALSE(M.PageControl->isEnabled());
    EXPECT_FALSE(ThreadVeltrano->FConnected);
    EXPECT_EQ(M.LMDStatusPanel1->text(), "Exception arose");
  }
}

// Scanning finds the device whether or not address 0 is retried first. Cancel leaves the program
// unconnected.
INSTANTIATE_TEST_SUITE_P(
    Answers, SearchTest,
    ::testing::Values(SearchCase{"Scan1To15", {"Scan 1 - 15"}, true},
                      SearchCase{"Rescan0ThenScan", {"Rescan 0", "Scan 1 - 15"}, true},
                      SearchCase{"Cancel", {"Cancel"}, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- Refresh on the Identification tab
// --------------------------------------------------------------

TEST_F(IdentificationTest, RefreshReidentifiesTheAddressedDeviceWithoutASearch) {
  // Refresh on Identification reads the new tag and sends exactly one command 0, all in long
  // frames. The device is re-identified at its known address without a search.
  sim::SimDevice& Device = AddDevice();
  Device.SetState(Identification());
  Start();
  TFormMain& M = *FormMain;
  // Changed only in the device, so the new tag can appear only through a fresh read.
  Device.SetTag("LT-777");
  // Clears earlier frames, so only those sent by Refresh are checked.
  Line().ClearRequests();

  Click(M.ButtonRefresh);

  EXPECT_EQ(Trimmed(M.EditTag), "LT-777");
  EXPECT_EQ(M.EditDeviceID->text(), QString::number(Device.Config().DeviceId));
  const std::vector<std::string> Requests = Line().Requests();
  ASSERT_FALSE(Requests.empty());
  unsigned Command0 = 0;
  for (const std::string& Request : Requests) {
    // Skips the 0xFF preamble bytes; the first other byte is the frame's delimiter.
    const size_t Delimiter = Request.find_first_not_of('\xFF');
    ASSERT_NE(Delimiter, std::string::npos);
    EXPECT_EQ(static_cast<uint8_t>(Request[Delimiter]), 0x82) << "only long frames";
    // In a long frame the delimiter is followed by five address bytes, so the command byte sits at
    // delimiter + 6. For example, 82 AA 80 12 34 56 01 puts command 1 there.
    if (static_cast<uint8_t>(Request[Delimiter + 6]) == 0) ++Command0;
  }
  // One command 0 means the known device was re-identified, not searched for across addresses.
  EXPECT_EQ(Command0, 1u);
}

}  // namespace
}  // namespace e2e
