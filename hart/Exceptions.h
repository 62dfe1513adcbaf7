#pragma once
// The exception classes of the program. Every failure carries an English message text; the
// message box shows "\r" as a line break.

#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }

 private:
  std::string FMessage;
};

#define VELTRANO_EXCEPTION(Name)  \
  class Name : public Exception { \
   public:                        \
    using Exception::Exception;   \
  };

// No complete answer within the time-out of the last attempt.
VELTRANO_EXCEPTION(ETimeoutException)
// An answer that breaks the frame rules, or is not the answer a command expected.
VELTRANO_EXCEPTION(EInconsistentException)
// A polled device of another manufacturer while only supported devices are allowed.
VELTRANO_EXCEPTION(ENoTalvorDeviceException)
// A value that cannot be converted (among them the device's "Not a Number" float).
VELTRANO_EXCEPTION(EConvertError)
// The serial port is held by another program or another handle of this one.
VELTRANO_EXCEPTION(EAlreadyOpen)
// The system refuses the user access to the serial port's device node.
VELTRANO_EXCEPTION(EAccessDenied)
// The serial port failed under the program: the modem was unplugged or its port closed.
VELTRANO_EXCEPTION(EPortLost)
// The worker is terminating.
VELTRANO_EXCEPTION(ETerminateException)
// The user stopped a Life List job.
VELTRANO_EXCEPTION(EAbortException)

#undef VELTRANO_EXCEPTION
