// One command-0 exchange with a simulated device paced at 1200 baud, against its floor: request
// and answer on the wire, the device's turnaround and the 200 ms of silence that end an answer.

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include "hart/UComportHART.h"
#include "sim/HartSim.h"

namespace {

constexpr double kCharMs = 11.0 * 1000.0 / 1200.0;  // start, 8 data, parity, stop bit
constexpr double kSilenceMs = 200.0;

double ThreadCpuMs() {
  timespec T;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return T.tv_sec * 1e3 + T.tv_nsec / 1e6;
}

// The answer as it was on the wire: preambles, delimiter, address, command, byte count, data,
// check byte.
size_t AnswerLength(const THARTFrame& A) {
  return A.PreambleCount + 1 + A.Address.size() + 2 + A.Data.size() + 1;
}

void Command0Exchange(benchmark::State& State) {
  sim::SimLine Line(/*Paced=*/true);
  sim::DeviceConfig Device;
  Line.AddDevice(Device);
  TComportHART Link(Line.SlavePath());
  Link.SetNumberOfAttempts(1);
  std::string Frame;
  Link.BuildShortFrame(0, Frame);
  THARTFrame Answer;

  double WallMs = 0, CpuMs = 0;
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    const double CpuStart = ThreadCpuMs();
    Link.SendAndReceive(Frame, 1000, Answer);
    CpuMs += ThreadCpuMs() - CpuStart;
    WallMs +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
  }
  const double N = static_cast<double>(State.iterations());
  const double FloorMs =
      (Frame.size() + AnswerLength(Answer)) * kCharMs + Line.TurnaroundMs() + kSilenceMs;
  State.counters["wall_ms"] = WallMs / N;
  State.counters["floor_ms"] = FloorMs;
  State.counters["ratio"] = WallMs / N / FloorMs;
  State.counters["cpu_ms"] = CpuMs / N;
}

BENCHMARK(Command0Exchange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
