/*
 * Loads the whole file into lines once and answers each read by scanning those lines from the top,
 * so the first matching key in the first matching section wins.
 */
#include "ui/UIniFile.h"

#include <QFile>

TIniFile::TIniFile(const QString& FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) return;
  QByteArray Text = File.readAll();
  // A Windows editor starts the file with the UTF-8 byte-order mark; it is no part of the text.
  if (Text.startsWith("\xEF\xBB\xBF")) Text.remove(0, 3);
  // Single-byte text; CR LF or LF line ends.
  FLines = QString::fromLatin1(Text).split('\n');
}

QString TIniFile::ReadString(const QString& Section, const QString& Key,
                             const QString& Default) const {
  bool InSection = false;
  for (const QString& Raw : FLines) {
    // Trimming also removes the CR that a CR LF line keeps after the split at LF.
    const QString Line = Raw.trimmed();
    if (Line.startsWith('[')) {
      const int End = Line.indexOf(']');
      // A header without a closing "]", such as "[Main", ends the current section without opening
      // another.
      InSection =
          End > 0 && Line.mid(1, End - 1).trimmed().compare(Section, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (!InSection || Line.startsWith(';')) continue;
    const int Equals = Line.indexOf('=');
    if (Equals < 0 || Line.left(Equals).trimmed().compare(Key, Qt::CaseInsensitive) != 0) continue;
    QString Value = Line.mid(Equals + 1).trimmed();
    // Example: "abc" in double quotes reads as abc, while a quote at one end only stays part of
    // the value.
    if (Value.size() >= 2 && ((Value.front() == '"' && Value.back() == '"') ||
                              (Value.front() == '\'' && Value.back() == '\'')))
      Value = Value.mid(1, Value.size() - 2);
    return Value;
  }
  return Default;
}

int TIniFile::ReadInteger(const QString& Section, const QString& Key, int Default) const {
  // A missing key comes back empty, which fails both conversions and yields Default; "0x1F" gives
  // 31.
  const QString Text = ReadString(Section, Key, QString());
  bool Ok = false;
  int Value = 0;
  if (Text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    Value = Text.mid(2).toInt(&Ok, 16);
  else
    Value = Text.toInt(&Ok, 10);
  return Ok ? Value : Default;
}
