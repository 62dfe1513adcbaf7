/*
 * Splits a text into its whole token list at once and hands the tokens out through a cursor that
 * NextToken advances and HasMoreTokens tests. Tokenize resets both the list and the cursor.
 */
#include "ui/UStringTokenizer.h"

#include "hart/Exceptions.h"
#include "hart/StringTools.h"

TStringTokenizer::TStringTokenizer(const std::string& Text, const std::string& Separator)
    : TStringTokenizer(Text, Separator, false) {}

TStringTokenizer::TStringTokenizer(const std::string& Text, const std::string& Separator,
                                   bool KeepEmpty) {
  Tokenize(Text, Separator, KeepEmpty);
}

void TStringTokenizer::Tokenize(const std::string& Text, const std::string& Separator,
                                bool KeepEmpty) {
  FText = KeepEmpty ? Text : CollapseRepeats(Text, Separator);
  FSeparator = Separator;
  FIndex = 0;
  FItems.clear();
  // A separator at the very start is dropped once, so "|a|b" gives a and b, with no empty first
  // token.
  if (!FSeparator.empty() && StartsText(FText, FSeparator)) FText.erase(0, FSeparator.size());
  // One pass over the text: n separators give n + 1 tokens, however many there are.
  size_t Start = 0;
  if (!FSeparator.empty()) {
    for (size_t At = FText.find(FSeparator); At != std::string::npos;
         At = FText.find(FSeparator, Start)) {
      FItems.push_back(FText.substr(Start, At - Start));
      Start = At + FSeparator.size();
    }
  }
  // The rest after the last separator is always the final token, so a trailing separator gives an
  // empty last token, and an empty separator gives the whole text as one token.
  FItems.push_back(FText.substr(Start));
}

bool TStringTokenizer::HasMoreTokens() const { return FIndex <= Count() - 1; }

void TStringTokenizer::NextToken(std::string& Token) {
  Token = (*this)[FIndex];
  ++FIndex;
}

const std::string& TStringTokenizer::operator[](int Index) const {
  if (Index < 0 || Index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[Index];
}
