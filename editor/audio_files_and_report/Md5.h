#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ondrel
{

// MD5 (RFC 1321), for the checksum a FLAC header holds of its decoded samples. Plain code: the
// build links no cryptography library, and this one is fed on a thread of its own.
class Md5
{
public:
    using Digest = std::array<uint8_t, 16>;

    void add (const uint8_t* bytes, size_t count);

    // The digest of everything added; the object is spent afterwards.
    Digest finish();

private:
    uint32_t state[4] { 0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u };
    uint64_t length = 0;    // bytes added
    uint8_t pending[64] {};
    size_t pendingBytes = 0;

    void transform (const uint8_t* block);
};

} // namespace ondrel
