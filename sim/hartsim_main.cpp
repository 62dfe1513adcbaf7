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

namespace {

const char kUsage[] =
    "usage: hartsim [--paced] [--link PATH] [--device SPEC]...\n"
    "Answers as simulated HART field devices on a new pseudo-terminal and prints the path of\n"
    "its slave side as the first line. Runs until SIGINT or SIGTERM.\n"
    "  --device SPEC  add a device; SPEC is a comma-separated list of key=value:\n"
    "                   family=malven|pestravo|TYPE  device type (default malven = 128)\n"
    "                   address=0..15               polling address (default 0)\n"
    "                   rev=5|6|7                   HART universal revision (default 5)\n"
    "                   maker=CODE                  manufacturer code (default 0x2A)\n"
    "                   id=ID                       24-bit device id (default 0x123456)\n"
    "                   sw=N                        software revision (default 3)\n"
    "                 without --device: one MALVEN device at polling address 0\n"
    "  --paced        answer at 1200 baud, 11 bits per character\n"
    "  --link PATH    also make PATH a symbolic link to the slave side (removed on exit)\n";

volatile std::sig_atomic_t GStop = 0;

void OnSignal(int) { GStop = 1; }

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
    if (Value == "malven")
      C.DeviceType = static_cast<uint16_t>(sim::Family::Malven);
    else if (Value == "pestravo")
      C.DeviceType = static_cast<uint16_t>(sim::Family::Pestravo);
    else
      C.DeviceType = static_cast<uint16_t>(Number(Key, Value));
  } else if (Key == "address") {
    C.PollingAddress = static_cast<uint8_t>(Number(Key, Value));
    if (C.PollingAddress > 15) throw std::invalid_argument("address must be 0..15");
  } else if (Key == "rev") {
    C.UniversalRevision = static_cast<uint8_t>(Number(Key, Value));
    if (C.UniversalRevision < 5 || C.UniversalRevision > 7)
      throw std::invalid_argument("rev must be 5, 6 or 7");
  } else if (Key == "maker") {
    C.ManufacturerId = static_cast<uint8_t>(Number(Key, Value));
  } else if (Key == "id") {
    C.DeviceId = static_cast<uint32_t>(Number(Key, Value)) & 0xFFFFFF;
  } else if (Key == "sw") {
    C.SoftwareRevision = static_cast<uint8_t>(Number(Key, Value));
  } else {
    throw std::invalid_argument("unknown device key: " + Key);
  }
}

sim::DeviceConfig ParseDevice(const std::string& Spec) {
  sim::DeviceConfig C;
  size_t From = 0;
  while (From <= Spec.size()) {
    const size_t Comma = std::min(Spec.find(',', From), Spec.size());
    const std::string Item = Spec.substr(From, Comma - From);
    const size_t Eq = Item.find('=');
    if (Eq == std::string::npos) throw std::invalid_argument("expected key=value: " + Item);
    SetField(C, Item.substr(0, Eq), Item.substr(Eq + 1));
    From = Comma + 1;
  }
  return C;
}

}  // namespace

int main(int Argc, char** Argv) {
  bool Paced = false;
  std::string Link;
  std::vector<sim::DeviceConfig> Devices;
  try {
    for (int I = 1; I < Argc; ++I) {
      const std::string Arg = Argv[I];
      if (Arg == "--help" || Arg == "-h") {
        std::cout << kUsage;
        return 0;
      } else if (Arg == "--paced") {
        Paced = true;
      } else if ((Arg == "--link" || Arg == "--device") && I + 1 < Argc) {
        if (Arg == "--link")
          Link = Argv[++I];
        else
          Devices.push_back(ParseDevice(Argv[++I]));
      } else {
        throw std::invalid_argument("unknown or incomplete option: " + Arg);
      }
    }
  } catch (const std::exception& E) {
    std::cerr << "hartsim: " << E.what() << "\n" << kUsage;
    return 2;
  }
  if (Devices.empty()) Devices.emplace_back();

  // Blocked here (and so in the line's thread), taken only inside sigsuspend: no lost wake-up.
  sigset_t Stops, Old;
  sigemptyset(&Stops);
  sigaddset(&Stops, SIGINT);
  sigaddset(&Stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &Stops, &Old);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sim::SimLine Line(Paced);
  for (const auto& C : Devices) Line.AddDevice(C);
  if (!Link.empty() && symlink(Line.SlavePath().c_str(), Link.c_str()) != 0) {
    std::cerr << "hartsim: cannot create link " << Link << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  std::cout << Line.SlavePath() << std::endl;
  while (!GStop) sigsuspend(&Old);
  if (!Link.empty()) unlink(Link.c_str());
  return 0;
}
