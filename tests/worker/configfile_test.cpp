// The configuration file on disk: a write lands whole or not at all; reading takes any bytes.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "hart/Exceptions.h"
#include "worker/UConfigFile.h"

namespace {

using namespace std::string_literals;

// Each test gets its own temporary folder FDir, so file names can repeat across tests. Put and Get
// handle raw bytes through QFile, and Lines reads only through ConfigFile::TReader.
class ConfigFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* Name) const { return FDir.filePath(Name).toStdString(); }
  // An ASSERT_TRUE inside this void helper returns only from Put, so a failed open also fails the
  // test but lets the test body run on.
  void Put(const char* Name, const QByteArray& Bytes) {
    QFile File(FDir.filePath(Name));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
  }
  // "(missing)" makes a file that cannot be opened fail any comparison with a readable value,
  // instead of looking like an empty file.
  QByteArray Get(const char* Name) const {
    QFile File(FDir.filePath(Name));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("(missing)");
  }
  // Next is called until it returns false; a line it flags TooLong is recorded as "(too long)"
  // rather than its text, so a test sees where a line was cut.
  std::vector<std::string> Lines(const char* Name) {
    ConfigFile::TReader Reader(Path(Name));
    std::vector<std::string> Result;
    std::string Line;
    bool TooLong = false;
    while (Reader.Next(Line, TooLong)) Result.push_back(TooLong ? "(too long)" : Line);
    return Result;
  }
  QTemporaryDir FDir;
};

TEST_F(ConfigFileTest, WrittenLinesReplaceTheOldFileOnlyWhenCommitted) {
  Put("a.csv", "old content\r\n");
  {
    ConfigFile::TWriter Writer(Path("a.csv"));
    Writer.Line("Tag;LT-101");
    Writer.Write("half ");
    EXPECT_EQ(Get("a.csv"), "old content\r\n") << "nothing replaced while writing";
  }  // a write that never finishes leaves the old file
  EXPECT_EQ(Get("a.csv"), "old content\r\n");
  // Only a.csv may remain, so the abandoned write left no other file in the folder.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{"a.csv"}) << "no leftovers";

  ConfigFile::TWriter Writer(Path("a.csv"));
  // The literal is split after "\xB0" because "\xB0C" would be read as one hex escape, C being a
  // hex digit. Line adds CR LF and Write adds nothing, so the file ends "C\r\nfertig".
  Writer.Line(
      "Unit;1.000 \xB0"
      "C");
  Writer.Write("fertig");
  Writer.Commit();
  EXPECT_EQ(Get("a.csv"),
            "Unit;1.000 \xB0"
            "C\r\nfertig");
}

TEST_F(ConfigFileTest, NamesTheFileThatCannotBeCreatedOrOpened) {
  const std::string Missing = Path("no/such/dir.csv");
  try {
    ConfigFile::TWriter Writer(Missing);
    FAIL() << "created";
  } catch (const Exception& E) {
    // The message names the path on its own line, after CR LF and two blanks.
    EXPECT_EQ(E.Message(), "Error upon creating the file:\r\n  " + Missing);
  }
  try {
    ConfigFile::TReader Reader(Missing);
    FAIL() << "opened";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), "Error upon opening the file:\r\n  " + Missing);
  }
}

TEST_F(ConfigFileTest, ReadsLinesEndedByCrLfLfOrCrAndCutsOverlongOnes) {
  // c_str stops at the embedded zero, so "bytes" never reaches the file and "last" is a final line
  // with no line end. The empty line between two CR LF pairs reads as "".
  Put("a.csv",
      "one\r\ntwo\nthree\rfour\r\n\r\n" + QByteArray(5000, 'x') + "\nlast\0bytes"s.c_str());
  // The length 7 is given so the embedded zero is written. The reader keeps the zero byte and the
  // bytes above 0x7F unchanged.
  Put("b.csv", QByteArray("a\0b\r\n\xFF\xFE", 7));
  Put("empty.csv", "");
  EXPECT_EQ(Lines("a.csv"),
            (std::vector<std::string>{"one", "two", "three", "four", "", "(too long)", "last"}));
  EXPECT_EQ(Lines("b.csv"), (std::vector<std::string>{"a\0b"s, "\xFF\xFE"}));
  EXPECT_TRUE(Lines("empty.csv").empty());
}

TEST_F(ConfigFileTest, RefusesAFileTooLargeForAConfiguration) {
  // One byte past kMaxFileSize is refused when the reader is made, before any line is read.
  Put("huge.csv", QByteArray(ConfigFile::kMaxFileSize + 1, '\n'));
  EXPECT_THROW(ConfigFile::TReader(Path("huge.csv")), Exception);
}

TEST_F(ConfigFileTest, RefusesASeparatorThatIsEmptyOrPartOfAKey) {
  EXPECT_NO_THROW(ConfigFile::CheckSeparator(";"));
  EXPECT_NO_THROW(ConfigFile::CheckSeparator("=>"));
  for (const char* Bad : {"", " ", ".", "-", "v", "E", "Mode"})
    EXPECT_THROW(ConfigFile::CheckSeparator(Bad), Exception) << '"' << Bad << '"';
}

}  // namespace
