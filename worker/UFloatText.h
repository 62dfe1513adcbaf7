#pragma once
// Numbers as the jobs show and read them: floats with the locale's decimal separator and no group
// separators, integers as signed 32-bit values.

#include <cstdint>
#include <string>

// Value in fixed notation with Decimals decimals; beyond 16 significant digits in front of the
// decimal point, scientific notation.
std::string FixedText(double Value, int Decimals);
// The text (blanks around it ignored) as a float; false when it is no number or no finite float.
bool TextToFloat(const std::string& Text, float& Value);
// The text as a signed 32-bit integer (an optional "+" first); anything else raises EConvertError
// "'<text>' is not a valid integer value".
int32_t IntegerOfText(const std::string& Text);
