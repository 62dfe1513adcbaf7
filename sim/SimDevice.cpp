/*
 * Simulates one HART field device. Its settings (FState), a factory copy (FFactory), a change
 * counter and flag, the fixed loop current, the read count and per-command counts all sit behind
 * FMutex. Execute takes the lock and looks the command up in the Handler table. It refuses
 * too-short or write-protected requests, runs the member function, and counts a configuration
 * change when a changing command succeeds or only warns. It returns response code, status byte and
 * payload for SimLine to frame. The command functions run with the lock already held by Execute
 * and never lock it themselves. The public getters and setters lock it, so test code may call them
 * while the line is serving.
 */
#include "sim/SimDevice.h"

#include <algorithm>
#include <cmath>

#include "sim/SimCodec.h"

namespace sim {

namespace {

constexpr uint8_t kMasterBit = 0x80;  // primary master (set) or secondary master (clear)
constexpr uint8_t kBurstBit = 0x40;   // set only in a slave's burst frames, never by a master
constexpr uint8_t kExpansion = 254;
constexpr uint8_t kMinPreambles = 5;

// Response codes.
constexpr uint8_t kOk = 0;
// The response codes shared by several commands keep their numbers as names; their meaning depends
// on the command that returns them.
constexpr uint8_t kInvalidSelection = 2;
constexpr uint8_t kTooLarge = 3;
constexpr uint8_t kTooSmall = 4;
constexpr uint8_t kTooFewBytes = 5;
constexpr uint8_t kWriteProtected = 7;
constexpr uint8_t kNearestValue = 8;
constexpr uint8_t kCode9 = 9;    // invalid date, LRV / applied process too high, wrong mode ...
constexpr uint8_t kCode10 = 10;  // LRV / applied process too low
constexpr uint8_t kCode11 = 11;  // URV too high, loop current not active, invalid DV code
constexpr uint8_t kCode12 = 12;  // URV too low, invalid mode selection, invalid units code
constexpr uint8_t kCode14 = 14;  // span too small, URV pushed over the limit
constexpr uint8_t kInvalidIndex = 17;
constexpr uint8_t kInvalidUnits = 18;
constexpr uint8_t kCode29 = 29;  // invalid span, passcode wrong
constexpr uint8_t kNotImplemented = 64;

// Only these two temperature units convert; any other unit that is not a length unit has no
// conversions.
constexpr uint8_t kCelsius = 32;
constexpr uint8_t kFahrenheit = 33;
// The largest damping WriteDamping stores; a higher value is clipped to this with warning 8.
constexpr float kMaxDamping = 60;

// Success and the warnings 8 and 14 count as done: the change is made and the configuration
// counter moves.
bool IsWarning(uint8_t Code) { return Code == kOk || Code == kNearestValue || Code == kCode14; }

// Millimetres per unit for the length units; 0 for anything else.
double MmPer(uint8_t Unit) {
  // A unit's millimetre factor; two units with the same factor convert one to one.
  switch (Unit) {
    case 44:
    case 151:
      return 304.8;
    case 45:
      return 1000;
    case 47:
      return 25.4;
    case 48:
      return 10;
    case 49:
      return 1;
    default:
      return 0;
  }
}

bool IsTemperature(uint8_t Unit) { return Unit == kCelsius || Unit == kFahrenheit; }

bool SameKind(uint8_t A, uint8_t B) {
  // The two kinds never mix, and a unit outside both kinds has no same-kind partner, not even
  // itself.
  return (MmPer(A) && MmPer(B)) || (IsTemperature(A) && IsTemperature(B));
}

// Value in From as a value in To (same kind). Differences (offsets, spans) take no zero shift.
float Convert(float Value, uint8_t From, uint8_t To, bool Difference = false) {
  if (From == To) return Value;
  // Lengths scale through millimetres: 1000 in unit 49 becomes 1000 * 1 / 1000 = 1 in unit 45.
  if (MmPer(From)) return static_cast<float>(Value * MmPer(From) / MmPer(To));
  const float Shift = Difference ? 0 : 32;
  // Celsius to Fahrenheit multiplies by 1.8 and adds 32: 21.5 becomes 70.7. For a difference the
  // 32 is left out: an offset of 1 becomes 1.8.
  return To == kFahrenheit ? Value * 1.8f + Shift : (Value - Shift) / 1.8f;
}

// The year byte counts from 1900, so byte 100 is 2000 (a leap year) and byte 0 is 1900 (not a leap
// year).
bool ValidDate(uint8_t Day, uint8_t Month, uint8_t YearByte) {
  static const uint8_t Days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int Year = 1900 + YearByte;
  const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  if (Month < 1 || Month > 12 || Day < 1 || Day > Days[Month - 1]) return false;
  // The table allows 29 February; this line then holds it to 28 outside leap years.
  return Month != 2 || Day <= (Leap ? 29 : 28);
}

std::string Trimmed(std::string Text, char Pad) {
  // When the text holds only Pad, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
  // whole text is erased.
  Text.erase(Text.find_last_not_of(Pad) + 1);
  return Text;
}

// Always exactly 32 bytes: longer text is cut, and shorter text is padded with zero bytes.
std::string LongTagBytes(const std::string& Text) {
  std::string Bytes = Text.substr(0, 32);
  Bytes.resize(32, '\0');
  return Bytes;
}

bool Near(float A, float B) { return std::fabs(A - B) <= 1e-4f * std::max(1.0f, std::fabs(B)); }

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
  S.Variables[2] = {21.5f, 0.125f, kCelsius, 125, -40, 1, 2.0f, 0, 1};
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
  // Only the PV is assigned; the other three slots are marked not used.
  S.Dynamic = {0, kUnitNotUsed, kUnitNotUsed, kUnitNotUsed};
  S.Variables[0] = {876.5f, 0.5f, 49, 5000, 0, 10, 1.0f, 0, 1};
  return S;
}

}  // namespace

// How the device treats a command before and after running it.
struct SimDevice::Handler {
  uint8_t Command;
  uint8_t MinBytes;  // fewer request data bytes: response code 5
  bool Protected;    // refused with response code 7 while write protected
  bool Changes;      // a success changes the configuration (counter and flag)
  Reply (SimDevice::*Run)(const std::string&);
};

// A linear search of a static table. A command that is not listed gives nullptr, and Execute
// answers it with response code 64.
const SimDevice::Handler* SimDevice::Find(uint8_t Command) {
  static const Handler Table[] = {
      {0, 0, false, false, &SimDevice::Command0},
      {1, 0, false, false, &SimDevice::ReadPV},
      {2, 0, false, false, &SimDevice::ReadCurrent},
      {6, 1, true, true, &SimDevice::WritePollingAddress},
      {7, 0, false, false, &SimDevice::ReadPollingAddress},
      {12, 0, false, false, &SimDevice::ReadMessage},
      {13, 0, false, false, &SimDevice::ReadTagDescriptorDate},
      {14, 0, false, false, &SimDevice::ReadPVLimits},
      {15, 0, false, false, &SimDevice::ReadDeviceInformation},
      {16, 0, false, false, &SimDevice::ReadFinalAssemblyNumber},
      {17, 24, true, true, &SimDevice::WriteMessage},
      {18, 21, true, true, &SimDevice::WriteTagDescriptorDate},
      {19, 3, true, true, &SimDevice::WriteFinalAssemblyNumber},
      {20, 0, false, false, &SimDevice::ReadLongTag},
      {22, 32, true, true, &SimDevice::WriteLongTag},
      {33, 1, false, false, &SimDevice::ReadDeviceVariables},
      {35, 9, true, true, &SimDevice::WriteRanges},
      {36, 0, true, true, &SimDevice::SetUpperRange},
      {37, 0, true, true, &SimDevice::SetLowerRange},
      {38, 0, false, false, &SimDevice::ResetConfigurationChangedFlag},
      {40, 4, false, false, &SimDevice::FixCurrent},
      {45, 4, true, true, &SimDevice::TrimZero},
      {46, 4, true, true, &SimDevice::TrimGain},
      {48, 0, false, false, &SimDevice::Command48},
      {50, 0, false, false, &SimDevice::ReadAssignments},
      {51, 1, true, true, &SimDevice::WriteAssignments},
      {53, 2, true, true, &SimDevice::WriteUnits},
      {54, 1, false, false, &SimDevice::ReadDeviceVariableInformation},
      {55, 5, true, true, &SimDevice::WriteDamping},
      {122, 5, true, false, &SimDevice::StoreFactoryDefaults},
      {200, 3, false, true, &SimDevice::WriteProtection},
      {201, 0, false, false, &SimDevice::ReadProtection},
      {202, 1, true, true, &SimDevice::WriteAlarmSelection},
      {204, 4, false, true, &SimDevice::ChangePasscode},
      {205, 6, true, true, &SimDevice::WriteOffset},
      {206, 1, false, false, &SimDevice::ReadOffset},
      {207, 0, false, false, &SimDevice::ReadDiagnostics},
      {208, 0, false, false, &SimDevice::ReadFirmware},
      {209, 2, true, true, &SimDevice::WriteEnable},
      {210, 1, false, false, &SimDevice::ReadEnable},
      {211, 0, true, true, &SimDevice::RestoreFactoryDefaults},
  };
  // Entries are unique by command number, so the first match is the only match.
  for (const Handler& H : Table)
    if (H.Command == Command) return &H;
  return nullptr;
}

// FFirmware starts with the configured software revision, followed by 1 and 0.
SimDevice::SimDevice(const DeviceConfig& Config)
    : FConfig(Config), FFirmware{Config.SoftwareRevision, 1, 0} {
  // Any device type other than the Pestravo family starts from the Malven settings.
  FState = Config.DeviceType == static_cast<uint16_t>(Family::Pestravo) ? PestravoDefaults()
                                                                        : MalvenDefaults();
  FState.PollingAddress = Config.PollingAddress;
  // The factory copy is taken after the polling address is set, so a restore that kept none of the
  // current state would still bring back the configured address.
  FFactory = FState;
}

// Accepts a 1-byte short address or a 5-byte long address and rejects every other length. A short
// address matches on its low six bits: 0x83 addresses polling address 3 from a primary master.
bool SimDevice::Addressed(const std::string& Address) const {
  std::lock_guard Lock(FMutex);
  const auto Byte = [](const std::string& S, size_t I) { return static_cast<uint8_t>(S[I]); };
  constexpr uint8_t kAddressBits = static_cast<uint8_t>(~(kMasterBit | kBurstBit));
  // The upper two bits of the first address byte are the master's and the burst bit, never part
  // of the address: a request with the burst bit set is not meant for a device.
  if (Address.empty() || (Byte(Address, 0) & kBurstBit)) return false;
  // Short address: the low six bits must equal the current polling address, which changes after a
  // successful command 6.
  if (Address.size() == 1) return (Byte(Address, 0) & kAddressBits) == FState.PollingAddress;
  if (Address.size() != 5) return false;
  // The long address is checked against bytes 1 and 2 of Identity(). The first byte is compared on
  // its low six bits only, the second in full, and the last three against the 24-bit DeviceId.
  const std::string Own = Identity().substr(1, 2);  // manufacturer (or type high) and type bytes
  return (Byte(Address, 0) & kAddressBits) == (Byte(Own, 0) & kAddressBits) &&
         Address[1] == Own[1] && GetUInt(Address, 2, 3) == (FConfig.DeviceId & 0xFFFFFF);
}

// Every answer is response code, then status byte, then payload. The checks run in a fixed order:
// an unknown command gives 64, too few data bytes give 5, and write protection on a protected
// command gives 7. Only after these does the handler run.
std::string SimDevice::Execute(uint8_t Command, const std::string& Data) {
  std::lock_guard Lock(FMutex);
  // Counted before any check, so refused and unknown commands show up in CommandCount too.
  ++FCommandCounts[Command];
  const Handler* H = Find(Command);
  Reply R;
  if (!H)
    R.Code = kNotImplemented;
  else if (Data.size() < H->MinBytes)
    R.Code = kTooFewBytes;
  else if (H->Protected && FState.WriteProtected)
    R.Code = kWriteProtected;
  else
    R = (this->*H->Run)(Data);
  // The status byte is built after this update, so the answer that makes the first change already
  // carries the changed bit.
  if (H && H->Changes && IsWarning(R.Code)) {
    ++FChangeCounter;
    FChanged = true;
  }
  return Bytes({R.Code, StatusByte()}) + R.Payload;
}

// The command-0 payload, as long as the universal revision defines it: 12 bytes for revision 5,
// 17 for 6, 22 for 7. Revision 7 puts the expanded device type where older revisions carry
// manufacturer and device type, so the same positions hold for every revision.
std::string SimDevice::Identity() const {
  // Revision 7 and later use the two-byte expanded device type; the manufacturer moves to the end
  // of the payload.
  const bool Rev7 = FConfig.UniversalRevision >= 7;
  std::string P(1, static_cast<char>(kExpansion));
  if (Rev7) {
    PutUInt(P, FConfig.DeviceType, 2);
  } else {
    P += static_cast<char>(FConfig.ManufacturerId);
    P += static_cast<char>(FConfig.DeviceType & 0xFF);
  }
  P += static_cast<char>(kMinPreambles);
  P += static_cast<char>(FConfig.UniversalRevision);
  P += static_cast<char>(FConfig.DeviceRevision);
  P += static_cast<char>(FConfig.SoftwareRevision);
  P += static_cast<char>(FConfig.HardwareRevision << 3);  // signalling code 0
  P += static_cast<char>(0);                              // flags
  PutUInt(P, FConfig.DeviceId, 3);
  // Revision 5 and below stop at 12 bytes; revision 6 adds 5 bytes for 17, and revision 7 adds 5
  // more for 22.
  if (FConfig.UniversalRevision < 6) return P;
  P += static_cast<char>(kMinPreambles);  // preambles of answers
  P += static_cast<char>(4);              // device variables
  // The change counter here is the same one that Execute raises and command 38 checks.
  PutUInt(P, FChangeCounter, 2);
  P += static_cast<char>(0);  // extended field device status
  if (Rev7) {
    PutUInt(P, FConfig.ManufacturerId, 2);
    PutUInt(P, FConfig.ManufacturerId, 2);  // private label distributor
    P += static_cast<char>(0);              // device profile
  }
  return P;
}

SimDevice::Reply SimDevice::Command0(const std::string&) { return {kOk, Identity()}; }

// Nine bytes: the configured additional status, then eight zero bytes.
SimDevice::Reply SimDevice::Command48(const std::string&) {
  return {kOk, static_cast<char>(FConfig.AdditionalStatus) + std::string(8, '\0')};
}

// Derived from the configured status each time, so the setters below take effect on the next
// answer.
uint8_t SimDevice::StatusByte() const {
  uint8_t Status = FConfig.FieldDeviceStatus;
  // Bit 6 is set while the configuration-changed flag stands.
  if (FChanged) Status |= 0x40;
  // Bit 3 is set while a loop current is fixed (any value other than 0).
  if (FFixedCurrent != 0) Status |= 0x08;
  return Status;
}

// Codes 4 and up are never present, which protects the index into Variables.
bool SimDevice::Present(uint8_t Code) const {
  return Code < 4 && FState.Variables[Code].Enable != kEnableNotPresent;
}

// Absent or disabled variables read as NaN. Otherwise the drift steps with the number of reads and
// repeats every 8 reads: value 1234.5, drift 0.5, offset 0 and FReads 3 give 1236.
float SimDevice::Reported(uint8_t Code) const {
  if (!Present(Code) || FState.Variables[Code].Enable == 0) return std::nanf("");
  const DeviceVariable& V = FState.Variables[Code];
  return V.Value + V.Drift * static_cast<float>(FReads % 8) + V.Offset;
}

// The value as four bytes, the not-a-number pattern for an absent or disabled variable.
static void PutValue(std::string& Target, float Value) {
  if (std::isnan(Value))
    Target.append(kNaNBytes, 4);
  else
    PutFloat(Target, Value);
}

// Null when the PV slot holds an absent variable or the not-used code.
DeviceVariable* SimDevice::PVVariable() {
  return Present(FState.Dynamic[0]) ? &FState.Variables[FState.Dynamic[0]] : nullptr;
}

// Diagnostics answer only on a Malven with software revision 3 or later; any other device gets 64.
bool SimDevice::HasDiagnostics() const { return IsMalven() && FConfig.SoftwareRevision >= 3; }

SimDevice::Reply SimDevice::ReadPV(const std::string&) {
  // The read count moves before the value is taken, so the first read already shows one drift
  // step.
  ++FReads;
  const DeviceVariable* PV = PVVariable();
  std::string P(1, static_cast<char>(PV ? PV->Unit : kUnitNotUsed));
  PutValue(P, Reported(FState.Dynamic[0]));
  return {kOk, P};
}

SimDevice::Reply SimDevice::ReadCurrent(const std::string&) {
  ++FReads;
  const float PV = Reported(FState.Dynamic[0]);
  const float Span = FState.UpperRange - FState.LowerRange;
  // A zero span or a NaN PV gives 0 % instead of a division by zero or NaN.
  const float Percent = Span != 0 && !std::isnan(PV) ? (PV - FState.LowerRange) / Span * 100 : 0;
  // Clamped to between 3.8 and 20.5, so a PV far out of range cannot report an impossible current.
  float Current = std::clamp(4 + Percent * 0.16f, 3.8f, 20.5f);
  // With loop current mode off, the current is pinned at 4 mA, but the percent is still reported.
  if (!FState.LoopCurrentMode) Current = 4;
  // A fixed current overrides both the computed value and the 4 mA pin, whatever the mode.
  if (FFixedCurrent != 0) Current = FFixedCurrent;
  std::string P;
  PutFloat(P, Current);
  PutFloat(P, Percent);
  return {kOk, P};
}

SimDevice::Reply SimDevice::WritePollingAddress(const std::string& Data) {
  const uint8_t Address = static_cast<uint8_t>(Data[0]);
  // Addresses up to 63 are accepted for universal revision 6 and later, and only up to 15 below
  // that.
  if (Address > (FConfig.UniversalRevision >= 6 ? 63 : 15)) return {kInvalidSelection, ""};
  // Without a second byte, the mode is 1 for address 0 and 0 for any other address.
  const uint8_t Mode = Data.size() > 1 ? static_cast<uint8_t>(Data[1]) : Address == 0;
  // Both checks come before any change, so a refused request leaves address and mode as they were.
  if (Mode > 1) return {kCode12, ""};
  FState.PollingAddress = Address;
  FState.LoopCurrentMode = Mode == 1;
  return ReadPollingAddress("");
}

SimDevice::Reply SimDevice::ReadPollingAddress(const std::string&) {
  return {kOk, Bytes({FState.PollingAddress, FState.LoopCurrentMode ? uint8_t{1} : uint8_t{0}})};
}

SimDevice::Reply SimDevice::ReadMessage(const std::string&) {
  return {kOk, Pack(FState.Message, 32)};
}

// 6 bytes of packed tag, 12 of packed descriptor and 3 date bytes: 21 bytes in all.
SimDevice::Reply SimDevice::ReadTagDescriptorDate(const std::string&) {
  return {kOk, Pack(FState.Tag, 8) + Pack(FState.Descriptor, 16) +
                   Bytes({FState.Day, FState.Month, FState.Year})};
}

// 16 bytes: the 24-bit device id, the PV unit, then upper limit, lower limit and minimum span as
// floats.
SimDevice::Reply SimDevice::ReadPVLimits(const std::string&) {
  const DeviceVariable* PV = PVVariable();
  if (!PV) return {kInvalidSelection, ""};
  std::string P;
  PutUInt(P, FConfig.DeviceId, 3);  // sensor serial number
  P += static_cast<char>(PV->Unit);
  PutFloat(P, PV->UpperLimit);
  PutFloat(P, PV->LowerLimit);
  PutFloat(P, PV->MinSpan);
  return {kOk, P};
}

// Alarm selection, a zero byte, the PV unit, the range values, the damping, the write-protect
// byte, the manufacturer code and a zero byte: 19 bytes.
SimDevice::Reply SimDevice::ReadDeviceInformation(const std::string&) {
  const DeviceVariable* PV = PVVariable();
  std::string P = Bytes({FState.AlarmSelection, 0, PV ? PV->Unit : kUnitNotUsed});
  PutFloat(P, FState.UpperRange);
  PutFloat(P, FState.LowerRange);
  PutFloat(P, PV ? PV->Damping : 0);
  P += static_cast<char>(FState.WriteProtected ? 1 : 0);
  P += static_cast<char>(FConfig.ManufacturerId);  // private label distributor
  P += static_cast<char>(0);                       // analog channel flags
  return {kOk, P};
}

SimDevice::Reply SimDevice::ReadFinalAssemblyNumber(const std::string&) {
  std::string P;
  PutUInt(P, FState.FinalAssemblyNumber, 3);
  return {kOk, P};
}

SimDevice::Reply SimDevice::WriteMessage(const std::string& Data) {
  // The 24 packed bytes unpack to 32 characters; trailing blanks are trimmed, and an all-blank
  // message becomes empty.
  FState.Message = Trimmed(Unpack(Data.substr(0, 24)), ' ');
  return ReadMessage("");
}

SimDevice::Reply SimDevice::WriteTagDescriptorDate(const std::string& Data) {
  const auto Day = static_cast<uint8_t>(Data[18]), Month = static_cast<uint8_t>(Data[19]),
             Year = static_cast<uint8_t>(Data[20]);
  // The date is checked before anything is stored, so a refused request keeps the old tag and
  // descriptor as well.
  if (!ValidDate(Day, Month, Year)) return {kCode9, ""};
  FState.Tag = Trimmed(Unpack(Data.substr(0, 6)), ' ');
  FState.Descriptor = Trimmed(Unpack(Data.substr(6, 12)), ' ');
  FState.Day = Day;
  FState.Month = Month;
  FState.Year = Year;
  return ReadTagDescriptorDate("");
}

// The three bytes are read big-endian as a 24-bit number.
SimDevice::Reply SimDevice::WriteFinalAssemblyNumber(const std::string& Data) {
  FState.FinalAssemblyNumber = GetUInt(Data, 0, 3);
  return ReadFinalAssemblyNumber("");
}

SimDevice::Reply SimDevice::ReadLongTag(const std::string&) {
  return {kOk, LongTagBytes(FState.LongTag)};
}

SimDevice::Reply SimDevice::WriteLongTag(const std::string& Data) {
  // Trailing zero bytes are stripped, which undoes the padding that LongTagBytes adds.
  FState.LongTag = Trimmed(Data.substr(0, 32), '\0');
  return ReadLongTag("");
}

// Up to four codes are answered in the order requested, each as code, unit and value. A code that
// is absent, out of range or disabled gets the not-used unit and the NaN pattern. Only one read is
// counted per request, however many codes it names.
SimDevice::Reply SimDevice::ReadDeviceVariables(const std::string& Data) {
  ++FReads;
  std::string P;
  for (size_t I = 0; I < Data.size() && I < 4; ++I) {
    const auto Code = static_cast<uint8_t>(Data[I]);
    const float Value = Reported(Code);
    P += static_cast<char>(Code);
    // The Variables index is used only when the value is a number, which happens only for a
    // present code below 4.
    P += static_cast<char>(std::isnan(Value) ? kUnitNotUsed : FState.Variables[Code].Unit);
    PutValue(P, Value);
  }
  return {kOk, P};
}

// Range values in the PV's unit against its sensor limits; the codes are those of command 35.
SimDevice::Reply SimDevice::CheckRange(float Upper, float Lower, uint8_t Warning) {
  // Callers reach this only when the PV is present: WriteRanges checks it, and the other two
  // return early on a NaN PV.
  const DeviceVariable& PV = *PVVariable();
  const auto Above = [&](float V) { return V > PV.UpperLimit && !Near(V, PV.UpperLimit); };
  const auto Below = [&](float V) { return V < PV.LowerLimit && !Near(V, PV.LowerLimit); };
  // The order decides which code is returned when several limits are broken: the lower value is
  // checked before the upper. Values within Near of a limit are accepted.
  if (Above(Lower)) return {kCode9, ""};
  if (Below(Lower)) return {kCode10, ""};
  if (Above(Upper)) return {kCode11, ""};
  if (Below(Upper)) return {kCode12, ""};
  // Equal values are refused. Reversed values are not, because the span below is taken as an
  // absolute difference.
  if (Near(Upper, Lower)) return {kCode29, ""};
  // The range is stored before the minimum-span check, so a warning still changes it.
  FState.UpperRange = Upper;
  FState.LowerRange = Lower;
  // A span below the minimum stores the range but returns Warning: over limits 0..6000 with
  // minimum span 10, values 5 and 0 are stored and code 14 is returned.
  const bool Small =
      std::fabs(Upper - Lower) < PV.MinSpan && !Near(std::fabs(Upper - Lower), PV.MinSpan);
  return {Small ? Warning : kOk, ""};
}

SimDevice::Reply SimDevice::WriteRanges(const std::string& Data) {
  const DeviceVariable* PV = PVVariable();
  const auto Unit = static_cast<uint8_t>(Data[0]);
  const float Upper = GetFloat(Data, 1), Lower = GetFloat(Data, 5);
  // The unit must be of the same kind as the PV's unit. Infinite or NaN values are refused before
  // any conversion.
  if (!PV || !SameKind(Unit, PV->Unit) || !std::isfinite(Upper) || !std::isfinite(Lower))
    return {kInvalidSelection, ""};
  // The values are checked and stored in the PV's own unit: 1 in unit 45 is handled as 1000 when
  // the PV is held in unit 49.
  Reply R = CheckRange(Convert(Upper, Unit, PV->Unit), Convert(Lower, Unit, PV->Unit), kCode14);
  // On success or warning the request's own 9 bytes are echoed back, in the unit the master sent,
  // not the stored converted values.
  if (IsWarning(R.Code)) R.Payload = Data.substr(0, 9);
  return R;
}

// The current PV becomes the upper range value. The codes are renamed so that the answer speaks of
// the applied process, not of the range value sent.
SimDevice::Reply SimDevice::SetUpperRange(const std::string&) {
  const float PV = Reported(FState.Dynamic[0]);
  if (std::isnan(PV)) return {kInvalidSelection, ""};
  Reply R = CheckRange(PV, FState.LowerRange, kCode14);
  if (R.Code == kCode11) R.Code = kCode9;  // applied process too high
  if (R.Code == kCode12) R.Code = kCode10;
  return R;
}

// The lower range value follows the process and the span is kept; an upper value that would pass
// the sensor limit stops there (warning 14).
SimDevice::Reply SimDevice::SetLowerRange(const std::string&) {
  // The span is kept: with range 0..4000 and the PV at 2500, the upper value would be 6500. An
  // upper limit of 6000 stops it there, and the answer is warning 14.
  const float PV = Reported(FState.Dynamic[0]);
  const DeviceVariable* V = PVVariable();
  if (std::isnan(PV)) return {kInvalidSelection, ""};
  // The PV is checked against the limits here directly, because CheckRange would only judge the
  // shifted upper value.
  if (PV > V->UpperLimit) return {kCode9, ""};
  if (PV < V->LowerLimit) return {kCode10, ""};
  float Upper = PV + (FState.UpperRange - FState.LowerRange);
  const bool Pushed = Upper > V->UpperLimit;
  if (Pushed) Upper = V->UpperLimit;
  Reply R = CheckRange(Upper, PV, kCode14);
  // A pushed upper value turns success into warning 14. A warning that CheckRange already gave
  // stays as it is.
  if (R.Code == kOk && Pushed) R.Code = kCode14;
  return R;
}

SimDevice::Reply SimDevice::ResetConfigurationChangedFlag(const std::string& Data) {
  // Below revision 7 the flag clears without any data. Revision 7 requires the current counter and
  // echoes it back, so a stale counter (code 9) leaves the flag set.
  if (FConfig.UniversalRevision < 7) {
    FChanged = false;
    return {kOk, ""};
  }
  if (Data.size() < 2) return {kTooFewBytes, ""};
  if (GetUInt(Data, 0, 2) != FChangeCounter) return {kCode9, ""};
  FChanged = false;
  std::string P;
  PutUInt(P, FChangeCounter, 2);
  return {kOk, P};
}

// 0 leaves fixed mode, because StatusByte and ReadCurrent treat 0 as not fixed. A non-zero value
// below 3.5 gives 4, and one above 23 gives 3. The mode check comes first, so with loop current
// mode off every value gives 11.
SimDevice::Reply SimDevice::FixCurrent(const std::string& Data) {
  const float Current = GetFloat(Data, 0);
  if (!FState.LoopCurrentMode) return {kCode11, ""};
  if (std::isnan(Current)) return {kInvalidSelection, ""};
  // 0 is let through on purpose; it is the only value below 3.5 that is accepted.
  if (Current != 0 && Current < 3.5f) return {kTooSmall, ""};
  if (Current > 23.0f) return {kTooLarge, ""};
  FFixedCurrent = Current;
  std::string P;
  PutFloat(P, Current);
  return {kOk, P};
}

SimDevice::Reply SimDevice::TrimZero(const std::string& Data) {
  const float Reading = GetFloat(Data, 0);
  if (!FState.LoopCurrentMode) return {kCode11, ""};
  // A zero trim is accepted only while the current is fixed at 4 mA, within Near's tolerance.
  if (!Near(FFixedCurrent, 4.0f)) return {kCode9, ""};
  // Written as a negated comparison so that a NaN reading is refused as too small.
  if (!(Reading >= 3.0f)) return {kTooSmall, ""};
  if (Reading > 5.0f) return {kTooLarge, ""};
  FState.TrimZero = Reading;
  return {kOk, Data.substr(0, 4)};
}

// Same checks as TrimZero, at 20 mA with readings from 19 to 21; a NaN reading again gives 4.
SimDevice::Reply SimDevice::TrimGain(const std::string& Data) {
  const float Reading = GetFloat(Data, 0);
  if (!FState.LoopCurrentMode) return {kCode11, ""};
  if (!Near(FFixedCurrent, 20.0f)) return {kCode9, ""};
  if (!(Reading >= 19.0f)) return {kTooSmall, ""};
  if (Reading > 21.0f) return {kTooLarge, ""};
  FState.TrimGain = Reading;
  return {kOk, Data.substr(0, 4)};
}

SimDevice::Reply SimDevice::ReadAssignments(const std::string&) {
  return {kOk, std::string(FState.Dynamic.begin(), FState.Dynamic.end())};
}

// Up to four codes are taken in slot order; slots beyond the data keep their assignment. Slot 0
// must name a present variable, and the others may also hold the not-used code.
SimDevice::Reply SimDevice::WriteAssignments(const std::string& Data) {
  std::array<uint8_t, 4> New = FState.Dynamic;
  for (size_t I = 0; I < Data.size() && I < 4; ++I) {
    New[I] = static_cast<uint8_t>(Data[I]);
    if (!Present(New[I]) && (I == 0 || New[I] != kUnitNotUsed)) return {kInvalidSelection, ""};
  }
  // Stored only after every slot has passed, so a refused request changes nothing.
  FState.Dynamic = New;
  return ReadAssignments("");
}

// A new unit converts everything held in the old one.
void SimDevice::ChangeUnit(uint8_t Code, uint8_t Unit) {
  // Absolute values convert with the temperature zero shift, while drift, minimum span and offset
  // convert as differences. The unit is set last, because every conversion needs the old unit.
  DeviceVariable& V = FState.Variables[Code];
  const uint8_t Old = V.Unit;
  for (float* F : {&V.Value, &V.UpperLimit, &V.LowerLimit}) *F = Convert(*F, Old, Unit);
  for (float* F : {&V.Drift, &V.MinSpan, &V.Offset}) *F = Convert(*F, Old, Unit, true);
  // The range values belong to the PV, so they follow only when this variable is in the PV slot.
  if (FState.Dynamic[0] == Code) {
    FState.UpperRange = Convert(FState.UpperRange, Old, Unit);
    FState.LowerRange = Convert(FState.LowerRange, Old, Unit);
  }
  V.Unit = Unit;
}

// An absent variable gives 11, and a unit of another kind (or one with no conversions) gives 12.
// On success the two request bytes are echoed.
SimDevice::Reply SimDevice::WriteUnits(const std::string& Data) {
  const auto Code = static_cast<uint8_t>(Data[0]), Unit = static_cast<uint8_t>(Data[1]);
  if (!Present(Code)) return {kCode11, ""};
  if (!SameKind(Unit, FState.Variables[Code].Unit)) return {kCode12, ""};
  ChangeUnit(Code, Unit);
  return {kOk, Data.substr(0, 2)};
}

// Code, the 24-bit device id, the unit, four floats and two class bytes: 21 bytes, or 25 from
// revision 7 on with the update period. A temperature unit gives class 64, and any other unit
// gives 68.
SimDevice::Reply SimDevice::ReadDeviceVariableInformation(const std::string& Data) {
  const auto Code = static_cast<uint8_t>(Data[0]);
  if (!Present(Code)) return {kInvalidSelection, ""};
  const DeviceVariable& V = FState.Variables[Code];
  std::string P(1, static_cast<char>(Code));
  PutUInt(P, FConfig.DeviceId, 3);  // sensor serial number
  P += static_cast<char>(V.Unit);
  PutFloat(P, V.UpperLimit);
  PutFloat(P, V.LowerLimit);
  PutFloat(P, V.Damping);
  PutFloat(P, V.MinSpan);
  P += Bytes({IsTemperature(V.Unit) ? uint8_t{64} : uint8_t{68}, 0});  // classification, family
  if (FConfig.UniversalRevision >= 7) PutFloat(P, 0.5f);               // update period
  return {kOk, P};
}

// Negative and NaN damping give 4. Values above 60 are stored as 60 with warning 8, and Execute
// counts that as a change.
SimDevice::Reply SimDevice::WriteDamping(const std::string& Data) {
  const auto Code = static_cast<uint8_t>(Data[0]);
  float Damping = GetFloat(Data, 1);
  if (!Present(Code)) return {kInvalidIndex, ""};
  if (!(Damping >= 0)) return {kTooSmall, ""};
  const bool Limited = Damping > kMaxDamping;
  if (Limited) Damping = kMaxDamping;
  FState.Variables[Code].Damping = Damping;
  std::string P(1, static_cast<char>(Code));
  PutFloat(P, Damping);
  return {Limited ? kNearestValue : kOk, P};
}

// The request must name this device's manufacturer and the low byte of its type. Then the current
// settings become what RestoreFactoryDefaults returns to. The table entry does not count this as a
// configuration change.
SimDevice::Reply SimDevice::StoreFactoryDefaults(const std::string& Data) {
  if (static_cast<uint8_t>(Data[0]) != FConfig.ManufacturerId ||
      static_cast<uint8_t>(Data[1]) != (FConfig.DeviceType & 0xFF))
    return {kInvalidSelection, ""};
  FFactory = FState;
  return {kOk, ""};
}

// Not marked as protected in the table, so write protection can be lifted while it is on. The
// passcode is checked before the mode, so a wrong passcode gives 29 even with an invalid mode.
SimDevice::Reply SimDevice::WriteProtection(const std::string& Data) {
  const auto Mode = static_cast<uint8_t>(Data[0]);
  if (GetUInt(Data, 1, 2) != FState.Passcode) return {kCode29, ""};
  if (Mode > 1) return {kInvalidSelection, ""};
  FState.WriteProtected = Mode == 1;
  return ReadProtection("");
}

SimDevice::Reply SimDevice::ReadProtection(const std::string&) {
  return {kOk, Bytes({FState.WriteProtected ? uint8_t{1} : uint8_t{0}})};
}

SimDevice::Reply SimDevice::WriteAlarmSelection(const std::string& Data) {
  const auto Selection = static_cast<uint8_t>(Data[0]);
  if (Selection > 1) return {kInvalidSelection, ""};
  FState.AlarmSelection = Selection;
  return {kOk, Bytes({Selection})};
}

// Two bytes of old passcode, then two bytes of new one; the old one must match.
SimDevice::Reply SimDevice::ChangePasscode(const std::string& Data) {
  if (GetUInt(Data, 0, 2) != FState.Passcode) return {kCode29, ""};
  FState.Passcode = static_cast<uint16_t>(GetUInt(Data, 2, 2));
  return {kOk, ""};
}

// The offset is stored in the variable's own unit. Its answer comes from ReadOffset, so it reports
// the stored unit and value: an offset of 1 °F on a Celsius variable comes back as about 0.556 in
// Celsius.
SimDevice::Reply SimDevice::WriteOffset(const std::string& Data) {
  const auto Code = static_cast<uint8_t>(Data[0]), Unit = static_cast<uint8_t>(Data[1]);
  const float Offset = GetFloat(Data, 2);
  if (!Present(Code)) return {kInvalidIndex, ""};
  DeviceVariable& V = FState.Variables[Code];
  if (!SameKind(Unit, V.Unit)) return {kInvalidUnits, ""};
  // Unit checks come before the finiteness check, so an infinite offset in a wrong unit gives 18,
  // not 2.
  if (!std::isfinite(Offset)) return {kInvalidSelection, ""};
  V.Offset = Convert(Offset, Unit, V.Unit, true);
  return ReadOffset(Data);
}

SimDevice::Reply SimDevice::ReadOffset(const std::string& Data) {
  const auto Code = static_cast<uint8_t>(Data[0]);
  if (!Present(Code)) return {kInvalidIndex, ""};
  std::string P = Bytes({Code, FState.Variables[Code].Unit});
  PutFloat(P, FState.Variables[Code].Offset);
  return {kOk, P};
}

// Quality quotient, start level, 2-byte damping length, pulse duration and height, then three
// floats: 18 bytes.
SimDevice::Reply SimDevice::ReadDiagnostics(const std::string&) {
  if (!HasDiagnostics()) return {kNotImplemented, ""};
  const Diagnostics& D = FDiagnostics;
  std::string P = Bytes({D.QualityQuotient, D.StartLevel});
  PutUInt(P, D.DampingLength, 2);
  P += Bytes({D.PulseDuration, D.PulseHeight});
  PutFloat(P, D.PulseTimeBase);
  PutFloat(P, D.HeadTemperature);
  PutFloat(P, D.TubeTemperature);
  return {kOk, P};
}

SimDevice::Reply SimDevice::ReadFirmware(const std::string&) {
  return {kOk, std::string(FFirmware.begin(), FFirmware.end())};
}

// Variable 0 cannot be switched, and only 0 and 1 are accepted. A disabled variable then reads as
// NaN everywhere that Reported is used.
SimDevice::Reply SimDevice::WriteEnable(const std::string& Data) {
  const auto Code = static_cast<uint8_t>(Data[0]), Enable = static_cast<uint8_t>(Data[1]);
  if (!Present(Code) || Code == 0 || Enable > 1) return {kInvalidSelection, ""};
  FState.Variables[Code].Enable = Enable;
  return {kOk, Data.substr(0, 2)};
}

SimDevice::Reply SimDevice::ReadEnable(const std::string& Data) {
  std::string P;
  for (size_t I = 0; I < Data.size() && I < 4; ++I) {
    const auto Code = static_cast<uint8_t>(Data[I]);
    // Codes 4 and up are answered with the not-present marker instead of indexing past Variables.
    P += Bytes({Code, Code < 4 ? FState.Variables[Code].Enable : kEnableNotPresent});
  }
  return {kOk, P};
}

// Communication settings and the passcode survive a restore: the device stays reachable where
// the master found it, and nobody is locked out.
SimDevice::Reply SimDevice::RestoreFactoryDefaults(const std::string&) {
  // A Malven before software revision 3 does not know the command. Other device types always do.
  if (IsMalven() && FConfig.SoftwareRevision < 3) return {kNotImplemented, ""};
  // The whole state is saved first, so the fields that are kept can be copied back after the
  // factory settings are taken over.
  const Settings Kept = FState;
  FState = FFactory;
  FState.PollingAddress = Kept.PollingAddress;
  FState.LoopCurrentMode = Kept.LoopCurrentMode;
  FState.Passcode = Kept.Passcode;
  FState.WriteProtected = Kept.WriteProtected;
  return {kOk, ""};
}

// The locking form of StatusByte, for SimLine's refusal answers, which are built outside Execute.
uint8_t SimDevice::FieldStatus() const {
  std::lock_guard Lock(FMutex);
  return StatusByte();
}

// Returns the current configuration, including the status bytes changed through the setters below
// and the DeviceId that AddDevice may have moved.
DeviceConfig SimDevice::Config() const {
  std::lock_guard Lock(FMutex);
  return FConfig;
}

// The current address, which command 6 can change; SimLine looks devices up by it.
uint8_t SimDevice::PollingAddress() const {
  std::lock_guard Lock(FMutex);
  return FState.PollingAddress;
}

bool SimDevice::IsMalven() const {
  return FConfig.DeviceType == static_cast<uint16_t>(Family::Malven);
}

// A copy taken under the lock, so it stays consistent while the serving thread runs commands.
Settings SimDevice::State() const {
  std::lock_guard Lock(FMutex);
  return FState;
}

// Replaces all settings at once. FFactory is left as it was.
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

// These change the configuration copy, so the next StatusByte and the next command 48 show the new
// values.
void SimDevice::SetFieldDeviceStatus(uint8_t Status) {
  std::lock_guard Lock(FMutex);
  FConfig.FieldDeviceStatus = Status;
}

void SimDevice::SetAdditionalStatus(uint8_t Status) {
  std::lock_guard Lock(FMutex);
  FConfig.AdditionalStatus = Status;
}

// at() throws std::out_of_range for an index beyond the variables, instead of writing past them.
void SimDevice::SetVariable(unsigned Index, float Value, float Drift) {
  std::lock_guard Lock(FMutex);
  FState.Variables.at(Index).Value = Value;
  FState.Variables.at(Index).Drift = Drift;
}

// The same arithmetic as Reported, but without the enable check and without counting a read, so
// looking does not move the drift.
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

// The counter that Execute raises; it goes into Identity and is checked by command 38.
uint16_t SimDevice::ConfigChangeCounter() const {
  std::lock_guard Lock(FMutex);
  return FChangeCounter;
}

bool SimDevice::ConfigChanged() const {
  std::lock_guard Lock(FMutex);
  return FChanged;
}

// 0 means no current is fixed.
float SimDevice::FixedCurrent() const {
  std::lock_guard Lock(FMutex);
  return FFixedCurrent;
}

Settings SimDevice::FactoryDefaults() const {
  std::lock_guard Lock(FMutex);
  return FFactory;
}

// Counts every request that reached Execute for this command, including refused and unknown ones.
unsigned SimDevice::CommandCount(uint8_t Command) const {
  std::lock_guard Lock(FMutex);
  return FCommandCounts[Command];
}

}  // namespace sim
