// Opening the serial line: errors that name the path and the reason, exclusive use, re-opening a
// pseudo-terminal.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "RefusedAccess.h"
#include "SimLink.h"
#include "hart/USerialPort.h"

namespace {

std::string OpenError(const std::string& Path) {
  // Opens and at once closes a port at Path. It returns "" on success, otherwise the message,
  // prefixed with the type name for EAlreadyOpen and EAccessDenied so tests can tell those types
  // apart.
  try {
    TSerialPort Port(Path);
  } catch (const EAlreadyOpen& E) {
    return std::string("EAlreadyOpen: ") + E.what();
  } catch (const EAccessDenied& E) {
    return std::string("EAccessDenied: ") + E.what();
  } catch (const Exception& E) {
    return E.what();
  }
  return "";
}

TEST(SerialPort, OpenErrorsNameThePathAndTheReason) {
  EXPECT_EQ(OpenError("/dev/qv-no-such-port"),
            "Cannot open serial port /dev/qv-no-such-port: the device does not exist.");
  EXPECT_EQ(OpenError("/dev/null"), "Cannot open serial port /dev/null: not a serial device.");

  sim::SimLine Line;
  // While NoAccess lives, opening the line's slave path is expected to fail as permission denied.
  TRefusedAccess NoAccess(Line.SlavePath());
  EXPECT_EQ(OpenError(Line.SlavePath()),
            "EAccessDenied: Cannot open serial port " + Line.SlavePath() +
                ": permission denied. The user needs access to the device, e.g. membership of the "
                "group \"dialout\".");
}

TEST(SerialPort, APortInUseIsAlreadyOpenAndFreeAgainAfterClose) {
  sim::SimLine Line;
  Line.AddDevice(OurDevice(0));
  {
    // While Link holds the port, both a bare TSerialPort and a second link fail as already open.
    TComportHART Link(Line.SlavePath());
    EXPECT_EQ(OpenError(Line.SlavePath()),
              "EAlreadyOpen: Serial port " + Line.SlavePath() + " is already in use.");
    EXPECT_THROW(TComportHART Second(Line.SlavePath()), EAlreadyOpen);
  }
  // The second open of a pseudo-terminal meets settings it cannot take twice; the line must
  // still work in raw mode afterwards.
  TComportHART Again(Line.SlavePath());
  Again.SetNumberOfAttempts(1);
  // After the block has closed Link, the path opens again and a search works through it.
  EXPECT_TRUE(Again.SearchDevice(nullptr));
}

// A line whose other side takes nothing: the port's buffers fill up and a send cannot end.
class StuckLine : public ::testing::Test {
 protected:
  StuckLine() {
    char Name[128];
    // Nothing reads the master side, so once the pseudo-terminal's buffers fill, a write to the
    // slave cannot proceed; FPort opens the slave by the name openpty returns.
    openpty(&FMaster, &FSlave, Name, nullptr, nullptr);
    FPort = std::make_unique<TSerialPort>(Name);
  }
  ~StuckLine() override {
    // The port is closed before the descriptors of the pair it was opened on.
    FPort.reset();
    close(FSlave);
    close(FMaster);
  }
  int FMaster = -1, FSlave = -1;
  std::unique_ptr<TSerialPort> FPort;
  // A megabyte of 0xFF, so the send fills the buffers long before it could end.
  const std::string FLots = std::string(1 << 20, '\xFF');
};

TEST_F(StuckLine, SendEndsAtItsDeadlineWithAnErrorNamingThePort) {
  using namespace std::chrono;
  const auto Start = steady_clock::now();
  try {
    // The deadline is 300 ms away; the 3 s bound below checks that the send stops near it and does
    // not hang.
    FPort->Send(FLots, Start + 300ms);
    ADD_FAILURE() << "a megabyte went through a line nobody reads";
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find(FPort->Path()), std::string::npos) << E.what();
  }
  EXPECT_LT(steady_clock::now() - Start, 3s);
}

TEST_F(StuckLine, SendIsGivenUpWhenWoken) {
  using namespace std::chrono;
  const int Wake = eventfd(0, EFD_CLOEXEC);
  // After 200 ms the thread adds 1 to the eventfd counter, a write that must be eight bytes.
  std::thread Waker([Wake] {
    std::this_thread::sleep_for(200ms);
    const uint64_t One = 1;
    EXPECT_EQ(write(Wake, &One, sizeof One), 8);
  });
  const auto Start = steady_clock::now();
  // The wake ends the send with false, not an exception, well before its 60 s deadline.
  EXPECT_FALSE(FPort->Send(FLots, Start + 60s, Wake));
  EXPECT_LT(steady_clock::now() - Start, 3s);
  Waker.join();
  close(Wake);
}

TEST(SerialPort, AClosedLineIsALostPortThatNamesItsPath) {
  auto Line = std::make_unique<sim::SimLine>();
  Line->AddDevice(OurDevice(0));
  TComportHART Link(Line->SlavePath());
  Link.SetNumberOfAttempts(1);
  ASSERT_TRUE(Link.SearchDevice(nullptr));
  // The path is copied before the line is destroyed, which closes the other side of the port.
  const std::string Path = Line->SlavePath();
  Line.reset();  // the modem is unplugged
  EXPECT_TRUE(Link.PortHungUp());
  try {
    Link.SearchDevice(nullptr);
    ADD_FAILURE() << "a search through a closed line";
  } catch (const EPortLost& E) {
    EXPECT_EQ(
        std::string(E.what()),
        "the serial port " + Path + " has gone: the modem was unplugged or the port was closed.");
  }
}

}  // namespace
