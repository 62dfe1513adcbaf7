#pragma once
// A debug console for the process. The program keeps one, switched off; nothing writes to it, so
// on this platform switching it on only records the state (stderr is always there).

#include <string>

class TDebugConsole {
 public:
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }

 private:
  bool FEnabled = false;
  std::string FTitle;
};
