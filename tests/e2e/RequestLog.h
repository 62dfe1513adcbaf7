#pragma once
// Reading the simulated device's request log: which commands the program sent, in order, and
// with which data.

#include <QLocale>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/HartSim.h"

namespace e2e {

struct SentRequest {
  int Command = -1;
  std::string Data;  // the request's data bytes
};

// A raw request frame (preambles included) taken apart; Command -1 when it is cut short.
inline SentRequest ParseRequest(const std::string& Raw) {
  SentRequest Request;
  const size_t Delimiter = Raw.find_first_not_of('\xFF');
  if (Delimiter == std::string::npos) return Request;
  const bool Long = static_cast<uint8_t>(Raw[Delimiter]) & 0x80;
  const size_t Command = Delimiter + 1 + (Long ? 5 : 1);
  if (Command + 1 >= Raw.size()) return Request;
  Request.Command = static_cast<uint8_t>(Raw[Command]);
  const size_t Count = static_cast<uint8_t>(Raw[Command + 1]);
  Request.Data = Raw.substr(Command + 2, Count);
  return Request;
}

inline std::vector<SentRequest> SentRequests(const sim::SimLine& Line) {
  std::vector<SentRequest> Sent;
  for (const std::string& Raw : Line.Requests()) Sent.push_back(ParseRequest(Raw));
  return Sent;
}

inline std::vector<int> SentCommands(const sim::SimLine& Line) {
  std::vector<int> Commands;
  for (const SentRequest& Request : SentRequests(Line)) Commands.push_back(Request.Command);
  return Commands;
}

// A value as the windows show it: 3 decimals, the locale's separator.
inline QString Fixed3(double Value) {
  QLocale Locale = QLocale::system();
  Locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return Locale.toString(Value, 'f', 3);
}

}  // namespace e2e
