#pragma once
// Modal boxes with a single OK button, captioned with the application title.

#include <QMessageBox>
#include <QString>
#include <string>

class TMessageDialog {
 public:
  // The caption is the application title at this moment.
  TMessageDialog();

  void SetCaption(const QString& Caption);
  void ShowError(const QString& Text) const;
  void ShowInfo(const QString& Text) const;
  void ShowInfoWithCaption(const QString& Text, const QString& Caption) const;

  // Program texts are single-byte (Latin-1) strings, exception messages among them.
  void ShowError(const std::string& Text) const;
  void ShowInfo(const std::string& Text) const;

  const QString& Caption() const { return FCaption; }

 private:
  QString FCaption;
};

// The global message-box object, created and freed by the main window.
extern TMessageDialog* MessageDialog;
