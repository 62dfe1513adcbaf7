// hartsim: one or more simulated HART field devices on a pseudo-terminal, for the demo and for
// trying the program without hardware.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "sim/HartSim.h"
#include "sim/SimFaults.h"

namespace {

// A printf template with a single %s, where Usage inserts the wrapped fault names; it contains no
// other %.
const char kUsage[] =
    "usage: hartsim [--paced] [--link PATH] [--log FILE] [--device SPEC]... [--fault SPEC]...\n"
    "Answers as simulated HART field devices on a new pseudo-terminal and prints the path of\n"
    "its slave side as the first line. Runs until SIGINT or SIGTERM.\n"
    "  --device SPEC  add a device; SPEC is a comma-separated list of key=value:\n"
    "                   family=malven|pestravo|TYPE  device type (default malven = 128;\n"
    "                                               revision 7: the 16-bit expanded type)\n"
    "                   address=0..15               polling address (default 0)\n"
    "                   rev=5|6|7                   HART universal revision (default 5); the\n"
    "                                               command-0 answer has 12, 17 or 22 bytes\n"
    "                                               after the status bytes\n"
    "                   maker=CODE                  manufacturer code (default 0x2A)\n"
    "                   id=ID                       24-bit device id (default 0x123456)\n"
    "                   sw=N                        software revision (default 3)\n"
    "                 without --device: one MALVEN device at polling address 0\n"
    "  --fault SPEC   inject a fault; SPEC is NAME followed by comma-separated options:\n"
    "                   command=N   only answers to command N (default: any)\n"
    "                   device=N    only the device at polling address N (default: any)\n"
    "                   count=N     the next N matching answers (default: every one)\n"
    "                   value=N     the kind's value (a status byte, a payload offset, ms)\n"
    "                   payload     response-code: keep the normal payload\n"
    "                   bytes=HEX   patch-payload: the bytes to put at offset value\n"
    "                 NAME is one of:\n"
    "%s"
    "                 e.g. --fault silence,command=48,count=2  --fault response-code,value=7\n"
    "  --log FILE     append every request and answer to FILE, one line each: the time\n"
    "                 (HH:MM:SS.mmm), M>S (request) or S>M (answer) and the frame in hex;\n"
    "                 a request without answer is followed by a --- line saying why\n"
    "  --paced        answer at 1200 baud, 11 bits per character\n"
    "  --link PATH    also make PATH a symbolic link to the slave side (removed on exit)\n"
    "A device ignores a request whose first address byte has the burst bit (0x40) set, and\n"
    "compares only the lower six bits of that byte with its own.\n";

// Wraps the fault names into rows indented by 18 spaces and at most 78 characters long.
std::string Usage() {
  const std::string Indent(18, ' ');
  std::string Names, Row = Indent;
  for (const std::string& Name : sim::FaultKindNames()) {
    // A row is flushed before a name (plus its leading space) would push it past 78.
    if (Row.size() + Name.size() + 1 > 78) {
      Names += Row + "\n";
      Row = Indent;
    }
    Row += " " + Name;
  }
  Names += Row + "\n";
  // The template plus 1024 bytes for the name list; snprintf truncates anything longer.
  char Text[sizeof kUsage + 1024];
  std::snprintf(Text, sizeof Text, kUsage, Names.c_str());
  return Text;
}

// Set from the signal handler and read by main's wait loop; sig_atomic_t keeps the write
// async-signal-safe.
volatile std::sig_atomic_t GStop = 0;

void OnSignal(int) { GStop = 1; }

// Base 0 lets stoul read "0x2A" as 42 and "010" as 8. Any exception leaves Used at 0, so the check
// below reports it. Trailing text such as "12ms" fails because Used stops short of the end. An
// empty text needs its own test, because there Used 0 equals the size 0.
unsigned long Number(const std::string& Key, const std::string& Text) {
  size_t Used = 0;
  unsigned long Value = 0;
  try {
    Value = std::stoul(Text, &Used, 0);
  } catch (const std::exception&) {
  }
  if (Text.empty() || Used != Text.size())
    throw std::invalid_argument("bad number for " + Key + ": " + Text);
  return Value;
}

void SetField(sim::DeviceConfig& C, const std::string& Key, const std::string& Value) {
  if (Key == "family") {
    // "malven" and "pestravo" map to their Family values; any other value is read as a numeric
    // device type.
    if (Value == "malven")
      C.DeviceType = static_cast<uint16_t>(sim::Family::Malven);
    else if (Value == "pestravo")
      C.DeviceType = static_cast<uint16_t>(sim::Family::Pestravo);
    else
      C.DeviceType = static_cast<uint16_t>(Number(Key, Value));
  } else if (Key == "address") {
    // Polling addresses are limited to 0..15, as the usage text says.
    C.PollingAddress = static_cast<uint8_t>(Number(Key, Value));
    if (C.PollingAddress > 15) throw std::invalid_argument("address must be 0..15");
  } else if (Key == "rev") {
    // Only universal revisions 5, 6 and 7 are accepted.
    C.UniversalRevision = static_cast<uint8_t>(Number(Key, Value));
    if (C.UniversalRevision < 5 || C.UniversalRevision > 7)
      throw std::invalid_argument("rev must be 5, 6 or 7");
  } else if (Key == "maker") {
    C.ManufacturerId = static_cast<uint8_t>(Number(Key, Value));
  } else if (Key == "id") {
    // Only the lower 24 bits are kept, e.g. 0x1234567 becomes 0x234567.
    C.DeviceId = static_cast<uint32_t>(Number(Key, Value)) & 0xFFFFFF;
  } else if (Key == "sw") {
    C.SoftwareRevision = static_cast<uint8_t>(Number(Key, Value));
  } else {
    throw std::invalid_argument("unknown device key: " + Key);
  }
}

// Always yields at least one item: "" gives {""}, "a,,b" gives {"a","","b"}, and "a," gives
// {"a",""}. The <= in the loop is what keeps the piece after the last comma.
std::vector<std::string> Split(const std::string& Spec) {
  std::vector<std::string> Items;
  size_t From = 0;
  while (From <= Spec.size()) {
    const size_t Comma = std::min(Spec.find(',', From), Spec.size());
    Items.push_back(Spec.substr(From, Comma - From));
    From = Comma + 1;
  }
  return Items;
}

// Starts from DeviceConfig's defaults; each key=value overrides one field, and a repeated key's
// last value wins. An empty spec throws, because its single empty item has no '='.
sim::DeviceConfig ParseDevice(const std::string& Spec) {
  sim::DeviceConfig C;
  for (const std::string& Item : Split(Spec)) {
    const size_t Eq = Item.find('=');
    if (Eq == std::string::npos) throw std::invalid_argument("expected key=value: " + Item);
    SetField(C, Item.substr(0, Eq), Item.substr(Eq + 1));
  }
  return C;
}

// Each pair of digits is parsed as "0x" plus the pair, so "0A1b" gives 0x0A 0x1B and a pair such
// as "zz" throws.
std::string HexToBytes(const std::string& Hex) {
  if (Hex.size() % 2) throw std::invalid_argument("bytes: odd number of hex digits");
  std::string Bytes;
  for (size_t I = 0; I < Hex.size(); I += 2)
    Bytes += static_cast<char>(Number("bytes", "0x" + Hex.substr(I, 2)));
  return Bytes;
}

// Only "payload" may appear without '='; substr up to npos then yields the whole item as the key.
void SetFaultField(sim::Fault& F, const std::string& Item) {
  const size_t Eq = Item.find('=');
  const std::string Key = Item.substr(0, Eq);
  if (Eq == std::string::npos) {
    if (Key != "payload") throw std::invalid_argument("expected key=value: " + Item);
    F.WithPayload = true;
    return;
  }
  const std::string Value = Item.substr(Eq + 1);
  // The command is masked to 0..255 and the device to the lower six bits, the same bits a device
  // compares.
  if (Key == "command")
    F.Command = static_cast<int>(Number(Key, Value) & 0xFF);
  else if (Key == "device")
    F.Device = static_cast<int>(Number(Key, Value) & 0x3F);
  else if (Key == "count")
    F.Count = static_cast<int>(Number(Key, Value));
  else if (Key == "value")
    F.Value = static_cast<unsigned>(Number(Key, Value));
  else if (Key == "bytes")
    F.Bytes = HexToBytes(Value);
  else
    throw std::invalid_argument("unknown fault key: " + Key);
}

// Split always returns at least one item, so front() is the kind's name, even when that name is
// empty.
sim::Fault ParseFault(const std::string& Spec) {
  const std::vector<std::string> Items = Split(Spec);
  sim::Fault F;
  if (!sim::FaultKindByName(Items.front(), F.Kind))
    throw std::invalid_argument("unknown fault: " + Items.front());
  for (size_t I = 1; I < Items.size(); ++I) SetFaultField(F, Items[I]);
  // Only an explicit count=0 can produce 0 here; the default -1 means until cleared.
  if (F.Count == 0) throw std::invalid_argument("count must be at least 1");
  return F;
}

}  // namespace

// Every option is parsed before any device starts; a parse error prints the reason and the usage
// and exits with 2.
int main(int Argc, char** Argv) {
  bool Paced = false;
  std::string Link, LogFile;
  std::vector<sim::DeviceConfig> Devices;
  std::vector<sim::Fault> Faults;
  try {
    for (int I = 1; I < Argc; ++I) {
      const std::string Arg = Argv[I];
      // An option that takes a value only matches when another argument follows; otherwise it
      // falls into the error branch.
      const bool HasValue = I + 1 < Argc;
      if (Arg == "--help" || Arg == "-h") {
        std::cout << Usage();
        return 0;
      } else if (Arg == "--paced") {
        Paced = true;
      } else if (Arg == "--link" && HasValue) {
        Link = Argv[++I];
      } else if (Arg == "--log" && HasValue) {
        LogFile = Argv[++I];
      } else if (Arg == "--device" && HasValue) {
        Devices.push_back(ParseDevice(Argv[++I]));
      } else if (Arg == "--fault" && HasValue) {
        Faults.push_back(ParseFault(Argv[++I]));
      } else {
        throw std::invalid_argument("unknown or incomplete option: " + Arg);
      }
    }
  } catch (const std::exception& E) {
    std::cerr << "hartsim: " << E.what() << "\n" << Usage();
    return 2;
  }
  // Without --device, one device with DeviceConfig's defaults.
  if (Devices.empty()) Devices.emplace_back();

  // Blocked here (and so in the line's thread), taken only inside sigsuspend: no lost wake-up.
  sigset_t Stops, Old;
  sigemptyset(&Stops);
  sigaddset(&Stops, SIGINT);
  sigaddset(&Stops, SIGTERM);
  // Old keeps the mask from before the block; sigsuspend installs it while waiting, so the stop
  // signals are delivered only there.
  sigprocmask(SIG_BLOCK, &Stops, &Old);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sim::SimLine Line(Paced);
  for (const auto& C : Devices) Line.AddDevice(C);
  for (const auto& F : Faults) Line.AddFault(F);
  // An exception from LogTo ends the program with status 1 before the path is printed.
  if (!LogFile.empty()) {
    try {
      Line.LogTo(LogFile);
    } catch (const std::exception& E) {
      std::cerr << "hartsim: " << E.what() << "\n";
      return 1;
    }
  }
  // The link is made only after the log is open, and a failure ends with status 1 and no path
  // printed.
  if (!Link.empty() && symlink(Line.SlavePath().c_str(), Link.c_str()) != 0) {
    std::cerr << "hartsim: cannot create link " << Link << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  // endl flushes, so a process reading this output gets the path at once, while the devices keep
  // running.
  std::cout << Line.SlavePath() << std::endl;
  while (!GStop) sigsuspend(&Old);
  // Runs after SIGINT or SIGTERM has set GStop.
  if (!Link.empty()) unlink(Link.c_str());
  return 0;
}
