#include "ui/UMessageDialog.h"

#include <QApplication>

TMessageDialog* MessageDialog = nullptr;

namespace {

// The program's texts break lines with "\r" (or "\r\n"); a Qt label needs "\n".
QString WithLineBreaks(QString Text) {
  return Text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
      .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

void ShowBox(QMessageBox::Icon Icon, const QString& Text, const QString& Caption) {
  // Plain text: a message may quote what a device or a file sent.
  QMessageBox Box(Icon, Caption, WithLineBreaks(Text), QMessageBox::Ok,
                  QApplication::activeWindow());
  Box.setTextFormat(Qt::PlainText);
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

void TMessageDialog::ShowError(const std::string& Text) const {
  ShowError(QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())));
}

void TMessageDialog::ShowInfo(const std::string& Text) const {
  ShowInfo(QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size())));
}
