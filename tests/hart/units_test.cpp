/*
 * Tests the HART unit table and the device-variable naming helpers. Unit codes map to texts and
 * back, and any code outside the table reads as "unknown". A text turns into a code only on an
 * exact byte match; anything else throws an Exception with a fixed message. Device-variable names
 * and long mapping texts depend on the device family, and short mapping texts do not. Turning a
 * text back into a code ignores letter case only.
 */
#include <gtest/gtest.h>

#include <string>

#include "hart/Exceptions.h"
#include "hart/UComportHARTUnits.h"

namespace {

using namespace HartUnits;

// The degree sign as the single byte 0xB0. The literal is split so that the following "C" is not
// read as part of the hex escape.
const std::string kDegC =
    "\xB0"
    "C";
const std::string kDegF =
    "\xB0"
    "F";

// Fails when Call throws nothing. An exception that is not an Exception escapes, and gtest reports
// it as an error.
template <typename F>
void ExpectMessage(F Call, const std::string& Message) {
  try {
    Call();
    ADD_FAILURE() << "no exception, expected " << Message;
  } catch (const Exception& Error) {
    EXPECT_EQ(Error.Message(), Message);
  }
}

// Every code in the table must round-trip through its text.
TEST(Units, EveryTableCodeMapsToItsTextAndBack) {
  struct Case {
    uint16_t Code;
    std::string Text;
  } Cases[] = {
      {32, kDegC},    {33, kDegF},         {44, "feet"},        {45, "meters"},
      {47, "inches"}, {48, "centimeters"}, {49, "millimeters"}, {151, "feet in sixteenths"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(UnitCodeToText(C.Code), C.Text) << C.Code;
    EXPECT_EQ(UnitTextToCode(C.Text), C.Code) << C.Text;
  }
  // Checks that the split literal holds exactly two bytes, the degree byte and "C".
  EXPECT_EQ(kDegC, std::string("\xB0\x43", 2));
}

// 288 and 65535 are unknown too, so codes above 255 are not reduced to their low byte.
TEST(Units, CodesOutsideTheTableAreUnknown) {
  for (uint16_t Code : {0, 31, 46, 150, 250, 255, 256, 32 + 256, 65535})
    EXPECT_EQ(UnitCodeToText(Code), "unknown") << Code;
}

// Matching is on exact bytes: letter case, a trailing space, the UTF-8 degree sign and the empty
// string are all refused. The message quotes the text as given.
TEST(Units, TextToCodeIsExactAndRefusesEverythingElse) {
  const std::string Refused[] = {"unknown",
                                 "Meters",
                                 "\xB0"
                                 "c",
                                 "C",
                                 "\xC2\xB0"
                                 "C",  // the degree sign in UTF-8
                                 "meters ",
                                 ""};
  for (const auto& Text : Refused)
    ExpectMessage([&] { UnitTextToCode(Text); }, "Unknown unit \"" + Text + "\"");
}

// Family 1 names codes 0 to 3. Family 2 names only code 0, whose long mapping text has no trailing
// space, and it calls codes 1 and 3 "Not Used" while its mapping text calls them unknown. Families
// 0 and 3 yield empty strings for every code tried.
TEST(DeviceVariables, NamesAndMappingTextsPerFamily) {
  struct Case {
    uint8_t Family, Code;
    std::string ShortName, LongName, LongMapping;
  } Cases[] = {
      {1, 0, "Float 1", " Float 1 - Device Variable 0 ", "mapped to Float 1 - Device Variable 0 "},
      {1, 1, "Float 2", " Float 2 - Device Variable 1 ", "mapped to Float 2 - Device Variable 1 "},
      {1, 2, "Temperature", " Temperature - Device Variable 2 ",
       "mapped to Temperature - Device Variable 2 "},
      {1, 3, "Interface Layer", " Interface Layer - Device Variable 3 ",
       "mapped to Interface Layer - Device Variable 3 "},
      {1, 250, "Not Used", "Not Used", "Not Used"},
      {1, 7, "Unknown Device Variable number: 7", "Unknown Device Variable number: 7",
       "Unknown Device Variable number: 7"},
      {2, 0, "Level", " Level - Device Variable 0 ", "mapped to Level - Device Variable 0"},
      {2, 1, "Not Used", "Not Used", "Unknown Device Variable number: 1"},
      {2, 3, "Not Used", "Not Used", "Unknown Device Variable number: 3"},
      {2, 250, "Not Used", "Not Used", "Not Used"},
      {2, 4, "Unknown Device Variable number: 4", "Unknown Device Variable number: 4",
       "Unknown Device Variable number: 4"},
      {2, 255, "Unknown Device Variable number: 255", "Unknown Device Variable number: 255",
       "Unknown Device Variable number: 255"},
      {0, 0, "", "", ""},
      {0, 250, "", "", ""},
      {3, 0, "", "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE("family " + std::to_string(C.Family) + " code " + std::to_string(C.Code));
    EXPECT_EQ(DeviceVariableName(C.Family, C.Code, true), C.ShortName);
    EXPECT_EQ(DeviceVariableName(C.Family, C.Code, false), C.LongName);
    EXPECT_EQ(DeviceVariableMappingText(C.Family, C.Code, true), C.LongMapping);
  }
}

// The short form DVn is the same in families 0 to 2 and reads back to its code.
TEST(DeviceVariables, ShortMappingTextIsTheSameForEveryFamilyAndReadsBack) {
  struct Case {
    uint8_t Code;
    std::string Text;
  } Cases[] = {
      {0, "DV0"}, {1, "DV1"}, {2, "DV2"}, {3, "DV3"}, {250, "Not Used"},
  };
  for (uint8_t Family : {0, 1, 2}) {
    for (const auto& C : Cases) {
      EXPECT_EQ(DeviceVariableMappingText(Family, C.Code, false), C.Text);
      EXPECT_EQ(DeviceVariableCodeFromText(C.Text), C.Code);
    }
    EXPECT_EQ(DeviceVariableMappingText(Family, 7, false), "Unknown Device Variable number: 7");
  }
}

// Only letter case is ignored; the spacing must still be exact.
TEST(DeviceVariables, CodeFromTextIgnoresLetterCase) {
  struct Case {
    std::string Text;
    uint8_t Code;
  } Cases[] = {
      {"dv2", 2}, {"Dv2", 2}, {"dV0", 0}, {"NOT USED", 250}, {"not used", 250}, {"nOt UsEd", 250},
  };
  for (const auto& C : Cases) EXPECT_EQ(DeviceVariableCodeFromText(C.Text), C.Code) << C.Text;
}

TEST(DeviceVariables, CodeFromTextRefusesOtherTexts) {
  // Extra, missing or trailing spaces are refused, and so are the long names and the
  // unknown-number text.
  for (std::string Text : {"DV4", "DV", "Not  Used", "NotUsed", "DV0 ",
                           "Unknown Device Variable number: 7", "Float 1", ""})
    ExpectMessage([&] { DeviceVariableCodeFromText(Text); },
                  "Unknown Device Variable \"" + Text + "\"");
}

}  // namespace
