// Digests recorded from the x86-64 build (QUADFILL_RECORD_DIGESTS=1
// tests/reliability/agreement_test), and for QuadArea from the software
// extended form.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t CrossingsDigest = 0x5ffc035b39cbd12au;
inline constexpr std::uint64_t RegionTablesDigest = 0xcf069c1d44678e09u;
inline constexpr std::uint64_t DistancesDigest = 0xb7b927dd5fb8e081u;
inline constexpr std::uint64_t TriangleAreasDigest = 0x9d0fd76b65309603u;
inline constexpr std::uint64_t EveryPixelDigest = 0x5c41b1893d90ea49u;
inline constexpr std::uint64_t NearSidesDigest = 0x31bb3b954e106e83u;
inline constexpr std::uint64_t CorrectlyRoundedQuadAreasDigest = 0x8ca8787ef885f6b7u;
