#pragma once
// Conversions between the byte forms HART frames carry and the forms the program works with.
// Byte strings are std::string holding single bytes 0..255.

#include <cstdint>
#include <string>

void IntToBytesBE(int32_t Value, unsigned N, std::string& Target);
void IntToBytes(int32_t Value, unsigned N, std::string& Target);
void BytesToHex(const std::string& Bytes, std::string& Text);
// One byte as two hexadecimal digits ("0A").
std::string ByteToHex(uint8_t Byte);
// Each byte as two hexadecimal digits followed by a blank ("31 3F ").
std::string BytesToSpacedHex(const std::string& Bytes);
void HexToBytes(const std::string& Text, std::string& Bytes);
int32_t BinStrToInt(const std::string& Text);
void IntToBaseStr(uint16_t Value, uint16_t Base, uint8_t Width, std::string& Text);
bool IsBitSet(uint8_t Value, int Bit);
bool IsBitSetInBinStr(const std::string& Bin, int Bit);
uint8_t SetBit(uint8_t Value, bool State, int Bit);
void PackedAsciiToStr(const std::string& Packed, std::string& Text);
void StrToPackedAscii(const std::string& Text, std::string& Packed);
void SingleToBytesBE(float Value, std::string& Bytes);
