#pragma once
// A link to one simulated device over a pseudo-terminal, connected at polling address 0, with
// every data-written and status event recorded in the order they came.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hart/UComportHART.h"
#include "sim/HartSim.h"
#include "sim/SimDevice.h"

namespace commands_test {

inline sim::DeviceConfig DeviceWith(uint8_t UniversalRevision,
                                    sim::Family Family = sim::Family::Malven) {
  sim::DeviceConfig Config;
  Config.UniversalRevision = UniversalRevision;
  Config.DeviceType = static_cast<uint16_t>(Family);
  return Config;
}

class Connected {
 public:
  // Any maker by default: a revision-7 device carries its expanded type where the maker code sits.
  explicit Connected(const sim::DeviceConfig& Config = {}, bool OnlySupportedDevices = false)
      : Device(Line.AddDevice(Config)), Link(Line.SlavePath()) {
    Link.SetNumberOfAttempts(1);
    Link.FOnlySupportedDevices = OnlySupportedDevices;
    Link.ConnectDevice(nullptr);
    Line.ClearRequests();
    Link.OnDataWritten = [this](TComportHART&) { Events.push_back("written"); };
    Link.OnDeviceStatus = [this](TComportHART&, TDeviceStatus Status) {
      Events.push_back(Status.Description);
      Statuses.push_back(Status);
    };
  }

  // Command, byte count and data of the N-th request since connecting, as hex without blanks.
  std::string RequestBody(size_t N = 0) const {
    const std::vector<std::string> Requests = Line.Requests();
    if (N >= Requests.size()) return "(no request " + std::to_string(N) + ")";
    const std::string& Frame = Requests[N];
    const size_t Delimiter = Frame.find_first_not_of('\xFF');
    if (Delimiter == std::string::npos || Frame.size() < Delimiter + 9) return "(short frame)";
    uint8_t Check = 0;
    for (size_t I = Delimiter; I + 1 < Frame.size(); ++I) Check ^= static_cast<uint8_t>(Frame[I]);
    if (Check != static_cast<uint8_t>(Frame.back())) return "(check byte wrong)";
    std::string Hex;
    BytesToHexText(Frame.substr(Delimiter + 6, Frame.size() - Delimiter - 7), Hex);
    return Hex;
  }

  unsigned Requests() const { return Line.RequestCount(); }

  void Inject(sim::FaultKind Kind, int Command, unsigned Value = 0, bool WithPayload = false) {
    sim::Fault F;
    F.Kind = Kind;
    F.Command = Command;
    F.Value = Value;
    F.WithPayload = WithPayload;
    Line.AddFault(F);
  }

  sim::SimLine Line;
  sim::SimDevice& Device;
  TComportHART Link;
  std::vector<std::string> Events;
  std::vector<TDeviceStatus> Statuses;

 private:
  static void BytesToHexText(const std::string& Bytes, std::string& Hex) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (unsigned char C : Bytes) {
      Hex += kDigits[C >> 4];
      Hex += kDigits[C & 0x0F];
    }
  }
};

// Hex text with blanks removed, so that tables can group bytes for reading.
inline std::string Hex(const std::string& Spaced) {
  std::string Text;
  for (char C : Spaced)
    if (C != ' ') Text += C;
  return Text;
}

}  // namespace commands_test
