#pragma once
// The program's settings kept for the user: one section a group, every value a string. On Linux
// the registry key becomes QSettings' INI file $XDG_CONFIG_HOME/<organisation>/<application>.conf.

#include <QByteArray>
#include <QString>
#include <map>
#include <mutex>
#include <string>

class TRegistryTool {
 public:
  // BasePath in registry form, "\Software\Talvor\Veltrano": the part after "Software" names the
  // organisation and the application of the settings file.
  explicit TRegistryTool(const std::string& BasePath);

  // A key that cannot be created leaves the value unwritten; a write after which the file does
  // not hold the value raises Exception. A file that cannot be read whole is kept first
  // (KeepUnreadableFile).
  void WriteString(const std::string& Section, const std::string& Name, const std::string& Value);
  // Value is Default when the value is missing, empty or not a string. Never raises.
  void ReadString(const std::string& Section, const std::string& Name, std::string& Value,
                  const std::string& Default) const;
  // Default when the stored text is not a decimal integer. Never raises.
  int ReadInteger(const std::string& Section, const std::string& Name, int Default) const;
  void WriteInteger(const std::string& Section, const std::string& Name, int Value);

  // COM numbers pinned to device paths: the values "COM1" to "COM<MaxPort>" of section "Ports"
  // (the pinned ports of hart/UComPortMap.h).
  std::map<int, std::string> ReadPinnedPorts(int MaxPort = 20) const;

  const std::string& BasePath() const { return FBasePath; }
  std::string FileName() const;

  // QSettings reads what it can of a file holding lines it cannot parse (a line without "=", a
  // section name without "]") and drops those lines at the next write. For such a file this
  // keeps a copy beside it (one for the same content) and returns the copy's name; empty when the
  // file reads whole or is missing. A copy that cannot be made raises Exception.
  std::string KeepUnreadableFile() const;

 private:
  std::string KeepUnreadable(const QString& FileName) const;  // KeepUnreadableFile for that file

  std::string FBasePath;
  std::string FOrganization;
  std::string FApplication;
  // The content last found to read whole: the check before each write parses only a changed file.
  mutable std::mutex FWholeLock;
  mutable QByteArray FWholeContent;
};

class QWidget;

// Window positions in section "Forms" as "<Form>.Top" and "<Form>.Left". Reading applies each
// value and guards it: a Top at or beyond the screen height becomes 100, a Left at or beyond the
// screen width 150, so a window stored on a screen that is gone comes back into view. A stored
// text that is not a whole number raises EConvertError (positions applied before it stay).
void RestoreFormPosition(QWidget& Window, const std::string& Form, int DefaultTop, int DefaultLeft);
void StoreFormPosition(const QWidget& Window, const std::string& Form);

// The global settings object, created and freed by the main window.
extern TRegistryTool* RegistryTool;
