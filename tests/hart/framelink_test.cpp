// The frame link against the simulated device: receive rules, frame checks, retries, decoders,
// cancelling a wait.

#include <gtest/gtest.h>
#include <poll.h>

#include <climits>
#include <cmath>
#include <future>
#include <thread>

#include "SimLink.h"
#include "hart/USerialPort.h"

namespace {

using sim::FaultKind;

const char* const kTimeout = "Timeout: HART device does not respond";
// Status 0xC2 is listed as its 0x40 and 0x02 bits, higher one first; 0x80 gets no line of its own.
const char* const kCommErrorC2 =
    "The following communication error(s) occurred:\r\n  0x40 Vertical Parity Error\r\n  0x02 "
    "Buffer Overflow";

enum class Outcome { Answer, Timeout, Inconsistent, PlainException };

struct Result {
  Outcome Kind;
  std::string Text;
};

// Runs one exchange and classifies how it ended.
Result Exchange(TComportHART& Link, const std::string& Frame, unsigned TimeoutMs) {
  // Catch clauses are tried in order, so Exception, listed last, only gets what the two narrower
  // types did not take; other types escape and fail the test.
  THARTFrame Answer;
  try {
    Link.SendAndReceive(Frame, TimeoutMs, Answer);
    return {Outcome::Answer, ""};
  } catch (const ETimeoutException& E) {
    return {Outcome::Timeout, E.what()};
  } catch (const EInconsistentException& E) {
    return {Outcome::Inconsistent, E.what()};
  } catch (const Exception& E) {
    return {Outcome::PlainException, E.what()};
  }
}

class FrameLink : public ::testing::Test {
 protected:
  FrameLink() {
    // One device at short address 0, and one request frame to it that each test reuses.
    S.Line.AddDevice(OurDevice(0));
    S.Link.BuildShortFrame(0, Frame);
  }
  SimLink S;
  std::string Frame;
};

// --- one attempt, one fault ---

struct SingleCase {
  const char* Name;
  FaultKind Kind;
  unsigned Value;
  Outcome Expected;
  const char* Text;
};
void PrintTo(const SingleCase& C, std::ostream* Out) { *Out << C.Name; }

class SingleAttempt : public FrameLink, public ::testing::WithParamInterface<SingleCase> {};

TEST_P(SingleAttempt, EndsAsTheFrameRulesSayAndTheLinkStaysUsable) {
  const SingleCase& C = GetParam();
  // With a single attempt, the one injected fault alone decides the outcome.
  S.Link.SetNumberOfAttempts(1);
  S.Line.AddFault(Once(C.Kind, C.Value));
  // A failing case costs its whole time-out: keep it short; answers end 200 ms after their last
  // byte.
  const Result R = Exchange(S.Link, Frame, C.Expected == Outcome::Answer ? 1500 : 500);
  EXPECT_EQ(R.Kind, C.Expected) << R.Text;
  EXPECT_EQ(R.Text, C.Text);
  if (C.Expected == Outcome::Answer) {
    const THARTFrame& A = S.Link.answer();
    // A good answer to address 0 carries address byte 0x80 and exactly ByteCount data bytes.
    EXPECT_EQ(A.PreambleCount, 5u);
    EXPECT_EQ(A.Delimiter, 0x06);
    EXPECT_EQ(A.Address, TArrayChar{0x80});
    EXPECT_EQ(A.Command, 0);
    EXPECT_EQ(A.Data.size(), A.ByteCount);
  }
  // A failed attempt is not repeated: the line saw one request.
  EXPECT_EQ(S.Line.RequestCount(), 1u);

  // A second exchange with no fault pending must succeed, so the failure left nothing behind on
  // the link.
  const Result Next = Exchange(S.Link, Frame, 1500);
  EXPECT_EQ(Next.Kind, Outcome::Answer) << Next.Text;
}

// One preamble raises the preamble error, so two is the minimum; zero or one status byte both fail
// the byte-count check, and noise alone ends like silence, in a time-out.
INSTANTIATE_TEST_SUITE_P(
    Faults, SingleAttempt,
    ::testing::Values(
        SingleCase{"NoiseBeforePreamblesIsDropped", FaultKind::NoiseBeforePreambles, 0,
                   Outcome::Answer, ""},
        SingleCase{"TrailingBytesAreIgnored", FaultKind::TrailingBytes, 0, Outcome::Answer, ""},
        SingleCase{"TwoPreamblesAreEnough", FaultKind::SinglePreamble, 0, Outcome::Inconsistent,
                   "answer inconsistent (preamble count less than 2)"},
        SingleCase{"OnlyPreamblesIsAFramingError", FaultKind::OnlyPreambles, 0,
                   Outcome::Inconsistent, "answer inconsistent (framing error)"},
        SingleCase{"CutAfterByteCountFailsTheCheckByte", FaultKind::CutAfterByteCount, 0,
                   Outcome::Inconsistent, "answer inconsistent (checksum incorrect)"},
        SingleCase{"WrongCheckByte", FaultKind::WrongChecksum, 0, Outcome::Inconsistent,
                   "answer inconsistent (checksum incorrect)"},
        SingleCase{"NoStatusBytes", FaultKind::MissingStatus, 0, Outcome::Inconsistent,
                   "answer inconsistent (byte count less than 2)"},
        SingleCase{"OneStatusByte", FaultKind::MissingStatus, 1, Outcome::Inconsistent,
                   "answer inconsistent (byte count less than 2)"},
        SingleCase{"OnlyNoiseTimesOut", FaultKind::NoiseOnly, 0, Outcome::Timeout, kTimeout},
        SingleCase{"SilenceTimesOut", FaultKind::Silence, 0, Outcome::Timeout, kTimeout},
        SingleCase{"CommErrorListsEachBitFromTheTop", FaultKind::CommError, 0xC2,
                   Outcome::PlainException, kCommErrorC2}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- at line speed: the bytes trickle in as on a real modem ---

class AtLineSpeed : public ::testing::TestWithParam<SingleCase> {};

TEST_P(AtLineSpeed, AnswerIsTakenWholeAndCheckedAsAtOnce) {
  const SingleCase& C = GetParam();
  // Paced sends the device's bytes at line speed, so the answer arrives in pieces and must be
  // assembled before the same checks apply.
  SimLink S(/*Paced=*/true);
  S.Line.AddDevice(OurDevice(0));
  S.Link.SetNumberOfAttempts(1);
  if (C.Value) S.Line.AddFault(Once(C.Kind));
  std::string Frame;
  S.Link.BuildShortFrame(0, Frame);
  const Result R = Exchange(S.Link, Frame, 1500);
  EXPECT_EQ(R.Kind, C.Expected) << R.Text;
  EXPECT_EQ(R.Text, C.Text);
  if (C.Expected == Outcome::Answer) {
    EXPECT_EQ(S.Link.answer().Data.size(), S.Link.answer().ByteCount);
    // The three bytes at index 11 hold the value OurDevice(0) puts there.
    EXPECT_EQ(S.Link.getIntFromAnswer(11, 3), 0x123456);
  }
}

// Value 0: no fault.
INSTANTIATE_TEST_SUITE_P(
    Paced, AtLineSpeed,
    ::testing::Values(SingleCase{"PlainAnswer", FaultKind::Silence, 0, Outcome::Answer, ""},
                      SingleCase{"TrailingBytes", FaultKind::TrailingBytes, 1, Outcome::Answer, ""},
                      SingleCase{"CutAfterByteCount", FaultKind::CutAfterByteCount, 1,
                                 Outcome::Inconsistent,
                                 "answer inconsistent (checksum incorrect)"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- retries: the device's faults form a queue, one per answer; later answers are good ---

struct RetryCase {
  const char* Name;
  std::vector<sim::Fault> Faults;
  Outcome Expected;
  const char* Text;
  // The number of requests the line must have seen, one per attempt used.
  unsigned Requests;
};
void PrintTo(const RetryCase& C, std::ostream* Out) { *Out << C.Name; }

class Retries : public FrameLink, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(Retries, LastAttemptDecides) {
  const RetryCase& C = GetParam();
  // Faults are consumed one per answer, so three faults cover every attempt, while a shorter list
  // lets a later attempt succeed.
  for (const sim::Fault& F : C.Faults) S.Line.AddFault(F);
  S.Link.SetNumberOfAttempts(3);
  const Result R = Exchange(S.Link, Frame, 500);
  EXPECT_EQ(R.Kind, C.Expected) << R.Text;
  EXPECT_EQ(R.Text, C.Text);
  EXPECT_EQ(S.Line.RequestCount(), C.Requests);
}

// Shared faults for the retry cases; the communication error carries status 0xC2.
const auto kChecksum = Once(FaultKind::WrongChecksum);
const auto kSilence = Once(FaultKind::Silence);
const auto kCommError = Once(FaultKind::CommError, 0xC2);

// The error raised is that of the last attempt: checksum, silence, checksum ends in the checksum
// error, but checksum, silence, silence ends in a time-out; missing status bytes and communication
// errors are retried like the rest.
INSTANTIATE_TEST_SUITE_P(
    ThreeAttempts, Retries,
    ::testing::Values(
        RetryCase{"TwoTimeoutsThenAnAnswer", {kSilence, kSilence}, Outcome::Answer, "", 3},
        RetryCase{"ChecksumTimeoutChecksumRaisesTheChecksumError",
                  {kChecksum, kSilence, kChecksum},
                  Outcome::Inconsistent,
                  "answer inconsistent (checksum incorrect)",
                  3},
        RetryCase{"ChecksumThenTimeoutsRaisesTheTimeout",
                  {kChecksum, kSilence, kSilence},
                  Outcome::Timeout,
                  kTimeout,
                  3},
        RetryCase{"MissingStatusBytesAreRetried",
                  {Once(FaultKind::MissingStatus, 0)},
                  Outcome::Answer,
                  "",
                  2},
        RetryCase{"CommErrorIsRetried", {kCommError}, Outcome::Answer, "", 2},
        RetryCase{"CommErrorInEveryAttempt",
                  {kCommError, kCommError, kCommError},
                  Outcome::PlainException,
                  kCommErrorC2,
                  3}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- receive rules ---

// An answer that arrives after its attempt timed out is still on the line when the next
// exchange starts; it must not be taken for the answer to the next request.
TEST_F(FrameLink, LateAnswerIsNotTakenForTheNextExchange) {
  // A second device at address 1 with its own value tells the two answers apart.
  S.Line.AddDevice(OurDevice(1, 0x654321));
  S.Link.SetNumberOfAttempts(1);
  // The address-0 answer comes 500 ms late, after the single 300 ms attempt has given up.
  S.Line.AddFault(Once(FaultKind::LateAnswer, 500));
  EXPECT_EQ(Exchange(S.Link, Frame, 300).Kind, Outcome::Timeout);
  // Polling the port's descriptor makes sure the late bytes are pending before the next exchange
  // starts.
  pollfd P{S.Link.Port().Fd(), POLLIN, 0};
  ASSERT_EQ(poll(&P, 1, 5000), 1) << "the late answer never came";

  std::string ToAddress1;
  S.Link.BuildShortFrame(1, ToAddress1);
  ASSERT_EQ(Exchange(S.Link, ToAddress1, 1500).Kind, Outcome::Answer);
  // Address 0x81 and the second device's value prove the stale address-0 bytes were dropped.
  EXPECT_EQ(S.Link.answer().Address, TArrayChar{0x81});
  EXPECT_EQ(S.Link.getIntFromAnswer(11, 3), 0x654321);
}

TEST_F(FrameLink, TracesProduceNoOutput) {
  // Both streams are captured around a normal exchange, so any trace output would show up.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const Result R = Exchange(S.Link, Frame, 1500);
  const std::string Out = testing::internal::GetCapturedStdout();
  const std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(R.Kind, Outcome::Answer);
  EXPECT_EQ(Out + Err, "");
}

// --- decoders, on bytes patched into a command-0 answer at Data[11..14] ---

class Decoders : public FrameLink {
 protected:
  Decoders() { S.Link.SetNumberOfAttempts(1); }
  void Receive(const std::string& Patch) {
    // The patch goes into the command-0 answer at payload offset 8, and the decoders below read it
    // at index 10.
    sim::Fault F = Once(FaultKind::PatchPayload, 8);
    F.Bytes = Patch;
    S.Line.AddFault(F);
    ASSERT_EQ(Exchange(S.Link, Frame, 1500).Kind, Outcome::Answer);
  }
};

TEST_F(Decoders, IntegersAreBigEndian) {
  Receive(Bytes({0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(S.Link.getIntFromAnswer(10, 3), 66051);
  EXPECT_EQ(S.Link.getIntFromAnswer(10, 1), 1);
  Receive(Bytes({0xFF, 0xFF, 0xFF, 0xFB}));
  EXPECT_EQ(S.Link.getIntFromAnswer(10, 4), -5) << "four bytes are a signed number";
  // Fewer than four bytes read as unsigned: FF FF gives 65535, not -1.
  EXPECT_EQ(S.Link.getIntFromAnswer(10, 2), 0xFFFF);
}

TEST_F(Decoders, ReadsBeyondTheAnswerAreInconsistentWhereverTheyStart) {
  Receive(Bytes({0x01, 0x02, 0x03, 0x04}));
  // Size - 3 overruns the end by one byte and Size starts past it; UINT_MAX - 2 plus 4 would wrap
  // to 1 in unsigned arithmetic.
  const unsigned Size = static_cast<unsigned>(S.Link.answer().Data.size());
  // An index near the top of its type must not wrap round to a small one.
  for (const unsigned Index : {Size - 3, Size, UINT_MAX - 2, UINT_MAX}) {
    EXPECT_THROW(S.Link.getIntFromAnswer(Index, 4), EInconsistentException) << Index;
    EXPECT_THROW(S.Link.getSingleFromAnswer(Index), EInconsistentException) << Index;
  }
  EXPECT_NO_THROW(S.Link.getIntFromAnswer(Size - 4, 4)) << "the last four bytes are in range";
}

TEST_F(Decoders, FloatsAndTheDevicesNotANumberPattern) {
  Receive(Bytes({0x40, 0x49, 0x0F, 0xDB}));
  // 40 49 0F DB is the single closest to pi.
  EXPECT_FLOAT_EQ(S.Link.getSingleFromAnswer(10), 3.1415927f);
  // An IEEE not-a-number, but not the device's pattern: converted unchanged.
  Receive(Bytes({0x7F, 0x8F, 0x00, 0x00}));
  EXPECT_TRUE(std::isnan(S.Link.getSingleFromAnswer(10)));
  Receive(Bytes({0x7F, 0x80, 0x00, 0x00}));
  EXPECT_TRUE(std::isinf(S.Link.getSingleFromAnswer(10)));

  // Only this pattern raises a conversion error; the other NaN above converts.
  Receive(Bytes({0x7F, 0xA0, 0x00, 0x00}));
  try {
    S.Link.getSingleFromAnswer(10);
    ADD_FAILURE() << "no conversion error";
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "Not a Number");
  }
  EXPECT_EQ(S.Link.getIntFromAnswer(2, 1), 254) << "the answer stays valid";
}

TEST_F(Decoders, NeverReadBeyondTheData) {
  // The limits follow the answer's actual size: a float needs four bytes from its start, and a
  // two-byte integer cannot begin at the last byte.
  Receive(Bytes({0x01}));
  const unsigned Size = static_cast<unsigned>(S.Link.answer().Data.size());
  EXPECT_THROW(S.Link.getSingleFromAnswer(Size - 3), EInconsistentException);
  EXPECT_THROW(S.Link.getIntFromAnswer(Size - 1, 2), EInconsistentException);
  EXPECT_NO_THROW(S.Link.getSingleFromAnswer(Size - 4));
}

// --- cancelling ---

TEST_F(FrameLink, CancelEndsAWaitAtOnceAndStartsNoFurtherExchangeUntilCleared) {
  // Without Once the fault stays until ClearFaults, so every attempt is silent.
  sim::Fault Silent;
  Silent.Kind = FaultKind::Silence;  // until cleared
  S.Line.AddFault(Silent);
  std::promise<void> Waiting;
  bool Signalled = false;
  // The hook runs whenever the link starts to wait; the flag lets the promise fire once, since a
  // second set_value would throw std::future_error.
  S.Link.WaitHook = [&] {
    if (!Signalled) Waiting.set_value();
    Signalled = true;
  };
  // The closer cancels from another thread, only once the link is known to be waiting.
  std::thread Closer([&] {
    Waiting.get_future().wait();
    S.Link.Cancel();
  });
  // Without the cancel this would wait 3 x 60 s.
  const Result R = Exchange(S.Link, Frame, 60000);
  Closer.join();
  EXPECT_EQ(R.Kind, Outcome::Timeout);
  // One request only: the cancel also ended the remaining attempts.
  EXPECT_EQ(S.Line.RequestCount(), 1u);
  EXPECT_TRUE(S.Link.Cancelled());

  // The device would answer now, yet the cancelled link raises the time-out without sending, and
  // SearchDevice asks the sender nothing.
  S.Line.ClearFaults();
  EXPECT_EQ(Exchange(S.Link, Frame, 60000).Kind, Outcome::Timeout);
  RecordingSender Sender;
  EXPECT_THROW(S.Link.SearchDevice(&Sender), ETimeoutException);
  EXPECT_TRUE(Sender.Questions.empty());
  EXPECT_EQ(S.Line.RequestCount(), 1u);

  // Cleared, the link exchanges again, and its waits wait again.
  S.Link.ClearCancel();
  EXPECT_FALSE(S.Link.Cancelled());
  EXPECT_EQ(Exchange(S.Link, Frame, 60000).Kind, Outcome::Answer);
  S.Line.AddFault(Silent);
  // With no hook and a silent device, three attempts of 300 ms must take at least 900 ms, so after
  // clearing, waits run their full time.
  S.Link.WaitHook = nullptr;
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange(S.Link, Frame, 300).Kind, Outcome::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(3 * 300));
}

}  // namespace
