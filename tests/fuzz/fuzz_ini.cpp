// Reads arbitrary bytes as the program's INI file and looks up every setting the program reads.

#include <unistd.h>

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "ui/UIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // In memory: rewriting a file on disk this often would wait for the disk.
  static const QString Path =
      QStringLiteral("/dev/shm/veltrano-fuzz-ini-%1.ini").arg(static_cast<qint64>(getpid()));
  {
    QFile File(Path);
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    File.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size));
  }
  const TIniFile Ini(Path);
  Ini.ReadInteger("Settings", "NumberOfAttempts", 3);
  Ini.ReadString("Settings", "FilePrefix", "HART-Dev");
  Ini.ReadString("Settings", "ConfigSeparator", ";");
  Ini.ReadString("Talvor", "domain", "");
  return 0;
}
