// Opening the serial line: errors that name the path and the reason, exclusive use, re-opening a
// pseudo-terminal.

#include <gtest/gtest.h>

#include "SimLink.h"
#include "hart/USerialPort.h"

namespace {

std::string OpenError(const std::string& Path) {
  try {
    TSerialPort Port(Path);
  } catch (const EAlreadyOpen& E) {
    return std::string("EAlreadyOpen: ") + E.what();
  } catch (const Exception& E) {
    return E.what();
  }
  return "";
}

TEST(SerialPort, OpenErrorsNameThePathAndTheReason) {
  EXPECT_EQ(OpenError("/dev/qv-no-such-port"),
            "Cannot open serial port /dev/qv-no-such-port: the device does not exist.");
  EXPECT_EQ(OpenError("/dev/null"), "Cannot open serial port /dev/null: not a serial device.");
}

TEST(SerialPort, APortInUseIsAlreadyOpenAndFreeAgainAfterClose) {
  sim::SimLine Line;
  Line.AddDevice(OurDevice(0));
  {
    TComportHART Link(Line.SlavePath());
    EXPECT_EQ(OpenError(Line.SlavePath()),
              "EAlreadyOpen: Serial port " + Line.SlavePath() + " is already in use.");
    EXPECT_THROW(TComportHART Second(Line.SlavePath()), EAlreadyOpen);
  }
  // The second open of a pseudo-terminal meets settings it cannot take twice; the line must
  // still work in raw mode afterwards.
  TComportHART Again(Line.SlavePath());
  Again.SetNumberOfAttempts(1);
  EXPECT_TRUE(Again.SearchDevice(nullptr));
}

}  // namespace
