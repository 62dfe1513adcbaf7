// The Direct Command job: one raw frame to the device and its answer, byte by byte.

#include <cstddef>
#include <string>

#include "hart/UComportHART.h"
#include "hart/UUtilZahlensystem.h"
#include "ui/UFormDirectCommand.h"
#include "worker/UThreadVeltrano.h"

namespace {

constexpr unsigned kDirectCommandTimeoutMs = 1200;

// Each byte from From on as two hexadecimal digits followed by a blank.
std::string SpacedHex(const TArrayChar& Bytes, size_t From = 0) {
  return BytesToSpacedHex(
      std::string(Bytes.begin() + static_cast<std::ptrdiff_t>(From), Bytes.end()));
}

}  // namespace

void TThreadVeltrano::JobDirectCommand() {
  CheckTerminated();
  ShowProgress("Direct Command");
  THARTFrame Answer;
  // The link refuses an answer without both status bytes, so Data[0] and Data[1] exist here.
  FComportHART->DirectCommand(FDirectFrame, kDirectCommandTimeoutMs, Answer);
  TFormDirectCommand& Form = *FormDirectCommand;
  SetText(Form.EditReceiveCommandDec, std::to_string(Answer.Command));
  SetText(Form.EditReceiveAddress, SpacedHex(Answer.Address));
  SetEditText(Form.MemoReceiveData, SpacedHex(Answer.Data, 2));
  SetText(Form.EditResponseCode, ByteToHex(Answer.Data[0]));
  SetText(Form.EditDeviceStatus, ByteToHex(Answer.Data[1]));
  SetText(Form.EditReceiveCheckSum, ByteToHex(Answer.Checksum));
}
