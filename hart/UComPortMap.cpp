/*
 * Builds the COM-number table once in the constructor: pinned entries first, then the serial
 * devices listed in the tty class directory fill the lowest free numbers, family by family, each
 * family in numeric order. Afterwards lookups only read the table. ExistingPorts checks each path
 * against the file system on every call.
 */
#include "hart/UComPortMap.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Order within a family by the number after the prefix, so ttyUSB2 comes before ttyUSB10.
bool NumberedBefore(const std::string& A, const std::string& B, size_t PrefixLength) {
  const std::string NA = A.substr(PrefixLength), NB = B.substr(PrefixLength);
  // Shorter digit strings sort first, so "2" comes before "10"; equal lengths compare as text.
  return NA.size() != NB.size() ? NA.size() < NB.size() : NA < NB;
}

bool IsNumberedName(const std::string& Name, const std::string& Prefix) {
  // At least one digit must follow the prefix, so a bare "ttyS" is rejected.
  return Name.size() > Prefix.size() && Name.compare(0, Prefix.size(), Prefix) == 0 &&
         std::all_of(Name.begin() + Prefix.size(), Name.end(), ::isdigit);
}

// The 8250 driver registers placeholder ttyS ports on its platform device ("serial8250", or
// "serial8250:0.N" on the serial-base bus) whether or not a UART is fitted; real ones hang off a
// device of their own (PNP, PCI).
bool HasRealDriver(const fs::path& TtyEntry) {
  std::error_code Error;
  const fs::path Device = TtyEntry / "device";
  // A tty with no bound driver counts as not real.
  if (!fs::exists(Device / "driver", Error)) return false;
  const fs::path Target = fs::read_symlink(Device, Error);
  // An unreadable device link counts as real. Otherwise only a link whose last name starts with
  // "serial8250" is rejected.
  return Error || Target.filename().string().rfind("serial8250", 0) != 0;
}

}  // namespace

TComPortMap::TComPortMap(TPinnedPorts Pinned, std::string DevDir, std::string SysTtyDir)
    : FDevDir(std::move(DevDir)), FSysTtyDir(std::move(SysTtyDir)) {
  std::set<std::string> Taken;
  for (const auto& [Number, Path] : Pinned) {
    // Numbers outside 1..20 and empty paths are dropped. Taken keeps a pinned path, compared as
    // text, from getting a second number.
    if (Number < 1 || Number > kMaxComPort || Path.empty()) continue;
    FMap[Number] = Path;
    Taken.insert(Path);
  }
  // Example: COM2 pinned to /dev/ttyUSB1, with ttyUSB0, ttyUSB1 and ttyACM0 present, gives COM1
  // ttyUSB0, COM2 as pinned, and COM3 ttyACM0.
  int Number = 1;
  for (const std::string& Path : SerialDevices()) {
    if (Taken.count(Path)) continue;
    while (Number <= kMaxComPort && FMap.count(Number)) ++Number;
    if (Number > kMaxComPort) break;
    FMap[Number++] = Path;
  }
}

std::string TComPortMap::PathOf(int Number) const {
  const auto It = FMap.find(Number);
  return It == FMap.end() ? std::string() : It->second;
}

std::vector<TComPort> TComPortMap::ExistingPorts() const {
  std::vector<TComPort> Ports;
  std::error_code Error;
  for (const auto& [Number, Path] : FMap)
    if (fs::exists(Path, Error)) Ports.push_back({Number, Path});
  return Ports;
}

std::vector<std::string> TComPortMap::SerialDevices() const {
  static const char* const kFamilies[] = {"ttyUSB", "ttyACM", "ttyS"};
  std::vector<std::string> Names;
  std::error_code Error;
  // A missing or unreadable tty directory leaves Names empty, so only pinned ports remain.
  for (const auto& Entry : fs::directory_iterator(FSysTtyDir, Error))
    Names.push_back(Entry.path().filename().string());

  std::vector<std::string> Paths;
  for (const std::string Prefix : kFamilies) {
    std::vector<std::string> Family;
    for (const std::string& Name : Names)
      if (IsNumberedName(Name, Prefix) &&
          (Prefix != "ttyS" || HasRealDriver(fs::path(FSysTtyDir) / Name)))
        Family.push_back(Name);
    std::sort(Family.begin(), Family.end(), [&](const std::string& A, const std::string& B) {
      return NumberedBefore(A, B, Prefix.size());
    });
    for (const std::string& Name : Family) Paths.push_back(FDevDir + "/" + Name);
  }
  return Paths;
}
