// Settings of the main window: the INI file, the registry values, the menus that store them and
// the stored window positions.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include "MainWindowTestSupport.h"
#include "WindowTestMain.h"
#include "ui/UFormMain.h"
#include "ui/UIniFile.h"
#include "ui/URegistryTool.h"

namespace {

// Fixture that clears the stored settings before each test. Each window it creates reads its INI
// file from the fixture's own temporary folder.
class MainWindowSettings : public testing::Test {
 protected:
  void SetUp() override { ClearSettings(); }

  QString IniFile(const QByteArray& Content) {
    // The file name is the same in every call, so a second IniFile in one test overwrites the
    // first content.
    const QString Name = FFolder.filePath("TalvorVeltrano.ini");
    WriteTextFile(Name, Content);
    return Name;
  }

  std::unique_ptr<TFormMain> Create(const QString& Ini) {
    return std::make_unique<TFormMain>(nullptr, std::chrono::milliseconds(0), Ini);
  }

  QTemporaryDir FFolder;
};

// The INI reader follows these rules. Section and key names ignore case and surrounding spaces.
// "0x5" reads as 5. The value runs from "=" to the end of the line, so a ";" is kept as text.
// Surrounding quotes are removed but the spaces inside them kept. An empty value gives "" rather
// than the default. A line starting with ";" is a comment. The first of two equal keys wins, and
// the same key in another section is not seen. A value that is no number gives the default,
// negatives are read, and a missing file gives every default.
TEST(IniFile, ReadsByWindowsRules) {
  QTemporaryDir Folder;
  const QString Name = Folder.filePath("a.ini");
  WriteTextFile(Name,
                "; comment\r\n[other]\r\nKey=wrong\r\n[Settings]\r\n"
                "  numberofattempts = 0x5 \r\nSep=;\r\nQuoted=\" a,b \"\r\nEmpty=\r\n"
                ";Commented=1\r\nKey=first\r\nKey=second\r\nBad=abc\r\nNeg=-2\r\n");
  const TIniFile Ini(Name);
  EXPECT_EQ(Ini.ReadInteger("SETTINGS", "NumberOfAttempts", 3), 5);
  EXPECT_EQ(Ini.ReadString("Settings", "Sep", ""), ";");
  EXPECT_EQ(Ini.ReadString("Settings", "Quoted", ""), " a,b ");
  EXPECT_EQ(Ini.ReadString("Settings", "Empty", "default"), "");
  EXPECT_EQ(Ini.ReadString("Settings", "Commented", "default"), "default");
  EXPECT_EQ(Ini.ReadString("Settings", "Key", ""), "first");
  EXPECT_EQ(Ini.ReadString("Settings", "Missing", "default"), "default");
  EXPECT_EQ(Ini.ReadInteger("Settings", "Bad", 3), 3);
  EXPECT_EQ(Ini.ReadInteger("Settings", "Neg", 3), -2);
  EXPECT_EQ(TIniFile(Folder.filePath("missing.ini")).ReadString("Settings", "Key", "d"), "d");
}

// A non-empty FilePrefix gains a trailing space and an empty one stays empty. A count that is no
// number falls back to 3 silently. A count below 1 falls back to 3 and shows one box. A UTF-8
// byte-order mark before the first section is ignored.
TEST_F(MainWindowSettings, NumberOfAttemptsAndFilePrefixFromTheIniFile) {
  struct Case {
    const char* Ini;
    int Attempts;
    const char* Prefix;
    bool InfoBox;
  };
  const Case Cases[] = {
      {"", 3, "HART-Dev ", false},
      {"[Settings]\r\nNumberOfAttempts=0x5\r\nFilePrefix=Tank\r\n", 5, "Tank ", false},
      {"[Settings]\r\nNumberOfAttempts=abc\r\nFilePrefix=\r\n", 3, "", false},
      {"[Settings]\r\nNumberOfAttempts=0\r\n", 3, "HART-Dev ", true},
      {"[Settings]\r\nNumberOfAttempts=-1\r\n", 3, "HART-Dev ", true},
      {"[Settings]\r\nNumberOfAttempts=1\r\n", 1, "HART-Dev ", false},
      // Saved by a Windows editor: the byte-order mark before the first section.
      {"\xEF\xBB\xBF[Settings]\r\nNumberOfAttempts=0x5\r\nFilePrefix=Tank\r\n", 5, "Tank ", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Ini);
    TBoxAnswerer Boxes;
    auto Form = Create(IniFile(C.Ini));
    EXPECT_EQ(Form->FNumberOfAttempts, C.Attempts);
    EXPECT_EQ(Form->FFilePrefix, C.Prefix);
    if (C.InfoBox) {
      ASSERT_EQ(Boxes.Texts.size(), 1);
      EXPECT_EQ(Boxes.Texts[0],
                "\"NumberOfAttempts\" in Section \"Settings\" less than 1.\nDefault value 3 will "
                "be set.");
      EXPECT_EQ(Boxes.Captions[0], "Veltrano - Ini-File");
    } else {
      EXPECT_TRUE(Boxes.Texts.isEmpty());
    }
  }
}

TEST_F(MainWindowSettings, DomainShowsTheDeveloperOrProductionButton) {
  struct Case {
    const char* Domain;
    bool DirectCMD;
    bool TestDevice;
  };
  // The domain must match exactly, including case: "dev" shows the direct-command button, "prod"
  // the test-device button, and any other value shows neither.
  for (const Case C :
       {Case{"dev", true, false}, Case{"prod", false, true}, Case{"Dev", false, false},
        Case{"", false, false}, Case{"other", false, false}}) {
    auto Form = Create(IniFile(QByteArray("[Talvor]\r\ndomain=") + C.Domain + "\r\n"));
    EXPECT_EQ(!Form->ButtonDirectCMD->isHidden(), C.DirectCMD) << C.Domain;
    EXPECT_EQ(!Form->ButtonTestDevice->isHidden(), C.TestDevice) << C.Domain;
  }
}

TEST_F(MainWindowSettings, StoredAutoRefreshChoosesTheMenuItemAndIsWrittenBack) {
  struct Case {
    const char* Stored;
    const char* Checked;
    int Interval;
    const char* StoredAfter;
  };
  // The stored seconds choose the menu item, and the timer interval is seconds times 1000. An
  // unknown count such as 7 checks Disabled and stops the timer, but is written back unchanged.
  // "x" reads as 0 and is written back as "0".
  const Case Cases[] = {{"10", "MenuSettingsAutoRefreshSec10", 10000, "10"},
                        {"5", "MenuSettingsAutoRefreshSec5", 5000, "5"},
                        {"30", "MenuSettingsAutoRefreshSec30", 30000, "30"},
                        {"0", "MenuSettingsAutoRefreshDisabled", 0, "0"},
                        {"7", "MenuSettingsAutoRefreshDisabled", -1, "7"},
                        {"x", "MenuSettingsAutoRefreshDisabled", 0, "0"}};  // reads as 0
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Stored);
    StoreSetting("Settings/AutoRefresh", C.Stored);
    auto Form = Create(IniFile(""));
    for (QAction* Item : Form->MenuSettingsAutoRefresh->actions())
      EXPECT_EQ(Item->isChecked(), Item->objectName() == C.Checked)
          << Item->objectName().toStdString();
    EXPECT_EQ(Form->FAutoRefreshDisabled, C.Interval <= 0);
    EXPECT_EQ(Form->TimerRefresh->isActive(), C.Interval > 0);
    // An Interval of -1 marks the case whose timer interval is left unchecked.
    if (C.Interval >= 0) {
      EXPECT_EQ(Form->TimerRefresh->interval(), C.Interval);
    }
    EXPECT_EQ(StoredSetting("Settings/AutoRefresh"), C.StoredAfter);
  }
}

TEST_F(MainWindowSettings, AutoRefreshMenuStoresTheChosenSeconds) {
  auto Form = Create(IniFile(""));
  // Choosing a menu item stores the seconds at once. Choosing Disabled stops the timer and stores
  // "0".
  Form->MenuSettingsAutoRefreshSec30->trigger();
  EXPECT_TRUE(Form->MenuSettingsAutoRefreshSec30->isChecked());
  EXPECT_FALSE(Form->MenuSettingsAutoRefreshDisabled->isChecked());
  EXPECT_TRUE(Form->TimerRefresh->isActive());
  EXPECT_FALSE(Form->FAutoRefreshDisabled);
  EXPECT_EQ(StoredSetting("Settings/AutoRefresh"), "30");
  Form->MenuSettingsAutoRefreshDisabled->trigger();
  EXPECT_FALSE(Form->TimerRefresh->isActive());
  EXPECT_TRUE(Form->FAutoRefreshDisabled);
  EXPECT_EQ(StoredSetting("Settings/AutoRefresh"), "0");
}

// Only "1" turns multidrop on; "2" counts as off. Each toggle of the menu stores the new state and
// swaps the Rescan item's caption between "Rescan" and "Life List".
TEST_F(MainWindowSettings, MultidropFromTheRegistryAndItsMenu) {
  StoreSetting("Settings/Multidrop", "1");
  auto Form = Create(IniFile(""));
  EXPECT_TRUE(Form->FMultidrop);
  EXPECT_TRUE(Form->MenuSettingsMultiDrop->isChecked());
  Form->MenuSettingsMultiDrop->trigger();
  EXPECT_FALSE(Form->FMultidrop);
  EXPECT_EQ(Form->MenuRescan->text(), "Rescan");
  EXPECT_EQ(StoredSetting("Settings/Multidrop"), "0");
  Form->MenuSettingsMultiDrop->trigger();
  EXPECT_TRUE(Form->FMultidrop);
  EXPECT_EQ(Form->MenuRescan->text(), "Life List");
  EXPECT_EQ(StoredSetting("Settings/Multidrop"), "1");

  StoreSetting("Settings/Multidrop", "2");
  EXPECT_FALSE(Create(IniFile(""))->FMultidrop);
}

// A line typed without "=" that no read parses before the start writes "AutoRefresh" back: the
// window opens with one message, and the user's lines are kept beside the file.
TEST_F(MainWindowSettings, DamagedSettingsFileGivesOneMessageAndKeepsTheUsersLines) {
  // The settings file sits at the path that TRegistryTool gives for this key, and a file it cannot
  // read whole is copied beside it with ".unreadable" added.
  const QString File =
      QString::fromStdString(TRegistryTool("\\Software\\Talvor\\Veltrano").FileName());
  const QString Copy = File + ".unreadable";
  // The first line has no "=". The stored Multidrop is still read, and AutoRefresh is still
  // written as "0". The window shows one box naming both the file and the copy, and the copy holds
  // the original bytes.
  const QByteArray Bytes = "COM5 /dev/ttyUSB0\n[Settings]\nMultidrop=1\n";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(File).absolutePath()));
  WriteTextFile(File, Bytes);
  TBoxAnswerer Boxes;
  auto Form = Create(IniFile(""));
  EXPECT_TRUE(Form->FMultidrop);
  EXPECT_EQ(StoredSetting("Settings/AutoRefresh"), "0");
  ASSERT_EQ(Boxes.Texts.size(), 1) << Boxes.Texts.join("|").toStdString();
  EXPECT_TRUE(Boxes.Texts[0].contains(File) && Boxes.Texts[0].contains(Copy))
      << Boxes.Texts[0].toStdString();
  QFile Kept(Copy);
  ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(Kept.readAll(), Bytes);
  // A later store succeeds and shows no second box.
  Form->MenuSettingsMultiDrop->trigger();
  EXPECT_EQ(StoredSetting("Settings/Multidrop"), "0");
  EXPECT_EQ(Boxes.Texts.size(), 1);
  // The copy lies outside the test's temporary folders, so it is removed here.
  QFile::remove(Copy);
}

// Checks the menu titles and items in order and the window's state before any device is found. The
// pages, Refresh and Save are disabled, and the diagnostics timer is stopped with its 2000 ms
// interval.
TEST_F(MainWindowSettings, MenusInTheirOrder) {
  auto Form = Create(IniFile(""));
  QStringList Titles;
  for (QAction* Menu : Form->MainMenu->actions()) Titles << Menu->text();
  EXPECT_EQ(Titles, QStringList({"Program", "Device", "Settings", "?"}));
  QStringList Program;
  for (QAction* Item : Form->MenuProgram->actions())
    if (!Item->isSeparator()) Program << Item->text();
  EXPECT_EQ(Program, QStringList({"Load Config...", "Save Config As...", "Exit"}));
  EXPECT_EQ(Form->MenuRescan->text(), "Rescan");
  EXPECT_EQ(Form->MenuPortSelection->text(), "COM Port");
  EXPECT_EQ(Form->About->text(), "About...");
  EXPECT_EQ(Form->LMDStatusPanel1->text(), "Talvor Veltrano");
  EXPECT_FALSE(Form->PageControl->isEnabled());
  EXPECT_FALSE(Form->ButtonRefresh->isEnabled());
  EXPECT_FALSE(Form->ButtonSave->isEnabled());
  EXPECT_FALSE(Form->TimerDiagnostics->isActive());
  EXPECT_EQ(Form->TimerDiagnostics->interval(), 2000);
  // The fixed sizes: the central widget is 485 wide, and its height plus the status bar adds up to
  // 354.
  EXPECT_EQ(Form->centralWidget()->width(), 485);
  EXPECT_EQ(Form->centralWidget()->height() + Form->LMDStatusBar->height(), 354);
}

}  // namespace
