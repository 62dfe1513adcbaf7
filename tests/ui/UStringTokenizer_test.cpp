/*
 * Checks TStringTokenizer: its split rules for separators of one or more characters with and
 * without empty tokens, the HasMoreTokens/NextToken cursor that throws past the end, re-tokenizing
 * an existing object, and a long input.
 */
#include "ui/UStringTokenizer.h"

#include <gtest/gtest.h>

#include "hart/Exceptions.h"

namespace {

std::vector<std::string> Items(const TStringTokenizer& Tokens) {
  std::vector<std::string> Result;
  for (int I = 0; I < Tokens.Count(); ++I) Result.push_back(Tokens[I]);
  return Result;
}

TEST(StringTokenizer, SplitsAsTheTableSays) {
  using V = std::vector<std::string>;
  struct Case {
    std::string Text, Separator;
    bool KeepEmpty;
    V Expected;
  } Cases[] = {
      {"01 02", " ", false, {"01", "02"}},
      {"  01   02", " ", false, {"01", "02"}},
      {"01 02 ", " ", false, {"01", "02", ""}},
      {"a,,b", ",", false, {"a", "b"}},
      {"a,,b", ",", true, {"a", "", "b"}},
      {",a", ",", false, {"a"}},
      {",a", ",", true, {"a"}},
      {",,a", ",", true, {"", "a"}},
      {"", ",", false, {""}},
      {"abc", "", false, {"abc"}},
      {"x::y::::z", "::", false, {"x", "y", "z"}},
      {"x:::y", "::", false, {"x", ":y"}},
      {"AbBa", "b", true, {"A", "Ba"}},  // the split is case-sensitive
      {"bAb", "B", false, {"Ab"}},       // only the leading separator ignores case
  };
  // Traced from the table: runs of separators collapse when empty tokens are dropped, yet a
  // trailing separator still yields a final empty token ("01 02 " gives three). One leading
  // separator is always skipped, and only a second one gives an empty first token with KeepEmpty.
  // An empty separator leaves the text whole. Matching runs left to right, so "x:::y" splits at
  // the first "::" and keeps ":y".
  for (const Case& C : Cases)
    EXPECT_EQ(Items(TStringTokenizer(C.Text, C.Separator, C.KeepEmpty)), C.Expected)
        << '"' << C.Text << "\" at \"" << C.Separator << "\" keep " << C.KeepEmpty;
}

TEST(StringTokenizer, HandsOutEveryTokenOnceThenStops) {
  TStringTokenizer Tokens("82 26 0A", " ");
  std::vector<std::string> Seen;
  std::string Token;
  while (Tokens.HasMoreTokens()) {
    Tokens.NextToken(Token);
    Seen.push_back(Token);
  }
  EXPECT_EQ(Seen, (std::vector<std::string>{"82", "26", "0A"}));
  EXPECT_FALSE(Tokens.HasMoreTokens());
  EXPECT_THROW(Tokens.NextToken(Token), Exception);
}

TEST(StringTokenizer, TokenizeAgainStartsAFreshList) {
  TStringTokenizer Tokens("a b c", " ");
  std::string Token;
  Tokens.NextToken(Token);
  // Tokenize replaces the list and restarts the cursor at its first token.
  Tokens.Tokenize("x;y", ";", false);
  EXPECT_EQ(Items(Tokens), (std::vector<std::string>{"x", "y"}));
  Tokens.NextToken(Token);
  EXPECT_EQ(Token, "x");
}

TEST(StringTokenizer, ManySeparatorsAreAllSplit) {
  std::string Text;
  for (int I = 0; I < 70000; ++I) Text += "1 ";
  TStringTokenizer Tokens(Text, " ");
  // 70000 separators give 70001 tokens, the last one empty.
  EXPECT_EQ(Tokens.Count(), 70001);
}

}  // namespace
