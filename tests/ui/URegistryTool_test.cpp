/*
 * Checks the settings store that maps a registry-style base path onto a QSettings INI file under
 * XDG_CONFIG_HOME, named after the path's last two parts. It covers string reads and writes with
 * defaults, strict integer reads, pinned ports, calls from several threads, damaged files copied
 * aside before a write, failing writes, and the form-position helpers that use the global
 * RegistryTool. StoredText opens the Talvor/Veltrano file directly to see what was stored.
 */
#include "ui/URegistryTool.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <thread>
#include <vector>

#include "WindowTestMain.h"
#include "hart/Exceptions.h"

namespace {

const std::string kBase = "\\Software\\Talvor\\Veltrano";

QString StoredText(const QString& Key) {
  return QSettings("Talvor", "Veltrano").value(Key).toString();
}

void WriteFile(const QString& Name, const QByteArray& Bytes) {
  QFile File(Name);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  File.write(Bytes);
}

TEST(RegistryTool, LivesInTheConfigFolderWithOrWithoutFinalBackslash) {
  TRegistryTool Plain(kBase);
  TRegistryTool Slashed(kBase + "\\");
  // Both spellings end with one trailing backslash and share one file.
  EXPECT_EQ(Plain.BasePath(), kBase + "\\");
  Plain.WriteString("Settings", "COM", "7");
  std::string Value;
  Slashed.ReadString("Settings", "COM", Value, "-1");
  EXPECT_EQ(Value, "7");
  const QString File = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Talvor/Veltrano.conf";
  ASSERT_TRUE(QFile::exists(File));
  QFile Text(File);
  ASSERT_TRUE(Text.open(QIODevice::ReadOnly));
  const QByteArray Content = Text.readAll();
  EXPECT_TRUE(Content.contains("[Settings]")) << Content.constData();
  EXPECT_TRUE(Content.contains("COM=7")) << Content.constData();
}

TEST(RegistryTool, ReadsGiveTheDefaultForMissingEmptyOrNonStringValues) {
  TRegistryTool Tool(kBase);
  Tool.WriteString("Forms", "Empty", "");
  // A QStringList is stored through QSettings directly, so the key holds something other than a
  // string.
  QSettings("Talvor", "Veltrano").setValue("Forms/List", QStringList{"a", "b"});
  struct Case {
    const char* Section;
    const char* Name;
  } Cases[] = {
      {"Forms", "NeverWritten"}, {"NoSuchSection", "COM"}, {"Forms", "Empty"}, {"Forms", "List"}};
  for (const Case& C : Cases) {
    // Starting from "junk" shows that ReadString replaces Value in every case.
    std::string Value = "junk";
    Tool.ReadString(C.Section, C.Name, Value, "dflt");
    EXPECT_EQ(Value, "dflt") << C.Section << "/" << C.Name;
  }
}

TEST(RegistryTool, IntegersAreStoredAsDecimalTextAndReadStrictly) {
  TRegistryTool Tool(kBase);
  Tool.WriteInteger("Settings", "AutoRefresh", 5);
  EXPECT_EQ(StoredText("Settings/AutoRefresh"), "5");
  EXPECT_EQ(Tool.ReadInteger("Settings", "AutoRefresh", 0), 5);
  Tool.WriteInteger("Settings", "COM", -1);
  EXPECT_EQ(StoredText("Settings/COM"), "-1");

  struct Case {
    const char* Stored;
    int Expected;
  } Cases[] = {{"-1", -1}, {"30", 30},  {"abc", 42},         {"5x", 42},
               {"", 42},   {"0x5", 42}, {"99999999999", 42}, {"1.5", 42}};
  // Only whole decimal text within int range is read: "99999999999" is too large for int, and hex,
  // fractions, trailing letters and the empty string all give the default 42.
  for (const Case& C : Cases) {
    Tool.WriteString("Settings", "Number", C.Stored);
    EXPECT_EQ(Tool.ReadInteger("Settings", "Number", 42), C.Expected) << '"' << C.Stored << '"';
  }
  EXPECT_EQ(Tool.ReadInteger("Settings", "Missing", 42), 42);
}

TEST(RegistryTool, ValuesKeepTextExactly) {
  TRegistryTool Tool(kBase);
  // Semicolons, commas, backslashes, surrounding spaces and non-ASCII letters must all survive the
  // round trip unchanged.
  const std::string Texts[] = {"/home/tech/configs/HART-Dev 12;34.csv", "a, b", "C:\\x\\y.csv",
                               "  padded  ", "ümlaut.csv"};
  for (const std::string& Text : Texts) {
    Tool.WriteString("Forms", "SaveConfigDialog.File", Text);
    std::string Value;
    Tool.ReadString("Forms", "SaveConfigDialog.File", Value, "");
    EXPECT_EQ(Value, Text);
  }
}

TEST(RegistryTool, PinnedPortsAreTheNonEmptyComEntriesOfSectionPorts) {
  TRegistryTool Tool("\\Software\\Talvor\\Pinned");
  Tool.WriteString("Ports", "COM3", "/dev/pts/7");
  Tool.WriteString("Ports", "COM20", "/tmp/modem");
  Tool.WriteString("Ports", "COM21", "/dev/pts/9");
  Tool.WriteString("Ports", "COM5", "");
  // COM5 is empty and COM4 sits in Settings rather than Ports; neither is returned.
  Tool.WriteString("Settings", "COM4", "/dev/pts/8");
  EXPECT_EQ(Tool.ReadPinnedPorts(),
            (std::map<int, std::string>{{3, "/dev/pts/7"}, {20, "/tmp/modem"}}));
}

// The worker stores "COM" while the user-interface thread reads and writes other values.
TEST(RegistryTool, CallsFromSeveralThreadsLoseNothing) {
  // Four threads each write their own key 40 times while reading COM, and this thread writes a
  // third section meanwhile; every key must end at its last value, 39.
  TRegistryTool Tool(kBase);
  constexpr int kRounds = 40;
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&Tool, T] {
      for (int I = 0; I < kRounds; ++I) {
        Tool.WriteInteger("Ports", "Thread" + std::to_string(T), I);
        Tool.ReadInteger("Settings", "COM", -1);
      }
    });
  for (int I = 0; I < kRounds; ++I) Tool.WriteInteger("Forms", "FormMain.Top", I);
  for (std::thread& Thread : Threads) Thread.join();
  for (int T = 0; T < 4; ++T)
    EXPECT_EQ(Tool.ReadInteger("Ports", "Thread" + std::to_string(T), -1), kRounds - 1);
  EXPECT_EQ(Tool.ReadInteger("Forms", "FormMain.Top", -1), kRounds - 1);
}

QByteArray FileBytes(const QString& Name) {
  QFile File(Name);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// A line the user typed without "=" and the like: QSettings reads around them and drops them at
// its next write. Each kind of damage in turn; every broken file gets a copy of its own.
TEST(RegistryTool, FileThatCannotBeReadWholeIsReadAroundAndKeptBeforeTheNextWrite) {
  TRegistryTool Tool("\\Software\\Talvor\\Damaged");
  const QString File = QString::fromStdString(Tool.FileName());
  EXPECT_EQ(File, qEnvironmentVariable("XDG_CONFIG_HOME") + "/Talvor/Damaged.conf");
  EXPECT_EQ(Tool.KeepUnreadableFile(), "");  // no file yet
  const QByteArray Damaged[] = {
      "[Settings]\nAutoRefresh=5\nCOM5 /dev/ttyUSB0\nCOM=3\n",
      "COM5 /dev/ttyUSB0\n[Settings]\nAutoRefresh=5\nCOM=3\n",
      "[Ports]\r\nCOM5 /dev/ttyUSB0\r\n[Settings]\r\nAutoRefresh=5\r\nCOM=3\r\n",
      "[Ports\nCOM5=/dev/ttyUSB0\n[Settings]\nAutoRefresh=5\nCOM=3\n",
  };
  int Number = 0;
  for (const QByteArray& Bytes : Damaged) {
    SCOPED_TRACE(Bytes.constData());
    // The first kind of damage is kept as File.unreadable and later ones as .unreadable.2,
    // .unreadable.3 and so on, because every earlier copy still exists.
    const QString Copy = File + ".unreadable" + (++Number > 1 ? "." + QString::number(Number) : "");
    // The folder need not exist before the first write.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(File).absolutePath()));
    ASSERT_FALSE(QFile::exists(Copy));
    WriteFile(File, Bytes);
    // Read first: QSettings tells only the object that parses the file of the damage.
    EXPECT_EQ(Tool.ReadInteger("Settings", "AutoRefresh", 0), 5);
    // The write succeeds despite the damage and rewrites the file whole.
    EXPECT_NO_THROW(Tool.WriteString("Settings", "COM", "4"));
    EXPECT_EQ(FileBytes(Copy), Bytes);  // kept before the write
    EXPECT_EQ(Tool.ReadInteger("Settings", "COM", -1), 4);
    EXPECT_EQ(Tool.ReadInteger("Settings", "AutoRefresh", 0), 5);
    EXPECT_EQ(Tool.KeepUnreadableFile(), "");  // written anew, the file reads whole
    // The same damage again: its copy is there already.
    WriteFile(File, Bytes);
    // With identical damage and its copy already present, KeepUnreadableFile names that copy and
    // makes no new one.
    EXPECT_EQ(Tool.KeepUnreadableFile(), Copy.toStdString());
    EXPECT_FALSE(QFile::exists(File + ".unreadable." + QString::number(Number + 1)));
  }
}

TEST(RegistryTool, WriteThatLeavesTheValueOutOfTheFileRaises) {
  // A folder where the file should be: present and writable, yet no file can be written there.
  TRegistryTool Tool("\\Software\\Talvor\\Folder");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Tool.FileName())));
  EXPECT_THROW(Tool.WriteString("Settings", "COM", "3"), Exception);
}

TEST(RegistryTool, UnwritableFolderLeavesTheValueUnwrittenWithoutError) {
  const QString Folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Locked";
  ASSERT_TRUE(QDir().mkpath(Folder));
  // Read and search only, so no settings file can be created below it.
  QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  // Root ignores the mode, so the case cannot be shown then.
  if (QFileInfo(Folder).isWritable()) GTEST_SKIP() << "running as root";
  TRegistryTool Tool("\\Software\\Locked\\Veltrano");
  EXPECT_NO_THROW(Tool.WriteString("Settings", "COM", "3"));
  std::string Value;
  Tool.ReadString("Settings", "COM", Value, "-1");
  // The value was not stored anywhere, so the read gives the default.
  EXPECT_EQ(Value, "-1");
  QFile::setPermissions(Folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(FormPosition, StoredPositionsAreGuardedAgainstTheScreenSize) {
  TRegistryTool Tool(kBase);
  RegistryTool = &Tool;
  const QSize Screen = QGuiApplication::primaryScreen()->size();
  const std::string H = std::to_string(Screen.height()), W = std::to_string(Screen.width());
  struct Case {
    std::string Top, Left;
    QPoint Expected;
  } Cases[] = {{"", "", QPoint(150, 100)},         // defaults
               {"20", "30", QPoint(30, 20)},       //
               {H, W, QPoint(150, 100)},           // at the edge: back into view
               {"5000", "-50", QPoint(-50, 100)},  // negative stays
               {"-7", "3000", QPoint(150, -7)}};
  // The arguments 100 and 150 are the default top and left. Each coordinate falls back to its
  // default when empty or not below the screen size in its direction, top against height and left
  // against width; negative values are kept. For example, top 5000 and left -50 give (-50, 100).
  for (const Case& C : Cases) {
    Tool.WriteString("Forms", "FormLoopTest.Top", C.Top);
    Tool.WriteString("Forms", "FormLoopTest.Left", C.Left);
    QWidget Window;
    RestoreFormPosition(Window, "FormLoopTest", 100, 150);
    EXPECT_EQ(Window.pos(), C.Expected) << C.Top << "/" << C.Left;
  }
  QWidget Window;
  Window.move(33, 44);
  // Store writes y as Top and x as Left.
  StoreFormPosition(Window, "FormDirectCommand");
  EXPECT_EQ(StoredText("Forms/FormDirectCommand.Top"), "44");
  EXPECT_EQ(StoredText("Forms/FormDirectCommand.Left"), "33");
  Tool.WriteString("Forms", "FormDirectCommand.Left", "1e3");
  // Unlike ReadInteger, which falls back to a default, position text that is not an integer raises
  // EConvertError.
  EXPECT_THROW(RestoreFormPosition(Window, "FormDirectCommand", 100, 150), EConvertError);
  RegistryTool = nullptr;
}

}  // namespace
