/*
 * Encodes and decodes the fields in the simulated device's payloads: big-endian unsigned integers
 * of up to four bytes, IEEE-754 single floats by their bit pattern, the fixed not-a-number byte
 * pattern, and HART packed ASCII. The functions keep no state, and every Put function appends to
 * its target.
 */
#include "sim/SimCodec.h"

#include <bit>
#include <cctype>

namespace sim {

const char kNaNBytes[4] = {0x7F, static_cast<char>(0xA0), 0x00, 0x00};

std::string Bytes(std::initializer_list<uint8_t> List) {
  return std::string(List.begin(), List.end());
}

void PutUInt(std::string& Target, uint32_t Value, unsigned N) {
  for (unsigned I = N; I-- > 0;) Target += static_cast<char>((Value >> (8 * I)) & 0xFF);
}

// The caller must ensure Pos + N does not exceed the size of Source; the bytes are not checked.
uint32_t GetUInt(const std::string& Source, size_t Pos, unsigned N) {
  uint32_t Value = 0;
  for (unsigned I = 0; I < N; ++I) Value = (Value << 8) | static_cast<uint8_t>(Source[Pos + I]);
  return Value;
}

void PutFloat(std::string& Target, float Value) {
  PutUInt(Target, std::bit_cast<uint32_t>(Value), 4);
}

float GetFloat(const std::string& Source, size_t Pos) {
  return std::bit_cast<float>(GetUInt(Source, Pos, 4));
}

bool IsNaNPattern(const std::string& Source, size_t Pos) {
  return Source.compare(Pos, 4, kNaNBytes, 4) == 0;
}

std::string Pack(const std::string& Text, size_t Chars) {
  // Cut first, then padded with blanks: Pack("tank1", 8) packs "TANK1   " into 6 bytes.
  std::string Padded = Text.substr(0, Chars);
  Padded.resize(Chars, ' ');
  std::string Packed;
  // Characters past the last full group of four are dropped, so a Chars that is not a multiple of
  // 4 packs fewer characters.
  for (size_t I = 0; I + 4 <= Padded.size(); I += 4) {
    uint32_t Group = 0;
    for (size_t K = 0; K < 4; ++K)
      Group = (Group << 6) | (std::toupper(static_cast<unsigned char>(Padded[I + K])) & 0x3F);
    PutUInt(Packed, Group, 3);
  }
  return Packed;
}

std::string Unpack(const std::string& Packed) {
  std::string Text;
  // Bytes past the last full group of three are ignored.
  for (size_t I = 0; I + 3 <= Packed.size(); I += 3) {
    const uint32_t Group = GetUInt(Packed, I, 3);
    for (int K = 3; K >= 0; --K) {
      const uint8_t Code = (Group >> (6 * K)) & 0x3F;
      // A code with bit 5 clear gets 0x40 added: code 0x14 becomes 'T', and 0x20 stays a blank.
      Text += static_cast<char>((Code & 0x20) ? Code : Code | 0x40);
    }
  }
  return Text;
}

}  // namespace sim
