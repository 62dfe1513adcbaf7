/*
 * Builds the About window and reads the program's version back out of its own executable. The
 * version string sits in a named ELF section; GetFileVersion walks the file's 64-bit section
 * headers to it, parses four dotted numbers and formats as many as asked. Logos come from Qt
 * resources, JPEG data through libjpeg and the rest through Qt. FormCreate ends construction and
 * picks the logo, contact links and mail label position from the display name.
 */
#include "ui/UFormAbout.h"

#include <elf.h>
#include <jpeglib.h>

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <vector>

// The version resource: the four-part version in a section of its own, which GetFileVersion finds
// in the program file.
[[gnu::used, gnu::section(".veltrano_version")]] extern const char VeltranoVersionResource[] =
    VELTRANO_VERSION;

namespace {

const char* const kVersionSection = ".veltrano_version";

template <typename T>
bool ReadAt(std::ifstream& File, uint64_t Offset, T* Target, size_t Count = 1) {
  // Each read seeks first, so reads may come in any order; once a read fails the stream stays
  // failed and every later call returns false.
  File.seekg(static_cast<std::streamoff>(Offset));
  File.read(reinterpret_cast<char*>(Target), static_cast<std::streamsize>(sizeof(T) * Count));
  return static_cast<bool>(File);
}

// The contents of the version section of an ELF file; empty when there is none.
std::string VersionSection(const std::string& FileName) {
  std::ifstream File(FileName, std::ios::binary);
  Elf64_Ehdr Header;
  // Only 64-bit ELF files with section headers of the expected size and a name-table index inside
  // the table are searched; anything else, including a short or unreadable file, yields no
  // version.
  if (!ReadAt(File, 0, &Header) || std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0 ||
      Header.e_ident[EI_CLASS] != ELFCLASS64 || Header.e_shentsize != sizeof(Elf64_Shdr) ||
      Header.e_shstrndx >= Header.e_shnum)
    return {};
  std::vector<Elf64_Shdr> Sections(Header.e_shnum);
  if (!ReadAt(File, Header.e_shoff, Sections.data(), Sections.size())) return {};
  const Elf64_Shdr& Names = Sections[Header.e_shstrndx];
  const size_t NameSize = std::strlen(kVersionSection) + 1;
  for (const Elf64_Shdr& Section : Sections) {
    // Names are read with their terminator, so a longer name with the same start fails the
    // comparison; names whose read would pass the name table's end are skipped.
    if (Section.sh_type == SHT_NOBITS || Section.sh_name + NameSize > Names.sh_size) continue;
    std::string Name(NameSize, '\0');
    if (!ReadAt(File, Names.sh_offset + Section.sh_name, Name.data(), NameSize) ||
        std::strcmp(Name.c_str(), kVersionSection) != 0 || Section.sh_size > 64)
      continue;
    std::string Contents(Section.sh_size, '\0');
    if (!ReadAt(File, Section.sh_offset, Contents.data(), Contents.size())) return {};
    return Contents.substr(0, Contents.find('\0'));
  }
  return {};
}

// Four 16-bit numbers separated by points; false for anything else.
bool ParseVersion(const std::string& Text, unsigned (&Numbers)[4]) {
  size_t Start = 0;
  for (int I = 0; I < 4; ++I) {
    const size_t End = I < 3 ? Text.find('.', Start) : Text.size();
    // Each part needs one to five digits and, except the last, a following point: "1.2.3" fails
    // when no point follows its third part, and "1.2.3.4.5" fails because the last part holds a
    // point.
    if (End == std::string::npos || End == Start || End - Start > 5) return false;
    Numbers[I] = 0;
    for (size_t P = Start; P < End; ++P) {
      if (Text[P] < '0' || Text[P] > '9') return false;
      Numbers[I] = Numbers[I] * 10 + unsigned(Text[P] - '0');
    }
    if (Numbers[I] > 0xFFFF) return false;
    Start = End + 1;
  }
  return true;
}

struct TJpegError {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
};

// libjpeg's own error exit ends the process; this one returns to the decoder instead.
[[noreturn]] void JpegErrorExit(j_common_ptr Info) {
  std::longjmp(reinterpret_cast<TJpegError*>(Info->err)->Jump, 1);
}

// Only plain C objects live in this frame, so the jump back from libjpeg skips no destructor.
bool DecodeJpegInto(const QByteArray& Data, QImage& Image) {
  jpeg_decompress_struct Info;
  TJpegError Error;
  Info.err = jpeg_std_error(&Error.Manager);
  Error.Manager.error_exit = JpegErrorExit;
  // setjmp returns 0 on the first pass; a libjpeg error jumps back here with 1, and the decoder is
  // released before failure is reported.
  if (setjmp(Error.Jump)) {
    jpeg_destroy_decompress(&Info);
    return false;
  }
  jpeg_create_decompress(&Info);
  jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Data.constData()),
               static_cast<unsigned long>(Data.size()));
  jpeg_read_header(&Info, TRUE);
  // RGB output gives three bytes per pixel, matching Format_RGB888, so each decoded row can be
  // written straight into the image's scan line.
  Info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&Info);
  Image = QImage(int(Info.output_width), int(Info.output_height), QImage::Format_RGB888);
  while (Info.output_scanline < Info.output_height) {
    JSAMPROW Row = Image.scanLine(int(Info.output_scanline));
    jpeg_read_scanlines(&Info, &Row, 1);
  }
  jpeg_finish_decompress(&Info);
  jpeg_destroy_decompress(&Info);
  return true;
}

QPixmap Picture(const QString& Name) {
  QFile File(QStringLiteral(":/pictures/") + Name);
  if (!File.open(QIODevice::ReadOnly)) return {};
  const QByteArray Data = File.readAll();
  // Names ending in ".jpg" go through libjpeg, the rest through Qt's image readers; a missing
  // resource gives a null pixmap.
  return QPixmap::fromImage(Name.endsWith(QLatin1String(".jpg")) ? DecodeJpeg(Data)
                                                                 : QImage::fromData(Data));
}

QString Link(const QString& Target, const QString& Text) {
  return QStringLiteral("<a href=\"%1\">%2</a>").arg(Target, Text);
}

}  // namespace

void GetFileVersion(const std::string& FileName, int Parts, std::string& Version) {
  // A missing file is told apart from a file without a version: "-1" against empty text.
  if (!QFile::exists(QString::fromStdString(FileName))) {
    Version = "-1";
    return;
  }
  Version.clear();
  unsigned Numbers[4];
  if (!ParseVersion(VersionSection(FileName), Numbers)) return;
  Version = std::to_string(Numbers[0]);
  for (int I = 1; I <= Parts && I < 4; ++I) Version += "." + std::to_string(Numbers[I]);
}

QImage DecodeJpeg(const QByteArray& Data) {
  QImage Image;
  if (!DecodeJpegInto(Data, Image)) return QImage();
  return Image;
}

static void InitPictures() { Q_INIT_RESOURCE(UFormAbout); }

TFormAbout::TFormAbout(QWidget* Parent) : QDialog(Parent) {
  InitPictures();
  setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Rich text with external links lets the contact links open in the system's browser or mail
  // program.
  for (QLabel* Label : {LMDLabelWeb, LMDLabelMail}) {
    Label->setTextFormat(Qt::RichText);
    Label->setOpenExternalLinks(true);
  }
  ImageLogoTalvor->setPixmap(Picture(QStringLiteral("LogoTalvor.bmp")));
  ImageLogoQem->setPixmap(Picture(QStringLiteral("LogoQem.jpg")));
  ImageLogoHART->setPixmap(Picture(QStringLiteral("LogoHART.jpg")));
  ShowContacts(QStringLiteral("www.talvor.example"), QStringLiteral("info@talvor.example"),
               LMDLabelMail->x());
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  FormCreate();
}

void TFormAbout::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Centred on the screen, frame included; left alone, Qt centres a dialog on its parent.
  QRect Frame = frameGeometry();
  Frame.moveCenter(screen()->availableGeometry().center());
  move(Frame.topLeft());
}

void TFormAbout::FormCreate() {
  const QString Title = QApplication::applicationDisplayName();
  LabelProductName->setText(Title);
  std::string Version;
  GetFileVersion(QApplication::applicationFilePath().toStdString(), 3, Version);
  LabelVersion->setText(QString::fromStdString(Version));
  // Only one logo is shown: the first name wins when the title holds both, and when it holds
  // neither both logos are hidden and the constructor's contacts remain.
  const bool Talvor = Title.contains(QLatin1String("Talvor"));
  const bool Qem = !Talvor && Title.contains(QLatin1String("Qem"));
  ImageLogoTalvor->setVisible(Talvor);
  ImageLogoQem->setVisible(Qem);
  if (Talvor)
    ShowContacts(QStringLiteral("www.talvor.example"), QStringLiteral("info@talvor.example"), 242);
  else if (Qem)
    ShowContacts(QStringLiteral("www.qem.example"), QStringLiteral("info@qem.example"), 210);
}

void TFormAbout::ShowContacts(const QString& Web, const QString& Mail, int MailLeft) {
  LMDLabelWeb->setText(Link(QStringLiteral("https://") + Web, Web));
  LMDLabelMail->setText(Link(QStringLiteral("mailto:") + Mail, Mail));
  LMDLabelMail->move(MailLeft, LMDLabelMail->y());
}
