#pragma once
// The serial line to the HART modem on POSIX termios: 1200 baud, 8 data bits, odd parity, 1 stop
// bit, no flow control, DTR on, RTS raised only while sending. Exclusive use through flock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

class TSerialPort {
 public:
  // Opens and configures the device. Throws EAlreadyOpen when another holder has it,
  // EAccessDenied when the system refuses the user the device, else Exception; each names the
  // path and the reason.
  explicit TSerialPort(const std::string& Path, int Baud = 1200);
  ~TSerialPort();
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  using TClock = std::chrono::steady_clock;

  // Keys the transmitter (RTS), writes all bytes, waits until they have left, drops RTS. No wait
  // outlasts Deadline: a port that does not take the bytes by then raises Exception. When WakeFd
  // (if not -1) becomes readable the send is given up: output discarded, false returned.
  bool Send(const std::string& Bytes, TClock::time_point Deadline, int WakeFd = -1);
  // Discards what the input and output buffers hold.
  void FlushBuffers();
  // Reads what is there without blocking; returns the number of bytes read (0 when none).
  size_t ReadAvailable(uint8_t* Buffer, size_t Size);
  // The device behind the port has gone (hang-up: unplugged, or the other side of a
  // pseudo-terminal closed).
  bool HungUp() const;

  // Failures that mean the device has gone raise EPortLost, others Exception; both name the path.

  int Fd() const { return FFd; }
  const std::string& Path() const { return FPath; }
  int Baud() const { return FBaud; }
  bool IsPseudoTerminal() const { return FPseudoTerminal; }

 private:
  // Implementation-defined members follow.
  int FFd = -1;
  std::string FPath;
  int FBaud = 1200;
  bool FPseudoTerminal = false;
  bool FNoModemLines = false;  // a pseudo-terminal refused the modem-line ioctls
  void Configure();
  void SetModemLine(int Line, bool On);
  [[noreturn]] void Fail(const std::string& What) const;  // Exception naming the path and errno
  [[noreturn]] void FailLost() const;
  enum class TWaitEnd { Ready, Woken, Late };
  TWaitEnd WaitFor(short Events, TClock::time_point Until, int WakeFd) const;
  bool Drain(TClock::time_point Deadline, int WakeFd);
  struct Saved;
  Saved* FSaved = nullptr;  // termios in force before the open, restored on close
};
