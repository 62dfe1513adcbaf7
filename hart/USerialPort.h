#pragma once
// The serial line to the HART modem on POSIX termios: 1200 baud, 8 data bits, odd parity, 1 stop
// bit, no flow control, DTR on, RTS raised only while sending. Exclusive use through flock.

#include <cstddef>
#include <cstdint>
#include <string>

class TSerialPort {
 public:
  // Opens and configures the device. Throws EAlreadyOpen when another holder has it, else
  // Exception with a message naming the path and the reason.
  explicit TSerialPort(const std::string& Path, int Baud = 1200);
  ~TSerialPort();
  TSerialPort(const TSerialPort&) = delete;
  TSerialPort& operator=(const TSerialPort&) = delete;

  // Keys the transmitter (RTS), writes all bytes, waits until they left (tcdrain), drops RTS.
  void Send(const std::string& Bytes);
  // Discards what the input and output buffers hold.
  void FlushBuffers();
  // Reads what is there without blocking; returns the number of bytes read (0 when none).
  size_t ReadAvailable(uint8_t* Buffer, size_t Size);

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
  struct Saved;
  Saved* FSaved = nullptr;  // termios in force before the open, restored on close
};
