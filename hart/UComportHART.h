#pragma once
// The HART primary master: addressing, device search, status evaluation and the command methods.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "hart/UComportHARTBasis.h"
#include "hart/UHARTTypes.h"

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
  // Each method sends one request in a long frame, decodes the answer only when its byte count is
  // the command's own, and reports the status; the writing ones also raise OnDataWritten.

  // Universal commands.
  void ReadConfigurationChangeCounter(uint16_t& Counter);
  void ReadUniqueIdentifier();
  void ReadPrimaryValue(float& Value, std::string& UnitText);
  void ReadLoopCurrentAndPercent(float& Current, float& Percent);
  void WritePollingAddress(int32_t& Address, bool& LoopCurrentMode);
  void ReadPollingAddress(int32_t& Address, bool& LoopCurrentMode);
  void ReadMessage(std::string& Message);
  void ReadTagDescriptorDate(std::string& Tag, std::string& Descriptor, TDate& Date);
  void ReadPVLimits(std::string& UnitText, float& UpperLimit, float& LowerLimit);
  void ReadDeviceInformation(uint8_t& AlarmSelection, float& UpperRangeValue,
                             float& LowerRangeValue, std::string& RangeUnitText);
  void ReadFinalAssemblyNumber(int32_t& Number);
  void WriteMessage(std::string& Message);
  void WriteTagDescriptorDate(std::string& Tag, std::string& Descriptor, TDate& Date);
  void WriteFinalAssemblyNumber(int32_t& Number);
  void WriteFinalAssemblyNumberVar(int32_t& Number);
  void ReadLongTag(std::string& LongTag);
  void WriteLongTag(std::string& LongTag);
  void ResetConfigurationChangedFlag(uint16_t& Counter);

  // Common-practice commands.
  void ReadDeviceVariables(TDeviceVariable& DV0, TDeviceVariable& DV1, TDeviceVariable& DV2,
                           TDeviceVariable& DV3);
  void WritePVRanges(std::string& UnitText, float& UpperRangeValue, float& LowerRangeValue);
  void SetUpperRange();
  void SetLowerRange();
  void EnterExitFixedCurrentMode(float& Current);  // -1.0 when no fixed current was confirmed
  void TrimLoopCurrentZero(float& Current);
  void TrimLoopCurrentGain(float& Current);
  void ReadDynamicVariableAssignments(uint8_t& PV, uint8_t& SV, uint8_t& TV, uint8_t& QV);
  void WriteDynamicVariableAssignments(uint8_t& PV, uint8_t& SV, uint8_t& TV, uint8_t& QV);
  void WriteDeviceVariableUnits(uint8_t DeviceVariable, std::string& UnitText);
  void ReadDampingValue(uint8_t DeviceVariable, float& Damping);
  void WriteDampingValue(uint8_t DeviceVariable, float& Damping);

  // The maker's own commands.
  void StoreFactoryDefaults(uint32_t Value);
  void RestoreFactoryDefaults();
  void WriteProtectionMode(uint16_t Passcode, bool& Protected);
  void ReadProtectionMode(bool& Protected);
  void WriteAlarmSelection(uint8_t& Selection);
  void ChangePasscode(uint16_t OldPasscode, uint16_t NewPasscode);
  void WriteDeviceVariableOffset(uint8_t DeviceVariable, std::string& UnitText, float& Offset);
  void ReadDeviceVariableOffset(uint8_t DeviceVariable, std::string& UnitText, float& Offset);
  void ReadDiagnosticsData(TDiagnosticsData& Data);
  void ReadFirmwareVersion(TFirmware& Firmware);
  void WriteDeviceVariableEnable(uint8_t DeviceVariable, uint8_t Enable);
  // Enable codes of device variables 0..3: 1 enabled, 0 disabled, 250 not present.
  std::array<uint8_t, 4> ReadDeviceVariableEnable();

  // Read a group, replace one field, write the group back (two exchanges, one notification).
  void ChangePollingAddress(int32_t& Address);
  void ChangeLoopCurrentMode(bool& LoopCurrentMode);
  void ChangeTagOrDescriptor(std::string& Text, bool IsTag);
  void ChangeDate(TDate& Date);

  // Sends Frame unchanged (no address needed) and reports the answer's status; no notification.
  void DirectCommand(const std::string& Frame, unsigned TimeoutMs, THARTFrame& Answer);

 private:
  void Exchange(uint8_t Command, const std::string& Data, unsigned TimeoutMs);
  bool AnswerHas(unsigned ByteCount) const;
  uint8_t PayloadByte(unsigned K) const { return FAnswer.Data[K + 2]; }
  float PayloadSingle(unsigned K) const { return getSingleFromAnswer(K + 2); }
  int32_t PayloadInt(unsigned K, unsigned Count) const { return getIntFromAnswer(K + 2, Count); }
  std::string PayloadText(unsigned K, unsigned Count) const;
  TDate PayloadDate(unsigned K) const;
  void ReportStatus(const std::string& Operation);
  bool DecodeDeviceVariableEcho(uint8_t DeviceVariable, unsigned ByteCount,
                                const std::string& Message);
  bool TrySingle(unsigned K, float& Value) const;  // false for the not-a-number pattern
  // The reads of the composites; true when the group's values were decoded.
  bool TryReadPollingAddress(int32_t& Address, bool& LoopCurrentMode);
  bool TryReadTagDescriptorDate(std::string& Tag, std::string& Descriptor, TDate& Date);

 public:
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
  TComportHART();  // without a serial port: see TComportHARTBasis::TransmitAndCollect
  void DoDataWritten();

 private:
  static void BuildFloatKeyChars();
  bool IdentifyAnswer();
  void StoreRevisions();
  void AcceptDevice();
};
