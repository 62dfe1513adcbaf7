#pragma once
// Read-only access to an INI file by the Windows rules: sections and keys match without regard
// to letter case, the first match wins, blanks around a value are dropped and so is one pair of
// enclosing quotes; a line starting with ";" is a comment; a leading UTF-8 byte-order mark is
// skipped. Nothing else is interpreted (a "," or a ";" inside a value is part of it).

#include <QString>
#include <QStringList>

class TIniFile {
 public:
  // A missing or unreadable file reads as empty.
  explicit TIniFile(const QString& FileName);

  QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
  // A whole number, decimal or hexadecimal with a leading "0x"; anything else gives Default.
  int ReadInteger(const QString& Section, const QString& Key, int Default) const;

 private:
  QStringList FLines;
};
