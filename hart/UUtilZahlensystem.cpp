/*
 * Converts between the byte strings carried in HART frames and text or numbers: hexadecimal and
 * binary text, base-N digit strings, single bits, packed ASCII, big-endian integers and IEEE
 * single floats. The functions keep no state. Those that take a target string append to it
 * (IntToBytesBE, IntToBytes) or replace its contents (the rest). Bad lengths or ranges raise
 * EConvertError or Exception in most of them.
 */
#include "hart/UUtilZahlensystem.h"

#include <bit>
#include <clocale>
#include <cstring>

#include "hart/Exceptions.h"

namespace {

// Indexed by a 4-bit value, so every lookup below stays inside the sixteen digits.
const char kDigits[] = "0123456789ABCDEF";

// Value of one hexadecimal digit (either case), or -1.
int HexDigit(char C) {
  // Letters of both cases are accepted, so "ab" and "AB" decode alike.
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// The locale's thousands separator when it is a single byte, else 0.
char ThousandsSeparator() {
  // localeconv reflects the C locale last set through setlocale; in the default "C" locale the
  // separator is empty, so nothing extra is skipped.
  const char* Sep = std::localeconv()->thousands_sep;
  // Sep[1] is read only when Sep[0] is not the terminator; a separator longer than one byte is
  // ignored rather than half-matched.
  return (Sep != nullptr && Sep[0] != '\0' && Sep[1] == '\0') ? Sep[0] : '\0';
}

}  // namespace

// Appends the N low bytes of Value's two's-complement form, most significant first: Value -2 with
// N 2 appends FE replaced by FF FE, and Value 0x123456 with N 2 appends 34 56. The higher bytes
// are dropped silently.
void IntToBytesBE(int32_t Value, unsigned N, std::string& Target) {
  if (N == 0 || N > 4) throw EConvertError("numberOfBytes out of range");
  // Shifting the unsigned copy keeps negative values well defined, since they become their
  // two's-complement bit pattern.
  const auto U = static_cast<uint32_t>(Value);
  for (int Pos = static_cast<int>(N) - 1; Pos >= 0; --Pos)
    Target.push_back(static_cast<char>((U >> (8 * Pos)) & 0xFF));
}

// Same output as IntToBytesBE; Target is appended to, not cleared.
void IntToBytes(int32_t Value, unsigned N, std::string& Target) { IntToBytesBE(Value, N, Target); }

// Upper-case digits, two per byte with no separator: bytes 0A FF give "0AFF".
void BytesToHex(const std::string& Bytes, std::string& Text) {
  Text.clear();
  Text.reserve(Bytes.size() * 2);
  for (unsigned char B : Bytes) {
    Text.push_back(kDigits[B >> 4]);
    Text.push_back(kDigits[B & 0x0F]);
  }
}

std::string ByteToHex(uint8_t Byte) { return {kDigits[Byte >> 4], kDigits[Byte & 0x0F]}; }

// The result ends with a blank, so an empty input gives an empty string and three bytes give nine
// characters.
std::string BytesToSpacedHex(const std::string& Bytes) {
  std::string Text;
  for (unsigned char Byte : Bytes) Text += ByteToHex(Byte) + " ";
  return Text;
}

void HexToBytes(const std::string& Text, std::string& Bytes) {
  // An odd length gets a leading zero digit: "ABC" becomes "0ABC", giving the bytes 0A BC.
  const std::string Padded = (Text.size() % 2 != 0) ? "0" + Text : Text;
  // A bad pair ends the conversion; the bytes from there on stay zero.
  Bytes.assign(Padded.size() / 2, '\0');
  for (size_t I = 0; I < Bytes.size(); ++I) {
    const int High = HexDigit(Padded[2 * I]);
    const int Low = HexDigit(Padded[2 * I + 1]);
    // Bytes before the bad pair keep their values, so "12ZZ34" gives 12 00 00.
    if (High < 0 || Low < 0) break;
    Bytes[I] = static_cast<char>(High * 16 + Low);
  }
}

// Builds the value bit by bit from the left: "101" gives 5, and "1 0 1" gives 5 as well. Empty
// text gives 0. With more than 32 digits the leftmost ones are shifted out.
int32_t BinStrToInt(const std::string& Text) {
  const char Separator = ThousandsSeparator();
  uint32_t Value = 0;
  for (char C : Text) {
    // Blanks and the locale's single-byte thousands separator are only skipped, so "1,000" and
    // "1000" give the same value in a locale whose separator is a comma.
    if (C == ' ' || (Separator != '\0' && C == Separator)) continue;
    if (C != '0' && C != '1') throw EConvertError("keine Bin\xE4rzahl");
    Value = (Value << 1) | static_cast<uint32_t>(C - '0');
  }
  // A 32-digit string with a leading 1 comes back negative.
  return static_cast<int32_t>(Value);
}

// Writes exactly Width digits with the lowest on the right. A value that needs more digits keeps
// only its low ones: 10 in base 2 with width 8 gives "00001010", and 255 in base 16 with width 1
// gives "F". Width 0 gives an empty string.
void IntToBaseStr(uint16_t Value, uint16_t Base, uint8_t Width, std::string& Text) {
  // Outside 2..16 there is no digit set (and base 0 would divide by zero).
  if (Base < 2 || Base > 16) throw EConvertError("base out of range");
  Text.assign(Width, '0');
  // The loop stops once Value reaches 0, so the pre-filled zeros on the left stay.
  for (size_t Pos = Width; Value != 0 && Pos != 0; --Pos) {
    Text[Pos - 1] = kDigits[Value % Base];
    Value /= Base;
  }
}

// Bit is counted from 1 (lowest) to 8 here: IsBitSet(0x80, 8) is true.
bool IsBitSet(uint8_t Value, int Bit) {
  if (Bit < 1 || Bit > 8) throw Exception("bit value out of range");
  return (Value >> (Bit - 1)) & 1;
}

// Bit 7 reads the first character and bit 0 the eighth, as if Bin were an eight-digit binary
// string written most significant first.
bool IsBitSetInBinStr(const std::string& Bin, int Bit) {
  // Position 8 - Bit counted from 1; a position outside the text reads as not set.
  const int Index = 7 - Bit;
  return Index >= 0 && static_cast<size_t>(Index) < Bin.size() && Bin[Index] == '1';
}

// Bit is counted from 0 here, unlike IsBitSet: SetBit(0, true, 7) gives 0x80.
uint8_t SetBit(uint8_t Value, bool State, int Bit) {
  // A bit number outside 0..7 has no place in a byte: the value stays as it is.
  const uint8_t Mask = (Bit >= 0 && Bit <= 7) ? static_cast<uint8_t>(1u << Bit) : 0;
  return State ? (Value | Mask) : (Value & ~Mask);
}

// Each three bytes give four characters, taken from the highest 6 bits down. A code of 0x01
// becomes 'A' (0x41), and 0x20 stays a blank.
void PackedAsciiToStr(const std::string& Packed, std::string& Text) {
  // The length is checked before Text is cleared, so a throw leaves Text untouched.
  if (Packed.size() % 3 != 0) throw EConvertError("Length of packed ascii string invalid.");
  Text.clear();
  Text.reserve(Packed.size() / 3 * 4);
  for (size_t I = 0; I < Packed.size(); I += 3) {
    const uint32_t Group = (static_cast<uint8_t>(Packed[I]) << 16) |
                           (static_cast<uint8_t>(Packed[I + 1]) << 8) |
                           static_cast<uint8_t>(Packed[I + 2]);
    for (int Shift = 18; Shift >= 0; Shift -= 6) {
      const uint8_t Six = (Group >> Shift) & 0x3F;
      // Bit 6 of the character is the inverse of bit 5.
      Text.push_back(static_cast<char>((Six & 0x20) ? Six : Six + 0x40));
    }
  }
}

// Keeps only the low 6 bits of each character, so lower-case letters map onto the codes of other
// characters rather than onto their upper-case forms.
void StrToPackedAscii(const std::string& Text, std::string& Packed) {
  if (Text.size() % 4 != 0) throw EConvertError("length of ascii string");
  Packed.clear();
  Packed.reserve(Text.size() / 4 * 3);
  for (size_t I = 0; I < Text.size(); I += 4) {
    uint32_t Group = 0;
    // Four 6-bit codes fill 24 bits, which the loop below emits as three bytes, highest first.
    for (size_t K = 0; K < 4; ++K)
      Group = (Group << 6) | (static_cast<uint8_t>(Text[I + K]) & 0x3F);
    for (int Shift = 16; Shift >= 0; Shift -= 8)
      Packed.push_back(static_cast<char>((Group >> Shift) & 0xFF));
  }
}

// Writes the float's IEEE-754 bit pattern most significant byte first: 1.0f gives 3F 80 00 00.
// Bytes is replaced, not appended to.
void SingleToBytesBE(float Value, std::string& Bytes) {
  const auto Bits = std::bit_cast<uint32_t>(Value);
  Bytes.clear();
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Bytes.push_back(static_cast<char>((Bits >> Shift) & 0xFF));
}
