// The simulated line's own mechanics, spoken to with plain reads and writes on the pty: request
// recognition, addressing, answer layout per revision, frame faults and pacing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "sim/HartSim.h"
#include "sim/SimDevice.h"
#include "sim/SimFrame.h"

using namespace sim;

namespace {

// Five 0xFF preambles, the frame, then a check byte that is the XOR of everything after the
// preambles, so XorOf over a valid frame from offset 5 gives 0.
std::string Frame(const std::string& HeadAfterPreambles) {
  std::string F = std::string(5, '\xFF') + HeadAfterPreambles;
  return F + static_cast<char>(XorOf(HeadAfterPreambles));
}

// Short frame: delimiter 0x02, the address byte with bit 0x80 set, command 0, byte count 0.
std::string ShortCmd0(uint8_t Address) {
  return Frame(std::string("\x02", 1) + static_cast<char>(0x80 | Address) + std::string("\0\0", 2));
}

// Long frame: delimiter 0x82, five address bytes, the command, and a byte count taken from Data's
// size.
std::string LongFrame(const std::string& Address5, uint8_t Command, const std::string& Data = "") {
  return Frame("\x82" + Address5 + static_cast<char>(Command) + static_cast<char>(Data.size()) +
               Data);
}

// The first byte with 0x80 or'ed in, then the type byte, then the lower 24 bits of Id, most
// significant first; bits above 23 are dropped.
std::string Address5(uint8_t First, uint8_t Type, uint32_t Id) {
  return {static_cast<char>(0x80 | First), static_cast<char>(Type), static_cast<char>(Id >> 16),
          static_cast<char>(Id >> 8), static_cast<char>(Id)};
}

class Pty {
 public:
  // O_NOCTTY keeps the slave from becoming the test's controlling terminal, and cfmakeraw turns
  // off echo and line processing, so 0xFF, NUL and every other byte pass unchanged.
  explicit Pty(const std::string& Path) : FFd(open(Path.c_str(), O_RDWR | O_NOCTTY)) {
    termios Tio{};
    tcgetattr(FFd, &Tio);
    cfmakeraw(&Tio);
    tcsetattr(FFd, TCSANOW, &Tio);
  }
  ~Pty() { close(FFd); }

  void Send(const std::string& Bytes) {
    ASSERT_EQ(write(FFd, Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
  }

  // Everything that arrives until Quiet ms pass without a byte (or FirstMs without any).
  std::string Receive(int FirstMs = 300, int QuietMs = 60) {
    std::string Got;
    for (;;) {
      pollfd P{FFd, POLLIN, 0};
      // The first poll waits FirstMs for any byte and later ones only QuietMs, so with the
      // defaults an answer counts as complete after 60 ms without a byte, and a silent device
      // costs 300 ms.
      if (poll(&P, 1, Got.empty() ? FirstMs : QuietMs) <= 0) return Got;
      char Buf[256];
      const ssize_t N = read(FFd, Buf, sizeof Buf);
      // End of file or a read error ends the collection with what has arrived so far.
      if (N <= 0) return Got;
      Got.append(Buf, static_cast<size_t>(N));
    }
  }

  // Relies on the answer starting within Receive's first wait.
  std::string Exchange(const std::string& Request) {
    Send(Request);
    return Receive();
  }

 private:
  // Descriptor of the opened slave, closed by the destructor.
  int FFd;
};

uint8_t At(const std::string& S, size_t I) { return static_cast<uint8_t>(S.at(I)); }

}  // namespace

TEST(SimLine, Command0LayoutIsTheSameForEveryRevisionAndFrameKind) {
  struct Case {
    uint8_t Rev;
    uint16_t Type;
    uint8_t Byte3, Byte4;  // command-0 payload bytes 1 and 2
    size_t ByteCount;
  };
  // The byte count follows the universal revision: 12, 17 or 22 payload bytes after the status.
  for (const Case& C : {Case{5, 128, kSimTalvorCode, 128, 14},
                        Case{6, 129, kSimTalvorCode, 129, 19}, Case{7, 0x0080, 0x00, 0x80, 24}}) {
    SCOPED_TRACE(int(C.Rev));
    SimLine Line;
    Line.AddDevice({.PollingAddress = 2,
                    .DeviceType = C.Type,
                    .UniversalRevision = C.Rev,
                    .SoftwareRevision = 4,
                    .HardwareRevision = 3,
                    .DeviceId = 0xABCDEF});
    Pty Port(Line.SlavePath());
    const std::string Short = Port.Exchange(ShortCmd0(2));
    ASSERT_GE(Short.size(), 9u);
    EXPECT_EQ(Short.substr(0, 5), std::string(5, '\xFF'));
    // A short request gets delimiter 0x06; the long answer below uses 0x86.
    EXPECT_EQ(At(Short, 5), 0x06);
    EXPECT_EQ(At(Short, 6), 0x82);  // the request's address byte
    EXPECT_EQ(At(Short, 7), 0x00);
    ASSERT_EQ(At(Short, 8), C.ByteCount);
    ASSERT_EQ(Short.size(), 9 + C.ByteCount + 1);
    const std::string Data = Short.substr(9, C.ByteCount);
    EXPECT_EQ(XorOf(Short, 5), 0);
    // Data includes the two status bytes, so Data[2] is payload byte 0, Data[6] the revision,
    // Data[8] the software revision, Data[9] the hardware revision shifted left by three, and
    // Data[11..13] the device id.
    EXPECT_EQ(At(Data, 2), 254);
    EXPECT_EQ(At(Data, 3), C.Byte3);
    EXPECT_EQ(At(Data, 4), C.Byte4);
    EXPECT_EQ(At(Data, 6), C.Rev);
    EXPECT_EQ(At(Data, 8), 4);
    EXPECT_EQ(At(Data, 9), 3 << 3);
    EXPECT_EQ(Data.substr(11, 3), "\xAB\xCD\xEF");

    // The long address built from those bytes reaches the same device with the same answer.
    const std::string Long = Port.Exchange(LongFrame(Address5(C.Byte3, C.Byte4, 0xABCDEF), 0));
    // A long answer has 13 header bytes: five preambles, delimiter, five address bytes, command
    // and byte count.
    ASSERT_EQ(Long.size(), 13 + C.ByteCount + 1);
    EXPECT_EQ(At(Long, 5), 0x86);
    EXPECT_EQ(Long.substr(13, C.ByteCount), Data);
  }
}

TEST(SimLine, OnlyTheAddressedDeviceOfAMultidropLineAnswers) {
  SimLine Line;
  Line.AddDevice({.PollingAddress = 0, .DeviceId = 0x000001});
  Line.AddDevice({.PollingAddress = 3, .DeviceId = 0x000003});
  Line.AddDevice({.PollingAddress = 5, .ManufacturerId = 0x11, .DeviceType = 7, .DeviceId = 0x5});
  // Revision 7: the expanded type's upper byte 0xF9 stands where the maker code stands; only its
  // lower six bits are address, the upper two are the master and burst bits of the request.
  Line.AddDevice(
      {.PollingAddress = 6, .DeviceType = 0xF9F5, .UniversalRevision = 7, .DeviceId = 6});
  // Builds frames from byte values, for first address bytes that Address5 would change by or-ing
  // in 0x80.
  const auto Raw = [](std::initializer_list<uint8_t> Bytes) {
    return std::string(Bytes.begin(), Bytes.end());
  };
  Pty Port(Line.SlavePath());
  struct Case {
    std::string Request;
    int IdLowByte;  // -1: no answer
  };
  // Short addresses 0, 3 and 5 answer, and 1 has no device; a long address answers only when
  // maker, type and id all match. 0xB9 and 0x39 both leave 0x39 in the lower six bits and differ
  // only in the master bit; 0xF9 and 0xC0 | code set the burst bit.
  const Case Cases[] = {
      {ShortCmd0(0), 1},
      {ShortCmd0(3), 3},
      {ShortCmd0(5), 5},
      {ShortCmd0(1), -1},
      {LongFrame(Address5(kSimTalvorCode, 128, 3), 0), 3},
      {LongFrame(Address5(kSimTalvorCode, 128, 4), 0), -1},  // other id
      {LongFrame(Address5(kSimTalvorCode, 129, 3), 0), -1},  // other type
      {LongFrame(Address5(0x11, 7, 5), 0), 5},
      {LongFrame(Address5(kSimTalvorCode, 7, 5), 0), -1},  // other maker
      {LongFrame(Raw({0xB9, 0xF5, 0, 0, 6}), 0), 6},       // primary master
      {LongFrame(Raw({0x39, 0xF5, 0, 0, 6}), 0), 6},       // secondary master
      {LongFrame(Raw({0xF9, 0xF5, 0, 0, 6}), 0), -1},      // burst bit set
      {LongFrame(Raw({0xC0 | kSimTalvorCode, 128, 0, 0, 3}), 0), -1},
      {Frame(Raw({0x02, 0xC3, 0, 0})), -1},  // short frame with the burst bit
  };
  for (const Case& C : Cases) {
    const std::string A = Port.Exchange(C.Request);
    if (C.IdLowByte < 0) {
      EXPECT_EQ(A, "");
    } else {
      ASSERT_GT(A.size(), 3u);
      // The delimiter tells where the data start; the id's last byte is data byte 13, after the
      // two status bytes.
      const size_t DataStart = At(A, 5) == 0x86 ? 13 : 9;
      EXPECT_EQ(At(A, DataStart + 13), C.IdLowByte);
    }
  }
  // Every request is counted, including those nobody answers.
  EXPECT_EQ(Line.RequestCount(), std::size(Cases));
}

TEST(SimLine, RecognisesRequestsAcrossSplitReadsAndNoiseAndIgnoresBadCheckBytes) {
  SimLine Line;
  Line.AddDevice({});
  Pty Port(Line.SlavePath());
  // Bytes before the preambles, the stray 0xFE among them, must be skipped.
  const std::string Request = "\x01\x02\xFE" + ShortCmd0(0);  // noise, a stray delimiter first
  for (char C : Request) {
    Port.Send(std::string(1, C));
    // The pause makes the simulator see each byte in its own read, so it must reassemble the
    // frame.
    usleep(2000);
  }
  // 9 header bytes, the 14 data bytes of a revision-5 command 0, and the check byte.
  EXPECT_EQ(Port.Receive().size(), 9u + 14 + 1);

  std::string Bad = ShortCmd0(0);
  // Flipping bit 6 of the check byte invalidates the frame: it gets no answer but is still
  // recorded as a request.
  Bad.back() = static_cast<char>(Bad.back() ^ 0x40);
  EXPECT_EQ(Port.Exchange(Bad), "");
  EXPECT_EQ(Port.Exchange(ShortCmd0(0) + ShortCmd0(0)).size(), 2 * (9u + 14 + 1));
  // The split request, the bad frame and the two joined frames make 4; Requests keeps each one's
  // bytes as sent, preambles included.
  EXPECT_EQ(Line.RequestCount(), 4u);
  EXPECT_EQ(Line.Requests().at(1), Bad);
}

// Each frame fault against the normal answer N of command 0 of a revision-6 device in a short
// frame (29 bytes: 5 preambles, delimiter, address, command, byte count 19, data, check byte).
TEST(SimLine, FrameFaultsChangeTheAnswerAsNamed) {
  SimLine Line;
  Line.AddDevice({.UniversalRevision = 6});
  Pty Port(Line.SlavePath());
  const std::string N = Port.Exchange(ShortCmd0(0));
  ASSERT_EQ(N.size(), 29u);
  const std::string Noise("\x12\x34\x56\x00\x2A", 5);
  // Builds an answer around the given data, status bytes included, with the address byte 0x80 of
  // ShortCmd0(0), so only the data differ from N.
  auto WithData = [&](const std::string& Data) {
    SimRequest R;
    R.Address = "\x80";
    return BuildAnswer(R, Data);
  };
  struct Case {
    Fault F;
    std::string Expected;
  };
  // N's data start at byte 9: two status bytes, then 17 payload bytes. ShortAnswer 5 keeps 2 + 5
  // bytes; NaNFloat 4 replaces payload bytes 4 to 7; WrongEcho 0 replaces payload byte 0;
  // PatchPayload at 15 writes only 2 of its 3 bytes because the payload ends at 17.
  const Case Cases[] = {
      {{FaultKind::Silence}, ""},
      {{FaultKind::NoiseBeforePreambles}, Noise + N},
      {{FaultKind::NoiseOnly}, Noise},
      {{FaultKind::SinglePreamble}, N.substr(4)},
      {{FaultKind::OnlyPreambles, -1, -1, 6}, std::string(6, '\xFF')},
      {{FaultKind::CutAfterByteCount}, N.substr(0, 9)},
      {{FaultKind::WrongChecksum}, N.substr(0, 28) + static_cast<char>(N.back() ^ 1)},
      {{FaultKind::TrailingBytes}, N + std::string("\x00\x55\xAA", 3)},
      {{FaultKind::CommError, -1, -1, 0xC2}, WithData(std::string("\xC2\x00", 2))},
      {{FaultKind::FieldDeviceStatus, -1, -1, 0x10},
       WithData(N.substr(9, 1) + '\x10' + N.substr(11, 17))},
      {{FaultKind::ResponseCode, -1, -1, 64}, WithData(std::string("\x40\x00", 2))},
      {{FaultKind::ResponseCode, -1, -1, 8, true}, WithData('\x08' + N.substr(10, 18))},
      {{FaultKind::ShortAnswer, -1, -1, 5}, WithData(N.substr(9, 7))},
      {{FaultKind::WrongByteCount}, WithData(N.substr(9, 19) + '\0')},
      {{FaultKind::NaNFloat, -1, -1, 4},
       WithData(N.substr(9, 6) + "\x7F\xA0" + std::string(2, '\0') + N.substr(19, 9))},
      {{FaultKind::WrongEcho, -1, -1, 0}, WithData(N.substr(9, 2) + '\xFF' + N.substr(12, 16))},
      {{FaultKind::SlowAnswer, -1, -1, 50}, N},
      {{FaultKind::MissingStatus, -1, -1, 1}, WithData(N.substr(9, 1))},
      {{FaultKind::MissingStatus, -1, -1, 0}, WithData("")},
      {{FaultKind::PatchPayload, -1, -1, 15, false, -1, "\x40\x49\x0F"},
       WithData(N.substr(9, 17) + "\x40\x49")},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.F.Kind));
    // The count is forced to 1, so the first exchange uses the fault up, which the second exchange
    // checks.
    Fault Once = C.F;
    Once.Count = 1;
    Line.AddFault(Once);
    EXPECT_EQ(Port.Exchange(ShortCmd0(0)), C.Expected);
    EXPECT_EQ(Port.Exchange(ShortCmd0(0)), N) << "the fault outlived its count";
  }
}

TEST(SimLine, FaultsKeepToTheirCommandDeviceAndCount) {
  SimLine Line;
  Line.AddDevice({.PollingAddress = 0});
  Line.AddDevice({.PollingAddress = 1, .DeviceId = 1});
  Pty Port(Line.SlavePath());
  // Faults stack: device 1's command 0 meets silence twice, then a single preamble together with
  // the line-wide trailing bytes; device 0 gets only the trailer.
  Line.AddFault({.Kind = FaultKind::Silence, .Command = 0, .Count = 2, .Device = 1});
  Line.AddFault({.Kind = FaultKind::SinglePreamble, .Command = 0, .Count = 1, .Device = 1});
  Line.AddFault({.Kind = FaultKind::Silence, .Command = 48});
  Line.AddFault({.Kind = FaultKind::TrailingBytes, .Command = 0});
  const std::string Trailer("\x00\x55\xAA", 3);
  EXPECT_TRUE(Port.Exchange(ShortCmd0(0)).ends_with(Trailer));
  EXPECT_EQ(Port.Exchange(ShortCmd0(1)), "");
  EXPECT_EQ(Port.Exchange(ShortCmd0(1)), "");
  const std::string Single = Port.Exchange(ShortCmd0(1));
  EXPECT_TRUE(Single.starts_with("\xFF\x06") && Single.ends_with(Trailer));
  // Device 1's count-limited faults are used up, so its five preambles are back.
  EXPECT_TRUE(Port.Exchange(ShortCmd0(1)).starts_with("\xFF\xFF\xFF\xFF\xFF\x06"));
  EXPECT_EQ(Port.Exchange(LongFrame(Address5(kSimTalvorCode, 128, 0x123456), 48)), "");
  // Removing the command-48 silence lets the same request be answered.
  Line.ClearFaults();
  EXPECT_NE(Port.Exchange(LongFrame(Address5(kSimTalvorCode, 128, 0x123456), 48)), "");
}

TEST(SimLine, LateAnswerArrivesAfterItsWindowWhole) {
  SimLine Line;
  Line.AddDevice({});
  Pty Port(Line.SlavePath());
  const std::string N = Port.Exchange(ShortCmd0(0));
  // The answer is held back 400 ms: nothing arrives within 150 ms, and the whole answer arrives
  // within the following second.
  Line.AddFault({.Kind = FaultKind::LateAnswer, .Count = 1, .Value = 400});
  Port.Send(ShortCmd0(0));
  EXPECT_EQ(Port.Receive(150), "");
  EXPECT_EQ(Port.Receive(1000), N);
}

TEST(SimLine, PacedAnswersLoseNoBytesAndReopeningTheSlaveKeepsTheLine) {
  // The paced line's answer to two joined requests must equal twice the plain line's answer, byte
  // for byte.
  SimLine Paced(true);
  Paced.AddDevice({.DeviceType = 0x0080, .UniversalRevision = 7});
  SimLine Plain;
  Plain.AddDevice({.DeviceType = 0x0080, .UniversalRevision = 7});
  std::string Expected;
  {
    Pty Port(Plain.SlavePath());
    Expected = Port.Exchange(ShortCmd0(0));
  }
  // Closing and reopening the slave must leave the paced line working.
  for (int Open = 0; Open < 2; ++Open) {
    Pty Port(Paced.SlavePath());
    Port.Send(ShortCmd0(0) + ShortCmd0(0));
    // The 200 ms quiet gap allows for paced bytes that arrive spread out.
    EXPECT_EQ(Port.Receive(1000, 200), Expected + Expected);
  }
}

TEST(SimLine, ANewPollingAddressMovesTheDeviceOnTheLine) {
  SimLine Line;
  Line.AddDevice({});
  Pty Port(Line.SlavePath());
  // Command 6 through the long address sets polling address 7; byte 13 is the first data byte of a
  // long answer.
  const std::string Reply = Port.Exchange(
      LongFrame(Address5(kSimTalvorCode, 128, 0x123456), 6, std::string("\x07\x00", 2)));
  ASSERT_GT(Reply.size(), 14u);
  EXPECT_EQ(At(Reply, 13), 0);  // response code
  EXPECT_EQ(Port.Exchange(ShortCmd0(0)), "");
  EXPECT_NE(Port.Exchange(ShortCmd0(7)), "");
  // Device() finds devices by their current polling address.
  ASSERT_NE(Line.Device(7), nullptr);
  EXPECT_EQ(Line.Device(0), nullptr);
}

TEST(SimLine, DevicesAddedWithTheSameIdStillHaveTheirOwnLongAddress) {
  SimLine Line;
  Line.AddDevice({.PollingAddress = 0});
  // AddDevice returns the added device; the second one gets a different id from the first, default
  // one.
  const uint32_t Second = Line.AddDevice({.PollingAddress = 3}).Config().DeviceId;
  ASSERT_NE(Second, DeviceConfig{}.DeviceId);
  Pty Port(Line.SlavePath());
  const std::string Reply = Port.Exchange(LongFrame(Address5(kSimTalvorCode, 128, Second), 7));
  // Command 7's answer: 13 header bytes, two status bytes, two payload bytes and the check byte;
  // byte 15 is the first payload byte.
  ASSERT_EQ(Reply.size(), 13u + 4 + 1);
  EXPECT_EQ(At(Reply, 15), 3);  // its polling address
}
