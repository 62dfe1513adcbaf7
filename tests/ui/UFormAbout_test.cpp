/*
 * Tests the about window and two helpers beside it. GetFileVersion is checked against the running
 * test program and against copies whose version section objcopy rewrites, and DecodeJpeg is fed
 * the window's own pictures, cut data and junk. The window tests set the application display name
 * to pick a brand, then look at which logos, mail addresses and label positions follow. They also
 * check that the window sits in the screen's centre and that its word-wrapped trademark note fits
 * its label.
 */
#include "ui/UFormAbout.h"

#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextLayout>

#include "WindowTestMain.h"

namespace {

std::string Version(const QString& File, int Parts) {
  // Seeded with junk so that a call which leaves Text untouched cannot pass for a result.
  std::string Text = "junk";
  GetFileVersion(File.toStdString(), Parts, Text);
  return Text;
}

TEST(FileVersion, IsReadBackFromTheProgramFile) {
  const QString Self = QApplication::applicationFilePath();
  EXPECT_EQ(Version(Self, 3), VELTRANO_VERSION);
  const std::string Full = VELTRANO_VERSION;
  for (int Parts = 0; Parts < 3; ++Parts) {
    size_t End = 0;
    for (int I = 0; I <= Parts; ++I) End = Full.find('.', End + (I ? 1 : 0));
    EXPECT_EQ(Version(Self, Parts), Full.substr(0, End)) << Parts;
  }
  // A file that cannot be read reports -1.
  EXPECT_EQ(Version("/nonexistent/qem-veltrano", 3), "-1");

  QTemporaryDir Dir;
  const QString Text = Dir.filePath("notes.txt");
  QFile File(Text);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write("1.2.3.4 is no version resource");
  File.close();
  // A readable file whose plain text starts with a dotted number yields an empty string, not that
  // number.
  EXPECT_EQ(Version(Text, 3), "");
}

// The version lives in the file, not in the running code: a copy with another version reports it.
TEST(FileVersion, FollowsTheVersionStoredInTheFile) {
  const QString ObjCopy = QStandardPaths::findExecutable("objcopy");
  // The test needs objcopy to rewrite the version section in a copy of this program, so it is
  // skipped without it.
  if (ObjCopy.isEmpty()) GTEST_SKIP() << "no objcopy";
  QTemporaryDir Dir;
  const QString Copy = Dir.filePath("program"), Patch = Dir.filePath("version");
  QFile PatchFile(Patch);
  ASSERT_TRUE(PatchFile.open(QIODevice::WriteOnly));
  PatchFile.write(QByteArray("1.4.0.12", 9));
  PatchFile.close();
  // Each byte count includes the terminating zero. The first case is accepted whole, while only
  // three pieces, or a piece of 70000, give an empty version.
  struct Case {
    QByteArray Contents;
    std::string Expected;
  } Cases[] = {{QByteArray("1.4.0.12", 9), "1.4.0.12"},
               {QByteArray("1.4.0", 6), ""},
               {QByteArray("1.70000.0.1", 12), ""}};
  for (const Case& C : Cases) {
    ASSERT_TRUE(PatchFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    PatchFile.write(C.Contents);
    PatchFile.close();
    // The old copy is removed first so that each case reads a freshly written file.
    QFile::remove(Copy);
    ASSERT_EQ(QProcess::execute(ObjCopy, {"--update-section", ".veltrano_version=" + Patch,
                                          QApplication::applicationFilePath(), Copy}),
              0);
    EXPECT_EQ(Version(Copy, 3), C.Expected) << C.Contents.constData();
  }
}

TEST(Pictures, OurJpegPicturesDecodeWithLibjpeg) {
  struct Case {
    const char* Name;
    QSize Size;
  } Cases[] = {{":/pictures/LogoQem.jpg", {170, 35}}, {":/pictures/LogoHART.jpg", {175, 61}}};
  TFormAbout Form;  // registers the pictures
  for (const Case& C : Cases) {
    QFile File(C.Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly)) << C.Name;
    const QByteArray Data = File.readAll();
    const QImage Image = DecodeJpeg(Data);
    EXPECT_EQ(Image.size(), C.Size) << C.Name;
    EXPECT_GT(qGray(Image.pixel(C.Size.width() - 1, 0)), 240) << "white background";
    DecodeJpeg(Data.left(Data.size() / 2));  // a cut picture must not end the program
  }
  // Data that is no JPEG, or no data at all, gives a null image.
  EXPECT_TRUE(DecodeJpeg("not a picture").isNull());
  EXPECT_TRUE(DecodeJpeg(QByteArray()).isNull());
}

TEST(AboutWindow, ShowsTitleVersionTheBrandsLogoAndContacts) {
  struct Case {
    const char* Title;
    bool Talvor, Qem;
    const char* Mail;
    int MailLeft;
  } Cases[] = {{"Qem Veltrano", false, true, "mailto:info@qem.example", 210},
               {"Talvor Veltrano", true, false, "mailto:info@talvor.example", 242},
               {"Veltrano", false, false, "mailto:info@talvor.example", -1}};
  // The display name picks the brand: each case expects its own logos shown and its own mail
  // address, and the HART logo and all three pixmaps are present whatever the brand.
  for (const Case& C : Cases) {
    QApplication::setApplicationDisplayName(C.Title);
    TFormAbout Form;
    Form.show();
    EXPECT_EQ(Form.windowTitle(), "About...");
    EXPECT_EQ(Form.LabelProductName->text(), C.Title);
    EXPECT_EQ(Form.LabelVersion->text(), VELTRANO_VERSION);
    EXPECT_EQ(Form.ImageLogoTalvor->isVisible(), C.Talvor) << C.Title;
    EXPECT_EQ(Form.ImageLogoQem->isVisible(), C.Qem) << C.Title;
    EXPECT_TRUE(Form.ImageLogoHART->isVisible());
    EXPECT_FALSE(Form.ImageLogoHART->pixmap().isNull());
    EXPECT_FALSE(Form.ImageLogoQem->pixmap().isNull());
    EXPECT_FALSE(Form.ImageLogoTalvor->pixmap().isNull());
    EXPECT_TRUE(Form.LMDLabelMail->text().contains(C.Mail))
        << Form.LMDLabelMail->text().toStdString();
    EXPECT_TRUE(Form.LMDLabelWeb->text().contains(".example\"")) << C.Title;
    // -1 skips the mail label's position check for the plain title.
    if (C.MailLeft >= 0) {
      EXPECT_EQ(Form.LMDLabelMail->x(), C.MailLeft);
    }
    EXPECT_EQ(
        Form.LabelTrademark->text(),
        "HART\u00AE is a registered trademark of the HART\u00A0Communication\u00A0Foundation");
    // OK must close the window with Accepted.
    Form.ButtonOK->click();
    EXPECT_EQ(Form.result(), QDialog::Accepted);
  }
  // Leaves the display name as Qem Veltrano once the cases have changed it.
  QApplication::setApplicationDisplayName("Qem Veltrano");
}

// Centred on the screen, not on the main window; the trademark note fits and keeps the
// foundation's name on one line.
TEST(AboutWindow, IsCentredAndItsTrademarkNoteBreaksNoName) {
  // The main window sits near the top-left corner, so a form centred on it would miss the screen's
  // centre by far more than the 1 pixel allowed for rounding.
  QWidget Main;
  Main.setGeometry(10, 10, 300, 200);
  Main.show();
  TFormAbout Form(&Main);
  Form.show();
  const QPoint Offset = Form.frameGeometry().center() - Form.screen()->availableGeometry().center();
  EXPECT_LE(Offset.manhattanLength(), 1) << Offset.x() << "," << Offset.y();

  const QLabel* Note = Form.LabelTrademark;
  // Lays the note out as the word-wrapping label would, one line per contents width, to see where
  // it breaks.
  QTextLayout Layout(Note->text(), Note->font());
  QStringList Lines;
  Layout.beginLayout();
  for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
    // The width must be set before textStart and textLength can tell what the line holds.
    Line.setLineWidth(Note->contentsRect().width());
    Lines << Note->text().mid(Line.textStart(), Line.textLength());
  }
  Layout.endLayout();
  // The non-breaking spaces must keep the foundation's name together on the last line, and all
  // lines together must fit the label's height.
  EXPECT_TRUE(Lines.last().contains("HART\u00A0Communication\u00A0Foundation"))
      << Lines.join('|').toStdString();
  EXPECT_LE(Lines.size() * Note->fontMetrics().lineSpacing(), Note->contentsRect().height());
}

}  // namespace
