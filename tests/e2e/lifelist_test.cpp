// The multidrop Life List against several simulated devices on one line: a scan as it fills, a
// stop, a failed run, a refresh after a device fell silent, and the choice of a device, also while
// another job runs.

#include <QRegularExpression>
#include <QWindow>

#include "e2e/ProgramFixture.h"

namespace e2e {
namespace {

constexpr std::chrono::milliseconds kScanTime{60000};

// Devices of the line: a HART 5 MALVEN at 0, a PESTRAVO at 3, a HART 7 device at 6, another
// maker's device at 8, one that answers garbled at 11, and one at 15 that answers command 0 but
// falls silent on its tag.
constexpr uint32_t kPestravoId = 0x000321;

class LifeListTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    QSettings Settings(QStringLiteral("Talvor"), QStringLiteral("Veltrano"));
    Settings.setValue(QStringLiteral("Settings/Multidrop"), QStringLiteral("1"));
  }

  void AddThreeDevices() {
    AddDevice();
    AddDevice({.PollingAddress = 3, .DeviceType = 129, .DeviceId = kPestravoId});
    AddDevice(
        {.PollingAddress = 6, .DeviceType = 0x2A81, .UniversalRevision = 7, .DeviceId = 0x0A0B0C});
  }

  void AddWholeLine() {
    AddThreeDevices();
    AddDevice({.PollingAddress = 8, .ManufacturerId = 0x11, .DeviceId = 0x000808});
    AddDevice({.PollingAddress = 11, .DeviceId = 0x000B0B});
    Line().AddFault({.Kind = sim::FaultKind::WrongChecksum, .Device = 11});
    AddDevice({.PollingAddress = 15, .DeviceId = 0x000F0F});
    Line().AddFault({.Kind = sim::FaultKind::Silence, .Command = 13, .Device = 15});
  }

  // Runs Body inside the Life List's own event loop once the list is the modal window; the test's
  // waits in Body go on serving the program. A list Body left open is closed after it.
  static void WhileLifeListShown(std::function<void()> Body) {
    auto* Look = new QTimer;
    QObject::connect(Look, &QTimer::timeout, [Look, Body] {
      if (QApplication::activeModalWidget() != FormMultidropLifeList) return;
      Look->stop();
      Look->deleteLater();
      Body();
      if (!FormMultidropLifeList->isVisible()) return;
      WaitRunEnd();
      FormMultidropLifeList->reject();
    });
    Look->start(5);
  }

  // Starts the program in multidrop mode; Body runs while the list shows its first scan. Returns
  // once the list has closed and what its closing posted has ended.
  void StartWithLifeList(std::function<void()> Body) {
    bool Done = false;
    WhileLifeListShown([&] {
      Body();
      Done = true;
    });
    CreateProgramWindows(std::chrono::milliseconds(10),
                         FIni.filePath(QStringLiteral("TalvorVeltrano.ini")));
    FormMain->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Done && !FormMultidropLifeList->isVisible(); },
                                2 * kScanTime.count()));
    WaitIdle();
  }

  // Device > Life List, Body while it shows.
  static void OpenLifeList(std::function<void()> Body) {
    WhileLifeListShown(std::move(Body));
    FormMain->MenuRescan->trigger();
    WaitIdle();
  }

  // Waits until no scan or refresh runs and the worker is idle.
  static void WaitRunEnd() {
    TFormMultidropLifeList& L = *FormMultidropLifeList;
    ASSERT_TRUE(QTest::qWaitFor(
        [&L] {
          return L.ButtonRescan->text() == "Rescan" && L.ButtonRefresh->text() == "Refresh" &&
                 ThreadVeltrano->Suspended();
        },
        kScanTime.count()));
  }

  static void WaitForRow(int8_t Row) {
    ASSERT_TRUE(QTest::qWaitFor([Row] { return FormMultidropLifeList->HighlightRow() == Row; },
                                kScanTime.count()));
  }

  static QStringList Row(int Address) {
    QStringList Texts;
    for (int Col = 1; Col < 8; ++Col) Texts << FormMultidropLifeList->Cells(Col, Address + 1);
    return Texts;
  }

  static void DoubleClickRow(int Address) {
    QTableWidget& Grid = *FormMultidropLifeList->StringGridDevices;
    const QPoint At = Grid.visualItemRect(Grid.item(Address, 0)).center();
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, At);
    QTest::mouseDClick(Grid.viewport(), Qt::LeftButton, {}, At);
  }

  static bool NoDeviceAddressed() { return ThreadVeltrano->FComportHART->NoDeviceAddressed(); }
};

TEST_F(LifeListTest, MultidropStartScansRowByRowAndTheChosenDeviceOpensInTheMainWindow) {
  AddWholeLine();
  QSettings Settings(QStringLiteral("Talvor"), QStringLiteral("Veltrano"));
  Settings.setValue(QStringLiteral("Forms/FormMain.Top"), QStringLiteral("140"));
  Settings.setValue(QStringLiteral("Forms/FormMain.Left"), QStringLiteral("170"));
  Settings.sync();
  std::vector<int> Highlighted;
  StartWithLifeList([&] {
    TFormMultidropLifeList& L = *FormMultidropLifeList;
    // The main window stands at its place with its caption while the list fills.
    EXPECT_EQ(FormMain->pos(), QPoint(170, 140));
    EXPECT_TRUE(FormMain->windowTitle().startsWith("Qem Veltrano V"))
        << FormMain->windowTitle().toStdString();
    EXPECT_EQ(L.ButtonRescan->text(), "Stop");
    EXPECT_FALSE(L.ButtonClose->isEnabled());
    EXPECT_FALSE(L.ButtonRefresh->isEnabled());
    L.reject();
    EXPECT_TRUE(L.isVisible()) << "the list closed during its scan";
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
      if (Highlighted.empty() || Highlighted.back() != L.HighlightRow())
        Highlighted.push_back(L.HighlightRow());
    });
    Watch.start(2);
    WaitRunEnd();
    Watch.stop();

    const QStringList Empty(7, QString());
    for (int Address : {1, 2, 4, 5, 7, 8, 9, 10, 12, 13, 14})
      EXPECT_EQ(Row(Address), Empty) << "address " << Address;
    const QStringList Malven = Row(0);
    EXPECT_EQ(Malven.mid(0, 5),
              QStringList({"MALVEN  ", "42 (0x2A)", "128 (0x80)", "1193046", "0x00"}));
    const QRegularExpression Fixed3(
        QStringLiteral("^\\d+\\%1\\d{3}").arg(QLocale::system().decimalPoint()));
    EXPECT_TRUE(Fixed3.match(Malven[5]).hasMatch()) << Malven[5].toStdString();
    EXPECT_TRUE(Malven[5].endsWith(" millimeters"));
    EXPECT_TRUE(Fixed3.match(Malven[6]).hasMatch()) << Malven[6].toStdString();
    const QTableWidget& Grid = *L.StringGridDevices;
    EXPECT_GT(Grid.columnWidth(5), Grid.fontMetrics().horizontalAdvance(Malven[5]));
    EXPECT_EQ(Row(3).mid(0, 5), QStringList({"PESTRAVO", "42 (0x2A)", "129 (0x81)",
                                             QString::number(kPestravoId), "0x00"}));
    EXPECT_EQ(Row(6).mid(1, 3), QStringList({"42 (0x2A)", "10881 (0x2A81)", "658188"}));
    EXPECT_EQ(Row(11), QStringList({"Inconsistent answer", "", "", "", "", "", ""}));
    EXPECT_EQ(Row(15), QStringList({"", "42 (0x2A)", "128 (0x80)", "3855", "0x00", "", ""}));

    // Each address was yellow in turn, none after the run.
    if (!Highlighted.empty() && Highlighted.front() == -1) Highlighted.erase(Highlighted.begin());
    std::vector<int> Expected;
    for (int R = 1; R <= 16; ++R) Expected.push_back(R);
    Expected.push_back(-1);
    EXPECT_EQ(Highlighted, Expected);
    EXPECT_EQ(Grid.currentRow(), 0) << "the first device found is selected";
    EXPECT_TRUE(L.ButtonSelectDevice->isEnabled());
    EXPECT_TRUE(L.ButtonClose->isEnabled());
    EXPECT_TRUE(NoDeviceAddressed());
    EXPECT_FALSE(FormMain->PageControl->isEnabled());
    DoubleClickRow(3);
  });
  TFormMain& M = *FormMain;
  EXPECT_TRUE(FormMultidropLifeList->FDeviceSelected);
  EXPECT_EQ(M.EditDeviceCode->text(), "129 (0x81)");
  EXPECT_EQ(M.EditDeviceID->text(), QString::number(kPestravoId));
  EXPECT_EQ(M.EditTag->text(), "PESTRAVO");
  EXPECT_TRUE(M.PageControl->isEnabled());
}

TEST_F(LifeListTest, StopEndsAfterTheCurrentAddressAndAFailedRunLeavesItsRunningState) {
  sim::SimDevice& First = AddDevice();
  AddDevice({.PollingAddress = 3, .DeviceType = 129, .DeviceId = kPestravoId});
  StartWithLifeList([&] {
    TFormMultidropLifeList& L = *FormMultidropLifeList;
    WaitRunEnd();
    First.SetTag("RENAMED ");
    Line().Device(3)->SetTag("RENAMED ");
    QTest::mouseClick(L.ButtonRescan, Qt::LeftButton);
    WaitForRow(3);  // address 2, silent
    QTest::mouseClick(L.ButtonRescan, Qt::LeftButton);
    EXPECT_EQ(L.ButtonRescan->text(), "Stop") << "the current address completes first";
    WaitRunEnd();
    EXPECT_EQ(L.HighlightRow(), -1);
    EXPECT_EQ(Row(0)[0], "RENAMED ");
    EXPECT_EQ(Row(3)[0], "PESTRAVO") << "rows behind the stop keep the last scan";
    EXPECT_TRUE(NoDeviceAddressed());

    // A run that fails before its last row: the error box, then the list is idle again.
    Line().AddFault({.Kind = sim::FaultKind::CommError, .Command = 0, .Count = 1, .Value = 0xC2});
    Dialogs().Expect("communication error", "OK");
    QTest::mouseClick(L.ButtonRescan, Qt::LeftButton);
    WaitRunEnd();
    EXPECT_TRUE(L.ButtonClose->isEnabled());
    EXPECT_TRUE(L.ButtonRefresh->isEnabled());

    // The next run is whole: 14 silent addresses, two devices with four requests each.
    Line().ClearRequests();
    QTest::mouseClick(L.ButtonRescan, Qt::LeftButton);
    WaitRunEnd();
    EXPECT_EQ(Row(3)[0], "RENAMED ");
    EXPECT_EQ(Line().Requests().size(), 22u);
  });
  EXPECT_TRUE(Dialogs().AllAnswered());
}

TEST_F(LifeListTest, RefreshReadsOnlyTheDevicesFoundByTheirLongAddresses) {
  AddThreeDevices();
  StartWithLifeList([&] {
    TFormMultidropLifeList& L = *FormMultidropLifeList;
    WaitRunEnd();
    const QStringList Pestravo = Row(3);
    // Device 3 vanishes, device 0 answers garbled, device 6 has a new tag.
    Line().AddFault({.Kind = sim::FaultKind::Silence, .Device = 3});
    Line().AddFault({.Kind = sim::FaultKind::WrongChecksum, .Device = 0});
    Line().Device(6)->SetTag("NEWTAG  ");
    Line().ClearRequests();
    QTest::mouseClick(L.ButtonRefresh, Qt::LeftButton);
    EXPECT_EQ(L.ButtonRefresh->text(), "Stop");
    EXPECT_FALSE(L.ButtonRescan->isEnabled());
    WaitRunEnd();

    EXPECT_EQ(Row(0),
              QStringList({"General Error", "42 (0x2A)", "128 (0x80)", "1193046", "", "", ""}));
    EXPECT_EQ(Row(3), Pestravo) << "a vanished device keeps its last values";
    EXPECT_EQ(Row(6)[0], "NEWTAG  ");
    // Device 0: its tag (garbled), device 3: its tag (silent), device 6: tag, PV and percent.
    const std::vector<std::string> Requests = Line().Requests();
    EXPECT_EQ(Requests.size(), 5u);
    for (const std::string& Request : Requests) {
      const size_t Delimiter = Request.find_first_not_of('\xFF');
      ASSERT_NE(Delimiter, std::string::npos);
      EXPECT_EQ(static_cast<uint8_t>(Request[Delimiter]), 0x82) << "a request in a short frame";
    }
    EXPECT_TRUE(NoDeviceAddressed());
    EXPECT_FALSE(FormMain->PageControl->isEnabled());
    DoubleClickRow(6);
  });
  EXPECT_EQ(FormMain->EditTag->text(), "NEWTAG  ");
  EXPECT_EQ(FormMain->EditDeviceCode->text(), "10881 (0x2A81)");
}

TEST_F(LifeListTest, ClosedByItsCloseBoxDuringARefreshTheListLeavesNoDeviceSelected) {
  AddThreeDevices();
  StartWithLifeList([] {
    TFormMultidropLifeList& L = *FormMultidropLifeList;
    WaitRunEnd();
    QTest::mouseClick(L.ButtonRefresh, Qt::LeftButton);
    ASSERT_EQ(L.ButtonRefresh->text(), "Stop");
    // The close box: the window system asks the window to close.
    L.windowHandle()->close();
    EXPECT_FALSE(L.isVisible());
    EXPECT_FALSE(ThreadVeltrano->Suspended()) << "the refresh goes on";
  });
  // The refresh reported its devices' status meanwhile; once it has ended, the main window says
  // what the user has to do.
  EXPECT_EQ(FormMain->LMDStatusPanel1->text(),
            QString("No supported HART device selected. See Device > Life List"));
  EXPECT_FALSE(FormMain->PageControl->isEnabled());
}

TEST_F(LifeListTest, TheSelectionWaitsForAJobThatRunsAndAFailedOneShowsTheLinkMessage) {
  AddThreeDevices();
  StartWithLifeList([] {
    WaitRunEnd();
    DoubleClickRow(0);
  });
  ASSERT_EQ(FormMain->EditTag->text(), "MALVEN  ");

  // Reopened after a selection, the list shows the old rows without a scan. A job posted meanwhile
  // (as auto refresh does) still runs when the user picks another device.
  OpenLifeList([&] {
    EXPECT_EQ(Row(3)[0], "PESTRAVO");
    EXPECT_EQ(FormMultidropLifeList->ButtonRescan->text(), "Rescan");
    Line().ClearRequests();
    TThreadVeltrano* Worker = ThreadVeltrano;
    Worker->FJob = [Worker] { Worker->JobIdentifyAndReadAll(); };
    Worker->Resume();
    DoubleClickRow(3);
  });
  EXPECT_EQ(FormMain->EditTag->text(), "PESTRAVO");
  const std::vector<std::string> Requests = Line().Requests();
  // The identification's six requests to device 0, then the poll of address 3, then the
  // identification of device 3 again by its long address.
  ASSERT_GE(Requests.size(), 7u);
  const std::string& Poll = Requests[6];
  const size_t Delimiter = Poll.find_first_not_of('\xFF');
  EXPECT_EQ(static_cast<uint8_t>(Poll[Delimiter]), 0x02);
  EXPECT_EQ(static_cast<uint8_t>(Poll[Delimiter + 1]) & 0x0F, 3);

  // A device that no longer answers: the link's message; the window still closes.
  Line().AddFault({.Kind = sim::FaultKind::Silence, .Device = 6});
  Dialogs().Expect("The HART device does not respond.", "OK");
  OpenLifeList([] { DoubleClickRow(6); });
  EXPECT_FALSE(FormMultidropLifeList->isVisible());
}

}  // namespace
}  // namespace e2e
