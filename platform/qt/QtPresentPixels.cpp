// Single changed pixels drawn by the X server itself (TXcbPixels); the
// window's choice, frame by frame, between that and a copy through Qt's
// backing store is TQtPresentation::PresentPixels.
#include "platform/qt/QtPresentPixels.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The request header of PolyPoint, PolyFillRectangle and PutImage, in bytes.
constexpr std::size_t PolyHeader = 12;
constexpr std::size_t PutImageHeader = 24;

}  // namespace

struct TXcbPixels::TGroup {
    std::uint32_t Pixel = 0;
    std::vector<xcb_point_t> Points;
    std::vector<xcb_rectangle_t> Rectangles;
};

std::unique_ptr<TXcbPixels> TXcbPixels::Create(std::uint32_t Window) {
    auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!App || Window == 0) return nullptr;
    auto* X11 = App->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* Connection = X11 ? X11->connection() : nullptr;
    if (!Connection || xcb_connection_has_error(Connection)) return nullptr;

    // The window's visual, asked once.
    xcb_get_window_attributes_reply_t* Attributes = xcb_get_window_attributes_reply(
        Connection, xcb_get_window_attributes(Connection, Window), nullptr);
    if (!Attributes) return nullptr;
    const xcb_visualid_t Visual = Attributes->visual;
    std::free(Attributes);

    const xcb_setup_t* Setup = xcb_get_setup(Connection);
    int Depth = 0;
    for (xcb_screen_iterator_t Screen = xcb_setup_roots_iterator(Setup); Screen.rem && !Depth;
         xcb_screen_next(&Screen))
        for (xcb_depth_iterator_t D = xcb_screen_allowed_depths_iterator(Screen.data);
             D.rem && !Depth; xcb_depth_next(&D))
            for (xcb_visualtype_iterator_t V = xcb_depth_visuals_iterator(D.data); V.rem;
                 xcb_visualtype_next(&V))
                if (V.data->visual_id == Visual) {
                    const bool Plain = V.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                                       V.data->red_mask == 0xFF0000u &&
                                       V.data->green_mask == 0x00FF00u &&
                                       V.data->blue_mask == 0x0000FFu;
                    Depth =
                        Plain && (D.data->depth == 24 || D.data->depth == 32) ? D.data->depth : -1;
                    break;
                }
    if (Depth <= 0) return nullptr;

    std::unique_ptr<TXcbPixels> Pixels(new TXcbPixels);
    Pixels->FConnection = Connection;
    Pixels->FWindow = Window;
    Pixels->FDepth = static_cast<std::uint8_t>(Depth);
    Pixels->FPixelMask = Depth == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    // Rows of 0xFFRRGGBB pixels are Z-pixmap rows as they are when the
    // server keeps this depth in 32 bits, least significant byte first.
    for (xcb_format_iterator_t F = xcb_setup_pixmap_formats_iterator(Setup); F.rem;
         xcb_format_next(&F))
        if (F.data->depth == Depth)
            Pixels->FImagesFit = F.data->bits_per_pixel == 32 && F.data->scanline_pad == 32 &&
                                 Setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Requests stay within the core protocol's limit, whatever the server
    // accepts beyond it.
    const std::uint32_t Longest =
        std::min<std::uint32_t>(xcb_get_maximum_request_length(Connection), 65535u);
    Pixels->FMaxRequestBytes = static_cast<std::size_t>(Longest) * 4;
    Pixels->FGc = xcb_generate_id(Connection);
    const std::uint32_t NoExposures = 0;
    xcb_create_gc(Connection, Pixels->FGc, Window, XCB_GC_GRAPHICS_EXPOSURES, &NoExposures);
    return Pixels;
}

TXcbPixels::~TXcbPixels() {
    if (FConnection && FGc && !xcb_connection_has_error(FConnection)) {
        xcb_free_gc(FConnection, FGc);
        xcb_flush(FConnection);
    }
}

TXcbPixels::TGroup& TXcbPixels::GroupOf(std::uint32_t Pixel) {
    if (FLastGroup < FGroups.size() && FGroups[FLastGroup].Pixel == Pixel)
        return FGroups[FLastGroup];
    for (std::size_t I = 0; I < FGroups.size(); ++I)
        if (FGroups[I].Pixel == Pixel) {
            FLastGroup = I;
            return FGroups[I];
        }
    // A colour not seen for a while gives its place to the new one.
    for (std::size_t I = 0; I < FGroups.size(); ++I)
        if (FGroups[I].Points.empty() && FGroups[I].Rectangles.empty()) {
            FGroups[I].Pixel = Pixel;
            FLastGroup = I;
            return FGroups[I];
        }
    FGroups.emplace_back();
    FGroups.back().Pixel = Pixel;
    FLastGroup = FGroups.size() - 1;
    return FGroups.back();
}

void TXcbPixels::Draw(const TCanvas& Canvas, const std::vector<TPoint>& Pixels, QImage& Image,
                      int Scale, TPixelRequest Request) {
    // The backing store's own memory, written in place: a QImage that
    // detached from it here would leave Qt showing the old pixels.
    auto* const Bits = const_cast<uchar*>(Image.constBits());
    const qsizetype BytesPerLine = Image.bytesPerLine();
    const std::uint32_t* const Source = Canvas.Bits();
    const std::ptrdiff_t Stride = Canvas.Stride();
    const auto Side = static_cast<std::uint16_t>(Scale);

    // The backing store's pixels are scattered over memory much larger than
    // the caches: each is asked for a few pixels ahead of its write, so that
    // the writes do not wait for them one after another.
    constexpr std::size_t Ahead = 16;
    for (std::size_t K = 0; K < Pixels.size(); ++K) {
        const TPoint P = Pixels[K];
        if (K + Ahead < Pixels.size()) {
            const TPoint Next = Pixels[K + Ahead];
            __builtin_prefetch(Bits + static_cast<qsizetype>(Next.Y) * Scale * BytesPerLine +
                                   static_cast<qsizetype>(Next.X) * Scale * 4,
                               1);
        }
        const std::uint32_t Pixel = Source[P.Y * Stride + P.X];
        uchar* const Row = Bits + static_cast<qsizetype>(P.Y) * Scale * BytesPerLine;
        for (int J = 0; J < Scale; ++J) {
            auto* const Device = reinterpret_cast<std::uint32_t*>(Row + J * BytesPerLine) +
                                 static_cast<std::ptrdiff_t>(P.X) * Scale;
            for (int I = 0; I < Scale; ++I) Device[I] = Pixel;
        }
        if (Request == TPixelRequest::Images) {
            // The pixel's tile of 32 canvas pixels, once for a run of pixels in it.
            const TRect Tile{P.X & ~31, P.Y, std::min((P.X & ~31) + 32, Canvas.ClientWidth()),
                             P.Y + 1};
            if (FTiles.empty() || !(FTiles.back() == Tile)) FTiles.push_back(Tile);
            continue;
        }
        TGroup& Group = GroupOf(Pixel);
        const auto X = static_cast<std::int16_t>(P.X * Scale);
        const auto Y = static_cast<std::int16_t>(P.Y * Scale);
        if (Request == TPixelRequest::Points && Scale == 1)
            Group.Points.push_back(xcb_point_t{X, Y});
        else
            Group.Rectangles.push_back(xcb_rectangle_t{X, Y, Side, Side});
    }

    if (Request == TPixelRequest::Images) {
        SendImages(Canvas, FTiles);
        FTiles.clear();
    } else {
        for (TGroup& Group : FGroups) {
            if (Group.Points.empty() && Group.Rectangles.empty()) continue;
            const std::uint32_t Foreground = Group.Pixel & FPixelMask;
            xcb_change_gc(FConnection, FGc, XCB_GC_FOREGROUND, &Foreground);
            SendPoints(Group);
            SendRectangles(Group);
        }
    }
    xcb_flush(FConnection);
}

void TXcbPixels::SendPoints(TGroup& Group) {
    const std::size_t Most = (FMaxRequestBytes - PolyHeader) / sizeof(xcb_point_t);
    for (std::size_t From = 0; From < Group.Points.size(); From += Most) {
        const std::size_t Count = std::min(Most, Group.Points.size() - From);
        xcb_poly_point(FConnection, XCB_COORD_MODE_ORIGIN, FWindow, FGc,
                       static_cast<std::uint32_t>(Count), Group.Points.data() + From);
    }
    Group.Points.clear();
}

void TXcbPixels::SendRectangles(TGroup& Group) {
    const std::size_t Most = (FMaxRequestBytes - PolyHeader) / sizeof(xcb_rectangle_t);
    for (std::size_t From = 0; From < Group.Rectangles.size(); From += Most) {
        const std::size_t Count = std::min(Most, Group.Rectangles.size() - From);
        xcb_poly_fill_rectangle(FConnection, FWindow, FGc, static_cast<std::uint32_t>(Count),
                                Group.Rectangles.data() + From);
    }
    Group.Rectangles.clear();
}

// Each rectangle's canvas pixels, as they are, a band of whole rows a request.
void TXcbPixels::SendImages(const TCanvas& Canvas, const std::vector<TRect>& Rects) {
    for (const TRect& R : Rects) {
        const std::size_t RowBytes = static_cast<std::size_t>(R.Right - R.Left) * 4;
        const int Rows = std::max<int>(1, static_cast<int>((FMaxRequestBytes - PutImageHeader) /
                                                           std::max<std::size_t>(RowBytes, 1)));
        for (int Y = R.Top; Y < R.Bottom; Y += Rows) {
            const int Height = std::min(Rows, R.Bottom - Y);
            const std::uint32_t* First =
                Canvas.Bits() + static_cast<std::ptrdiff_t>(Y) * Canvas.Stride() + R.Left;
            if (Height > 1 && Canvas.Stride() != R.Right - R.Left) {
                // Rows of a narrower rectangle one at a time, from the canvas.
                for (int Row = 0; Row < Height; ++Row)
                    xcb_put_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FWindow, FGc,
                                  static_cast<std::uint16_t>(R.Right - R.Left), 1,
                                  static_cast<std::int16_t>(R.Left),
                                  static_cast<std::int16_t>(Y + Row), 0, FDepth,
                                  static_cast<std::uint32_t>(RowBytes),
                                  reinterpret_cast<const std::uint8_t*>(
                                      First + static_cast<std::ptrdiff_t>(Row) * Canvas.Stride()));
                continue;
            }
            xcb_put_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FWindow, FGc,
                          static_cast<std::uint16_t>(R.Right - R.Left),
                          static_cast<std::uint16_t>(Height), static_cast<std::int16_t>(R.Left),
                          static_cast<std::int16_t>(Y), 0, FDepth,
                          static_cast<std::uint32_t>(RowBytes * static_cast<std::size_t>(Height)),
                          reinterpret_cast<const std::uint8_t*>(First));
        }
    }
}
