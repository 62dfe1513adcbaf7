// The configuration save job: the device's configuration written into a file.

#include <QDateTime>
#include <limits>
#include <string>

#include "hart/UComportHART.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormMain.h"
#include "ui/UFormProtokoll.h"
#include "worker/UConfigFile.h"
#include "worker/UConfigLine.h"
#include "worker/UThreadVeltrano.h"

namespace {

using ConfigFile::TWriter;

// Writes the device's configuration to a text file as headed sections of key, separator and value
// lines: a title, Identification, Analog Output, Device Variables, Others, then the response log
// and the last device status. Most values come from fresh device reads through FComportHART, while
// the identification revisions, the DV enable boxes, the log and the status boxes are taken from
// form controls as they stand. Value lines pass through WriteConfigLine, which keeps each value on
// one line after a single FConfigSeparator. TWriter's Commit is reached only after every section
// has been written without an exception. Float outputs start at NaN, so a field an answer leaves
// unset is formatted from NaN rather than from zero.
constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();  // a value the device never sent

// Uses the same DecimalPoint that the load job passes to ConfigLine::Parse.
std::string Real(float Value) { return ConfigLine::FormatReal(Value, ConfigFile::DecimalPoint()); }

// Local time with day and month as two digits, a four-digit year and a 24-hour clock.
std::string Now() {
  return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toStdString();
}

// Any other code, including the 255 kept when the device sent none, is saved as "unknown".
std::string AlarmSelectionText(uint8_t Code) {
  if (Code == 0) return "high (21,5 mA)";
  if (Code == 1) return "low (3,6 mA)";
  return "unknown";
}

}  // namespace

void TThreadVeltrano::WriteConfigLine(TWriter& F, const std::string& Key,
                                      const std::string& Value) {
  // npos is the largest size_t, so min picks the earlier of the separator and the first CR or LF,
  // or npos when neither occurs, in which case substr keeps the whole value. For example, with
  // separator "=" the value "a=b" is cut to "a", so the line keeps a single separator, the one
  // after the key.
  const size_t Cut = std::min(Value.find(FConfigSeparator), Value.find_first_of("\r\n"));
  F.Line(Key + FConfigSeparator + Value.substr(0, Cut));
  if (Cut != std::string::npos)
    ShowProtocolLine("\"" + Key +
                     "\" cannot be saved whole: its value holds the separator or a line break "
                     "and is saved up to that character.");
}

void TThreadVeltrano::WriteConfigBool(TWriter& F, const std::string& Key, bool Value) {
  WriteConfigLine(F, Key, Value ? "true" : "false");
}

// --- Save ----------------------------------------------------------------------------------------

void TThreadVeltrano::JobSaveConfiguration() {
  CheckTerminated();
  // The separator is checked before the protocol is cleared or the writer is created.
  ConfigFile::CheckSeparator(FConfigSeparator);
  ClearProtocol();
  TWriter F(FFileName);
  SaveIdentification(F);
  SaveAnalogOutput(F);
  SaveDeviceVariables(F);
  SaveOthers(F);
  SaveDeviceStatus(F);
  // Commit is called only when every section has finished; an exception from any read leaves it
  // uncalled.
  F.Commit();
  ShowProgress("File saved");
}

void TThreadVeltrano::SaveIdentification(TWriter& F) {
  F.Line("HART Device Configuration");
  F.Line("");
  ShowProgress("Save \"Identification\" values");
  F.Line("Identification");
  // The save time heads the section, before any device value is read.
  WriteConfigLine(F, "SaveDate", Now());
  const std::pair<const char*, QObject*> Identity[] = {
      {"Manufacturer ID", FormMain->EditManufacturerID},
      {"Device Code", FormMain->EditDeviceCode},
      {"Device ID", FormMain->EditDeviceID},
      {"Universal Cmd. Rev.", FormMain->EditUniversalCmdRev},
      {"Device Rev.", FormMain->EditDeviceRev},
      {"Firmware Rev.", FormMain->EditFirmwareRev},
      {"Hardware Rev.", FormMain->EditHardwareRev}};
  for (const auto& [Key, Control] : Identity) WriteConfigLine(F, Key, GetEditText(Control));

  // Values the device leaves unsent are saved so that a load refuses them.
  int32_t Address = -1;
  bool LoopCurrentMode = false;
  FComportHART->ReadPollingAddress(Address, LoopCurrentMode);
  WriteConfigLine(F, "Polling Address", std::to_string(Address));
  // When the address read leaves -1 in place, the mode is saved as "unknown" instead of the false
  // it was initialised with.
  WriteConfigLine(F, "Loop Current Mode",
                  Address == -1     ? "unknown"
                  : LoopCurrentMode ? "true"
                                    : "false");

  std::string Tag, Descriptor, LongTag, Message;
  TDate Date;
  // -1 likewise marks a final assembly number the read did not set, and the text values start
  // empty.
  int32_t FinalAssemblyNumber = -1;
  FComportHART->ReadTagDescriptorDate(Tag, Descriptor, Date);
  ShowProgress("Save \"Identification\" values");
  FComportHART->ReadLongTag(LongTag);
  FComportHART->ReadMessage(Message);
  ShowProgress("Save \"Identification\" values");
  FComportHART->ReadFinalAssemblyNumber(FinalAssemblyNumber);
  WriteConfigLine(F, "Tag", Tag);
  WriteConfigLine(F, "Long Tag", LongTag);
  WriteConfigLine(F, "Descriptor", Descriptor);
  WriteConfigLine(F, "Message", Message);
  WriteConfigLine(F, "Date", ConfigLine::FormatDate(Date));
  WriteConfigLine(F, "Final Assem. No.", std::to_string(FinalAssemblyNumber));
}

void TThreadVeltrano::SaveAnalogOutput(TWriter& F) {
  ShowProgress("Save \"Analog Output\" values");
  F.Line("");
  F.Line("Analog Output");
  std::string LimitUnit;
  // Limits and ranges come from two separate reads, each with its own unit, and each value stays
  // NaN when its answer leaves it unset.
  float UpperLimit = kUnset, LowerLimit = kUnset;
  FComportHART->ReadPVLimits(LimitUnit, UpperLimit, LowerLimit);
  WriteConfigLine(F, "Sensor Upper Range", Real(UpperLimit) + " " + LimitUnit);
  WriteConfigLine(F, "Sensor Lower Range", Real(LowerLimit) + " " + LimitUnit);
  uint8_t AlarmSelection = 255;
  float UpperRange = kUnset, LowerRange = kUnset;
  std::string RangeUnit;
  FComportHART->ReadDeviceInformation(AlarmSelection, UpperRange, LowerRange, RangeUnit);
  WriteConfigLine(F, "PV Upper Range", Real(UpperRange) + " " + RangeUnit);
  WriteConfigLine(F, "PV Lower Range", Real(LowerRange) + " " + RangeUnit);
  WriteConfigLine(F, "PV Alarm Selection", AlarmSelectionText(AlarmSelection));
}

void TThreadVeltrano::SaveDeviceVariables(TWriter& F) {
  ShowProgress("Save \"Device Variables\" values");
  F.Line("");
  F.Line("Device Variables");
  // Variables 0 and 1 are saved with unit, offset and damping, variables 2 and 3 with their unit
  // only, and a variable the device marks unused is left out.
  TDeviceVariable Variables[4];
  FComportHART->ReadDeviceVariables(Variables[0], Variables[1], Variables[2], Variables[3]);
  SaveDeviceVariable(F, 0, Variables[0]);
  ShowProgress("Save \"Device Variables\" values");
  SaveDeviceVariable(F, 1, Variables[1]);
  for (uint8_t Number : {2, 3})
    if (Variables[Number].Used)
      WriteConfigLine(F, "DV" + std::to_string(Number) + " Unit", Variables[Number].UnitText);

  // 255 is kept for a slot the device did not report, and its text still comes from
  // DeviceVariableMappingText like the others.
  uint8_t Codes[4] = {255, 255, 255, 255};
  FComportHART->ReadDynamicVariableAssignments(Codes[0], Codes[1], Codes[2], Codes[3]);
  const char* const Keys[] = {"PV", "SV", "TV", "QV"};
  for (int I = 0; I < 4; ++I)
    WriteConfigLine(F, Keys[I], FComportHART->DeviceVariableMappingText(Codes[I], false));
}

// Unit, offset and damping of device variable 0 or 1, when the device uses it.
void TThreadVeltrano::SaveDeviceVariable(TWriter& F, uint8_t Number,
                                         const TDeviceVariable& Variable) {
  // An unused variable contributes no lines at all.
  if (!Variable.Used) return;
  const std::string Name = "DV" + std::to_string(Number);
  WriteConfigLine(F, Name + " Unit", Variable.UnitText);
  std::string OffsetUnit;
  float Offset = kUnset, Damping = kUnset;
  FComportHART->ReadDeviceVariableOffset(Number, OffsetUnit, Offset);
  WriteConfigLine(F, Name + " Offset", Real(Offset) + " " + OffsetUnit);
  FComportHART->ReadDampingValue(Number, Damping);
  // Damping is saved with the fixed word "seconds" after the value.
  WriteConfigLine(F, Name + " Damping", Real(Damping) + " seconds");
}

void TThreadVeltrano::SaveOthers(TWriter& F) {
  ShowProgress("Save \"Other\" values");
  F.Line("");
  F.Line("Others");
  bool Protected = false;
  FComportHART->ReadProtectionMode(Protected);
  WriteConfigBool(F, "Protection Mode", Protected);
  // ReadDeviceVariableEnable runs before the boxes are queried, and a disabled box writes no line.
  ReadDeviceVariableEnable();
  if (GetEnabled(FormMain->CheckBoxEnableDV1))
    WriteConfigBool(F, "DV1 enabled", GetChecked(FormMain->CheckBoxEnableDV1));
  if (GetEnabled(FormMain->CheckBoxEnableDV3))
    WriteConfigBool(F, "DV3 enabled", GetChecked(FormMain->CheckBoxEnableDV3));
}

void TThreadVeltrano::SaveDeviceStatus(TWriter& F) {
  ShowProgress("Save last Device Status");
  F.Line("");
  F.Line("Response Code(s)");
  // Each line of the log, one more line end, then the empty line before the status.
  const std::string Log = GetEditText(FormProtokoll->MemoProtokoll);
  // The whole log goes in through one Line call however many lines it holds, and an empty log adds
  // nothing here.
  if (!Log.empty()) F.Line(Log);
  F.Line("");
  F.Line("");
  F.Line("Last Device Status");
  TFormDeviceStatus& S = *FormDeviceStatus;
  const std::pair<const char*, QObject*> Boxes[] = {
      {"Success", S.CheckBoxSuccess},
      {"Cold Start", S.CheckBoxColdStart},
      {"Configuration Changed", S.CheckBoxConfigurationChanged},
      {"Device Malfunction", S.CheckBoxDeviceMalfunction},
      {"Primary Variable Out Of Limits", S.CheckBoxPriVarOutOfLimit},
      {"Non-Primary Variable Out Of Limits", S.CheckBoxNonPriVarOutOfLimit},
      {"Loop Current Fixed", S.CheckBoxLoopCurrentFixed},
      {"Loop Current Saturated", S.CheckBoxLoopCurrentSaturated},
      {"More Status Available", S.CheckBoxMoreStatusAvailable},
      {"HART Parameter Error", S.CheckBoxHARTParaError},
      {"Measurement Error", S.CheckBoxMeasureError},
      {"Transmitter Parameter Error", S.CheckBoxTransParaError},
      {"Error Counter Error", S.CheckBoxErrorCountError},
      {"Low Voltage Error", S.CheckBoxLowVoltageError},
      {"Dry Warning", S.CheckBoxDryWarning}};
  // Only checked boxes produce a line, each with the value "true"; an unchecked status is recorded
  // by its absence.
  for (const auto& [Key, Box] : Boxes)
    if (GetChecked(Box)) WriteConfigLine(F, Key, "true");
}
