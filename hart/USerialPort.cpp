#include "hart/USerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hart/Exceptions.h"

struct TSerialPort::Saved {
  termios Settings;
};

namespace {

// Unix98 pseudo-terminal slaves use the majors 136 to 143.
bool IsPtySlave(int Fd) {
  struct stat St;
  if (fstat(Fd, &St) != 0 || !S_ISCHR(St.st_mode)) return false;
  const unsigned Major = major(St.st_rdev);
  return Major >= 136 && Major <= 143;
}

speed_t SpeedFor(int Baud) {
  switch (Baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
  }
  return B0;
}

// The failure of an open refused with Error (errno), by what it means for the user: the port is
// in use, the user may not open it, or it cannot be had at all.
[[noreturn]] void ThrowOpenFailure(const std::string& Path, int Error) {
  const std::string Head = "Cannot open serial port " + Path + ": ";
  switch (Error) {
    case EBUSY:
      throw EAlreadyOpen("Serial port " + Path + " is already in use.");
    case EACCES:
    case EPERM:
      throw EAccessDenied(Head +
                          "permission denied. The user needs access to the device, e.g. "
                          "membership of the group \"dialout\".");
    case ENOENT:
    case ENODEV:
    case ENXIO:
      throw Exception(Head + "the device does not exist.");
  }
  throw Exception(Head + std::strerror(Error) + ".");
}

}  // namespace

TSerialPort::TSerialPort(const std::string& Path, int Baud) : FPath(Path), FBaud(Baud) {
  FFd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (FFd < 0) ThrowOpenFailure(Path, errno);
  try {
    if (flock(FFd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) ThrowOpenFailure(Path, EBUSY);  // another holder has it locked
      Fail("cannot lock the device");
    }
    FPseudoTerminal = IsPtySlave(FFd);
    Configure();
  } catch (...) {
    close(FFd);
    delete FSaved;
    throw;
  }
}

TSerialPort::~TSerialPort() {
  // A close waits for pending output to drain, without end on a stuck port: discard it first.
  tcflush(FFd, TCOFLUSH);
  if (FSaved) {
    tcsetattr(FFd, TCSANOW, &FSaved->Settings);  // best effort: a pty may refuse the parity bits
    delete FSaved;
  }
  close(FFd);
}

namespace {

// Errors of a port whose device has gone: an unplugged USB modem, a closed pseudo-terminal.
bool DeviceGone(int Error) {
  return Error == EIO || Error == ENXIO || Error == ENODEV || Error == EPIPE;
}

}  // namespace

void TSerialPort::Fail(const std::string& What) const {
  if (DeviceGone(errno)) FailLost();
  throw Exception("Serial port " + FPath + ": " + What + ": " + std::strerror(errno) + ".");
}

void TSerialPort::FailLost() const {
  throw EPortLost("the serial port " + FPath +
                  " has gone: the modem was unplugged or the port was closed.");
}

bool TSerialPort::HungUp() const {
  pollfd P{FFd, POLLIN, 0};
  return poll(&P, 1, 0) > 0 && (P.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Waits until the port is ready for Events, WakeFd is readable, or Until passes.
TSerialPort::TWaitEnd TSerialPort::WaitFor(short Events, TClock::time_point Until,
                                           int WakeFd) const {
  for (;;) {
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Until - TClock::now()).count();
    if (Left <= 0 && Events) return TWaitEnd::Late;
    pollfd Fds[2] = {{FFd, Events, 0}, {WakeFd, POLLIN, 0}};
    const int N = poll(Events ? Fds : Fds + 1, Events ? (WakeFd >= 0 ? 2 : 1) : 1,
                       static_cast<int>(std::max<int64_t>(Left, 0)));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Fail("cannot wait for the port");
    if (Events && Fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) FailLost();
    if (WakeFd >= 0 && Fds[1].revents) return TWaitEnd::Woken;
    if (Events && Fds[0].revents) return TWaitEnd::Ready;
    if (N == 0) return TWaitEnd::Late;
  }
}

// Raw 8O1 at the given speed without flow control; receive enabled, modem lines ignored.
void TSerialPort::Configure() {
  termios Old;
  if (tcgetattr(FFd, &Old) != 0) {
    if (errno == ENOTTY)
      throw Exception("Cannot open serial port " + FPath + ": not a serial device.");
    Fail("cannot read the line settings");
  }
  const speed_t Speed = SpeedFor(FBaud);
  if (Speed == B0) throw Exception("Serial port " + FPath + ": unsupported baud rate.");

  termios T = Old;
  cfmakeraw(&T);
  T.c_cflag &= ~(CSIZE | CSTOPB | CRTSCTS);
  T.c_cflag |= CS8 | PARENB | PARODD | CREAD | CLOCAL;
  T.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  T.c_cc[VMIN] = 0;
  T.c_cc[VTIME] = 0;
  cfsetispeed(&T, Speed);
  cfsetospeed(&T, Speed);
  if (tcsetattr(FFd, TCSANOW, &T) != 0) {
    // A pseudo-terminal has no parity: the kernel drops it, and a later identical request fails
    // with EINVAL. Everything else must still be in force there.
    if (!(FPseudoTerminal && errno == EINVAL)) Fail("cannot set the line settings");
    T.c_cflag &= ~(PARENB | PARODD);
    if (tcsetattr(FFd, TCSANOW, &T) != 0 && errno != EINVAL) Fail("cannot set the line settings");
  }
  FSaved = new Saved{Old};

  SetModemLine(TIOCM_DTR, true);
  SetModemLine(TIOCM_RTS, false);
  FlushBuffers();
}

// A pseudo-terminal has no modem lines (ENOTTY): once refused there, they are left alone.
// Anywhere else a failure is an error.
void TSerialPort::SetModemLine(int Line, bool On) {
  if (FNoModemLines || ioctl(FFd, On ? TIOCMBIS : TIOCMBIC, &Line) == 0) return;
  if (FPseudoTerminal && (errno == ENOTTY || errno == EINVAL)) {
    FNoModemLines = true;
    return;
  }
  Fail(std::string("cannot switch ") + (Line == TIOCM_RTS ? "RTS" : "DTR"));
}

bool TSerialPort::Send(const std::string& Bytes, TClock::time_point Deadline, int WakeFd) {
  SetModemLine(TIOCM_RTS, true);
  size_t Done = 0;
  bool Sent = true;
  while (Sent && Done < Bytes.size()) {
    const ssize_t N = write(FFd, Bytes.data() + Done, Bytes.size() - Done);
    if (N >= 0) {
      Done += static_cast<size_t>(N);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) Fail("cannot send");
    const TWaitEnd End = WaitFor(POLLOUT, Deadline, WakeFd);
    if (End == TWaitEnd::Late)
      throw Exception("Serial port " + FPath + ": the port does not take the request.");
    Sent = End == TWaitEnd::Ready;
  }
  if (Sent) Sent = Drain(Deadline, WakeFd);
  if (!Sent) tcflush(FFd, TCOFLUSH);
  SetModemLine(TIOCM_RTS, false);
  return Sent;
}

// Waits until the bytes written have left the port, without outlasting Deadline. The kernel's
// output queue is watched with time-outs of our own; tcdrain, which cannot be bounded, waits
// only for the few characters the hardware itself still holds.
bool TSerialPort::Drain(TClock::time_point Deadline, int WakeFd) {
  const auto CharTime = std::chrono::microseconds(11'000'000 / FBaud);
  for (;;) {
    int Queued = 0;
    if (ioctl(FFd, TIOCOUTQ, &Queued) != 0 || Queued <= 0) break;
    if (TClock::now() >= Deadline)
      throw Exception("Serial port " + FPath + ": the request does not leave the port.");
    const auto Until = std::min(Deadline, TClock::now() + CharTime * Queued);
    if (WaitFor(0, Until, WakeFd) == TWaitEnd::Woken) return false;
  }
  while (tcdrain(FFd) != 0) {
    if (errno != EINTR) Fail("cannot send");
  }
  return true;
}

void TSerialPort::FlushBuffers() {
  if (tcflush(FFd, TCIOFLUSH) != 0) Fail("cannot discard the buffers");
}

size_t TSerialPort::ReadAvailable(uint8_t* Buffer, size_t Size) {
  for (;;) {
    const ssize_t N = read(FFd, Buffer, Size);
    if (N >= 0) return static_cast<size_t>(N);  // raw mode without VMIN: 0 when nothing is there
    if (errno == EAGAIN) return 0;
    if (errno != EINTR) Fail("cannot receive");
  }
}
