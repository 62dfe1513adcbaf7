#pragma once
// One line of a device configuration file, taken apart and checked without a device: the key and
// value, and the setting it asks for. The load applies the setting; whatever can be refused from
// the line alone is refused here, so a refused line sends nothing.

#include <cstdint>
#include <string>

#include "hart/UHARTTypes.h"

namespace ConfigLine {

// Key: the text before the first separator, blanks and control characters trimmed, A to Z
// lower-cased. Value: the text between the first and the second separator, trimmed alike.
struct TLine {
  std::string Key;
  std::string Value;
};
TLine Split(const std::string& Line, const std::string& Separator);

enum class TAction {
  None,  // a title, a note or an unknown key: nothing to do
  PollingAddress,
  LoopCurrentMode,
  Tag,
  Descriptor,
  Date,
  LongTag,
  Message,
  FinalAssemblyNumber,
  PVUpperRange,
  PVLowerRange,
  AlarmSelection,
  DeviceVariableEnable,
  DeviceVariableUnit,
  DeviceVariableOffset,
  DeviceVariableDamping,
  DynamicVariable,
  ProtectionMode,
};

struct TSetting {
  TAction Action = TAction::None;
  int32_t Integer = 0;  // polling address, final assembly number
  bool Flag = false;    // loop current mode, enable, protection mode
  std::string Text;     // tag, descriptor, message, long tag; the unit of a number or unit line
  TDate Date;
  float Number = 0;      // range value, offset, damping
  uint8_t Variable = 0;  // device variable of the "dv" keys; 0..3 for PV..QV
  uint8_t Code = 0;      // alarm selection code; dynamic-variable code (0..3, 250)
};

// The setting of a split line (Key lower-cased). Numbers use DecimalPoint. Raises Exception with
// the line's message when the value fails its conversion or check.
TSetting Parse(const TLine& Line, char DecimalPoint);

// Value in the unit From as a value in the unit To (unit texts of the unit table): lengths among
// themselves, temperatures among themselves, any unit to itself. False when no such conversion
// exists.
bool ConvertUnit(float Value, const std::string& From, const std::string& To, float& Result);

// A real number as files hold it: fixed point, three decimals, DecimalPoint.
std::string FormatReal(float Value, char DecimalPoint);
// The file's date: dd.mm.yyyy.
std::string FormatDate(const TDate& Date);

}  // namespace ConfigLine
