#include "hart/UComportHARTBasis.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hart/UDebugHelper.h"
#include "hart/USerialPort.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kSilence = 200ms;     // an answer is complete after this long without a new byte
constexpr auto kHookPeriod = 50ms;   // the wait hook runs at least this often
constexpr size_t kMaxLookAhead = 8;  // characters: bounds how late a byte of a cut frame is seen
constexpr auto kLookMargin = 1ms;    // lets the byte due last reach the reader
constexpr uint8_t kPreamble = 0xFF;

const char* const kTimeoutText = "Timeout: HART device does not respond";

std::string Hex(unsigned Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%02X", Value);
  return Text;
}

std::string CommErrorText(uint8_t FirstStatus) {
  static const char* const kLines[7] = {"\r\n  0x01 Unknown",
                                        "\r\n  0x02 Buffer Overflow",
                                        "\r\n  0x04 Unknown",
                                        "\r\n  0x08 Longitudinal Parity Error",
                                        "\r\n  0x10 Framing Error",
                                        "\r\n  0x20 Overrun Error",
                                        "\r\n  0x40 Vertical Parity Error"};
  std::string Text = "The following communication error(s) occurred:";
  for (int Bit = 6; Bit >= 0; --Bit)
    if (FirstStatus & (1u << Bit)) Text += kLines[Bit];
  return Text;
}

}  // namespace

TComportHARTBasis::TComportHARTBasis(const std::string& DevicePath, int Baud)
    : FPort(std::make_unique<TSerialPort>(DevicePath, Baud)) {
  CreateWakeEvent();
}

TComportHARTBasis::TComportHARTBasis() { CreateWakeEvent(); }

void TComportHARTBasis::CreateWakeEvent() {
  FWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FWakeFd < 0)
    throw Exception(std::string("Cannot create the wake-up event: ") + std::strerror(errno) + ".");
}

TComportHARTBasis::~TComportHARTBasis() { close(FWakeFd); }

void TComportHARTBasis::Cancel() {
  FCancelled = true;
  const uint64_t One = 1;
  // The counter stays readable until ClearCancel reads it back, so every later wait ends too.
  [[maybe_unused]] const ssize_t N = write(FWakeFd, &One, sizeof One);
}

void TComportHARTBasis::ClearCancel() {
  uint64_t Count;
  // Reading resets the counter; with none there (no Cancel yet) the read finds nothing.
  [[maybe_unused]] const ssize_t N = read(FWakeFd, &Count, sizeof Count);
  FCancelled = false;
}

void TComportHARTBasis::ReopenPort(const std::string& DevicePath) {
  const int Baud = FPort ? FPort->Baud() : 1200;
  FPort.reset();
  FPort = std::make_unique<TSerialPort>(DevicePath, Baud);
}

void TComportHARTBasis::ClosePort() { FPort.reset(); }

bool TComportHARTBasis::PortHungUp() const { return FPort && FPort->HungUp(); }

void TComportHARTBasis::SendAndReceiveDefault(const std::string& Frame, THARTFrame& Answer) {
  SendAndReceive(Frame, FDefaultTimeout, Answer);
}

void TComportHARTBasis::SendAndReceive(const std::string& Frame, unsigned TimeoutMs,
                                       THARTFrame& Answer) {
  TraceRequest(Frame);
  for (unsigned Attempt = 0; Attempt < FNumberOfAttempts; ++Attempt) {
    if (Cancelled()) throw ETimeoutException(kTimeoutText);
    ResetReceiveState();
    const auto Deadline = TClock::now() + std::chrono::milliseconds(TimeoutMs);
    FLastEnd =
        TransmitAndCollect(Frame, Deadline) ? TAttemptEnd::DataReceived : TAttemptEnd::Timeout;
    if (FLastEnd == TAttemptEnd::Timeout) continue;
    try {
      ParseAnswer();
    } catch (...) {
      if (Attempt + 1 == FNumberOfAttempts) throw;
      continue;
    }
    if (!(FAnswer.Data[0] & 0x80)) {
      Answer = FAnswer;
      return;
    }
  }
  if (FLastEnd == TAttemptEnd::Timeout) throw ETimeoutException(kTimeoutText);
  throw Exception(CommErrorText(FAnswer.Data[0]));
}

bool TComportHARTBasis::TransmitAndCollect(const std::string& Frame, TClock::time_point Deadline) {
  if (!FPort) throw Exception("The serial port is not open.");
  // Whatever the line still holds (a late answer to an earlier request) is not this answer.
  FPort->FlushBuffers();
  if (!FPort->Send(Frame, Deadline, FWakeFd)) return false;  // cancelled
  return WaitForAnswer(Deadline) == TAttemptEnd::DataReceived;
}

void TComportHARTBasis::ResetReceiveState() {
  FAnswer = THARTFrame{};
  FRawAnswer.clear();
}

// Blocks in poll() until the answer is complete (200 ms of silence after a kept byte), the
// attempt's deadline passes, or Cancel() fires. While the kept frame announces more bytes, the
// line is looked at when they are due on the wire rather than at every byte: a wake-up costs
// far more than a byte. A look that finds nothing goes back to watching for every byte, and a
// byte seen late only makes the silence end later, never earlier.
TComportHARTBasis::TAttemptEnd TComportHARTBasis::WaitForAnswer(TClock::time_point Deadline) {
  const auto kStopped = TClock::time_point::max();
  const auto CharTime = std::chrono::nanoseconds(11'000'000'000LL / FPort->Baud());
  auto SilenceEnd = kStopped;  // end of the 200 ms silence; runs from the last received byte on
  auto NextLook = kStopped;    // kStopped: watch the line for every byte
  auto NextHook = TClock::now() + kHookPeriod;
  for (;;) {
    const auto Now = TClock::now();
    if (SilenceEnd <= Deadline && Now >= SilenceEnd) {
      if (!FRawAnswer.empty()) return TAttemptEnd::DataReceived;
      SilenceEnd = kStopped;
    }
    if (Now >= Deadline) return TAttemptEnd::Timeout;
    if (WaitHook && Now >= NextHook) {
      WaitHook();
      NextHook = TClock::now() + kHookPeriod;
      continue;
    }
    const bool Watch = NextLook == kStopped;
    auto Wake = std::min({Deadline, SilenceEnd, NextLook});
    if (WaitHook) Wake = std::min(Wake, NextHook);
    const auto Ms =
        std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(Wake - Now).count());

    pollfd Fds[2] = {{FWakeFd, POLLIN, 0}, {FPort->Fd(), POLLIN, 0}};
    if (poll(Fds, Watch ? 2 : 1, static_cast<int>(Ms)) < 0) {
      if (errno == EINTR) continue;
      throw Exception(std::string("Waiting for the HART answer failed: ") + std::strerror(errno) +
                      ".");
    }
    if (Fds[0].revents) return TAttemptEnd::Timeout;
    if (ReceiveAvailable()) {
      const auto Seen = TClock::now();
      SilenceEnd = Seen + kSilence;
      // The frame's last byte is watched for, so that its silence is timed from its arrival.
      const size_t Missing = MissingFrameBytes();
      NextLook = Missing > 1
                     ? Seen +
                           static_cast<int64_t>(std::min(Missing, kMaxLookAhead) - 1) * CharTime +
                           kLookMargin
                     : kStopped;
    } else if (Watch && (Fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      throw EPortLost("the serial port " + FPort->Path() +
                      " has gone: the modem was unplugged or the port was closed.");
    } else if (!Watch && TClock::now() >= NextLook) {
      NextLook = kStopped;
    }
  }
}

bool TComportHARTBasis::ReceiveAvailable() {
  uint8_t Buffer[256];
  size_t Count;
  bool Any = false;
  do {  // a read that does not fill the buffer has taken everything there is
    Count = FPort->ReadAvailable(Buffer, sizeof Buffer);
    KeepBytes(Buffer, Count);
    Any = Any || Count > 0;
  } while (Count == sizeof Buffer);
  return Any;
}

// How many more bytes the kept frame needs to its end: the end its byte count places, or while
// that is not in yet, the end of the shortest frame its bytes so far allow. Used only to time the
// next look at the line; the end of an answer is its silence.
size_t TComportHARTBasis::MissingFrameBytes() const {
  const TArrayChar& R = FRawAnswer;
  if (R.empty()) return 0;
  size_t P = 0;
  while (P < R.size() && R[P] == kPreamble) ++P;
  // delimiter, address, command, byte count and check byte follow the preambles at least
  if (P == R.size()) return 5;
  const size_t ByteCountAt = P + 1 + ((R[P] & 0x80) ? 5 : 1) + 1;
  const size_t End = ByteCountAt + 1 + (R.size() > ByteCountAt ? R[ByteCountAt] : 0) + 1;
  return R.size() < End ? End - R.size() : 0;
}

// Bytes before the first 0xFF of an attempt are line noise.
void TComportHARTBasis::KeepBytes(const uint8_t* Bytes, size_t Count) {
  for (size_t I = 0; I < Count; ++I)
    if (!FRawAnswer.empty() || Bytes[I] == kPreamble) FRawAnswer.push_back(Bytes[I]);
}

void TComportHARTBasis::ParseAnswer() {
  const TArrayChar& Raw = FRawAnswer;
  THARTFrame& A = FAnswer;
  size_t P = 0;
  while (P < Raw.size() && Raw[P] == kPreamble) ++P;
  A.PreambleCount = static_cast<unsigned>(P);
  const bool AfterPreambles = P < Raw.size();
  if (AfterPreambles && A.PreambleCount < 2)
    throw EInconsistentException("answer inconsistent (preamble count less than 2)");

  bool CheckByteReceived = false;
  if (AfterPreambles) {
    A.Delimiter = Raw[P++];
    if (A.Delimiter != 0x02 && A.Delimiter != 0x06 && A.Delimiter != 0x82 && A.Delimiter != 0x86)
      throw EInconsistentException("answer inconsistent (delimiter invalid)");
    A.LongAddress = (A.Delimiter & 0x80) != 0;
    A.Address.assign(A.LongAddress ? 5 : 1, 0);
    for (auto& Byte : A.Address)
      if (P < Raw.size()) Byte = Raw[P++];
    if (P < Raw.size()) A.Command = Raw[P++];
    if (P < Raw.size()) {
      A.ByteCount = Raw[P++];
      A.Data.assign(A.ByteCount, 0);
      for (auto& Byte : A.Data)
        if (P < Raw.size()) Byte = Raw[P++];
      if (P < Raw.size()) {
        A.Checksum = Raw[P];
        CheckByteReceived = true;
      }
    }
  }
  dumpAnswer();

  if (!AfterPreambles) throw EInconsistentException("answer inconsistent (framing error)");
  uint8_t Check = A.Delimiter ^ static_cast<uint8_t>(A.Command) ^ static_cast<uint8_t>(A.ByteCount);
  for (uint8_t Byte : A.Address) Check ^= Byte;
  for (uint8_t Byte : A.Data) Check ^= Byte;
  if (!CheckByteReceived || Check != A.Checksum)
    throw EInconsistentException("answer inconsistent (checksum incorrect)");
  // Both status bytes are read by everyone above this layer.
  if (A.ByteCount < 2) throw EInconsistentException("answer inconsistent (byte count less than 2)");
}

void TComportHARTBasis::CheckAnswerRange(unsigned Index, unsigned Count) const {
  // Compared without a sum, which an index near the top of its type would wrap.
  const size_t Size = FAnswer.Data.size();
  if (Index > Size || Count > Size - Index) throw EInconsistentException("answer inconsistent");
}

int32_t TComportHARTBasis::getIntFromAnswer(unsigned Index, unsigned Count) const {
  CheckAnswerRange(Index, Count);
  uint32_t Value = 0;
  for (unsigned I = 0; I < Count; ++I) Value = (Value << 8) | FAnswer.Data[Index + I];
  return static_cast<int32_t>(Value);
}

float TComportHARTBasis::getSingleFromAnswer(unsigned Index) const {
  CheckAnswerRange(Index, 4);
  const TArrayChar& D = FAnswer.Data;
  if (D[Index] == 0x7F && D[Index + 1] >= 0x90) throw EConvertError("Not a Number");
  return std::bit_cast<float>(static_cast<uint32_t>(getIntFromAnswer(Index, 4)));
}

void TComportHARTBasis::TraceRequest(const std::string& Frame) const {
  DebugWriteLn("############################ Tx Length: " + std::to_string(Frame.size()));
  std::string Bytes;
  for (unsigned char Byte : Frame) Bytes += Hex(Byte) + " ";
  DebugWrite(Bytes);
  DebugWriteLn("");
}

void TComportHARTBasis::dumpAnswer() const {
  const THARTFrame& A = FAnswer;
  DebugWriteLn("############################ Answer: ");
  DebugWriteLn("praeamblesCount: " + std::to_string(A.PreambleCount));
  DebugWriteLn("delimiter______: 0x" + Hex(A.Delimiter));
  for (size_t I = 0; I < A.Address.size(); ++I)
    DebugWriteLn("address________: " + std::to_string(I) + ": 0x" + Hex(A.Address[I]));
  DebugWriteLn("command________: 0x" + Hex(static_cast<unsigned>(A.Command)));
  DebugWriteLn("DataLength_____: 0x" + Hex(A.ByteCount));
  DebugWrite("Data___________: ");
  for (size_t I = 0; I < A.Data.size(); ++I)
    DebugWriteLn(std::string(I ? 17 : 0, ' ') + std::to_string(I) + ": 0x" + Hex(A.Data[I]) + " ");
  DebugWriteLn("CheckSum_______: 0x" + Hex(A.Checksum));
  DebugWriteLn("############################ Answer (pure): Length: " +
               std::to_string(FRawAnswer.size()));
  std::string Bytes;
  for (uint8_t Byte : FRawAnswer) Bytes += Hex(Byte) + " ";
  DebugWriteLn(Bytes);
  DebugWriteLn("");
  DebugWrite("Exiting by ");
  DebugWriteLn(FLastEnd == TAttemptEnd::Timeout ? "timeout" : "data received");
}
