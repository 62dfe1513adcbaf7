// The Life List jobs: the scan of polling addresses 0 to 15 and the refresh of the devices found.

#include <cstring>
#include <string>

#include "hart/UComportHART.h"
#include "worker/UThreadVeltrano.h"

namespace {

// What a value shows when its command's answer carried none.
constexpr float kNoValue = 4294967296.0f;

const char kNotANumber[] = "Not a Number";

// Forgets the device a row has addressed, however the row ends: after a Life List job no device
// is addressed, so the main window stays disabled until the user selects one.
class TForgetDevice {
 public:
  explicit TForgetDevice(TComportHART& Link) : FLink(Link) {}
  ~TForgetDevice() { FLink.ClearDeviceAddress(); }
  TForgetDevice(const TForgetDevice&) = delete;
  TForgetDevice& operator=(const TForgetDevice&) = delete;

 private:
  TComportHART& FLink;
};

// Runs Read, which may fail with the not-a-number conversion error; then Text is "NaN".
template <typename F>
void ReadOrNaN(std::string& Text, F&& Read) {
  try {
    Text = Read();
  } catch (const EConvertError& E) {
    if (std::strcmp(E.what(), kNotANumber) != 0) throw;
    Text = "NaN";
  }
}

}  // namespace

// --- Scan ----------------------------------------------------------------------------------------

void TThreadVeltrano::JobScanLifeList() {
  if (!OnLifeListAnswer) return;
  for (uint8_t Address = 0; Address <= 15; ++Address) {
    CheckTerminated();
    TLifeListAnswer Row;
    Row.PollingAddress = Address;
    SetScanRow(static_cast<int8_t>(Address + 1));
    ScanAddress(Address, Row);
    Row.Last = FAborted || Address == 15;
    DeliverLifeListRow(Row);
    CheckAborted();
  }
}

void TThreadVeltrano::ScanAddress(uint8_t Address, TLifeListAnswer& Row) {
  TForgetDevice Forget(*FComportHART);
  try {
    TDeviceIdentity Identity;
    FComportHART->PollAddress(Address, Identity);
    Row.ManufacturerId = Identity.ManufacturerId;
    Row.DeviceType = Identity.DeviceType;
    Row.DeviceId = Identity.DeviceId;
    ReadLifeListValues(Row);
  } catch (const EInconsistentException&) {
    Row.Inconsistent = true;
  } catch (const ETimeoutException&) {
    // No device at this address, or it fell silent: the row keeps what it got.
  } catch (const ENoTalvorDeviceException&) {
    // Another maker's device while only supported devices are allowed: an empty row.
  }
}

// Tag, primary value and percent of range of the addressed device, and the last status.
void TThreadVeltrano::ReadLifeListValues(TLifeListAnswer& Row) {
  TComportHART& Link = *FComportHART;
  std::string Descriptor;
  TDate Date{};
  Link.ReadTagDescriptorDate(Row.Tag, Descriptor, Date);
  ReadOrNaN(Row.PVText, [&Link] {
    float PV = kNoValue;
    std::string Unit;
    Link.ReadPrimaryValue(PV, Unit);
    return FloatText(PV) + " " + Unit;
  });
  ReadOrNaN(Row.PercentText, [&Link] {
    float Current = kNoValue, Percent = kNoValue;
    Link.ReadLoopCurrentAndPercent(Current, Percent);
    return FloatText(Percent);
  });
  Row.Status = Link.FDeviceStatus;
}

// --- Refresh -------------------------------------------------------------------------------------

void TThreadVeltrano::JobRefreshLifeList() {
  if (!OnLifeListAnswer) return;
  for (uint8_t Address = 0; Address <= 15; ++Address) {
    CheckTerminated();
    SetScanRow(static_cast<int8_t>(Address + 1));
    TLifeListAnswer& Entry = FLifeList[Address];
    if (Entry.DeviceType == 0 || Entry.DeviceId == 0) {
      // No device known here: no exchange; the last address still ends the run.
      if (Address == 15) {
        Entry.Last = true;
        DeliverLifeListRow(Entry);
      }
      continue;
    }
    RefreshEntry(Entry);
    Entry.Last = FAborted || Address == 15;
    DeliverLifeListRow(Entry);
    CheckAborted();
  }
}

// Addresses the listed device by its long address, without command 0, and reads its values.
void TThreadVeltrano::RefreshEntry(TLifeListAnswer& Entry) {
  TComportHART& Link = *FComportHART;
  TForgetDevice Forget(Link);
  try {
    Link.SetDeviceType(Entry.DeviceType);
    Link.FDeviceId = Entry.DeviceId;
    Link.FManufacturerId = Entry.ManufacturerId;
    Link.BuildLongAddress();
    ReadLifeListValues(Entry);
  } catch (const EInconsistentException&) {
    Entry.Inconsistent = true;
  } catch (const ETimeoutException&) {
    // A device that vanished keeps its last values.
  }
}

void TThreadVeltrano::DeliverLifeListRow(const TLifeListAnswer& Row) {
  Synchronize([&] {
    if (!Terminated()) OnLifeListAnswer(Row);
  });
}
