#pragma once
// The HART primary master: addressing, device search, status evaluation and the command methods.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "hart/UComportHARTBasis.h"

// The maker's manufacturer code (fits the 6-bit manufacturer field of the long address).
constexpr uint8_t kTalvorManufacturerCode = 0x2A;

// The HART link's exception for a polled device of another maker lives in hart/Exceptions.h.

struct TDeviceIdentity {
  uint16_t ManufacturerId = 0;
  uint16_t DeviceType = 0;
  uint8_t UniversalRevision = 0;
  uint8_t DeviceRevision = 0;
  uint8_t SoftwareRevision = 0;
  uint8_t HardwareRevision = 0;
  uint32_t DeviceId = 0;
};

struct TDeviceStatus {
  uint8_t Command = 0;
  std::string Description;
  uint8_t FieldDeviceStatus = 0;
  bool CommError = false;
  uint8_t ResponseCode = 0;
  bool HARTParameterError = false;
  bool TransmitterParameterError = false;
  bool MeasurementError = false;
  bool ErrorCounterError = false;
  bool LowVoltageError = false;
  bool DryWarning = false;
};

class TComportHART;
using TDeviceStatusEvent = std::function<void(TComportHART& Sender, TDeviceStatus Status)>;
using TNotifyEvent = std::function<void(TComportHART& Sender)>;

// What the search needs from its caller (the worker): progress texts and the address-0 question.
class ISearchSender {
 public:
  virtual ~ISearchSender() = default;
  // Shows Text as the current progress text; returns once it is shown.
  virtual void ShowProgress(const std::string& Text) = 0;
  // The three-way question: 1 search address 0 again, 2 scan 1..15, 0 cancel.
  virtual uint8_t AskUser(const std::string& Text) = 0;
};

// The keys the float fields accept; built when the link is created.
extern std::set<char> FloatKeyChars;

class TComportHART : public TComportHARTBasis {
 public:
  explicit TComportHART(const std::string& DevicePath);

  void BuildShortFrame(uint8_t PollingAddress, std::string& Frame) const;
  void BuildLongAddress();
  void BuildLongFrame(const std::string& Request, std::string& Frame) const;
  bool NoDeviceAddressed() const { return FAddress.empty(); }
  void ClearDeviceAddress() { FAddress.clear(); }

  // Sender may be null: then no progress texts and no question.
  bool SearchDevice(ISearchSender* Sender);
  bool ConnectDevice(ISearchSender* Sender);
  void PollAddress(uint8_t PollingAddress, TDeviceIdentity& Identity);
  void SetDeviceType(uint16_t Value) { FDeviceType = Value; }
  void SetDeviceFamily(uint8_t Value) { FDeviceFamily = Value; }

  void SetDeviceStatus(uint8_t FirstStatus, uint8_t FieldDeviceStatus, uint8_t Command,
                       const std::string& Operation);
  void ReadAdditionalDeviceStatus(bool& HARTParameterError, bool& TransmitterParameterError,
                                  bool& MeasurementError, bool& ErrorCounterError,
                                  bool& LowVoltageError, bool& DryWarning);
  void ResponseCodeText(uint16_t Command, std::string& Text) const;

  // Command methods (universal, common practice, device specific, composites, direct command).
  // -- command methods begin --
  // -- command methods end --
  // -- units and names begin --
  std::string UnitCodeToText(uint16_t Code) const;
  uint16_t UnitTextToCode(const std::string& Text) const;
  // Long false: "DV0".."DV3" for every family; Long true: the family's mapping text.
  std::string DeviceVariableMappingText(uint8_t Code, bool Long) const;
  std::string DeviceVariableName(uint8_t Code, bool Short) const;
  // Accepts the short mapping texts in any letter case: 0..3 or 250.
  uint8_t DeviceVariableCodeFromText(const std::string& Text) const;
  // -- units and names end --

  TDeviceStatusEvent OnDeviceStatus;
  TNotifyEvent OnDataWritten;

  uint32_t FDeviceId = 0;
  unsigned FPreambleCount = 5;
  bool FIsMaster = true;
  std::string FAddress;
  unsigned FAddressXor = 0;
  uint16_t FManufacturerId = 0;
  uint16_t FDeviceType = 0;
  TDeviceStatus FDeviceStatus;
  uint8_t FPollingAddress = 0;
  bool FOnlySupportedDevices = true;
  uint8_t FDeviceFamily = 0;
  unsigned FUniversalRevision = 0;
  unsigned FDeviceRevision = 0;
  unsigned FSoftwareRevision = 0;
  unsigned FHardwareRevision = 0;

 protected:
  void DoDataWritten();
};
