/*
 * Shows each message as a blocking box with one OK button over the active window, captioned with
 * the stored caption unless a call passes its own.
 */
#include "ui/UMessageDialog.h"

#include <QApplication>

#include "ui/UTextConvert.h"

TMessageDialog* MessageDialog = nullptr;

namespace {

void ShowBox(QMessageBox::Icon Icon, const QString& Text, const QString& Caption) {
  // Plain text: a message may quote what a device or a file sent.
  QMessageBox Box(Icon, Caption, WithLineBreaks(Text), QMessageBox::Ok,
                  QApplication::activeWindow());
  Box.setTextFormat(Qt::PlainText);
  // Application-modal, so no window of the program takes input until OK is pressed; exec returns
  // only then.
  Box.setWindowModality(Qt::ApplicationModal);
  Box.exec();
}

}  // namespace

TMessageDialog::TMessageDialog() : FCaption(QApplication::applicationDisplayName()) {}

void TMessageDialog::SetCaption(const QString& Caption) { FCaption = Caption; }

void TMessageDialog::ShowError(const QString& Text) const {
  ShowBox(QMessageBox::Critical, Text, FCaption);
}

void TMessageDialog::ShowInfo(const QString& Text) const {
  ShowBox(QMessageBox::Information, Text, FCaption);
}

void TMessageDialog::ShowInfoWithCaption(const QString& Text, const QString& Caption) const {
  ShowBox(QMessageBox::Information, Text, Caption);
}

// Byte strings are read as Latin-1 before they reach the box.
void TMessageDialog::ShowError(const std::string& Text) const { ShowError(Latin1(Text)); }

void TMessageDialog::ShowInfo(const std::string& Text) const { ShowInfo(Latin1(Text)); }
