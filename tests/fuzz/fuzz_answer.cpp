// Feeds arbitrary device answers to the frame parser and to every command method, through the
// link's own attempt, retry and decoding code. The line is scripted: each attempt takes the next
// chunk of the input as the bytes the device sent, so no time is spent waiting for silences.
//
// Input: byte 0 picks the operation, byte 1 the link's settings, then chunks of
// [length byte][bytes]; a length byte with bit 7 set gets the chunk's XOR check byte appended,
// so that well-formed frames are within the fuzzer's reach. An empty script is a silent device.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hart/Exceptions.h"
#include "hart/UComportHART.h"

namespace {

// Stands in for the serial line. Each attempt the link makes is answered from the fuzz input, and
// the frame the link sends and the attempt's deadline are both ignored. FPos moves forward across
// every attempt of one run, so retries consume later chunks of the script.
class TScriptedHART : public TComportHART {
 public:
  // Keeps only the pointer, so Data must stay valid as long as the link lives; the entry point
  // builds the link inside the call that owns the buffer.
  TScriptedHART(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

 protected:
  bool TransmitAndCollect(const std::string&, TClock::time_point) override {
    // Once the script is used up, every further attempt is silent, which is how an empty script
    // models a device that never answers.
    if (FPos >= FSize) return false;
    const uint8_t Head = FData[FPos++];
    // The low seven bits give the chunk length, clipped to what the input still holds: a head of
    // 0x85 with three bytes left gives a three-byte chunk.
    const size_t Length = std::min<size_t>(Head & 0x7F, FSize - FPos);
    std::vector<uint8_t> Chunk(FData + FPos, FData + FPos + Length);
    FPos += Length;
    // Bit 7 appends the XOR of every byte from the first non-0xFF byte on. Leading 0xFF bytes stay
    // out of the check, but later 0xFF bytes count. For FF FF 02 80 the appended check is 02 ^ 80
    // = 82.
    if (Head & 0x80) {
      uint8_t Check = 0;
      bool AfterPreambles = false;
      for (uint8_t Byte : Chunk) {
        AfterPreambles = AfterPreambles || Byte != 0xFF;
        if (AfterPreambles) Check ^= Byte;
      }
      Chunk.push_back(Check);
    }
    // Hands the chunk to the base class through KeepBytes, where the link's decoding takes it up
    // as received bytes.
    KeepBytes(Chunk.data(), Chunk.size());
    // An empty chunk counts as a silent attempt. That happens with a zero-length head without bit
    // 7, or with nothing left after the head. A head of 0x80 still yields one byte, the check
    // value 0.
    return !Chunk.empty();
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  // Read position in the script, shared by all attempts of one run.
  size_t FPos = 0;
};

// Answers the search's question from the script's settings byte.
class TScriptedSender : public ISearchSender {
 public:
  explicit TScriptedSender(uint8_t Answer) : FAnswer(Answer) {}
  void ShowProgress(const std::string&) override {}
  // The first question gets the settings byte reduced to 0, 1 or 2. Every later question gets 0,
  // the answer RecordingSender also gives once its list is used up.
  uint8_t AskUser(const std::string&) override { return FAsked++ ? 0 : FAnswer % 3; }

 private:
  uint8_t FAnswer;
  unsigned FAsked = 0;
};

using TOperation = std::function<void(TComportHART&, uint8_t Settings)>;

const std::vector<TOperation>& Operations() {
  // Built once on first use and reused by every run. Each entry calls one method with fixed inputs
  // or inputs taken from the settings byte, so the scripted answers decide the path through that
  // method.
  static const std::vector<TOperation> List = {
      [](TComportHART& L, uint8_t S) {
        TScriptedSender Sender(S);
        L.SearchDevice(&Sender);
      },
      [](TComportHART& L, uint8_t) { L.ConnectDevice(nullptr); },
      [](TComportHART& L, uint8_t S) {
        TDeviceIdentity Identity;
        // Polling address from the low four bits, 0 to 15.
        L.PollAddress(S & 0x0F, Identity);
      },
      [](TComportHART& L, uint8_t) {
        uint16_t C;
        L.ReadConfigurationChangeCounter(C);
      },
      [](TComportHART& L, uint8_t) { L.ReadUniqueIdentifier(); },
      [](TComportHART& L, uint8_t) {
        float V;
        std::string U;
        L.ReadPrimaryValue(V, U);
      },
      [](TComportHART& L, uint8_t) {
        float C, P;
        L.ReadLoopCurrentAndPercent(C, P);
      },
      [](TComportHART& L, uint8_t S) {
        // Address from the low six bits and loop-current mode from bit 6, so addresses above 15
        // also reach the method.
        int32_t A = S & 0x3F;
        bool M = S & 0x40;
        L.WritePollingAddress(A, M);
      },
      [](TComportHART& L, uint8_t) {
        int32_t A;
        bool M = false;
        L.ReadPollingAddress(A, M);
      },
      [](TComportHART& L, uint8_t) {
        std::string M;
        L.ReadMessage(M);
      },
      [](TComportHART& L, uint8_t) {
        std::string T, D;
        TDate Date;
        L.ReadTagDescriptorDate(T, D, Date);
      },
      [](TComportHART& L, uint8_t) {
        std::string U;
        float Up, Lo;
        L.ReadPVLimits(U, Up, Lo);
      },
      [](TComportHART& L, uint8_t) {
        uint8_t A;
        float Up, Lo;
        std::string U;
        L.ReadDeviceInformation(A, Up, Lo, U);
      },
      [](TComportHART& L, uint8_t) {
        int32_t N;
        L.ReadFinalAssemblyNumber(N);
      },
      [](TComportHART& L, uint8_t) {
        std::string M = "MESSAGE";
        L.WriteMessage(M);
      },
      [](TComportHART& L, uint8_t) {
        std::string T = "TAG", D = "DESCRIPTOR";
        TDate Date{2024, 2, 29};
        L.WriteTagDescriptorDate(T, D, Date);
      },
      [](TComportHART& L, uint8_t S) {
        // 65793 is 0x010101, so the settings byte is repeated in all three low bytes: 0x12 gives
        // 0x121212, and 0xFF gives 0xFFFFFF, the largest value this can produce.
        int32_t N = S * 65793;
        L.WriteFinalAssemblyNumber(N);
      },
      [](TComportHART& L, uint8_t S) {
        int32_t N = S * 65793;
        L.WriteFinalAssemblyNumberVar(N);
      },
      [](TComportHART& L, uint8_t) {
        std::string T;
        L.ReadLongTag(T);
      },
      [](TComportHART& L, uint8_t) {
        std::string T = "LONG TAG";
        L.WriteLongTag(T);
      },
      [](TComportHART& L, uint8_t) {
        uint16_t C;
        L.ResetConfigurationChangedFlag(C);
      },
      [](TComportHART& L, uint8_t) {
        TDeviceVariable D0, D1, D2, D3;
        L.ReadDeviceVariables(D0, D1, D2, D3);
      },
      [](TComportHART& L, uint8_t) {
        std::string U = "millimeters";
        float Up = 1000, Lo = 0;
        L.WritePVRanges(U, Up, Lo);
      },
      [](TComportHART& L, uint8_t) { L.SetUpperRange(); },
      [](TComportHART& L, uint8_t) { L.SetLowerRange(); },
      [](TComportHART& L, uint8_t S) {
        // Current from 0.0 to 25.5 in steps of 0.1; S = 40 gives 4.0.
        float C = S / 10.0f;
        L.EnterExitFixedCurrentMode(C);
      },
      [](TComportHART& L, uint8_t) {
        float C = 4;
        L.TrimLoopCurrentZero(C);
      },
      [](TComportHART& L, uint8_t) {
        float C = 20;
        L.TrimLoopCurrentGain(C);
      },
      [](TComportHART& L, uint8_t) {
        uint8_t P, S, T, Q;
        L.ReadDynamicVariableAssignments(P, S, T, Q);
      },
      [](TComportHART& L, uint8_t) {
        uint8_t P = 0, S = 1, T = 2, Q = 3;
        L.WriteDynamicVariableAssignments(P, S, T, Q);
      },
      [](TComportHART& L, uint8_t S) {
        std::string U = "meters";
        // Device variable number 0 to 3 from the low two bits.
        L.WriteDeviceVariableUnits(S & 3, U);
      },
      [](TComportHART& L, uint8_t S) {
        float D;
        L.ReadDampingValue(S & 3, D);
      },
      [](TComportHART& L, uint8_t S) {
        float D = 1.5f;
        L.WriteDampingValue(S & 3, D);
      },
      [](TComportHART& L, uint8_t S) { L.StoreFactoryDefaults(S * 65793u); },
      [](TComportHART& L, uint8_t) { L.RestoreFactoryDefaults(); },
      [](TComportHART& L, uint8_t S) {
        bool P = S & 1;
        // 257 repeats the byte in two bytes, so 0xAB gives 0xABAB; bit 0 picks the protection
        // flag.
        L.WriteProtectionMode(S * 257u, P);
      },
      [](TComportHART& L, uint8_t) {
        bool P;
        L.ReadProtectionMode(P);
      },
      [](TComportHART& L, uint8_t S) {
        uint8_t A = S;
        L.WriteAlarmSelection(A);
      },
      [](TComportHART& L, uint8_t S) { L.ChangePasscode(S, S * 257u); },
      [](TComportHART& L, uint8_t S) {
        std::string U;
        float O = -2.5f;
        L.WriteDeviceVariableOffset(S & 3, U, O);
      },
      [](TComportHART& L, uint8_t S) {
        std::string U;
        float O;
        L.ReadDeviceVariableOffset(S & 3, U, O);
      },
      [](TComportHART& L, uint8_t) {
        TDiagnosticsData D;
        L.ReadDiagnosticsData(D);
      },
      [](TComportHART& L, uint8_t) {
        TFirmware F;
        L.ReadFirmwareVersion(F);
      },
      [](TComportHART& L, uint8_t S) { L.WriteDeviceVariableEnable(S & 3, S >> 2); },
      [](TComportHART& L, uint8_t) { L.ReadDeviceVariableEnable(); },
      [](TComportHART& L, uint8_t S) {
        int32_t A = S & 0x0F;
        L.ChangePollingAddress(A);
      },
      [](TComportHART& L, uint8_t S) {
        bool M = S & 1;
        L.ChangeLoopCurrentMode(M);
      },
      [](TComportHART& L, uint8_t S) {
        std::string T = "NEWTAG";
        L.ChangeTagOrDescriptor(T, S & 1);
      },
      [](TComportHART& L, uint8_t) {
        TDate Date{2026, 12, 17};
        L.ChangeDate(Date);
      },
      [](TComportHART& L, uint8_t S) {
        // Sends a hand-built frame of five 0xFF bytes, two fixed bytes, the settings byte and a
        // zero byte. The zero is appended as a char because a string literal would end at it.
        THARTFrame Answer;
        L.DirectCommand(std::string(5, '\xFF') + "\x02\x80" + static_cast<char>(S) + '\0', 300,
                        Answer);
      },
  };
  return List;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Fewer than two bytes leave no operation byte or settings byte, so the input is skipped.
  if (Size < 2) return 0;
  const auto& List = Operations();
  // Any first byte maps onto the list by remainder, so adding or reordering operations changes
  // which byte reaches which method.
  const TOperation& Operation = List[Data[0] % List.size()];
  const uint8_t Settings = Data[1];
  // The script is everything after the two header bytes.
  TScriptedHART Link(Data + 2, Size - 2);
  // The whole settings byte modulo 3 gives one to three attempts, so a single run can exercise the
  // retries.
  Link.SetNumberOfAttempts(1 + Settings % 3);
  // All bits from bit 2 up, modulo 3, give family 0, 1 or 2; settings 0x0C gives 3 % 3 = 0.
  Link.SetDeviceFamily((Settings >> 2) % 3);
  // Bit 4 sets FOnlySupportedDevices, and bit 5 chooses between the two device type values on the
  // next line.
  Link.FOnlySupportedDevices = Settings & 0x10;
  Link.FDeviceType = Settings & 0x20 ? 0x80 : 0x81;
  // Empty handlers give the link's status reports and write notifications a target without
  // producing output.
  Link.OnDeviceStatus = [](TComportHART&, TDeviceStatus) {};
  Link.OnDataWritten = [](TComportHART&) {};
  // Called after the settings above are in place, so anything it reads from them already has its
  // final value.
  Link.BuildLongAddress();
  // Only the link's Exception type is caught. Anything else leaves the function uncaught, and
  // libFuzzer reports the input as a crash.
  try {
    Operation(Link, Settings);
  } catch (const Exception&) {
    // Every way a device answer can be wrong ends as one of the link's own exceptions.
  }
  return 0;
}
