#pragma once
// Floats as the jobs show and read them: the locale's decimal separator, no group separators.

#include <string>

// Value in fixed notation with Decimals decimals; beyond 16 significant digits in front of the
// decimal point, scientific notation.
std::string FixedText(double Value, int Decimals);
// The text (blanks around it ignored) as a float; false when it is no number or no finite float.
bool TextToFloat(const std::string& Text, float& Value);
