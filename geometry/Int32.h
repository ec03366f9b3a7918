// 32-bit signed arithmetic that wraps around on overflow.
//
// Coordinates, differences and cross products are 32-bit signed integers whose
// arithmetic wraps modulo 2^32. Signed overflow is undefined in C++, so each
// operation is carried out on uint32_t, where wrapping is defined, and the
// result is taken back to int32_t (a modular conversion since C++20).
#pragma once

#include <cstdint>

inline constexpr std::int32_t WrapAdd(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) + static_cast<std::uint32_t>(B));
}

inline constexpr std::int32_t WrapSub(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) - static_cast<std::uint32_t>(B));
}

inline constexpr std::int32_t WrapMul(std::int32_t A, std::int32_t B) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) * static_cast<std::uint32_t>(B));
}

// The low 32 bits of a 64-bit value, read as a signed 32-bit integer.
inline constexpr std::int32_t WrapTo32(std::int64_t A) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(A)));
}
