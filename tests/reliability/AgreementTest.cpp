// The same results on every CPU: digests of what the geometry computes on a
// fixed lattice, compared with the digests recorded from the x86-64 build in
// AgreementDigests.h. The cross builds (aarch64, i686, Windows) run this
// under emulation; on x86-64 it checks that the recorded data still hold.
//
// Set QUADFILL_RECORD_DIGESTS=1 to print the digests of this build instead of
// comparing them, in the form AgreementDigests.h takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "geometry/Extended.h"
#include "geometry/Geometry.h"
#include "regions/Regions.h"
#include "regions/SamplePainter.h"
#include "tests/reliability/AgreementDigests.h"
#include "tests/support/Outline.h"

namespace {

// FNV-1a over the bytes of each value (every target here is little-endian).
struct TDigest {
    std::uint64_t H = 0xcbf29ce484222325u;
    long Count = 0;
    template <class T>
    void Add(const T& V) {
        unsigned char Bytes[sizeof V];
        std::memcpy(Bytes, &V, sizeof V);
        for (const unsigned char B : Bytes) H = (H ^ B) * 0x100000001b3u;
        ++Count;
    }
};

bool Recording() {
    const char* V = std::getenv("QUADFILL_RECORD_DIGESTS");
    return V != nullptr && std::string(V) == "1";
}

void Check(const char* Name, const TDigest& D, std::uint64_t Recorded) {
    if (Recording()) {
        std::printf("inline constexpr std::uint64_t %s = 0x%016llxu;  // %ld values\n", Name,
                    static_cast<unsigned long long>(D.H), D.Count);
        return;
    }
    EXPECT_EQ(D.H, Recorded) << Name << " over " << D.Count << " values";
}

// The two crossings, X1 and X2, as the region table computes them.
TEST(AgreementTest, Crossings) {
    TDigest D;
    for (std::int32_t W = 0; W <= 2000; W += 3)
        for (std::int32_t H = 0; H <= 2000; H += 3) {
            const TLayout L = LayoutFor(W, H);
            TPoint R{0, 0};
            CrossPoint({L.w3, L.h}, {2 * L.w3, 25}, {25, L.h3}, {L.mx, 2 * L.h3}, R);
            D.Add(R.X), D.Add(R.Y);
            CrossPoint({L.w3, L.h}, {2 * L.w3, 25}, {L.w, 2 * L.h3}, {L.mx, L.h3}, R);
            D.Add(R.X), D.Add(R.Y);
        }
    Check("CrossingsDigest", D, CrossingsDigest);
}

// Corners: the whole region table at a spread of sizes.
TEST(AgreementTest, RegionTables) {
    TDigest D;
    for (std::int32_t W = 0; W <= 4000; W += 17)
        for (std::int32_t H = 0; H <= 4000; H += 19) {
            BuildRegions(W, H);
            for (const TQuad& Q : Quads)
                for (const TPoint P : {Q.P0, Q.P1, Q.P2, Q.P3}) D.Add(P.X), D.Add(P.Y);
        }
    Check("RegionTablesDigest", D, RegionTablesDigest);
}

TEST(AgreementTest, Distances) {
    TDigest D;
    for (std::int32_t dX = 0; dX <= 1000; ++dX)
        for (std::int32_t dY = 0; dY <= 1000; ++dY) D.Add(Distance({3, 7}, {3 + dX, 7 + dY}));
    Check("DistancesDigest", D, DistancesDigest);
}

TEST(AgreementTest, TriangleAreas) {
    TDigest D;
    std::uint32_t Seed = 1;
    const auto Next = [&Seed] {
        Seed = Seed * 134775813u + 1u;
        return static_cast<std::int32_t>(Seed >> 20) - 100;  // -100 .. 3995
    };
    for (int i = 0; i < 100000; ++i) {
        const TPoint A{Next(), Next()}, B{Next(), Next()}, C{Next(), Next()};
        D.Add(TriangleArea(A, B, C));
        // A point on the line of A and B: a flat triangle.
        const std::int32_t t = Next() % 5;
        D.Add(TriangleArea({A.X + t * (B.X - A.X), A.Y + t * (B.Y - A.Y)}, A, B));
    }
    Check("TriangleAreasDigest", D, TriangleAreasDigest);
}

// Every pixel of several windows: which regions the sample painter finds it
// in (its answers are PointInQuad's; painter_test holds it to that).
TEST(AgreementTest, EveryPixelOfSeveralWindows) {
    TDigest D;
    for (const auto& [W, H] : {std::pair{870, 640}, std::pair{600, 450}, std::pair{1000, 700},
                               std::pair{500, 400}, std::pair{1920, 1080}}) {
        BuildRegions(W, H);
        for (std::int32_t Y = 0; Y < H; ++Y)
            for (std::int32_t X = 0; X < W; ++X) {
                unsigned char Mask = 0;
                for (std::int32_t i = 0; i < QuadCount; ++i)
                    if (SampleInQuad(SamplePainter, i, Quads[static_cast<std::size_t>(i)], {X, Y}))
                        Mask = static_cast<unsigned char>(Mask | (1u << i));
                D.Add(Mask);
            }
    }
    Check("EveryPixelDigest", D, EveryPixelDigest);
}

// The literal test at the points on and next to every side, where rounding
// decides, over a sweep of sizes.
TEST(AgreementTest, PointsNearTheSidesOverASizeSweep) {
    TDigest D;
    for (std::int32_t W = 150; W <= 1100; W += 190)
        for (std::int32_t H = 160; H <= 1100; H += 235) {
            BuildRegions(W, H);
            for (const TQuad& Q : Quads)
                ForEachPointOnTheSides(Q, [&](std::int32_t X, std::int32_t Y) {
                    for (std::int32_t dX = -1; dX <= 1; ++dX)
                        D.Add(PointInQuad(Q.P0, Q.P1, Q.P2, Q.P3, {X + dX, Y}));
                });
        }
    Check("NearSidesDigest", D, NearSidesDigest);
}

// QuadArea's bits follow the platform's arc cosine and sine, so they are
// compared only where those are the software form's correctly rounded ones:
// the geometry's own where it uses the software form, and on x86 the software
// form run beside it where that is built.
double CorrectlyRoundedQuadArea(const TQuad& Q) {
#if QUADFILL_SOFT_EXTENDED
    return QuadArea(Q.P0, Q.P1, Q.P2, Q.P3);
#elif defined(QUADFILL_HAVE_SOFT_EXTENDED)
    return QuadAreaWith<TSoftExtended>(Q.P0, Q.P1, Q.P2, Q.P3);
#else
    (void)Q;
    return 0;
#endif
}

TEST(AgreementTest, QuadAreasWithCorrectlyRoundedArcCosineAndSine) {
#if !QUADFILL_SOFT_EXTENDED && !defined(QUADFILL_HAVE_SOFT_EXTENDED)
    GTEST_SKIP() << "the x87 unit's arc cosine and sine are the platform's, and the software "
                    "form is not built here";
#endif
    TDigest D;
    for (std::int32_t W = 0; W <= 2000; W += 11)
        for (std::int32_t H = 0; H <= 2000; H += 13) {
            BuildRegions(W, H);
            for (const TQuad& Q : Quads) D.Add(CorrectlyRoundedQuadArea(Q));
        }
    Check("CorrectlyRoundedQuadAreasDigest", D, CorrectlyRoundedQuadAreasDigest);
}

}  // namespace
