// The Device Variables tab against the simulated transmitter: Refresh per device family, Save of
// mapping, offset, damping and unit with the closing re-read, the write-protected device, a
// mapping the lists do not offer, and values that are not a number.

#include "e2e/ProgramFixture.h"
#include "e2e/RequestLog.h"

namespace e2e {
namespace {

using Commands = std::vector<int>;

// Tests that change an offset expect this question before Save; the tests that change only a
// mapping or a damping set up no answer for it.
const char kCalibration[] = "This function will affect the sensor calibration";

// Collects every entry's text in list order, so one comparison checks the whole offered list, "Not
// Used" included.
QStringList Items(const QComboBox* List) {
  QStringList Texts;
  for (int I = 0; I < List->count(); ++I) Texts << List->itemText(I);
  return Texts;
}

class DeviceVariablesTest : public ProgramTest {
 protected:
  // The family's default device with values that stand still, shown on the Device Variables tab.
  sim::SimDevice& StartOnTab(uint16_t DeviceType = 128) {
    sim::DeviceConfig Config;
    Config.DeviceType = DeviceType;
    sim::SimDevice& Device = AddDevice(Config);
    sim::Settings S = Device.State();
    // With no drift, a value read after Save can be compared with the device's state without a
    // tolerance.
    for (sim::DeviceVariable& V : S.Variables) V.Drift = 0;
    Device.SetState(S);
    Start();
    PickTab(TFormMain::PageDeviceVariables);
    // Clears the log after the tab is picked, so the log holds only the commands of the test's own
    // Refresh or Save.
    Line().ClearRequests();
    return Device;
  }
};

// --- Refresh -------------------------------------------------------------------------------------

struct FamilyCase {
  const char* Name;
  uint16_t DeviceType;
  Commands Sent;
  std::vector<bool> Visible;  // groups DV0..DV3
  // SVItems is checked against both the SV and the TV list; in neither family does the PV list
  // offer "Not Used".
  QStringList PVItems, SVItems;
  QStringList Mapping;  // PV, SV, TV, QV as shown
};
void PrintTo(const FamilyCase& Case, std::ostream* Out) { *Out << Case.Name; }

class DeviceVariablesRefreshTest : public DeviceVariablesTest,
                                   public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(DeviceVariablesRefreshTest, ShowsTheVariablesInUseAndOffersOnlyThem) {
  const FamilyCase& Case = GetParam();
  StartOnTab(Case.DeviceType);
  TFormMain& M = *FormMain;

  Click(M.ButtonRefresh);

  // For Malven this is Refresh's full read: 33, one 206 and one 54 for each of the two variables,
  // then 50.
  EXPECT_EQ(SentCommands(Line()), Case.Sent);
  const QGroupBox* Groups[] = {M.GroupBoxDV0, M.GroupBoxDV1, M.GroupBoxDV2, M.GroupBoxDV3};
  // isHidden reports a group hidden by itself, whether or not the tab is on screen.
  for (int N = 0; N < 4; ++N) EXPECT_EQ(!Groups[N]->isHidden(), Case.Visible[N]) << "DV" << N;
  EXPECT_EQ(Items(M.ComboBoxDynDevPV), Case.PVItems);
  EXPECT_EQ(Items(M.ComboBoxDynDevSV), Case.SVItems);
  EXPECT_EQ(Items(M.ComboBoxDynDevTV), Case.SVItems);
  const QComboBox* Lists[] = {M.ComboBoxDynDevPV, M.ComboBoxDynDevSV, M.ComboBoxDynDevTV,
                              M.ComboBoxDynDevQV};
  // The mapping is compared by shown text, so a QV held as DV3 must show "DV3" even where the QV
  // list lacks it.
  for (int I = 0; I < 4; ++I) EXPECT_EQ(Lists[I]->currentText(), Case.Mapping[I]) << I;

  // Variable 0 exists in both families: value, unit, offset and damping from the device.
  const sim::DeviceVariable DV0 = Line().Device(0)->State().Variables[0];
  EXPECT_EQ(M.EditDV0Value->text(), Fixed3(DV0.Value));
  EXPECT_EQ(M.ComboBoxDV0Unit->currentText(), "millimeters");
  EXPECT_EQ(M.EditDV0Offset->text(), Fixed3(0));
  EXPECT_EQ(M.LabelDV0OffsetUnit->text(), "millimeters");
  EXPECT_EQ(M.EditDV0Damping->text(), Fixed3(DV0.Damping));
  EXPECT_FALSE(M.IsAnyModified());
}

INSTANTIATE_TEST_SUITE_P(
    Families, DeviceVariablesRefreshTest,
    ::testing::Values(
        // The default MALVEN device has variable 3 switched off while QV stays mapped to it.
        FamilyCase{"Malven",
                   128,
                   {33, 206, 206, 54, 54, 50},
                   {true, true, true, false},
                   {"DV0", "DV1", "DV2"},
                   {"DV0", "DV1", "DV2", "Not Used"},
                   {"DV0", "DV1", "DV2", "DV3"}},
        FamilyCase{"Pestravo",
                   129,
                   {33, 206, 54, 50},
                   {true, false, false, false},
                   {"DV0"},
                   {"DV0", "Not Used"},
                   {"DV0", "Not Used", "Not Used", "Not Used"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(DeviceVariablesTest, TemperatureUnitIsSelectedAndANaNValueKeepsItsUnit) {
  StartOnTab();
  // The fault spoils a float in command 33's answer; the checks below show it lands on DV1's
  // value.
  Line().AddFault({.Kind = sim::FaultKind::NaNFloat, .Command = 33, .Value = 6 + 2});
  TFormMain& M = *FormMain;
  Click(M.ButtonRefresh);
  EXPECT_EQ(M.EditDV1Value->text(), "NaN");
  EXPECT_EQ(M.ComboBoxDV1Unit->currentText(), "millimeters");
  EXPECT_FALSE(M.GroupBoxDV1->isHidden());
  EXPECT_EQ(M.EditDV2Value->text(), Fixed3(21.5));
  // DV2 is the temperature variable, shown with its own unit and not the length unit of DV1.
  EXPECT_EQ(M.ComboBoxDV2Unit->currentText(), QString::fromUtf8("°C"));
}

// --- Save ----------------------------------------------------------------------------------------

TEST_F(DeviceVariablesTest, SaveWritesInOrderAndShowsTheValuesInTheNewUnits) {
  sim::SimDevice& Device = StartOnTab();
  TFormMain& M = *FormMain;
  PickWithKeys(M.ComboBoxDynDevSV, 1);  // DV1 -> DV2
  Retype(M.EditDV0Offset, "5");
  Retype(M.EditDV1Damping, "3");
  PickWithKeys(M.ComboBoxDV2Unit, 1);  // degrees Fahrenheit
  EXPECT_TRUE(Marked(M.ComboBoxDynDevSV));
  EXPECT_TRUE(Marked(M.ComboBoxDV2Unit));

  Dialogs().Expect(kCalibration, "Yes");
  Click(M.ButtonSave);

  // Mapping (51), offset (205), damping (55) and unit (53) are written in this order, then 33 and
  // two 206 re-read the tab.
  EXPECT_EQ(SentCommands(Line()), (Commands{51, 205, 55, 53, 33, 206, 206}));
  // Every mapping is sent, QV with the variable the device holds although the lists lack it.
  EXPECT_EQ(SentRequests(Line())[0].Data, std::string("\x00\x02\x02\x03", 4));
  const sim::Settings S = Device.State();
  EXPECT_EQ(S.Dynamic, (std::array<uint8_t, 4>{0, 2, 2, 3}));
  EXPECT_EQ(S.Variables[0].Offset, 5.0f);
  EXPECT_EQ(S.Variables[1].Damping, 3.0f);
  EXPECT_EQ(S.Variables[2].Unit, 33);

  EXPECT_EQ(M.ComboBoxDynDevSV->currentText(), "DV2");
  EXPECT_EQ(M.ComboBoxDynDevQV->currentText(), "DV3");
  EXPECT_EQ(M.EditDV0Offset->text(), Fixed3(5));
  // The re-read value includes the new offset: the device's value plus 5.
  EXPECT_EQ(M.EditDV0Value->text(), Fixed3(S.Variables[0].Value + 5)) << "re-read with offset";
  EXPECT_EQ(M.EditDV1Damping->text(), Fixed3(3));
  EXPECT_EQ(M.EditDV2Value->text(), Fixed3(S.Variables[2].Value)) << "re-read in degrees F";
  EXPECT_EQ(M.ComboBoxDV2Unit->currentText(), QString::fromUtf8("°F"));
  // Four entries, DV0, DV1, DV2 and "Not Used", so the re-read added no entry twice.
  EXPECT_EQ(M.ComboBoxDynDevSV->count(), 4) << "the re-read offers nothing twice";
  EXPECT_FALSE(M.IsAnyModified());
  EXPECT_FALSE(M.ButtonSave->isEnabled());
}

TEST_F(DeviceVariablesTest, OnlyAMappingChangedSendsCommand51AndTheReRead) {
  sim::SimDevice& Device = StartOnTab();
  TFormMain& M = *FormMain;
  PickWithKeys(M.ComboBoxDynDevTV, 1);  // DV2 -> Not Used
  Click(M.ButtonSave);
  EXPECT_EQ(SentCommands(Line()), (Commands{51, 33, 206, 206}));
  // Only command 51 and the re-read are sent; the device stores TV's "Not Used" as 250.
  EXPECT_EQ(Device.State().Dynamic, (std::array<uint8_t, 4>{0, 1, 250, 3}));
}

TEST_F(DeviceVariablesTest, OffsetWithoutItsUnitIsNotSentAndTheReReadShowsTheDevicesOffset) {
  StartOnTab();
  // Both 206 answers of this Refresh come back short, so the offset's unit is left unknown, as the
  // next check shows.
  Line().AddFault({.Kind = sim::FaultKind::ShortAnswer, .Command = 206, .Count = 2, .Value = 0});
  TFormMain& M = *FormMain;
  Click(M.ButtonRefresh);
  EXPECT_EQ(M.LabelDV0OffsetUnit->text(), "");
  Line().ClearRequests();

  Retype(M.EditDV0Offset, "7");
  Dialogs().Expect(kCalibration, "Yes");
  Click(M.ButtonSave);

  // No 205 is sent although the question was answered Yes; only the re-read follows.
  EXPECT_EQ(SentCommands(Line()), (Commands{33, 206, 206}));
  EXPECT_EQ(M.EditDV0Offset->text(), Fixed3(0));
  EXPECT_EQ(M.LabelDV0OffsetUnit->text(), "millimeters");
  EXPECT_FALSE(Marked(M.EditDV0Offset));
}

TEST_F(DeviceVariablesTest, DecliningTheCalibrationQuestionSendsNothing) {
  StartOnTab();
  TFormMain& M = *FormMain;
  Retype(M.EditDV1Offset, "2");
  Dialogs().Expect(kCalibration, "No");
  QTest::mouseClick(M.ButtonSave, Qt::LeftButton);
  WaitIdle();
  // Answering No ends the Save before any command, and the changed offset stays marked.
  EXPECT_TRUE(SentCommands(Line()).empty());
  EXPECT_TRUE(Marked(M.EditDV1Offset));
}

TEST_F(DeviceVariablesTest, WriteProtectedDeviceShowsItsOwnValuesAfterSave) {
  sim::SimDevice& Device = StartOnTab();
  // Set after the start, so Refresh still read the device normally and only this Save meets the
  // protection.
  Device.SetWriteProtected(true);
  TFormMain& M = *FormMain;
  Retype(M.EditDV0Damping, "9");
  PickWithKeys(M.ComboBoxDynDevSV, 1);

  Click(M.ButtonSave);

  // After 51 and 55 come two reads; the second has the same commands as a Malven Refresh: 33, 206,
  // 206, 54, 54, 50.
  EXPECT_EQ(SentCommands(Line()), (Commands{51, 55, 33, 206, 206, 33, 206, 206, 54, 54, 50}));
  // The device kept its damping of 1, and the form shows that value rather than the 9 typed.
  EXPECT_EQ(Device.State().Variables[0].Damping, 1.0f);
  EXPECT_EQ(M.EditDV0Damping->text(), Fixed3(1));
  EXPECT_EQ(M.ComboBoxDynDevSV->currentText(), "DV1");
  EXPECT_EQ(Items(M.ComboBoxDynDevSV), (QStringList{"DV0", "DV1", "DV2", "Not Used"}));
  EXPECT_FALSE(M.IsAnyModified());
}

TEST_F(DeviceVariablesTest, DampingThatIsNoNumberEndsTheJobAfterTheOffset) {
  sim::SimDevice& Device = StartOnTab();
  TFormMain& M = *FormMain;
  Retype(M.EditDV0Offset, "1");
  Retype(M.EditDV0Damping, "-");
  Dialogs().Expect(kCalibration, "Yes");
  Dialogs().Expect("'-' is not a valid floating point value", "OK");
  Click(M.ButtonSave);
  // The offset is written first; the damping text "-" then fails as a number, so 55 and the
  // re-read never follow.
  EXPECT_EQ(SentCommands(Line()), (Commands{205}));
  EXPECT_EQ(Device.State().Variables[0].Offset, 1.0f);
  EXPECT_TRUE(Marked(M.EditDV0Damping));
  // The failed job leaves this text in the status panel, and the damping field stays marked.
  EXPECT_EQ(M.LMDStatusPanel1->text(), "Exception arose");
}

}  // namespace
}  // namespace e2e
