#pragma once
// A list of the tokens of a text split at a separator, with a cursor to hand them out in order.

#include <string>
#include <vector>

class TStringTokenizer {
 public:
  TStringTokenizer(const std::string& Text, const std::string& Separator);
  // KeepEmpty False collapses repeated separators first, so no empty token lies between them.
  TStringTokenizer(const std::string& Text, const std::string& Separator, bool KeepEmpty);

  void Tokenize(const std::string& Text, const std::string& Separator, bool KeepEmpty);
  bool HasMoreTokens() const;
  // Raises Exception past the last token.
  void NextToken(std::string& Token);

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& operator[](int Index) const;

 private:
  std::vector<std::string> FItems;
  std::string FText;
  std::string FSeparator;
  int FIndex = 0;
};
