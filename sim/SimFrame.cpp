/*
 * Cuts HART request frames out of a received byte stream and builds the matching answer frames.
 * TakeRequest consumes complete requests from the front of a buffer and leaves any partial frame
 * in place. BuildAnswer echoes the request's address and command. XorOf computes the check byte
 * for both directions, and ByteCountOffset gives where the byte count sits in a frame BuildAnswer
 * made.
 */
#include "sim/SimFrame.h"

namespace sim {

namespace {

constexpr uint8_t kPreamble = 0xFF;
constexpr size_t kMinPreambles = 2;

bool IsMasterDelimiter(uint8_t Byte) { return Byte == 0x02 || Byte == 0x82; }

}  // namespace

// A frame XORed with its own check byte included gives 0; an empty range gives 0.
uint8_t XorOf(const std::string& Bytes, size_t From) {
  uint8_t Check = 0;
  for (size_t I = From; I < Bytes.size(); ++I) Check ^= static_cast<uint8_t>(Bytes[I]);
  return Check;
}

bool TakeRequest(std::string& Buffer, SimRequest& Request) {
  for (;;) {
    const size_t Start = Buffer.find(static_cast<char>(kPreamble));
    // With no 0xFF anywhere nothing can start a frame, so the whole buffer is dropped.
    if (Start == std::string::npos) {
      Buffer.clear();
      return false;
    }
    Buffer.erase(0, Start);
    const size_t Delim = Buffer.find_first_not_of(static_cast<char>(kPreamble));
    // Only preambles so far: they are kept, since the delimiter may come with the next read.
    if (Delim == std::string::npos) return false;
    const uint8_t Delimiter = static_cast<uint8_t>(Buffer[Delim]);
    // Fewer than two preambles, or a delimiter other than 0x02/0x82 (e.g. a slave's 0x06): drop
    // through that byte and rescan.
    if (Delim < kMinPreambles || !IsMasterDelimiter(Delimiter)) {
      Buffer.erase(0, Delim + 1);
      continue;
    }
    const size_t AddressLength = (Delimiter & 0x80) ? 5 : 1;
    // E.g. short frame with two preambles: delimiter at 2, address 3, command 4, byte count 5.
    const size_t CountPos = Delim + 1 + AddressLength + 1;
    if (Buffer.size() <= CountPos) return false;
    const size_t ByteCount = static_cast<uint8_t>(Buffer[CountPos]);
    // With CountPos 5 and byte count 0, End is 7.
    const size_t End = CountPos + 1 + ByteCount + 1;  // one past the check byte
    if (Buffer.size() < End) return false;

    Request.Raw = Buffer.substr(0, End);
    Request.LongFrame = AddressLength == 5;
    Request.Address = Buffer.substr(Delim + 1, AddressLength);
    Request.Command = static_cast<uint8_t>(Buffer[CountPos - 1]);
    Request.Data = Buffer.substr(CountPos + 1, ByteCount);
    // A frame with a bad check byte is still taken out and returned; only the flag tells.
    Request.ChecksumOk = XorOf(Request.Raw, Delim) == 0;
    Buffer.erase(0, End);
    return true;
  }
}

std::string BuildAnswer(const SimRequest& Request, const std::string& Data, unsigned Preambles) {
  std::string Frame(Preambles, static_cast<char>(kPreamble));
  Frame += static_cast<char>(Request.LongFrame ? 0x86 : 0x06);
  Frame += Request.Address;
  Frame += static_cast<char>(Request.Command);
  Frame += static_cast<char>(Data.size());
  Frame += Data;
  // The check byte covers the delimiter onward, never the preambles.
  Frame += static_cast<char>(XorOf(Frame, Preambles));
  return Frame;
}

// E.g. five preambles and a short address give 8.
size_t ByteCountOffset(const SimRequest& Request, unsigned Preambles) {
  return Preambles + 1 + Request.Address.size() + 1;
}

}  // namespace sim
