/*
 * Converts numbers to and from text: floats through the system QLocale, with no group separators
 * in either direction, and integers through std::from_chars, which ignores the locale.
 */
#include "worker/UFloatText.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>

#include "hart/Exceptions.h"
#include "ui/UTextConvert.h"

std::string FixedText(double Value, int Decimals) {
  QLocale Locale = QLocale::system();
  Locale.setNumberOptions(QLocale::OmitGroupSeparator);
  // Magnitudes from 1e16 up switch to scientific notation with 15 decimals; infinities and NaN
  // take the fixed path.
  if (std::isfinite(Value) && std::fabs(Value) >= 1e16)
    return FromLatin1(Locale.toString(Value, 'E', 15));
  return FromLatin1(Locale.toString(Value, 'f', Decimals));
}

bool TextToFloat(const std::string& Text, float& Value) {
  QLocale Locale = QLocale::system();
  Locale.setNumberOptions(QLocale::RejectGroupSeparator);
  bool Ok = false;
  const double Number = Locale.toDouble(Latin1(Text).trimmed(), &Ok);
  if (!Ok || !std::isfinite(Number) || std::fabs(Number) > std::numeric_limits<float>::max())
    return false;
  Value = static_cast<float>(Number);
  return true;
}

int32_t IntegerOfText(const std::string& Text) {
  // std::from_chars refuses a leading '+', so it is dropped; a text of only "+" is then empty and
  // refused.
  const std::string Digits = !Text.empty() && Text[0] == '+' ? Text.substr(1) : Text;
  int32_t Value = 0;
  const char* End = Digits.data() + Digits.size();
  const auto [Ptr, Error] = std::from_chars(Digits.data(), End, Value);
  if (Digits.empty() || Error != std::errc() || Ptr != End)
    throw EConvertError("'" + Text + "' is not a valid integer value");
  return Value;
}
