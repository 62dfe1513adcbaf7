// Every caption of the main window's tabs and of the Device Status window is shown whole for each
// device family: the family changes captions, hides controls and moves rows. The INI's domain
// shows one of the two buttons for the maker's own staff, and a write shows the warning beside
// the buttons.

#include <gmock/gmock.h>

#include <QDir>

#include "e2e/ProgramFixture.h"
#include "ui/CaptionCheck.h"

namespace e2e {
namespace {

struct DeviceCase {
  const char* Name;
  uint16_t DeviceType;
  uint8_t SoftwareRevision;  // below 3 on a MALVEN: the Diagnostics tab shows its hint
  const char* Domain;
};
void PrintTo(const DeviceCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CaptionsTest : public ProgramTest, public ::testing::WithParamInterface<DeviceCase> {
 protected:
  // The cut captions of Window. With VELTRANO_SCREENSHOTS set to a folder, the window is saved
  // there for a look.
  QStringList Cut(QWidget* Window, const QString& Name) {
    const QString Folder = qEnvironmentVariable("VELTRANO_SCREENSHOTS");
    if (!Folder.isEmpty())
      Window->grab().save(QDir(Folder).filePath(GetParam().Name + QStringLiteral("-") + Name));
    return captions::CutCaptions(Window);
  }
};

TEST_P(CaptionsTest, EveryTabAndTheDeviceStatusWindowShowTheirCaptionsWhole) {
  const DeviceCase& Case = GetParam();
  sim::DeviceConfig Config;
  Config.DeviceType = Case.DeviceType;
  Config.SoftwareRevision = Case.SoftwareRevision;
  AddDevice(Config);
  WriteIni(QByteArray("[Talvor]\r\ndomain=") + Case.Domain + "\r\n");
  Start();
  TFormMain& M = *FormMain;
  for (int Page = 0; Page < M.PageControl->count(); ++Page) {
    PickTab(Page);
    ASSERT_EQ(M.PageControl->currentIndex(), Page);
    const QString Tab = M.PageControl->tabText(Page).trimmed();
    EXPECT_THAT(Cut(FormMain, Tab + ".png"), ::testing::IsEmpty()) << Tab.toStdString();
  }

  PickTab(TFormMain::PageIdentification);
  Retype(M.EditMessage, "NEW FLOATS");
  Click(M.ButtonSave);
  ASSERT_TRUE(M.LabelUnplugWarning->isVisible());
  EXPECT_THAT(Cut(FormMain, "after-write.png"), ::testing::IsEmpty());

  FormDeviceStatus->show();
  QApplication::processEvents();
  EXPECT_THAT(Cut(FormDeviceStatus, "device-status.png"), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Devices, CaptionsTest,
                         ::testing::Values(DeviceCase{"Malven", 128, 3, "dev"},
                                           DeviceCase{"MalvenFirmware2", 128, 2, ""},
                                           DeviceCase{"Pestravo", 129, 3, "prod"},
                                           DeviceCase{"OtherType", 5, 3, ""}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace e2e
