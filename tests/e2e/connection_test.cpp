// The modem's port under the program: a modem that goes away and comes back at the same path, and
// closing the program in every phase of a job.

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/ProgramFixture.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const char kTagProgress[] = "Read Tag, Discriptor, Date";

sim::Fault Slow(int Command, unsigned Ms) {
  return {.Kind = sim::FaultKind::SlowAnswer, .Command = Command, .Value = Ms};
}

// COM5 leads to a symbolic link of the test's own, which a restarted simulated device takes
// over: the same path for the program, as a modem plugged in again. The link lives only as long
// as its line, as a modem's device node does: a pseudo-terminal that is given up may be taken by
// another process at once, and a link left behind would lead the program to that one.
class PortTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    FModem = FDir.filePath(QStringLiteral("modem")).toStdString();
    PointModemAtLine();
    QSettings Settings(QStringLiteral("Talvor"), QStringLiteral("Veltrano"));
    Settings.setValue(QStringLiteral("Ports/COM%1").arg(kCom), QString::fromStdString(FModem));
  }

  void PointModemAtLine() {
    unlink(FModem.c_str());
    ASSERT_EQ(symlink(FLine->SlavePath().c_str(), FModem.c_str()), 0);
  }

  // The modem is unplugged: the simulated device stops and its path goes.
  void StopLine() {
    unlink(FModem.c_str());
    FLine.reset();
  }

  // A new simulated device answers behind the same path.
  sim::SimDevice& RestartLine(const std::string& Tag) {
    StopLine();
    FLine = std::make_unique<sim::SimLine>();
    PointModemAtLine();
    sim::SimDevice& Device = AddDevice();
    Device.SetTag(Tag);
    return Device;
  }

  QTemporaryDir FDir;
  std::string FModem;
};

TEST_F(PortTest, LostModemIsNamedTheDeviceLeavesTheWindowAndRefreshOpensThePortAgain) {
  AddDevice().SetTag("FIRST");
  Start();
  TFormMain& M = *FormMain;
  ASSERT_EQ(M.EditTag->text().trimmed(), "FIRST");

  // The modem goes away while the worker waits for an answer.
  Line().AddFault(Slow(13, 3000));
  QTest::mouseClick(M.ButtonRefresh, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return M.LMDStatusPanel1->text() == kTagProgress; }, 5000));
  Dialogs().Expect(QString::fromStdString("The connection to the HART modem on COM5 was lost: the "
                                          "serial port " +
                                          FModem + " has gone"),
                   "OK");
  StopLine();
  WaitIdle();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Dialogs().AllAnswered(); }, 5000));
  EXPECT_TRUE(M.EditTag->text().isEmpty());
  EXPECT_TRUE(M.EditDeviceID->text().isEmpty());
  EXPECT_FALSE(M.PageControl->isEnabled());
  EXPECT_FALSE(M.ButtonSave->isEnabled());
  EXPECT_TRUE(M.ButtonRefresh->isEnabled());
  EXPECT_EQ(ControlColor(M.LMDPanelStatusIndicator), clBtnFace);

  // Refresh while the modem is still away: the port cannot be opened, and says so.
  Dialogs().Expect(QString::fromStdString("COM5: Cannot open serial port " + FModem), "OK");
  Click(M.ButtonRefresh);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Dialogs().AllAnswered(); }, 5000));
  EXPECT_FALSE(M.PageControl->isEnabled());

  // Plugged in again: Refresh finds the device without a restart of the program.
  RestartLine("AGAIN");
  Click(M.ButtonRefresh);
  EXPECT_EQ(M.EditTag->text().trimmed(), "AGAIN");
  EXPECT_TRUE(M.PageControl->isEnabled());
  EXPECT_FALSE(M.EditDeviceID->text().isEmpty());
}

TEST_F(PortTest, ModemReplacedWhileIdleIsOpenedAgainByTheNextRescan) {
  AddDevice().SetTag("FIRST");
  Start();
  RestartLine("SECOND");  // unplugged and plugged in again between two jobs
  FormMain->MenuRescan->trigger();
  WaitIdle();
  EXPECT_EQ(FormMain->EditTag->text().trimmed(), "SECOND");
}

// --- Closing the program in every phase of a job ---
//
// Each case runs in a process of its own, closes the main window in its phase and ends the
// process as the program's end does (std::exit: static objects go, the worker thread is joined).
// A handler that runs after all of that checks the time since the close and the settings file.

std::chrono::steady_clock::time_point GClosedAt;
std::string GSettingsFile;

void CheckTheEnd() {
  const auto Took = std::chrono::steady_clock::now() - GClosedAt;
  std::ifstream In(GSettingsFile);
  std::stringstream Text;
  Text << In.rdbuf();
  const std::string S = Text.str();
  const bool Intact =
      S.find("[Settings]") != std::string::npos && S.find("COM=5") != std::string::npos &&
      S.find("[Forms]") != std::string::npos && S.find("FormMain.Top=") != std::string::npos &&
      S.find("COM5=") != std::string::npos;
  if (!Intact) std::fprintf(stderr, "settings file damaged:\n%s\n", S.c_str());
  if (Took > 2s) std::fprintf(stderr, "took %lld ms\n", static_cast<long long>(Took / 1ms));
  std::fflush(stderr);
  _exit(Intact && Took <= 2s ? 0 : 1);
}

void Close() {
  GClosedAt = std::chrono::steady_clock::now();
  FormMain->close();
}

void CloseAndEnd() {
  Close();
  std::exit(0);
}

// Once a modal box is up, closes the main window from inside the box's own event loop, then the
// box (a message loop that ends ends the box's too), and ends the process.
void CloseInsideTheBox() {
  bool Closed = false;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Poll.stop();
      Close();
      Box->reject();
      Closed = true;
    }
  });
  Poll.start(5);
  (void)QTest::qWaitFor([&] { return Closed; }, 15000);
  std::exit(0);
}

enum class Phase { WaitingForAnswer, CallQueued, InsideQuestion, InsideErrorBox, JustAfterJob };

struct PhaseCase {
  const char* Name;
  Phase When;
};
void PrintTo(const PhaseCase& Case, std::ostream* Out) { *Out << Case.Name; }

class Closing : public PortTest, public ::testing::WithParamInterface<PhaseCase> {
 protected:
  // In the child process: brings the program into the phase and closes it there.
  void CloseIn(Phase When) {
    GSettingsFile = QDir(qEnvironmentVariable("XDG_CONFIG_HOME"))
                        .filePath(QStringLiteral("Talvor/Veltrano.conf"))
                        .toStdString();
    std::atexit(CheckTheEnd);
    alarm(20);         // a hang ends the process with a signal, which fails the case
    FDialogs.reset();  // this process answers its boxes itself
    if (When == Phase::InsideQuestion) {
      CreateProgramWindows(10ms, FIni.filePath(QStringLiteral("TalvorVeltrano.ini")));
      FormMain->show();
      CloseInsideTheBox();
    }
    AddDevice();
    Start();
    TFormMain& M = *FormMain;
    switch (When) {
      case Phase::WaitingForAnswer:
        Line().AddFault(Slow(13, 5000));
        QTest::mouseClick(M.ButtonRefresh, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return M.LMDStatusPanel1->text() == kTagProgress; }, 5000);
        CloseAndEnd();
        break;
      case Phase::CallQueued:
        // The user-interface thread is busy while the worker hands it its next window update.
        Line().AddFault(Slow(7, 200));
        QTest::mouseClick(M.ButtonRefresh, Qt::LeftButton);
        std::this_thread::sleep_for(600ms);
        CloseAndEnd();
        break;
      case Phase::InsideErrorBox:
        Line().AddFault({.Kind = sim::FaultKind::Silence, .Command = 13});
        QTest::mouseClick(M.ButtonRefresh, Qt::LeftButton);
        CloseInsideTheBox();
        break;
      default:
        QTest::mouseClick(M.ButtonRefresh, Qt::LeftButton);
        (void)QTest::qWaitFor([] { return ThreadVeltrano->Suspended(); }, 10000);
        CloseAndEnd();
    }
  }
};

TEST_P(Closing, EndsTheProgramWithin2SecondsWithoutACrashAndKeepsTheSettings) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CloseIn(GetParam().When), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Phases, Closing,
    ::testing::Values(PhaseCase{"WaitingForAnAnswer", Phase::WaitingForAnswer},
                      PhaseCase{"WithAWindowUpdateQueued", Phase::CallQueued},
                      PhaseCase{"InsideTheAddress0Question", Phase::InsideQuestion},
                      PhaseCase{"InsideTheErrorBoxOfAFailedJob", Phase::InsideErrorBox},
                      PhaseCase{"JustAfterTheJob", Phase::JustAfterJob}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace e2e
