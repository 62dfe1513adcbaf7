#include "ui/URegistryTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QWidget>
#include <charconv>
#include <optional>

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

QByteArray FileBytes(const QString& FileName) {
  QFile File(FileName);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// What QSettings reads from Bytes, through an object of its own on a private copy: objects on one
// file share what the first of them parsed, and only that one learns of lines it could not parse.
class TFreshRead {
 public:
  explicit TFreshRead(const QByteArray& Bytes) {
    if (FCopy.open()) {
      FCopy.write(Bytes);
      FCopy.close();
    }
    FSettings.emplace(FCopy.fileName(), QSettings::IniFormat);
  }

  bool Whole() {
    FSettings->allKeys();
    return FSettings->status() != QSettings::FormatError;
  }

  bool Holds(const std::string& Section, const std::string& Name, const std::string& Value) const {
    const QVariant Stored = FSettings->value(QString::fromStdString(Section + "/" + Name));
    return Stored.typeId() == QMetaType::QString && Stored.toString().toStdString() == Value;
  }

 private:
  QTemporaryFile FCopy;
  std::optional<QSettings> FSettings;
};

// The copy of Bytes beside FileName, "<file>.unreadable", "<file>.unreadable.2" and on: the one
// that holds Bytes already, else a new one at the first free name. Empty when none can be made.
QString KeepCopy(const QString& FileName, const QByteArray& Bytes) {
  for (int Number = 1;; ++Number) {
    QString Name = FileName + QStringLiteral(".unreadable");
    if (Number > 1) Name += '.' + QString::number(Number);
    QFile Copy(Name);
    if (Copy.exists()) {
      if (FileBytes(Name) == Bytes) return Name;
      continue;
    }
    if (!Copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return QString();
    if (Copy.write(Bytes) == Bytes.size() && Copy.flush()) return Name;
    Copy.remove();
    return QString();
  }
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

std::string TRegistryTool::FileName() const {
  return QSettings(QString::fromStdString(FOrganization), QString::fromStdString(FApplication))
      .fileName()
      .toStdString();
}

std::string TRegistryTool::KeepUnreadableFile() const {
  return KeepUnreadable(QString::fromStdString(FileName()));
}

std::string TRegistryTool::KeepUnreadable(const QString& Name) const {
  const QByteArray Bytes = FileBytes(Name);
  {
    std::lock_guard<std::mutex> Lock(FWholeLock);
    if (Bytes.isEmpty() || Bytes == FWholeContent) return std::string();
    if (TFreshRead(Bytes).Whole()) {
      FWholeContent = Bytes;
      return std::string();
    }
  }
  const QString Copy = KeepCopy(Name, Bytes);
  if (Copy.isEmpty())
    throw Exception("The settings file " + Name.toStdString() +
                    " could not be read whole, and no copy of it could be kept beside it");
  return Copy.toStdString();
}

void TRegistryTool::WriteString(const std::string& Section, const std::string& Name,
                                const std::string& Value) {
  TSettingsFile File(FOrganization, FApplication, Section);
  const QString Path = File.Settings.fileName();
  if (!CanCreateKey(Path)) return;
  // The write drops the lines QSettings could not parse: the user's file is kept beside first.
  KeepUnreadable(Path);
  File.Settings.setValue(QString::fromStdString(Name), QString::fromStdString(Value));
  File.Settings.sync();
  // The status also tells of lines the reading could not parse: the file itself says whether
  // the write failed.
  if (File.Settings.status() != QSettings::NoError &&
      !TFreshRead(FileBytes(Path)).Holds(Section, Name, Value))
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
