// One Refresh of the Analog Output tab (commands 50, 1, 14, 2 and 15) by the whole program against
// a simulated device paced at 1200 baud, from the click until the worker is idle again, against
// the sum of the five exchanges' floors: request and answer on the wire, the device's turnaround
// and the 200 ms of silence that end each answer. cpu_ms is the CPU time of the whole process
// (user-interface thread, worker and the simulated device) during the job, window_cpu_ms that of
// the user-interface thread alone.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "sim/HartSim.h"
#include "sim/SimDevice.h"
#include "sim/SimFrame.h"
#include "ui/UFormMain.h"
#include "ui/UProgramWindows.h"
#include "worker/UThreadVeltrano.h"

namespace {

constexpr double kCharMs = 11.0 * 1000.0 / 1200.0;  // start, 8 data, parity, stop bit
constexpr double kSilenceMs = 200.0;
constexpr int kCom = 5;

double CpuMs(clockid_t Clock) {
  timespec T;
  clock_gettime(Clock, &T);
  return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
}

// Runs the event loop until the worker is idle; false after TimeoutMs. Looks every 2 ms: only for
// the identification at start, which is not measured.
bool WaitIdle(int TimeoutMs) {
  QEventLoop Loop;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    if (ThreadVeltrano && ThreadVeltrano->Suspended()) Loop.quit();
  });
  QTimer::singleShot(TimeoutMs, &Loop, [&] { Loop.exit(1); });
  Poll.start(2);
  return Loop.exec() == 0;
}

// Quits its loop when the after-job step enables Refresh again, so that waiting for the job costs
// the user-interface thread nothing of its own.
class TJobEndWatch : public QObject {
 public:
  explicit TJobEndWatch(QEventLoop& Loop) : FLoop(Loop) {
    FormMain->ButtonRefresh->installEventFilter(this);
  }
  ~TJobEndWatch() override { FormMain->ButtonRefresh->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::EnabledChange && static_cast<QWidget*>(Watched)->isEnabled())
      FLoop.quit();
    return false;
  }

 private:
  QEventLoop& FLoop;
};

// Runs one Refresh and returns once the worker is idle again; false after TimeoutMs.
bool RefreshAndWait(int TimeoutMs) {
  QEventLoop Loop;
  TJobEndWatch Watch(Loop);
  QTimer::singleShot(TimeoutMs, &Loop, [&] { Loop.exit(1); });
  FormMain->ButtonRefreshClick();
  if (Loop.exec() != 0) return false;
  // The worker suspends itself right after the after-job step.
  while (!ThreadVeltrano->Suspended()) std::this_thread::yield();
  return true;
}

// The floor of one exchange: its request as sent, the device's answer to it (taken from a twin
// of the simulated device), turnaround and the closing silence.
double FloorMs(const std::string& Request, sim::SimDevice& Twin, unsigned TurnaroundMs) {
  const size_t Delimiter = Request.find_first_not_of('\xFF');
  const size_t Command = Delimiter + 1 + 5;  // long frames only
  const std::string Data = Request.substr(Command + 2, static_cast<uint8_t>(Request[Command + 1]));
  const size_t AnswerData = Twin.Execute(static_cast<uint8_t>(Request[Command]), Data).size();
  const size_t Answer = sim::kAnswerPreambles + 1 + 5 + 1 + 1 + AnswerData + 1;
  return (Request.size() + Answer) * kCharMs + TurnaroundMs + kSilenceMs;
}

void AnalogOutputRefresh(benchmark::State& State) {
  QTemporaryDir Home;
  setenv("XDG_CONFIG_HOME", Home.path().toLocal8Bit().constData(), 1);
  sim::SimLine Line(/*Paced=*/true);
  const sim::DeviceConfig Device;
  Line.AddDevice(Device);
  sim::SimDevice Twin(Device);
  {
    QSettings Settings(QStringLiteral("Talvor"), QStringLiteral("Veltrano"));
    Settings.setValue(QStringLiteral("Ports/COM%1").arg(kCom),
                      QString::fromStdString(Line.SlavePath()));
    Settings.setValue(QStringLiteral("Settings/COM"), QString::number(kCom));
  }
  const QString Ini = Home.filePath(QStringLiteral("TalvorVeltrano.ini"));
  QFile IniFile(Ini);
  if (!IniFile.open(QIODevice::WriteOnly)) return State.SkipWithError("no INI file");
  IniFile.write("[Settings]\r\nNumberOfAttempts=1\r\n");
  IniFile.close();

  CreateProgramWindows(std::chrono::milliseconds(10), Ini);
  FormMain->show();
  if (!WaitIdle(60000) || !ThreadVeltrano || !ThreadVeltrano->FConnected) {
    FreeProgramWindows();
    return State.SkipWithError("the device was not identified");
  }
  FormMain->PageControl->setCurrentIndex(TFormMain::PageAnalogOutput);

  double WallMs = 0, FloorSumMs = 0, ProcessCpuMs = 0, WindowCpuMs = 0;
  for (auto _ : State) {
    Line.ClearRequests();
    const auto Start = std::chrono::steady_clock::now();
    const double CpuStart = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const double WindowCpuStart = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    if (!RefreshAndWait(20000)) return State.SkipWithError("the refresh did not end");
    ProcessCpuMs += CpuMs(CLOCK_PROCESS_CPUTIME_ID) - CpuStart;
    WindowCpuMs += CpuMs(CLOCK_THREAD_CPUTIME_ID) - WindowCpuStart;
    WallMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    const std::vector<std::string> Requests = Line.Requests();
    if (Requests.size() != 5) return State.SkipWithError("not five exchanges");
    for (const std::string& Request : Requests)
      FloorSumMs += FloorMs(Request, Twin, Line.TurnaroundMs());
  }
  FormMain->close();
  FreeProgramWindows();

  const double N = static_cast<double>(State.iterations());
  State.counters["wall_ms"] = WallMs / N;
  State.counters["floor_ms"] = FloorSumMs / N;
  State.counters["ratio"] = WallMs / FloorSumMs;
  State.counters["cpu_ms"] = ProcessCpuMs / N;
  State.counters["window_cpu_ms"] = WindowCpuMs / N;
}

BENCHMARK(AnalogOutputRefresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Qem Veltrano"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
