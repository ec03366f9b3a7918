/*
 * Reduces the pixels a canvas changed to a short list of rectangles and hands them to the window
 * as one frame. Present first tries the canvas's own list of single pixels; failing that, Take
 * empties the canvas's change records and passes the rectangles through BandedRects. FWhole
 * overrides both ways: while it is set the list is ignored, and the next Take reports the full
 * client area and clears it.
 */
#include "platform/forms/Damage.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/forms/Backend.h"

namespace {

// More rows of changed pixels than are worth cutting into runs: beyond this
// the bounding rectangle is presented instead.
constexpr std::size_t MaxRows = 1 << 16;

struct TRun {
    std::int32_t Y, Left, Right;  // one row, [Left, Right)
};

// Rectangles that do not meet give an inverted or zero-sized result, which IsEmpty recognises.
TRect Intersected(const TRect& A, const TRect& B) {
    return TRect{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                 std::min(A.Bottom, B.Bottom)};
}

bool IsEmpty(const TRect& R) {
    return R.Right <= R.Left || R.Bottom <= R.Top;
}

// Only A may be empty, which lets a union start from TRect{}; an empty B would stretch the result,
// so callers pass none.
TRect United(const TRect& A, const TRect& B) {
    if (IsEmpty(A)) return B;
    return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                 std::max(A.Bottom, B.Bottom)};
}

}  // namespace

// Built in one pass: the rectangles are cut into rows, each row's runs are
// sorted and joined, and rows with the same runs as the one above are merged
// into its band.
std::vector<TRect> BandedRects(const std::vector<TRect>& Rects, const TRect& Limit,
                               std::size_t MaxRects) {
    std::vector<TRun> Runs;
    TRect Bounds{};
    std::size_t Rows = 0;
    for (const TRect& R : Rects) {
        const TRect Part = Intersected(R, Limit);
        if (IsEmpty(Part)) continue;
        Bounds = United(Bounds, Part);
        Rows += static_cast<std::size_t>(Part.Bottom - Part.Top);
        // Past the limit Runs is incomplete, but the loop goes on because Bounds must still cover
        // the remaining rectangles. Rows counts overlapping rectangles separately: ten of 7000
        // rows make 70000, over 65536.
        if (Rows > MaxRows) continue;
        for (std::int32_t Y = Part.Top; Y < Part.Bottom; ++Y)
            Runs.push_back(TRun{Y, Part.Left, Part.Right});
    }
    if (IsEmpty(Bounds)) return {};
    // This also keeps a MaxRects of 0 from reaching the division below.
    if (Rows > MaxRows || MaxRects <= 1) return {Bounds};
    std::sort(Runs.begin(), Runs.end(), [](const TRun& A, const TRun& B) {
        return A.Y != B.Y ? A.Y < B.Y : A.Left < B.Left;
    });
    // Overlapping or touching runs of a row become one.
    std::size_t Kept = 0;
    // Compacts in place: Kept never passes the run being read. [0,5) and [5,8) become [0,8), so
    // equal coverage gives equal runs, which the row comparison below relies on.
    for (const TRun& Run : Runs) {
        if (Kept > 0 && Runs[Kept - 1].Y == Run.Y && Run.Left <= Runs[Kept - 1].Right) {
            Runs[Kept - 1].Right = std::max(Runs[Kept - 1].Right, Run.Right);
            continue;
        }
        Runs[Kept++] = Run;
    }
    Runs.resize(Kept);

    std::vector<TRect> Banded;
    Banded.reserve(Runs.size());
    std::size_t LastBand = 0, LastCount = 0;  // the band of the row above, in Banded
    // Two above the first row, so that row cannot pass for a continuation and starts a band.
    std::int32_t LastY = Bounds.Top - 2;
    for (std::size_t I = 0; I < Runs.size();) {
        std::size_t End = I;
        while (End < Runs.size() && Runs[End].Y == Runs[I].Y) ++End;
        const std::size_t Count = End - I;
        bool Same = Runs[I].Y == LastY + 1 && Count == LastCount;
        for (std::size_t K = 0; Same && K < Count; ++K)
            Same = Banded[LastBand + K].Left == Runs[I + K].Left &&
                   Banded[LastBand + K].Right == Runs[I + K].Right;
        if (Same) {
            for (std::size_t K = 0; K < Count; ++K) Banded[LastBand + K].Bottom = Runs[I].Y + 1;
        } else {
            LastBand = Banded.size();
            LastCount = Count;
            for (std::size_t K = I; K < End; ++K)
                Banded.push_back(TRect{Runs[K].Left, Runs[K].Y, Runs[K].Right, Runs[K].Y + 1});
        }
        LastY = Runs[I].Y;
        I = End;
    }
    if (Banded.size() <= MaxRects) return Banded;

    // Too many: rows are grouped into at most MaxRects bands, each covering
    // the span of its runs.
    const std::int64_t Tall = Bounds.Bottom - Bounds.Top;
    const std::int64_t Max = static_cast<std::int64_t>(MaxRects);
    // Rounded up to keep within MaxRects: 10 rows in at most 4 bands gives 3 rows each, with tops
    // at 0, 3, 6 and 9. Rounding down to 2 would give 5 bands.
    const std::int32_t Band = static_cast<std::int32_t>((Tall + Max - 1) / Max);
    Banded.clear();
    for (const TRun& Run : Runs) {
        const std::int32_t Top = Bounds.Top + (Run.Y - Bounds.Top) / Band * Band;
        if (!Banded.empty() && Banded.back().Top == Top) {
            TRect& Last = Banded.back();
            Last.Left = std::min(Last.Left, Run.Left);
            Last.Right = std::max(Last.Right, Run.Right);
            continue;
        }
        // The last band is cut at Bounds.Bottom: in that example it ends at 10, not 12.
        Banded.push_back(TRect{Run.Left, Top, Run.Right, std::min(Top + Band, Bounds.Bottom)});
    }
    return Banded;
}

void TDamageTracker::Present(TCanvas& Canvas, TNativeWindow& Window, bool Retained,
                             TPresentCounts& Counts) {
    const std::vector<TPoint>* Listed = FWhole ? nullptr : Canvas.ListedChanges();
    const std::size_t ListedCount = Listed ? Listed->size() : 0;
    if (ListedCount > 0 && !Canvas.ExcludedChanged() && Window.PresentPixels(*Listed)) {
        // Forgotten only once the window has accepted the pixels; after a refusal Take still needs
        // the changes.
        Canvas.ForgetChanges();
        ++Counts.Frames;
        ++Counts.ListedFrames;
        ++Counts.PixelFrames;
        Counts.ListedPixels += ListedCount;
        return;
    }
    const TDamage Damage = Take(Canvas, Retained);
    if (Damage.Empty()) return;
    ++Counts.Frames;
    if (Listed) {
        ++Counts.ListedFrames;
        Counts.ListedPixels += ListedCount;
    }
    Window.Present(Damage);
}

TDamage TDamageTracker::Take(TCanvas& Canvas, bool Retained) {
    TDamage Damage;
    // Both records are taken even when the whole is due, so the next frame does not present them
    // again.
    const std::vector<TRect> Changed = Canvas.TakeDirtyRects();
    Damage.UnderButtons = Canvas.TakeExcludedChanged();
    const TRect Client{0, 0, Canvas.ClientWidth(), Canvas.ClientHeight()};
    if (FWhole) {
        FWhole = false;
        Damage.Whole = true;
        Damage.UnderButtons = true;
        Damage.Bounds = Client;
        return Damage;
    }
    Damage.Rects = BandedRects(Changed, Client, Retained ? MaxRetainedRects : MaxRepaintRects);
    for (const TRect& R : Damage.Rects) Damage.Bounds = United(Damage.Bounds, R);
    return Damage;
}
