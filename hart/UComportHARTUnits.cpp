/*
 * Converts HART unit codes and device-variable codes to display text and back, using constant
 * tables that are searched linearly. Unit lookups do not depend on the device family. Variable
 * names and long mapping texts pick a family table row by code 0 to 3, treat code 250 the same for
 * both families, and give other codes the fallback text. Text-to-code lookups throw Exception on
 * unknown input, while code-to-text lookups return a fallback text instead.
 */
#include "hart/UComportHARTUnits.h"

#include <algorithm>
#include <array>

#include "hart/Exceptions.h"
#include "hart/StringTools.h"
#include "hart/UComportHART.h"

namespace HartUnits {

namespace {

struct TUnit {
  uint16_t Code;
  const char* Text;
};

// The degree sign is the single byte 0xB0.
constexpr std::array<TUnit, 8> kUnits = {{
    {32,
     "\xB0"
     "C"},
    {33,
     "\xB0"
     "F"},
    {44, "feet"},
    {45, "meters"},
    {47, "inches"},
    {48, "centimeters"},
    {49, "millimeters"},
    {151, "feet in sixteenths"},
}};

constexpr uint8_t kMalven = 1;
constexpr uint8_t kPestravo = 2;

// Shared text for a code that has no entry: for example, code 7 gives "Unknown Device Variable
// number: 7".
std::string Fallback(uint8_t Code) {
  return "Unknown Device Variable number: " + std::to_string(Code);
}

struct TVariableTexts {
  const char* ShortName;
  const char* LongName;
  const char* LongMapping;  // null: the fallback text
};

const TVariableTexts kMalvenVariables[] = {
    {"Float 1", " Float 1 - Device Variable 0 ", "mapped to Float 1 - Device Variable 0 "},
    {"Float 2", " Float 2 - Device Variable 1 ", "mapped to Float 2 - Device Variable 1 "},
    {"Temperature", " Temperature - Device Variable 2 ",
     "mapped to Temperature - Device Variable 2 "},
    {"Interface Layer", " Interface Layer - Device Variable 3 ",
     "mapped to Interface Layer - Device Variable 3 "},
};

// Only code 0 has a long mapping here, so DeviceVariableMappingText gives the fallback text for
// codes 1 to 3.
const TVariableTexts kPestravoVariables[] = {
    {"Level", " Level - Device Variable 0 ", "mapped to Level - Device Variable 0"},
    {"Not Used", "Not Used", nullptr},
    {"Not Used", "Not Used", nullptr},
    {"Not Used", "Not Used", nullptr},
};

const TVariableTexts kNotUsed = {"Not Used", "Not Used", "Not Used"};

// The texts of Code for a MALVEN or PESTRAVO device; null for a code without texts.
const TVariableTexts* FamilyTexts(uint8_t Family, uint8_t Code) {
  // 250 is checked before the range test because it is also greater than 3, and kNotUsed serves
  // both families.
  if (Code == kNotUsedCode) return &kNotUsed;
  if (Code > 3) return nullptr;
  // Any family other than 1 takes the PESTRAVO row, so both callers reject other families before
  // calling.
  return Family == kMalven ? &kMalvenVariables[Code] : &kPestravoVariables[Code];
}

}  // namespace

std::string UnitCodeToText(uint16_t Code) {
  const auto* It =
      std::find_if(kUnits.begin(), kUnits.end(), [Code](const TUnit& U) { return U.Code == Code; });
  // An unlisted code gives "unknown" rather than throwing.
  return It == kUnits.end() ? "unknown" : It->Text;
}

uint16_t UnitTextToCode(const std::string& Text) {
  const auto* It = std::find_if(kUnits.begin(), kUnits.end(),
                                [&Text](const TUnit& U) { return Text == U.Text; });
  // The match is exact byte for byte and case-sensitive, so a degree text must carry the single
  // 0xB0 byte to match.
  if (It == kUnits.end()) throw Exception("Unknown unit \"" + Text + "\"");
  return It->Code;
}

std::string DeviceVariableMappingText(uint8_t Family, uint8_t Code, bool Long) {
  if (!Long) {
    // The short form ignores the family: code 2 gives "DV2", 250 gives "Not Used", and 9 gives the
    // fallback text.
    if (Code <= 3) return "DV" + std::to_string(Code);
    return Code == kNotUsedCode ? "Not Used" : Fallback(Code);
  }
  // The long form is empty for a family other than 1 or 2.
  if (Family != kMalven && Family != kPestravo) return {};
  const TVariableTexts* Texts = FamilyTexts(Family, Code);
  return (Texts != nullptr && Texts->LongMapping != nullptr) ? Texts->LongMapping : Fallback(Code);
}

std::string DeviceVariableName(uint8_t Family, uint8_t Code, bool Short) {
  if (Family != kMalven && Family != kPestravo) return {};
  const TVariableTexts* Texts = FamilyTexts(Family, Code);
  if (Texts == nullptr) return Fallback(Code);
  return IfThenStr(Short, Texts->ShortName, Texts->LongName);
}

uint8_t DeviceVariableCodeFromText(const std::string& Text) {
  std::string Lower = Text;
  // Only ASCII capitals are folded, and no spaces are trimmed, so " dv1" or "DV 1" still fails.
  for (char& C : Lower)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  // Accepts "DV0" to "DV3" in any case, the inverse of the short mapping text; long names are
  // never accepted.
  for (uint8_t Code = 0; Code <= 3; ++Code)
    if (Lower == "dv" + std::to_string(Code)) return Code;
  if (Lower == "not used") return kNotUsedCode;
  throw Exception("Unknown Device Variable \"" + Text + "\"");
}

}  // namespace HartUnits

std::string TComportHART::UnitCodeToText(uint16_t Code) const {
  return HartUnits::UnitCodeToText(Code);
}

uint16_t TComportHART::UnitTextToCode(const std::string& Text) const {
  return HartUnits::UnitTextToCode(Text);
}

// The wrappers only add the port's FDeviceFamily to the two family-dependent lookups.
std::string TComportHART::DeviceVariableMappingText(uint8_t Code, bool Long) const {
  return HartUnits::DeviceVariableMappingText(FDeviceFamily, Code, Long);
}

std::string TComportHART::DeviceVariableName(uint8_t Code, bool Short) const {
  return HartUnits::DeviceVariableName(FDeviceFamily, Code, Short);
}

uint8_t TComportHART::DeviceVariableCodeFromText(const std::string& Text) const {
  return HartUnits::DeviceVariableCodeFromText(Text);
}
