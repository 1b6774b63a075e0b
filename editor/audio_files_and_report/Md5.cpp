/*
 * Computes an MD5 digest of bytes that arrive in pieces of any size. add() cuts them into 64-byte
 * blocks, keeping an incomplete one in pending for the next call, and transform() mixes each block
 * into the four state words. finish() sends the padding and length through add() too, then reads
 * the digest from state, which no longer suits further input.
 */
#include "Md5.h"

#include <algorithm>
#include <cstring>

namespace ondrel
{

namespace
{
    constexpr uint32_t sines[64] {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391
    };

    constexpr int shifts[4][4] { { 7, 12, 17, 22 }, { 5, 9, 14, 20 }, { 4, 11, 16, 23 }, { 6, 10, 15, 21 } };

    // n must stay within 1 to 31, since a shift by 32 is undefined; shifts holds 4 to 23.
    constexpr uint32_t rotateLeft (uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
} // namespace

void Md5::transform (const uint8_t* block)
{
    uint32_t words[16];

    // Put together byte by byte, the words are little-endian on any host and block needs no
    // alignment.
    for (int i = 0; i < 16; ++i)
        words[i] = (uint32_t) block[4 * i] | ((uint32_t) block[4 * i + 1] << 8) | ((uint32_t) block[4 * i + 2] << 16)
                   | ((uint32_t) block[4 * i + 3] << 24);

    auto a = state[0], b = state[1], c = state[2], d = state[3];

    // One step: the four words turn, the new one mixed from the round's function of the others.
    const auto step = [&] (uint32_t f, int i, int word, int shift)
    {
        // Computed before the words turn, as it needs the old a and b.
        const auto next = b + rotateLeft (a + f + sines[i] + words[word], shift);
        a = d;
        d = c;
        c = b;
        b = next;
    };

    for (int i = 0; i < 16; ++i)
        step ((b & c) | (~b & d), i, i, shifts[0][i & 3]);

    // The odd multiplier makes the round use each of the 16 words once: i = 16, 17, 18 take words
    // 1, 6, 11.
    for (int i = 16; i < 32; ++i)
        step ((d & b) | (~d & c), i, (5 * i + 1) & 15, shifts[1][i & 3]);

    for (int i = 32; i < 48; ++i)
        step (b ^ c ^ d, i, (3 * i + 5) & 15, shifts[2][i & 3]);

    for (int i = 48; i < 64; ++i)
        step (c ^ (b | ~d), i, (7 * i) & 15, shifts[3][i & 3]);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5::add (const uint8_t* bytes, size_t count)
{
    length += count;

    if (pendingBytes > 0)
    {
        const auto taken = std::min (count, sizeof (pending) - pendingBytes);
        std::memcpy (pending + pendingBytes, bytes, taken);
        pendingBytes += taken;
        bytes += taken;
        count -= taken;

        if (pendingBytes < sizeof (pending))
            return;

        transform (pending);
        pendingBytes = 0;
    }

    for (; count >= sizeof (pending); bytes += sizeof (pending), count -= sizeof (pending))
        transform (bytes);

    // Fewer than 64 bytes are left here, so pending is never full between calls.
    std::memcpy (pending, bytes, count);
    pendingBytes = count;
}

Md5::Digest Md5::finish()
{
    // A one bit, zeros up to 8 bytes before a block's end, then the length in bits.
    const auto bits = length * 8;
    uint8_t padding[72] { 0x80 };
    // With 55 bytes pending, the 0x80 alone fits before the length; with 56 it does not, so 64
    // bytes of padding run into another block and, with the length, fill all 72.
    const auto padBytes = (pendingBytes < 56 ? 56 : 120) - pendingBytes;

    for (int i = 0; i < 8; ++i)
        padding[padBytes + (size_t) i] = (uint8_t) (bits >> (8 * i));

    // This ends exactly on a block boundary, so nothing stays pending. It also raises length,
    // which is why bits is taken first.
    add (padding, padBytes + 8);

    Digest digest;

    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] = (uint8_t) (state[i / 4] >> (8 * (i % 4)));

    return digest;
}

} // namespace ondrel
