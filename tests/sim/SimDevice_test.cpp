// The simulated device's commands and state, driven through Execute: answer layouts, persistence,
// write protection, factory defaults, configuration change tracking and unit handling.

#include "sim/SimDevice.h"

#include <gtest/gtest.h>

#include "sim/SimCodec.h"

using namespace sim;

namespace {

// Builds the string with the explicit length N, so literals such as "long\0tag"_b keep their
// embedded NUL bytes; a plain const char* conversion would stop at the first NUL.
std::string operator""_b(const char* S, size_t N) { return std::string(S, N); }

// Encodes V with the codec's own PutFloat, so expected payloads carry exactly the byte layout the
// device writes; every float comparison in these tests goes through it.
std::string F(float V) {
  std::string S;
  PutFloat(S, V);
  return S;
}

// Two-byte unsigned value through PutUInt, used for passcodes and configuration change counter
// values.
std::string U16(uint16_t V) {
  std::string S;
  PutUInt(S, V, 2);
  return S;
}

// One answer from Execute, split into its response code (0 on success), its status byte and the
// payload that follows.
struct Answer {
  uint8_t Code, Status;
  std::string Payload;
};

// The at() calls throw std::out_of_range if Execute answers with fewer than two bytes, so even
// refusals must carry code and status; the payload is everything from the third byte on and may be
// empty.
Answer Ask(SimDevice& D, uint8_t Command, const std::string& Data = "") {
  const std::string A = D.Execute(Command, Data);
  return {static_cast<uint8_t>(A.at(0)), static_cast<uint8_t>(A.at(1)), A.substr(2)};
}

// Every field not named keeps its DeviceConfig default; the tests treat the default as universal
// revision 5, and kPestravo differs from it only in DeviceType.
const DeviceConfig kMalven5{};
const DeviceConfig kMalven6{.UniversalRevision = 6};
const DeviceConfig kMalven7{.DeviceType = 128, .UniversalRevision = 7};
const DeviceConfig kPestravo{.DeviceType = 129};

}  // namespace

TEST(SimDevice, AnswersCarryThePayloadLengthsTheMasterDecodes) {
  struct Case {
    DeviceConfig Config;
    uint8_t Command;
    std::string Data;
    size_t Length;
  };
  // Slot numbers 0 to 3; the explicit length is needed because the first byte is NUL.
  const std::string All("\0\1\2\3", 4);
  // Command 0 grows with the revision (12, 17, 22 bytes); command 33 with four slots gives 24
  // bytes, six per slot, and command 210 gives 8, two per slot, for either device type.
  const Case Cases[] = {
      {kMalven5, 0, "", 12},   {kMalven6, 0, "", 17},    {kMalven7, 0, "", 22},
      {kMalven5, 1, "", 5},    {kMalven5, 2, "", 8},     {kMalven5, 7, "", 2},
      {kMalven5, 12, "", 24},  {kMalven5, 13, "", 21},   {kMalven5, 14, "", 16},
      {kMalven5, 15, "", 18},  {kMalven5, 16, "", 3},    {kMalven5, 20, "", 32},
      {kMalven5, 33, All, 24}, {kPestravo, 33, All, 24}, {kMalven5, 48, "", 9},
      {kMalven5, 50, "", 4},   {kMalven5, 54, "\1", 23}, {kMalven7, 54, "\1", 27},
      {kMalven5, 201, "", 1},  {kMalven5, 206, "\2", 6}, {kMalven5, 207, "", 18},
      {kMalven5, 208, "", 3},  {kMalven5, 210, All, 8},  {kPestravo, 210, All, 8},
  };
  // Each row gets a fresh device, so no earlier write changes a later answer.
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message()
                 << "command " << int(C.Command) << " rev " << int(C.Config.UniversalRevision));
    SimDevice D(C.Config);
    const Answer A = Ask(D, C.Command, C.Data);
    EXPECT_EQ(A.Code, 0);
    EXPECT_EQ(A.Payload.size(), C.Length);
  }
}

TEST(SimDevice, WritesEchoAndPersistUntilReadBack) {
  struct Case {
    uint8_t Write;
    std::string Data;
    uint8_t Read;
    std::string ReadData;
    std::string Expected;  // payload of the read
  };
  // Pack fills fixed-width fields; command 13 answers 21 bytes, so the packed tag, the packed
  // descriptor and the three date bytes of command 18 fill that whole payload.
  const std::string Tag = Pack("TANK 7", 8), Descr = Pack("SOUTH SIDE", 16);
  // Each row writes with one command and reads back with another; an empty Expected selects one of
  // the special checks below instead of a whole-payload comparison.
  const Case Cases[] = {
      {18, Tag + Descr + "\x1F\x0C\xFF", 13, "", Tag + Descr + "\x1F\x0C\xFF"},
      {17, Pack("HELLO", 32), 12, "", Pack("HELLO", 32)},
      {19, "\x01\x02\x03", 16, "", "\x01\x02\x03"},
      {22, "long\0tag"_b + std::string(24, '\0'), 20, "", "long\0tag"_b + std::string(24, '\0')},
      {6, "\x05\x00"_b, 7, "", "\x05\x00"_b},
      {51, "\x01\x00\x02\xFA"_b, 50, "", "\x01\x00\x02\xFA"_b},
      {55, "\x01" + F(7.5f), 54, "\x01", ""},  // damping checked below
      {202, "\x01", 15, "", ""},
      {205, "\x02\x20" + F(-1.5f), 206, "\x02", "\x02\x20" + F(-1.5f)},
      {209, "\x03\x01"_b, 210, "\x03"_b, "\x03\x01"_b},
      {35, "\x31" + F(2500) + F(100), 15, "", ""},  // ranges checked below
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Write));
    SimDevice D(kMalven5);
    const Answer W = Ask(D, C.Write, C.Data);
    ASSERT_EQ(W.Code, 0);
    // The answer to command 209 is not compared with its request data; every other write must echo
    // its data unchanged.
    if (C.Write != 209) {
      EXPECT_EQ(W.Payload, C.Data);
    }
    const Answer R = Ask(D, C.Read, C.ReadData);
    // The final else serves only command 35: a new row with an empty Expected and another write
    // command would land there and be checked as a range.
    if (!C.Expected.empty()) {
      EXPECT_EQ(R.Payload, C.Expected);
    } else if (C.Write == 202) {
      EXPECT_EQ(R.Payload[0], 1);
    } else if (C.Write == 55) {
      // Damping written by command 55 appears at payload bytes 13 to 16 of command 54's answer for
      // variable 1.
      EXPECT_EQ(R.Payload.substr(13, 4), F(7.5f));
    } else {
      // Payload bytes 2 to 10 of command 15: range unit byte, then upper and lower range value.
      EXPECT_EQ(R.Payload.substr(2, 9), "\x31" + F(2500) + F(100));
    }
  }
}

TEST(SimDevice, WriteProtectionRefusesWritesUntilTheRightPasscodeLiftsIt) {
  SimDevice D(kMalven7);
  D.SetPasscode(0x1234);
  // Command 200 takes an on/off byte and the passcode; a wrong passcode gives code 29 and leaves
  // protection off, while the right one answers only the on/off byte.
  EXPECT_EQ(Ask(D, 200, "\x01" + U16(0x1235)).Code, 29);
  EXPECT_FALSE(D.WriteProtected());
  EXPECT_EQ(Ask(D, 200, "\x01" + U16(0x1234)).Payload, "\x01");
  // Taken after protection is on, so the refused writes below must leave the counter at this
  // value.
  const uint16_t Counter = D.ConfigChangeCounter();

  // Each of these is refused with code 7 and an empty payload while protected, including storing
  // and restoring factory defaults (122, 211).
  const std::pair<uint8_t, std::string> Writes[] = {{6, "\x01\x01"_b},
                                                    {17, Pack("X", 32)},
                                                    {18, std::string(21, '\x01')},
                                                    {19, "\x01\x02\x03"},
                                                    {22, std::string(32, 'x')},
                                                    {35, "\x31" + F(10) + F(0)},
                                                    {36, ""},
                                                    {37, ""},
                                                    {51, std::string(4, '\0')},
                                                    {53, "\x00\x2D"_b},
                                                    {55, "\x00"_b + F(3)},
                                                    {122, "\x2A\x80\x00\x00\x01"_b},
                                                    {202, "\x01"},
                                                    {205, "\x00\x31"_b + F(1)},
                                                    {209, "\x01\x00"_b},
                                                    {211, ""}};
  const Settings Before = D.State();
  for (const auto& [Command, Data] : Writes) {
    SCOPED_TRACE(int(Command));
    const Answer A = Ask(D, Command, Data);
    EXPECT_EQ(A.Code, 7);
    EXPECT_EQ(A.Payload, "");
  }
  EXPECT_EQ(D.State().Tag, Before.Tag);
  EXPECT_EQ(D.State().Dynamic, Before.Dynamic);
  EXPECT_EQ(D.ConfigChangeCounter(), Counter);
  EXPECT_EQ(Ask(D, 15).Payload[15], 1);  // write protect code

  // Not writes in this sense: fixing the current, resetting the flag, changing the passcode.
  EXPECT_EQ(Ask(D, 40, F(12)).Code, 0);
  // Resetting the change flag with the current counter value still succeeds while protected.
  EXPECT_EQ(Ask(D, 38, U16(Counter)).Code, 0);
  // Command 204 takes the old and the new passcode: with a wrong old one it gives 29; with 0x1234
  // it changes the code to 0xFFFF, so 0x1234 no longer lifts protection on the line after.
  EXPECT_EQ(Ask(D, 204, U16(0x9999) + U16(1)).Code, 29);
  EXPECT_EQ(Ask(D, 204, U16(0x1234) + U16(0xFFFF)).Code, 0);
  EXPECT_EQ(Ask(D, 200, "\x00"_b + U16(0x1234)).Code, 29);
  // Only the new passcode 0xFFFF turns protection off, after which command 6 is accepted again.
  EXPECT_EQ(Ask(D, 200, "\x00"_b + U16(0xFFFF)).Payload, std::string(1, '\0'));
  EXPECT_EQ(Ask(D, 6, "\x01\x01"_b).Code, 0);
}

TEST(SimDevice, FactoryDefaultsAreStoredAndRestored) {
  SimDevice D(kMalven5);
  Ask(D, 18, Pack("STORED", 8) + Pack("", 16) + "\x01\x01\x64");
  // Command 122's second data byte must match the default device type 128 (0x80); 0x81 is refused
  // with code 2.
  EXPECT_EQ(Ask(D, 122, "\x2A\x81\x00\x00\x01"_b).Code, 2);  // not its type
  EXPECT_EQ(Ask(D, 122, "\x2A\x80\x12\x34\x56"_b).Code, 0);
  Ask(D, 18, Pack("LATER", 8) + Pack("", 16) + "\x01\x01\x64");
  // The polling address changes after the defaults were stored, and the restore below must keep
  // it.
  Ask(D, 6, "\x04\x00"_b);
  EXPECT_EQ(D.Tag(), "LATER");
  EXPECT_EQ(Ask(D, 211).Code, 0);
  EXPECT_EQ(D.Tag(), "STORED");
  EXPECT_EQ(D.PollingAddress(), 4) << "the device must stay where the master found it";

  SimDevice Old({.SoftwareRevision = 2});
  // Software revision 2 answers commands 211 and 207 with code 64, the code of an unknown command,
  // and the type-129 device does the same for 207.
  EXPECT_EQ(Ask(Old, 211).Code, 64);
  EXPECT_EQ(Ask(Old, 207).Code, 64);
  SimDevice Pestravo(kPestravo);
  EXPECT_EQ(Ask(Pestravo, 207).Code, 64);
}

TEST(SimDevice, ConfigurationChangesCountAndRaiseTheFlagUntilReset) {
  // The counter is part of the command-0 answer from revision 6 on.
  for (const DeviceConfig& C : {kMalven6, kMalven7}) {
    SCOPED_TRACE(int(C.UniversalRevision));
    SimDevice D(C);
    // A fresh device starts with bit 0x40 of the status byte clear.
    EXPECT_EQ(Ask(D, 0).Status & 0x40, 0);
    Ask(D, 19, "\x00\x00\x07"_b);
    Ask(D, 202, "\x01");
    Ask(D, 13);  // reads change nothing
    const Answer Id = Ask(D, 0);
    EXPECT_EQ(Id.Status & 0x40, 0x40);
    // Payload bytes 14 and 15 of command 0 hold the counter, which reads 2 after commands 19 and
    // 202.
    EXPECT_EQ(Id.Payload.substr(14, 2), U16(2));
    // Revision 7 resets only when command 38 carries the current counter value (1 gives code 9, 2
    // is echoed); revision 6 takes no data and answers with an empty payload.
    if (C.UniversalRevision == 7) {
      EXPECT_EQ(Ask(D, 38, U16(1)).Code, 9);
      EXPECT_EQ(Ask(D, 38, U16(2)).Payload, U16(2));
    } else {
      EXPECT_EQ(Ask(D, 38).Payload, "");
    }
    EXPECT_EQ(Ask(D, 0).Status & 0x40, 0);
  }
}

TEST(SimDevice, RangeCommandsKeepToTheSensorLimits) {
  struct Case {
    uint8_t Command;
    std::string Data;
    uint8_t Code;
    float Upper, Lower;  // ranges afterwards, millimetres
  };
  // Refused requests leave the default range 4000..0. Codes: 11 and 12 for an upper value above
  // 6000 or below 0, 9 and 10 for a lower value out of range, 29 for equal values, and 14 for a
  // span under 10 that is still applied.
  const Case Cases[] = {
      {35, "\x31" + F(5000) + F(1000), 0, 5000, 1000},
      {35, "\x2D" + F(5) + F(1), 0, 5000, 1000},  // metres, stored in the PV's unit
      {35, "\x31" + F(6001) + F(0), 11, 4000, 0},
      {35, "\x31" + F(-1) + F(0), 12, 4000, 0},
      {35, "\x31" + F(4000) + F(6500), 9, 4000, 0},
      {35, "\x31" + F(4000) + F(-5), 10, 4000, 0},
      {35, "\x31" + F(500) + F(500), 29, 4000, 0},
      {35, "\x31" + F(505) + F(500), 14, 505, 500},  // span below 10 mm: done, with a warning
      {35, "\x20" + F(50) + F(0), 2, 4000, 0},       // a temperature unit for a level
      {36, "", 0, 1000, 0},
      {37, "", 0, 5000, 1000},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Command) << " code " << int(C.Code));
    SimDevice D(kMalven5);
    // Command 36 makes this value the upper range (1000..0); command 37 moves the lower range to
    // it and keeps the span of 4000, giving 1000..5000.
    D.SetVariable(0, 1000);
    EXPECT_EQ(Ask(D, C.Command, C.Data).Code, C.Code);
    EXPECT_EQ(D.State().UpperRange, C.Upper);
    EXPECT_EQ(D.State().LowerRange, C.Lower);
  }
  SimDevice D(kMalven5);
  // Command 37 would give 5000..9000 here; the upper value stops at the 6000 limit instead.
  D.SetVariable(0, 5000);
  EXPECT_EQ(Ask(D, 37).Code, 14);  // the kept span would push the upper value past 6000
  EXPECT_EQ(D.State().UpperRange, 6000);
}

TEST(SimDevice, UnitChangesConvertValuesLimitsOffsetsAndRanges) {
  SimDevice D(kMalven5);
  D.SetVariable(0, 1500);
  D.SetVariable(2, 20);
  // Command 205 gives variable 2 the value 2 in unit 0x20; the reads below show it is added to the
  // reading (20 + 2 = 22) and converted as a difference.
  Ask(D, 205, "\x02\x20" + F(2));
  // Variable 0 in unit 0x2D divides its values by 1000: 1500 reads 1.5, the range 4000..0 reads 4
  // and 0, and the upper sensor limit 6000 reads 6.
  EXPECT_EQ(Ask(D, 53, "\x00\x2D"_b).Code, 0);
  // In unit 0x21, 22 becomes 22 × 1.8 + 32, but the offset 2 becomes only 2 × 1.8 = 3.6; 0x31 is
  // refused for variable 2 with code 12, and slot 5 with code 11.
  EXPECT_EQ(Ask(D, 53, "\x02\x21").Code, 0);
  EXPECT_EQ(Ask(D, 53, "\x02\x31").Code, 12);
  EXPECT_EQ(Ask(D, 53, "\x05\x31").Code, 11);
  const std::string Slots = Ask(D, 33, "\0\2"_b).Payload;
  EXPECT_EQ(Slots.substr(0, 6), "\0\x2D"_b + F(1.5f));
  EXPECT_EQ(Slots.substr(6, 6), "\x02\x21" + F(22 * 1.8f + 32));
  EXPECT_EQ(Ask(D, 206, "\x02").Payload, "\x02\x21" + F(3.6f));
  EXPECT_EQ(Ask(D, 15).Payload.substr(2, 9), "\x2D" + F(4) + F(0));
  EXPECT_EQ(Ask(D, 14).Payload.substr(3, 9), "\x2D" + F(6) + F(0));
}

TEST(SimDevice, MeasurementsMoveAndAbsentVariablesReadAsNotANumber) {
  SimDevice Malven(kMalven5);
  // Two successive command-1 reads differ, so the default device's primary value changes between
  // reads.
  EXPECT_NE(Ask(Malven, 1).Payload, Ask(Malven, 1).Payload);
  // After command 209 with data 01 00, slot 1 reads unit byte 0xFA and float bytes 7F A0 00 00,
  // the same layout as an absent variable.
  Ask(Malven, 209, "\x01\x00"_b);
  const std::string Slots = Ask(Malven, 33, "\0\1"_b).Payload;
  EXPECT_EQ(Slots.substr(6, 6), "\x01\xFA\x7F\xA0\x00\x00"_b);

  SimDevice Pestravo(kPestravo);
  Pestravo.SetVariable(0, 800);
  // The type-129 device keeps the set value 800 exactly.
  EXPECT_EQ(Ask(Pestravo, 1).Payload, "\x31" + F(800));
  // It has no slot 3; command 210 answers its slot 1 with 0xFA, and command 51 refuses slot 1 with
  // code 2.
  EXPECT_EQ(Ask(Pestravo, 33, "\x03").Payload, "\x03\xFA\x7F\xA0\x00\x00"_b);
  EXPECT_EQ(Ask(Pestravo, 210, "\0\1"_b).Payload, "\0\1\1\xFA"_b);
  EXPECT_EQ(Ask(Pestravo, 51, "\x01\x00"_b).Code, 2);
}

TEST(SimDevice, LoopCurrentFollowsRangeFixingAndTrimOrder) {
  SimDevice D(kMalven5);
  D.SetVariable(0, 1000);  // 25 % of 0..4000 mm
  // 8 mA = 4 + 16 × 25 %; the second float is the percent of range.
  EXPECT_EQ(Ask(D, 2).Payload, F(8) + F(25));
  EXPECT_EQ(Ask(D, 45, F(4.01f)).Code, 9);  // not fixed at 4 mA
  EXPECT_EQ(Ask(D, 40, F(4)).Payload, F(4));
  // Fixing sets status bit 0x08, and command 2 then reports the fixed 4 mA instead of 8 mA.
  EXPECT_EQ(Ask(D, 2).Status & 0x08, 0x08);
  EXPECT_EQ(Ask(D, 2).Payload.substr(0, 4), F(4));
  EXPECT_EQ(Ask(D, 45, F(4.01f)).Payload, F(4.01f));
  // Command 46 needs the current fixed at 20 mA, as command 45 needs 4 mA; 30 mA lies outside what
  // command 40 accepts.
  EXPECT_EQ(Ask(D, 46, F(20)).Code, 9);
  EXPECT_EQ(Ask(D, 40, F(20)).Code, 0);
  EXPECT_EQ(Ask(D, 46, F(19.98f)).Code, 0);
  EXPECT_EQ(Ask(D, 40, F(30)).Code, 3);
  // Fixing at 0 leaves fixed mode; the zero trim of 4.01 stays stored.
  EXPECT_EQ(Ask(D, 40, F(0)).Payload, F(0));
  EXPECT_EQ(D.FixedCurrent(), 0);
  EXPECT_EQ(D.State().TrimZero, 4.01f);

  Ask(D, 6, "\x03\x00"_b);  // multidrop: the loop current stands still
  // With a nonzero polling address, fixing is refused with code 11, and command 2 reports 4 mA
  // although the value is still at 25 %.
  EXPECT_EQ(Ask(D, 40, F(12)).Code, 11);
  EXPECT_EQ(Ask(D, 2).Payload.substr(0, 4), F(4));
}

TEST(SimDevice, RefusesShortRequestsBadDatesAndUnknownCommands) {
  SimDevice D(kMalven5);
  // 20 bytes are fewer than the 27 that command 18 needs; the date bytes are day, month and year,
  // so day 31 of month 2 is refused with code 9.
  EXPECT_EQ(Ask(D, 18, std::string(20, '\x01')).Code, 5);
  EXPECT_EQ(Ask(D, 18, Pack("T", 8) + Pack("D", 16) + "\x1F\x02\x64").Code, 9);
  EXPECT_EQ(Ask(D, 18, Pack("T", 8) + Pack("D", 16) + "\x1D\x02\x64").Code, 0);    // 29.02.2000
  EXPECT_EQ(Ask(D, 18, Pack("T", 8) + Pack("D", 16) + "\x1D\x02\x00"_b).Code, 9);  // 1900
  const Answer A = Ask(D, 3);
  EXPECT_EQ(A.Code, 64);
  EXPECT_EQ(A.Payload, "");
  EXPECT_EQ(Ask(D, 6, "\x10").Code, 2);  // revision 5: polling addresses 0..15
}
