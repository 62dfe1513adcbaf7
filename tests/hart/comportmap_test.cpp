// COM numbers to device paths: pinned numbers first, then the serial devices present in order.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "hart/UComPortMap.h"

namespace fs = std::filesystem;

namespace {

// Builds a throwaway root with its own dev and sys trees under /tmp, so the map reads this fake
// device list rather than the machine's; the destructor deletes the whole tree.
class ComPortMap : public ::testing::Test {
 protected:
  ComPortMap() {
    // mkdtemp replaces the X's in place, so the template must be a writable array.
    char Template[] = "/tmp/comportmap-XXXXXX";
    Root = mkdtemp(Template);
    fs::create_directories(Root / "dev");
    fs::create_directories(Root / "sys" / "devices" / "pnp0" / "driver");
    fs::create_directories(Root / "sys" / "devices" / "serial8250:0.1" / "driver");
    fs::create_directories(Root / "sys" / "devices" / "serial8250" / "driver");
    fs::create_directories(Root / "sys" / "devices" / "nodriver");
  }
  ~ComPortMap() override { fs::remove_all(Root); }

  // A tty in the kernel's list, its device link pointing at Device ("" for none).
  void Tty(const std::string& Name, const std::string& Device, bool NodeExists = true) {
    const fs::path Entry = Root / "sys" / "class" / "tty" / Name;
    fs::create_directories(Entry);
    if (!Device.empty())
      fs::create_directory_symlink(Root / "sys" / "devices" / Device, Entry / "device");
    // Without the node the tty still gets a number, but ttyS0 below shows it is then not listed as
    // existing.
    if (NodeExists) std::ofstream(Root / "dev" / Name);
  }
  std::string Dev(const std::string& Name) const { return (Root / "dev" / Name).string(); }
  TComPortMap Map(const TPinnedPorts& Pinned) const {
    return TComPortMap(Pinned, (Root / "dev").string(), (Root / "sys" / "class" / "tty").string());
  }

  fs::path Root;
};

TEST_F(ComPortMap, PinnedFirstThenUsbAcmAndRealSerialPortsInOrder) {
  // ttyUSB10 is created first and sorts first as text, yet ttyUSB2 gets the lower number, so names
  // are ordered by their numeric suffix.
  Tty("ttyUSB10", "pnp0");
  Tty("ttyUSB2", "pnp0");
  Tty("ttyACM0", "pnp0");
  Tty("ttyACM1", "pnp0");
  Tty("ttyS0", "pnp0", /*NodeExists=*/false);
  Tty("ttyS1", "serial8250");  // placeholders of the 8250 driver
  Tty("ttyS2", "serial8250:0.1");
  Tty("ttyS3", "nodriver");
  Tty("ttyS4", "");
  Tty("tty0", "");
  Tty("ptmx", "");
  std::ofstream(Root / "pty");

  // Numbers 2 and 5 are pinned; the free numbers 1, 3, 4 and 6 go to USB, then ACM1 (ACM0 is
  // pinned), then ttyS0, while the 8250 placeholders, the tty without a driver and those without a
  // device link get none.
  const TComPortMap M = Map(
      {{2, (Root / "pty").string()}, {5, Dev("ttyACM0")}, {21, Dev("ttyS1")}, {0, Dev("ttyS1")}});
  EXPECT_EQ(M.PathOf(1), Dev("ttyUSB2"));
  EXPECT_EQ(M.PathOf(2), (Root / "pty").string());
  EXPECT_EQ(M.PathOf(3), Dev("ttyUSB10"));
  EXPECT_EQ(M.PathOf(4), Dev("ttyACM1"));
  EXPECT_EQ(M.PathOf(5), Dev("ttyACM0"));
  EXPECT_EQ(M.PathOf(6), Dev("ttyS0"));
  EXPECT_EQ(M.PathOf(7), "");
  EXPECT_EQ(M.PathOf(21), "");

  // ttyS0 is left out of ExistingPorts because its node was never created, although PathOf(6)
  // still returns it.
  std::vector<std::pair<int, std::string>> Existing;
  for (const TComPort& P : M.ExistingPorts()) Existing.emplace_back(P.Number, P.Path);
  EXPECT_EQ(Existing, (std::vector<std::pair<int, std::string>>{{1, Dev("ttyUSB2")},
                                                                {2, (Root / "pty").string()},
                                                                {3, Dev("ttyUSB10")},
                                                                {4, Dev("ttyACM1")},
                                                                {5, Dev("ttyACM0")}}));
}

TEST_F(ComPortMap, NoSerialDevicesAndNothingPinnedGivesNoPorts) {
  const TComPortMap M = Map({});
  EXPECT_TRUE(M.ExistingPorts().empty());
  EXPECT_EQ(M.PathOf(1), "");
}

}  // namespace
