// The MD5 against RFC 1321's examples, and the digest of decoded FLAC samples against the one
// libFLAC's encoder writes into the stream header, for every sample width FLAC has.

#include "editor/audio_files_and_report/FlacSampleDigest.h"

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// Checks the MD5 code on its own first, against known digests and with the same bytes fed in
// different pieces, and then the FLAC sample digest built for decoded audio. For the second part,
// random samples go two ways: through libFLAC's encoder, which reports its own MD5, and through
// the digest under test in uneven frames. Both results become lowercase hex text through one
// helper, so a mismatch shows up as two readable strings. In each route the digest is valid only
// once finishing has followed the last samples.
std::string hex (const ondrel::Md5::Digest& digest)
{
    std::string text;

    for (const auto byte : digest)
    {
        const char digits[] = "0123456789abcdef";
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }

    return text;
}

std::string md5Of (const std::string& text)
{
    ondrel::Md5 md5;
    md5.add (reinterpret_cast<const uint8_t*> (text.data()), text.size());
    return hex (md5.finish());
}

TEST (Md5, GivesTheDigestsOfRfc1321)
{
    // The last two texts go beyond the simplest padding: 62 characters leave no room in their
    // block for the marker byte and 8-byte length, and 80 characters fill one 64-byte block and
    // start another.
    const std::pair<const char*, const char*> examples[] {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
    };

    for (const auto& [text, digest] : examples)
        EXPECT_EQ (md5Of (text), digest) << '"' << text << '"';
}

// Pieces of any size, across the 64-byte blocks and the lengths that need a second padding block.
TEST (Md5, IsTheSameHowEverTheBytesArePieced)
{
    // Padding takes at least 9 bytes, so 55 is the longest message that fits in one block (55 + 9
    // = 64), and 56 already needs two.
    for (const size_t length : { (size_t) 55, (size_t) 56, (size_t) 63, (size_t) 64, (size_t) 65, (size_t) 1000 })
    {
        std::string text (length, ' ');

        // The letters repeat every 26 bytes, which does not divide 64, so neighbouring blocks
        // differ and a block hashed twice or skipped changes the digest.
        for (size_t i = 0; i < length; ++i)
            text[i] = (char) ('a' + (i * 7) % 26);

        const auto whole = md5Of (text);

        for (const size_t piece : { (size_t) 1, (size_t) 3, (size_t) 63, (size_t) 64, (size_t) 100 })
        {
            ondrel::Md5 md5;

            // The last piece is cut to what remains: 65 bytes in pieces of 64 are added as 64 and
            // then 1.
            for (size_t at = 0; at < length; at += piece)
                md5.add (reinterpret_cast<const uint8_t*> (text.data()) + at, std::min (piece, length - at));

            EXPECT_EQ (hex (md5.finish()), whole) << length << " bytes in pieces of " << piece;
        }
    }
}

//==============================================================================
struct Layout
{
    int channels;
    int bits;
};

// Random samples of the width, channel after channel.
std::vector<std::vector<int32_t>> randomSamples (const Layout& layout, int frames, uint32_t seed)
{
    std::mt19937 random (seed);
    // For 8 bits top is 127, giving -128 to 127; writing the lower bound as -top - 1 keeps it from
    // overflowing at 32 bits.
    const auto top = layout.bits == 32 ? std::numeric_limits<int32_t>::max() : (int32_t) ((1u << (layout.bits - 1)) - 1);
    std::uniform_int_distribution<int32_t> sample (-top - 1, top);
    std::vector<std::vector<int32_t>> channels ((size_t) layout.channels, std::vector<int32_t> ((size_t) frames));

    for (auto& channel : channels)
        for (auto& value : channel)
            value = sample (random);

    return channels;
}

// The MD5 libFLAC's encoder puts into the stream header for the samples.
std::string encoderMd5 (const Layout& layout, const std::vector<std::vector<int32_t>>& channels)
{
    std::unique_ptr<FLAC__StreamEncoder, void (*) (FLAC__StreamEncoder*)> encoder (FLAC__stream_encoder_new(), FLAC__stream_encoder_delete);
    FLAC__StreamMetadata_StreamInfo info {};

    // The encoded bytes are dropped, since only the header's MD5 is wanted, but each write must
    // report success or encoding stops.
    const auto write = [] (const FLAC__StreamEncoder*, const FLAC__byte[], size_t, uint32_t, uint32_t, void*)
    {
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    // With no seek callback the encoder cannot go back to its header, so the finished stream info,
    // MD5 included, arrives here while the encoder is finishing.
    const auto metadata = [] (const FLAC__StreamEncoder*, const FLAC__StreamMetadata* block, void* client)
    {
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
            *static_cast<FLAC__StreamMetadata_StreamInfo*> (client) = block->data.stream_info;
    };

    // These settings are accepted only before the stream is initialised.
    FLAC__stream_encoder_set_channels (encoder.get(), (uint32_t) layout.channels);
    FLAC__stream_encoder_set_bits_per_sample (encoder.get(), (uint32_t) layout.bits);
    FLAC__stream_encoder_set_sample_rate (encoder.get(), 48000);
    FLAC__stream_encoder_set_compression_level (encoder.get(), 0);

    // The text returned on failure can never equal a hex digest, so the comparing test fails and
    // shows the reason.
    if (FLAC__stream_encoder_init_stream (encoder.get(), write, nullptr, nullptr, metadata, &info) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        return "the encoder did not start";

    std::vector<const FLAC__int32*> pointers;

    for (const auto& channel : channels)
        pointers.push_back (channel.data());

    // Finishing has to succeed before info is read, because that is when the MD5 is completed and
    // handed over.
    if (! FLAC__stream_encoder_process (encoder.get(), pointers.data(), (uint32_t) channels[0].size())
        || ! FLAC__stream_encoder_finish (encoder.get()))
        return "the encoder failed";

    ondrel::Md5::Digest digest;
    std::memcpy (digest.data(), info.md5sum, digest.size());
    return hex (digest);
}

class FlacDigest : public ::testing::TestWithParam<Layout> {};

// 70,000 frames (across the digest's batches of 32,768) in frames of uneven sizes.
TEST_P (FlacDigest, IsTheMd5TheEncoderWritesIntoTheHeader)
{
    const auto layout = GetParam();
    // The seed differs for each layout, 216 for 2 channels of 16 bits, and is fixed, so a failure
    // can be repeated.
    const auto channels = randomSamples (layout, 70000, (uint32_t) (layout.channels * 100 + layout.bits));

    ondrel::FlacSampleDigest digest (layout.channels, layout.bits);
    const int frameSizes[] { 4096, 1, 1152, 65535, 16, 4608 };

    for (int at = 0, i = 0; at < 70000; ++i)
    {
        // The first three frames reach 5,249, so the fourth is cut from 65,535 to 64,751, a single
        // add longer than a whole batch.
        const auto count = std::min (frameSizes[i % 6], 70000 - at);
        std::vector<const int32_t*> pointers;

        for (const auto& channel : channels)
            pointers.push_back (channel.data() + at);

        digest.add (pointers.data(), count);
        at += count;
    }

    EXPECT_EQ (hex (digest.finish()), encoderMd5 (layout, channels));
}

// Widths of 12 and 20 bits do not fill whole bytes; FLAC's MD5 takes such samples sign-extended to
// 2 and 3 bytes.
INSTANTIATE_TEST_SUITE_P (Layouts, FlacDigest, ::testing::Values (
    Layout { 1, 8 }, Layout { 2, 12 }, Layout { 2, 16 }, Layout { 1, 20 }, Layout { 2, 24 }, Layout { 6, 24 }, Layout { 2, 32 }),
    [] (const auto& testCase) { return std::to_string (testCase.param.channels) + "ch_" + std::to_string (testCase.param.bits) + "bit"; });

} // namespace
