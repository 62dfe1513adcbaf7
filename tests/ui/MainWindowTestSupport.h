#pragma once
// Helpers for the main window tests: answering modal boxes and writing the INI file.

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QWidget>

// Answers every modal message box that appears with the next button text of Answers (the last
// one repeats) and records the boxes' texts and captions.
class TBoxAnswerer {
 public:
  explicit TBoxAnswerer(QStringList Answers = {QStringLiteral("OK")})
      : FAnswers(std::move(Answers)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start(5);
  }

  QStringList Texts;
  QStringList Captions;

 private:
  void Poll() {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box || Box->property("answered").toBool()) return;
    Box->setProperty("answered", true);
    Texts << Box->text();
    Captions << Box->windowTitle();
    const QString Answer = FAnswers.at(std::min<qsizetype>(Texts.size() - 1, FAnswers.size() - 1));
    for (QAbstractButton* Button : Box->buttons()) {
      if (QString(Button->text()).remove('&') == Answer) {
        QTimer::singleShot(0, Button, &QAbstractButton::click);
        return;
      }
    }
    QTimer::singleShot(0, Box, &QMessageBox::reject);  // no such button: close the box
  }

  QStringList FAnswers;
  QTimer FTimer;
};

// Writes Content to FileName (single-byte text).
inline void WriteTextFile(const QString& FileName, const QByteArray& Content) {
  QFile File(FileName);
  File.open(QIODevice::WriteOnly | QIODevice::Truncate);
  File.write(Content);
}

// Empties the settings (the "registry").
inline void ClearSettings() {
  QSettings Settings(QStringLiteral("Talvor"), QStringLiteral("Veltrano"));
  Settings.clear();
  Settings.sync();
}

inline QString StoredSetting(const QString& Key) {
  return QSettings(QStringLiteral("Talvor"), QStringLiteral("Veltrano")).value(Key).toString();
}

inline void StoreSetting(const QString& Key, const QString& Value) {
  QSettings Settings(QStringLiteral("Talvor"), QStringLiteral("Veltrano"));
  Settings.setValue(Key, Value);
  Settings.sync();
}
