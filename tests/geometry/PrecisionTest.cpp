// The x87 precision control: 64 bits from the start of every program that
// uses the geometry, and set back to 64 by EnsureExtendedPrecision after
// anything lowers it. At 53 bits the answers for points on a shared side
// change.

#include <gtest/gtest.h>

#include "geometry/Extended.h"
#include "geometry/Geometry.h"

namespace {

TEST(PrecisionTest, SixtyFourBitsFromTheStart) {
    EXPECT_TRUE(ExtendedPrecisionIs64());
}

#if !QUADFILL_SOFT_EXTENDED && (defined(__i386__) || defined(__x86_64__))
// Sets the precision control to 53 bits, the Windows default.
void SetPrecision53() {
    unsigned short Word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(Word));
    Word = static_cast<unsigned short>((Word & ~0x0300) | 0x0200);
    __asm__ volatile("fldcw %0" : : "m"(Word));
}

// Regions 2 and 3 of an 870 by 640 window, and two points on their shared side.
bool OnSharedSideInBoth() {
    const TPoint R2[4] = {{546, 25}, {820, 25}, {820, 376}, {454, 208}};
    const TPoint R3[4] = {{454, 208}, {820, 376}, {820, 565}, {273, 565}};
    bool All = true;
    for (const TPoint P : {TPoint{576, 264}, TPoint{698, 320}}) {
        All = All && PointInQuad(R2[0], R2[1], R2[2], R2[3], P);
        All = All && PointInQuad(R3[0], R3[1], R3[2], R3[3], P);
    }
    return All;
}

TEST(PrecisionTest, EnsureSetsSixtyFourBitsBackAndTheAnswersWithIt) {
    ASSERT_TRUE(OnSharedSideInBoth());
    SetPrecision53();
    EXPECT_FALSE(ExtendedPrecisionIs64());
    const bool At53 = OnSharedSideInBoth();
    EXPECT_TRUE(EnsureExtendedPrecision());
    EXPECT_TRUE(ExtendedPrecisionIs64());
    EXPECT_FALSE(At53) << "53-bit rounding should lose a point on the shared side";
    EXPECT_TRUE(OnSharedSideInBoth());
}
#endif

}  // namespace
