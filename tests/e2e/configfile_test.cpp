// Configuration files: save a transmitter's configuration, load a file into a transmitter, and
// the production test, all through the program's menus and buttons.

#include <QDir>
#include <cmath>
#include <sstream>

#include "e2e/ProgramFixture.h"
#include "sim/SimDevice.h"

namespace e2e {
namespace {

const char kLoadQuestion[] = "HART device will be automatically adjusted";

// The command numbers of the requests the line received, in order.
std::vector<int> Commands(const sim::SimLine& Line) {
  std::vector<int> Result;
  for (const std::string& Frame : Line.Requests()) {
    size_t I = Frame.find_first_not_of('\xFF');
    if (I == std::string::npos) continue;
    I += (static_cast<uint8_t>(Frame[I]) & 0x80) ? 6 : 2;  // delimiter and address
    if (I < Frame.size()) Result.push_back(static_cast<uint8_t>(Frame[I]));
  }
  return Result;
}

// Everything a configuration file can set, as text, so that a difference shows by name.
std::string Loadable(const sim::Settings& S) {
  std::ostringstream Out;
  Out << "tag " << S.Tag << " | descriptor " << S.Descriptor << " | message " << S.Message
      << " | long tag " << S.LongTag << " | date " << int(S.Day) << '.' << int(S.Month) << '.'
      << int(S.Year) << " | final " << S.FinalAssemblyNumber << " | address "
      << int(S.PollingAddress) << " | loop " << S.LoopCurrentMode << " | range " << S.LowerRange
      << ".." << S.UpperRange << " | alarm " << int(S.AlarmSelection) << " | dynamic";
  for (uint8_t Code : S.Dynamic) Out << ' ' << int(Code);
  for (int I = 0; I < 4; ++I) {
    const sim::DeviceVariable& V = S.Variables[I];
    Out << " | DV" << I << " unit " << int(V.Unit) << " offset " << V.Offset << " damping "
        << V.Damping << " enable " << int(V.Enable);
  }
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
  S.Year = 124;
  S.FinalAssemblyNumber = 99;
  S.LoopCurrentMode = true;
  S.UpperRange = 3500;
  S.LowerRange = 500;
  S.AlarmSelection = 1;
  S.Dynamic = {0, 3, 2, 1};
  S.Variables[0].Offset = 2.5f;
  S.Variables[0].Damping = 3.0f;
  S.Variables[1].Offset = -1.25f;
  S.Variables[1].Damping = 0.5f;
  S.Variables[2].Unit = 33;  // degrees Fahrenheit
  S.Variables[3].Enable = 1;
  return S;
}

class ConfigFileTest : public ProgramTest {
 protected:
  QString FilePath(const QString& Name) const { return FFiles.filePath(Name); }

  void Write(const QString& Name, const QByteArray& Bytes) {
    QFile File(FilePath(Name));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(Bytes);
  }

  void Load(const QString& Path) {
    ChooseFile(Path);
    Dialogs().Expect(kLoadQuestion, "Yes");
    Line().ClearRequests();
    FormMain->MenuLoadConfig->trigger();
    WaitIdle();
  }
  static QStringList LogLines() {
    return FormProtokoll->MemoProtokoll->toPlainText().split('\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir FFiles;
};

TEST_F(ConfigFileTest, AFileThatChangesEveryLoadableValueConfiguresTheDevice) {
  sim::SimDevice& Device = AddDevice();
  sim::Settings Wanted = Configured(Device.State());
  Wanted.PollingAddress = 3;
  Wanted.LoopCurrentMode = false;
  Wanted.Variables[1].Enable = 0;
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
  EXPECT_EQ(FormMain->ComboBoxPollingAddress->currentText(), "3") << "the tab read again";
}

TEST_F(ConfigFileTest, AWriteProtectedDeviceIsLeftUntouched) {
  sim::SimDevice& Device = AddDevice();
  Start();
  Write("unprotect.csv", "Protection Mode;false\r\nTag;NEW\r\n");
  Device.SetWriteProtected(true);
  Load(FilePath("unprotect.csv"));
  EXPECT_EQ(Commands(Line()), std::vector<int>{201});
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
  EXPECT_EQ(LogLines(), (QStringList{
                            "Descriptor holds a character the device cannot store: '~'",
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
  EXPECT_EQ(Commands(Line()), (std::vector<int>{201, 13, 18, 17, 14, 15, 7, 6, 7, 13, 20, 12, 16}));
  EXPECT_EQ(Device.Tag(), "LT-7");
  EXPECT_EQ(Device.State().Message, "VERY QUIET");
  EXPECT_EQ(Device.PollingAddress(), 2);
}

TEST_F(ConfigFileTest, ARangeInAnotherUnitSendsTheKeptValueConverted) {
  sim::SimDevice& Device = AddDevice();
  sim::Settings S = Device.State();
  S.LowerRange = 100;  // millimeters
  S.UpperRange = 4000;
  Device.SetState(S);
  Start();
  Write("meters.csv",
        "PV Upper Range;2.000 meters\r\nPV Lower Range;1.000 \xB0"
        "C\r\n");
  Load(FilePath("meters.csv"));
  EXPECT_FLOAT_EQ(Device.State().UpperRange, 2000);
  EXPECT_FLOAT_EQ(Device.State().LowerRange, 100);
  EXPECT_EQ(LogLines(),
            (QStringList{"PV Upper Range: the device's lower range value 100.000 millimeters is "
                         "sent as 0.100 meters",
                         QString::fromLatin1("PV Lower Range not changed: \"\xB0"
                                             "C\" cannot be compared with the sensor limits in "
                                             "\"millimeters\"")}));
}

TEST_F(ConfigFileTest, ProtectionIsSwitchedWithThePasscodeOfTheIniFile) {
  WriteIni("DefaultProtectionPasscode=4321\r\n");
  sim::SimDevice& Device = AddDevice();
  Device.SetPasscode(4321);
  Start();
  Write("protect.csv", "Protection Mode;TRUE\r\n");
  Load(FilePath("protect.csv"));
  EXPECT_TRUE(Device.WriteProtected());
  EXPECT_TRUE(LogLines().isEmpty()) << LogLines().join('\n').toStdString();
}

TEST_F(ConfigFileTest, ASeparatorThatIsPartOfAKeyIsRefusedBeforeAnythingIsSent) {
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

}  // namespace
}  // namespace e2e
