#pragma once
// Byte forms of the simulated device's answers. Kept apart from the link's own encodings on
// purpose: a fault shared by both sides would otherwise pass every test.

#include <cstdint>
#include <string>

namespace sim {

std::string Bytes(std::initializer_list<uint8_t> List);
void PutUInt(std::string& Target, uint32_t Value, unsigned N);  // big-endian, N low bytes
uint32_t GetUInt(const std::string& Source, size_t Pos, unsigned N);
void PutFloat(std::string& Target, float Value);  // IEEE-754 single, big-endian
float GetFloat(const std::string& Source, size_t Pos);
bool IsNaNPattern(const std::string& Source, size_t Pos);  // 0x7F 0xA0 0x00 0x00
extern const char kNaNBytes[4];

// HART packed ASCII: four 6-bit characters in three bytes. Text is padded with blanks (or cut)
// to Chars characters; lower-case letters are sent as upper case.
std::string Pack(const std::string& Text, size_t Chars);
std::string Unpack(const std::string& Packed);

}  // namespace sim
