// The configuration load job: a configuration file applied to the device line by line.

#include <cmath>
#include <limits>
#include <string>

#include "hart/UComportHART.h"
#include "worker/UConfigFile.h"
#include "worker/UConfigLine.h"
#include "worker/UThreadVeltrano.h"

namespace {

using ConfigLine::TAction;
using ConfigLine::TSetting;

// Applies a saved configuration to the device. After the separator check, a device in protection
// mode stops the job before the file is opened. Each line is read through TReader, split into key
// and value at FConfigSeparator, parsed into a TSetting and dispatched by ApplyConfigSetting to
// device commands, while lines longer than ConfigFile::kMaxLineLength are skipped. An error in one
// line is written to the protocol and loading continues with the next line, but
// ETerminateException is rethrown so a stop request ends the job. When all lines are done, the
// Identification tab is read again from the device.
constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();  // a value the device never sent

// In this file it is used only to report a converted range value in the protocol.
std::string Real(float Value) { return ConfigLine::FormatReal(Value, ConfigFile::DecimalPoint()); }

}  // namespace

// --- Load ----------------------------------------------------------------------------------------

void TThreadVeltrano::JobLoadConfiguration() {
  CheckTerminated();
  ConfigFile::CheckSeparator(FConfigSeparator);
  bool Protected = false;
  // Protection is read before the file is opened; when it is set, nothing in the file is applied
  // and only a protocol line is written.
  FComportHART->ReadProtectionMode(Protected);
  if (Protected) {
    ShowProtocolLine("HART device is in Wrote Protect Mode");
    return;
  }
  ConfigFile::TReader F(FFileName);
  std::string Line;
  bool TooLong = false;
  // Number counts every line the reader returns, skipped ones included, so a skip reports that
  // line's position among those read.
  for (int Number = 1; F.Next(Line, TooLong); ++Number) {
    CheckTerminated();
    if (TooLong)
      ShowProtocolLine("Line " + std::to_string(Number) + " skipped: longer than " +
                       std::to_string(ConfigFile::kMaxLineLength) + " characters");
    else
      LoadConfigLine(Line);
  }
  // Re-reading after the last line shows the identification values from the device as the file
  // left them.
  ReadIdentificationTab();
  ShowProgress("Done");
}

// One line: its key as progress text, then its setting applied; an error goes to the Response log.
void TThreadVeltrano::LoadConfigLine(const std::string& Text) {
  const ConfigLine::TLine Line = ConfigLine::Split(Text, FConfigSeparator);
  ShowProgress("Processing key \"" + Line.Key + "\"");
  // A line with no key applies nothing but still shows its progress text.
  if (Line.Key.empty()) return;
  try {
    ApplyConfigSetting(ConfigLine::Parse(Line, ConfigFile::DecimalPoint()));
  } catch (const ETerminateException&) {
    throw;
  } catch (const std::exception& E) {
    std::string Message = E.what();
    // Line breaks are stripped from a long-tag error so it stays one protocol line, and the
    // message is prefixed with "Long Tag:".
    if (Line.Key == "long tag") {
      for (size_t At; (At = Message.find("\r\n")) != std::string::npos;) Message.erase(At, 2);
      Message = "Long Tag: " + Message;
    }
    ShowProtocolLine(Message);
  }
}

void TThreadVeltrano::ApplyConfigSetting(const TSetting& S) {
  TComportHART& Link = *FComportHART;
  // Most actions map to a single device command. The range, device-variable and dynamic-variable
  // actions need device reads first and go through their own methods, and None sends nothing.
  switch (S.Action) {
    case TAction::None:
      return;
    case TAction::PollingAddress: {
      int32_t Address = S.Integer;
      return Link.ChangePollingAddress(Address);
    }
    case TAction::LoopCurrentMode: {
      bool Mode = S.Flag;
      return Link.ChangeLoopCurrentMode(Mode);
    }
    case TAction::Tag:
    case TAction::Descriptor: {
      std::string Text = S.Text;
      // Tag and descriptor share one command call, with the flag choosing which text it changes.
      return Link.ChangeTagOrDescriptor(Text, S.Action == TAction::Tag);
    }
    case TAction::Date: {
      TDate Date = S.Date;
      return Link.ChangeDate(Date);
    }
    case TAction::LongTag: {
      std::string Text = S.Text;
      return Link.WriteLongTag(Text);
    }
    case TAction::Message: {
      std::string Text = S.Text;
      return Link.WriteMessage(Text);
    }
    case TAction::FinalAssemblyNumber: {
      int32_t Number = S.Integer;
      return Link.WriteFinalAssemblyNumberVar(Number);
    }
    case TAction::PVUpperRange:
    case TAction::PVLowerRange:
      return LoadRangeValue(S);
    case TAction::AlarmSelection: {
      uint8_t Code = S.Code;
      return Link.WriteAlarmSelection(Code);
    }
    case TAction::DeviceVariableEnable:
      // The flag goes to the device as 1 or 0.
      return Link.WriteDeviceVariableEnable(S.Variable, S.Flag ? 1 : 0);
    case TAction::DeviceVariableUnit:
    case TAction::DeviceVariableOffset:
    case TAction::DeviceVariableDamping:
      return LoadDeviceVariableSetting(S);
    case TAction::DynamicVariable:
      return LoadDynamicVariable(S);
    case TAction::ProtectionMode: {
      bool Protected = S.Flag;
      // Protection is set with the passcode held in FDefaultProtectionPasscode, not one taken from
      // the file.
      return Link.WriteProtectionMode(FDefaultProtectionPasscode, Protected);
    }
  }
}

// Command 35 carries both range values in one unit: the value the file leaves as it is comes from
// the device in the device's range unit, and is converted when the file names another unit. The
// file's value is checked against the sensor limits in the limits' unit.
void TThreadVeltrano::LoadRangeValue(const TSetting& S) {
  const bool Upper = S.Action == TAction::PVUpperRange;
  const std::string Name = Upper ? "PV Upper Range" : "PV Lower Range";
  std::string LimitUnit, RangeUnit;
  float UpperLimit = 0, LowerLimit = 0, UpperRange = kUnset, LowerRange = kUnset;
  uint8_t AlarmSelection = 0;
  FComportHART->ReadPVLimits(LimitUnit, UpperLimit, LowerLimit);
  FComportHART->ReadDeviceInformation(AlarmSelection, UpperRange, LowerRange, RangeUnit);
  // An empty unit in the file means the device's range unit, so the kept value then needs no
  // conversion.
  std::string Unit = S.Text.empty() ? RangeUnit : S.Text;
  // The limits bound the value in their own unit.
  float Checked = S.Number;
  // A false return means the file's unit cannot be related to the limits' unit, and nothing is
  // sent.
  if (!ConfigLine::ConvertUnit(S.Number, Unit, LimitUnit, Checked))
    throw Exception(Name + " not changed: \"" + Unit +
                    "\" cannot be compared with the sensor limits in \"" + LimitUnit + "\"");
  CheckRange(Name, Checked, LowerLimit, UpperLimit);
  // The range value the file does not set comes from the device. If the read left it as NaN, the
  // write is refused rather than sending a value the program does not know.
  const float Kept = Upper ? LowerRange : UpperRange;
  const std::string KeptName = Upper ? "lower" : "upper";
  if (std::isnan(Kept))
    throw Exception(Name + " not changed: the device did not report its " + KeptName +
                    " range value");
  float Converted = Kept;
  if (!ConfigLine::ConvertUnit(Kept, RangeUnit, Unit, Converted))
    throw Exception(Name + " not changed: the device's " + KeptName + " range value is in \"" +
                    RangeUnit + "\" and cannot be sent in \"" + Unit + "\"");
  // The conversion is reported only when the file's unit differs from the device's range unit.
  if (Unit != RangeUnit)
    ShowProtocolLine(Name + ": the device's " + KeptName + " range value " + Real(Kept) + " " +
                     RangeUnit + " is sent as " + Real(Converted) + " " + Unit);
  // The file's value fills its own slot and the converted kept value fills the other. For example,
  // an upper setting of 150 with the lower value converted to 20 sends upper 150 and lower 20,
  // both in the file's unit.
  float NewUpper = Upper ? S.Number : Converted;
  float NewLower = Upper ? Converted : S.Number;
  FComportHART->WritePVRanges(Unit, NewUpper, NewLower);
}

// The "dv" keys name themselves in every error, the device's included.
void TThreadVeltrano::LoadDeviceVariableSetting(const TSetting& S) {
  // S.Variable is printed as a number, so the key reads, for example, "dv1 offset".
  const std::string Key = "dv" + std::to_string(S.Variable) +
                          (S.Action == TAction::DeviceVariableUnit     ? " unit"
                           : S.Action == TAction::DeviceVariableOffset ? " offset"
                                                                       : " damping");
  try {
    std::string Unit = S.Text;
    float Number = S.Number;
    if (S.Action == TAction::DeviceVariableUnit) {
      FComportHART->WriteDeviceVariableUnits(S.Variable, Unit);
    } else if (S.Action == TAction::DeviceVariableOffset) {
      float Current = 0;
      // An offset line without a unit takes the device's current offset unit, and the offset value
      // read alongside it is not used.
      if (Unit.empty()) FComportHART->ReadDeviceVariableOffset(S.Variable, Unit, Current);
      FComportHART->WriteDeviceVariableOffset(S.Variable, Unit, Number);
    } else {
      FComportHART->WriteDampingValue(S.Variable, Number);
    }
  } catch (const ETerminateException&) {
    throw;
  } catch (const std::exception& E) {
    // Any other error, including one from the device, is rethrown prefixed with the key, such as
    // "dv0 damping invalid: ...", and LoadConfigLine logs it.
    throw Exception(Key + " invalid: " + E.what());
  }
}

// Commands 50 and 51: the four assignments read, the named one replaced, all four written back.
void TThreadVeltrano::LoadDynamicVariable(const TSetting& S) {
  uint8_t Codes[4] = {255, 255, 255, 255};
  FComportHART->ReadDynamicVariableAssignments(Codes[0], Codes[1], Codes[2], Codes[3]);
  // Writing back assignments the device never reported would change them.
  for (uint8_t Code : Codes)
    if (Code == 255)
      throw Exception(std::string(S.Variable == 0   ? "PV"
                                  : S.Variable == 1 ? "SV"
                                  : S.Variable == 2 ? "TV"
                                                    : "QV") +
                      " not changed: the device did not report its dynamic variables");
  // S.Variable picks the slot, from 0 for PV to 3 for QV as in the error text above, and the other
  // three codes are sent back as read.
  Codes[S.Variable] = S.Code;
  FComportHART->WriteDynamicVariableAssignments(Codes[0], Codes[1], Codes[2], Codes[3]);
}
