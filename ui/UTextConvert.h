#pragma once
// Device texts are single-byte (Latin-1) strings; the windows show QStrings. The program's message
// texts break lines with "\r" (or "\r\n"), which Qt's labels and boxes need as "\n".

#include <QLocale>
#include <QString>
#include <string>

inline QString Latin1(const std::string& Text) {
  return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size()));
}

inline std::string FromLatin1(const QString& Text) { return Text.toLatin1().toStdString(); }

inline QString WithLineBreaks(QString Text) {
  return Text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Fixed-point text with Decimals digits after the locale's decimal separator and no digit
// grouping (a C locale would otherwise give "1,235.000").
inline QString FixedText(double Value, int Decimals) {
  QLocale Locale = QLocale::system();
  Locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return Locale.toString(Value, 'f', Decimals);
}
