/*
 * Table-driven checks for the string helpers in StringTools. Each test fills a local array of
 * cases, runs every case through the helper and streams the inputs with any failure so the report
 * names the case. Together the cases fix the helpers' conventions: positions count from 1 with 0
 * for not found, fields count from 1, counts or fields out of range give an empty string, and only
 * plain ASCII letters are compared without regard to case.
 */
#include "hart/StringTools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A count larger than the string gives the whole string, and zero or a negative count gives an
// empty one, so callers need not clamp N.
TEST(RightStr, LastCharacters) {
  struct Case {
    std::string S;
    int N;
    std::string Expected;
  } Cases[] = {
      {"ABCDE", 2, "DE"}, {"ABCDE", 9, "ABCDE"}, {"ABCDE", 5, "ABCDE"},
      {"ABCDE", 0, ""},   {"ABCDE", -3, ""},     {"", 2, ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(RightStr(C.S, C.N), C.Expected) << C.S << " " << C.N;
}

// The search starts after Offset characters: in "ABAB", offset 0 finds the B at position 2, offset
// 2 skips it and finds position 4, and offset 4 or beyond finds nothing. An empty Sub is reported
// as not found.
TEST(PosFrom, FindsTheFirstOccurrenceAfterTheOffset) {
  struct Case {
    std::string Sub, S;
    int Offset;
    int Expected;
  } Cases[] = {
      {"B", "ABAB", 0, 2},  {"B", "ABAB", 2, 4},
      {"B", "ABAB", 4, 0},  {"B", "ABAB", 9, 0},
      {"AB", "ABAB", 1, 3}, {"", "ABAB", 0, 0},
      {"C", "ABAB", 0, 0},  {"In Write", "x In Write", 0, 3},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(PosFrom(C.Sub, C.S, C.Offset), C.Expected)
        << C.Sub << " in " << C.S << " @" << C.Offset;
}

// Empty fields between adjacent separators still count, so "a;;c" has field 3 = "c". Field 0 and
// fields past the end are empty. Both helpers must agree even though their arguments come in a
// different order.
TEST(GetToken, FieldsByCharacterAndByText) {
  struct Case {
    std::string S;
    int N;
    std::string Expected;
  } CharCases[] = {
      {"a;;c", 1, "a"},  {"a;;c", 2, ""}, {"a;;c", 3, "c"}, {"a;;c", 4, ""}, {"a;;c", 0, ""},
      {"abc", 1, "abc"}, {"", 1, ""},     {";x", 1, ""},    {";x", 2, "x"},  {"a;b;", 3, ""},
  };
  for (const auto& C : CharCases) {
    EXPECT_EQ(GetToken(C.S, C.N, ';'), C.Expected) << C.S << " field " << C.N;
    EXPECT_EQ(GetTokenStr(C.N, C.S, ";"), C.Expected) << C.S << " field " << C.N;
  }
}

// The separator is matched from the left, so in "x:::y" the first "::" ends field 1 and field 2
// keeps the leftover ":". An empty separator leaves the whole string as field 1.
TEST(GetTokenStr, SeparatorText) {
  struct Case {
    std::string S;
    int N;
    std::string Separator, Expected;
  } Cases[] = {
      {"x::y", 1, "::", "x"},     {"x::y", 2, "::", "y"},   {"x::y", 3, "::", ""},
      {"x:y::z", 1, "::", "x:y"}, {"x:::y", 2, "::", ":y"}, {"x::y", 1, "", "x::y"},
      {"x::y", 2, "", ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(GetTokenStr(C.N, C.S, C.Separator), C.Expected)
        << C.S << " field " << C.N << " sep " << C.Separator;
}

// An empty prefix matches anything, and a prefix longer than the string never does.
TEST(StartsText, PrefixIgnoringCaseOfPlainLetters) {
  struct Case {
    std::string S, Prefix;
    bool Expected;
  } Cases[] = {
      {"Device Status", "DEVICE", true},
      {"Dev", "Device", false},
      {"abc", "", true},
      {"", "", true},
      {"Talvor", "tAL", true},
      {"Talvor", "Tam", false},
      {"\xE4x", "\xC4", false},  // only a to z are folded
  };
  for (const auto& C : Cases)
    EXPECT_EQ(StartsText(C.S, C.Prefix), C.Expected) << C.S << "|" << C.Prefix;
}

// Only directly adjacent copies merge, and the match is case sensitive, so "AaAa" keeps every "a".
// An empty Sub leaves the string unchanged.
TEST(CollapseRepeats, RunsBecomeOne) {
  struct Case {
    std::string S, Sub, Expected;
  } Cases[] = {
      {"a;;;;b;;c", ";", "a;b;c"},
      {"a;;;b", ";", "a;b"},
      {"abababX", "ab", "abX"},
      {"aXa", "a", "aXa"},
      {"AaAa", "a", "AaAa"},
      {"x;;y", "", "x;;y"},
      {"", ";", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(CollapseRepeats(C.S, C.Sub), C.Expected) << C.S;
}

// A match consumes its characters before the search goes on, so "aaa" holds one "aa", not two. An
// empty Sub counts 0.
TEST(CountOccurrences, NonOverlappingFromTheLeft) {
  struct Case {
    std::string Sub, S;
    int Expected;
  } Cases[] = {
      {"aa", "aaaa", 2},
      {"aa", "aaa", 1},
      {"a", "", 0},
      {"", "abc", 0},
      {"x", "abc", 0},
      {"A", "aAa", 1},
      {"\r\n", "l1\r\nl2\r\n", 2},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(CountOccurrences(C.Sub, C.S), C.Expected) << C.Sub << " in " << C.S;
}

TEST(IfThenStr, ChoosesByCondition) {
  EXPECT_EQ(IfThenStr(true, "A", "B"), "A");
  EXPECT_EQ(IfThenStr(false, "A", "B"), "B");
}

}  // namespace
