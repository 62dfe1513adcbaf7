// The Analog Output tab against the simulated transmitter: Refresh, Save with its range check,
// the write-protected device, answers that are not a number, and the floater-position buttons.

#include <cmath>

#include "e2e/ProgramFixture.h"
#include "e2e/RequestLog.h"

namespace e2e {
namespace {

using Commands = std::vector<int>;

// Puts one simulated device on the Analog Output tab with a known range, so each test can compare
// the fields with fixed numbers.
class AnalogOutputTest : public ProgramTest {
 protected:
  // A device whose PV (device variable 0) stands still at Level, ranged 0..4000 mm within the
  // sensor limits 0..6000 mm, shown on the Analog Output tab.
  sim::SimDevice& StartOnTab(sim::DeviceConfig Config = {}, float Level = 1000) {
    sim::SimDevice& Device = AddDevice(Config);
    // The state is copied, edited and set back as a whole.
    sim::Settings S = Device.State();
    S.UpperRange = 4000;
    S.LowerRange = 0;
    S.Variables[0].Value = Level;
    // No drift, so the PV reads exactly Level every time.
    S.Variables[0].Drift = 0;
    S.Variables[0].UpperLimit = 6000;
    S.Variables[0].LowerLimit = 0;
    Device.SetState(S);
    // The state is set before Start, so the search started by the main window already sees it.
    Start();
    PickTab(TFormMain::PageAnalogOutput);
    // Cleared, so the request log holds only the commands caused by the test's own clicks.
    Line().ClearRequests();
    return Device;
  }

  // The user picks the other alarm current with the keyboard.
  static void ToggleAlarm() {
    QComboBox* Alarm = FormMain->ComboBoxPVAlarmSelection;
    // Moves one entry away: from index 0 one step down, from any other index one step up.
    PickWithKeys(Alarm, Alarm->currentIndex() == 0 ? 1 : -1);
  }
};

// --- Refresh -------------------------------------------------------------------------------------

struct FamilyCase {
  const char* Name;
  uint16_t DeviceType;
  const char* Caption;
};
// Lets gtest show the case by its name instead of its bytes.
void PrintTo(const FamilyCase& Case, std::ostream* Out) { *Out << Case.Name; }

class AnalogOutputRefreshTest : public AnalogOutputTest,
                                public ::testing::WithParamInterface<FamilyCase> {};

// Refresh must read with commands 50, 1, 14, 2 and 15, in that order.
TEST_P(AnalogOutputRefreshTest, ShowsTheDevicesValuesAfterFiveReads) {
  sim::DeviceConfig Config;
  Config.DeviceType = GetParam().DeviceType;
  sim::SimDevice& Device = StartOnTab(Config);
  sim::Settings S = Device.State();
  // Set only after the tab was shown, so only the Refresh can bring selection 1, "low (3,6 mA)",
  // onto the screen.
  S.AlarmSelection = 1;
  Device.SetState(S);
  TFormMain& M = *FormMain;

  Click(M.ButtonRefresh);

  EXPECT_EQ(SentCommands(Line()), (Commands{50, 1, 14, 2, 15}));
  EXPECT_EQ(M.GroupBoxPV->title(), GetParam().Caption);
  EXPECT_EQ(M.EditPrimaryVariableValue->text(), Fixed3(1000));
  EXPECT_EQ(M.LabelPrimaryVariableUnit->text(), "millimeters");
  // 1000 mm in the range 0..4000 is 25 %.
  EXPECT_EQ(M.EditPercentOfRange->text(), Fixed3(25));
  // 4 mA + 16 mA × 0.25 = 8 mA.
  EXPECT_EQ(M.EditLoopCurrent->text(), Fixed3(8));
  EXPECT_EQ(M.EditPVUpperRangeValue->text(), Fixed3(4000));
  EXPECT_EQ(M.EditPVLowerRangeValue->text(), Fixed3(0));
  EXPECT_EQ(M.LabelPVUpperRangeUnit->text(), "millimeters");
  EXPECT_EQ(M.LabelPVLowerRangeUnit->text(), "millimeters");
  EXPECT_EQ(M.ComboBoxPVAlarmSelection->currentText(), "low (3,6 mA)");
  // The hint comes from the sensor limits 0..6000 that StartOnTab set, not from the range.
  const QString Hint =
      "Maximum: " + Fixed3(6000) + " millimeters\nMinimum: " + Fixed3(0) + " millimeters";
  EXPECT_EQ(M.EditPVUpperRangeValue->toolTip(), Hint);
  EXPECT_EQ(M.EditPVLowerRangeValue->toolTip(), Hint);
  EXPECT_FALSE(M.IsAnyModified());
  EXPECT_FALSE(M.ButtonSave->isEnabled());
  EXPECT_TRUE(M.ButtonRefresh->isEnabled());
}

// The naming lambda makes the test names end in /Malven and /Pestravo.
INSTANTIATE_TEST_SUITE_P(
    Families, AnalogOutputRefreshTest,
    ::testing::Values(FamilyCase{"Malven", 128, " PV mapped to Float 1 - Device Variable 0 "},
                      FamilyCase{"Pestravo", 129, " PV mapped to Level - Device Variable 0"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(AnalogOutputTest, AlarmCodeOtherThanHighOrLowLeavesTheListWithoutSelection) {
  StartOnTab();
  // Without a Count the patch applies to every answer to command 15. It puts 0x07 into the first
  // payload byte, which is neither the high nor the low code.
  Line().AddFault({.Kind = sim::FaultKind::PatchPayload,
                   .Command = 15,
                   .Value = 0,
                   .Bytes = std::string(1, '\x07')});
  Click(FormMain->ButtonRefresh);
  // -1 is the combo box's index when nothing is selected.
  EXPECT_EQ(FormMain->ComboBoxPVAlarmSelection->currentIndex(), -1);
  EXPECT_EQ(FormMain->EditPVUpperRangeValue->text(), Fixed3(4000)) << "the rest is shown";
}

// --- Answers that are not a number ---------------------------------------------------------------

struct NaNCase {
  const char* Name;
  int Command;
  // The offset counts from the first payload byte, after the status bytes.
  unsigned Offset;  // payload offset of the float that is not a number
  const char* PV;
  const char* Current;
  const char* Percent;
  const char* Upper;
  const char* UpperHint;  // start of the range fields' hint
};
void PrintTo(const NaNCase& Case, std::ostream* Out) { *Out << Case.Name; }

class NaNTest : public AnalogOutputTest, public ::testing::WithParamInterface<NaNCase> {};

// Fields that show a value from the device: "" in the table means the device's own value.
TEST_P(NaNTest, ShowsNaNWhereTheDeviceSentItAndReadsTheRest) {
  const NaNCase& Case = GetParam();
  StartOnTab();
  // Without a Count, every answer to that command carries the NaN.
  Line().AddFault(
      {.Kind = sim::FaultKind::NaNFloat, .Command = Case.Command, .Value = Case.Offset});
  TFormMain& M = *FormMain;
  Click(M.ButtonRefresh);

  // An empty expected text means the device's own value, formatted as the window does.
  const auto Or = [](const char* Expected, double Value) {
    return *Expected ? QString(Expected) : Fixed3(Value);
  };
  EXPECT_EQ(SentCommands(Line()), (Commands{50, 1, 14, 2, 15})) << "the job goes on";
  EXPECT_EQ(M.EditPrimaryVariableValue->text(), Or(Case.PV, 1000));
  EXPECT_EQ(M.EditLoopCurrent->text(), Or(Case.Current, 8));
  EXPECT_EQ(M.EditPercentOfRange->text(), Or(Case.Percent, 25));
  EXPECT_EQ(M.EditPVUpperRangeValue->text(), Or(Case.Upper, 4000));
  EXPECT_EQ(M.EditPVLowerRangeValue->text(), Or(Case.Upper, 0));
  // The unit label must be empty exactly when the PV is shown as NaN.
  EXPECT_EQ(M.LabelPrimaryVariableUnit->text().isEmpty(), *Case.PV != 0);
  EXPECT_EQ(M.LabelPVUpperRangeUnit->text().isEmpty(), *Case.Upper != 0);
  EXPECT_TRUE(M.EditPVUpperRangeValue->toolTip().startsWith(Case.UpperHint));
  EXPECT_NE(M.LMDStatusPanel1->text(), "Exception arose");
}

INSTANTIATE_TEST_SUITE_P(
    Reads, NaNTest,
    ::testing::Values(NaNCase{"PrimaryValue", 1, 1, "NaN", "", "", "", "Maximum: "},
                      NaNCase{"UpperSensorLimit", 14, 4, "", "", "", "",
                              "Minimum: NaN\nMaximum: NaN"},
                      NaNCase{"LoopCurrent", 2, 0, "", "NaN", "NaN", "", "Maximum: "},
                      NaNCase{"PercentOfRange", 2, 4, "", "", "NaN", "", "Maximum: "},
                      NaNCase{"UpperRangeValue", 15, 3, "", "", "", "NaN", "Maximum: "}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(AnalogOutputTest, NaNRangeValueFailsTheWriteAndALimitsNaNBlocksEveryNonZeroRange) {
  StartOnTab();
  TFormMain& M = *FormMain;
  // With Count 1 the NaN appears only in the answers to this one Refresh.
  Line().AddFault({.Kind = sim::FaultKind::NaNFloat, .Command = 14, .Count = 1, .Value = 4});
  Line().AddFault({.Kind = sim::FaultKind::NaNFloat, .Command = 15, .Count = 1, .Value = 7});
  Click(M.ButtonRefresh);
  // The status line names the NaN, unlike the NaNTest cases, which only require that it is not
  // "Exception arose".
  EXPECT_EQ(M.LMDStatusPanel1->text(), "Device Information -> NaN");
  EXPECT_EQ(M.EditPVLowerRangeValue->text(), "NaN");

  // An upper value on the unread limits (both 0) passes; the lower field's NaN is no number.
  Retype(M.EditPVUpperRangeValue, "0");
  Dialogs().Expect("'NaN' is not a valid floating point value", "OK");
  Click(M.ButtonSave);
  // Any other upper value is beyond the limits that were not read.
  Retype(M.EditPVUpperRangeValue, "10");
  // 10 is above the maximum of 0 taken from the limits that were not read.
  Dialogs().Expect("PV Upper Range Value is greater than maximum (" + Fixed3(0) + ")", "OK");
  Click(M.ButtonSave);
  // Neither refused Save sent a write; the list still holds only the Refresh's reads.
  EXPECT_EQ(SentCommands(Line()), (Commands{50, 1, 14, 2, 15})) << "no write was sent";
}

// --- Save ----------------------------------------------------------------------------------------

TEST_F(AnalogOutputTest, SaveWritesAlarmAndRangesAndTheDeviceKeepsThem) {
  sim::SimDevice& Device = StartOnTab();
  TFormMain& M = *FormMain;
  ToggleAlarm();
  Retype(M.EditPVUpperRangeValue, "6000");  // exactly the upper sensor limit
  Retype(M.EditPVLowerRangeValue, "100");
  EXPECT_TRUE(Marked(M.ComboBoxPVAlarmSelection));
  EXPECT_TRUE(Marked(M.EditPVUpperRangeValue));
  ASSERT_TRUE(M.ButtonSave->isEnabled());

  Click(M.ButtonSave);

  // 202 writes the alarm selection and 35 the range, in that order.
  EXPECT_EQ(SentCommands(Line()), (Commands{202, 35}));
  // The first data byte of the range request is the unit code.
  EXPECT_EQ(SentRequests(Line())[1].Data[0], 49) << "the unit of the range label, millimeters";
  const sim::Settings S = Device.State();
  EXPECT_EQ(S.AlarmSelection, 1);
  EXPECT_EQ(S.UpperRange, 6000.0f);
  EXPECT_EQ(S.LowerRange, 100.0f);
  EXPECT_EQ(M.EditPVUpperRangeValue->text(), Fixed3(6000));
  EXPECT_EQ(M.EditPVLowerRangeValue->text(), Fixed3(100));
  EXPECT_EQ(M.ComboBoxPVAlarmSelection->currentText(), "low (3,6 mA)");
  EXPECT_FALSE(M.IsAnyModified());
  EXPECT_FALSE(M.ButtonSave->isEnabled());

  // Only the lower value changed: both values are sent.
  Line().ClearRequests();
  Retype(M.EditPVLowerRangeValue, "200");
  Click(M.ButtonSave);
  // The alarm is unchanged, so only 35 goes out.
  EXPECT_EQ(SentCommands(Line()), (Commands{35}));
  EXPECT_EQ(Device.State().UpperRange, 6000.0f);
  EXPECT_EQ(Device.State().LowerRange, 200.0f);
}

struct RangeCase {
  const char* Name;
  const char* Upper;  // typed, with a point for the locale's decimal separator
  const char* Lower;
  const char* Message;  // followed by the bound and ")" when there is one
  double Bound;         // NaN: none
};
void PrintTo(const RangeCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RangeCheckTest : public AnalogOutputTest, public ::testing::WithParamInterface<RangeCase> {};

// E.g. "6000.001" becomes "6000,001" under a locale whose decimal separator is a comma.
QString Typed(const char* Text) {
  return QString(Text).replace('.', QLocale::system().decimalPoint());
}

// The alarm write (202) goes out before the range check refuses. The device keeps the new alarm,
// the range stays 4000, and the fields keep the typed text and their marks, so Save stays enabled
// for another try.
TEST_P(RangeCheckTest, RefusesTheRangesAfterTheAlarmWasWrittenAndSendsNoRange) {
  const RangeCase& Case = GetParam();
  sim::SimDevice& Device = StartOnTab();
  TFormMain& M = *FormMain;
  ToggleAlarm();
  Retype(M.EditPVUpperRangeValue, Typed(Case.Upper));
  Retype(M.EditPVLowerRangeValue, Typed(Case.Lower));

  Dialogs().Expect(
      std::isnan(Case.Bound) ? QString(Case.Message) : Case.Message + Fixed3(Case.Bound) + ")",
      "OK");
  Click(M.ButtonSave);

  EXPECT_EQ(SentCommands(Line()), (Commands{202}));
  EXPECT_EQ(Device.State().AlarmSelection, 1);
  EXPECT_FALSE(Marked(M.ComboBoxPVAlarmSelection));
  EXPECT_EQ(Device.State().UpperRange, 4000.0f);
  EXPECT_EQ(M.EditPVUpperRangeValue->text(), Typed(Case.Upper));
  EXPECT_EQ(M.EditPVLowerRangeValue->text(), Typed(Case.Lower));
  EXPECT_TRUE(Marked(M.EditPVUpperRangeValue) || Marked(M.EditPVLowerRangeValue));
  EXPECT_EQ(M.LMDStatusPanel1->text(), "Exception arose");
  EXPECT_TRUE(M.ButtonSave->isEnabled());
}

// 6000.001 is just above the upper sensor limit 6000, and -1 just below the lower limit 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, RangeCheckTest,
    ::testing::Values(RangeCase{"UpperAboveSensorLimit", "6000.001", "0",
                                "PV Upper Range Value is greater than maximum (", 6000},
                      RangeCase{"LowerBelowSensorLimit", "4000", "-1",
                                "PV Lower Range Value is less than minimum (", 0},
                      RangeCase{"UpperEmpty", "", "0", "'' is not a valid floating point value",
                                std::nan("")}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(AnalogOutputTest, WriteProtectedDeviceShowsItsOwnValuesAfterSave) {
  sim::SimDevice& Device = StartOnTab();
  Device.SetWriteProtected(true);
  TFormMain& M = *FormMain;
  ToggleAlarm();
  Retype(M.EditPVUpperRangeValue, "5000");

  Click(M.ButtonSave);

  // Both writes are sent; after the device refuses them, the form reads everything again with 50,
  // 1, 14, 2 and 15.
  EXPECT_EQ(SentCommands(Line()), (Commands{202, 35, 50, 1, 14, 2, 15}));
  EXPECT_EQ(Device.State().UpperRange, 4000.0f);
  EXPECT_EQ(M.EditPVUpperRangeValue->text(), Fixed3(4000));
  // The device's unchanged alarm selection is shown, not the one picked by ToggleAlarm.
  EXPECT_EQ(M.ComboBoxPVAlarmSelection->currentText(), "high (21,5 mA)");
  EXPECT_FALSE(M.IsAnyModified());
  EXPECT_TRUE(FormProtokoll->isVisible()) << "the refusals are listed";
}

// --- Current floater position as a range value ---------------------------------------------------

TEST_F(AnalogOutputTest, FloaterButtonsTakeThePVAndShowTheNewRange) {
  // The PV stands at 1500 mm.
  sim::SimDevice& Device = StartOnTab({}, 1500);
  TFormMain& M = *FormMain;

  Click(M.ButtonSetFloaterPVLowerRange);
  EXPECT_EQ(SentCommands(Line()), (Commands{37, 15}));
  EXPECT_EQ(Device.State().LowerRange, 1500.0f);
  // 1500 plus the previous span of 4000 gives 5500.
  EXPECT_EQ(Device.State().UpperRange, 5500.0f) << "the span is kept";
  EXPECT_EQ(M.EditPVLowerRangeValue->text(), Fixed3(1500));
  EXPECT_EQ(M.EditPVUpperRangeValue->text(), Fixed3(5500));

  Line().ClearRequests();
  // The PV moves to 3000 before the upper button is clicked, so the new upper value must be 3000.
  Device.SetVariable(0, 3000);
  Click(M.ButtonSetFloaterPVUpperRange);
  // 36 sets the upper value; 15 reads the range back to show it.
  EXPECT_EQ(SentCommands(Line()), (Commands{36, 15}));
  EXPECT_EQ(Device.State().UpperRange, 3000.0f);
  EXPECT_EQ(M.EditPVUpperRangeValue->text(), Fixed3(3000));
  EXPECT_FALSE(M.IsAnyModified());
}

}  // namespace
}  // namespace e2e
