#include "ui/URegistryTool.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QWidget>
#include <charconv>

#include "hart/Exceptions.h"

TRegistryTool* RegistryTool = nullptr;

namespace {

// Each call works on its own QSettings object: Qt guarantees that distinct objects may be used
// from different threads at once, even on the same file, so the worker's write of the COM port
// never meets a call of the user-interface thread half way.
struct TSettingsFile {
  QSettings Settings;
  TSettingsFile(const std::string& Organization, const std::string& Application,
                const std::string& Section)
      : Settings(QString::fromStdString(Organization), QString::fromStdString(Application)) {
    Settings.beginGroup(QString::fromStdString(Section));
  }
};

// The registry opens a missing key by creating it; the file's folder is the key here.
bool CanCreateKey(const QString& FileName) {
  const QFileInfo File(FileName);
  if (File.exists()) return File.isWritable();
  const QString Folder = File.absolutePath();
  return QDir().mkpath(Folder) && QFileInfo(Folder).isWritable();
}

}  // namespace

TRegistryTool::TRegistryTool(const std::string& BasePath) : FBasePath(BasePath) {
  if (FBasePath.empty() || FBasePath.back() != '\\') FBasePath += '\\';
  QStringList Parts =
      QString::fromStdString(FBasePath).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  if (!Parts.isEmpty() &&
      Parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
    Parts.removeFirst();
  if (Parts.size() > 1) FOrganization = Parts.takeFirst().toStdString();
  FApplication = Parts.join(QLatin1Char('/')).toStdString();
}

void TRegistryTool::WriteString(const std::string& Section, const std::string& Name,
                                const std::string& Value) {
  TSettingsFile File(FOrganization, FApplication, Section);
  if (!CanCreateKey(File.Settings.fileName())) return;
  File.Settings.setValue(QString::fromStdString(Name), QString::fromStdString(Value));
  File.Settings.sync();
  if (File.Settings.status() != QSettings::NoError)
    throw Exception("Failed to set data for '" + Name + "'");
}

void TRegistryTool::ReadString(const std::string& Section, const std::string& Name,
                               std::string& Value, const std::string& Default) const {
  Value = Default;
  try {
    const TSettingsFile File(FOrganization, FApplication, Section);
    const QVariant Stored = File.Settings.value(QString::fromStdString(Name));
    // INI text with a comma reads as a list: not a string value, so the default.
    if (Stored.typeId() != QMetaType::QString) return;
    const std::string Text = Stored.toString().toStdString();
    if (!Text.empty()) Value = Text;
  } catch (...) {
  }
}

int TRegistryTool::ReadInteger(const std::string& Section, const std::string& Name,
                               int Default) const {
  std::string Text;
  ReadString(Section, Name, Text, std::to_string(Default));
  int Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
  return (Error == std::errc() && Stop == End) ? Value : Default;
}

void TRegistryTool::WriteInteger(const std::string& Section, const std::string& Name, int Value) {
  WriteString(Section, Name, std::to_string(Value));
}

std::map<int, std::string> TRegistryTool::ReadPinnedPorts(int MaxPort) const {
  std::map<int, std::string> Pinned;
  for (int Number = 1; Number <= MaxPort; ++Number) {
    std::string Path;
    ReadString("Ports", "COM" + std::to_string(Number), Path, "");
    if (!Path.empty()) Pinned[Number] = Path;
  }
  return Pinned;
}

namespace {

int StoredPosition(const std::string& Form, const std::string& Edge, int Default) {
  std::string Text;
  RegistryTool->ReadString("Forms", Form + "." + Edge, Text, std::to_string(Default));
  int Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
  if (Error != std::errc() || Stop != End)
    throw EConvertError("'" + Text + "' is not a valid integer value");
  return Value;
}

}  // namespace

void RestoreFormPosition(QWidget& Window, const std::string& Form, int DefaultTop,
                         int DefaultLeft) {
  const QSize Screen = QGuiApplication::primaryScreen()->size();
  int Top = StoredPosition(Form, "Top", DefaultTop);
  if (Top >= Screen.height()) Top = 100;
  Window.move(Window.x(), Top);
  int Left = StoredPosition(Form, "Left", DefaultLeft);
  if (Left >= Screen.width()) Left = 150;
  Window.move(Left, Top);
}

void StoreFormPosition(const QWidget& Window, const std::string& Form) {
  RegistryTool->WriteInteger("Forms", Form + ".Top", Window.y());
  RegistryTool->WriteInteger("Forms", Form + ".Left", Window.x());
}
