// Writing the demo's side files: a BMP field by field, the logo-name record, settings text and RTF letters.
#include "app/demo_side_files.h"

#include <span>

#include "app/file_replacement.h"
#include "app/logo_name_file.h"
#include "engine/base/byte_coding.h"
#include "engine/base/code_page.h"

namespace vev {
namespace {

// The logo is 120 by 60 pixels. LogoPixel places its disc in the left 60-by-60 square.
constexpr int32_t LogoWidth = 120;
constexpr int32_t LogoHeight = 60;
constexpr uint32_t BmpFileHeaderSize = 14;
constexpr uint32_t BmpInfoHeaderSize = 40;
constexpr int32_t PixelsPerMetre = 2835;  // 72 dots per inch

// Put16 and Put32 grow the buffer by the field's size and then encode the value in place at the
// end, in the byte order EncodeU16 and EncodeU32 use.
void Put16(std::vector<uint8_t>& Out, uint16_t Value) {
  Out.resize(Out.size() + 2);
  EncodeU16(&Out[Out.size() - 2], Value);
}
void Put32(std::vector<uint8_t>& Out, uint32_t Value) {
  Out.resize(Out.size() + 4);
  EncodeU32(&Out[Out.size() - 4], Value);
}

// The colour of one pixel: a disc in the association's colour on a pale
// background, with a band of that colour along the bottom.
std::array<uint8_t, 3> LogoPixel(int32_t X, int32_t Y, const std::array<uint8_t, 3>& Colour) {
  // Y counts from the top. The disc is centred at (30, 30) with radius 26: pixel (30, 5) has DY =
  // -25, and 625 <= 676, so it is inside. The band covers rows 52 to 59 with X above 30.
  const int32_t DX = X - LogoHeight / 2, DY = Y - LogoHeight / 2;
  const bool InDisc = DX * DX + DY * DY <= (LogoHeight / 2 - 4) * (LogoHeight / 2 - 4);
  const bool InBand = Y >= LogoHeight - 8 && X > LogoHeight / 2;
  if (InDisc || InBand) return Colour;
  return {245, 240, 230};
}

// A bottom-up 24-bit BMP: file header, information header, rows padded to 4 bytes, blue-green-red.
std::vector<uint8_t> LogoBitmap(const std::array<uint8_t, 3>& Colour) {
  // Each BMP row is padded to a multiple of 4 bytes. Here 120 × 3 = 360 already is one, so RowSize
  // is 360 and ImageSize is 21600; a width of 121 would give 363, rounded to 364.
  const uint32_t RowSize = (LogoWidth * 3 + 3) / 4 * 4;
  const uint32_t ImageSize = RowSize * LogoHeight;
  std::vector<uint8_t> Out = {'B', 'M'};
  // The file size is 14 + 40 + 21600 = 21654 bytes, and the pixel data starts at offset 54.
  Put32(Out, BmpFileHeaderSize + BmpInfoHeaderSize + ImageSize);
  Put32(Out, 0);  // reserved
  Put32(Out, BmpFileHeaderSize + BmpInfoHeaderSize);
  Put32(Out, BmpInfoHeaderSize);
  Put32(Out, static_cast<uint32_t>(LogoWidth));
  // A positive height tells BMP readers that the rows are stored bottom-up.
  Put32(Out, static_cast<uint32_t>(LogoHeight));
  Put16(Out, 1);   // planes
  Put16(Out, 24);  // bits per pixel
  Put32(Out, 0);   // no compression
  Put32(Out, ImageSize);
  Put32(Out, static_cast<uint32_t>(PixelsPerMetre));
  Put32(Out, static_cast<uint32_t>(PixelsPerMetre));
  Put32(Out, 0);  // colours used
  Put32(Out, 0);  // important colours
  // Row 59, the bottom of the picture, is written first, which matches the bottom-up layout.
  for (int32_t Row = LogoHeight - 1; Row >= 0; --Row) {
    const size_t RowStart = Out.size();
    for (int32_t X = 0; X < LogoWidth; ++X) {
      const std::array<uint8_t, 3> Pixel = LogoPixel(X, Row, Colour);
      // BMP stores each pixel blue, green, red, so the red-green-blue Colour is written in
      // reverse.
      Out.insert(Out.end(), {Pixel[2], Pixel[1], Pixel[0]});
    }
    // Pads the row with zero bytes up to RowSize; with a width of 120 this adds nothing.
    Out.resize(RowStart + RowSize, 0);
  }
  return Out;
}

// Settings as lines of Windows-1252 text; the new edition takes the file as it is.
std::string SettingsText(const TDemoAssociation& Association) {
  // The first town stands for the association's town. Lines end in CR LF, and the whole text is
  // converted to Windows-1252 in one step.
  return Utf8ToWin1252("[Vereniging]\r\nNaam=" + Association.Name + "\r\nPlaats=" + Association.Towns.front() +
                       "\r\nBoekjaar=" + std::to_string(Association.Year) +
                       "\r\n[Afdrukken]\r\nPrinter=Standaard\r\nMarge=15\r\nLettertype=Arial\r\n");
}

// RTF text: Windows-1252 characters above 127 as \'hh, the control characters escaped, lines as \par.
std::string RtfText(const std::string& Utf8) {
  // Backslash and braces are RTF control characters and get a backslash in front. A newline
  // becomes \par plus CR LF. Each byte from 0x80 up becomes \' and two lowercase hex digits, so
  // "é" (0xE9 in Windows-1252) is written \'e9.
  static const char Hex[] = "0123456789abcdef";
  std::string Out;
  for (const unsigned char C : Utf8ToWin1252(Utf8)) {
    if (C == '\\' || C == '{' || C == '}') {
      Out += '\\';
      Out += static_cast<char>(C);
    } else if (C == '\n') {
      Out += "\\par\r\n";
    } else if (C >= 0x80) {
      Out += "\\'";
      Out += Hex[C >> 4];
      Out += Hex[C & 0x0F];
    } else {
      Out += static_cast<char>(C);
    }
  }
  return Out;
}

std::string RtfLetter(const std::string& Body) {
  // \ansicpg1252 makes a reader map the \'hh escapes through Windows-1252. The one font is Arial,
  // and \fs22 is 11 points, since RTF sizes count half-points.
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n\\f0\\fs22 " + RtfText(Body) + "}\r\n";
}

struct TLetter {
  std::string FileName;
  std::string Body;  // UTF-8, lines separated by \n
};

std::vector<TLetter> Letters(const TDemoAssociation& Association) {
  // The same greeting and signature end every letter.
  const std::string Closing = "\nMet vriendelijke groet,\n\nHet bestuur van " + Association.Name + "\n";
  std::vector<TLetter> Result = {
      {"herinnering.rtf",
       "Beste <voornaam>,\n\nVolgens onze administratie staat er nog een contributie open van "
       "<bedrag>. Wilt u dit bedrag binnen veertien dagen overmaken?\n" +
           Closing},
      {"welkom.rtf", "Beste <voornaam>,\n\nWelkom bij " + Association.Name +
                         "! Wij zijn blij met u als nieuw lid "
                         "en zien u graag op de repetitie in " +
                         Association.Towns.front() + ".\n" + Closing},
  };
  // Only administrations other than 0 get the third letter, so the two demos differ in their side
  // files.
  if (Association.Administration != 0)
    Result.push_back({"uitnodiging.rtf",
                      "Beste <voornaam>,\n\nU bent van harte uitgenodigd voor ons "
                      "jubileumconcert. Entrée: € 7,50.\n" +
                          Closing});
  return Result;
}

void WriteText(const std::filesystem::path& File, const std::string& Bytes) {
  // Views the string's bytes as uint8_t without copying them.
  const std::span<const uint8_t> View(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  WriteFileReplacing(File, View, demo_error::FileWrite, File.filename().string());
}

}  // namespace

std::vector<std::string> WriteDemoSideFiles(const std::filesystem::path& Folder, const TDemoAssociation& Association,
                                            const std::string& WindowsFolder) {
  const std::string LogoName = "contribuutlogo.bmp";
  const std::vector<uint8_t> Logo = LogoBitmap(Association.Colour);
  WriteFileReplacing(Folder / LogoName, Logo, demo_error::FileWrite, LogoName);
  // The record names the logo by its Windows path: WindowsFolder "c:\quil+" gives
  // "c:\quil+\contribuutlogo.bmp", converted to Windows-1252 before encoding.
  const TLogoNameRecord Record = EncodeLogoNameRecord(Utf8ToWin1252(WindowsFolder + "\\" + LogoName));
  WriteFileReplacing(Folder / LogoNameFileName, Record, demo_error::FileWrite, LogoNameFileName);
  WriteText(Folder / "instellst.dat", SettingsText(Association));
  // The names are listed in the order written, with the letters last: five or six names, depending
  // on the third letter.
  std::vector<std::string> Written = {LogoName, LogoNameFileName, "instellst.dat"};
  for (const TLetter& Letter : Letters(Association)) {
    WriteText(Folder / Letter.FileName, RtfLetter(Letter.Body));
    Written.push_back(Letter.FileName);
  }
  return Written;
}

}  // namespace vev
