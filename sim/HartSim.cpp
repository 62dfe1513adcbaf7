/*
 * Runs simulated HART field devices behind a pseudo-terminal. Open creates the pty pair and an
 * eventfd. A serving thread (Serve) reads request bytes from the master side, lets the addressed
 * SimDevice execute each command, reshapes the answer by the matching faults, and queues it by
 * send time in Scheduled. Due bytes move from Scheduled to Output and are written into the pty.
 * Test code on other threads adds devices and faults and reads the request record through SimLine;
 * those members sit behind Impl::Mutex, while Input, Scheduled, WireFree and Output are touched
 * only by the serving thread. The destructor stops the thread through Stop and the eventfd before
 * it closes the descriptors.
 */
#include "sim/HartSim.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

#include "sim/SimCodec.h"
#include "sim/SimDevice.h"
#include "sim/SimFrame.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Every answer is scheduled at least this many milliseconds after the request that caused it.
constexpr unsigned kTurnaroundMs = 5;
// One character on the wire: start, 8 data, parity, stop bits at 1200 baud.
constexpr auto kCharTime = std::chrono::nanoseconds(11'000'000'000LL / 1200);
// A request frame broken off for this long is dropped, so it cannot swallow the next one.
constexpr auto kRequestGap = std::chrono::milliseconds(100);
// A long-running hartsim must not grow without end; tests never come near this.
constexpr size_t kKeptRequests = 4096;
// Built with an explicit length of 5 so the embedded zero byte stays part of the string.
const std::string kNoise("\x12\x34\x56\x00\x2A", 5);

// errno is read when the message is built, so this must be called straight after the failing call.
[[noreturn]] void Fail(const std::string& What) {
  throw std::runtime_error("SimLine: " + What + ": " + std::strerror(errno));
}

// Bytes are separated by single blanks with none at the end, which keeps the log lines compact.
std::string HexBytes(const std::string& Bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string Text;
  for (unsigned char C : Bytes) {
    if (!Text.empty()) Text += ' ';
    Text += kDigits[C >> 4];
    Text += kDigits[C & 0x0F];
  }
  return Text;
}

// The wall-clock time of a steady-clock instant, as HH:MM:SS.mmm (local time).
std::string WallTime(Clock::time_point At) {
  // The instant is placed relative to the steady clock's present and carried over to the system
  // clock. A scheduled answer's future instant therefore logs as a future wall time.
  const auto Wall =
      std::chrono::system_clock::now() +
      std::chrono::duration_cast<std::chrono::system_clock::duration>(At - Clock::now());
  const std::time_t Seconds = std::chrono::system_clock::to_time_t(Wall);
  // The milliseconds come from the time since the epoch, so they match the seconds that to_time_t
  // gives.
  const auto Ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Wall.time_since_epoch()).count() % 1000;
  std::tm Local{};
  localtime_r(&Seconds, &Local);
  char Text[32];
  std::snprintf(Text, sizeof Text, "%02d:%02d:%02d.%03d", Local.tm_hour, Local.tm_min, Local.tm_sec,
                static_cast<int>(Ms));
  return Text;
}

// Only the first fault of a kind counts. Found gets a copy of it, so later faults of the same kind
// are ignored by every check in Handle that reads F.
bool Has(const std::vector<Fault>& Faults, FaultKind Kind, Fault* Found = nullptr) {
  for (const Fault& F : Faults)
    if (F.Kind == Kind) {
      if (Found) *Found = F;
      return true;
    }
  return false;
}

}  // namespace

// Shared state of one line. The public SimLine calls and the serving thread meet only at the
// members guarded by Mutex.
struct SimLine::Impl {
  bool Paced = false;
  int Master = -1;
  int Slave = -1;  // kept open so the master side never sees a hang-up between the users' opens
  // An eventfd polled only so the destructor can interrupt ppoll. It is never read; once written
  // it stays readable, and Serve leaves through Stop on the next pass.
  int Wake = -1;
  std::string Path;
  std::thread Server;
  // Atomic because the destructor sets it while Serve reads it on every pass.
  std::atomic<bool> Stop{false};

  mutable std::mutex Mutex;  // guards everything below
  std::vector<std::unique_ptr<SimDevice>> Devices;
  std::vector<Fault> Faults;
  std::deque<std::string> Requests;  // the latest kKeptRequests
  // Counts every request since the last ClearRequests, so it can exceed the 4096 frames that
  // Requests keeps.
  unsigned RequestCount = 0;
  std::ofstream Log;

  // Serving thread only.
  std::string Input;
  // Time of the last bytes read; with kRequestGap it decides when a half-received frame is stale.
  Clock::time_point LastInput;
  // Frames keyed by the instant they go out. emplace places equal keys after the existing ones, so
  // two frames due at the same instant leave in the order they were scheduled.
  std::multimap<Clock::time_point, std::string> Scheduled;
  Clock::time_point WireFree;  // paced: end of the last answer on the wire
  // Bytes that are already due but not yet accepted by the non-blocking master, such as after a
  // partial write.
  std::string Output;          // due bytes not yet taken by the pty

  void Open();
  void Serve();
  void Receive(Clock::time_point Now);
  void Handle(const SimRequest& Request, Clock::time_point Now);
  std::vector<Fault> TakeFaults(uint8_t Command, uint8_t Address);
  void Schedule(const std::string& Frame, Clock::time_point Start);
  void Transmit();
  void LogLine(Clock::time_point At, const std::string& What, const std::string& Text);
};

// Takes Mutex itself, so it must never be called while Mutex is held. Handle logs only after its
// locked block has closed.
void SimLine::Impl::LogLine(Clock::time_point At, const std::string& What,
                            const std::string& Text) {
  std::lock_guard Lock(Mutex);
  if (Log.is_open()) Log << WallTime(At) << ' ' << What << ' ' << Text << std::endl;
}

void SimLine::Impl::Open() {
  // The master end is what this class reads and writes. The slave end is what the code under test
  // opens by path.
  if (openpty(&Master, &Slave, nullptr, nullptr, nullptr) != 0) Fail("openpty");
  char Name[128];
  // The slave's device path comes from the master descriptor; this is the path SlavePath returns.
  if (ptsname_r(Master, Name, sizeof Name) != 0) Fail("ptsname");
  Path = Name;
  termios Tio{};
  if (tcgetattr(Slave, &Tio) != 0) Fail("tcgetattr");
  // Raw mode on the slave keeps the line discipline from echoing or translating request bytes
  // before they reach the master side.
  cfmakeraw(&Tio);
  cfsetspeed(&Tio, B1200);
  if (tcsetattr(Slave, TCSANOW, &Tio) != 0) Fail("tcsetattr");
  // Non-blocking, so a read in Receive or a write in Transmit never stalls the loop that also
  // keeps answer timing.
  fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
  fcntl(Master, F_SETFD, FD_CLOEXEC);
  fcntl(Slave, F_SETFD, FD_CLOEXEC);
  Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (Wake < 0) Fail("eventfd");
}

// Each pass first moves every due frame into Output, so that POLLOUT interest and the timeout both
// reflect them. The timeout runs to the next scheduled frame; with nothing scheduled it is null
// and ppoll waits until input arrives or the eventfd wakes it.
void SimLine::Impl::Serve() {
  while (!Stop) {
    const Clock::time_point Now = Clock::now();
    while (!Scheduled.empty() && Scheduled.begin()->first <= Now) {
      Output += Scheduled.begin()->second;
      Scheduled.erase(Scheduled.begin());
    }
    // POLLOUT is requested only while Output holds bytes; otherwise a writable pty would wake the
    // loop without pause.
    pollfd Fds[2] = {{Master, static_cast<short>(POLLIN | (Output.empty() ? 0 : POLLOUT)), 0},
                     {Wake, POLLIN, 0}};
    timespec Wait{};
    timespec* Timeout = nullptr;
    if (!Scheduled.empty()) {
      // A frame already due by now, because time passed since Now was taken, gets a zero wait
      // instead of a negative one.
      const auto Left = std::max(Scheduled.begin()->first - Now, Clock::duration::zero());
      const auto Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Left).count();
      Wait = {static_cast<time_t>(Ns / 1'000'000'000), static_cast<long>(Ns % 1'000'000'000)};
      Timeout = &Wait;
    }
    // A signal only restarts the pass. Any other error ends the thread; the destructor's join
    // still returns.
    if (ppoll(Fds, 2, Timeout, nullptr) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Reading and writing can both happen in one pass. Receive uses a fresh clock reading, so a
    // request's turnaround is counted from when its bytes were read.
    if (Fds[0].revents & POLLIN) Receive(Clock::now());
    if (Fds[0].revents & POLLOUT) Transmit();
  }
}

// Reads at most 256 bytes per call. End-of-file or an error (such as EAGAIN) leaves Input and
// LastInput unchanged.
void SimLine::Impl::Receive(Clock::time_point Now) {
  char Buffer[256];
  const ssize_t N = read(Master, Buffer, sizeof Buffer);
  if (N <= 0) return;
  // Leftover bytes older than kRequestGap are dropped before the new bytes are appended. A request
  // cut off 150 ms earlier cannot merge with the next one, while bytes 20 ms apart still join into
  // one frame.
  if (!Input.empty() && Now - LastInput > kRequestGap) Input.clear();
  LastInput = Now;
  Input.append(Buffer, static_cast<size_t>(N));
  SimRequest Request;
  while (TakeRequest(Input, Request)) Handle(Request, Now);
}

void SimLine::Impl::Transmit() {
  // A partial write removes only what the pty accepted; the rest waits for the next POLLOUT.
  const ssize_t N = write(Master, Output.data(), Output.size());
  if (N > 0) Output.erase(0, static_cast<size_t>(N));
}

// Returns the faults that apply to one request. Faults with a negative Count apply every time. Of
// the counted faults, only the first matching one applies per request, and it loses one use.
// Example: two faults for command 6 with Count 1 each; the first request gets the first fault, and
// the second request gets the second. A negative Command or Device matches any.
std::vector<Fault> SimLine::Impl::TakeFaults(uint8_t Command, uint8_t Address) {
  std::vector<Fault> Taken;
  bool QueuedTaken = false;
  for (Fault& F : Faults) {
    if ((F.Command >= 0 && F.Command != Command) || (F.Device >= 0 && F.Device != Address))
      continue;
    if (F.Count < 0) {
      Taken.push_back(F);
    } else if (!QueuedTaken) {
      Taken.push_back(F);
      QueuedTaken = true;
      --F.Count;
    }
  }
  // Counted faults whose uses are spent are removed; faults with a negative Count never reach zero
  // here.
  std::erase_if(Faults, [](const Fault& F) { return F.Count == 0; });
  return Taken;
}

// Runs on the serving thread for each complete request. It records the request, picks the device
// and faults under Mutex, and then builds, reshapes and schedules the answer outside the lock.
void SimLine::Impl::Handle(const SimRequest& Request, Clock::time_point Now) {
  SimDevice* Device = nullptr;
  std::vector<Fault> Active;
  {
    std::lock_guard Lock(Mutex);
    ++RequestCount;
    Requests.push_back(Request.Raw);
    if (Requests.size() > kKeptRequests) Requests.pop_front();
    // A device is looked up only for a request whose checksum is right. The first device that
    // accepts the address answers, even if several would.
    for (auto& D : Devices)
      if (Request.ChecksumOk && D->Addressed(Request.Address)) {
        Device = D.get();
        break;
      }
    // Faults are taken only when a device will be found, so counted faults are not used up by
    // requests that nobody answers. The faults are matched against the device's polling address,
    // not against the address bytes in the request.
    if (Device) Active = TakeFaults(Request.Command, Device->PollingAddress());
  }
  // Logging waits until the locked block above has ended, because LogLine locks Mutex itself.
  LogLine(Now, "M>S", HexBytes(Request.Raw));
  if (!Request.ChecksumOk) return LogLine(Now, "---", "no answer: check byte wrong");
  if (!Device) return LogLine(Now, "---", "no answer: no device has this address");
  // A silence fault still uses up its count, even though nothing is sent.
  if (Has(Active, FaultKind::Silence)) return LogLine(Now, "---", "no answer: fault silence");

  Fault F;
  std::string Data;
  if (Has(Active, FaultKind::CommError, &F)) {
    // Response code F.Value with a zero second byte; the command is not executed, so the device
    // state does not change.
    Data = {static_cast<char>(F.Value), 0};
  } else if (Has(Active, FaultKind::ResponseCode, &F) && !F.WithPayload) {
    // Refused: nothing is executed, only the status bytes go back.
    Data = {static_cast<char>(F.Value), static_cast<char>(Device->FieldStatus())};
  } else {
    // Execute returns the response code, then the status byte, then the payload. This is why the
    // offsets below add 2 to a payload offset.
    Data = Device->Execute(Request.Command, Request.Data);
    // With WithPayload the command really runs and changes state; only the response code that goes
    // back is replaced.
    if (Has(Active, FaultKind::ResponseCode, &F)) Data[0] = static_cast<char>(F.Value);
  }
  for (const Fault& P : Active) {
    // Fault Value taken as a payload offset: Value 3 addresses byte 5 of Data.
    const size_t At = 2 + P.Value;  // payload offset as data offset
    switch (P.Kind) {
      case FaultKind::FieldDeviceStatus:
        // Replaces the status byte only when the answer has one, for example not after a
        // MissingStatus fault that came earlier in the list.
        if (Data.size() > 1) Data[1] = static_cast<char>(P.Value);
        break;
      case FaultKind::ShortAnswer:
        // Cuts the payload at offset Value. Answers that are already shorter keep their length.
        Data.resize(std::min(Data.size(), At));
        break;
      case FaultKind::MissingStatus:
        // Here Value counts from the start of Data: 0 drops both the response code and the status
        // byte, and 1 keeps only the response code.
        Data.resize(std::min<size_t>(Data.size(), P.Value));
        break;
      case FaultKind::PatchPayload:
        if (Data.size() > At) {
          const size_t N = std::min(P.Bytes.size(), Data.size() - At);
          // Overwrites from offset Value, with as many of P.Bytes as fit; nothing is appended past
          // the end.
          Data.replace(At, N, P.Bytes, 0, N);
        }
        break;
      case FaultKind::WrongByteCount:
        // One extra zero byte, so the answer's byte count is one more than the data that the
        // fields use.
        Data += '\0';
        break;
      case FaultKind::NaNFloat:
        // Only a payload with four bytes at offset Value gets the NaN pattern.
        if (Data.size() >= At + 4) Data.replace(At, 4, kNaNBytes, 4);
        break;
      case FaultKind::WrongEcho:
        // The byte at the payload offset is raised by one and wraps at 0xFF.
        if (Data.size() > At) Data[At] = static_cast<char>(Data[At] + 1);
        break;
      case FaultKind::ImpossibleDate: {
        // Value 0 means data offset 20, which follows 18 bytes of packed tag and descriptor. Any
        // other Value is a payload offset, as in the other faults. Two bytes are overwritten
        // there.
        const size_t Day = P.Value ? At : 2 + 18;  // tag and descriptor come first
        if (Data.size() >= Day + 2) Data.replace(Day, 2, "\x1F\x02", 2);
        break;
      }
      default:
        break;
    }
  }

  // The frame-level faults below run in a fixed order. NoiseOnly comes last and overrides
  // everything else, and noise is put in front of a frame that consists only of preambles as well.
  std::string Frame = BuildAnswer(Request, Data);
  // Flipping the lowest bit of the last byte always makes the check byte differ from the one that
  // BuildAnswer computed.
  if (Has(Active, FaultKind::WrongChecksum)) Frame.back() = static_cast<char>(Frame.back() ^ 0x01);
  // The frame ends right after its byte-count byte, so the receiver expects data that never comes.
  if (Has(Active, FaultKind::CutAfterByteCount)) Frame.resize(ByteCountOffset(Request) + 1);
  // Removes the first kAnswerPreambles - 1 bytes of the frame.
  if (Has(Active, FaultKind::SinglePreamble)) Frame.erase(0, kAnswerPreambles - 1);
  if (Has(Active, FaultKind::TrailingBytes)) Frame += std::string("\x00\x55\xAA", 3);
  // Value bytes of 0xFF, or 8 when Value is 0.
  if (Has(Active, FaultKind::OnlyPreambles, &F)) Frame.assign(F.Value ? F.Value : 8, '\xFF');
  if (Has(Active, FaultKind::NoiseBeforePreambles)) Frame = kNoise + Frame;
  if (Has(Active, FaultKind::NoiseOnly)) Frame = kNoise;

  auto Start = Now + std::chrono::milliseconds(kTurnaroundMs);
  // In paced mode the request's own time on the wire is added first. One character takes 11 bits
  // at 1200 baud, about 9.17 ms, so a 20-byte request adds about 183 ms on top of the 5 ms
  // turnaround.
  if (Paced) Start += kCharTime * Request.Raw.size();
  // SlowAnswer and LateAnswer add up when both are active: 100 and 50 delay the first byte by 150
  // ms more.
  for (FaultKind Kind : {FaultKind::SlowAnswer, FaultKind::LateAnswer})
    if (Has(Active, Kind, &F)) Start += std::chrono::milliseconds(F.Value);
  // The frame is split at its middle, and the second half is scheduled Value ms after the first
  // half's start. In paced mode Schedule does not let the second half start before the first half
  // has left the wire, so a pause shorter than the first half's wire time leaves no gap.
  if (Has(Active, FaultKind::PausedAnswer, &F)) {
    const size_t Half = Frame.size() / 2;
    Schedule(Frame.substr(0, Half), Start);
    Schedule(Frame.substr(Half), Start + std::chrono::milliseconds(F.Value));
    return;
  }
  Schedule(Frame, Start);
}

// Paced: each byte leaves when its last bit is on the wire, and answers never overlap there.
void SimLine::Impl::Schedule(const std::string& Frame, Clock::time_point Start) {
  // Waits for the previous answer to finish on the wire, so two answers never interleave.
  if (Paced) Start = std::max(Start, WireFree);
  // The log time is the first byte's start. In paced mode this is after any wait behind an earlier
  // answer.
  LogLine(Start, "S>M", HexBytes(Frame));
  // Unpaced frames are handed to the pty all at once when they are due.
  if (!Paced) {
    Scheduled.emplace(Start, Frame);
    return;
  }
  // The time at which this answer's last bit has left, which the next paced answer waits for.
  WireFree = Start + kCharTime * Frame.size();
  for (size_t I = 0; I < Frame.size(); ++I)
    Scheduled.emplace(Start + kCharTime * (I + 1), Frame.substr(I, 1));
}

// Open runs before the thread starts, so Serve always finds valid descriptors. Open throwing
// leaves no thread to join.
SimLine::SimLine(bool Paced) : FImpl(std::make_unique<Impl>()) {
  FImpl->Paced = Paced;
  FImpl->Open();
  // The thread reaches Impl through this, so the SimLine must not move while the thread runs;
  // copying is deleted and the destructor joins.
  FImpl->Server = std::thread([this] { FImpl->Serve(); });
}

SimLine::~SimLine() {
  // Stop is set before the wake-up write, so the woken loop sees it on its next check.
  FImpl->Stop = true;
  const uint64_t One = 1;
  // Wakes a ppoll that is waiting without a timeout.
  if (write(FImpl->Wake, &One, sizeof One) < 0) {
    // Only a full eventfd refuses; then the thread is awake already.
  }
  // Joining comes before the closes, so the thread never polls or writes a descriptor that is
  // already closed.
  FImpl->Server.join();
  close(FImpl->Wake);
  close(FImpl->Slave);
  close(FImpl->Master);
}

const std::string& SimLine::SlavePath() const { return FImpl->Path; }

// Devices are only ever added, never removed, so the references and pointers handed out stay valid
// while the SimLine lives.
SimDevice& SimLine::AddDevice(const DeviceConfig& Config) {
  std::lock_guard Lock(FImpl->Mutex);
  DeviceConfig Unique = Config;
  // Two devices clash when manufacturer, device type and DeviceId are all equal. The polling
  // address is not compared, so devices may share one.
  const auto Taken = [&] {
    for (const auto& D : FImpl->Devices) {
      const DeviceConfig C = D->Config();
      if (C.DeviceId == Unique.DeviceId && C.DeviceType == Unique.DeviceType &&
          C.ManufacturerId == Unique.ManufacturerId)
        return true;
    }
    return false;
  };
  // The id moves by the configured polling address, or by 1 for address 0, and wraps within 24
  // bits. Two devices with id 0x123456 and polling address 3 get 0x123456 and 0x123459.
  while (Taken())
    Unique.DeviceId = (Unique.DeviceId + std::max<uint32_t>(1, Config.PollingAddress)) & 0xFFFFFF;
  FImpl->Devices.push_back(std::make_unique<SimDevice>(Unique));
  return *FImpl->Devices.back();
}

// Returns the first device with this polling address, which can differ from the one Handle picks
// when devices share an address.
SimDevice* SimLine::Device(uint8_t PollingAddress) {
  std::lock_guard Lock(FImpl->Mutex);
  for (auto& D : FImpl->Devices)
    if (D->PollingAddress() == PollingAddress) return D.get();
  return nullptr;
}

void SimLine::AddFault(const Fault& F) {
  std::lock_guard Lock(FImpl->Mutex);
  // A fault with Count 0 would never apply, so it is not stored.
  if (F.Count != 0) FImpl->Faults.push_back(F);
}

void SimLine::ClearFaults() {
  std::lock_guard Lock(FImpl->Mutex);
  FImpl->Faults.clear();
}

unsigned SimLine::RequestCount() const {
  std::lock_guard Lock(FImpl->Mutex);
  return FImpl->RequestCount;
}

// A copy taken under the lock, so the caller can go through it while the serving thread keeps
// recording.
std::vector<std::string> SimLine::Requests() const {
  std::lock_guard Lock(FImpl->Mutex);
  return {FImpl->Requests.begin(), FImpl->Requests.end()};
}

// Resets the count along with the frames, so RequestCount starts again from 0.
void SimLine::ClearRequests() {
  std::lock_guard Lock(FImpl->Mutex);
  FImpl->Requests.clear();
  FImpl->RequestCount = 0;
}

unsigned SimLine::TurnaroundMs() const { return kTurnaroundMs; }

void SimLine::LogTo(const std::string& Path) {
  std::lock_guard Lock(FImpl->Mutex);
  // Any earlier log is closed first. A failed open leaves logging off, because LogLine writes only
  // to an open stream.
  FImpl->Log.close();
  // Append mode, so several lines or runs can write to the same file.
  FImpl->Log.open(Path, std::ios::app);
  if (!FImpl->Log) throw std::runtime_error("SimLine: cannot open the log " + Path);
}

}  // namespace sim
