#pragma once
// main() for the window tests: offscreen platform, settings in a fresh temporary folder, one
// QApplication for every test. Include it in exactly one file of a test program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) {
  *Out << '"' << Text.toStdString() << '"';
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir ConfigHome;
  setenv("XDG_CONFIG_HOME", ConfigHome.path().toLocal8Bit().constData(), 1);
  QApplication App(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Qem Veltrano"));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
