// The program: creates the seven windows in their order and runs the message loop until the main
// window closes.

#include <QApplication>

#include "ui/UFormMain.h"
#include "ui/UProgramWindows.h"

int main(int argc, char** argv) {
  QApplication Application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Qem Veltrano"));

  CreateProgramWindows(std::chrono::milliseconds(2000), QString());
  FormMain->show();
  const int Result = QApplication::exec();
  FreeProgramWindows();
  return Result;
}
