// Command methods against a device with state: values written come back through the reads, and
// the special rules of identity, counter, dates, composites and the direct command.

#include <algorithm>
#include <functional>

#include "commands_fixture.h"

namespace commands_test {
namespace {

using sim::FaultKind;
using Events = std::vector<std::string>;

// ---- values travel both ways ----

TEST(Identification, TextsAndDateComeBackAsWritten) {
  Connected C;
  // Each write gets a field shorter than its full width, so the padding rules below can be seen.
  std::string Tag = "1234", Descriptor = "ABCD 12", Message = "QEM 1234";
  TDate Date{2155, 12, 31};
  C.Link.WriteTagDescriptorDate(Tag, Descriptor, Date);
  C.Link.WriteMessage(Message);
  // The write pads the caller's tag in place to eight characters, so the string already shows the
  // form the device stores.
  EXPECT_EQ(Tag, "1234    ");
  EXPECT_EQ(Date, (TDate{2155, 12, 31}));

  std::string ReadTag, ReadDescriptor, ReadMessage;
  TDate ReadDate;
  C.Link.ReadTagDescriptorDate(ReadTag, ReadDescriptor, ReadDate);
  C.Link.ReadMessage(ReadMessage);
  EXPECT_EQ(ReadTag, "1234    ");
  // The descriptor comes back padded with blanks to 16 characters (7 given plus 9), and the
  // message to 32 (8 plus 24).
  EXPECT_EQ(ReadDescriptor, "ABCD 12" + std::string(9, ' '));
  EXPECT_EQ(ReadDate, (TDate{2155, 12, 31}));
  EXPECT_EQ(ReadMessage, "QEM 1234" + std::string(24, ' '));
  // WriteMessage padded the caller's Message in place as well, so it equals what the device
  // returns.
  EXPECT_EQ(Message, ReadMessage);
}

TEST(Identification, LongTagAndFinalAssemblyNumberComeBackAsWritten) {
  Connected C;
  // The literal is split after the escape because "\xE9ast" would read "a" as another hex digit of
  // the same escape, giving a different byte.
  std::string LongTag =
      "Tank 7 \xE9"
      "ast";
  // Each of the three low bytes is distinct and nonzero, so a byte-order slip in encoding or
  // decoding would change the result.
  int32_t Number = 0xABCDEF;
  C.Link.WriteLongTag(LongTag);
  C.Link.WriteFinalAssemblyNumber(Number);
  std::string ReadTag;
  int32_t ReadNumber = 0;
  C.Link.ReadLongTag(ReadTag);
  C.Link.ReadFinalAssemblyNumber(ReadNumber);
  // Unlike the blank-padded texts, the long tag is filled out with zero bytes: 11 characters plus
  // 21 zeros make 32.
  EXPECT_EQ(ReadTag,
            "Tank 7 \xE9"
            "ast" +
                std::string(21, '\0'));
  // WriteLongTag filled the caller's string in place to the same 32 bytes that the read returns.
  EXPECT_EQ(LongTag, ReadTag);
  EXPECT_EQ(ReadNumber, 0xABCDEF);
  EXPECT_EQ(Number, 0xABCDEF);
}

TEST(AnalogOutput, RangesAlarmAndDampingComeBackAsWritten) {
  Connected C;
  std::string Unit = "millimeters";
  // These floats are exact binary fractions, so the exact EXPECT_EQ comparisons hold after the
  // round trip through the device.
  float Upper = 3000.5f, Lower = 100.25f, Damping = 3.5f;
  uint8_t Alarm = 1;
  C.Link.WritePVRanges(Unit, Upper, Lower);
  C.Link.WriteAlarmSelection(Alarm);
  // The damping write and read name device variable 0.
  C.Link.WriteDampingValue(0, Damping);
  EXPECT_EQ(Unit, "millimeters");
  EXPECT_EQ(Upper, 3000.5f);
  EXPECT_EQ(Alarm, 1);

  uint8_t ReadAlarm = 0;
  float ReadUpper = 0, ReadLower = 0, ReadDamping = 0;
  std::string ReadUnit;
  // One read returns the alarm selection, both range values and the unit text together.
  C.Link.ReadDeviceInformation(ReadAlarm, ReadUpper, ReadLower, ReadUnit);
  C.Link.ReadDampingValue(0, ReadDamping);
  EXPECT_EQ(ReadAlarm, 1);
  EXPECT_EQ(ReadUpper, 3000.5f);
  EXPECT_EQ(ReadLower, 100.25f);
  EXPECT_EQ(ReadUnit, "millimeters");
  EXPECT_EQ(ReadDamping, 3.5f);
}

TEST(AnalogOutput, PrimaryValueAndLimitsAreTheDevicesOwn) {
  Connected C;
  // An odd float is used so that any rounding or byte swap on the way through the frame would
  // break the exact comparison.
  C.Device.SetVariable(0, 1.234567f);
  const sim::Settings State = C.Device.State();
  float Value = 0, Upper = 0, Lower = 0;
  std::string Unit, LimitUnit;
  C.Link.ReadPrimaryValue(Value, Unit);
  C.Link.ReadPVLimits(LimitUnit, Upper, Lower);
  EXPECT_EQ(Value, 1.234567f);
  // The link reports the unit as text, so it is compared with the text that UnitCodeToText gives
  // for the device's unit code.
  EXPECT_EQ(Unit, C.Link.UnitCodeToText(State.Variables[0].Unit));
  EXPECT_EQ(LimitUnit, Unit);
  EXPECT_EQ(Upper, State.Variables[0].UpperLimit);
  EXPECT_EQ(Lower, State.Variables[0].LowerLimit);
}

TEST(AnalogOutput, LoopCurrentBeforePercent) {
  Connected C;
  C.Device.SetVariable(0, 1000.0f);  // a quarter of the 0..4000 range
  float Current = 0, Percent = 0;
  // Current comes in the first out-parameter and percent in the second; 8 and 25 differ, so a swap
  // would show.
  C.Link.ReadLoopCurrentAndPercent(Current, Percent);
  // A quarter of the span on a 4 to 20 mA loop gives 4 + 0.25 × 16 = 8 mA.
  EXPECT_EQ(Current, 8.0f);
  EXPECT_EQ(Percent, 25.0f);
}

TEST(PollingAddress, AddressWithoutItsHighBitAndModeOnlyForOne) {
  Connected C;
  int32_t Address = 5;
  bool Mode = false;
  // Address 5 with mode off is written first, so the reads below have known values to return.
  C.Link.WritePollingAddress(Address, Mode);
  int32_t ReadAddress = 0;
  bool ReadMode = true;
  C.Link.ReadPollingAddress(ReadAddress, ReadMode);
  EXPECT_EQ(ReadAddress, 5);
  EXPECT_FALSE(ReadMode);

  // The patch puts other bytes into command 7's answer; address 5 and mode false must still come
  // out, which the test name ties to masking the address's high bit and treating only the value
  // one as mode on.
  sim::Fault Patch{FaultKind::PatchPayload, 7, 1, 0};
  Patch.Bytes = "\x85\x02";
  C.Line.AddFault(Patch);
  // ReadMode is set to true again so that a false result can only come from this second read.
  ReadMode = true;
  C.Link.ReadPollingAddress(ReadAddress, ReadMode);
  EXPECT_EQ(ReadAddress, 5);
  EXPECT_FALSE(ReadMode);
}

TEST(DeviceVariables, SlotsUnitsOffsetsAndAssignmentsComeBackAsWritten) {
  Connected C;
  C.Device.SetVariable(2, 21.5f);
  // The degree sign is split from "F" for the same hex-escape reason as the long tag above.
  std::string Unit =
                  "\xB0"
                  "F",
              OffsetUnit = "millimeters";
  float Offset = 2.5f;
  uint8_t PV = 1, SV = 0, TV = 2, QV = 3;
  // The unit of device variable 2 is given as text; the link turns it into a code before sending.
  C.Link.WriteDeviceVariableUnits(2, Unit);
  C.Link.WriteDeviceVariableOffset(0, OffsetUnit, Offset);
  C.Link.WriteDynamicVariableAssignments(PV, SV, TV, QV);
  EXPECT_EQ(Unit,
            "\xB0"
            "F");

  TDeviceVariable DV[4];
  C.Link.ReadDeviceVariables(DV[0], DV[1], DV[2], DV[3]);
  // The device converts its value into the new unit, so the expected value is read from the
  // device, not the 21.5 set earlier.
  EXPECT_EQ(DV[2].Value, C.Device.VariableValue(2));  // in the new unit
  EXPECT_TRUE(DV[2].Used);
  EXPECT_EQ(DV[2].UnitCode, 33);
  EXPECT_EQ(DV[2].UnitText,
            "\xB0"
            "F");
  std::string ReadOffsetUnit;
  float ReadOffset = 0;
  C.Link.ReadDeviceVariableOffset(0, ReadOffsetUnit, ReadOffset);
  EXPECT_EQ(ReadOffsetUnit, "millimeters");
  EXPECT_EQ(ReadOffset, 2.5f);
  uint8_t Read[4] = {};
  C.Link.ReadDynamicVariableAssignments(Read[0], Read[1], Read[2], Read[3]);
  // The four assignment codes come back in the same PV, SV, TV, QV order in which they were
  // written.
  EXPECT_EQ(std::vector<uint8_t>(Read, Read + 4), (std::vector<uint8_t>{1, 0, 2, 3}));
}

TEST(DeviceVariables, EachSlotGoesToTheRecordOfItsCode) {
  Connected C;
  // The patches rewrite the code at offsets 0, 6 and 18 of command 33's answer, which start the
  // first, second and fourth slot records; the third slot keeps its own code.
  sim::Fault First{FaultKind::PatchPayload, 33, -1, 0};
  First.Bytes = std::string("\x01", 1);
  sim::Fault Second{FaultKind::PatchPayload, 33, -1, 6};
  Second.Bytes = std::string("\x00", 1);
  sim::Fault Fourth{FaultKind::PatchPayload, 33, -1, 18};
  Fourth.Bytes = std::string("\x07", 1);
  for (const sim::Fault& F : {First, Second, Fourth}) C.Line.AddFault(F);
  const sim::Settings State = C.Device.State();
  // Device variables 0 and 1 get different values, so it shows which record each slot lands in.
  C.Device.SetVariable(0, 11.0f);
  C.Device.SetVariable(1, 22.0f);
  TDeviceVariable DV[4];
  // 999 is a sentinel that stays only if no slot is written into DV[3].
  DV[3].UnitCode = 999;
  C.Link.ReadDeviceVariables(DV[0], DV[1], DV[2], DV[3]);
  // The first slot now carries code 1, so device variable 0's value goes to DV[1], and the second
  // slot with code 0 goes to DV[0].
  EXPECT_EQ(DV[1].Value, 11.0f);  // the first slot, device variable 0's value
  EXPECT_EQ(DV[0].Value, 22.0f);
  EXPECT_EQ(DV[2].UnitCode, State.Variables[2].Unit);
  EXPECT_EQ(DV[3].UnitCode, 999);  // code 7: no record
}

TEST(DeviceVariables, PestravoReportsItsUnusedSlots) {
  // A revision-5 device of the Pestravo family marks some of its slots as unused in its answer.
  Connected C(DeviceWith(5, sim::Family::Pestravo));
  TDeviceVariable DV[4];
  C.Link.ReadDeviceVariables(DV[0], DV[1], DV[2], DV[3]);
  EXPECT_TRUE(DV[0].Used);
  EXPECT_FALSE(DV[3].Used);
  EXPECT_EQ(DV[3].UnitCode, 250);
}

TEST(Others, ProtectionRefusesWritesWithCode7AndStillNotifies) {
  Connected C;
  C.Device.SetPasscode(0x1234);
  bool Protected = true;
  // The passcode matches the device's, so protection is turned on and the caller's flag stays
  // true.
  C.Link.WriteProtectionMode(0x1234, Protected);
  EXPECT_TRUE(Protected);
  EXPECT_TRUE(C.Device.WriteProtected());

  // Events are cleared so that only the refused write's events are compared below.
  C.Events.clear();
  int32_t Address = 3;
  bool Mode = false;
  C.Link.WritePollingAddress(Address, Mode);
  // The device refuses the write with response code 7, yet the link neither raises an exception
  // nor changes the caller's address.
  EXPECT_EQ(C.Statuses.back().ResponseCode, 7);
  EXPECT_EQ(Address, 3);
  // "written" is recorded before the status, even though the device refused the write.
  EXPECT_EQ(C.Events, (Events{"written", "Write Polling Address/Loop Current Mode"}));

  bool Off = false;
  // With the wrong passcode the device answers 29 and protection stays on, as the read below
  // shows.
  C.Link.WriteProtectionMode(0x4321, Off);  // wrong passcode
  EXPECT_EQ(C.Statuses.back().ResponseCode, 29);
  bool ReadProtected = false;
  C.Link.ReadProtectionMode(ReadProtected);
  EXPECT_TRUE(ReadProtected);
}

TEST(Others, PasscodeEnableAndFirmwareReachTheDevice) {
  Connected C;
  C.Device.SetPasscode(0x0102);
  C.Device.SetFirmware({3, 1, 0});
  // The old passcode must match the device's for the change to take effect.
  C.Link.ChangePasscode(0x0102, 0xFEDC);
  C.Link.WriteDeviceVariableEnable(3, 1);
  EXPECT_EQ(C.Device.Passcode(), 0xFEDC);
  EXPECT_EQ(C.Link.ReadDeviceVariableEnable()[3], 1);
  TFirmware Firmware;
  C.Link.ReadFirmwareVersion(Firmware);
  // The firmware text is the three version bytes joined with dots.
  EXPECT_EQ(Firmware.Text, "3.1.0");
  EXPECT_EQ(Firmware.Version, (std::array<uint8_t, 3>{3, 1, 0}));
}

TEST(Diagnostics, EveryFieldFromItsPosition) {
  Connected C;
  // Every field gets its own distinct value, so reading any field from the wrong position would
  // show.
  sim::Diagnostics D;
  D.QualityQuotient = 1;
  D.StartLevel = 2;
  // Two different bytes make the byte order of this two-byte field visible.
  D.DampingLength = 0x0304;
  D.PulseDuration = 5;
  D.PulseHeight = 6;
  D.PulseTimeBase = 0.25f;
  D.HeadTemperature = 1.234567f;
  D.TubeTemperature = -8.5f;
  C.Device.SetDiagnosticsData(D);
  TDiagnosticsData Data;
  C.Link.ReadDiagnosticsData(Data);
  EXPECT_EQ(Data.QualityQuotient, 1);
  EXPECT_EQ(Data.StartLevel, 2);
  EXPECT_EQ(Data.DampingLength, 0x0304);
  EXPECT_EQ(Data.PulseDuration, 5);
  EXPECT_EQ(Data.PulseHeight, 6);
  EXPECT_EQ(Data.PulseTimeBase, 0.25f);
  EXPECT_EQ(Data.HeadTemperature, 1.234567f);
  EXPECT_EQ(Data.TubeTemperature, -8.5f);
}

TEST(Maintenance, FixedCurrentIsConfirmedWithoutNotificationTrimWithOne) {
  Connected C;
  float Current = 4.0f;
  // Entering fixed current mode echoes the current back, but the expected events show no "written"
  // for it.
  C.Link.EnterExitFixedCurrentMode(Current);
  EXPECT_EQ(Current, 4.0f);
  EXPECT_EQ(C.Device.FixedCurrent(), 4.0f);
  float Reading = 4.02f;
  // The trim echoes the reading back unchanged.
  C.Link.TrimLoopCurrentZero(Reading);
  EXPECT_EQ(Reading, 4.02f);
  float Leave = 0;
  // A current of zero leaves fixed current mode, which the device shows as a fixed current of 0.
  C.Link.EnterExitFixedCurrentMode(Leave);
  EXPECT_EQ(C.Device.FixedCurrent(), 0.0f);
  // Only the trim produces a "written" event; both fixed-current calls report just their status.
  EXPECT_EQ(C.Events, (Events{"Enter/Exit Fixed Current Mode", "written", "Trim Loop Current Zero",
                              "Enter/Exit Fixed Current Mode"}));
}

TEST(Maintenance, FactoryDefaultsStoredAndRestored) {
  Connected C;
  std::string Tag = "FIRST", Descriptor = "D";
  TDate Date{2020, 2, 29};
  C.Link.WriteTagDescriptorDate(Tag, Descriptor, Date);
  // The stored defaults are tied to the device id that the link read while connecting.
  C.Link.StoreFactoryDefaults(C.Link.FDeviceId);
  std::string Other = "SECOND";
  // The tag is changed after storing, so restoring must bring back "FIRST".
  C.Link.ChangeTagOrDescriptor(Other, true);
  C.Link.RestoreFactoryDefaults();
  std::string ReadTag, ReadDescriptor;
  TDate ReadDate;
  C.Link.ReadTagDescriptorDate(ReadTag, ReadDescriptor, ReadDate);
  // The restored tag comes back blank-padded to eight characters.
  EXPECT_EQ(ReadTag, "FIRST   ");
  EXPECT_EQ(ReadDate, (TDate{2020, 2, 29}));
}

// ---- command 0 in a long frame ----

TEST(UniqueIdentifier, Revision7StoresTheExpandedTypeAndKeepsTheFamily) {
  sim::DeviceConfig Config = DeviceWith(7);
  Config.ManufacturerId = 0x12;
  // Under revision 7 the expanded device type is sent where the maker code would sit, as the
  // fixture's constructor notes.
  Config.DeviceType = 0x1280;
  Config.DeviceId = 0xABCDEF;
  Connected C(Config);
  // A family set before the read must survive it, because the read replaces only what comes from
  // the answer.
  C.Link.SetDeviceFamily(2);
  C.Link.ReadUniqueIdentifier();
  EXPECT_EQ(C.Link.FDeviceType, 0x1280);
  EXPECT_EQ(C.Link.FUniversalRevision, 7u);
  EXPECT_EQ(C.Link.FDeviceId, 0xABCDEFu);
  EXPECT_EQ(C.Link.FDeviceFamily, 2);
  // Reads produce only their status event and never a "written" event.
  EXPECT_EQ(C.Events, (Events{"Read Unique Identifier"}));
}

TEST(UniqueIdentifier, Revision6StoresTheDeviceTypeByte) {
  sim::DeviceConfig Config = DeviceWith(6);
  Config.DeviceRevision = 4;
  Config.SoftwareRevision = 9;
  Config.HardwareRevision = 3;
  Connected C(Config);
  // The revision fields are zeroed first, so the values checked below must come from this read and
  // not from the connect.
  C.Link.FDeviceRevision = C.Link.FSoftwareRevision = C.Link.FHardwareRevision = 0;
  C.Link.ReadUniqueIdentifier();
  // Under revision 6 the stored device type is a single byte of the answer, not the expanded
  // value.
  EXPECT_EQ(C.Link.FDeviceType, 0x80);
  EXPECT_EQ(C.Link.FDeviceRevision, 4u);
  EXPECT_EQ(C.Link.FSoftwareRevision, 9u);
  EXPECT_EQ(C.Link.FHardwareRevision, 3u);
}

TEST(UniqueIdentifier, RefusesForeignMakerWhenOnlySupportedDevices) {
  sim::DeviceConfig Config;
  Config.ManufacturerId = 0x12;
  Connected C(Config);
  // The flag is set only after construction; otherwise the constructor's connect would already
  // refuse this maker.
  C.Link.FOnlySupportedDevices = true;
  try {
    C.Link.ReadUniqueIdentifier();
    ADD_FAILURE() << "no exception";
  } catch (const EInconsistentException& E) {
    EXPECT_EQ(E.Message(), "No supported HART device was found.");
  }
  // The refusal comes before any status is reported.
  EXPECT_TRUE(C.Events.empty());
}

class UniqueIdentifierRefused : public ::testing::TestWithParam<sim::Fault> {};

TEST_P(UniqueIdentifierRefused, AsInconsistentWithoutReadingBeyondTheAnswer) {
  Connected C;
  C.Line.AddFault(GetParam());
  // The device id from connecting must be unchanged, showing that nothing of the refused answer is
  // stored.
  const uint32_t Id = C.Link.FDeviceId;
  try {
    C.Link.ReadUniqueIdentifier();
    ADD_FAILURE() << "no exception";
  } catch (const EInconsistentException& E) {
    EXPECT_EQ(E.Message(), "answer inconsistent");
  }
  EXPECT_EQ(C.Link.FDeviceId, Id);
  EXPECT_TRUE(C.Events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UniqueIdentifierRefused,
    ::testing::Values(sim::Fault{FaultKind::ResponseCode, 0, -1, 16, false},  // status only
                      sim::Fault{FaultKind::ShortAnswer, 0, -1, 11, false},   // payload 0..10
                      sim::Fault{FaultKind::WrongEcho, 0, -1, 0, false}));    // not 254

// The counter needs a byte count of at least 18; a revision-7 answer has 24. Payload cuts to 12,
// 15 and 16 bytes give 14, 17 and 18; a fault on another command leaves the full answer.
class ConfigurationChangeCounter : public ::testing::TestWithParam<std::tuple<sim::Fault, bool>> {};

TEST_P(ConfigurationChangeCounter, DecodedFromByteCount18On) {
  Connected C(DeviceWith(7));
  // The counter before the write, to confirm below that the write changed it.
  uint16_t Reset = C.Device.ConfigChangeCounter();
  std::string Tag = "T", Descriptor = "D";
  TDate Date{2000, 1, 1};
  C.Link.WriteTagDescriptorDate(Tag, Descriptor, Date);  // counts one change
  // The fault is added after the write, so only the counter's read meets it.
  C.Line.AddFault(std::get<0>(GetParam()));
  // 0xFFFF is a sentinel that stays when the answer is too short to decode the counter.
  uint16_t Counter = 0xFFFF;
  C.Link.ReadConfigurationChangeCounter(Counter);
  EXPECT_EQ(Counter, std::get<1>(GetParam()) ? C.Device.ConfigChangeCounter() : 0xFFFF);
  EXPECT_NE(C.Device.ConfigChangeCounter(), Reset);
  // The counter is read through the unique-identifier command, so that command's status is the
  // last event.
  EXPECT_EQ(C.Events.back(), "Read Unique Identifier");
}

INSTANTIATE_TEST_SUITE_P(
    ByteCounts, ConfigurationChangeCounter,
    ::testing::Values(std::make_tuple(sim::Fault{FaultKind::ShortAnswer, 0, -1, 12}, false),
                      std::make_tuple(sim::Fault{FaultKind::ShortAnswer, 0, -1, 15}, false),
                      std::make_tuple(sim::Fault{FaultKind::ShortAnswer, 0, -1, 16}, true),
                      std::make_tuple(sim::Fault{FaultKind::ShortAnswer, 250, -1, 0}, true),
                      std::make_tuple(sim::Fault{FaultKind::WrongByteCount, 0, -1, 0}, true)));

TEST(ConfigurationChangedFlag, Revision7ResetsWithTheCounter) {
  Connected C(DeviceWith(7));
  int32_t Number = 1;
  C.Link.WriteFinalAssemblyNumber(Number);
  ASSERT_TRUE(C.Device.ConfigChanged());
  uint16_t Counter = C.Device.ConfigChangeCounter();
  // The counter is passed back to the device with the reset, and it comes back equal to the
  // device's own counter.
  C.Link.ResetConfigurationChangedFlag(Counter);
  EXPECT_FALSE(C.Device.ConfigChanged());
  EXPECT_EQ(Counter, C.Device.ConfigChangeCounter());
}

// ---- damping answer length by revision ----

class DampingByteCount : public ::testing::TestWithParam<std::tuple<uint8_t, int, bool>> {};

TEST_P(DampingByteCount, FollowsTheUniversalRevision) {
  const auto [Revision, CutTo, Decoded] = GetParam();
  Connected C(DeviceWith(Revision));
  // A CutTo of -1 means no fault, so the device's full answer for its revision is sent.
  if (CutTo >= 0) C.Inject(FaultKind::ShortAnswer, 54, static_cast<unsigned>(CutTo));
  // -1 is a sentinel: any other value means the answer was decoded.
  float Damping = -1;
  C.Link.ReadDampingValue(1, Damping);
  EXPECT_EQ(Damping != -1, Decoded);
}

// Revision 7 answers carry 27 payload bytes, older ones 23.
INSTANTIATE_TEST_SUITE_P(Revisions, DampingByteCount,
                         ::testing::Values(std::make_tuple(uint8_t{5}, -1, true),
                                           std::make_tuple(uint8_t{7}, -1, true),
                                           std::make_tuple(uint8_t{7}, 23, false)));

// ---- dates ----

TEST(Dates, ImpossibleDateInReadStoresTagAndDescriptorThenRaises) {
  Connected C;
  // The date in command 13's answer is made impossible, while the tag and descriptor stay intact.
  C.Inject(FaultKind::ImpossibleDate, 13);
  std::string Tag = "keep", Descriptor = "keep";
  TDate Date{2001, 2, 3};
  try {
    C.Link.ReadTagDescriptorDate(Tag, Descriptor, Date);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Invalid argument to date encode");
  }
  // The tag and descriptor have already been stored when the date fails, so both differ from
  // "keep", while the date keeps its old value.
  EXPECT_NE(Tag, "keep");
  EXPECT_NE(Descriptor, "keep");
  EXPECT_EQ(Date, (TDate{2001, 2, 3}));
  // The exception comes before any status is reported.
  EXPECT_TRUE(C.Events.empty());
}

TEST(Dates, ImpossibleEchoEmptiesTheDateWithoutNotification) {
  Connected C;
  // Here the impossible date is in command 18's echo, so the date sent to the device must be
  // emptied on the caller's side.
  C.Inject(FaultKind::ImpossibleDate, 18);
  std::string Tag = "T", Descriptor = "D";
  TDate Date{2001, 2, 3};
  EXPECT_THROW(C.Link.WriteTagDescriptorDate(Tag, Descriptor, Date), EConvertError);
  EXPECT_TRUE(Date.IsEmpty());
  EXPECT_TRUE(C.Events.empty());
}

// ---- composites ----

TEST(Composites, PollingAddressKeepsTheDevicesModeAndNotifiesOnce) {
  Connected C;
  sim::Settings State = C.Device.State();
  // The device's mode is turned on so the composite has to carry it over from the read.
  State.LoopCurrentMode = true;
  C.Device.SetState(State);
  int32_t Address = 5;
  C.Link.ChangePollingAddress(Address);
  // The composite first reads with command 7 and no data.
  EXPECT_EQ(C.RequestBody(0), Hex("07 00"));
  // It then writes command 6 with two data bytes: the new address 5 and the mode 1 read from the
  // device.
  EXPECT_EQ(C.RequestBody(1), Hex("06 02 05 01"));
  EXPECT_EQ(Address, 5);
  EXPECT_EQ(C.Events, (Events{"Read Polling Address/Loop Current Mode", "written",
                              "Write Polling Address/Loop Current Mode"}));
}

TEST(Composites, LoopCurrentModeKeepsTheDevicesAddress) {
  Connected C;
  bool Mode = false;
  C.Link.ChangeLoopCurrentMode(Mode);
  // The device's address 0 is written back with the requested mode 0.
  EXPECT_EQ(C.RequestBody(1), Hex("06 02 00 00"));
  EXPECT_FALSE(Mode);
  EXPECT_FALSE(C.Device.State().LoopCurrentMode);
}

// A device at polling address 3 stays there: the address written back is the one read.
TEST(Composites, LoopCurrentModeAtPollingAddress3KeepsThatAddress) {
  Connected C;
  sim::Settings State = C.Device.State();
  State.PollingAddress = 3;
  C.Device.SetState(State);
  bool Mode = true;
  C.Link.ChangeLoopCurrentMode(Mode);
  // Address 3 is the one read from the device, written back together with the requested mode 1.
  EXPECT_EQ(C.RequestBody(1), Hex("06 02 03 01"));
  EXPECT_EQ(C.Device.State().PollingAddress, 3);
  EXPECT_TRUE(C.Device.State().LoopCurrentMode);
}

// Reading the unique identifier builds the long address anew from the answer: a head that
// differs from it (here the secondary-master bit, which the device also answers) is replaced.
TEST(UniqueIdentifierAddress, IsRebuiltFromTheAnswer) {
  Connected C;
  const std::string Built = C.Link.FAddress;
  // The high bit of byte 6 is cleared, and the stored check value is changed to match, so the
  // address stays valid but differs from the built one.
  C.Link.FAddress[6] = static_cast<char>(C.Link.FAddress[6] & 0x7F);
  C.Link.FAddressXor ^= 0x80;
  C.Link.ReadUniqueIdentifier();
  EXPECT_EQ(C.Link.FAddress, Built);
  C.Link.ReadUniqueIdentifier();
  // The second request uses the address rebuilt by the first read, so its byte 6 has the high bit
  // set again.
  EXPECT_EQ(static_cast<uint8_t>(C.Line.Requests().at(1)[6]), 0x80 | sim::kSimTalvorCode);
}

// Names of device variables come from the table of the connected device's own family.
TEST(DeviceVariableNames, FollowTheConnectedDevicesFamily) {
  Connected Malven(DeviceWith(5, sim::Family::Malven));
  Connected Pestravo(DeviceWith(5, sim::Family::Pestravo));
  EXPECT_EQ(Malven.Link.DeviceVariableName(0, true), "Float 1");
  EXPECT_EQ(Pestravo.Link.DeviceVariableName(0, true), "Level");
  EXPECT_EQ(Malven.Link.DeviceVariableName(2, true), "Temperature");
  // Slot 2 is used by the Malven table but not by Pestravo's.
  EXPECT_EQ(Pestravo.Link.DeviceVariableName(2, true), "Not Used");
  EXPECT_EQ(Pestravo.Link.DeviceVariableMappingText(0, true),
            "mapped to Level - Device Variable 0");
}

TEST(Composites, DescriptorKeepsTheDevicesTagAndDate) {
  Connected C;
  std::string Tag = "TAG1", Descriptor = "OLD";
  TDate Date{1999, 12, 31};
  C.Link.WriteTagDescriptorDate(Tag, Descriptor, Date);
  // The requests and events of the set-up write are cleared, so only the composite's requests and
  // events are counted.
  C.Line.ClearRequests();
  C.Events.clear();

  std::string Text = "NEW DESCRIPTOR";
  C.Link.ChangeTagOrDescriptor(Text, false);
  // The descriptor is 14 characters, so it is padded in place to 16.
  EXPECT_EQ(Text, "NEW DESCRIPTOR  ");
  // The composite sends one read and one write.
  EXPECT_EQ(C.Requests(), 2u);
  std::string ReadTag, ReadDescriptor;
  TDate ReadDate;
  C.Link.ReadTagDescriptorDate(ReadTag, ReadDescriptor, ReadDate);
  EXPECT_EQ(ReadTag, "TAG1    ");
  EXPECT_EQ(ReadDescriptor, "NEW DESCRIPTOR  ");
  EXPECT_EQ(ReadDate, (TDate{1999, 12, 31}));
  // Only the composite's write produces a "written" event; its read adds a status only.
  EXPECT_EQ(std::count(C.Events.begin(), C.Events.end(), "written"), 1);
}

TEST(Composites, TagAndDateKeepTheOtherFields) {
  Connected C;
  std::string Tag = "TAG1", Descriptor = "DESC";
  TDate Date{1999, 12, 31};
  C.Link.WriteTagDescriptorDate(Tag, Descriptor, Date);
  std::string NewTag = "TAG2";
  TDate NewDate{2024, 2, 29};
  C.Link.ChangeTagOrDescriptor(NewTag, true);
  C.Link.ChangeDate(NewDate);
  EXPECT_EQ(NewDate, (TDate{2024, 2, 29}));
  std::string ReadTag, ReadDescriptor;
  TDate ReadDate;
  C.Link.ReadTagDescriptorDate(ReadTag, ReadDescriptor, ReadDate);
  EXPECT_EQ(ReadTag, "TAG2    ");
  // The descriptor set earlier survives both composites, padded to 16.
  EXPECT_EQ(ReadDescriptor, "DESC" + std::string(12, ' '));
  EXPECT_EQ(ReadDate, (TDate{2024, 2, 29}));
}

TEST(Composites, TagTooLongIsRefusedAfterTheRead) {
  Connected C;
  // Nine characters are one more than the eight that a tag holds.
  std::string Text = "NINECHARS";
  EXPECT_THROW(C.Link.ChangeTagOrDescriptor(Text, true), Exception);
  // The length is checked only after the read, so one request was sent and no write followed.
  EXPECT_EQ(C.Requests(), 1u);
  EXPECT_EQ(C.Events, (Events{"Read Tag/Descriptor/Date"}));
}

struct CompositeCase {
  const char* Name;
  // The command whose answer gets the fault, so the composite's first step fails.
  uint8_t ReadCommand;
  std::function<void(TComportHART&)> Call;
  const char* Message;
};

// gtest uses this to print the case by name instead of as raw bytes.
void PrintTo(const CompositeCase& Case, std::ostream* Os) { *Os << Case.Name; }

class CompositeReadWithoutValues : public ::testing::TestWithParam<CompositeCase> {};

TEST_P(CompositeReadWithoutValues, StopsWithoutWriting) {
  Connected C;
  // Response code 32 on the read leaves the composite without the values that it must write back.
  C.Inject(FaultKind::ResponseCode, GetParam().ReadCommand, 32);
  try {
    GetParam().Call(C.Link);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), GetParam().Message);
  }
  EXPECT_EQ(C.Requests(), 1u);
  // The read's status is the only event, and there is no "written" because nothing was written.
  EXPECT_EQ(C.Events.size(), 1u);  // the read's own status
  EXPECT_EQ(C.Statuses.back().ResponseCode, 32);
}

// clang-format off
const CompositeCase kComposites[] = {
    {"PollingAddress", 7, [](TComportHART& L) { int32_t A = 5; L.ChangePollingAddress(A); },
     "Polling Address not changed: the device did not report its Loop Current Mode"},
    {"LoopCurrentMode", 7, [](TComportHART& L) { bool M = true; L.ChangeLoopCurrentMode(M); },
     "Loop Current Mode not changed: the device did not report its Polling Address"},
    {"Tag", 13, [](TComportHART& L) { std::string T = "T"; L.ChangeTagOrDescriptor(T, true); },
     "Tag not changed: the device did not report its Descriptor and Date"},
    {"Descriptor", 13, [](TComportHART& L) { std::string T = "D"; L.ChangeTagOrDescriptor(T, false); },
     "Descriptor not changed: the device did not report its Tag and Date"},
    {"Date", 13, [](TComportHART& L) { TDate D{2000, 1, 1}; L.ChangeDate(D); },
     "Date not changed: the device did not report its Tag and Descriptor"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(EveryComposite, CompositeReadWithoutValues,
                         ::testing::ValuesIn(kComposites),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Composites, ImpossibleDateInTheReadWritesNothing) {
  Connected C;
  C.Inject(FaultKind::ImpossibleDate, 13);
  std::string Text = "NEW";
  EXPECT_THROW(C.Link.ChangeTagOrDescriptor(Text, true), EConvertError);
  // Only the read went out: the failed date decoding stops the composite before its write.
  EXPECT_EQ(C.Requests(), 1u);
}

// ---- direct command ----

std::string WithCheckByte(std::string Frame) {
  // The check byte is the XOR of every byte from the first non-preamble byte on, the same rule as
  // the fixture's check in RequestBody.
  uint8_t Check = 0;
  for (size_t I = Frame.find_first_not_of('\xFF'); I < Frame.size(); ++I)
    Check ^= static_cast<uint8_t>(Frame[I]);
  return Frame + static_cast<char>(Check);
}

TEST(DirectCommand, SendsTheFrameUnchangedAndReportsItsStatusWithoutNotification) {
  Connected C;
  // Command 38 is a write; a direct frame still raises no notification.
  const std::string Frame = WithCheckByte(C.Link.FAddress + std::string("\x26\x00", 2));
  THARTFrame Answer;
  C.Link.DirectCommand(Frame, 1200, Answer);
  ASSERT_EQ(C.Line.Requests().size(), 1u);
  // The link sends the given bytes as they are, without changing them.
  EXPECT_EQ(C.Line.Requests()[0], Frame);
  EXPECT_EQ(Answer.Command, 38);
  EXPECT_GE(Answer.Data.size(), 2u);
  // Only the "Direct Command" status is recorded; the status holds the command that was actually
  // sent.
  EXPECT_EQ(C.Events, (Events{"Direct Command"}));
  EXPECT_EQ(C.Statuses[0].Command, 38);
}

TEST(DirectCommand, WorksWithoutAnAddressedDevice) {
  Connected C;
  C.Link.ClearDeviceAddress();
  // This short frame names polling address 0 and command 0, so no stored long address is needed.
  const std::string Frame =
      WithCheckByte(std::string(5, '\xFF') + std::string("\x02\x80\x00\x00", 4));
  THARTFrame Answer;
  C.Link.DirectCommand(Frame, 1200, Answer);
  EXPECT_EQ(C.Line.Requests()[0], Frame);
  EXPECT_EQ(Answer.Command, 0);
  ASSERT_GE(Answer.Data.size(), 3u);
  // Data starts with the two status bytes, so index 2 is the first payload byte, the 254 that the
  // refusal cases above check for.
  EXPECT_EQ(Answer.Data[2], 254);
}

TEST(DirectCommand, SilentDeviceRaisesTheTimeoutAndLeavesAnswerEmpty) {
  Connected C;
  // Polling address 9: nobody answers.
  const std::string Frame =
      WithCheckByte(std::string(5, '\xFF') + std::string("\x02\x89\x00\x00", 4));
  THARTFrame Answer;
  EXPECT_THROW(C.Link.DirectCommand(Frame, 300, Answer), ETimeoutException);
  // The answer is left empty, its Command still -1, and the timeout is not reported as a status.
  EXPECT_EQ(Answer.Command, -1);
  EXPECT_TRUE(C.Events.empty());
}

// ---- answers without both status bytes ----

class MissingStatus : public ::testing::TestWithParam<unsigned> {};

TEST_P(MissingStatus, IsMalformedNothingDecodedNotifiedOrReported) {
  Connected C;
  // GetParam is the number of status bytes left in the answer: none or one.
  C.Inject(FaultKind::MissingStatus, 6, GetParam());
  C.Inject(FaultKind::MissingStatus, 200, GetParam());
  int32_t Address = 3;
  bool Mode = true, Protected = true;
  EXPECT_THROW(C.Link.WritePollingAddress(Address, Mode), EInconsistentException);
  EXPECT_THROW(C.Link.WriteProtectionMode(1, Protected), EInconsistentException);
  // The address must not change from the malformed answer.
  EXPECT_EQ(Address, 3);
  EXPECT_TRUE(C.Events.empty());
  THARTFrame Answer;
  const std::string Frame = WithCheckByte(C.Link.FAddress + std::string("\x06\x02\x03\x01", 4));
  // A direct command's answer is checked the same way and raises without reporting a status.
  EXPECT_THROW(C.Link.DirectCommand(Frame, 1200, Answer), EInconsistentException);
  EXPECT_TRUE(C.Events.empty());
}

INSTANTIATE_TEST_SUITE_P(ByteCounts, MissingStatus, ::testing::Values(0u, 1u));

}  // namespace
}  // namespace commands_test
