#pragma once
// Reading the simulated device's request log: which commands the program sent, in order, and
// with which data.

#include <QLocale>
#include <QString>
#include <cstdint>
#include <fstream>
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

// One frame of the line's log (SimLine::LogTo): when it went out (milliseconds of the day; an
// answer's is when its first byte left), whether the master sent it, and its command.
struct LoggedFrame {
  int64_t Ms = 0;
  bool Request = false;
  int Command = -1;
};

// The frames of the log at Path in order; the lines about unanswered requests are left out.
inline std::vector<LoggedFrame> ReadLog(const std::string& Path) {
  constexpr int64_t kDayMs = 86'400'000;
  std::vector<LoggedFrame> Frames;
  std::ifstream In(Path);
  for (std::string Text; std::getline(In, Text);) {
    // "HH:MM:SS.mmm M>S FF FF 82 ..."
    if (Text.size() < 17 || (Text.compare(13, 3, "M>S") != 0 && Text.compare(13, 3, "S>M") != 0))
      continue;
    LoggedFrame Frame;
    Frame.Ms = ((std::stoll(Text.substr(0, 2)) * 60 + std::stoll(Text.substr(3, 2))) * 60 +
                std::stoll(Text.substr(6, 2))) *
                   1000 +
               std::stoll(Text.substr(9, 3));
    if (!Frames.empty() && Frame.Ms < Frames.back().Ms) Frame.Ms += kDayMs;  // past midnight
    Frame.Request = Text.compare(13, 3, "M>S") == 0;
    std::string Raw;
    for (size_t At = 17; At + 2 <= Text.size(); At += 3)
      Raw += static_cast<char>(std::stoi(Text.substr(At, 2), nullptr, 16));
    Frame.Command = ParseRequest(Raw).Command;  // an answer has the request's layout
    Frames.push_back(Frame);
  }
  return Frames;
}

// The quiet time on the line before each request of Command that follows an answer: from the
// moment that answer began to go out until the request arrived, in milliseconds.
inline std::vector<int64_t> PausesBefore(const std::vector<LoggedFrame>& Frames, int Command) {
  std::vector<int64_t> Pauses;
  for (size_t I = 1; I < Frames.size(); ++I)
    if (Frames[I].Request && Frames[I].Command == Command && !Frames[I - 1].Request)
      Pauses.push_back(Frames[I].Ms - Frames[I - 1].Ms);
  return Pauses;
}

// A value as the windows show it: 3 decimals, the locale's separator.
inline QString Fixed3(double Value) {
  QLocale Locale = QLocale::system();
  Locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return Locale.toString(Value, 'f', 3);
}

}  // namespace e2e
