#pragma once
// The device configuration file on disk: single-byte text, every line ended by CR LF.
// A file being written lands under its name only when it is whole: the writer fills a file beside
// it and replaces the old one on Commit, so a failed write leaves the old file as it was.

#include <QFile>
#include <QSaveFile>
#include <string>

namespace ConfigFile {

// A file larger than this is no configuration file (one holds a few kilobytes).
constexpr qint64 kMaxFileSize = 1024 * 1024;
// A longer line is refused without being read further.
constexpr size_t kMaxLineLength = 4096;

// The system's decimal separator, with which files hold real numbers.
char DecimalPoint();

// Raises when Separator is empty or occurs in one of the file's keys: such a file could not be
// read back.
void CheckSeparator(const std::string& Separator);

class TWriter {
 public:
  // Raises "Error upon creating the file:\r\n  " and the name when the file cannot be written.
  explicit TWriter(const std::string& FileName);
  void Write(const std::string& Text);
  // The text and CR LF.
  void Line(const std::string& Text) { Write(Text + "\r\n"); }
  // Puts the written lines under the file's name; raises when they could not all be written.
  void Commit();

 private:
  std::string FFileName;
  QSaveFile FFile;
};

class TReader {
 public:
  // Raises "Error upon opening the file:\r\n  " and the name when the file cannot be read, and
  // refuses a file larger than kMaxFileSize.
  explicit TReader(const std::string& FileName);
  // The next line without its end (CR LF, LF or CR); false at the end of the file. TooLong: the
  // line was longer than kMaxLineLength and Line holds only its beginning.
  bool Next(std::string& Line, bool& TooLong);

 private:
  QByteArray FText;
  qsizetype FPos = 0;
};

}  // namespace ConfigFile
