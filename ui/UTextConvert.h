#pragma once
// Device texts are single-byte (Latin-1) strings; the windows show QStrings. The program's message
// texts break lines with "\r" (or "\r\n"), which Qt's labels and boxes need as "\n".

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
