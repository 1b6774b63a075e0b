// The Vorbis setup check on setup headers written bit by bit: a minimal header that libvorbis
// reads, and the same header with one thing libvorbis accepts but cannot decode with.

#include "editor/audio_files_and_report/VorbisSetupCheck.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <vector>

namespace
{

struct Codebook
{
    long dimensions = 1;
    std::vector<int> lengths { 1, 1 };    // codeword length per entry
    int mapType = 0;                      // 0 none, 2 one value per entry and dimension
};

struct SetupHeader
{
    Codebook phrases;    // the residue's classification book
    Codebook stage { 2, { 1, 1 }, 2 };
    int residueType = 0;
};

std::vector<unsigned char> setupPacket (const SetupHeader& setup)
{
    oggpack_buffer bits;
    oggpack_writeinit (&bits);
    const auto put = [&] (unsigned long value, int count) { oggpack_write (&bits, value, count); };

    put (5, 8);

    for (const char c : { 'v', 'o', 'r', 'b', 'i', 's' })
        put ((unsigned char) c, 8);

    put (2 - 1, 8);    // two codebooks

    for (const auto* book : { &setup.phrases, &setup.stage })
    {
        put (0x564342, 24);
        put ((unsigned long) book->dimensions, 16);
        put (book->lengths.size(), 24);
        put (0, 1);    // unordered
        put (0, 1);    // every entry used

        for (const auto length : book->lengths)
            put ((unsigned long) (length - 1), 5);

        put ((unsigned long) book->mapType, 4);

        if (book->mapType == 2)
        {
            put (0, 32);    // minimum
            put (0, 32);    // delta
            put (0, 4);     // one bit per value
            put (0, 1);

            for (size_t v = 0; v < book->lengths.size() * (size_t) book->dimensions; ++v)
                put (0, 1);
        }
    }

    put (0, 6);     // one time-domain transform
    put (0, 16);
    put (0, 6);     // one floor, type 1 with no partitions
    put (1, 16);
    put (0, 5);
    put (0, 2);
    put (4, 4);
    put (0, 6);     // one residue
    put ((unsigned long) setup.residueType, 16);
    put (0, 24);    // begin
    put (64, 24);   // end
    put (15, 24);   // partition size - 1
    put (0, 6);     // one classification
    put (0, 8);     // classification book: book 0
    put (1, 3);     // its cascade: one stage
    put (0, 1);
    put (1, 8);     // the stage's book: book 1
    put (0, 6);     // one mapping: one submap, no coupling, floor 0 and residue 0
    put (0, 16);
    put (0, 1);
    put (0, 1);
    put (0, 2);
    put (0, 8);
    put (0, 8);
    put (0, 8);
    put (0, 6);     // one mode: short blocks, mapping 0
    put (0, 1);
    put (0, 16);
    put (0, 16);
    put (0, 8);
    put (1, 1);     // framing

    const auto* data = oggpack_get_buffer (&bits);
    std::vector<unsigned char> packet (data, data + oggpack_bytes (&bits));
    oggpack_writeclear (&bits);
    return packet;
}

bool decodable (const SetupHeader& setup)
{
    const auto packet = setupPacket (setup);
    return ondrel::isDecodableVorbisSetup (packet.data(), (long) packet.size());
}

// Whether libvorbis takes the header (with a mono 44.1 kHz identification and an empty comment).
bool libvorbisAccepts (const SetupHeader& setup)
{
    const unsigned char identification[] { 1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 1, 0x44, 0xac, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x88, 1 };
    const unsigned char comment[] { 3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    auto setupBytes = setupPacket (setup);

    vorbis_info info;
    vorbis_comment comments;
    vorbis_info_init (&info);
    vorbis_comment_init (&comments);
    bool accepted = true;
    long number = 0;

    for (auto [data, size] : { std::pair { (unsigned char*) identification, (long) sizeof (identification) },
                               std::pair { (unsigned char*) comment, (long) sizeof (comment) },
                               std::pair { setupBytes.data(), (long) setupBytes.size() } })
    {
        ogg_packet packet {};
        packet.packet = data;
        packet.bytes = size;
        packet.b_o_s = number == 0;
        packet.packetno = number++;
        accepted = accepted && vorbis_synthesis_headerin (&info, &comments, &packet) == 0;
    }

    vorbis_comment_clear (&comments);
    vorbis_info_clear (&info);
    return accepted;
}

TEST (VorbisSetup, AMinimalSetupPasses)
{
    EXPECT_TRUE (libvorbisAccepts ({}));
    EXPECT_TRUE (decodable ({}));

    SetupHeader loneCodeword;    // a single entry with a one-bit codeword is allowed
    loneCodeword.phrases.lengths = { 1 };
    EXPECT_TRUE (decodable (loneCodeword));
}

TEST (VorbisSetup, CodebooksWithoutAValidTreeAreRefused)
{
    // libvorbis fails to set such a book up when decoding starts, then decodes with books left
    // half set up: the division by zero of the hostile files.
    SetupHeader overpopulated;
    overpopulated.phrases.lengths = { 1, 1, 1 };
    EXPECT_TRUE (libvorbisAccepts (overpopulated));
    EXPECT_FALSE (decodable (overpopulated));

    SetupHeader underpopulated;
    underpopulated.stage.lengths = { 2, 2, 2 };
    EXPECT_FALSE (decodable (underpopulated));

    SetupHeader complete;
    complete.stage.lengths = { 2, 2, 2, 2 };
    EXPECT_TRUE (decodable (complete));
}

TEST (VorbisSetup, StageBooksWithoutDimensionsAreRefused)
{
    for (const int type : { 0, 1, 2 })
    {
        SetupHeader setup;
        setup.residueType = type;
        setup.stage.dimensions = 0;
        EXPECT_TRUE (libvorbisAccepts (setup)) << "residue type " << type;
        EXPECT_FALSE (decodable (setup)) << "residue type " << type;

        setup.stage.dimensions = 1;
        EXPECT_TRUE (decodable (setup)) << "residue type " << type;
    }
}

TEST (VorbisSetup, LatticeBooksWithoutDimensionsAreRefused)
{
    // Setting up a lattice book of zero dimensions never ends in libvorbis.
    SetupHeader setup;
    setup.stage.mapType = 1;
    setup.stage.dimensions = 0;
    EXPECT_FALSE (decodable (setup));
}

TEST (VorbisSetup, TruncatedOrForeignPacketsAreRefused)
{
    auto packet = setupPacket ({});
    EXPECT_FALSE (ondrel::isDecodableVorbisSetup (packet.data(), (long) packet.size() / 2));
    EXPECT_FALSE (ondrel::isDecodableVorbisSetup (packet.data(), 0));

    packet[0] = 3;    // a comment header
    EXPECT_FALSE (ondrel::isDecodableVorbisSetup (packet.data(), (long) packet.size()));
}

} // namespace
