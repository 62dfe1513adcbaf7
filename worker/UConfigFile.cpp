/*
 * Writes and reads device configuration files as single-byte text. A TWriter fills a QSaveFile and
 * puts it under the file's name only on Commit. A TReader loads the whole file in its constructor
 * and then hands it out line by line through Next, keeping its place in FPos. CheckSeparator tests
 * a separator against every key in kKeys.
 */
#include "worker/UConfigFile.h"

#include <QLocale>
#include <QString>

#include "hart/Exceptions.h"

namespace ConfigFile {

namespace {

// Every key the file holds, the status lines' included.
const char* const kKeys[] = {"SaveDate",
                             "Manufacturer ID",
                             "Device Code",
                             "Device ID",
                             "Universal Cmd. Rev.",
                             "Device Rev.",
                             "Firmware Rev.",
                             "Hardware Rev.",
                             "Polling Address",
                             "Loop Current Mode",
                             "Tag",
                             "Long Tag",
                             "Descriptor",
                             "Message",
                             "Date",
                             "Final Assem. No.",
                             "Sensor Upper Range",
                             "Sensor Lower Range",
                             "PV Upper Range",
                             "PV Lower Range",
                             "PV Alarm Selection",
                             "DV0 Unit",
                             "DV0 Offset",
                             "DV0 Damping",
                             "DV1 Unit",
                             "DV1 Offset",
                             "DV1 Damping",
                             "DV2 Unit",
                             "DV3 Unit",
                             "PV",
                             "SV",
                             "TV",
                             "QV",
                             "Protection Mode",
                             "DV1 enabled",
                             "DV3 enabled",
                             "Success",
                             "Cold Start",
                             "Configuration Changed",
                             "Device Malfunction",
                             "Primary Variable Out Of Limits",
                             "Non-Primary Variable Out Of Limits",
                             "Loop Current Fixed",
                             "Loop Current Saturated",
                             "More Status Available",
                             "HART Parameter Error",
                             "Measurement Error",
                             "Transmitter Parameter Error",
                             "Error Counter Error",
                             "Low Voltage Error",
                             "Dry Warning"};

// File names arrive in the local 8-bit encoding.
QString Path(const std::string& FileName) { return QString::fromLocal8Bit(FileName); }

}  // namespace

// Only the first character of the locale's separator is kept.
char DecimalPoint() { return QLocale::system().decimalPoint().at(0).toLatin1(); }

void CheckSeparator(const std::string& Separator) {
  if (Separator.empty())
    throw Exception(
        "The configuration file separator is empty.\r\rSet \"ConfigSeparator\" in the INI file.");
  // Example: the separator "." is refused because "Universal Cmd. Rev." holds it, and a blank is
  // refused because "Manufacturer ID" holds one.
  for (const std::string Key : kKeys) {
    // Keys are matched without regard to letter case, so the separator is too.
    const QString Lower = QString::fromLatin1(Key).toLower();
    // Both sides are lower-cased, so "dv" clashes with "DV0 Unit" although the letters differ in
    // case.
    if (Lower.contains(QString::fromLatin1(Separator).toLower()))
      throw Exception("The configuration file separator \"" + Separator +
                      "\" occurs in the key \"" + Key +
                      "\".\r\rSet another \"ConfigSeparator\" in the INI file.");
  }
}

TWriter::TWriter(const std::string& FileName) : FFileName(FileName), FFile(Path(FileName)) {
  if (!FFile.open(QIODevice::WriteOnly))
    throw Exception("Error upon creating the file:\r\n  " + FileName);
}

void TWriter::Write(const std::string& Text) {
  // A write that takes fewer bytes than it was given raises at once.
  if (FFile.write(Text.data(), static_cast<qint64>(Text.size())) !=
      static_cast<qint64>(Text.size()))
    throw Exception("Error upon writing the file:\r\n  " + FFileName);
}

void TWriter::Commit() {
  // commit also fails after any earlier write error, and then drops the file beside the target, so
  // the old file stays.
  if (!FFile.commit()) throw Exception("Error upon writing the file:\r\n  " + FFileName);
}

TReader::TReader(const std::string& FileName) {
  QFile File(Path(FileName));
  if (!File.open(QIODevice::ReadOnly))
    throw Exception("Error upon opening the file:\r\n  " + FileName);
  // The size is checked before any reading, so an oversized file is refused without being loaded.
  if (File.size() > kMaxFileSize)
    throw Exception("The file is too large for a device configuration file (more than " +
                    std::to_string(kMaxFileSize) + " bytes):\r\n  " + FileName);
  // Reading one byte past the limit catches a file that grew after the size check; such a read
  // exceeds kMaxFileSize and raises below.
  FText = File.read(kMaxFileSize + 1);
  if (File.error() != QFileDevice::NoError || FText.size() > kMaxFileSize)
    throw Exception("Error upon reading the file:\r\n  " + FileName);
}

bool TReader::Next(std::string& Line, bool& TooLong) {
  // An empty file, or a call after the last line, gives false at once.
  if (FPos >= FText.size()) return false;
  qsizetype End = FPos;
  while (End < FText.size() && FText[End] != '\r' && FText[End] != '\n') ++End;
  const qsizetype Length = End - FPos;
  // Example: a line of 5000 bytes sets TooLong and puts its first 4096 bytes in Line.
  TooLong = static_cast<size_t>(Length) > kMaxLineLength;
  Line.assign(FText.constData() + FPos,
              static_cast<size_t>(TooLong ? static_cast<qsizetype>(kMaxLineLength) : Length));
  // The position moves past the whole line, not only the part copied, so the next call starts at
  // the following line.
  FPos = End;
  // A last line without an end is still returned, and the next call then gives false.
  if (FPos == FText.size()) return true;
  // CR LF, LF and CR each end a line.
  if (FText[FPos++] == '\r' && FPos < FText.size() && FText[FPos] == '\n') ++FPos;
  return true;
}

}  // namespace ConfigFile
