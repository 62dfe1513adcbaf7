#include "ui/UProgramWindows.h"

#include <utility>

#include "ui/UFormCOMPortChooser.h"
#include "ui/UFormDeviceStatus.h"
#include "ui/UFormDirectCommand.h"
#include "ui/UFormLoopTest.h"
#include "ui/UFormMain.h"
#include "ui/UFormMultidropLifeList.h"
#include "ui/UFormProtokoll.h"

void CreateProgramWindows(std::chrono::milliseconds RetryPause, const QString& IniFile) {
  // The main window's creation runs before the other six exist and uses none of them.
  FormMain = new TFormMain(nullptr, RetryPause, IniFile);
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
}

void FreeProgramWindows() {
  delete std::exchange(FormMultidropLifeList, nullptr);
  delete std::exchange(FormDirectCommand, nullptr);
  delete std::exchange(FormLoopTest, nullptr);
  delete std::exchange(FormProtokoll, nullptr);
  delete std::exchange(FormCOMPortChooser, nullptr);
  delete std::exchange(FormDeviceStatus, nullptr);
  delete std::exchange(FormMain, nullptr);
}
