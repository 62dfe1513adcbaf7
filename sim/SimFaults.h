#pragma once
// Named fault triggers of the simulated device, shared by tests and benchmarks.
//
// A fault applies to the answers whose command and device match it. Faults with a Count form a
// queue: each answer uses the oldest matching one, which counts down and then drops out, so
// {WrongChecksum 1, Silence 1, WrongChecksum 1} gives checksum, silence, checksum. Faults without a
// Count (until cleared) apply to every matching answer, together with the queued one. A refused or
// silent answer (Silence, CommError, ResponseCode without payload) leaves the device's state as it
// was: the command is not executed.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class FaultKind {
  Silence,               // no answer at all
  NoiseBeforePreambles,  // some non-0xFF bytes, then the normal answer
  NoiseOnly,             // only non-0xFF bytes
  SinglePreamble,        // one 0xFF before the delimiter
  OnlyPreambles,         // only 0xFF bytes
  CutAfterByteCount,     // frame ends after its byte count
  WrongChecksum,         // check byte off by one bit
  TrailingBytes,         // extra bytes after the check byte
  CommError,             // first status byte = Value (e.g. 0xC2), no payload
  FieldDeviceStatus,     // second status byte = Value (payload unchanged)
  ResponseCode,          // first status byte = Value; WithPayload keeps the normal payload
  ShortAnswer,           // payload cut to Value bytes (byte count adjusted, frame valid)
  WrongByteCount,        // one payload byte more than the command defines (frame valid)
  NaNFloat,              // float at payload byte offset Value gets 0x7F 0xA0 0x00 0x00
  WrongEcho,             // device-variable / code echo byte at payload offset Value altered
  ImpossibleDate,        // date at payload offset Value (0: 18, as in commands 13 and 18) := 31.02.
  SlowAnswer,            // turnaround delayed by Value milliseconds
  LateAnswer,            // answer after Value milliseconds (beyond the master's time-out)
  MissingStatus,  // data cut to Value (0 or 1) bytes: fewer than two status bytes, frame valid
  PatchPayload,   // payload bytes from offset Value on := Bytes (length kept, frame valid)
  PausedAnswer,   // the answer's second half follows its first Value milliseconds later
};

struct Fault {
  FaultKind Kind = FaultKind::Silence;
  int Command = -1;    // -1: any command
  int Count = -1;      // number of answers it applies to; -1: until cleared
  unsigned Value = 0;  // kind-specific (see above)
  bool WithPayload = false;
  int Device = -1;      // polling address of the device it applies to; -1: any device
  std::string Bytes{};  // PatchPayload
};

// The kinds by their command-line names ("silence", "noise-before-preambles", ...), in the order
// of the enumeration.
const std::vector<std::string>& FaultKindNames();
// False for a name that is none of them.
bool FaultKindByName(const std::string& Name, FaultKind& Kind);

}  // namespace sim
