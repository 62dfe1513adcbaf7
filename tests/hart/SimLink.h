#pragma once
// The program's link on the slave side of a simulated HART line.

#include <deque>
#include <string>
#include <vector>

#include "hart/UComportHART.h"
#include "sim/HartSim.h"

struct SimLink {
  explicit SimLink(bool Paced = false) : Line(Paced), Link(Line.SlavePath()) {}
  sim::SimLine Line;  // first: the link opens its slave side
  TComportHART Link;
};

inline sim::DeviceConfig OurDevice(uint8_t PollingAddress, uint32_t DeviceId = 0x123456) {
  sim::DeviceConfig C;
  C.PollingAddress = PollingAddress;
  C.DeviceId = DeviceId;
  return C;
}

inline sim::DeviceConfig ForeignDevice(uint8_t PollingAddress) {
  sim::DeviceConfig C = OurDevice(PollingAddress, 0x0A0000 + PollingAddress);
  C.ManufacturerId = 0x11;
  C.DeviceType = 0x33;
  return C;
}

inline sim::Fault Once(sim::FaultKind Kind, unsigned Value = 0, int Command = -1) {
  sim::Fault F;
  F.Kind = Kind;
  F.Count = 1;
  F.Value = Value;
  F.Command = Command;
  return F;
}

// The search's caller: records what it is shown and answers the address-0 question from a list
// (0, cancel, once the list is used up).
struct RecordingSender : ISearchSender {
  std::vector<std::string> Progress;
  std::vector<std::string> Questions;
  std::deque<uint8_t> Answers;

  void ShowProgress(const std::string& Text) override { Progress.push_back(Text); }
  uint8_t AskUser(const std::string& Text) override {
    Questions.push_back(Text);
    if (Answers.empty()) return 0;
    const uint8_t A = Answers.front();
    Answers.pop_front();
    return A;
  }
};

inline std::string Bytes(std::initializer_list<unsigned> Values) {
  std::string S;
  for (unsigned V : Values) S += static_cast<char>(V);
  return S;
}
