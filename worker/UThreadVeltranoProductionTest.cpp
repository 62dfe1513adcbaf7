// The production test at the end of the maker's line: a test log, the configuration saved at both
// fixed loop currents, today's date written and the factory defaults stored.

#include <QDateTime>
#include <charconv>
#include <chrono>
#include <exception>
#include <string>

#include "hart/UComportHART.h"
#include "ui/UFormMain.h"
#include "worker/UConfigFile.h"
#include "worker/UThreadVeltrano.h"

namespace {

// How long the device needs to store its settings as factory defaults.
constexpr std::chrono::milliseconds kStoreTime{10000};

std::string Now() {
  return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toStdString();
}

// The whole text must be one signed 32-bit decimal: empty text, trailing characters such as "12a",
// or overflow throw EConvertError. A negative value is reinterpreted by the cast, so "-1" becomes
// 4294967295.
uint32_t DeviceIdOf(const std::string& Text) {
  int32_t Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Error != std::errc() || Ptr != End)
    throw EConvertError("'" + Text + "' is not a valid integer value");
  return static_cast<uint32_t>(Value);
}

}  // namespace

// The loop current is released and the log committed even after a failure. The error rethrown is
// FixLoopCurrent's if that failed, else the test's, else Commit's.
void TThreadVeltrano::JobTestDevice() {
  CheckTerminated();
  // FFileName is copied first because each SaveAtFixedCurrent call overwrites it; the log and both
  // snapshot names build on the name the test started with.
  const std::string FileName = FFileName;
  ConfigFile::TWriter Log(FileName);
  std::exception_ptr Failure;
  try {
    RunDeviceTest(Log, FileName);
  } catch (...) {
    Failure = std::current_exception();
  }
  // The loop current is released and the log kept however the test ended.
  try {
    FixLoopCurrent(0.0f);
  } catch (...) {
    // This replaces any failure already caught from RunDeviceTest.
    Failure = std::current_exception();
  }
  try {
    Log.Commit();
  } catch (...) {
    if (!Failure) Failure = std::current_exception();
  }
  ShowProgress("Test beendet");
  if (Failure) std::rethrow_exception(Failure);
}

void TThreadVeltrano::RunDeviceTest(ConfigFile::TWriter& Log, const std::string& FileName) {
  Log.Line("Test gestartet: " + Now());
  const std::pair<const char*, QObject*> Identity[] = {
      {"Device ID", FormMain->EditDeviceID},
      {"Device Code", FormMain->EditDeviceCode},
      {"Device Rev.", FormMain->EditDeviceRev},
      {"Universal Cmd. Rev.", FormMain->EditUniversalCmdRev}};
  for (const auto& [Key, Control] : Identity)
    Log.Line(Key + FConfigSeparator + GetEditText(Control));
  Log.Line("");

  Log.Write("Test bei niedriger Stromaufnahme (3,6mA):  ");
  // Snapshots are named after the log file plus a suffix, so "dev.cfg" gives "dev.cfg.bei36" and
  // "dev.cfg.bei215".
  SaveAtFixedCurrent(3.6f, FileName + ".bei36");
  Log.Line("fertig");
  CheckTerminated();
  Log.Write("Test bei hoher Stromaufnahme (21.5mA):  ");
  SaveAtFixedCurrent(21.5f, FileName + ".bei215");
  Log.Line("fertig");

  Log.Write("Schreiben des heutigen Datum:  ");
  SetEditText(FormMain->EditDate,
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString());
  WriteTagDescriptorDate(true);
  Log.Line("fertig");

  Log.Write("Werkeinstellungen speichern:  ");
  FComportHART->StoreFactoryDefaults(DeviceIdOf(GetEditText(FormMain->EditDeviceID)));
  ShowProgress("Werkeinstellungen werden gespeichert. Sonde nicht ausschalten!");
  // The thread blocks the full 10 s; a termination request is noticed only afterwards.
  Sleep(kStoreTime);
  CheckTerminated();
  Log.Line("fertig");
  Log.Line("");
  Log.Line("Test beendet: " + Now());
}

// The current stays fixed after return; JobTestDevice releases it at the end.
void TThreadVeltrano::SaveAtFixedCurrent(float Current, const std::string& FileName) {
  FixLoopCurrent(Current);
  FFileName = FileName;
  JobSaveConfiguration();
}
