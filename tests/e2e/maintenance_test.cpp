// The Maintenance and Others tabs' device functions: loop test with its window, D/A trim with the
// reference-meter dialogue, factory defaults; and the loop current released when the program
// closes while it is fixed.

#include <QInputDialog>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "e2e/ProgramFixture.h"
#include "hart/USerialPort.h"
#include "sim/SimFaults.h"

namespace e2e {
namespace {

const char kLoopTestWarning[] = "when doing the Loop Test!";
const char kCalibration[] = "This function will affect the sensor calibration";
const char kReferenceMeter[] = "Please connect a reference meter to the current loop.";
const char kShows4mA[] = "Does the reference meter show 4mA now?";
const char kShows20mA[] = "Does the reference meter show 20mA now?";
const char kInvalidReading[] = "Value is a invalid floating-point number (IEEE 754).";

// One request the device received: command and data bytes (long frames only).
struct Request {
  int Command;
  std::string Data;
};

std::vector<Request> LongRequests(const sim::SimLine& Line) {
  std::vector<Request> Found;
  for (const std::string& Frame : Line.Requests()) {
    const size_t Start = Frame.find_first_not_of('\xFF');
    if (Start == std::string::npos || Frame[Start] != '\x82' || Frame.size() < Start + 9) continue;
    const auto Count = static_cast<uint8_t>(Frame[Start + 7]);
    Found.push_back({static_cast<uint8_t>(Frame[Start + 6]), Frame.substr(Start + 8, Count)});
  }
  return Found;
}

float FloatOf(const std::string& Data) {
  uint32_t Bits = 0;
  for (int I = 0; I < 4; ++I) Bits = (Bits << 8) | static_cast<uint8_t>(Data.at(I));
  float Value;
  std::memcpy(&Value, &Bits, sizeof Value);
  return Value;
}

// The loop-current requests (commands 40, 45, 46) as "40:4.000" and so on, in order.
std::vector<std::string> CurrentRequests(const sim::SimLine& Line) {
  std::vector<std::string> Texts;
  for (const Request& R : LongRequests(Line))
    if (R.Command == 40 || R.Command == 45 || R.Command == 46)
      Texts.push_back(std::to_string(R.Command) + ":" +
                      QString::number(FloatOf(R.Data), 'f', 3).toStdString());
  return Texts;
}

// Answers the worker's input boxes in order: a text is entered and confirmed, nullptr cancels.
class InputAnswerer {
 public:
  explicit InputAnswerer(std::vector<const char*> Answers) : FAnswers(std::move(Answers)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start(5);
  }
  bool AllAnswered() const { return FNext == FAnswers.size(); }
  QStringList Prompts;

 private:
  void Poll() {
    auto* Dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!Dialog || Dialog->property("answered").toBool()) return;
    Dialog->setProperty("answered", true);
    Prompts << Dialog->labelText();
    const char* Answer = FNext < FAnswers.size() ? FAnswers[FNext++] : nullptr;
    if (Answer) Dialog->setTextValue(QString::fromLatin1(Answer));
    QMetaObject::invokeMethod(Dialog, Answer ? "accept" : "reject", Qt::QueuedConnection);
  }
  QTimer FTimer;
  std::vector<const char*> FAnswers;
  size_t FNext = 0;
};

class MaintenanceTest : public ProgramTest {
 protected:
  // Opens the Loop Test window from the Maintenance tab; Body runs once it is the active window and
  // closes it.
  void WithLoopTestWindow(const std::function<void()>& Body) {
    PickTab(TFormMain::PageMaintenance);
    Dialogs().Expect(kLoopTestWarning, "Yes");
    bool Ran = false;
    QTimer Look;
    QObject::connect(&Look, &QTimer::timeout, [&] {
      if (Ran || QApplication::activeWindow() != FormLoopTest) return;
      Ran = true;
      Body();
    });
    Look.start(5);
    QTest::mouseClick(FormMain->ButtonLoopTest, Qt::LeftButton);
    EXPECT_TRUE(Ran);
    if (ThreadVeltrano) WaitIdle();
  }

  // Types Text into the window's combo box and starts the loop test with Enter.
  static void StartLoopTest(const QString& Text) {
    Retype(FormLoopTest->ComboBoxLoopTest->lineEdit(), Text);
    PressKey(Qt::Key_Return);
    WaitIdle();
  }
};

// --- Loop test ---------------------------------------------------------------------------------

TEST_F(MaintenanceTest, LoopTestFixesTheTypedCurrentAndEveryCloseReleasesIt) {
  sim::SimDevice& Device = AddDevice();
  Start();
  struct Case {
    const char* Typed;
    const char* FixedAt;  // nullptr: the job fails with Error and sends nothing
    const char* Error;
    std::optional<sim::Fault> Fault;
  };
  const char kInvalid[] = "Loop Test value is a invalid floating-point number (IEEE 754).";
  const Case Cases[] = {
      {" 20 ", "20.000", nullptr, {}},
      {"12.5", "12.500", nullptr, {}},
      {"", nullptr, "Loop Test value is empty.", {}},
      {"twelve", nullptr, kInvalid, {}},
      {"4,5", nullptr, kInvalid, {}},
      {"1e60", nullptr, kInvalid, {}},
      // Refused without data: no echo.
      {"4", "Error", nullptr, sim::Fault{sim::FaultKind::ResponseCode, 40, 1, 11}},
      {"4", "Error (NaN)", nullptr, sim::Fault{sim::FaultKind::NaNFloat, 40, 1, 0}},
  };
  WithLoopTestWindow([&] {
    EXPECT_EQ(FormLoopTest->ComboBoxLoopTest->currentText(), "4");
    EXPECT_EQ(FormLoopTest->EditFixedAt->text(), "");
    EXPECT_TRUE(FormDeviceStatus->isVisible()) << "the status is shown beside the loop test";
    for (const Case& C : Cases) {
      SCOPED_TRACE(C.Typed);
      if (C.Fault) Line().AddFault(*C.Fault);
      FormLoopTest->EditFixedAt->setText("before");
      Line().ClearRequests();
      if (C.Error) Dialogs().Expect(C.Error, "OK");
      StartLoopTest(C.Typed);
      if (C.FixedAt) {
        EXPECT_EQ(FormLoopTest->EditFixedAt->text(), C.FixedAt);
        EXPECT_EQ(CurrentRequests(Line()).size(), 1u);
      } else {
        EXPECT_EQ(FormLoopTest->EditFixedAt->text(), "before");
        EXPECT_TRUE(CurrentRequests(Line()).empty()) << "nothing is sent";
      }
    }
    StartLoopTest("20");
    EXPECT_FLOAT_EQ(Device.FixedCurrent(), 20.0f);
    Line().ClearRequests();
    PressKey(Qt::Key_Escape);
  });
  EXPECT_FALSE(FormLoopTest->isVisible());
  EXPECT_FALSE(FormDeviceStatus->isVisible()) << "hidden again as before";
  EXPECT_EQ(CurrentRequests(Line()), std::vector<std::string>{"40:0.000"});
  EXPECT_EQ(Device.FixedCurrent(), 0.0f);
  EXPECT_TRUE(FormMain->ButtonRefresh->isEnabled()) << "unlike the D/A trim";

  // The close box and the Close button release it too, also without a test started.
  for (const bool CloseBox : {true, false}) {
    Line().ClearRequests();
    WithLoopTestWindow([&] {
      if (CloseBox)
        FormLoopTest->close();
      else
        QTest::mouseClick(FormLoopTest->ButtonClose, Qt::LeftButton);
    });
    EXPECT_EQ(CurrentRequests(Line()), std::vector<std::string>{"40:0.000"});
  }
}

TEST_F(MaintenanceTest, ClosingTheProgramWhileTheLoopTestHoldsTheCurrentReleasesItFirst) {
  sim::SimDevice& Device = AddDevice();
  Start();
  WithLoopTestWindow([&] {
    StartLoopTest("20");
    ASSERT_FLOAT_EQ(Device.FixedCurrent(), 20.0f);
    Line().ClearRequests();
    FormMain->close();  // e.g. the session ends while the window is open
    EXPECT_EQ(ThreadVeltrano, nullptr);
    FormLoopTest->close();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return Device.FixedCurrent() == 0.0f; }, 5000));
  EXPECT_EQ(CurrentRequests(Line()), std::vector<std::string>{"40:0.000"});
}

// A device that falls silent while the current is fixed. However the program is closed, the
// exchange that waits for the device ends at once without another attempt, the program's own
// release is one attempt (1200 ms at most), and the port is free for a new start within 2 s.
struct SilentCloseCase {
  const char* Name;
  // The user closes the Loop Test window, whose release then waits for the device, and then the
  // main window. Otherwise the session's end closes every window, the Loop Test window first.
  bool UserClosesLoopTestFirst;
};
void PrintTo(const SilentCloseCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SilentCloseTest : public MaintenanceTest,
                        public ::testing::WithParamInterface<SilentCloseCase> {};

TEST_P(SilentCloseTest, ClosingWithTheCurrentFixedEndsWithOneLastAttemptWithinTwoSeconds) {
  // The program's default of three attempts per exchange, which a waiting release would keep.
  QFile Ini(FIni.filePath(QStringLiteral("TalvorVeltrano.ini")));
  ASSERT_TRUE(Ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
  Ini.write("[Settings]\r\n");
  Ini.close();
  AddDevice();
  Start();
  const auto Releases = [this] {
    const auto Sent = CurrentRequests(Line());
    return std::count(Sent.begin(), Sent.end(), "40:0.000");
  };
  std::chrono::steady_clock::time_point ClosedAt;
  long ReleasesBefore = 0;
  WithLoopTestWindow([&] {
    StartLoopTest("20");
    Line().AddFault({sim::FaultKind::Silence, 40});
    if (GetParam().UserClosesLoopTestFirst) {
      QTest::mouseClick(FormLoopTest->ButtonClose, Qt::LeftButton);
      ASSERT_TRUE(QTest::qWaitFor([&] { return Releases() == 1; }, 5000));
      ClosedAt = std::chrono::steady_clock::now();
      ReleasesBefore = Releases();
      FormMain->windowHandle()->close();  // the window system's close, as from the close box
    } else {
      ClosedAt = std::chrono::steady_clock::now();
      QApplication::closeAllWindows();
    }
    EXPECT_EQ(ThreadVeltrano, nullptr);
    EXPECT_FALSE(FormLoopTest->isVisible());
    FormLoopTest->close();  // a window left open would keep this loop waiting
  });
  // The worker has ended once it has let go of the port.
  const auto PortFree = [this] {
    try {
      TSerialPort Port(Line().SlavePath());
      return true;
    } catch (const EAlreadyOpen&) {
      return false;
    }
  };
  ASSERT_TRUE(QTest::qWaitFor(PortFree, 10000));
  EXPECT_LT(std::chrono::steady_clock::now() - ClosedAt, std::chrono::seconds(3));
  EXPECT_EQ(Releases() - ReleasesBefore, 1) << "one attempt after the close began";
}

INSTANTIATE_TEST_SUITE_P(
    Closes, SilentCloseTest,
    ::testing::Values(SilentCloseCase{"WhileTheLoopTestWindowsReleaseWaits", true},
                      SilentCloseCase{"AtTheSessionsEndWithTheLoopTestWindowOpen", false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- D/A trim ----------------------------------------------------------------------------------

struct TrimCase {
  const char* Name;
  std::vector<const char*> Readings;      // nullptr: Cancel
  std::vector<const char*> MeterAnswers;  // to "Does the reference meter show 4mA now?"
  std::vector<std::string> Requests;      // commands 40, 45, 46 with their values
  const char* Error;
};
void PrintTo(const TrimCase& Case, std::ostream* Out) { *Out << Case.Name; }

class TrimTest : public MaintenanceTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimTest, TrimsAgainstTheMeterAndLeavesTheFixedCurrentOnEveryWayOut) {
  const TrimCase& Case = GetParam();
  sim::SimDevice& Device = AddDevice();
  Start();
  PickTab(TFormMain::PageMaintenance);
  FormProtokoll->AddLine(std::string("Cmd: 13 - earlier line"));
  Line().ClearRequests();
  Dialogs().Expect(kCalibration, "Yes");
  Dialogs().Expect(kReferenceMeter, "Yes");
  for (const char* Answer : Case.MeterAnswers) Dialogs().Expect(kShows4mA, Answer);
  if (Case.Error) Dialogs().Expect(Case.Error, "OK");
  InputAnswerer Inputs(Case.Readings);
  Click(FormMain->ButtonDATrim);

  EXPECT_TRUE(Inputs.AllAnswered());
  EXPECT_EQ(CurrentRequests(Line()), Case.Requests);
  EXPECT_EQ(Device.FixedCurrent(), 0.0f);
  EXPECT_FALSE(FormMain->ButtonRefresh->isEnabled()) << "Refresh stays disabled after a trim";
  EXPECT_TRUE(FormMain->PageControl->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogues, TrimTest,
    ::testing::Values(
        TrimCase{"NoThenYesAt4CancelAt20",
                 {"4.02", "4.01", nullptr},
                 {"No", "Yes"},
                 {"40:4.000", "45:4.020", "45:4.010", "40:20.000", "40:0.000"},
                 nullptr},
        TrimCase{"CancelAt4", {nullptr}, {}, {"40:4.000", "40:0.000"}, nullptr},
        // A comma on a system whose decimal separator is the point.
        TrimCase{"ReadingNoNumber", {"4,01"}, {}, {"40:4.000", "40:0.000"}, kInvalidReading}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(MaintenanceTest, TrimConfirmedAtBothPointsStoresBothReadings) {
  sim::SimDevice& Device = AddDevice();
  Start();
  PickTab(TFormMain::PageMaintenance);
  Line().ClearRequests();
  Dialogs().Expect(kCalibration, "Yes");
  Dialogs().Expect(kReferenceMeter, "Yes");
  Dialogs().Expect(kShows4mA, "Yes");
  Dialogs().Expect(kShows20mA, "Yes");
  InputAnswerer Inputs({"4.01", "19.98"});
  Click(FormMain->ButtonDATrim);

  EXPECT_EQ(Inputs.Prompts, QStringList({"Enter reference meter value (4mA):",
                                         "Enter reference meter value (20 mA):"}));
  EXPECT_EQ(CurrentRequests(Line()), (std::vector<std::string>{"40:4.000", "45:4.010", "40:20.000",
                                                               "46:19.980", "40:0.000"}));
  EXPECT_FLOAT_EQ(Device.State().TrimZero, 4.01f);
  EXPECT_FLOAT_EQ(Device.State().TrimGain, 19.98f);
  EXPECT_FALSE(FormMain->ButtonRefresh->isEnabled());
}

// --- Factory defaults --------------------------------------------------------------------------

TEST_F(MaintenanceTest, RestoreSendsCommand211ThenShowsTheDeviceIdentifiedAndReadAgain) {
  sim::SimDevice& Device = AddDevice();
  const std::string FactoryTag = Device.Tag();
  Device.SetTag("CHANGED");
  Start();
  TFormMain& M = *FormMain;
  EXPECT_EQ(M.EditTag->text().trimmed(), "CHANGED");
  const auto Requests211 = [this] {
    const auto All = LongRequests(Line());
    return std::count_if(All.begin(), All.end(), [](const Request& R) { return R.Command == 211; });
  };

  // A device that refuses is still identified and read again.
  Line().AddFault({sim::FaultKind::ResponseCode, 211, 1, 16});
  PickTab(TFormMain::PageOthers);
  const unsigned Identifications = Device.CommandCount(0);
  Dialogs().Expect("WARNING!", "Restore");
  Click(M.ButtonRestoreFactoryDefaults);
  EXPECT_EQ(Requests211(), 1);
  EXPECT_EQ(Device.CommandCount(0), Identifications + 1);
  EXPECT_EQ(M.EditTag->text().trimmed(), "CHANGED");

  PickTab(TFormMain::PageOthers);
  Dialogs().Expect("WARNING!", "Restore");
  Click(M.ButtonRestoreFactoryDefaults);
  EXPECT_EQ(Requests211(), 2);
  EXPECT_EQ(M.PageControl->currentIndex(), TFormMain::PageIdentification);
  EXPECT_EQ(M.EditTag->text().trimmed(), QString::fromStdString(FactoryTag));
  EXPECT_FALSE(M.IsAnyModified());
}

}  // namespace
}  // namespace e2e
