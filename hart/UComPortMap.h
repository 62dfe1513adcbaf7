#pragma once
// COM port numbers 1 to 20 on Linux: a number pinned by the settings ("Ports"/"COMn") keeps its
// path; the other numbers go, in order, to the serial devices present: /dev/ttyUSB*,
// /dev/ttyACM*, then /dev/ttyS* with a real driver behind them.

#include <map>
#include <string>
#include <vector>

constexpr int kMaxComPort = 20;

// COM number to device path, as read from the settings by the application.
using TPinnedPorts = std::map<int, std::string>;

struct TComPort {
  int Number = 0;
  std::string Path;
};

class TComPortMap {
 public:
  // DevDir and SysTtyDir are where device nodes and the kernel's tty list live (tests move them).
  explicit TComPortMap(TPinnedPorts Pinned, std::string DevDir = "/dev",
                       std::string SysTtyDir = "/sys/class/tty");

  // The path behind COM number Number; empty when none.
  std::string PathOf(int Number) const;
  // Every COM number 1..20 with a path that exists, in number order.
  std::vector<TComPort> ExistingPorts() const;

 private:
  std::vector<std::string> SerialDevices() const;
  std::map<int, std::string> FMap;
  std::string FDevDir;
  std::string FSysTtyDir;
};
