/*
 * Byte-wise text helpers built on two local routines: a field walker used for splitting and a
 * replace-all used for collapsing and counting. No function keeps state, and returned positions
 * are 1-based, with 0 for not found.
 */
#include "hart/StringTools.h"

#include <string_view>

std::string RightStr(const std::string& S, int N) {
  if (N < 1) return {};
  if (static_cast<size_t>(N) >= S.size()) return S;
  return S.substr(S.size() - N);
}

// Offset counts the leading characters skipped. For example, PosFrom("b", "abcb", 2) searches
// "cb", finds index 1 and returns 2 + 1 + 1 = 4, the 1-based position in S.
int PosFrom(const std::string& Sub, const std::string& S, int Offset) {
  if (Sub.empty()) return 0;
  const std::string Tail = RightStr(S, static_cast<int>(S.size()) - Offset);
  const size_t Found = Tail.find(Sub);
  return Found == std::string::npos ? 0 : Offset + static_cast<int>(Found) + 1;
}

namespace {

// The N-th field of S; an empty separator is never found.
std::string NthField(std::string_view S, int N, std::string_view Separator) {
  if (N < 1) return {};
  auto Next = [&](std::string_view Rest) {
    return Separator.empty() ? std::string_view::npos : Rest.find(Separator);
  };
  for (int I = 1; I < N; ++I) {
    const size_t At = Next(S);
    S = (At == std::string_view::npos) ? std::string_view() : S.substr(At + Separator.size());
  }
  // Each pass drops one field and its separator, and a missing separator empties the view. Field 2
  // of "a;b;c" is "b"; field 4 is empty.
  return std::string(S.substr(0, Next(S)));
}

}  // namespace

std::string GetToken(const std::string& S, int N, char Separator) {
  return NthField(S, N, std::string_view(&Separator, 1));
}

std::string GetTokenStr(int N, const std::string& S, const std::string& Separator) {
  return NthField(S, N, Separator);
}

bool StartsText(const std::string& S, const std::string& Prefix) {
  if (S.size() < Prefix.size()) return false;
  auto Upper = [](char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; };
  for (size_t I = 0; I < Prefix.size(); ++I)
    if (Upper(S[I]) != Upper(Prefix[I])) return false;
  return true;
}

namespace {

// Every occurrence of From, scanning from the left, replaced by To.
std::string ReplaceAll(const std::string& S, const std::string& From, const std::string& To) {
  std::string Result;
  size_t Start = 0;
  // From must not be empty, or find would keep returning Start; both callers rule that out.
  // Matches never overlap.
  for (size_t At = S.find(From); At != std::string::npos; At = S.find(From, Start)) {
    Result.append(S, Start, At - Start).append(To);
    Start = At + From.size();
  }
  return Result.append(S, Start, std::string::npos);
}

}  // namespace

std::string CollapseRepeats(const std::string& S, const std::string& Sub) {
  if (Sub.empty()) return S;
  // One pass can leave new doubles, so it repeats: "a,,,b" becomes "a,,b", then "a,b".
  const std::string Doubled = Sub + Sub;
  std::string Result = S;
  while (Result.find(Doubled) != std::string::npos) Result = ReplaceAll(Result, Doubled, Sub);
  return Result;
}

int CountOccurrences(const std::string& Sub, const std::string& S) {
  if (Sub.empty() || S.empty()) return 0;
  // Counts non-overlapping matches by the length they remove: "aaa" with "aa" loses 2 characters,
  // giving 1.
  return static_cast<int>((S.size() - ReplaceAll(S, Sub, "").size()) / Sub.size());
}

std::string IfThenStr(bool Condition, const std::string& A, const std::string& B) {
  return Condition ? A : B;
}
