// One configuration-file line taken apart and checked without a device.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "hart/Exceptions.h"
#include "worker/UConfigLine.h"

namespace {

using namespace std::string_literals;
using ConfigLine::TAction;

// Fields after the second are ignored, and a line with no separator gives an empty value. The "s"
// literal keeps the trailing zero bytes, which the trim removes.
TEST(ConfigLineSplit, KeyIsTrimmedAndLowerCasedValueIsTheSecondFieldTrimmed) {
  struct Case {
    std::string Line, Separator, Key, Value;
  };
  const Case Cases[] = {
      {"Polling Address;3", ";", "polling address", "3"},
      {"  TAG \t; LT-101  ;rest", ";", "tag", "LT-101"},
      {"Long Tag;North\0\0\0"s, ";", "long tag", "North"},
      {"Message", ";", "message", ""},
      {"Key::Va;lue::x", "::", "key", "Va;lue"},
      {";value", ";", "", "value"},
      {"\xC4MIT;1", ";", "\xC4mit", "1"},  // only A..Z are lower-cased
  };
  for (const Case& C : Cases) {
    const ConfigLine::TLine Line = ConfigLine::Split(C.Line, C.Separator);
    EXPECT_EQ(Line.Key, C.Key) << C.Line;
    EXPECT_EQ(Line.Value, C.Value) << C.Line;
  }
}

// Builds the TLine directly without Split, so Key must already be trimmed and lower case; Point is
// the decimal point character.
ConfigLine::TSetting Parse(const std::string& Key, const std::string& Value, char Point = '.') {
  return ConfigLine::Parse({Key, Value}, Point);
}

// A value that is accepted returns "(accepted)", so it fails the comparison with a readable text.
std::string Refusal(const std::string& Key, const std::string& Value, char Point = '.') {
  try {
    Parse(Key, Value, Point);
  } catch (const Exception& E) {
    return E.what();
  }
  return "(accepted)";
}

// The messages must match exactly, trailing blank of "Date invalid " included. With '.' as the
// point, "1,500 meters" is cut at the blank and the token '1,500' is named. "1e39" is beyond float
// range. A refused unit is named in lower case, as in "\xB0c".
TEST(ConfigLineParse, RefusesBadValuesWithTheLinesMessage) {
  struct Case {
    const char *Key, *Value, *Message;
  };
  const Case Cases[] = {
      {"polling address", "-1", "Polling Address less than 0"},
      {"polling address", "16", "Polling Address greater than 15"},
      {"polling address", "3x", "'3x' is not a valid integer value"},
      {"polling address", "99999999999", "'99999999999' is not a valid integer value"},
      {"loop current mode", "yes", "Loop Current Mode invalid"},
      {"tag", "TOOLONGTAG", "Tag is too long"},
      {"descriptor", "12345678901234567", "Descriptor is too long"},
      {"long tag", "123456789012345678901234567890123", "Long Tag is too long"},
      {"date", "31.02.2024", "Date invalid "},
      {"date", "15/03/2024", "Date invalid "},
      {"date", "01.01.1899", "Date (year) has to be greater then 1900"},
      {"date", "01.01.2156", "Date (year) has to be less then 2156"},
      {"final assem. no.", "-5", "Final Assembly Number less than 0"},
      {"final assem. no.", "16777216", "Final Assembly No. is greater than 16777215 (0xFFFFFF)"},
      {"pv upper range", "nan meters", "'nan' is not a valid floating point value"},
      {"pv upper range", "inf", "'inf' is not a valid floating point value"},
      {"pv upper range", "1e39", "'1e39' is not a valid floating point value"},
      {"pv upper range", "", "'' is not a valid floating point value"},
      {"pv upper range", "1,500 meters", "'1,500' is not a valid floating point value"},
      {"pv lower range", "1.5 Millimeters", "Unknown unit \"Millimeters\""},
      {"pv alarm selection", "unknown", "Alarm Selection invalid"},
      {"dv1 enabled", "on", "DV1 enabled value invalid"},
      {"dv3 enabled", "", "DV3 enabled value invalid"},
      {"dv4 unit", "meters", "dv4 unit invalid: Key not 0, 1, 2 or 3"},
      {"dvx unit", "meters", "dvx unit invalid: 'x' is not a valid integer value"},
      {"dv", "meters", "dv invalid: '' is not a valid integer value"},
      {"dv0 unit", "unknown", "dv0 unit invalid: Unknown unit \"unknown\""},
      {"dv0 offset",
       "1.0 \xB0"
       "C",
       "dv0 offset invalid: Unknown unit \"\xB0"
       "c\""},
      {"dv1 damping", "NaN seconds",
       "dv1 damping invalid: 'NaN' is not a valid floating point value"},
      {"pv", "Not Used", "PV could not be \"Not Used\""},
      {"sv", "DV4", "Unknown Device Variable \"DV4\""},
      {"protection mode", "1", "Protection Mode invalid"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Refusal(C.Key, C.Value), C.Message) << C.Key << ";" << C.Value;
}

// Tag, descriptor and message are packed ASCII: every character 0x20..0x5F is stored, a..z as
// capitals; any other character is refused, naming it and what the device stores instead.
TEST(ConfigLineParse, PackedAsciiFieldsTakeExactlyWhatTheDeviceStores) {
  // Every code 0x20..0x5F comes back unchanged, and a..z come back as capitals, for each of the
  // three keys.
  for (const char* Key : {"tag", "descriptor", "message"}) {
    SCOPED_TRACE(Key);
    for (int Code = 0x20; Code <= 0x5F; ++Code)
      EXPECT_EQ(Parse(Key, std::string(1, static_cast<char>(Code))).Text,
                std::string(1, static_cast<char>(Code)))
          << Code;
    for (int Code = 'a'; Code <= 'z'; ++Code)
      EXPECT_EQ(Parse(Key, std::string(1, static_cast<char>(Code))).Text,
                std::string(1, static_cast<char>(Code - 'a' + 'A')));
    EXPECT_EQ(Parse(Key, "o'neil").Text, "O'NEIL");
  }
  // The shared tail of each refusal; its leading ")" closes the "(code N" before it.
  const std::string Stored =
      "). Packed ASCII stores only the blank, A to Z, 0 to 9 and !\"#$%&'()*+,-./:;<=>?@[\\]^_";
  struct Case {
    const char *Key, *Value, *Character, *Code;
  };
  const Case Cases[] = {
      {"tag", "A`B", "`", "96"},
      {"descriptor", "{TANK}", "{", "123"},
      {"tag", "A~B", "~", "126"},
      {"message", "DEL\x7F", "\x7F", "127"},
      {"tag", "M\xC4N", "\xC4", "196"},
      {"message", "TAB\tINSIDE", "\t", "9"},
      {"descriptor", "\x80", "\x80", "128"},
  };
  for (const Case& C : Cases) {
    std::string Name = C.Key;
    // Only the first letter is capitalised, so "tag" becomes "Tag". The code is printed as an
    // unsigned decimal: "\xC4" gives 196, not a negative number.
    Name[0] = static_cast<char>(Name[0] - 'a' + 'A');
    EXPECT_EQ(Refusal(C.Key, C.Value), Name + " holds a character the device cannot store: '" +
                                           C.Character + "' (code " + C.Code + Stored)
        << C.Value;
  }
}

// The long tag is plain 8-bit text: the device keeps every byte, so a file holds nothing the
// device could not store but a text beyond 32 characters.
TEST(ConfigLineParse, TheLongTagTakesEveryByte) {
  // Every holds all 256 byte values, zero included. Each 32-byte slice, the longest accepted, must
  // come back byte for byte.
  std::string Every;
  for (int Code = 0; Code < 256; ++Code) Every += static_cast<char>(Code);
  for (size_t At = 0; At < Every.size(); At += 32)
    EXPECT_EQ(Parse("long tag", Every.substr(At, 32)).Text, Every.substr(At, 32)) << At;
}

TEST(ConfigLineParse, ConvertsEveryLoadableKey) {
  // A leading plus is accepted.
  EXPECT_EQ(Parse("polling address", "+15").Integer, 15);
  EXPECT_TRUE(Parse("loop current mode", "TRUE").Flag);
  // Lower case is taken as the Identification tab takes typed text: as capitals.
  EXPECT_EQ(Parse("tag", "lt-101").Text, "LT-101");
  EXPECT_EQ(Parse("message", "").Text, "");
  EXPECT_EQ(Parse("long tag", "Tank \xE4 north").Text, "Tank \xE4 north");
  EXPECT_EQ(Parse("date", "15.03.2024").Date, (TDate{2024, 3, 15}));
  // A two-digit year 24 becomes 2024, and day and month may have one digit.
  EXPECT_EQ(Parse("date", "1.6.24").Date, (TDate{2024, 6, 1}));
  // 16777215 is 0xFFFFFF, the largest accepted value.
  EXPECT_EQ(Parse("final assem. no.", "16777215").Integer, 16777215);

  // With ',' as the point, "-1234,500" gives -1234.5, and the rest after the number is kept as the
  // unit text with its inner blanks.
  const ConfigLine::TSetting Range = Parse("pv lower range", "-1234,500 feet in sixteenths", ',');
  EXPECT_EQ(Range.Action, TAction::PVLowerRange);
  EXPECT_FLOAT_EQ(Range.Number, -1234.5f);
  EXPECT_EQ(Range.Text, "feet in sixteenths");
  // A number with no unit gives an empty Text.
  EXPECT_EQ(Parse("pv upper range", "2.5").Text, "");
  EXPECT_FLOAT_EQ(Parse("pv upper range", "1.5E2 meters").Number, 150.0f);

  // The code comes from the leading word, whatever its case: low gives 1 and high gives 0.
  EXPECT_EQ(Parse("pv alarm selection", "low (3,6 mA)").Code, 1);
  EXPECT_EQ(Parse("pv alarm selection", "HIGH").Code, 0);

  const ConfigLine::TSetting Enable = Parse("dv3 enabled", "false");
  EXPECT_EQ(Enable.Action, TAction::DeviceVariableEnable);
  EXPECT_EQ(Enable.Variable, 3);
  EXPECT_FALSE(Enable.Flag);

  const ConfigLine::TSetting Offset = Parse("dv1 offset", "0.250 Millimeters");
  EXPECT_EQ(Offset.Action, TAction::DeviceVariableOffset);
  // The unit text is stored lower-cased.
  EXPECT_EQ(Offset.Text, "millimeters");
  EXPECT_EQ(Parse("dv0 damping", "2.000 seconds").Number, 2.0f);
  EXPECT_EQ(Parse("dv2 unit",
                  "\xB0"
                  "F")
                .Text,
            "\xB0"
            "F");

  // sv is dynamic variable 1, and "not used" is code 250; "dv2" given to qv is code 2.
  const ConfigLine::TSetting Sv = Parse("sv", "not used");
  EXPECT_EQ(Sv.Action, TAction::DynamicVariable);
  EXPECT_EQ(Sv.Variable, 1);
  EXPECT_EQ(Sv.Code, 250);
  EXPECT_EQ(Parse("qv", "dv2").Code, 2);
  EXPECT_TRUE(Parse("protection mode", "True").Flag);
}

// Titles, notes and these device variable keys all give TAction::None. "dv1  unit", with two
// blanks, matches no key either.
TEST(ConfigLineParse, TitlesNotesAndSettingsWithoutEffectDoNothing) {
  for (const char* Key :
       {"hart device configuration", "savedate", "sensor upper range", "cmd: 18 ...", "success",
        "dv2 offset", "dv3 damping", "dv2 enabled", "dv0", "dv1  unit"})
    EXPECT_EQ(Parse(Key, "x").Action, TAction::None) << Key;
}

// A conversion succeeds only within lengths or within temperatures. For example, 100 millimeters
// gives 0.1 meters and 100 °C gives 212 °F, while meters to °C, or an empty unit, returns false.
TEST(ConfigLineUnits, ConvertsLengthsAndTemperaturesAmongThemselvesOnly) {
  float Result = 0;
  ASSERT_TRUE(ConfigLine::ConvertUnit(100, "millimeters", "meters", Result));
  EXPECT_FLOAT_EQ(Result, 0.1f);
  ASSERT_TRUE(ConfigLine::ConvertUnit(1, "feet", "inches", Result));
  EXPECT_FLOAT_EQ(Result, 12);
  ASSERT_TRUE(ConfigLine::ConvertUnit(100,
                                      "\xB0"
                                      "C",
                                      "\xB0"
                                      "F",
                                      Result));
  EXPECT_FLOAT_EQ(Result, 212);
  EXPECT_FALSE(ConfigLine::ConvertUnit(1, "meters",
                                       "\xB0"
                                       "C",
                                       Result));
  EXPECT_FALSE(ConfigLine::ConvertUnit(1, "", "meters", Result));
}

// Numbers get three decimals with the point given, and dates are zero-padded day.month.year.
TEST(ConfigLineFormat, ThreeDecimalsWithTheGivenPointAndDottedDates) {
  EXPECT_EQ(ConfigLine::FormatReal(1234.5f, ','), "1234,500");
  EXPECT_EQ(ConfigLine::FormatReal(-0.25f, '.'), "-0.250");
  EXPECT_EQ(ConfigLine::FormatDate(TDate{2024, 3, 5}), "05.03.2024");
  // What a file holds reads back to the same number.
  EXPECT_FLOAT_EQ(
      Parse("pv upper range", ConfigLine::FormatReal(-1234.567f, ',') + " meters", ',').Number,
      -1234.567f);
}

}  // namespace
