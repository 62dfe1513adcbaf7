#pragma once
// The HART frame link: sends one request frame, collects one answer, decides when it is complete
// or timed out, repeats the request, parses and checks the answer.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hart/Exceptions.h"

class TSerialPort;

using TArrayChar = std::vector<uint8_t>;

// One parsed answer.
struct THARTFrame {
  unsigned PreambleCount = 0;
  uint8_t Delimiter = 0;
  bool LongAddress = false;
  TArrayChar Address;
  int Command = -1;
  unsigned ByteCount = 0;
  TArrayChar Data;  // Data[0] response code, Data[1] field device status, then the payload
  uint8_t Checksum = 0;
};

class TComportHARTBasis {
 public:
  // Opens the port at DevicePath; the port's exception leaves the constructor.
  TComportHARTBasis(const std::string& DevicePath, int Baud);
  virtual ~TComportHARTBasis();
  TComportHARTBasis(const TComportHARTBasis&) = delete;
  TComportHARTBasis& operator=(const TComportHARTBasis&) = delete;

  // One exchange with up to FNumberOfAttempts transmissions.
  void SendAndReceive(const std::string& Frame, unsigned TimeoutMs, THARTFrame& Answer);
  void SendAndReceiveDefault(const std::string& Frame, THARTFrame& Answer);

  int32_t getIntFromAnswer(unsigned Index, unsigned Count) const;
  float getSingleFromAnswer(unsigned Index) const;  // EConvertError "Not a Number"
  void dumpAnswer() const;

  // Closes the serial port and opens DevicePath in its place (no exchange); the addressed device
  // and the settings stay. When the new port cannot be opened, its exception leaves and the link
  // stays without a port: exchanges then fail until a port has been opened.
  void ReopenPort(const std::string& DevicePath);
  // Closes the serial port; exchanges fail until a port has been opened again.
  void ClosePort();
  bool PortOpen() const { return FPort != nullptr; }
  // The open port's device has gone (EPortLost names the failures that tell so in an exchange).
  bool PortHungUp() const;

  // Ends any wait in progress (from any thread): the waiting attempt ends as a time-out, and no
  // later attempt is started until ClearCancel. Safe to call while another thread is inside
  // SendAndReceive.
  void Cancel();
  bool Cancelled() const { return FCancelled.load(); }
  // Lets exchanges run again after Cancel. For the thread that runs them, once no further Cancel
  // can come (one that came meanwhile would be lost).
  void ClearCancel();

  // Called at least every 50 ms while an exchange waits, when set. The application sets it for
  // exchanges that run in the user-interface thread so that windows keep painting.
  std::function<void()> WaitHook;

  const THARTFrame& answer() const { return FAnswer; }
  unsigned NumberOfAttempts() const { return FNumberOfAttempts; }
  void SetNumberOfAttempts(unsigned N) { FNumberOfAttempts = N; }
  unsigned DefaultTimeout() const { return FDefaultTimeout; }
  TSerialPort& Port() { return *FPort; }

 protected:
  // A link without a serial port: for a line that an override of TransmitAndCollect provides.
  TComportHARTBasis();

  using TClock = std::chrono::steady_clock;
  // One attempt on the line: sends Frame and keeps the answer's bytes (KeepBytes) until the answer
  // is complete (true) or Deadline passes without one (false).
  virtual bool TransmitAndCollect(const std::string& Frame, TClock::time_point Deadline);
  void KeepBytes(const uint8_t* Bytes, size_t Count);

  THARTFrame FAnswer;
  unsigned FDefaultTimeout = 900;
  unsigned FNumberOfAttempts = 3;

 private:
  // Implementation-defined members follow.
  enum class TAttemptEnd { DataReceived, Timeout };

  void ResetReceiveState();
  TAttemptEnd WaitForAnswer(TClock::time_point Deadline);
  bool ReceiveAvailable();
  size_t MissingFrameBytes() const;
  void ParseAnswer();
  void TraceRequest(const std::string& Frame) const;
  void CheckAnswerRange(unsigned Index, unsigned Count) const;

  std::unique_ptr<TSerialPort> FPort;
  std::atomic<bool> FCancelled{false};
  int FWakeFd = -1;       // eventfd that Cancel() signals
  TArrayChar FRawAnswer;  // bytes kept in the current attempt, from the first 0xFF on
  TAttemptEnd FLastEnd = TAttemptEnd::Timeout;
  void CreateWakeEvent();
};
