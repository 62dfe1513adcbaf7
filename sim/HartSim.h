#pragma once
// A simulated HART field device (or several, multidrop) on a pseudo-terminal. The master opens
// SlavePath() through the program's own serial code; the line answers in a thread of its own.
//
//   sim::SimLine Line;  // SimLine Line(true): paced at 1200 baud
//   sim::SimDevice& Dev = Line.AddDevice({.PollingAddress = 3, .DeviceType = 129});
//   Dev.SetTag("TANK1");  // state: sim/SimDevice.h
//   Line.AddFault({.Kind = sim::FaultKind::ResponseCode, .Command = 6, .Count = 1, .Value = 7});
//   ... talk to Line.SlavePath() ..., then Line.RequestCount(), Line.Requests(), Dev.State()

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimFaults.h"

namespace sim {

// The simulated device's maker code (the device's own, not the master's setting).
constexpr uint8_t kSimTalvorCode = 0x2A;

enum class Family : uint8_t { Malven = 128, Pestravo = 129 };

struct DeviceConfig {
  uint8_t PollingAddress = 0;
  uint8_t ManufacturerId = kSimTalvorCode;  // anything else: a device of another maker
  uint16_t DeviceType = static_cast<uint16_t>(Family::Malven);  // revision 7: 16-bit expanded type
  uint8_t UniversalRevision = 5;                                // 5, 6 or 7
  uint8_t DeviceRevision = 1;
  uint8_t SoftwareRevision = 3;
  uint8_t HardwareRevision = 1;  // sent in bits 7..3
  uint32_t DeviceId = 0x123456;
  uint8_t FieldDeviceStatus = 0;  // second status byte of every answer
  uint8_t AdditionalStatus = 0;   // command-48 payload byte 0
};

class SimDevice;  // the device state; sim/SimDevice.h

class SimLine {
 public:
  // Paced: answers leave at 1200 baud, 11 bits per character, and a received request costs its
  // wire time before the device turns around.
  explicit SimLine(bool Paced = false);
  ~SimLine();
  SimLine(const SimLine&) = delete;
  SimLine& operator=(const SimLine&) = delete;

  const std::string& SlavePath() const;
  // A device whose long address an earlier device already has gets its DeviceId moved on by its
  // polling address (or 1) until it is unique; Config() of the device tells the id it got.
  SimDevice& AddDevice(const DeviceConfig& Config);
  SimDevice* Device(uint8_t PollingAddress);

  void AddFault(const Fault& F);  // see SimFaults.h for matching and combining
  void ClearFaults();

  unsigned RequestCount() const;              // complete request frames received
  std::vector<std::string> Requests() const;  // their raw bytes (preambles included), the
                                              // latest 4096
  void ClearRequests();
  unsigned TurnaroundMs() const;  // device's pause before answering

  // Appends a line to the file at Path for every request and every answer: the wall-clock time
  // (HH:MM:SS.mmm; an answer's is when its first byte goes out), "M>S" or "S>M" and the frame in
  // hex. A request that gets no answer is followed by a "---" line saying why. Throws
  // std::runtime_error when the file cannot be opened.
  void LogTo(const std::string& Path);

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace sim
