// Start-up, connection, status display and shutdown of the main window against the simulated
// device on a pseudo-terminal pinned to COM3 through the settings.

#include <QCloseEvent>
#include <QTemporaryDir>
#include <QTest>

#include "MainWindowTestSupport.h"
#include "RefusedAccess.h"
#include "WindowTestMain.h"
#include "hart/USerialPort.h"
#include "sim/HartSim.h"
#include "ui/UFormCOMPortChooser.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormMain.h"
#include "ui/UFormMultidropLifeList.h"
#include "ui/UFormProtokoll.h"
#include "ui/URegistryTool.h"
#include "worker/UThreadVeltrano.h"

namespace {

using namespace std::chrono_literals;

// Waits, processing events, until Condition holds; generous, for a loaded machine.
template <typename F>
bool Eventually(F Condition) {
  return QTest::qWaitFor(Condition, 20000);
}

// Answers the COM Port Chooser: OK with the preselected port, or Cancel.
class TChooserAnswerer {
 public:
  // Pick: the entry to choose; empty keeps the preselected one.
  explicit TChooserAnswerer(bool Accept, QString Pick = QString()) {
    QObject::connect(&FTimer, &QTimer::timeout, [this, Accept, Pick] {
      auto* Chooser = qobject_cast<TFormCOMPortChooser*>(QApplication::activeModalWidget());
      if (!Chooser || Chooser->property("answered").toBool()) return;
      Chooser->setProperty("answered", true);
      Offered << Chooser->ComboBoxComPort->currentText();
      if (!Pick.isEmpty()) Chooser->ComboBoxComPort->setCurrentText(Pick);
      QTimer::singleShot(0, Accept ? Chooser->ButtonOK : Chooser->ButtonCancel,
                         &QAbstractButton::click);
    });
    FTimer.start(5);
  }
  QStringList Offered;  // the preselected entry of each showing

 private:
  QTimer FTimer;
};

class MainWindowStartup : public testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    StoreSetting("Ports/COM3", QString::fromStdString(Line.SlavePath()));
    WriteTextFile(Ini, "[Settings]\r\nNumberOfAttempts=1\r\n");
  }

  void TearDown() override {
    Form.reset();
    for (QWidget* Window :
         {static_cast<QWidget*>(FormDeviceStatus), static_cast<QWidget*>(FormCOMPortChooser),
          static_cast<QWidget*>(FormProtokoll)})
      delete Window;
    FormDeviceStatus = nullptr;
    FormCOMPortChooser = nullptr;
    FormProtokoll = nullptr;
    FormMultidropLifeList = nullptr;
  }

  // Creates the windows in the program's order; the chooser sees only the pinned ports.
  void Create() {
    Form = std::make_unique<TFormMain>(nullptr, 0ms, Ini);
    FormDeviceStatus = new TFormDeviceStatus();
    FormCOMPortChooser = new TFormCOMPortChooser();
    FormCOMPortChooser->PortMap = [this] {
      return TComPortMap(RegistryTool->ReadPinnedPorts(), FEmpty.path().toStdString(),
                         FEmpty.path().toStdString());
    };
    FormProtokoll = new TFormProtokoll();
    FormMultidropLifeList = new TFormMultidropLifeList();
  }

  void Start() {
    Create();
    Form->show();
  }

  // The worker has finished its first pass with a device addressed.
  bool WaitForDevice() {
    return Eventually([] {
      return ThreadVeltrano && ThreadVeltrano->Suspended() && FormMain->PageControl->isEnabled();
    });
  }

  sim::SimLine Line;
  QTemporaryDir FEmpty;
  QTemporaryDir FFolder;
  const QString Ini = FFolder.filePath("TalvorVeltrano.ini");
  std::unique_ptr<TFormMain> Form;
};

TEST_F(MainWindowStartup, StoredPortThatExistsIsUsedWithoutTheChooser) {
  Line.AddDevice({});
  StoreSetting("Settings/COM", "3");
  WriteTextFile(
      Ini, "[Settings]\r\nNumberOfAttempts=1\r\nConfigSeparator=,\r\n[Talvor]\r\ndomain=dev\r\n");
  TChooserAnswerer Chooser(true);
  TBoxAnswerer Boxes;
  Start();
  ASSERT_TRUE(WaitForDevice());
  EXPECT_TRUE(Chooser.Offered.isEmpty());
  EXPECT_TRUE(Boxes.Texts.isEmpty()) << Boxes.Texts.join("|").toStdString();
  EXPECT_EQ(ThreadVeltrano->FComportHART->NumberOfAttempts(), 1u);
  EXPECT_FALSE(ThreadVeltrano->FComportHART->FOnlySupportedDevices);  // "dev": any maker
  EXPECT_EQ(ThreadVeltrano->FConfigSeparator, ",");
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Qem Veltrano V") + VELTRANO_VERSION);
  EXPECT_EQ(Form->EditDeviceID->text(), QString::number(0x123456));
  EXPECT_EQ(StoredSetting("Settings/COM"), "3");
}

TEST_F(MainWindowStartup, FirstStartAsksForThePortAndStoresItOnlyAfterAFoundDevice) {
  TChooserAnswerer Chooser(true);
  TBoxAnswerer Boxes({"Cancel"});  // the address-0 question: give up the search
  Start();
  ASSERT_TRUE(Eventually([] { return ThreadVeltrano != nullptr; }))
      << Boxes.Texts.join("|").toStdString() << " offered "
      << Chooser.Offered.join(",").toStdString();
  EXPECT_EQ(Chooser.Offered, QStringList({"COM3"}));
  ASSERT_TRUE(Eventually([] { return ThreadVeltrano->Suspended(); }));
  EXPECT_EQ(StoredSetting("Settings/COM"), "");  // no device: nothing stored
  EXPECT_FALSE(Form->PageControl->isEnabled());
  EXPECT_TRUE(Form->MenuDevice->isEnabled());

  Line.AddDevice({});
  Form->MenuRescan->trigger();
  ASSERT_TRUE(WaitForDevice());
  EXPECT_EQ(StoredSetting("Settings/COM"), "3");
}

TEST_F(MainWindowStartup, ChooserCancelledOrNoPortEndsTheProgramWithoutStoringAnything) {
  struct Case {
    bool PortPinned;
    const char* Text;
    QMessageBox::Icon Icon;
  };
  for (const Case C : {Case{true, "No COM port was selected.\n\nProgram will be terminated.",
                            QMessageBox::Information},
                       Case{false, "No COM port was found.\n\nProgram will be terminated.",
                            QMessageBox::Critical}}) {
    SCOPED_TRACE(C.Text);
    if (!C.PortPinned) ClearSettings();
    TChooserAnswerer Chooser(false);
    TBoxAnswerer Boxes;
    QTimer::singleShot(0, [this] { Start(); });
    // The program did not end. Stopped with the case: left running, it would end every event
    // loop that later tests start.
    QTimer Deadline;
    Deadline.setSingleShot(true);
    QObject::connect(&Deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    Deadline.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(Boxes.Texts, QStringList({C.Text}));
    EXPECT_EQ(ThreadVeltrano, nullptr);
    EXPECT_EQ(StoredSetting("Forms/FormMain.Top"), "");
    EXPECT_EQ(StoredSetting("Settings/COM"), "");
    TearDown();
  }
}

TEST_F(MainWindowStartup, PortHeldElsewhereLeavesNoWorkerUntilRescan) {
  Line.AddDevice({});
  StoreSetting("Settings/COM", "3");
  auto Holder = std::make_unique<TSerialPort>(Line.SlavePath());
  TBoxAnswerer Boxes;
  TChooserAnswerer Chooser(true);
  Start();
  ASSERT_TRUE(Eventually([&] { return !Boxes.Texts.isEmpty(); }));
  EXPECT_EQ(Boxes.Texts[0],
            "COM port is already open.\n\nBe sure that the port is available and press Device > "
            "Rescan.");
  EXPECT_EQ(ThreadVeltrano, nullptr);
  EXPECT_FALSE(Form->PageControl->isEnabled());
  EXPECT_FALSE(Form->ButtonSave->isEnabled());

  // Device > COM Port without a worker only stores the choice.
  StoreSetting("Settings/COM", "-1");
  Form->MenuPortSelection->trigger();
  EXPECT_EQ(Chooser.Offered, QStringList({"COM3"}));
  EXPECT_EQ(StoredSetting("Settings/COM"), "3");
  EXPECT_EQ(ThreadVeltrano, nullptr);

  Holder.reset();
  Form->MenuRescan->trigger();
  ASSERT_TRUE(WaitForDevice());
}

// A user outside the group "dialout": the stored port exists, its open is refused. The box names
// the device and the missing permission, the program keeps running, and once the user has access,
// Device > Rescan connects. The COM Port menu lists such a port and keeps the stored one.
TEST_F(MainWindowStartup, PortTheUserMayNotOpenIsNamedAndRescanConnectsOnceAccessIsGiven) {
  Line.AddDevice({});
  StoreSetting("Settings/COM", "3");
  const auto Refusal = [](const std::string& Path) {
    return QString::fromStdString("Cannot open serial port " + Path +
                                  ": permission denied. The user needs access to the device, "
                                  "e.g. membership of the group \"dialout\".");
  };
  TChooserAnswerer Chooser(true, "COM4");  // shown only by the COM Port menu below
  TBoxAnswerer Boxes;
  auto NoAccess = std::make_unique<TRefusedAccess>(Line.SlavePath());
  // Only these timers end the loop: a program that ends itself returns 0 first.
  QTimer Settled, Deadline;
  Settled.setSingleShot(true);
  QObject::connect(&Settled, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  QTimer Watch;
  QObject::connect(&Watch, &QTimer::timeout, [&] {
    if (Boxes.Texts.isEmpty() || QApplication::activeModalWidget()) return;
    Watch.stop();
    Settled.start(500);
  });
  Watch.start(5);
  Deadline.setSingleShot(true);
  QObject::connect(&Deadline, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  Deadline.start(20000);
  QTimer::singleShot(0, [this] { Start(); });
  EXPECT_EQ(QApplication::exec(), 1);
  Deadline.stop();
  EXPECT_TRUE(Chooser.Offered.isEmpty());  // the stored port passed the port test
  EXPECT_EQ(Boxes.Texts, QStringList({Refusal(Line.SlavePath())}));
  EXPECT_EQ(ThreadVeltrano, nullptr);
  EXPECT_TRUE(Form->isVisible());

  NoAccess.reset();
  Form->MenuRescan->trigger();
  ASSERT_TRUE(WaitForDevice());

  sim::SimLine Other;
  StoreSetting("Ports/COM4", QString::fromStdString(Other.SlavePath()));
  NoAccess = std::make_unique<TRefusedAccess>(Other.SlavePath());
  Form->MenuPortSelection->trigger();
  EXPECT_EQ(Chooser.Offered, QStringList({"COM3"}));
  EXPECT_EQ(Boxes.Texts.size(), 2);
  EXPECT_EQ(Boxes.Texts.value(1), Refusal(Other.SlavePath()));
  EXPECT_EQ(StoredSetting("Settings/COM"), "3");
}

TEST_F(MainWindowStartup, ComPortMenuSwitchesTheWorkersPortAndStoresIt) {
  Line.AddDevice({});
  sim::SimLine Other;
  Other.AddDevice({});
  StoreSetting("Ports/COM4", QString::fromStdString(Other.SlavePath()));
  StoreSetting("Settings/COM", "3");
  Start();
  ASSERT_TRUE(WaitForDevice());
  TChooserAnswerer Chooser(true, "COM4");
  Form->MenuPortSelection->trigger();
  EXPECT_EQ(Chooser.Offered, QStringList({"COM3"}));  // the stored port preselected
  EXPECT_EQ(StoredSetting("Settings/COM"), "4");
  Form->MenuRescan->trigger();
  ASSERT_TRUE(Eventually([&] { return Other.RequestCount() > 0; }));  // the search goes there
  ASSERT_TRUE(WaitForDevice());
}

TEST_F(MainWindowStartup, MultidropStartShowsTheLifeListAndWaitsForASelection) {
  Line.AddDevice({});
  StoreSetting("Settings/COM", "3");
  StoreSetting("Settings/Multidrop", "1");
  int Shown = 0;
  bool Open = false;
  QTimer Closer;
  QObject::connect(&Closer, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != FormMultidropLifeList ||
        !FormMultidropLifeList->isVisible()) {
      Open = false;
      return;
    }
    if (!Open) ++Shown;
    Open = true;
    // Each showing scans: stop it, and close the list once the scan has ended.
    QPushButton* Rescan = FormMultidropLifeList->ButtonRescan;
    if (Rescan->text() == "Stop")
      Rescan->click();
    else
      FormMultidropLifeList->reject();
    Open = FormMultidropLifeList->isVisible();
  });
  Closer.start(5);
  Start();
  ASSERT_TRUE(Eventually([this] {
    return Form->LMDStatusPanel1->text() ==
           "No supported HART device selected. See Device > Life List";
  }));
  EXPECT_EQ(Shown, 1);
  EXPECT_EQ(Form->MenuRescan->text(), "Life List");
  EXPECT_FALSE(Form->PageControl->isEnabled());
  Form->MenuRescan->trigger();
  EXPECT_EQ(Shown, 2);
  EXPECT_FALSE(Form->PageControl->isEnabled());
}

TEST_F(MainWindowStartup, StoredPositionsAreGuardedAndStoredAgainAtClosing) {
  Line.AddDevice({});
  StoreSetting("Settings/COM", "3");
  StoreSetting("Forms/FormMain.Top", "2000");
  StoreSetting("Forms/FormMain.Left", "300");
  StoreSetting("Forms/FormDeviceStatus.Top", "120");
  StoreSetting("Forms/FormDeviceStatus.Left", "5000");
  StoreSetting("Forms/FormDeviceStatus.Shown", "1");
  Start();
  ASSERT_TRUE(WaitForDevice());
  ASSERT_TRUE(Eventually([] { return FormDeviceStatus->isVisible(); }));
  EXPECT_EQ(Form->pos(), QPoint(300, 100));
  EXPECT_EQ(FormDeviceStatus->pos(), QPoint(150, 120));

  Form->move(30, 40);
  Form->close();
  EXPECT_EQ(ThreadVeltrano, nullptr);
  EXPECT_EQ(RegistryTool, nullptr);
  EXPECT_EQ(StoredSetting("Forms/FormMain.Top"), "40");
  EXPECT_EQ(StoredSetting("Forms/FormMain.Left"), "30");
  EXPECT_EQ(StoredSetting("Forms/FormDeviceStatus.Left"), "150");
  EXPECT_EQ(StoredSetting("Forms/FormDeviceStatus.Shown"), "1");
}

TEST_F(MainWindowStartup, PositionThatIsNoNumberSkipsTheRestOfTheShowing) {
  Line.AddDevice({});
  StoreSetting("Settings/COM", "3");
  StoreSetting("Forms/FormMain.Top", "abc");
  StoreSetting("Forms/FormDeviceStatus.Shown", "1");
  Start();
  ASSERT_TRUE(WaitForDevice());
  EXPECT_FALSE(FormDeviceStatus->isVisible());

  QTest::mouseDClick(Form->LMDStatusPanel1, Qt::LeftButton);
  EXPECT_TRUE(FormDeviceStatus->isVisible());

  QString About;
  QTimer::singleShot(50, [&] {
    auto* Window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (Window) About = Window->metaObject()->className();
    if (Window) Window->reject();
  });
  Form->About->trigger();
  EXPECT_EQ(About, "TFormAbout");
}

TEST_F(MainWindowStartup, ClosingWhileAJobWaitsOnASilentDeviceClosesAtOnce) {
  Line.AddDevice({});
  Line.AddFault({sim::FaultKind::Silence});
  StoreSetting("Settings/COM", "3");
  Start();
  ASSERT_TRUE(Eventually([this] { return Line.RequestCount() > 0; }));
  ASSERT_NE(ThreadVeltrano, nullptr);
  EXPECT_FALSE(ThreadVeltrano->Suspended());
  Form->close();
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(ThreadVeltrano, nullptr);
  EXPECT_NE(StoredSetting("Forms/FormMain.Top"), "");
  Form.reset();
  // The halted job unwinds without touching the freed window.
  QTest::qWait(100);
}

// A line typed without "=" in the settings file: the program starts on what it could read, says
// once which file it could not read whole and where the file as it was is kept, and stores its
// settings afterwards without a fault.
TEST_F(MainWindowStartup, SettingsFileThatCannotBeReadWholeIsReportedOnceAndKept) {
  Line.AddDevice({});
  const QString File =
      QString::fromStdString(TRegistryTool("\\Software\\Talvor\\Veltrano").FileName());
  // Above the sections, where no read of the program parses it before the first write.
  const QByteArray Bytes =
      "COM5 /dev/ttyUSB0\n[Ports]\nCOM3=" + QByteArray::fromStdString(Line.SlavePath()) +
      "\n\n[Settings]\nAutoRefresh=7\nCOM=3\n";
  WriteTextFile(File, Bytes);
  TChooserAnswerer Chooser(true);
  TBoxAnswerer Boxes;
  Start();
  // An unknown interval is not written back: the search's store of "COM" is the first write.
  ASSERT_TRUE(WaitForDevice());
  EXPECT_TRUE(Chooser.Offered.isEmpty());
  EXPECT_TRUE(Form->MenuSettingsAutoRefreshDisabled->isChecked());
  const QString Copy = File + ".unreadable";
  ASSERT_EQ(Boxes.Texts.size(), 1) << Boxes.Texts.join("|").toStdString();
  EXPECT_TRUE(Boxes.Texts[0].contains(File)) << Boxes.Texts[0].toStdString();
  EXPECT_TRUE(Boxes.Texts[0].contains(Copy)) << Boxes.Texts[0].toStdString();
  QFile Kept(Copy);
  ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(Kept.readAll(), Bytes);
  EXPECT_EQ(StoredSetting("Settings/COM"), "3");
  EXPECT_EQ(StoredSetting("Settings/AutoRefresh"), "7");

  Form->move(30, 40);
  Form->close();
  EXPECT_EQ(Boxes.Texts.size(), 1);
  EXPECT_EQ(StoredSetting("Forms/FormMain.Top"), "40");
  QFile::remove(Copy);
}

// Two close requests in quick succession, as from an impatient user: the closing runs once,
// whether they come before the showing has connected or while the search waits on the device.
TEST_F(MainWindowStartup, ClosingTwiceRunsTheClosingOnce) {
  Line.AddDevice({});
  Line.AddFault({sim::FaultKind::Silence});
  StoreSetting("Settings/COM", "3");
  for (const bool Searching : {false, true}) {
    SCOPED_TRACE(Searching ? "while searching" : "before the showing");
    TChooserAnswerer Chooser(true);
    TBoxAnswerer Boxes;
    Start();
    if (Searching) {
      ASSERT_TRUE(Eventually([this] { return Line.RequestCount() > 0; }));
      ASSERT_NE(ThreadVeltrano, nullptr);
    }
    Form->move(30, 40);
    Form->close();
    QCloseEvent Again;
    QApplication::sendEvent(Form.get(), &Again);
    Form->close();
    QTest::qWait(100);  // a showing still queued would run now
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(ThreadVeltrano, nullptr);
    EXPECT_EQ(RegistryTool, nullptr);
    EXPECT_TRUE(Chooser.Offered.isEmpty());
    EXPECT_TRUE(Boxes.Texts.isEmpty()) << Boxes.Texts.join("|").toStdString();
    EXPECT_EQ(StoredSetting("Forms/FormMain.Top"), "40");
    EXPECT_EQ(StoredSetting("Forms/FormMain.Left"), "30");
    TearDown();
  }
}

TEST_F(MainWindowStartup, StatusShowsTheResponseTextTheLampAndTheLogLine) {
  Line.AddDevice({});
  StoreSetting("Settings/COM", "3");
  Start();
  ASSERT_TRUE(WaitForDevice());
  FormProtokoll->Clear();
  Form->LabelUnplugWarning->show();

  // The link's last answer carried response code 7; the text follows it.
  ThreadVeltrano->FComportHART->FDeviceStatus.ResponseCode = 7;
  TDeviceStatus Status;
  Status.Command = 18;
  Status.Description = "Write Tag/Descriptor/Date";
  Status.ResponseCode = 7;
  Status.FieldDeviceStatus = 0x41;
  Form->ShowDeviceStatus(Status);
  EXPECT_EQ(Form->LMDStatusPanel1->text(), "In Write Protect Mode");
  EXPECT_EQ(FormProtokoll->MemoProtokoll->toPlainText(),
            "Cmd: 18: Write Tag/Descriptor/Date -> Code 7: In Write Protect Mode");
  EXPECT_TRUE(Form->LabelUnplugWarning->isHidden());
  EXPECT_EQ(ControlColor(Form->LMDPanelStatusIndicator), clOrange);
  EXPECT_TRUE(FormDeviceStatus->CheckBoxPriVarOutOfLimit->isChecked());

  ThreadVeltrano->FComportHART->FDeviceStatus.ResponseCode = 0;
  Status.ResponseCode = 0;
  Status.FieldDeviceStatus = 0;
  Status.Command = 13;
  Form->ShowDeviceStatus(Status);
  EXPECT_EQ(Form->LMDStatusPanel1->text(), "Success");
  EXPECT_EQ(FormProtokoll->MemoProtokoll->toPlainText().count('\n'), 0);  // still one line
  EXPECT_EQ(ControlColor(Form->LMDPanelStatusIndicator), clGreen);
  EXPECT_TRUE(FormDeviceStatus->CheckBoxSuccess->isChecked());
}

TEST(StatusLamp, ColourOfTheFieldDeviceStatus) {
  struct Case {
    uint8_t Status;
    uint32_t Color;
  };
  for (const Case C :
       {Case{0x00, clGreen}, Case{0x40, clYellow}, Case{0x20, clYellow}, Case{0x41, clOrange},
        Case{0x08, clOrange}, Case{0xC0, clRed}, Case{0x10, clRed}, Case{0x1F, clRed}})
    EXPECT_EQ(FieldDeviceStatusColor(C.Status, clGreen), C.Color) << int(C.Status);
}

}  // namespace
