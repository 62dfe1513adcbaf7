/*
 * Checks the byte, hex-text, binary-text, bit and packed-ASCII conversion helpers against fixed
 * vectors and round trips, and checks that bad input raises the expected exception type with its
 * exact message. Bytes builds raw byte strings from integer lists, and Hex renders results through
 * BytesToHex so that failed comparisons print readable hex. ExpectThrowWithMessage runs a call and
 * compares the caught exception's Message() text. Outputs are often prefilled with other text, so
 * the expectations show whether a function appends to its target, replaces it, or leaves it
 * untouched on error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "hart/Exceptions.h"
#include "hart/UUtilZahlensystem.h"

namespace {

// Values above 0x7F are narrowed into char, so the vectors can list any byte from 00 to FF.
std::string Bytes(std::initializer_list<unsigned> Values) {
  std::string Result;
  for (unsigned V : Values) Result.push_back(static_cast<char>(V));
  return Result;
}

std::string Hex(const std::string& Data) {
  std::string Text;
  BytesToHex(Data, Text);
  return Text;
}

// If Call returns, the test fails; an exception of type E has its text compared, and any other
// type escapes to gtest as an error.
template <typename E, typename F>
void ExpectThrowWithMessage(F Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected \"" << Message << "\"";
  } catch (const E& Error) {
    EXPECT_EQ(Error.Message(), Message);
  }
}

TEST(IntToBytesBE, AppendsTheLowestBytesMostSignificantFirst) {
  struct Case {
    int32_t Value;
    unsigned N;
    std::string Expected;
  } Cases[] = {
      {66051, 3, Bytes({0x01, 0x02, 0x03})},
      {66051, 1, Bytes({0x03})},
      {0x12345678, 4, Bytes({0x12, 0x34, 0x56, 0x78})},
      {-1, 2, Bytes({0xFF, 0xFF})},
      {-2, 4, Bytes({0xFF, 0xFF, 0xFF, 0xFE})},
  };
  for (const auto& C : Cases) {
    // Target starts as "X" to show the bytes are appended; 66051 is 0x010203, so N=1 keeps only
    // 03, and negative values give their two's-complement low bytes.
    std::string Target = "X";
    IntToBytesBE(C.Value, C.N, Target);
    EXPECT_EQ(Hex(Target), Hex("X" + C.Expected)) << C.Value << " N=" << C.N;
    std::string Other;
    IntToBytes(C.Value, C.N, Other);
    EXPECT_EQ(Hex(Other), Hex(C.Expected));
  }
}

TEST(IntToBytesBE, ByteCountOutsideOneToFourRaisesAndLeavesTargetAlone) {
  for (unsigned N : {0u, 5u}) {
    std::string Target = "ab";
    ExpectThrowWithMessage<EConvertError>([&] { IntToBytesBE(66051, N, Target); },
                                          "numberOfBytes out of range");
    // The count is checked before anything is appended.
    EXPECT_EQ(Target, "ab");
  }
}

TEST(HexText, BytesToHexAndBack) {
  struct Case {
    std::string Hex;
    std::string Bytes;
  } Cases[] = {
      {"", ""},
      {"0AFF", Bytes({0x0A, 0xFF})},
      {"00017F80", Bytes({0x00, 0x01, 0x7F, 0x80})},
  };
  for (const auto& C : Cases) {
    // Both outputs start as "old" to show they are replaced, not appended to; hex letters come out
    // in upper case.
    std::string Text = "old";
    BytesToHex(C.Bytes, Text);
    EXPECT_EQ(Text, C.Hex);
    std::string Back = "old";
    HexToBytes(C.Hex, Back);
    EXPECT_EQ(Back, C.Bytes) << C.Hex;
  }
}

TEST(HexText, SingleAndSpacedBytes) {
  EXPECT_EQ(ByteToHex(0x0A), "0A");
  EXPECT_EQ(ByteToHex(0xFF), "FF");
  // Every byte, the last one included, is followed by a space.
  EXPECT_EQ(BytesToSpacedHex(Bytes({0x31, 0x3F, 0x00})), "31 3F 00 ");
  EXPECT_EQ(BytesToSpacedHex(""), "");
}

TEST(HexToBytes, ReadsEitherCaseAndPadsOddLengthOnTheLeft) {
  struct Case {
    std::string Text;
    std::string Expected;
  } Cases[] = {
      {"abc", "0ABC"},
      {"f", "0F"},
      {"aBcD", "ABCD"},
  };
  for (const auto& C : Cases) {
    std::string Out;
    // Odd-length text gets a leading 0, so "abc" reads as 0A BC, and both letter cases are
    // accepted.
    HexToBytes(C.Text, Out);
    EXPECT_EQ(Hex(Out), C.Expected) << C.Text;
  }
}

TEST(HexToBytes, BadDigitStopsAtItsPairAndZeroesTheRest) {
  struct Case {
    std::string Text;
    std::string Expected;
  } Cases[] = {
      {"12G45678", "12000000"}, {"1234567Z", "12345600"}, {"X1", "00"},
      {"12 4", "1200"},         {"ab-", "0A00"},  // padded to "0ab-": the second pair holds the bad
                                                  // digit
  };
  for (const auto& C : Cases) {
    // The result always has half the padded length, whatever it held before; pairs from the first
    // bad one onward become 00, e.g. "12G45678" gives 12 and three zero bytes.
    std::string Out = "previous content that is longer";
    HexToBytes(C.Text, Out);
    EXPECT_EQ(Hex(Out), C.Expected) << C.Text;
  }
}

TEST(BinStrToInt, ReadsBaseTwoDigitsSkippingBlanks) {
  struct Case {
    std::string Text;
    int32_t Expected;
  } Cases[] = {
      {"", 0},
      {"1 0 1", 5},
      {"00000101", 5},
      {"11111111", 255},
      {std::string(32, '1'), -1},
      {"1" + std::string(32, '0'), 0},  // the 33rd digit shifts the first one out
  };
  // Each digit shifts the 32-bit signed result left, so 32 ones give -1.
  for (const auto& C : Cases) EXPECT_EQ(BinStrToInt(C.Text), C.Expected) << C.Text;
}

// Any character other than 0, 1 or a blank raises, a minus sign included; the message is matched
// exactly as the library spells it.
TEST(BinStrToInt, OtherCharacterRaises) {
  for (std::string Text : {"102", "1a", "-1"})
    ExpectThrowWithMessage<EConvertError>([&] { BinStrToInt(Text); }, "keine Bin\xE4rzahl");
}

TEST(IntToBaseStr, RightAlignedZeroFilledAndCutOnTheLeft) {
  struct Case {
    uint16_t Value;
    uint16_t Base;
    uint8_t Width;
    std::string Expected;
  } Cases[] = {
      {5, 2, 8, "00000101"},   {300, 2, 8, "00101100"}, {0, 2, 8, "00000000"},
      {255, 2, 8, "11111111"}, {0xBEEF, 16, 4, "BEEF"}, {0xBEEF, 16, 6, "00BEEF"},
      {65535, 10, 3, "535"},   {7, 2, 0, ""},
  };
  for (const auto& C : Cases) {
    std::string Text = "old";
    // 300 is 100101100 in binary, nine digits, so a width of 8 keeps the last eight, 00101100; in
    // the same way, 65535 at width 3 in base 10 becomes 535.
    IntToBaseStr(C.Value, C.Base, C.Width, Text);
    EXPECT_EQ(Text, C.Expected) << C.Value << " base " << C.Base;
  }
}

TEST(IntToBaseStr, BaseWithoutDigitSetRaises) {
  for (uint16_t Base : {0, 1, 17}) {
    std::string Text;
    EXPECT_THROW(IntToBaseStr(5, Base, 8, Text), EConvertError) << Base;
  }
}

// Bits are numbered 1 to 8 from the least significant, so 0x80 is bit 8; 0, 9 and -1 raise.
TEST(Bits, IsBitSetCountsFromOne) {
  EXPECT_TRUE(IsBitSet(0x80, 8));
  EXPECT_FALSE(IsBitSet(0x80, 7));
  EXPECT_TRUE(IsBitSet(0x01, 1));
  EXPECT_FALSE(IsBitSet(0xFE, 1));
  for (int Bit : {0, 9, -1})
    ExpectThrowWithMessage<Exception>([&] { IsBitSet(0xFF, Bit); }, "bit value out of range");
}

TEST(Bits, IsBitSetInBinStrAgreesWithIntToBaseStr) {
  for (unsigned Value : {0x00u, 0x01u, 0x80u, 0xA5u, 0xFFu}) {
    std::string Bin;
    IntToBaseStr(static_cast<uint16_t>(Value), 2, 8, Bin);
    // Bit 0 is the rightmost of the eight characters that IntToBaseStr writes; for 0xA5, 10100101,
    // bits 0 and 7 are set.
    for (int Bit = 0; Bit < 8; ++Bit)
      EXPECT_EQ(IsBitSetInBinStr(Bin, Bit), ((Value >> Bit) & 1) != 0) << Bin << " bit " << Bit;
  }
}

TEST(Bits, IsBitSetInBinStrNeverReadsOutsideTheText) {
  EXPECT_FALSE(IsBitSetInBinStr("1", 0));  // position 8 of a one-character text
  // Bit 8 would lie before the first of eight characters, and empty text has no bits, so both read
  // as unset.
  EXPECT_FALSE(IsBitSetInBinStr("11111111", 8));
  EXPECT_FALSE(IsBitSetInBinStr("", 3));
}

TEST(Bits, SetBitSetsAndClearsOneBit) {
  struct Case {
    uint8_t Value;
    bool State;
    int Bit;
    uint8_t Expected;
  } Cases[] =
      {
          {0x00, true, 0, 0x01},  {0x00, true, 7, 0x80}, {0xFF, false, 7, 0x7F},
          {0xFF, false, 0, 0xFE}, {0x10, true, 4, 0x10}, {0x10, false, 3, 0x10},
          {0x5A, true, 8, 0x5A},  // no such bit in a byte
      };
  // Unlike IsBitSet, SetBit numbers bits from 0; bit 8 leaves the byte unchanged instead of
  // raising.
  for (const auto& C : Cases)
    EXPECT_EQ(SetBit(C.Value, C.State, C.Bit), C.Expected) << int(C.Value) << " bit " << C.Bit;
}

TEST(PackedAscii, KnownVectorsBothWays) {
  struct Case {
    std::string Text;
    std::string Packed;
  } Cases[] = {
      {"", ""},
      {"ABCD", Bytes({0x04, 0x20, 0xC4})},
      {"1234", Bytes({0xC7, 0x2C, 0xF4})},
      {"    ", Bytes({0x82, 0x08, 0x20})},
      {"@@@@", Bytes({0x00, 0x00, 0x00})},
      {"____????", Bytes({0x7D, 0xF7, 0xDF, 0xFF, 0xFF, 0xFF})},
  };
  // Four characters pack into three bytes of six bits each: '@' (0x40) has low bits 000000, so
  // "@@@@" packs to zeros, and '?' (0x3F) packs to all ones.
  for (const auto& C : Cases) {
    std::string Packed = "old";
    StrToPackedAscii(C.Text, Packed);
    EXPECT_EQ(Hex(Packed), Hex(C.Packed)) << C.Text;
    std::string Text = "old";
    PackedAsciiToStr(C.Packed, Text);
    EXPECT_EQ(Text, C.Text);
  }
}

TEST(PackedAscii, EveryByteValueUnpacksIntoTheSixBitCharacterSet) {
  // Three bytes 0x00..0xFF in turn: each unpacked character lies in 0x20..0x5F and repacks.
  for (unsigned B = 0; B < 256; ++B) {
    // Across the loop each position takes every byte value, so every six-bit code is unpacked, and
    // repacking must restore the bytes, showing that the two directions invert each other.
    const std::string Packed = Bytes({B, 255 - B, B ^ 0x55});
    std::string Text;
    PackedAsciiToStr(Packed, Text);
    ASSERT_EQ(Text.size(), 4u);
    for (unsigned char C : Text) EXPECT_TRUE(C >= 0x20 && C <= 0x5F) << int(C);
    std::string Again;
    StrToPackedAscii(Text, Again);
    EXPECT_EQ(Again, Packed);
  }
}

TEST(PackedAscii, ThirtyTwoCharacterMessageRoundTrips) {
  const std::string Message = "LEVEL TRANSMITTER TANK 4 [A-Z]?!";
  ASSERT_EQ(Message.size(), 32u);
  std::string Packed;
  StrToPackedAscii(Message, Packed);
  // 32 characters of six bits fill 24 bytes.
  EXPECT_EQ(Packed.size(), 24u);
  std::string Back;
  PackedAsciiToStr(Packed, Back);
  EXPECT_EQ(Back, Message);
}

TEST(PackedAscii, CharactersKeepOnlyTheirLowSixBits) {
  // Only the low six bits count: 0x61 and 0xE1 both reduce to 0x21, 0x7A to 0x3A and 0x62 to 0x22,
  // so the two texts pack alike.
  std::string Lower, Upper;
  StrToPackedAscii("a\xE1zb", Lower);  // 0x61, 0xE1, 0x7A, 0x62
  StrToPackedAscii("!!:\"", Upper);    // 0x21, 0x21, 0x3A, 0x22
  EXPECT_EQ(Hex(Lower), Hex(Upper));
}

TEST(PackedAscii, WrongLengthRaisesAndLeavesOutputAlone) {
  // Packed input must be a multiple of three bytes and text a multiple of four characters; on a
  // wrong length the output keeps its prior content.
  for (std::string Packed : {Bytes({0x04, 0x20}), Bytes({1}), Bytes({1, 2, 3, 4})}) {
    std::string Text = "keep";
    ExpectThrowWithMessage<EConvertError>([&] { PackedAsciiToStr(Packed, Text); },
                                          "Length of packed ascii string invalid.");
    EXPECT_EQ(Text, "keep");
  }
  for (std::string Text : {"ABC", "A", "ABCDE"}) {
    std::string Packed = "keep";
    ExpectThrowWithMessage<EConvertError>([&] { StrToPackedAscii(Text, Packed); },
                                          "length of ascii string");
    EXPECT_EQ(Packed, "keep");
  }
}

TEST(SingleToBytesBE, IeeeSingleMostSignificantByteFirst) {
  struct Case {
    float Value;
    std::string Expected;
  } Cases[] = {
      {1.0f, "3F800000"},
      {1.234567f, "3F9E064B"},
      {-2.5f, "C0200000"},
      {0.0f, "00000000"},
      {std::numeric_limits<float>::infinity(), "7F800000"},
  };
  for (const auto& C : Cases) {
    std::string Out = "old";
    // IEEE single precision, most significant byte first; the sign bit of -2.5 shows in the
    // leading C0.
    SingleToBytesBE(C.Value, Out);
    EXPECT_EQ(Hex(Out), C.Expected) << C.Value;
  }
  std::string NaN;
  SingleToBytesBE(std::nanf(""), NaN);
  ASSERT_EQ(NaN.size(), 4u);
  // Sign and payload of a NaN may vary, so only the seven exponent bits held in the first byte are
  // checked.
  EXPECT_EQ(static_cast<uint8_t>(NaN[0]) & 0x7F, 0x7F);
}

}  // namespace
