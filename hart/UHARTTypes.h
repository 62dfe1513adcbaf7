#pragma once
// Records the command methods fill: device variables, firmware version, diagnostics data, dates.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

// A calendar date. The default value (all zero) is the empty date.
struct TDate {
  int Year = 0;
  unsigned Month = 0;
  unsigned Day = 0;

  bool IsEmpty() const { return Year == 0 && Month == 0 && Day == 0; }
  // A date that exists in the calendar. The calendar types keep a day or month in one byte and a
  // year in two, so the numbers are checked before they are narrowed (257 is not day 1).
  bool IsValid() const {
    return Day <= 31 && Month <= 12 && Year >= -32767 && Year <= 32767 &&
           std::chrono::year_month_day{std::chrono::year{Year}, std::chrono::month{Month},
                                       std::chrono::day{Day}}
               .ok();
  }
  friend bool operator==(const TDate&, const TDate&) = default;
};

// One device variable as command 33 reports it.
struct TDeviceVariable {
  bool Used = false;  // the unit code is not 250
  float Value = 0;    // meaningful only when IsNaN is false
  bool IsNaN = false;
  uint16_t UnitCode = 0;
  std::string UnitText;  // meaningful only when Used
};

// The firmware version of command 208.
struct TFirmware {
  std::string Text;  // "3.1.0"
  std::array<uint8_t, 3> Version{};
};

// The diagnostics answer of command 207.
struct TDiagnosticsData {
  float PulseTimeBase = 0;
  bool PulseTimeBaseNaN = false;
  float HeadTemperature = 0;
  bool HeadTemperatureNaN = false;
  float TubeTemperature = 0;
  bool TubeTemperatureNaN = false;
  uint8_t QualityQuotient = 0;
  uint8_t StartLevel = 0;
  uint16_t DampingLength = 0;
  uint8_t PulseDuration = 0;
  uint8_t PulseHeight = 0;
};
