// Whatever bytes a device answers with, a command method returns or raises one of our exceptions:
// payloads cut to every length, random payloads of the right and of wrong lengths, random status
// bytes. Run under the address sanitizer, this also shows any read beyond the received data.

#include <functional>
#include <random>

#include "commands_fixture.h"

namespace commands_test {
namespace {

using sim::FaultKind;

struct Method {
  const char* Name;
  uint8_t Command;
  std::function<void(TComportHART&)> Call;
};

void PrintTo(const Method& M, std::ostream* Os) { *Os << M.Name; }

// One method per answer layout.
// clang-format off
const Method kMethods[] = {
    {"UniqueIdentifier", 0, [](TComportHART& L) { L.ReadUniqueIdentifier(); }},
    {"PrimaryValue", 1, [](TComportHART& L) { float V; std::string U; L.ReadPrimaryValue(V, U); }},
    {"TagDescriptorDate", 13, [](TComportHART& L) {
       std::string T, D; TDate Dt; L.ReadTagDescriptorDate(T, D, Dt); }},
    {"FinalAssemblyNumber", 16, [](TComportHART& L) { int32_t N; L.ReadFinalAssemblyNumber(N); }},
    {"WriteTagDescriptorDate", 18, [](TComportHART& L) {
       std::string T = "TAG", D = "DESC"; TDate Dt{2001, 2, 3}; L.WriteTagDescriptorDate(T, D, Dt); }},
    {"WriteLongTag", 22, [](TComportHART& L) { std::string T = "TANK"; L.WriteLongTag(T); }},
    {"DeviceVariables", 33, [](TComportHART& L) {
       TDeviceVariable A, B, C, D; L.ReadDeviceVariables(A, B, C, D); }},
    {"Damping", 54, [](TComportHART& L) { float D; L.ReadDampingValue(1, D); }},
    {"Offset", 206, [](TComportHART& L) { std::string U; float O; L.ReadDeviceVariableOffset(1, U, O); }},
    {"Diagnostics", 207, [](TComportHART& L) { TDiagnosticsData D; L.ReadDiagnosticsData(D); }},
    {"Firmware", 208, [](TComportHART& L) { TFirmware F; L.ReadFirmwareVersion(F); }},
    {"Enable", 210, [](TComportHART& L) { L.ReadDeviceVariableEnable(); }},
    {"DirectCommand", 15, [](TComportHART& L) {
       std::string Frame = L.FAddress + std::string("\x0F\x00", 2);
       uint8_t Check = 0;
       for (size_t I = Frame.find_first_not_of('\xFF'); I < Frame.size(); ++I)
         Check ^= static_cast<uint8_t>(Frame[I]);
       THARTFrame Answer;
       L.DirectCommand(Frame + static_cast<char>(Check), 800, Answer); }},
};
// clang-format on

class Robustness : public ::testing::TestWithParam<Method> {
 protected:
  // The full payload length of the device's own answer.
  void SetUp() override {
    GetParam().Call(C.Link);
    ASSERT_GE(C.Link.answer().Data.size(), 2u);
    FullLength = static_cast<unsigned>(C.Link.answer().Data.size() - 2);
    Identity = {C.Link.FDeviceId, C.Link.FManufacturerId, C.Link.FDeviceType,
                C.Link.FUniversalRevision};
  }

  void Add(FaultKind Kind, unsigned Value = 0, std::string Bytes = {}) {
    sim::Fault F;
    F.Kind = Kind;
    F.Command = GetParam().Command;
    F.Value = Value;
    F.WithPayload = true;
    F.Bytes = std::move(Bytes);
    C.Line.AddFault(F);
  }

  std::string RandomBytes(size_t N) {
    std::string Bytes(N, '\0');
    for (char& B : Bytes) B = static_cast<char>(Random() & 0xFF);
    return Bytes;
  }

  // Calls the method with the faults added; afterwards the link addresses the device again
  // (a garbled command-0 answer may have changed the address).
  void CallSurvives(const std::string& What) {
    SCOPED_TRACE(What);
    try {
      GetParam().Call(C.Link);
    } catch (const Exception&) {
    } catch (const std::exception& E) {
      ADD_FAILURE() << "foreign exception: " << E.what();
    }
    C.Line.ClearFaults();
    C.Link.FDeviceId = Identity.DeviceId;
    C.Link.FManufacturerId = Identity.ManufacturerId;
    C.Link.FDeviceType = Identity.DeviceType;
    C.Link.FUniversalRevision = Identity.UniversalRevision;
    C.Link.BuildLongAddress();
  }

  // An answer the device gives unharmed still decodes: nothing earlier left the link astray.
  void TearDown() override {
    C.Line.ClearFaults();
    EXPECT_NO_THROW(GetParam().Call(C.Link));
  }

  Connected C;
  unsigned FullLength = 0;
  struct {
    uint32_t DeviceId;
    uint16_t ManufacturerId, DeviceType;
    unsigned UniversalRevision;
  } Identity{};
  std::mt19937 Random{GetParam().Command + 1u};  // fixed seed: the same bytes on every run
};

TEST_P(Robustness, PayloadCutToEveryLength) {
  for (unsigned Length = 0; Length < FullLength; ++Length) {
    Add(FaultKind::ShortAnswer, Length);
    CallSurvives("cut to " + std::to_string(Length));
  }
  for (unsigned StatusBytes : {0u, 1u}) {
    Add(FaultKind::MissingStatus, StatusBytes);
    CallSurvives("status bytes " + std::to_string(StatusBytes));
  }
}

TEST_P(Robustness, RandomPayloadsAndStatus) {
  for (int Round = 0; Round < 3; ++Round) {
    Add(FaultKind::PatchPayload, 0, RandomBytes(FullLength));
    CallSurvives("random payload of the full length");
  }
  const unsigned Cut = FullLength ? Random() % FullLength : 0;
  Add(FaultKind::ShortAnswer, Cut);
  Add(FaultKind::PatchPayload, 0, RandomBytes(Cut));
  CallSurvives("random payload cut to " + std::to_string(Cut));
  Add(FaultKind::WrongByteCount);
  Add(FaultKind::PatchPayload, 0, RandomBytes(FullLength + 1));
  CallSurvives("random payload one byte too long");
  // Any response code and field device status (more status available asks command 48 too).
  Add(FaultKind::ResponseCode, Random() & 0x7F);
  Add(FaultKind::FieldDeviceStatus, (Random() & 0xFF) | 0x10);
  Add(FaultKind::PatchPayload, 0, RandomBytes(FullLength));
  CallSurvives("random status bytes");
}

INSTANTIATE_TEST_SUITE_P(Layouts, Robustness, ::testing::ValuesIn(kMethods),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace commands_test
