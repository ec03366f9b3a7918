// The geometry computed with the software extended form against the same
// code on the x87 unit: crossings, distances and triangle areas bit for bit;
// QuadArea within the bound that arc cosine and sine (correctly rounded in the
// software form, the platform's on the x87 unit) allow; and no point whose
// classification those last-place differences could change.
//
// The bound. Both forms' arc cosines are within one unit in the last place
// (2^-62, the angles being below 4) of the true value, so each angle differs
// by at most 2^-61, their difference by 2^-60 before rounding, and theta, held
// in double, by at most 2^-60 + 2^-51 (one double unit at up to 4). Sine has
// slope at most 1 and is itself within a 64-bit unit (2^-63 below 1) either
// way: sin theta differs by at most 2^-51 + 2^-59. Times (d1 * d2) / 2, the
// same in both, and one rounding to double of either result:
//   |dQ| <= (d1 * d2 / 2) * (2^-51 + 2^-58) + 2^-52 * |Q|.
// A point can change sides only where | |Q - S| - 1e-4 | <= |dQ|; the tests
// measure how close to the tolerance every point of several windows and every
// point near a side over a size sweep comes, and require that distance to
// exceed the bound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/GeometryWith.h"
#include "geometry/SoftExtended.h"
#include "regions/Regions.h"
#include "tests/support/Outline.h"

namespace {

using Soft = TSoftExtended;
using Hard = long double;

bool SameDouble(double A, double B) {
    return std::memcmp(&A, &B, sizeof A) == 0;
}

struct TDividerPairs {
    TPoint A1, A2, B1, B2, C1, C2;
};

TDividerPairs Dividers(std::int32_t W, std::int32_t H) {
    const TLayout L = LayoutFor(W, H);
    return {{L.w3, L.h},      {2 * L.w3, 25},  {25, L.h3},
            {L.mx, 2 * L.h3}, {L.w, 2 * L.h3}, {L.mx, L.h3}};
}

TEST(SoftGeometryTest, CrossingsAreBitForBitTheX87s) {
    long Crossings = 0;
    for (std::int32_t W = 0; W <= 2000; W += 1)
        for (std::int32_t H = 0; H <= 2000; H += 9) {
            const TDividerPairs D = Dividers(W, H);
            for (const auto& [B1, B2] : {std::pair{D.B1, D.B2}, std::pair{D.C1, D.C2}}) {
                // The lines' intersection wherever they are not parallel.
                const TPoint e1{D.A1.X - D.A2.X, D.A1.Y - D.A2.Y};
                const TPoint e2{B1.X - B2.X, B1.Y - B2.Y};
                if (CrossWrapped(e1, e2) == 0) continue;
                TFloatPoint FH, FS;
                LineIntersectionWith<Hard>(D.A1, D.A2, B1, B2, FH);
                LineIntersectionWith<Soft>(D.A1, D.A2, B1, B2, FS);
                ASSERT_EQ(std::memcmp(&FH, &FS, sizeof FH), 0) << W << " by " << H;
                ++Crossings;
            }
        }
    EXPECT_GT(Crossings, 400000);
}

TEST(SoftGeometryTest, DistancesAreBitForBitTheX87s) {
    // Every length up to 1500 pixels either way: x87 rounds twice here, to 64
    // bits and then to 53, and so must the software form.
    for (std::int32_t dX = 0; dX <= 1500; ++dX)
        for (std::int32_t dY = 0; dY <= 1500; ++dY) {
            const TPoint A{25, 25}, B{25 + dX, 25 - dY};
            ASSERT_TRUE(SameDouble(DistanceWith<Hard>(A, B), DistanceWith<Soft>(A, B)))
                << dX << ", " << dY;
        }
}

TEST(SoftGeometryTest, TriangleAreasAndTheirSumsAreBitForBitTheX87s) {
    std::mt19937 Gen(31);
    std::uniform_int_distribution<std::int32_t> C(-100, 4000);
    for (int i = 0; i < 300000; ++i) {
        const TPoint A{C(Gen), C(Gen)}, B{C(Gen), C(Gen)}, P{C(Gen), C(Gen)};
        // A random triangle, and a flat one with a point on the line of A, B.
        const std::int32_t t = C(Gen) % 7;
        const TPoint F{A.X + t * (B.X - A.X) / 3, A.Y + t * (B.Y - A.Y) / 3};
        ASSERT_TRUE(SameDouble(TriangleAreaWith<Hard>(P, A, B), TriangleAreaWith<Soft>(P, A, B)));
        ASSERT_TRUE(SameDouble(TriangleAreaWith<Hard>(F, A, B), TriangleAreaWith<Soft>(F, A, B)));
    }
    // The sums PointInQuad forms over the 870 by 640 regions.
    BuildRegions(870, 640);
    for (std::int32_t Y = 0; Y < 640; Y += 7)
        for (std::int32_t X = 0; X < 870; X += 3)
            for (const TQuad& Q : Quads) {
                const TPoint P{X, Y};
                const Hard SH = TriangleSumWith<Hard>(Q.P0, Q.P1, Q.P2, Q.P3, P);
                const Soft SS = TriangleSumWith<Soft>(Q.P0, Q.P1, Q.P2, Q.P3, P);
                ASSERT_TRUE(SS == Soft(SH) && !(SS != Soft(SH))) << X << ", " << Y;
            }
}

// The bound on |dQ| above, for one region.
double QuadAreaBound(const TQuad& Q, double Area) {
    const double d1 = DistanceWith<Hard>(Q.P0, Q.P2);
    const double d2 = DistanceWith<Hard>(Q.P1, Q.P3);
    return d1 * d2 / 2 * (std::ldexp(1.0, -51) + std::ldexp(1.0, -58)) +
           std::ldexp(1.0, -52) * std::fabs(Area);
}

// How QuadArea differs between the two forms and how close to the tolerance
// the points come.
struct TAgreement {
    long Areas = 0;
    long AreasDiffer = 0;
    double WorstAreaOverBound = 0;  // the largest |dQ| / bound
    long Points = 0;
    long Changed = 0;                // classifications that differ
    double Margin = 1;               // the smallest | |Q - S| - 1e-4 |
    double MarginOverBound = 1e300;  // the smallest margin / bound

    // The regions of the current table: their two areas and bounds.
    std::vector<double> QH, QS, Bound;

    void Areas4() {
        QH.clear(), QS.clear(), Bound.clear();
        for (const TQuad& Q : Quads) {
            const double H = QuadAreaWith<Hard>(Q.P0, Q.P1, Q.P2, Q.P3);
            const double S = QuadAreaWith<Soft>(Q.P0, Q.P1, Q.P2, Q.P3);
            QH.push_back(H), QS.push_back(S), Bound.push_back(QuadAreaBound(Q, H));
            if (std::isnan(H) || std::isnan(S)) {
                EXPECT_EQ(std::isnan(H), std::isnan(S));
                continue;
            }
            ++Areas;
            if (!SameDouble(H, S)) ++AreasDiffer;
            WorstAreaOverBound = std::max(WorstAreaOverBound, std::fabs(H - S) / Bound.back());
        }
    }

    void At(std::size_t i, TPoint P) {
        const TQuad& Q = Quads[i];
        if (std::isnan(QH[i])) return;
        ++Points;
        const Hard S = TriangleSumWith<Hard>(Q.P0, Q.P1, Q.P2, Q.P3, P);
        const bool InH = AreasMatchWith<Hard>(QH[i], S);
        const bool InS = AreasMatchWith<Soft>(QS[i], Soft(S));
        Changed += InH != InS;
        const double M = static_cast<double>(std::fabs(std::fabs(QH[i] - S) - InsideTolerance));
        Margin = std::min(Margin, M);
        MarginOverBound = std::min(MarginOverBound, M / Bound[i]);
    }

    void Print(const char* What) const {
        std::printf(
            "%s: QuadArea differs in %ld of %ld, worst |dQ| %.3g of the bound; %ld points, %ld "
            "changed, nearest to the tolerance %.3g (%.3g bounds)\n",
            What, AreasDiffer, Areas, WorstAreaOverBound, Points, Changed, Margin, MarginOverBound);
    }
};

TEST(SoftGeometryTest, QuadAreasWithinTheBoundOverTheSizeSweep) {
    TAgreement A;
    for (std::int32_t W = 0; W <= 2000; W += 2)
        for (std::int32_t H = 0; H <= 2000; H += 7) {
            BuildRegions(W, H);
            A.Areas4();
        }
    A.Print("sizes 0..2000 (every 2nd width, every 7th height)");
    EXPECT_LE(A.WorstAreaOverBound, 1.0);
    EXPECT_GT(A.AreasDiffer, 0);  // the platform's functions are not correctly rounded
}

TEST(SoftGeometryTest, NoPixelOfSeveralWindowsChangesItsClassification) {
    TAgreement A;
    for (const auto& [W, H] : {std::pair{870, 640}, std::pair{500, 400}, std::pair{1000, 700},
                               std::pair{600, 450}, std::pair{1920, 1080}}) {
        BuildRegions(W, H);
        A.Areas4();
        for (std::int32_t Y = 0; Y < H; ++Y)
            for (std::int32_t X = 0; X < W; ++X)
                for (std::size_t i = 0; i < Quads.size(); ++i) A.At(i, TPoint{X, Y});
    }
    A.Print("every pixel at five sizes");
    EXPECT_EQ(A.Changed, 0);
    EXPECT_GT(A.MarginOverBound, 1.0);
}

TEST(SoftGeometryTest, NoPointNearASideChangesItsClassificationOverASizeSweep) {
    TAgreement A;
    for (std::int32_t W = 160; W <= 2000; W += 61)
        for (std::int32_t H = 160; H <= 2000; H += 67) {
            BuildRegions(W, H);
            A.Areas4();
            for (std::size_t i = 0; i < Quads.size(); ++i)
                ForEachPointOnTheSides(Quads[i], [&](std::int32_t X, std::int32_t Y) {
                    for (std::int32_t dY = -1; dY <= 1; ++dY)
                        for (std::int32_t dX = -1; dX <= 1; ++dX) A.At(i, TPoint{X + dX, Y + dY});
                });
        }
    A.Print("points within a pixel of a side, 868 sizes");
    EXPECT_EQ(A.Changed, 0);
    EXPECT_GT(A.MarginOverBound, 1.0);
}

}  // namespace
