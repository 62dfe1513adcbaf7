// The maintenance jobs: loop test, leaving the fixed current, D/A trim, factory defaults.

#include <string>

#include "hart/UComportHART.h"
#include "ui/UFormLoopTest.h"
#include "worker/UFloatText.h"
#include "worker/UThreadVeltrano.h"

namespace {

const char kNotANumber[] = "Not a Number";

bool IsNotANumber(const EConvertError& E) { return E.Message() == kNotANumber; }

// Without the blanks and control characters around it.
std::string Trimmed(const std::string& Text) {
  const auto Blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  size_t First = 0, Last = Text.size();
  while (First < Last && Blank(Text[First])) ++First;
  while (Last > First && Blank(Text[Last - 1])) --Last;
  return Text.substr(First, Last - First);
}

}  // namespace

struct TThreadVeltrano::TTrimStep {
  const char* Prompt;
  const char* Default;
  const char* Question;
  void (TComportHART::*Trim)(float& Current);
};

// --- Fixed loop current --------------------------------------------------------------------------

float TThreadVeltrano::FixLoopCurrent(float Current) {
  const bool Leaving = Current == 0.0f;
  // Set before the request: a lost answer may still have fixed the current.
  if (!Leaving) FCurrentFixed = true;
  FComportHART->EnterExitFixedCurrentMode(Current);
  if (Leaving) FCurrentFixed = false;
  return Current;
}

void TThreadVeltrano::LeaveFixedCurrentMode() {
  try {
    FixLoopCurrent(0.0f);
  } catch (const EConvertError& E) {
    if (!IsNotANumber(E)) throw;
    // The device answered; only its echo is unreadable.
    FCurrentFixed = false;
    ShowProgress("Exit Loop Test -> Error (NaN)");
  }
}

void TThreadVeltrano::ReleaseHeldCurrent() noexcept {
  if (!FCurrentFixed || !FComportHART) return;
  try {
    // The close cancelled the link to end the job's exchange; this one is the exit's own.
    FComportHART->ClearCancel();
    FComportHART->SetNumberOfAttempts(1);
    float Current = 0.0f;
    FComportHART->EnterExitFixedCurrentMode(Current);
  } catch (...) {
    // The status of this last exchange has no window left to go to.
  }
}

// --- Loop test -----------------------------------------------------------------------------------

void TThreadVeltrano::JobLoopTest() {
  CheckTerminated();
  QObject* FixedAt = FormLoopTest->EditFixedAt;
  const std::string Text = Trimmed(GetComboText(FormLoopTest->ComboBoxLoopTest));
  if (Text.empty()) throw Exception("Loop Test value is empty.");
  float Current = 0.0f;
  if (!TextToFloat(Text, Current))
    throw Exception("Loop Test value is a invalid floating-point number (IEEE 754).");
  ShowProgress("Setting Loop");
  try {
    Current = FixLoopCurrent(Current);
  } catch (const EConvertError& E) {
    if (!IsNotANumber(E)) throw;
    SetText(FixedAt, "Error (NaN)");
    return;
  }
  SetText(FixedAt, Current == -1.0f ? std::string("Error") : FixedText(Current, 3));
}

void TThreadVeltrano::JobLeaveFixedCurrentMode() {
  CheckTerminated();
  LeaveFixedCurrentMode();
}

// --- D/A trim ------------------------------------------------------------------------------------

void TThreadVeltrano::JobDATrim() {
  CheckTerminated();
  FRefreshAllowed = false;
  static const TTrimStep Zero{
      "Enter reference meter value (4mA):", "4",
      "The 4mA calibration has been adjusted to the entered meter reading.\rDoes the reference "
      "meter show 4mA now?",
      &TComportHART::TrimLoopCurrentZero};
  static const TTrimStep Gain{
      "Enter reference meter value (20 mA):", "20",
      "The 20mA calibration has been adjusted to the entered meter reading.\rDoes the reference "
      "meter show 20mA now?",
      &TComportHART::TrimLoopCurrentGain};
  for (const auto& [Current, Step] : {std::pair{4.0f, &Zero}, std::pair{20.0f, &Gain}}) {
    const float Echo = FixLoopCurrent(Current);
    ShowProgress("Analog output has been set to " + FixedText(Echo, 3) + "mA");
    if (!TrimUntilConfirmed(*Step)) return;
  }
  LeaveFixedCurrentMode();
}

bool TThreadVeltrano::TrimUntilConfirmed(const TTrimStep& Step) {
  for (;;) {
    CheckTerminated();
    std::string Text;
    if (!InputValue(Step.Prompt, Step.Default, Text)) {
      LeaveFixedCurrentMode();
      return false;
    }
    try {
      float Reading = 0.0f;
      if (!TextToFloat(Text, Reading)) throw EConvertError("'" + Text + "' is no number");
      (FComportHART.get()->*Step.Trim)(Reading);
    } catch (const ETerminateException&) {
      throw;
    } catch (...) {
      // Whatever went wrong, the loop is not left fixed; a failure to leave is reported instead.
      LeaveFixedCurrentMode();
      throw Exception(
          "Value is a invalid floating-point number (IEEE 754).\r\rTranaction will be terminated.");
    }
    if (Confirm(Step.Question) == mrYes) return true;
  }
}

// --- Factory defaults ----------------------------------------------------------------------------

void TThreadVeltrano::JobRestoreFactoryDefaults() {
  CheckTerminated();
  ShowProgress("Restore Factory Defaults");
  FComportHART->RestoreFactoryDefaults();
  JobIdentifyAndReadAll();
}
