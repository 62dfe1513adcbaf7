// The program: creates the seven windows in their order and runs the message loop until the main
// window closes.

#include <QApplication>

#include "ui/UFormCOMPortChooser.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormDirectCommand.h"
#include "ui/UFormLoopTest.h"
#include "ui/UFormMain.h"
#include "ui/UFormMultidropLifeList.h"
#include "ui/UFormProtokoll.h"

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Qem Veltrano"));

  // The main window's creation runs before the other six exist and uses none of them.
  FormMain = new TFormMain();
  FormDeviceStatus = new TFormDeviceStatus();
  FormCOMPortChooser = new TFormCOMPortChooser();
  FormProtokoll = new TFormProtokoll();
  FormLoopTest = new TFormLoopTest();
  FormDirectCommand = new TFormDirectCommand();
  FormMultidropLifeList = new TFormMultidropLifeList();
  // The Direct Command window builds its long address from the Identification tab's fields.
  FormDirectCommand->IdentificationTexts = [] {
    return TIdentificationTexts{FormMain->EditManufacturerID->text(),
                                FormMain->EditDeviceCode->text(), FormMain->EditDeviceID->text()};
  };
  // Only the main window's closing ends the program.
  for (QWidget* Window :
       {static_cast<QWidget*>(FormDeviceStatus), static_cast<QWidget*>(FormCOMPortChooser),
        static_cast<QWidget*>(FormProtokoll), static_cast<QWidget*>(FormLoopTest),
        static_cast<QWidget*>(FormDirectCommand)})
    Window->setAttribute(Qt::WA_QuitOnClose, false);

  FormMain->show();
  const int Result = QApplication::exec();
  delete FormMultidropLifeList;
  delete FormDirectCommand;
  delete FormLoopTest;
  delete FormProtokoll;
  delete FormCOMPortChooser;
  delete FormDeviceStatus;
  delete FormMain;
  return Result;
}
