#include "sim/SimDevice.h"

#include "sim/SimCodec.h"

namespace sim {

namespace {

constexpr uint8_t kMasterBits = 0xC0;  // primary master and burst bits of the first address byte
constexpr uint8_t kExpansion = 254;
constexpr uint8_t kMinPreambles = 5;
constexpr uint8_t kRcSuccess = 0;
constexpr uint8_t kRcNotImplemented = 64;

std::string StatusOnly(uint8_t Code, uint8_t Status) { return Bytes({Code, Status}); }

Settings MalvenDefaults() {
  Settings S;
  S.Tag = "MALVEN";
  S.Descriptor = "FLOAT LEVEL";
  S.Message = "QEM VELTRANO SIMULATED DEVICE";
  S.LongTag = "MALVEN level transmitter";
  S.UpperRange = 4000;
  S.LowerRange = 0;
  S.Variables[0] = {1234.5f, 0.5f, 49, 6000, 0, 10, 1.0f, 0, 1};
  S.Variables[1] = {2345.5f, 0.5f, 49, 6000, 0, 10, 1.0f, 0, 1};
  S.Variables[2] = {21.5f, 0.125f, 32, 125, -40, 1, 2.0f, 0, 1};
  S.Variables[3] = {1100.0f, 0.25f, 49, 6000, 0, 10, 1.0f, 0, 0};
  return S;
}

Settings PestravoDefaults() {
  Settings S;
  S.Tag = "PESTRAVO";
  S.Descriptor = "LEVEL";
  S.Message = "QEM VELTRANO SIMULATED DEVICE";
  S.LongTag = "PESTRAVO level transmitter";
  S.UpperRange = 3000;
  S.LowerRange = 0;
  S.Dynamic = {0, kUnitNotUsed, kUnitNotUsed, kUnitNotUsed};
  S.Variables[0] = {876.5f, 0.5f, 49, 5000, 0, 10, 1.0f, 0, 1};
  return S;
}

}  // namespace

SimDevice::SimDevice(const DeviceConfig& Config)
    : FConfig(Config), FFirmware{Config.SoftwareRevision, 1, 0} {
  FState = Config.DeviceType == static_cast<uint16_t>(Family::Pestravo) ? PestravoDefaults()
                                                                        : MalvenDefaults();
  FState.PollingAddress = Config.PollingAddress;
  FFactory = FState;
}

bool SimDevice::Addressed(const std::string& Address) const {
  std::lock_guard Lock(FMutex);
  const auto Byte = [&](size_t I) { return static_cast<uint8_t>(Address[I]); };
  if (Address.size() == 1) return (Byte(0) & ~kMasterBits) == FState.PollingAddress;
  if (Address.size() != 5) return false;
  const std::string Own = Command0().substr(3, 2);  // manufacturer (or type high) and type bytes
  return (Byte(0) & ~kMasterBits) == (static_cast<uint8_t>(Own[0]) & ~kMasterBits) &&
         Address[1] == Own[1] && GetUInt(Address, 2, 3) == (FConfig.DeviceId & 0xFFFFFF);
}

std::string SimDevice::Execute(uint8_t Command, const std::string& Data) {
  (void)Data;
  std::lock_guard Lock(FMutex);
  ++FCommandCounts[Command];
  switch (Command) {
    case 0:
      return Command0();
    case 48:
      return Command48();
    default:
      return StatusOnly(kRcNotImplemented, StatusByte());
  }
}

// Command 0: the identity. Revision 7 puts the expanded device type where older revisions carry
// manufacturer and device type, so the same positions hold for every revision.
std::string SimDevice::Command0() const {
  const bool Rev7 = FConfig.UniversalRevision >= 7;
  std::string A = StatusOnly(kRcSuccess, StatusByte());
  A += static_cast<char>(kExpansion);
  if (Rev7) {
    PutUInt(A, FConfig.DeviceType, 2);
  } else {
    A += static_cast<char>(FConfig.ManufacturerId);
    A += static_cast<char>(FConfig.DeviceType & 0xFF);
  }
  A += static_cast<char>(kMinPreambles);
  A += static_cast<char>(FConfig.UniversalRevision);
  A += static_cast<char>(FConfig.DeviceRevision);
  A += static_cast<char>(FConfig.SoftwareRevision);
  A += static_cast<char>(FConfig.HardwareRevision << 3);  // signalling code 0
  A += static_cast<char>(0);                              // flags
  PutUInt(A, FConfig.DeviceId, 3);
  A += static_cast<char>(kMinPreambles);  // preambles of answers
  A += static_cast<char>(4);              // device variables
  PutUInt(A, FChangeCounter, 2);
  A += static_cast<char>(0);  // extended field device status
  if (Rev7) {
    PutUInt(A, FConfig.ManufacturerId, 2);
    PutUInt(A, FConfig.ManufacturerId, 2);  // private label distributor
    A += static_cast<char>(0);              // device profile
  }
  return A;
}

std::string SimDevice::Command48() const {
  std::string A = StatusOnly(kRcSuccess, StatusByte());
  A += static_cast<char>(FConfig.AdditionalStatus);
  A += std::string(8, '\0');
  return A;
}

uint8_t SimDevice::StatusByte() const {
  uint8_t Status = FConfig.FieldDeviceStatus;
  if (FChanged) Status |= 0x40;
  if (FFixedCurrent != 0) Status |= 0x08;
  return Status;
}

uint8_t SimDevice::FieldStatus() const {
  std::lock_guard Lock(FMutex);
  return StatusByte();
}

DeviceConfig SimDevice::Config() const {
  std::lock_guard Lock(FMutex);
  return FConfig;
}

uint8_t SimDevice::PollingAddress() const {
  std::lock_guard Lock(FMutex);
  return FState.PollingAddress;
}

bool SimDevice::IsMalven() const {
  return FConfig.DeviceType == static_cast<uint16_t>(Family::Malven);
}

Settings SimDevice::State() const {
  std::lock_guard Lock(FMutex);
  return FState;
}

void SimDevice::SetState(const Settings& S) {
  std::lock_guard Lock(FMutex);
  FState = S;
}

std::string SimDevice::Tag() const {
  std::lock_guard Lock(FMutex);
  return FState.Tag;
}

void SimDevice::SetTag(const std::string& Text) {
  std::lock_guard Lock(FMutex);
  FState.Tag = Text;
}

bool SimDevice::WriteProtected() const {
  std::lock_guard Lock(FMutex);
  return FState.WriteProtected;
}

void SimDevice::SetWriteProtected(bool On) {
  std::lock_guard Lock(FMutex);
  FState.WriteProtected = On;
}

uint16_t SimDevice::Passcode() const {
  std::lock_guard Lock(FMutex);
  return FState.Passcode;
}

void SimDevice::SetPasscode(uint16_t Code) {
  std::lock_guard Lock(FMutex);
  FState.Passcode = Code;
}

void SimDevice::SetFieldDeviceStatus(uint8_t Status) {
  std::lock_guard Lock(FMutex);
  FConfig.FieldDeviceStatus = Status;
}

void SimDevice::SetAdditionalStatus(uint8_t Status) {
  std::lock_guard Lock(FMutex);
  FConfig.AdditionalStatus = Status;
}

void SimDevice::SetVariable(unsigned Index, float Value, float Drift) {
  std::lock_guard Lock(FMutex);
  FState.Variables.at(Index).Value = Value;
  FState.Variables.at(Index).Drift = Drift;
}

float SimDevice::VariableValue(unsigned Index) const {
  std::lock_guard Lock(FMutex);
  const DeviceVariable& V = FState.Variables.at(Index);
  return V.Value + V.Drift * static_cast<float>(FReads % 8) + V.Offset;
}

Diagnostics SimDevice::DiagnosticsData() const {
  std::lock_guard Lock(FMutex);
  return FDiagnostics;
}

void SimDevice::SetDiagnosticsData(const Diagnostics& D) {
  std::lock_guard Lock(FMutex);
  FDiagnostics = D;
}

std::array<uint8_t, 3> SimDevice::Firmware() const {
  std::lock_guard Lock(FMutex);
  return FFirmware;
}

void SimDevice::SetFirmware(const std::array<uint8_t, 3>& Version) {
  std::lock_guard Lock(FMutex);
  FFirmware = Version;
}

uint16_t SimDevice::ConfigChangeCounter() const {
  std::lock_guard Lock(FMutex);
  return FChangeCounter;
}

bool SimDevice::ConfigChanged() const {
  std::lock_guard Lock(FMutex);
  return FChanged;
}

float SimDevice::FixedCurrent() const {
  std::lock_guard Lock(FMutex);
  return FFixedCurrent;
}

Settings SimDevice::FactoryDefaults() const {
  std::lock_guard Lock(FMutex);
  return FFactory;
}

unsigned SimDevice::CommandCount(uint8_t Command) const {
  std::lock_guard Lock(FMutex);
  return FCommandCounts[Command];
}

}  // namespace sim
