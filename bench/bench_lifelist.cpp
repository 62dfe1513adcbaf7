// One Life List scan of the 16 polling addresses by the worker's own job, with three devices on a
// simulated line paced at 1200 baud, against its floor: every answered exchange on the wire with
// the device's turnaround and the 200 ms of silence that end an answer, and each attempt at a
// silent address, which waits out the poll's 1000 ms time-out. The device log of the line tells
// which exchanges were answered and how long their frames were.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "sim/HartSim.h"
#include "ui/UFormMain.h"
#include "ui/UFormMultidropLifeList.h"
#include "ui/UFormProtokoll.h"
#include "worker/UThreadVeltrano.h"

namespace {

constexpr double kCharMs = 11.0 * 1000.0 / 1200.0;  // start, 8 data, parity, stop bit
constexpr double kSilenceMs = 200.0;
constexpr double kPollTimeoutMs = 1000.0;
constexpr int kCom = 9;

double ProcessCpuMs() {
  timespec T;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
}

// The floor of what the log shows: "M>S" and "S>M" lines carry a frame in hex (three characters a
// byte), a "---" line follows a request that got no answer.
double FloorMs(const std::string& LogFile, unsigned TurnaroundMs) {
  std::ifstream Log(LogFile);
  double Floor = 0;
  size_t RequestBytes = 0;
  std::string Line;
  while (std::getline(Log, Line)) {
    const size_t Hex = Line.find(">") == std::string::npos ? Line.size() : Line.find(">") + 2;
    const size_t Bytes = (Line.size() - std::min(Hex, Line.size()) + 1) / 3;
    if (Line.find("M>S") != std::string::npos) {
      RequestBytes = Bytes;
    } else if (Line.find("S>M") != std::string::npos) {
      Floor += (RequestBytes + Bytes) * kCharMs + TurnaroundMs + kSilenceMs;
    } else if (Line.find("---") != std::string::npos) {
      Floor += kPollTimeoutMs;
    }
  }
  return Floor;
}

// Runs the window's posting by hand and serves the worker's calls until the pass has ended.
void RunScan(TThreadVeltrano& Worker) {
  Worker.OnLifeListAnswer = [](TLifeListAnswer Row) {
    FormMultidropLifeList->LifeListScanEntry(Row);
  };
  Worker.FJob = [&Worker] { Worker.JobScanLifeList(); };
  Worker.Resume();
  QEventLoop Loop;
  QTimer Look;
  QObject::connect(&Look, &QTimer::timeout, [&] {
    if (Worker.Suspended()) Loop.quit();
  });
  Look.start(20);
  Loop.exec();
}

void LifeListScan(benchmark::State& State) {
  sim::SimLine Line(/*Paced=*/true);
  Line.AddDevice({});
  Line.AddDevice({.PollingAddress = 5, .DeviceType = 129, .DeviceId = 0x000505});
  Line.AddDevice({.PollingAddress = 11, .DeviceId = 0x000B0B});
  QTemporaryDir Dir;
  const std::string LogFile = Dir.filePath(QStringLiteral("line.log")).toStdString();
  QSettings(QStringLiteral("Talvor"), QStringLiteral("Veltrano"))
      .setValue(QStringLiteral("Ports/COM%1").arg(kCom), QString::fromStdString(Line.SlavePath()));
  TFormMain Main(nullptr, std::chrono::milliseconds(0), Dir.filePath(QStringLiteral("none.ini")));
  FormProtokoll = new TFormProtokoll;
  FormMultidropLifeList = new TFormMultidropLifeList;
  auto* Worker = new TThreadVeltrano(false, nullptr, nullptr, kCom, std::chrono::milliseconds(0));
  ThreadVeltrano = Worker;

  double WallMs = 0, CpuMs = 0, Floor = 0;
  for (auto _ : State) {
    Line.LogTo(LogFile);
    const auto Start = std::chrono::steady_clock::now();
    const double CpuStart = ProcessCpuMs();
    RunScan(*Worker);
    CpuMs += ProcessCpuMs() - CpuStart;
    WallMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    Floor += FloorMs(LogFile, Line.TurnaroundMs());
    std::remove(LogFile.c_str());
  }
  Worker->ClosePortAndFree();
  ThreadVeltrano = nullptr;
  delete FormMultidropLifeList;
  FormMultidropLifeList = nullptr;
  delete FormProtokoll;
  FormProtokoll = nullptr;

  const double N = static_cast<double>(State.iterations());
  State.counters["wall_ms"] = WallMs / N;
  State.counters["floor_ms"] = Floor / N;
  State.counters["ratio"] = WallMs / Floor;
  State.counters["cpu_ms"] = CpuMs / N;
}

BENCHMARK(LifeListScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir ConfigHome;
  setenv("XDG_CONFIG_HOME", ConfigHome.path().toLocal8Bit().constData(), 1);
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
