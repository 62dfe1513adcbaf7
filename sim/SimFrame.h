#pragma once
// HART frames as the field device sees them: request recognition in a byte stream and answer
// building.

#include <cstdint>
#include <string>

namespace sim {

constexpr unsigned kAnswerPreambles = 5;

struct SimRequest {
  std::string Raw;  // the frame as received, preambles included
  bool LongFrame = false;
  std::string Address;  // 1 or 5 bytes, master bit included
  uint8_t Command = 0;
  std::string Data;
  bool ChecksumOk = false;
};

// Takes the first complete request frame out of Buffer (at least two 0xFF, delimiter 0x02 or
// 0x82, address, command, byte count, data, check byte). Bytes that cannot start a frame are
// dropped; an incomplete frame stays in Buffer for the next read.
bool TakeRequest(std::string& Buffer, SimRequest& Request);

// The answer frame to Request: delimiter 0x06/0x86, the request's address, its command, the byte
// count of Data (status bytes and payload) and the check byte.
std::string BuildAnswer(const SimRequest& Request, const std::string& Data,
                        unsigned Preambles = kAnswerPreambles);

// Offset of the byte count in a frame built by BuildAnswer with Preambles preambles.
size_t ByteCountOffset(const SimRequest& Request, unsigned Preambles = kAnswerPreambles);

uint8_t XorOf(const std::string& Bytes, size_t From = 0);

}  // namespace sim
