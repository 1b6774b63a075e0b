#pragma once

#include <cstdint>
#include <cstring>

// 10·log10 (power) for a finite, positive, normal power: within a few units in the last place of
// the library's log10 (far below the float the spectra store), but inline and without branches,
// so that a loop over thousands of bins vectorises instead of calling log10 for each.
inline double powerToDecibels (double power) noexcept
{
    // power = 2^e · m with m in [sqrt(1/2), sqrt(2)): subtracting the bits of sqrt(1/2) moves the
    // exponent boundary there. The exponent is offset by 2048 so that it is a positive field, and
    // made a double by placing it in the mantissa of 2^52 (both steps work on vector registers).
    constexpr std::uint64_t sqrtHalfBits = 0x3fe6a09e667f3bcdull;
    constexpr std::uint64_t mantissaMask = 0x000fffffffffffffull;
    constexpr std::uint64_t exponentOffset = 2048ull << 52;
    constexpr std::uint64_t twoTo52Bits = 0x4330000000000000ull;
    constexpr double twoTo52PlusOffset = 4503599627370496.0 + 2048.0;

    std::uint64_t bits;
    std::memcpy (&bits, &power, sizeof (bits));
    const std::uint64_t shifted = bits - sqrtHalfBits;
    const std::uint64_t exponentBits = twoTo52Bits | ((shifted + exponentOffset) >> 52);
    const std::uint64_t mantissaBits = (shifted & mantissaMask) + sqrtHalfBits;
    double biasedExponent, m;
    std::memcpy (&biasedExponent, &exponentBits, sizeof (biasedExponent));
    std::memcpy (&m, &mantissaBits, sizeof (m));
    const double exponent = biasedExponent - twoTo52PlusOffset;

    // ln m = 2·atanh (s) = 2s·(1 + s²/3 + s⁴/5 + ...) with s = (m - 1) / (m + 1), |s| ≤ 0.1716:
    // the terms after s²⁰/21 add less than 1e-18.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double series = 1.0 / 3.0 + s2 * (1.0 / 5.0 + s2 * (1.0 / 7.0 + s2 * (1.0 / 9.0 + s2 * (1.0 / 11.0
                        + s2 * (1.0 / 13.0 + s2 * (1.0 / 15.0 + s2 * (1.0 / 17.0 + s2 * (1.0 / 19.0
                        + s2 * (1.0 / 21.0)))))))));
    const double lnM = 2.0 * s + 2.0 * s * s2 * series;

    // ln 2 in two parts: e·ln2Hi is exact for any double exponent.
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double decibelsPerNeper = 4.3429448190325182765;   // 10 / ln 10

    return (exponent * ln2Hi + (exponent * ln2Lo + lnM)) * decibelsPerNeper;
}
