/*
 * Declares stateless helpers for cutting, searching, splitting, comparing and counting in
 * std::string. Every one takes its inputs by value or const reference and leaves them unchanged.
 */
#pragma once
// Small text routines. Characters are single bytes; positions count from 1.

#include <string>

std::string RightStr(const std::string& S, int N);
int PosFrom(const std::string& Sub, const std::string& S, int Offset);
std::string GetToken(const std::string& S, int N, char Separator);
std::string GetTokenStr(int N, const std::string& S, const std::string& Separator);
bool StartsText(const std::string& S, const std::string& Prefix);
std::string CollapseRepeats(const std::string& S, const std::string& Sub);
int CountOccurrences(const std::string& Sub, const std::string& S);
std::string IfThenStr(bool Condition, const std::string& A, const std::string& B);
