#include "worker/UFloatText.h"

#include <QLocale>
#include <cmath>
#include <limits>

#include "ui/UTextConvert.h"

std::string FixedText(double Value, int Decimals) {
  QLocale Locale = QLocale::system();
  Locale.setNumberOptions(QLocale::OmitGroupSeparator);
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
