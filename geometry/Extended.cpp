/*
 * Reads the x87 control word, sets its precision field to 64 bits when it differs, and keeps the
 * first word seen; builds without that unit just report true and 0.
 */
#include "geometry/Extended.h"

namespace {

#if !QUADFILL_SOFT_EXTENDED && (defined(__i386__) || defined(__x86_64__))
// The x87 control word; bits 8 and 9 are the precision control, 3 meaning a
// 64-bit significand (2 is 53 bits, 0 is 24).
constexpr unsigned short PrecisionMask = 0x0300;
constexpr unsigned short Precision64 = 0x0300;

unsigned short ControlWord() {
    unsigned short Word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(Word));
    return Word;
}

void SetControlWord(unsigned short Word) {
    __asm__ volatile("fldcw %0" : : "m"(Word));
}
#define QUADFILL_X87_CONTROL 1
#endif

#ifdef QUADFILL_X87_CONTROL
// Both are constant-initialised, so they are ready when Geometry.cpp calls in during dynamic
// initialisation.
unsigned short WordAtStart = 0;
bool StartSeen = false;
#endif

}  // namespace

bool ExtendedPrecisionIs64() {
#ifdef QUADFILL_X87_CONTROL
    return (ControlWord() & PrecisionMask) == Precision64;
#else
    return true;
#endif
}

bool EnsureExtendedPrecision() {
#ifdef QUADFILL_X87_CONTROL
    const unsigned short Word = ControlWord();
    if (!StartSeen) {
        WordAtStart = Word;
        StartSeen = true;
    }
    // Only bits 8 and 9 change, so the rounding mode and exception masks survive: 0x027F becomes
    // 0x037F.
    if ((Word & PrecisionMask) != Precision64)
        SetControlWord(static_cast<unsigned short>((Word & ~PrecisionMask) | Precision64));
#endif
    // Reads the control word afresh, so the answer reflects what the unit now holds.
    return ExtendedPrecisionIs64();
}

unsigned ExtendedControlWordAtStart() {
#ifdef QUADFILL_X87_CONTROL
    return WordAtStart;
#else
    return 0;
#endif
}
