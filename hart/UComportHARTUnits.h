#pragma once
// Engineering-unit codes and device-variable names, as plain lookups. TComportHART's methods of
// the same names pass its device family in (0 other, 1 MALVEN, 2 PESTRAVO).

#include <cstdint>
#include <string>

namespace HartUnits {

// HART's code for a device variable that is not assigned.
constexpr uint8_t kNotUsedCode = 250;

std::string UnitCodeToText(uint16_t Code);
uint16_t UnitTextToCode(const std::string& Text);
std::string DeviceVariableMappingText(uint8_t Family, uint8_t Code, bool Long);
std::string DeviceVariableName(uint8_t Family, uint8_t Code, bool Short);
uint8_t DeviceVariableCodeFromText(const std::string& Text);

}  // namespace HartUnits
