// A program that the system starts with the x87 unit at 53-bit precision, the
// Windows default control word 0x027F, still computes in 64 bits. The
// runtime's own start-up may already set 64 bits (MinGW-w64's does, to
// 0x037F); this binary sets 0x027F again in a constructor that runs after the
// runtime's start-up and before every ordinary static constructor, so that
// the geometry's own start-up finds it, as it would on a system whose runtime
// leaves the unit alone.
#include <gtest/gtest.h>

#include "geometry/Extended.h"
#include "geometry/Geometry.h"

#if !QUADFILL_SOFT_EXTENDED && (defined(__i386__) || defined(__x86_64__))

namespace {

unsigned short ControlWord() {
    unsigned short Word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(Word));
    return Word;
}

// What the early constructor found and what it left.
unsigned short WordBeforeLowering = 0;
unsigned short WordAfterLowering = 0;

// Priority 101 is the first one a program may use; the geometry's start-up is
// an ordinary static constructor, which runs after every prioritised one.
__attribute__((constructor(101))) void LowerToWindowsDefault() {
    WordBeforeLowering = ControlWord();
    const unsigned short WindowsDefault = 0x027F;
    __asm__ volatile("fldcw %0" : : "m"(WindowsDefault));
    WordAfterLowering = ControlWord();
}

// Regions 2 and 3 of an 870 by 640 window, and two points on their shared
// side: at 53 bits the area sums miss them in at least one region.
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

TEST(X87StartTest, TheGeometryFoundTheWindowsDefaultAndSetSixtyFourBits) {
    EXPECT_EQ(WordAfterLowering, 0x027F) << "the early constructor did not take effect";
    EXPECT_EQ(ExtendedControlWordAtStart(), 0x027Fu)
        << "the geometry's start-up ran before the early constructor, or something set the "
           "control word in between, so this test shows nothing; found 0x"
        << std::hex << ExtendedControlWordAtStart() << ", the runtime left 0x"
        << WordBeforeLowering;
    // Only the precision control changed: rounding to nearest, every
    // exception masked.
    EXPECT_EQ(ControlWord(), 0x037F);
    EXPECT_TRUE(ExtendedPrecisionIs64());
}

TEST(X87StartTest, SharedSidesAreInsideBothRegionsAsInSixtyFourBits) {
    EXPECT_TRUE(OnSharedSideInBoth());
    // The same points at 53 bits, to show that they tell the two apart.
    const unsigned short At53 = 0x027F;
    __asm__ volatile("fldcw %0" : : "m"(At53));
    const bool InBothAt53 = OnSharedSideInBoth();
    EXPECT_TRUE(EnsureExtendedPrecision());
    EXPECT_FALSE(InBothAt53);
    EXPECT_TRUE(OnSharedSideInBoth());
}

}  // namespace

#endif
