/*
 * Shows the message of an exception that escaped a handler in a modal error box over the active
 * window.
 */
#include "ui/UApplication.h"

#include <QApplication>
#include <QMessageBox>

void ShowApplicationException(const std::exception& E) {
  // Messages carry CR line breaks; the box shows real ones.
  QString Text = QString::fromLatin1(E.what());
  Text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
  // Letters and digits sort after ".", so "Failed" becomes "Failed."; "!", ")" and "," sort before
  // it and get nothing added.
  if (!Text.isEmpty() && Text.back() > QChar('.')) Text += '.';
  QMessageBox Box(QMessageBox::Critical, QApplication::applicationDisplayName(), Text,
                  QMessageBox::Ok, QApplication::activeWindow());
  Box.setObjectName(QStringLiteral("ApplicationErrorBox"));
  Box.exec();
}
