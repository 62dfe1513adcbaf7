// The Analog Output tab: primary value, loop current, sensor limits, range values and alarm
// selection; their write, and the range taken from the current floater position.

#include <QLocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hart/UComportHART.h"
#include "ui/UFormMain.h"
#include "ui/UTextConvert.h"
#include "worker/UFloatText.h"
#include "worker/UThreadVeltrano.h"

namespace {

// Fills the Analog Output controls from a chain of device reads and writes the user's edits back,
// with CheckTerminated before each device exchange so a stop request ends the job between
// commands. A device answer that is "not a number" is shown as NaN and the job goes on, while any
// other conversion error propagates. ReadPVLimits stores the sensor limits in FPVUpperLimit and
// FPVLowerLimit, and WritePVRangeValues checks the typed range values against whatever the last
// such read left there. After a write refused in write-protect mode (this text is searched for in
// the protocol), the whole tab is read back from the device, and a floater-position job reads back
// the range values.
const char kWriteProtectMode[] = "In Write Protect Mode";
const char kNaN[] = "NaN";

// What a value shows when the device's answer did not carry it.
constexpr float kNoValue = 4294967296.0f;

// The device sent its "not a number" pattern; any other conversion error ends the job.
bool IsNotANumber(const EConvertError& E) { return E.Message() == "Not a Number"; }

}  // namespace

// The rounded value is formatted in the system locale without group separators. Magnitudes below
// 1e16 get three decimals, so 12345.5 becomes "12345.500" with the locale's decimal mark rather
// than "12,345.500". Larger magnitudes switch to general format with 16 significant digits.
std::string TThreadVeltrano::FloatText(float Value) {
  // At most 16 significant digits: round to them first, then pad to 3 decimals.
  char Rounded[40];
  std::snprintf(Rounded, sizeof Rounded, "%.15e", static_cast<double>(Value));
  const double Shown = std::strtod(Rounded, nullptr);
  QLocale Locale = QLocale::system();
  Locale.setNumberOptions(QLocale::OmitGroupSeparator);
  if (std::fabs(Shown) >= 1e16) return FromLatin1(Locale.toString(Shown, 'g', 16));
  return FromLatin1(Locale.toString(Shown, 'f', 3));
}

// A failure from TextToFloat becomes an EConvertError that quotes the text, for example "'12,x' is
// not a valid floating point value". The write methods do not catch it, so it ends the write job.
float TThreadVeltrano::FloatOfText(const std::string& Text) {
  float Value = 0;
  if (!TextToFloat(Text, Value))
    throw EConvertError("'" + Text + "' is not a valid floating point value");
  return Value;
}

// Both bounds are inclusive and the minimum is tested first. The message quotes the violated bound
// through FloatText, so Value 1200 with Maximum 1000 throws "... is greater than maximum
// (1000.000)".
void TThreadVeltrano::CheckRange(const std::string& Name, float Value, float Minimum,
                                 float Maximum) {
  if (Value < Minimum) throw Exception(Name + " is less than minimum (" + FloatText(Minimum) + ")");
  if (Value > Maximum)
    throw Exception(Name + " is greater than maximum (" + FloatText(Maximum) + ")");
}

// --- Reading the tab -----------------------------------------------------------------------------

void TThreadVeltrano::JobReadAnalogOutputTab() {
  uint8_t PV = 0, SV = 0, TV = 0, QV = 0;
  // The assignment codes come first because the PV group caption names the device variable mapped
  // to PV. The range edits and the alarm list are filled last by ReadDeviceInformation, and the
  // modified marks are cleared only after every control holds its device value.
  ReadDynamicVariableCodes(PV, SV, TV, QV);
  SetCaption(FormMain->GroupBoxPV, " PV " + FComportHART->DeviceVariableMappingText(PV, true));
  ReadPrimaryValue();
  ReadPVLimits();
  ReadLoopCurrentAndPercent();
  ReadDeviceInformation();
  ClearModified(nullptr);
}

// Leaves the range edits and the alarm list alone, so values being typed there are kept. The
// limits are refreshed too, which updates the bounds used by WritePVRangeValues.
void TThreadVeltrano::JobRefreshAnalogOutput() {
  ReadPrimaryValue();
  ReadPVLimits();
  ReadLoopCurrentAndPercent();
}

void TThreadVeltrano::ReadDynamicVariableCodes(uint8_t& PV, uint8_t& SV, uint8_t& TV, uint8_t& QV) {
  // Also used by the Device Variables tab to read the same four assignment codes.
  CheckTerminated();
  ShowProgress("Read Dynamic Variable Assignments");
  FComportHART->ReadDynamicVariableAssignments(PV, SV, TV, QV);
}

void TThreadVeltrano::ReadPrimaryValue() {
  CheckTerminated();
  ShowProgress("Read Primary Value (PV)");
  float Value = kNoValue;
  std::string Unit;
  try {
    FComportHART->ReadPrimaryValue(Value, Unit);
  } catch (const EConvertError& E) {
    // Only the device's NaN pattern is handled here: the edit shows NaN and the unit label is
    // emptied so no earlier unit stays beside it.
    if (!IsNotANumber(E)) throw;
    SetText(FormMain->EditPrimaryVariableValue, kNaN);
    SetText(FormMain->LabelPrimaryVariableUnit, "");
    ShowProgress("Primary Value (PV) -> NaN");
    return;
  }
  SetText(FormMain->EditPrimaryVariableValue, FloatText(Value));
  SetText(FormMain->LabelPrimaryVariableUnit, Unit);
}

void TThreadVeltrano::ReadPVLimits() {
  CheckTerminated();
  ShowProgress("Read Primary Variable Limits");
  // Both limits are zeroed before the read, so a failed or partial answer does not leave limits
  // from an earlier read for WritePVRangeValues to check against.
  FPVUpperLimit = 0;
  FPVLowerLimit = 0;
  std::string Unit;
  std::string Hint;
  try {
    // A limit the answer did not deliver stays 0, also when the other one was not a number.
    FComportHART->ReadPVLimits(Unit, FPVUpperLimit, FPVLowerLimit);
    // Both range edits get this hint, which shows the two limits with their unit on lines
    // separated by a carriage return.
    Hint = "Maximum: " + FloatText(FPVUpperLimit) + " " + Unit + "\r" +
           "Minimum: " + FloatText(FPVLowerLimit) + " " + Unit;
  } catch (const EConvertError& E) {
    if (!IsNotANumber(E)) throw;
    Hint = "Minimum: NaN\rMaximum: NaN";
  }
  SetHint(FormMain->EditPVUpperRangeValue, Hint);
  SetHint(FormMain->EditPVLowerRangeValue, Hint);
}

void TThreadVeltrano::ReadLoopCurrentAndPercent() {
  CheckTerminated();
  ShowProgress("Read Loop Current and Percent Of Range");
  // Both outputs start as the kNoValue sentinel so the NaN handler below can tell, by comparing
  // against it, which of the two the device had already delivered.
  float Current = kNoValue, Percent = kNoValue;
  try {
    FComportHART->ReadLoopCurrentAndPercent(Current, Percent);
  } catch (const EConvertError& E) {
    if (!IsNotANumber(E)) throw;
    // The current is decoded first: a percent that is not a number leaves a valid current.
    SetText(FormMain->EditLoopCurrent, Current == kNoValue ? kNaN : FloatText(Current));
    SetText(FormMain->EditPercentOfRange, Percent == kNoValue ? kNaN : FloatText(Percent));
    ShowProgress("Loop Current or/and Percent Of Range -> NaN");
    return;
  }
  SetText(FormMain->EditLoopCurrent, FloatText(Current));
  SetText(FormMain->EditPercentOfRange, FloatText(Percent));
}

void TThreadVeltrano::ReadDeviceInformation() {
  CheckTerminated();
  ShowProgress("Read Device Information");
  // 255 is what remains when the answer carries no alarm code, and the test below turns it into no
  // selection.
  uint8_t Alarm = 255;
  std::string Unit;
  float Upper = kNoValue, Lower = kNoValue;
  TFormMain& M = *FormMain;
  try {
    FComportHART->ReadDeviceInformation(Alarm, Upper, Lower, Unit);
  } catch (const EConvertError& E) {
    if (!IsNotANumber(E)) throw;
    // On NaN both range edits show NaN and both unit labels are emptied, while the alarm list
    // keeps its previous selection.
    SetText(M.EditPVUpperRangeValue, kNaN);
    SetText(M.EditPVLowerRangeValue, kNaN);
    SetText(M.LabelPVUpperRangeUnit, "");
    SetText(M.LabelPVLowerRangeUnit, "");
    ShowProgress("Device Information -> NaN");
    return;
  }
  SetText(M.EditPVUpperRangeValue, FloatText(Upper));
  SetText(M.EditPVLowerRangeValue, FloatText(Lower));
  SetText(M.LabelPVUpperRangeUnit, Unit);
  SetText(M.LabelPVLowerRangeUnit, Unit);
  // Only "high" (0) and "low" (1) exist; another code leaves the list without selection.
  SetItemIndexClean(M.ComboBoxPVAlarmSelection, Alarm <= 1 ? Alarm : -1);
}

void TThreadVeltrano::ReadConfigurationChangeCounter() {
  CheckTerminated();
  ShowProgress("Read Unique Identifier");
  uint16_t Counter = 0;
  FComportHART->ReadConfigurationChangeCounter(Counter);
  PutFieldText(FormMain->EditConfigurationChangeCounter, std::to_string(Counter));
}

// --- Writing the tab -----------------------------------------------------------------------------

void TThreadVeltrano::JobWriteAnalogOutputTab() {
  // The alarm selection is written first. If it throws, the range values are not written in this
  // job.
  WriteAlarmSelection();
  WritePVRangeValues();
  // A refused write leaves the user's entries in the fields: show the device's values again.
  if (ProtocolContains(kWriteProtectMode)) JobReadAnalogOutputTab();
}

void TThreadVeltrano::WriteAlarmSelection() {
  CheckTerminated();
  QObject* Combo = FormMain->ComboBoxPVAlarmSelection;
  if (!IsModified(Combo)) return;
  ShowProgress("Write Alarm Selection");
  uint8_t Code = static_cast<uint8_t>(GetItemIndex(Combo));  // no selection: 255
  // Codes 254 and 255 (255 being the no-selection case) are refused before anything is sent.
  if (Code >= 254) throw Exception("Alarm Selection invalid");
  FComportHART->WriteAlarmSelection(Code);
  SetItemIndexClean(Combo, Code);
}

void TThreadVeltrano::WritePVRangeValues() {
  CheckTerminated();
  TFormMain& M = *FormMain;
  // A change to either edit sends both values, because WritePVRanges carries upper and lower
  // together in the unit taken from the upper unit label.
  if (!IsModified(M.EditPVUpperRangeValue) && !IsModified(M.EditPVLowerRangeValue)) return;
  std::string Unit = GetEditText(M.LabelPVUpperRangeUnit);
  float Upper = FloatOfText(GetEditText(M.EditPVUpperRangeValue));
  // The upper value is parsed and checked before the lower edit is read, so a bad upper entry
  // throws first. Both values are bounded by the limits from the last ReadPVLimits, so limits of 0
  // and 1000 refuse both 1200 and -5.
  CheckRange("PV Upper Range Value", Upper, FPVLowerLimit, FPVUpperLimit);
  float Lower = FloatOfText(GetEditText(M.EditPVLowerRangeValue));
  CheckRange("PV Lower Range Value", Lower, FPVLowerLimit, FPVUpperLimit);
  ShowProgress("Write PV Range Values");
  FComportHART->WritePVRanges(Unit, Upper, Lower);
  // After a successful write both edits are rewritten in FloatText form and unmarked, so the next
  // write job does not send them again.
  SetText(M.EditPVUpperRangeValue, FloatText(Upper));
  SetText(M.LabelPVUpperRangeUnit, Unit);
  ClearModified(M.EditPVUpperRangeValue);
  SetText(M.EditPVLowerRangeValue, FloatText(Lower));
  SetText(M.LabelPVLowerRangeUnit, Unit);
  ClearModified(M.EditPVLowerRangeValue);
}

// --- The current floater position as a range value -----------------------------------------------

void TThreadVeltrano::JobSetFloaterPVUpperRange() {
  CheckTerminated();
  ShowProgress("Setting floater position to PV Upper Range Value");
  // The device takes the floater's present position as the new upper range value. The range values
  // are then read back into the edits, and their marks are cleared so a pending edit is not sent
  // over the new value by the next tab write.
  FComportHART->SetUpperRange();
  ReadDeviceInformation();
  ClearModified(FormMain->EditPVUpperRangeValue);
  ClearModified(FormMain->EditPVLowerRangeValue);
}

void TThreadVeltrano::JobSetFloaterPVLowerRange() {
  CheckTerminated();
  ShowProgress("Setting floater position to PV Lower Range Value");
  // This mirrors the upper-range job, with the position becoming the lower range value.
  FComportHART->SetLowerRange();
  ReadDeviceInformation();
  ClearModified(FormMain->EditPVUpperRangeValue);
  ClearModified(FormMain->EditPVLowerRangeValue);
}
