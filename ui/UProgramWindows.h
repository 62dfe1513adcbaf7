#pragma once
// The program's seven windows, created in their order and freed in reverse. The program's entry
// and the end-to-end tests start the windows alike through these two.

#include <QString>
#include <chrono>

// RetryPause and IniFile go to the main window (see TFormMain).
void CreateProgramWindows(std::chrono::milliseconds RetryPause, const QString& IniFile);
void FreeProgramWindows();
