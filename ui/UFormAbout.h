#pragma once
// The About window (created each time it is opened) and the version of the program file.

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <string>

#include "ui_UFormAbout.h"

// The file version of FileName as text: the major number, then "." and the minor, release and
// build numbers as far as Parts (0 to 3) asks. "-1" when the file does not exist, empty when it
// carries no version. The version is the one CMake embeds in the executable (VELTRANO_VERSION).
void GetFileVersion(const std::string& FileName, int Parts, std::string& Version);

// Decodes a JPEG picture with libjpeg; a null image when the data is not a JPEG picture.
QImage DecodeJpeg(const QByteArray& Data);

class TFormAbout : public QDialog, public Ui::FormAbout {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* Parent = nullptr);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void FormCreate();
  void ShowContacts(const QString& Web, const QString& Mail, int MailLeft);
};
