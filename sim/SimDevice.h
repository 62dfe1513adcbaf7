#pragma once
// One simulated field device: its configuration, its persistent state and its answers to HART
// commands. The line (HartSim.h) owns the devices and calls Execute from its serving thread;
// tests read and set the state through the accessors, which are safe from any thread.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "sim/HartSim.h"

namespace sim {

constexpr uint8_t kUnitNotUsed = 250;
constexpr uint8_t kEnableNotPresent = 250;

struct DeviceVariable {
  float Value = 0;  // sensor value in Unit, without Offset
  float Drift = 0;  // added once per measurement read, wrapping after eight reads
  uint8_t Unit = kUnitNotUsed;
  float UpperLimit = 0;  // sensor limits and minimum span, in Unit
  float LowerLimit = 0;
  float MinSpan = 0;
  float Damping = 0;                   // seconds
  float Offset = 0;                    // in Unit
  uint8_t Enable = kEnableNotPresent;  // 1 enabled, 0 disabled, 250 not present
};

struct Diagnostics {
  uint8_t QualityQuotient = 200;
  uint8_t StartLevel = 128;
  uint16_t DampingLength = 150;
  uint8_t PulseDuration = 42;
  uint8_t PulseHeight = 99;
  float PulseTimeBase = 0.5f;
  float HeadTemperature = 24.5f;
  float TubeTemperature = 19.0f;
};

// Everything a configuration write can change; factory defaults are a copy of it.
struct Settings {
  std::string Tag, Descriptor, Message, LongTag;
  uint8_t Day = 1, Month = 6, Year = 124;  // year minus 1900
  uint32_t FinalAssemblyNumber = 4711;
  uint8_t PollingAddress = 0;
  bool LoopCurrentMode = true;
  std::array<uint8_t, 4> Dynamic = {0, 1, 2, 3};  // PV, SV, TV, QV: device-variable codes
  float UpperRange = 0, LowerRange = 0;           // in the unit of the PV's device variable
  uint8_t AlarmSelection = 0;                     // 0 high, 1 low
  std::array<DeviceVariable, 4> Variables;
  float TrimZero = 4.0f, TrimGain = 20.0f;  // last trim readings, mA
  bool WriteProtected = false;
  uint16_t Passcode = 0;
};

class SimDevice {
 public:
  explicit SimDevice(const DeviceConfig& Config);

  // True when Address (1 byte short, 5 bytes long) is this device's.
  bool Addressed(const std::string& Address) const;
  // The answer's data bytes (response code, field device status, payload) to one request.
  std::string Execute(uint8_t Command, const std::string& Data);

  uint8_t FieldStatus() const;  // the second status byte of the next answer
  DeviceConfig Config() const;
  uint8_t PollingAddress() const;
  bool IsMalven() const;

  // Configuration-level state.
  Settings State() const;
  void SetState(const Settings& S);
  std::string Tag() const;
  void SetTag(const std::string& Text);
  bool WriteProtected() const;
  void SetWriteProtected(bool On);
  uint16_t Passcode() const;
  void SetPasscode(uint16_t Code);
  void SetFieldDeviceStatus(uint8_t Status);  // bits sent in every answer
  void SetAdditionalStatus(uint8_t Status);   // command-48 payload byte 0
  void SetVariable(unsigned Index, float Value, float Drift = 0);
  float VariableValue(unsigned Index) const;  // as reported: value plus offset
  Diagnostics DiagnosticsData() const;
  void SetDiagnosticsData(const Diagnostics& D);
  std::array<uint8_t, 3> Firmware() const;
  void SetFirmware(const std::array<uint8_t, 3>& Version);

  uint16_t ConfigChangeCounter() const;
  bool ConfigChanged() const;
  float FixedCurrent() const;  // 0: not fixed
  Settings FactoryDefaults() const;
  unsigned CommandCount(uint8_t Command) const;  // answered requests per command

 private:
  struct Reply {
    uint8_t Code = 0;
    std::string Payload;
  };
  struct Handler;
  static const Handler* Find(uint8_t Command);

  Reply Command0(const std::string&);
  Reply Command48(const std::string&);
  Reply ReadPV(const std::string&);
  Reply ReadCurrent(const std::string&);
  Reply WritePollingAddress(const std::string& Data);
  Reply ReadPollingAddress(const std::string&);
  Reply ReadMessage(const std::string&);
  Reply ReadTagDescriptorDate(const std::string&);
  Reply ReadPVLimits(const std::string&);
  Reply ReadDeviceInformation(const std::string&);
  Reply ReadFinalAssemblyNumber(const std::string&);
  Reply WriteMessage(const std::string& Data);
  Reply WriteTagDescriptorDate(const std::string& Data);
  Reply WriteFinalAssemblyNumber(const std::string& Data);
  Reply ReadLongTag(const std::string&);
  Reply WriteLongTag(const std::string& Data);
  Reply ReadDeviceVariables(const std::string& Data);
  Reply WriteRanges(const std::string& Data);
  Reply SetUpperRange(const std::string&);
  Reply SetLowerRange(const std::string&);
  Reply ResetConfigurationChangedFlag(const std::string& Data);
  Reply FixCurrent(const std::string& Data);
  Reply TrimZero(const std::string& Data);
  Reply TrimGain(const std::string& Data);
  Reply ReadAssignments(const std::string&);
  Reply WriteAssignments(const std::string& Data);
  Reply WriteUnits(const std::string& Data);
  Reply ReadDeviceVariableInformation(const std::string& Data);
  Reply WriteDamping(const std::string& Data);
  Reply StoreFactoryDefaults(const std::string& Data);
  Reply WriteProtection(const std::string& Data);
  Reply ReadProtection(const std::string&);
  Reply WriteAlarmSelection(const std::string& Data);
  Reply ChangePasscode(const std::string& Data);
  Reply WriteOffset(const std::string& Data);
  Reply ReadOffset(const std::string& Data);
  Reply ReadDiagnostics(const std::string&);
  Reply ReadFirmware(const std::string&);
  Reply WriteEnable(const std::string& Data);
  Reply ReadEnable(const std::string& Data);
  Reply RestoreFactoryDefaults(const std::string&);

  uint8_t StatusByte() const;
  std::string Identity() const;
  float Reported(uint8_t Code) const;  // a device variable's value as sent, NaN when absent
  bool Present(uint8_t Code) const;
  DeviceVariable* PVVariable();
  bool HasDiagnostics() const;
  Reply CheckRange(float Upper, float Lower, uint8_t Warning);
  void ChangeUnit(uint8_t Code, uint8_t Unit);

  mutable std::mutex FMutex;
  DeviceConfig FConfig;
  Settings FState;
  Settings FFactory;
  Diagnostics FDiagnostics;
  std::array<uint8_t, 3> FFirmware;
  uint16_t FChangeCounter = 0;
  bool FChanged = false;
  float FFixedCurrent = 0;
  unsigned FReads = 0;  // measurement reads, for the drift
  std::array<unsigned, 256> FCommandCounts{};
};

}  // namespace sim
