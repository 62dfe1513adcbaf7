// Device search, connect and poll against simulated devices on one line.

#include <gtest/gtest.h>

#include "SimLink.h"

namespace {

using sim::FaultKind;

// Expected text when a search ends with no supported device and nothing answered at address 0; \r
// serves as the line break. It differs from the short "No supported HART device was found." that
// is raised when a foreign device did answer.
const char* const kNoDeviceFound =
    "No supported HART device was found.\r\rNOTE\rConnect a supported HART device to your HART "
    "Modem and\rthe HART Modem to the selected COM port.";
// The question put to the sender each time address 0 stays silent; NoDeviceAt0 checks it is asked
// exactly NoDeviceCase::Questions times.
const char* const kAsk0 =
    "No supported HART device found on address 0! \r\rWhat do you like to do?\r";

// Progress line the sender receives for each polled address; for example, Progress(3) is "Search
// HART device (Polling Address 3)".
std::string Progress(unsigned Address) {
  return "Search HART device (Polling Address " + std::to_string(Address) + ")";
}

// The address byte of each short request the line received.
std::vector<unsigned> PolledAddresses(const sim::SimLine& Line) {
  std::vector<unsigned> Addresses;
  // Byte 6 follows the five 0xFF preambles and the start byte 0x02 of a short request (see the
  // request checked in the poll-15 test), so this reads one address byte per request sent.
  for (const std::string& R : Line.Requests()) Addresses.push_back(static_cast<uint8_t>(R[6]));
  return Addresses;
}

// Expected address bytes for polling From..To inclusive, each with the 0x80 bit set as in the 0x8F
// sent for address 15; Range(0, 3) gives 0x80, 0x81, 0x82, 0x83.
std::vector<unsigned> Range(unsigned From, unsigned To) {
  std::vector<unsigned> V;
  for (unsigned A = From; A <= To; ++A) V.push_back(0x80 + A);
  return V;
}

class Search : public ::testing::Test {
 protected:
  Search() {
    // One attempt per request, so a silent address costs one request and the request counts below
    // equal the number of polls.
    S.Link.SetNumberOfAttempts(1);
    // Every reported status is kept; a successful search or connect reports exactly one, while a
    // poll or a failed search reports none.
    S.Link.OnDeviceStatus = [this](TComportHART&, TDeviceStatus Status) {
      Statuses.push_back(Status);
    };
  }
  // Runs the search and returns the message of the exception it raised ("" when it succeeded).
  template <class E = Exception>
  std::string SearchFails(ISearchSender* Sender) {
    // Only E is caught; any other exception leaves the test as an error, so the expected type is
    // checked as well as the text.
    try {
      S.Link.SearchDevice(Sender);
    } catch (const E& Error) {
      return Error.what();
    }
    return "";
  }
  SimLink S;
  RecordingSender Sender;
  std::vector<TDeviceStatus> Statuses;
};

TEST_F(Search, DeviceAtAddress0IsIdentifiedAndAddressedByLongFrames) {
  sim::DeviceConfig C = OurDevice(0, 0x123456);
  C.DeviceRevision = 2;
  C.SoftwareRevision = 3;
  C.HardwareRevision = 4;
  S.Line.AddDevice(C);

  // Our device answers the first poll at 0, so the search ends after one request with one progress
  // line and no question, and the link holds the identity from the command-0 answer.
  EXPECT_TRUE(S.Link.SearchDevice(&Sender));
  EXPECT_EQ(S.Line.RequestCount(), 1u);
  EXPECT_EQ(Sender.Progress, std::vector<std::string>{Progress(0)});
  EXPECT_TRUE(Sender.Questions.empty());
  ASSERT_EQ(Statuses.size(), 1u);
  EXPECT_EQ(Statuses[0].Description, "Search HART device (polling)");
  EXPECT_EQ(Statuses[0].Command, 0);
  EXPECT_EQ(S.Link.FPollingAddress, 0);
  EXPECT_EQ(S.Link.FManufacturerId, kTalvorManufacturerCode);
  EXPECT_EQ(S.Link.FDeviceType, 128);
  EXPECT_EQ(S.Link.FDeviceFamily, 1);
  EXPECT_EQ(S.Link.FDeviceId, 0x123456u);
  EXPECT_EQ(S.Link.FUniversalRevision, 5u);
  EXPECT_EQ(S.Link.FDeviceRevision, 2u);
  EXPECT_EQ(S.Link.FSoftwareRevision, 3u);
  EXPECT_EQ(S.Link.FHardwareRevision, 4u);

  // Command 48 in a long frame: preambles, 0x82, the address with the master bit, 0x30 0x00 and
  // the XOR of the eight bytes after the preambles.
  std::string Frame;
  S.Link.BuildLongFrame(Bytes({0x30, 0x00}), Frame);
  // The eight bytes are 0x82, the address 0xAA 0x80 0x12 0x34 0x56 (device type 128, device id
  // 0x123456), then 0x30 0x00; the byte count 0x00 drops out of the XOR.
  const uint8_t Head = 0x82 ^ 0xAA ^ 0x80 ^ 0x12 ^ 0x34 ^ 0x56 ^ 0x30;
  EXPECT_EQ(Frame, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0xAA, 0x80, 0x12, 0x34, 0x56, 0x30,
                          0x00, Head}));
  THARTFrame Answer;
  // A command-48 answer in long form shows the device took the frame built from the search as
  // addressed to it.
  S.Link.SendAndReceive(Frame, 1500, Answer);
  EXPECT_EQ(Answer.Command, 48) << "the device answers its long address";
  EXPECT_TRUE(Answer.LongAddress);
}

TEST_F(Search, ForeignDeviceAt0IsSkippedUnlessAnyMakerIsAllowed) {
  // The foreign device at 0 answers but is passed over; the scan goes on until our device at 3
  // answers, so addresses 0 to 3 are polled and nothing is asked.
  S.Line.AddDevice(ForeignDevice(0));
  S.Line.AddDevice(OurDevice(3));

  EXPECT_TRUE(S.Link.SearchDevice(&Sender));
  EXPECT_EQ(PolledAddresses(S.Line), Range(0, 3));
  EXPECT_TRUE(Sender.Questions.empty());
  EXPECT_EQ(S.Link.FPollingAddress, 3);
  EXPECT_EQ(S.Link.FManufacturerId, kTalvorManufacturerCode);

  // Cleared so the count below covers the second search alone.
  S.Line.ClearRequests();
  // With any maker allowed, the first answer at 0 is accepted: one request, the foreign maker's
  // id, family 0.
  S.Link.FOnlySupportedDevices = false;
  EXPECT_TRUE(S.Link.SearchDevice(&Sender));
  EXPECT_EQ(S.Line.RequestCount(), 1u);
  EXPECT_EQ(S.Link.FPollingAddress, 0);
  EXPECT_EQ(S.Link.FManufacturerId, 0x11);
  EXPECT_EQ(S.Link.FDeviceFamily, 0);
}

TEST_F(Search, ForeignDevicesEverywhereEndAt15AndKeepTheAddressedDevice) {
  for (uint8_t A = 0; A <= 15; ++A) S.Line.AddDevice(ForeignDevice(A));
  // A device is addressed before the search, so the test can show a failed search leaves FAddress
  // unchanged.
  S.Link.FManufacturerId = kTalvorManufacturerCode;
  S.Link.FDeviceId = 0x777777;
  S.Link.BuildLongAddress();
  const std::string Before = S.Link.FAddress;

  // Every address answers with a foreign device: the scan runs to 15, asks nothing because address
  // 0 answered, raises the short text and reports no status.
  EXPECT_EQ(SearchFails<EInconsistentException>(&Sender), "No supported HART device was found.");
  EXPECT_EQ(PolledAddresses(S.Line), Range(0, 15));
  EXPECT_EQ(Sender.Progress.size(), 16u);
  EXPECT_EQ(Sender.Progress.back(), Progress(15));
  EXPECT_EQ(S.Link.FAddress, Before);
  EXPECT_TRUE(Statuses.empty());
}

// Nothing answers at 0. Foreign devices at 1..14 keep a full scan short: only 0 and 15 time out.
struct NoDeviceCase {
  const char* Name;
  bool WithSender;
  std::deque<uint8_t> Answers;
  std::vector<unsigned> Polled;
  unsigned Questions;
};
void PrintTo(const NoDeviceCase& C, std::ostream* Out) { *Out << C.Name; }

class NoDeviceAt0 : public Search, public ::testing::WithParamInterface<NoDeviceCase> {};

TEST_P(NoDeviceAt0, EndsWithTheLongNoDeviceText) {
  const NoDeviceCase& C = GetParam();
  // Foreign devices at 1..14 answer at once, so a full scan waits for a time-out only at 0 and 15.
  for (uint8_t A = 1; A <= 14; ++A) S.Line.AddDevice(ForeignDevice(A));
  Sender.Answers = C.Answers;

  EXPECT_EQ(SearchFails(C.WithSender ? &Sender : nullptr), kNoDeviceFound);
  EXPECT_EQ(PolledAddresses(S.Line), C.Polled);
  EXPECT_EQ(Sender.Questions, std::vector<std::string>(C.Questions, kAsk0));
  // One progress line per poll when a sender is given, none without one.
  EXPECT_EQ(Sender.Progress.size(), C.WithSender ? C.Polled.size() : 0u);
  EXPECT_TRUE(S.Link.NoDeviceAddressed());
}

// Answer 0 cancels after the single poll of 0; answer 1 polls 0 again and asks again, so {1, 1, 0}
// gives three polls of 0x80 and three questions; answer 2 scans on through 15; without a sender
// nothing is asked and the full scan runs.
INSTANTIATE_TEST_SUITE_P(
    Answers, NoDeviceAt0,
    ::testing::Values(NoDeviceCase{"Cancel", true, {0}, {0x80}, 1},
                      NoDeviceCase{"RescanTwiceThenCancel", true, {1, 1, 0}, {0x80, 0x80, 0x80}, 3},
                      NoDeviceCase{"Scan1To15", true, {2}, Range(0, 15), 1},
                      NoDeviceCase{"NoCallerAsksNothingAndScans", false, {}, Range(0, 15), 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(Search, RescanFindsADeviceThatCameLate) {
  Sender.Answers = {1};
  S.Link.SetNumberOfAttempts(1);
  // The first request goes unanswered, so the sender is asked once; its answer 1 polls 0 again,
  // the device now answers, and address 0 gets two progress lines.
  S.Line.AddFault(Once(FaultKind::Silence));
  S.Line.AddDevice(OurDevice(0));
  EXPECT_TRUE(S.Link.SearchDevice(&Sender));
  EXPECT_EQ(Sender.Questions.size(), 1u);
  EXPECT_EQ(Sender.Progress, (std::vector<std::string>{Progress(0), Progress(0)}));
}

// Revision 7 carries a 16-bit expanded device type in place of maker and type.
struct FamilyCase {
  uint8_t Revision;
  uint16_t DeviceType;
  uint16_t LinkDeviceType;
  // Expected family: 1 for type 128 (0x0080), 2 for 129 (0x0081), otherwise 0.
  uint8_t Family;
};
void PrintTo(const FamilyCase& C, std::ostream* Out) {
  *Out << "revision " << int(C.Revision) << " type " << C.DeviceType;
}

class Family : public Search, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(Family, FollowsTheDeviceType) {
  const FamilyCase& C = GetParam();
  sim::DeviceConfig Config = OurDevice(0);
  Config.UniversalRevision = C.Revision;
  Config.DeviceType = C.DeviceType;
  S.Line.AddDevice(Config);
  S.Link.FOnlySupportedDevices = false;  // revision 7: byte 3 is the type's upper byte
  EXPECT_TRUE(S.Link.SearchDevice(nullptr));
  EXPECT_EQ(S.Link.FDeviceType, C.LinkDeviceType);
  EXPECT_EQ(S.Link.FDeviceFamily, C.Family);
  EXPECT_EQ(S.Link.FUniversalRevision, C.Revision);

  // The device answers the long frames that follow: the upper two bits of the first address
  // byte are the primary-master bit and a clear burst bit, whatever the type's upper byte holds.
  std::string Frame;
  S.Link.BuildLongFrame(Bytes({0x00, 0x00}), Frame);
  // For revision 7 the first address byte comes from the expanded type's upper byte, otherwise
  // from the maker code.
  const unsigned First = C.Revision == 7 ? C.DeviceType >> 8 : sim::kSimTalvorCode;
  // Only the low six bits are kept: type 0xF9F5 gives 0x80 | (0xF9 & 0x3F) = 0xB9, and type 0x0080
  // gives 0x80.
  EXPECT_EQ(static_cast<uint8_t>(Frame[6]), 0x80 | (First & 0x3F));
  THARTFrame Answer;
  EXPECT_NO_THROW(S.Link.SendAndReceive(Frame, 1000, Answer));
}

// Under revision 7 the full 16 bits decide the family: 0x0080 and 0x0081 give 1 and 2, while
// 0x0180 and 0x4081, with a non-zero upper byte, give 0; type 130 gives 0 under revision 5.
INSTANTIATE_TEST_SUITE_P(
    Types, Family,
    ::testing::Values(FamilyCase{5, 128, 128, 1}, FamilyCase{6, 129, 129, 2},
                      FamilyCase{5, 130, 130, 0}, FamilyCase{7, 0x0080, 0x0080, 1},
                      FamilyCase{7, 0x0081, 0x0081, 2}, FamilyCase{7, 0x0180, 0x0180, 0},
                      FamilyCase{7, 0xF9F5, 0xF9F5, 0}, FamilyCase{7, 0x4081, 0x4081, 0}));

TEST_F(Search, PollAddress15UsesAddressByte0x8FAndLeavesTheSearchFieldsAlone) {
  sim::DeviceConfig C = OurDevice(15, 0xABCDEF);
  C.DeviceType = 129;
  C.DeviceRevision = 9;
  C.SoftwareRevision = 7;
  C.HardwareRevision = 3;
  S.Line.AddDevice(C);
  S.Line.AddDevice(ForeignDevice(14));

  TDeviceIdentity Id;
  S.Link.PollAddress(15, Id);
  ASSERT_EQ(S.Line.RequestCount(), 1u);
  // The checksum is 0x02 ^ 0x8F because command 0x00 and byte count 0x00 drop out of the XOR.
  EXPECT_EQ(S.Line.Requests()[0],
            Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x8F, 0x00, 0x00, 0x02 ^ 0x8F}));
  EXPECT_EQ(Id.ManufacturerId, kTalvorManufacturerCode);
  EXPECT_EQ(Id.DeviceType, 129);
  EXPECT_EQ(Id.UniversalRevision, 5);
  EXPECT_EQ(Id.DeviceRevision, 9);
  EXPECT_EQ(Id.SoftwareRevision, 7);
  EXPECT_EQ(Id.HardwareRevision, 3);
  EXPECT_EQ(Id.DeviceId, 0xABCDEFu);
  // The poll addresses the device it found (id, and family 2 for type 129) but leaves
  // FPollingAddress and FSoftwareRevision at their earlier values.
  EXPECT_EQ(S.Link.FDeviceId, 0xABCDEFu);
  EXPECT_EQ(S.Link.FDeviceFamily, 2);
  EXPECT_FALSE(S.Link.NoDeviceAddressed());
  EXPECT_EQ(S.Link.FPollingAddress, 0);
  EXPECT_EQ(S.Link.FSoftwareRevision, 0u);
  EXPECT_TRUE(Statuses.empty()) << "a poll reports no status";

  // A foreign answer at 14 and silence at 13 raise their own exception types, not the search
  // texts.
  EXPECT_THROW(S.Link.PollAddress(14, Id), ENoTalvorDeviceException);
  EXPECT_THROW(S.Link.PollAddress(13, Id), ETimeoutException);
}

TEST_F(Search, ConnectAddressesTheDeviceAtTheStoredPollingAddress) {
  S.Line.AddDevice(OurDevice(2, 0x000102));
  S.Line.AddDevice(ForeignDevice(4));
  S.Link.FPollingAddress = 2;
  // Connect polls only the stored address: one progress line and one status for the device at 2.
  EXPECT_TRUE(S.Link.ConnectDevice(&Sender));
  EXPECT_EQ(Sender.Progress, std::vector<std::string>{Progress(2)});
  EXPECT_EQ(S.Link.FDeviceId, 0x000102u);
  ASSERT_EQ(Statuses.size(), 1u);
  EXPECT_EQ(Statuses[0].Description, "Search HART device (polling)");

  // A foreign device at the stored address gives the short search text.
  S.Link.FPollingAddress = 4;
  try {
    S.Link.ConnectDevice(&Sender);
    ADD_FAILURE();
  } catch (const EInconsistentException& E) {
    EXPECT_STREQ(E.what(), "No supported HART device was found.");
  }
  // Nothing at 5: the time-out becomes a general Exception with the long does-not-respond text,
  // and no question is asked.
  S.Link.FPollingAddress = 5;
  try {
    S.Link.ConnectDevice(nullptr);
    ADD_FAILURE();
  } catch (const ETimeoutException&) {
    ADD_FAILURE() << "the time-out becomes the explanatory text";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(),
                 "The HART device does not respond.\r\rNOTE\rConnect a supported HART device to "
                 "your HART Modem and\rthe HART Modem to the selected COM port.");
  }
  EXPECT_TRUE(Sender.Questions.empty());
  EXPECT_EQ(S.Link.FDeviceId, 0x000102u) << "failed connects keep the addressed device";
}

// A command-0 answer too short for the fields read ends the operation; nothing beyond its data
// is read and the addressed device stays as it was.
TEST_F(Search, ShortCommand0AnswerIsInconsistent) {
  S.Line.AddDevice(OurDevice(0));
  S.Line.AddFault({FaultKind::ShortAnswer, 0, -1, 11});  // payload cut before the device id's end
  TDeviceIdentity Id;
  // The fault stays in place for all three operations, so each meets the same cut answer.
  const std::vector<std::function<void()>> Operations = {[&] { S.Link.SearchDevice(&Sender); },
                                                         [&] { S.Link.ConnectDevice(&Sender); },
                                                         [&] { S.Link.PollAddress(0, Id); }};
  for (const auto& Operation : Operations) {
    try {
      Operation();
      ADD_FAILURE() << "accepted a short answer";
    } catch (const EInconsistentException& E) {
      EXPECT_STREQ(E.what(), "answer inconsistent");
    }
  }
  // One request per operation: the search does not go on to address 1 after an inconsistent
  // answer.
  EXPECT_EQ(S.Line.RequestCount(), 3u) << "the search ends at once";
  EXPECT_TRUE(S.Link.NoDeviceAddressed());
  EXPECT_TRUE(Sender.Questions.empty());
}

TEST_F(Search, LongFrameWithoutAddressedDeviceIsRefused) {
  std::string Frame;
  try {
    // With no device addressed, no long frame is built; the text says "No HART device" rather than
    // "No supported HART device".
    S.Link.BuildLongFrame(Bytes({0x30, 0x00}), Frame);
    ADD_FAILURE();
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(),
                 "No HART device was found.\r\rNOTE\rConnect a supported HART device to your HART "
                 "Modem and\rthe HART Modem to the selected COM port.");
  }
}

}  // namespace
