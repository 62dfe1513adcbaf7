// Takes arbitrary bytes apart as one line of a configuration file and checks its setting, as the
// load does before it sends anything. The first byte picks the separator and the decimal point.
// Every refusal must be the program's own error; an accepted setting must be one a device can take.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "hart/Exceptions.h"
#include "worker/UConfigLine.h"

namespace {

bool Storable(const std::string& Text) {
  for (char C : Text) {
    const auto Code = static_cast<unsigned char>(C);
    if (Code < 0x20 || Code > 0x5F) return false;
  }
  return true;
}

void Check(const ConfigLine::TSetting& S) {
  using ConfigLine::TAction;
  switch (S.Action) {
    case TAction::Tag:
    case TAction::Descriptor:
    case TAction::Message:
      if (!Storable(S.Text) || S.Text.size() > 32) __builtin_trap();
      break;
    case TAction::LongTag:
      if (S.Text.size() > 32) __builtin_trap();
      break;
    case TAction::PollingAddress:
      if (S.Integer < 0 || S.Integer > 15) __builtin_trap();
      break;
    case TAction::FinalAssemblyNumber:
      if (S.Integer < 0 || S.Integer > 0xFFFFFF) __builtin_trap();
      break;
    case TAction::PVUpperRange:
    case TAction::PVLowerRange:
    case TAction::DeviceVariableOffset:
    case TAction::DeviceVariableDamping:
      if (!std::isfinite(S.Number)) __builtin_trap();
      break;
    case TAction::Date:
      if (!S.Date.IsValid() || S.Date.Year < 1900 || S.Date.Year > 2155) __builtin_trap();
      break;
    case TAction::DeviceVariableUnit:
    case TAction::DeviceVariableEnable:
      if (S.Variable > 3) __builtin_trap();
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  static const char* const Separators[] = {";", "::", ",", "\t", "=", " ; ", "|", "ab"};
  const std::string Separator = Separators[Data[0] & 7];
  const char DecimalPoint = (Data[0] & 8) ? ',' : '.';
  const std::string Line(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  try {
    Check(ConfigLine::Parse(ConfigLine::Split(Line, Separator), DecimalPoint));
  } catch (const Exception&) {
    // refused with the line's message
  }
  return 0;
}
