// Configuration files: save a transmitter's configuration, load a file into a transmitter, and
// the production test, all through the program's menus and buttons.

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cmath>
#include <sstream>

#include "e2e/ProgramFixture.h"
#include "sim/SimDevice.h"

namespace e2e {
namespace {

// The start of the question shown before every load; `Load` and the separator test both answer it
// with Yes.
const char kLoadQuestion[] = "HART device will be automatically adjusted";

// The command numbers of the requests the line received, in order.
std::vector<int> Commands(const sim::SimLine& Line) {
  // Reads each request frame the simulated line received, in order, and keeps only the command
  // byte. The result can be shorter than the request count.
  std::vector<int> Result;
  for (const std::string& Frame : Line.Requests()) {
    // Leading 0xFF bytes are the frame's preamble. A frame made only of them holds no command and
    // is skipped.
    size_t I = Frame.find_first_not_of('\xFF');
    if (I == std::string::npos) continue;
    // In HART framing, bit 0x80 of the delimiter selects the five-byte long address; otherwise the
    // address is one byte. Example: FF FF 82 then five address bytes then 0D gives I = 2 + 6 = 8,
    // and the command read is 13.
    I += (static_cast<uint8_t>(Frame[I]) & 0x80) ? 6 : 2;  // delimiter and address
    // A frame that ends right after its address adds nothing.
    if (I < Frame.size()) Result.push_back(static_cast<uint8_t>(Frame[I]));
  }
  return Result;
}

// Everything a configuration file can set, as text, so that a difference shows by name.
std::string Loadable(const sim::Settings& S) {
  std::ostringstream Out;
  // Byte fields are cast to int so they print as numbers, not characters. Year is printed as
  // stored, counted from 1900, so 124 stands for 2024.
  Out << "tag " << S.Tag << " | descriptor " << S.Descriptor << " | message " << S.Message
      << " | long tag " << S.LongTag << " | date " << int(S.Day) << '.' << int(S.Month) << '.'
      << int(S.Year) << " | final " << S.FinalAssemblyNumber << " | address "
      << int(S.PollingAddress) << " | loop " << S.LoopCurrentMode << " | range " << S.LowerRange
      << ".." << S.UpperRange << " | alarm " << int(S.AlarmSelection) << " | dynamic";
  // The four dynamic-variable codes in PV, SV, TV, QV order, each naming the device variable
  // mapped to it.
  for (uint8_t Code : S.Dynamic) Out << ' ' << int(Code);
  for (int I = 0; I < 4; ++I) {
    const sim::DeviceVariable& V = S.Variables[I];
    Out << " | DV" << I << " unit " << int(V.Unit) << " offset " << V.Offset << " damping "
        << V.Damping << " enable " << int(V.Enable);
  }
  // Included because a file's "Protection Mode" line can change it.
  Out << " | protected " << S.WriteProtected;
  return Out.str();
}

// A MALVEN transmitter configured away from its defaults in every value a file can set.
sim::Settings Configured(sim::Settings S) {
  S.Tag = "LT-101";
  S.Descriptor = "TANK 4 LEVEL";
  S.Message = "CHECKED 2024";
  S.LongTag = "Tank farm north, tank 4";
  S.Day = 15;
  S.Month = 3;
  // 124 + 1900 = 2024, matching "Date;15.03.2024" in the hand-written file below.
  S.Year = 124;
  S.FinalAssemblyNumber = 99;
  S.LoopCurrentMode = true;
  // Both range ends stay below the 6000 sensor limit that a later test reports.
  S.UpperRange = 3500;
  S.LowerRange = 500;
  S.AlarmSelection = 1;
  // PV=DV0, SV=DV3, TV=DV2, QV=DV1, the same mapping the "every.csv" file spells out.
  S.Dynamic = {0, 3, 2, 1};
  // Offset and damping are set only for DV0 and DV1; an offset line for DV2 is ignored on load.
  S.Variables[0].Offset = 2.5f;
  S.Variables[0].Damping = 3.0f;
  S.Variables[1].Offset = -1.25f;
  S.Variables[1].Damping = 0.5f;
  S.Variables[2].Unit = 33;  // degrees Fahrenheit
  // Enabling DV3 makes a load send an enable command for it.
  S.Variables[3].Enable = 1;
  return S;
}

// Each test gets its own temporary folder `FFiles`, removed with the fixture, so files never leak
// between tests.
class ConfigFileTest : public ProgramTest {
 protected:
  QString FilePath(const QString& Name) const { return FFiles.filePath(Name); }

  static QByteArray Read(const QString& Path) {
    // A file that cannot be opened reads as "(missing)", so a comparison fails with readable text
    // instead of an empty array.
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("(missing)");
  }
  void Write(const QString& Name, const QByteArray& Bytes) {
    QFile File(FilePath(Name));
    // Truncate makes the bytes written replace any earlier content of the same name.
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
  }

  static void Save(const QString& Path) {
    // The path is chosen before the menu is triggered. `WaitIdle` lets the save job finish before
    // the test reads the file.
    ChooseFile(Path);
    FormMain->MenuSaveConfigAs->trigger();
    WaitIdle();
  }
  void Load(const QString& Path) {
    ChooseFile(Path);
    // The question is expected before the menu fires. Requests are cleared just before the
    // trigger, so `Commands(Line())` afterwards lists only what the load sent.
    Dialogs().Expect(kLoadQuestion, "Yes");
    Line().ClearRequests();
    FormMain->MenuLoadConfig->trigger();
    WaitIdle();
  }
  static QStringList LogLines() {
    // The program's protocol window as lines, with empty lines dropped; an empty list means
    // nothing was logged.
    return FormProtokoll->MemoProtokoll->toPlainText().split('\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir FFiles;
};

// The file a saved configuration must be, byte for byte, with "SaveDate" masked.
QByteArray Expected(const char* Name) {
  // Fixtures live in data/ beside this source file, found through __FILE__.
  QFile File(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("data/")) + Name);
  // This text differs from `Read`'s "(missing)", so a missing fixture never equals a missing saved
  // file.
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("(missing fixture)");
}

QByteArray Masked(QByteArray File) {
  // Matches the whole "SaveDate" line, dd.mm.yyyy hh:mm:ss with its CRLF, so only the moment of
  // the save is hidden from the byte comparison.
  static const QRegularExpression SaveDate(
      QStringLiteral("SaveDate;\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"));
  // Latin-1 in and out keeps every byte above 0x7F, such as the degree sign in units, unchanged.
  const QString Text = QString::fromLatin1(File).replace(SaveDate, "SaveDate;(masked)\r\n");
  return Text.toLatin1();
}

TEST_F(ConfigFileTest, SaveWritesEveryLineByteForByte) {
  // The device ID 815 appears in the expected file.
  sim::SimDevice& Device = AddDevice({.DeviceId = 815});
  sim::Settings S = Configured(Device.State());
  S.Variables[3].Unit = 57;  // outside the unit table: saved as "unknown"
  Device.SetState(S);
  Start();
  // One answer with a response code, listed under "Response Code(s)".
  Line().AddFault({.Kind = sim::FaultKind::ResponseCode,
                   .Command = 16,
                   .Count = 1,
                   .Value = 8,
                   .WithPayload = true});
  const QString Path = FilePath("saved.csv");
  Save(Path);
  EXPECT_EQ(FormMain->LMDStatusPanel1->text(), "File saved");
  // Saved bytes, with only the save moment masked, must equal the fixture exactly.
  EXPECT_EQ(Masked(Read(Path)), Expected("saved-malven.csv"));
  // The save leaves no other file beside the one chosen.
  EXPECT_EQ(QDir(FFiles.path()).entryList(QDir::Files), QStringList{"saved.csv"});
}

TEST_F(ConfigFileTest, AValueHoldingTheSeparatorIsSavedUpToItAndTheLogSaysSo) {
  sim::SimDevice& Device = AddDevice();
  sim::Settings S = Device.State();
  // The value holds ';', the separator, so only "LEVEL" is written.
  S.Message = "LEVEL;TANK 4";
  // The text after the line break would read back as a "Protection Mode" line if it were written
  // whole.
  S.LongTag = "north\r\nProtection Mode;true";
  Device.SetState(S);
  Start();
  const QString Path = FilePath("cut.csv");
  Save(Path);
  const QByteArray File = Read(Path);
  EXPECT_TRUE(File.contains("\r\nMessage;LEVEL\r\n")) << File.toStdString();
  EXPECT_TRUE(File.contains("\r\nLong Tag;north\r\n")) << File.toStdString();
  // The cut at the line break keeps the smuggled line out of the file.
  EXPECT_FALSE(File.contains("Protection Mode;true"));
  EXPECT_TRUE(LogLines().contains(
      "\"Message\" cannot be saved whole: its value holds the separator or a line break and is "
      "saved up to that character."))
      << LogLines().join('\n').toStdString();
  // One warning each for Message and Long Tag.
  EXPECT_EQ(LogLines().filter("cannot be saved whole").size(), 2);
}

TEST_F(ConfigFileTest, ASaveThatFailsLeavesThePreviousFileAndSaysSo) {
  AddDevice();
  Start();
  const QString Path = FilePath("old.csv");
  Write("old.csv", "previous configuration\r\n");
  // With command 15 unanswered the save job fails partway.
  Line().AddFault({.Kind = sim::FaultKind::Silence, .Command = 15});
  ChooseFile(Path);
  // The overwrite question comes first, then the job's error box.
  Dialogs().Expect("File already exists.", "Yes");
  Dialogs().Expect("", "OK");  // the error box of the failed job
  FormMain->MenuSaveConfigAs->trigger();
  WaitIdle();
  EXPECT_EQ(Read(Path), "previous configuration\r\n");
  EXPECT_EQ(QDir(FFiles.path()).entryList(QDir::Files), QStringList{"old.csv"});
  EXPECT_EQ(FormMain->LMDStatusPanel1->text(), "Exception arose");
}

TEST_F(ConfigFileTest, ASavedFileLoadsIntoAFreshDeviceWithTheCommandsInFileOrder) {
  sim::SimDevice& Device = AddDevice();
  const sim::Settings Fresh = Device.State();
  const sim::Settings Saved = Configured(Fresh);
  Device.SetState(Saved);
  Start();
  const QString Path = FilePath("roundtrip.csv");
  Save(Path);
  // The device is reset after saving, so the load has to change every value back.
  Device.SetState(Fresh);

  Load(Path);
  EXPECT_EQ(Loadable(Device.State()), Loadable(Saved));
  // Order matters here. Protection mode is read first, the values follow the file's line order,
  // and the tab is read again at the end.
  const std::vector<int> Expected = {201,  // protection mode first
                                     7,   6,   7,   6,  13,  18, 22,  13,
                                     18,  17,  13,  18, 19,                // identification
                                     14,  15,  35,  14, 15,  35, 202,      // analog output
                                     53,  205, 55,  53, 205, 55, 53,  53,  // device variables 0..3
                                     50,  51,  50,  51, 50,  51, 50,  51,  // PV, SV, TV, QV
                                     200, 209, 209,           // protection, DV1 and DV3 enabled
                                     7,   13,  20,  12, 16};  // Identification tab read again
  // The whole command sequence must match, not just the device's final state.
  EXPECT_EQ(Commands(Line()), Expected);
  EXPECT_EQ(FormMain->LMDStatusPanel1->text(), "Done");
  EXPECT_EQ(FormMain->EditTag->text().trimmed(), "LT-101");
  EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join('\n').toStdString();
}

TEST_F(ConfigFileTest, AFileThatChangesEveryLoadableValueConfiguresTheDevice) {
  sim::SimDevice& Device = AddDevice();
  sim::Settings Wanted = Configured(Device.State());
  Wanted.PollingAddress = 3;
  // This overrides `Configured`'s true, so the file also switches a value back off.
  Wanted.LoopCurrentMode = false;
  Wanted.Variables[1].Enable = 0;
  // The file sets protection last, after every other value is written.
  Wanted.WriteProtected = true;
  Start();
  Write("every.csv",
        "Polling Address;3\r\nLoop Current Mode;false\r\nTag;LT-101\r\n"
        "Long Tag;Tank farm north, tank 4\r\nDescriptor;TANK 4 LEVEL\r\nMessage;CHECKED 2024\r\n"
        "Date;15.03.2024\r\nFinal Assem. No.;99\r\nPV Upper Range;3500.000 millimeters\r\n"
        "PV Lower Range;500.000 millimeters\r\nPV Alarm Selection;low (3,6 mA)\r\n"
        "DV0 Unit;millimeters\r\nDV0 Offset;2.500 millimeters\r\nDV0 Damping;3.000 seconds\r\n"
        "DV1 Unit;millimeters\r\nDV1 Offset;-1.250 millimeters\r\nDV1 Damping;0.500 seconds\r\n"
        "DV2 Unit;\xB0"
        "F\r\nDV3 Unit;millimeters\r\nPV;DV0\r\nSV;DV3\r\nTV;DV2\r\nQV;DV1\r\n"
        "DV3 enabled;true\r\nDV1 enabled;false\r\nProtection Mode;true\r\n");
  Load(FilePath("every.csv"));
  EXPECT_EQ(Loadable(Device.State()), Loadable(Wanted));
  EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join('\n').toStdString();
  EXPECT_EQ(FormMain->LMDStatusPanel1->text(), "Done");
  // The combo box only shows 3 because the tab is read again after the load.
  EXPECT_EQ(FormMain->ComboBoxPollingAddress->currentText(), "3") << "the tab read again";
}

TEST_F(ConfigFileTest, AWriteProtectedDeviceIsLeftUntouched) {
  sim::SimDevice& Device = AddDevice();
  Start();
  Write("unprotect.csv", "Protection Mode;false\r\nTag;NEW\r\n");
  // Protection is switched on after `Start`, so only the load's own check can find it.
  Device.SetWriteProtected(true);
  Load(FilePath("unprotect.csv"));
  // Only the protection query goes out, and no write follows it.
  EXPECT_EQ(Commands(Line()), std::vector<int>{201});
  // The expected text is exactly what the program logs.
  EXPECT_EQ(LogLines(), QStringList{"HART device is in Wrote Protect Mode"});
  EXPECT_EQ(Device.Tag(), "MALVEN");
}

TEST_F(ConfigFileTest, BadLinesAreLoggedAndSendNothingWhileGoodLinesAreApplied) {
  sim::SimDevice& Device = AddDevice();
  Start();
  const QByteArray File =
      "HART Device Configuration\r\n"
      "\r\n"
      "tAg ; lt-7 \r\n"                          // any letter case; capitals as typed in the tab
      "Descriptor;TANK~1\r\n"                    // a character the device cannot store
      "Message;very quiet\r\n"                   // lower case: written in capitals
      "Final Assem. No.;16777216\r\n"            // above 24 bits
      "PV Upper Range;nan millimeters\r\n"       // not a number
      "PV Lower Range;1,500 millimeters\r\n"     // the other decimal separator
      "PV Upper Range;9000.000 millimeters\r\n"  // beyond the sensor limit
      "PV Alarm Selection;unknown\r\n"
      "DV0 Unit;Millimeters\r\n"
      "DV2 Offset;1.0 meters\r\n"  // no offset for device variable 2: ignored
      "DV4 Unit;meters\r\n"
      "PV;Not Used\r\n"
      "Date\r\n"  // no separator: an empty value
      "Protection Mode;maybe\r\n" +
      QByteArray("\xFF\xFE\x00\x01;\x02\r\n", 8) +  // binary garbage
      QByteArray(5000, 'x') + "\r\n" +              // an overlong line
      "Polling Address;2;extra field\r\n";
  Write("bad.csv", File);
  Load(FilePath("bad.csv"));
  // The DV2 offset, binary and extra-field lines log nothing. Each other bad line logs once, in
  // file order.
  EXPECT_EQ(LogLines(), (QStringList{
                            "Descriptor holds a character the device cannot store: '~' (code "
                            "126). Packed ASCII stores only the blank, A to Z, 0 to 9 and "
                            "!\"#$%&'()*+,-./:;<=>?@[\\]^_",
                            "Final Assembly No. is greater than 16777215 (0xFFFFFF)",
                            "'nan' is not a valid floating point value",
                            "'1,500' is not a valid floating point value",
                            "PV Upper Range is greater than maximum (6000.000)",
                            "Alarm Selection invalid",
                            "dv0 unit invalid: Unknown unit \"Millimeters\"",
                            "dv4 unit invalid: Key not 0, 1, 2 or 3",
                            "PV could not be \"Not Used\"",
                            "Date invalid ",
                            "Protection Mode invalid",
                            "Line 18 skipped: longer than 4096 characters",
                        }));
  // The rejected lines send no command. The accepted values are written, and the tab's commands
  // close the list.
  EXPECT_EQ(Commands(Line()), (std::vector<int>{201, 13, 18, 17, 14, 15, 7, 6, 7, 13, 20, 12, 16}));
  // The key matched in any letter case, and the value was trimmed and put in capitals.
  EXPECT_EQ(Device.Tag(), "LT-7");
  EXPECT_EQ(Device.State().Message, "VERY QUIET");
  // The field after the value is ignored, so the address 2 is applied.
  EXPECT_EQ(Device.PollingAddress(), 2);
}

// Another tool may have written what the Identification tab does not let one type: an apostrophe
// in the tag, any byte in the long tag (here UTF-8 text). The device stores both, so a file that
// holds them loads, and a save writes them back unchanged.
TEST_F(ConfigFileTest, EveryCharacterTheDeviceStoresLoadsAndIsSavedBack) {
  sim::SimDevice& Device = AddDevice();
  Start();
  // Eleven bytes of multi-byte text; the long tag field holds 32 bytes.
  const QByteArray LongTag = "Caf\xC3\xA9 \xE2\x82\xAC 5";
  Write("other-tool.csv", "Tag;O'NEIL\r\nLong Tag;" + LongTag + "\r\n");
  Load(FilePath("other-tool.csv"));
  EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join('\n').toStdString();
  // The apostrophe is accepted from a file even though the tab's field would not let one type it.
  EXPECT_EQ(Device.Tag(), "O'NEIL");
  EXPECT_EQ(Device.State().LongTag, LongTag.toStdString());
  EXPECT_EQ(FormMain->EditTag->text().trimmed(), "O'NEIL");

  const QString Path = FilePath("saved.csv");
  Save(Path);
  const QByteArray File = Read(Path);
  // The tag comes back padded with blanks to eight characters: six characters and two blanks.
  EXPECT_TRUE(File.contains("\r\nTag;O'NEIL  \r\n")) << File.toStdString();
  EXPECT_TRUE(
      File.contains("\r\nLong Tag;" + LongTag + QByteArray(32 - LongTag.size(), '\0') + "\r\n"))
      << File.toStdString();
}

TEST_F(ConfigFileTest, ARangeInAnotherUnitSendsTheKeptValueConverted) {
  sim::SimDevice& Device = AddDevice();
  sim::Settings S = Device.State();
  // The kept range is 100..4000 millimeters before the load.
  S.LowerRange = 100;  // millimeters
  S.UpperRange = 4000;
  Device.SetState(S);
  Start();
  // The upper end is in meters and the lower end in degrees Celsius. Only the first can be checked
  // against limits given in millimeters.
  Write("meters.csv",
        "PV Upper Range;2.000 meters\r\nPV Lower Range;1.000 \xB0"
        "C\r\n");
  Load(FilePath("meters.csv"));
  // 2.000 meters was stored as 2000 in the device's millimeters.
  EXPECT_FLOAT_EQ(Device.State().UpperRange, 2000);
  // The Celsius line was refused, so the lower end stays 100.
  EXPECT_FLOAT_EQ(Device.State().LowerRange, 100);
  // The range is sent as one pair, so the kept lower end goes along, converted to the file's unit:
  // 100 mm becomes 0.100 m.
  EXPECT_EQ(LogLines(),
            (QStringList{"PV Upper Range: the device's lower range value 100.000 millimeters is "
                         "sent as 0.100 meters",
                         QString::fromLatin1("PV Lower Range not changed: \"\xB0"
                                             "C\" cannot be compared with the sensor limits in "
                                             "\"millimeters\"")}));
}

TEST_F(ConfigFileTest, ProtectionIsSwitchedWithThePasscodeOfTheIniFile) {
  // The passcode comes from the INI and matches the one given to the device.
  WriteIni("DefaultProtectionPasscode=4321\r\n");
  sim::SimDevice& Device = AddDevice();
  Device.SetPasscode(4321);
  Start();
  // "TRUE" in capitals is accepted as true.
  Write("protect.csv", "Protection Mode;TRUE\r\n");
  Load(FilePath("protect.csv"));
  EXPECT_TRUE(Device.WriteProtected());
  EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join('\n').toStdString();
}

TEST_F(ConfigFileTest, ASeparatorThatIsPartOfAKeyIsRefusedBeforeAnythingIsSent) {
  // With "." as separator, the key "Universal Cmd. Rev." would split wrongly. The load is refused
  // before any command is sent.
  WriteIni("ConfigSeparator=.\r\n");
  AddDevice();
  Start();
  Write("any.csv", "Tag.NEW\r\n");
  ChooseFile(FilePath("any.csv"));
  Dialogs().Expect(kLoadQuestion, "Yes");
  Dialogs().Expect("occurs in the key \"Universal Cmd. Rev.\"", "OK");
  Line().ClearRequests();
  FormMain->MenuLoadConfig->trigger();
  WaitIdle();
  EXPECT_TRUE(Commands(Line()).empty());
}

// --- Production test

class ProductionTest : public ConfigFileTest {
 protected:
  void StartProduction() {
    // Only the "prod" domain shows the production test button, and the ASSERT confirms that.
    WriteIni("[Talvor]\r\ndomain=prod\r\n");
    Start();
    ASSERT_TRUE(FormMain->ButtonTestDevice->isVisible());
  }
  void RunTest(const QString& Path) {
    ChooseFile(Path);
    // This only starts the test; each caller waits for its end itself.
    QTest::mouseClick(FormMain->ButtonTestDevice, Qt::LeftButton);
  }
  static QStringList LinesOf(const QByteArray& File) {
    // Splitting on CRLF leaves an empty last element after the final line break, so twelve ended
    // lines give 13 entries.
    return QString::fromLatin1(File).split(QStringLiteral("\r\n"));
  }
};

TEST_F(ProductionTest, LogsTwelveLinesSavesAtBothCurrentsWritesTodayAndStoresDefaults) {
  sim::SimDevice& Device = AddDevice({.DeviceId = 815});
  sim::Settings S = Device.State();
  // The date 1.1.2000 (Year 100) differs from today, so the date written by the test shows.
  S.Day = 1;
  S.Month = 1;
  S.Year = 100;
  Device.SetState(S);
  StartProduction();
  const QString Path = FilePath("test.log");
  RunTest(Path);

  // The device stores its defaults for 10 s; the window goes on painting meanwhile.
  const char kStoring[] = "Werkeinstellungen werden gespeichert. Sonde nicht ausschalten!";
  ASSERT_TRUE(QTest::qWaitFor([&] { return FormMain->LMDStatusPanel1->text() == kStoring; },
                              kJobTime.count()));
  // The tabs stay disabled while the device stores its defaults.
  EXPECT_TRUE(FormMain->PageControl->isEnabled() == false);
  QElapsedTimer Clock;
  Clock.start();
  int Ticks = 0;
  QTimer Tick;
  QObject::connect(&Tick, &QTimer::timeout, [&] { ++Ticks; });
  // A 50 ms timer counts event-loop turns while the storing runs.
  Tick.start(50);
  // The wait ends once the worker thread suspends after the test.
  ASSERT_TRUE(QTest::qWaitFor([] { return ThreadVeltrano->Suspended(); }, 15000));
  Tick.stop();
  // Storing takes about 10 s, so more than 9 s must pass.
  EXPECT_GT(Clock.elapsed(), 9000);
  // At least half of the expected timer ticks must have fired, for example more than 100 after 10
  // s.
  EXPECT_GT(Ticks, Clock.elapsed() / 50 / 2) << "the window kept its events going";
  QApplication::processEvents();
  EXPECT_EQ(FormMain->LMDStatusPanel1->text(), "Test beendet");

  const QStringList Log = LinesOf(Read(Path));
  const QString Moment = QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d");
  ASSERT_EQ(Log.size(), 13) << Log.join('|').toStdString();  // twelve lines, each ended
  EXPECT_TRUE(QRegularExpression("^Test gestartet: " + Moment + "$").match(Log[0]).hasMatch());
  EXPECT_EQ(Log.mid(1, 10), (QStringList{"Device ID;815", "Device Code;128 (0x80)", "Device Rev.;1",
                                         "Universal Cmd. Rev.;5", "",
                                         "Test bei niedriger Stromaufnahme (3,6mA):  fertig",
                                         "Test bei hoher Stromaufnahme (21.5mA):  fertig",
                                         "Schreiben des heutigen Datum:  fertig",
                                         "Werkeinstellungen speichern:  fertig", ""}));
  EXPECT_TRUE(QRegularExpression("^Test beendet: " + Moment + "$").match(Log[11]).hasMatch());
  EXPECT_EQ(Log[12], "");

  // Each configuration file saw the device at its fixed current.
  EXPECT_TRUE(Read(Path + ".bei36").contains("\r\nLoop Current Fixed;true\r\n"));
  EXPECT_TRUE(Read(Path + ".bei215").endsWith("Loop Current Fixed;true\r\n"));
  // The fixed current is released to 0 before the test ends.
  EXPECT_EQ(Device.FixedCurrent(), 0.0f) << "released";
  const QDate Today = QDate::currentDate();
  const sim::Settings After = Device.State();
  EXPECT_EQ(After.Day, Today.day());
  EXPECT_EQ(After.Month, Today.month());
  // The device counts years from 1900.
  EXPECT_EQ(After.Year + 1900, Today.year());
  EXPECT_EQ(After.Tag, "MALVEN") << "tag and descriptor written back unchanged";
  EXPECT_EQ(After.Descriptor, "FLOAT LEVEL");
  // After the test, every loadable value equals the device's factory defaults.
  EXPECT_EQ(Loadable(Device.FactoryDefaults()), Loadable(After));
}

TEST_F(ProductionTest, ADeviceThatFallsSilentAtHighCurrentEndsTheLogAtThatStep) {
  sim::SimDevice& Device = AddDevice();
  StartProduction();
  const QString Path = FilePath("silent.log");
  // A previous file under the second save's name checks that a failed save leaves it untouched.
  Write("silent.log.bei215", "previous\r\n");
  // The first save's command 14 is answered, the second save's is not.
  Line().AddFault({.Kind = sim::FaultKind::SlowAnswer, .Command = 14, .Count = 1, .Value = 0});
  Line().AddFault({.Kind = sim::FaultKind::Silence, .Command = 14, .Count = 1});
  Dialogs().Expect("", "OK");
  RunTest(Path);
  WaitIdle();
  EXPECT_EQ(FormMain->LMDStatusPanel1->text(), "Exception arose");
  const QStringList Log = LinesOf(Read(Path));
  // The log ends at the unfinished high-current step, without "fertig".
  EXPECT_EQ(Log.last(), "Test bei hoher Stromaufnahme (21.5mA):  ");
  EXPECT_EQ(Log.filter("fertig").size(), 1);
  // The first save finished and ended with its line break.
  EXPECT_TRUE(Read(Path + ".bei36").endsWith("\r\n"));
  EXPECT_EQ(Read(Path + ".bei215"), "previous\r\n") << "a failed save keeps the previous file";
  // The current is released even though the test failed.
  EXPECT_EQ(Device.FixedCurrent(), 0.0f) << "released after the failure";
  ASSERT_FALSE(Dialogs().Seen().empty());
  // The last dialog shown is the job's error box, carrying the timeout message.
  EXPECT_TRUE(Dialogs().Seen().back().Text.contains("Timeout: HART device does not respond"))
      << Dialogs().Seen().back().Text.toStdString();
}

}  // namespace
}  // namespace e2e
