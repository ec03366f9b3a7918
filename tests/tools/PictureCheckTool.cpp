// quadfill_picture_check CASE RATIO IMAGE [--background=RRGGBB] [--snap]
//
// The end-to-end picture check (tests/e2e/PictureCheck.h) for a screenshot
// taken by another program, a browser driver say: IMAGE is the client area in
// device pixels at RATIO device pixels per client pixel, as a binary PPM (P6)
// or, in a build with Qt, a PNG. Exit code 0 when it shows CASE, 1 with a
// one-line reason when it does not, 2 for a usage or file error.
#ifdef QUADFILL_PICTURE_CHECK_QT
#include <QImage>
#include <QString>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "PictureCheck.h"

namespace {

// Prints the reason and the known case names to stderr and returns the exit code for a usage
// error, so that main can end with it directly.
int Usage(const std::string& Why) {
    std::string Cases;
    for (const picture::TCase C : picture::AllCases())
        Cases += (Cases.empty() ? "" : ", ") + picture::CaseName(C);
    std::fprintf(stderr,
                 "quadfill_picture_check: %s\n"
                 "usage: quadfill_picture_check CASE RATIO IMAGE [--background=RRGGBB] [--snap]\n"
                 "  CASE: %s\n",
                 Why.c_str(), Cases.c_str());
    return 2;
}

// Picks the reader by the file's first two bytes, not by its name. On failure it returns nothing
// and leaves the reason in Error for main to print.
std::optional<xh::TImage> ReadImage(const std::string& Path, std::string& Error) {
    std::ifstream In(Path, std::ios::binary);
    if (!In) {
        Error = "cannot read " + Path;
        return std::nullopt;
    }
    const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    if (Bytes.size() >= 2 && Bytes[0] == 'P' && Bytes[1] == '6') {
        std::optional<xh::TImage> Image = picture::ReadPpm(Bytes);
        if (!Image) Error = Path + " is not a binary PPM with 8-bit samples";
        return Image;
    }
#ifdef QUADFILL_PICTURE_CHECK_QT
    QImage Read;
    if (!Read.loadFromData(reinterpret_cast<const uchar*>(Bytes.data()),
                           static_cast<int>(Bytes.size()))) {
        Error = Path + " is neither a PPM nor an image Qt reads";
        return std::nullopt;
    }
    // Brings whatever format Qt read to 32-bit pixels, so that each row below can be read as an
    // array of words.
    const QImage Rgb = Read.convertToFormat(QImage::Format_RGB32);
    xh::TImage Image;
    Image.Width = Rgb.width();
    Image.Height = Rgb.height();
    // Both sides are widened before the multiplication, which keeps the product out of int.
    Image.Pixels.reserve(static_cast<std::size_t>(Image.Width) *
                         static_cast<std::size_t>(Image.Height));
    for (int Y = 0; Y < Rgb.height(); ++Y) {
        const auto* Row = reinterpret_cast<const std::uint32_t*>(Rgb.constScanLine(Y));
        // The mask drops the unused top byte, which Format_RGB32 sets to FF: 0xFF102030 is stored
        // as 0x102030.
        for (int X = 0; X < Rgb.width(); ++X) Image.Pixels.push_back(Row[X] & 0xFFFFFFu);
    }
    return Image;
#else
    Error = Path + " is not a binary PPM (this build reads no other format)";
    return std::nullopt;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> Plain;
    picture::TReading Reading;
    for (int I = 1; I < argc; ++I) {
        const std::string Arg = argv[I];
        if (Arg == "--snap") {
            Reading.Snap = true;
        } else if (Arg.rfind("--background=", 0) == 0) {
            // The prefix is 13 characters long, so --background=1A2B3C leaves 1A2B3C, read as
            // 0x1A2B3C.
            const std::string Hex = Arg.substr(13);
            char* End = nullptr;
            const unsigned long Value = std::strtoul(Hex.c_str(), &End, 16);
            // strtoul alone would accept FFF, which the length turns down; 12345G has the right
            // length, but End stops at the G.
            if (Hex.size() != 6 || *End != '\0') return Usage("the background is not RRGGBB");
            Reading.Background = static_cast<std::uint32_t>(Value);
        } else if (Arg.rfind("--", 0) == 0) {
            return Usage("unknown option " + Arg);
        } else {
            Plain.push_back(Arg);
        }
    }
    // Options may stand anywhere among the three plain arguments, whose own order is fixed.
    if (Plain.size() != 3) return Usage("expected CASE, RATIO and IMAGE");
    const std::optional<picture::TCase> Case = picture::CaseNamed(Plain[0]);
    if (!Case) return Usage("unknown case " + Plain[0]);
    char* End = nullptr;
    const double Ratio = std::strtod(Plain[1].c_str(), &End);
    // End still at the start means that no number was read, and text left after it refuses 2x.
    // Written as !(Ratio >= 1), the test also refuses NaN, for which every such comparison is
    // false.
    if (End == Plain[1].c_str() || *End != '\0' || !(Ratio >= 1) || Ratio > 8)
        return Usage("the ratio is not a number from 1 to 8");
    std::string Error;
    const std::optional<xh::TImage> Image = ReadImage(Plain[2], Error);
    if (!Image) {
        std::fprintf(stderr, "quadfill_picture_check: %s\n", Error.c_str());
        return 2;
    }
    const std::vector<std::string> Failures =
        picture::CheckScreenshot(*Case, *Image, Ratio, Reading);
    // The verdict goes to stdout whether the picture passes or not, while usage and file errors go
    // to stderr.
    std::printf("%s: %s\n", picture::CaseName(*Case).c_str(), picture::Summary(Failures).c_str());
    return Failures.empty() ? 0 : 1;
}
