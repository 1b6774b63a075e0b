#include "VorbisSetupCheck.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace ondrel
{

namespace
{
    // More streams open at once than any real file has, and more streams in a file; a file that
    // opens more is refused rather than given memory for each.
    constexpr size_t maxOpenStreams = 64;
    constexpr size_t maxStreams = maxOpenStreams * 64;

    bool isVorbisIdentification (const ogg_packet& packet)
    {
        return packet.bytes >= 7 && packet.packet[0] == 1 && std::memcmp (packet.packet + 1, "vorbis", 6) == 0;
    }

    // The channel count and rate of an identification header (bytes 11 and 12..15).
    VorbisStreamFacts identificationFacts (const ogg_packet& packet)
    {
        if (packet.bytes < 16)
            return {};

        const auto* p = packet.packet;
        const auto rate = (uint32_t) p[12] | ((uint32_t) p[13] << 8) | ((uint32_t) p[14] << 16) | ((uint32_t) p[15] << 24);
        return { (int) p[11], (double) rate };
    }

    // A stream from its first page, its packets taken apart until the headers are read and, for
    // a Vorbis stream, up to its last page: the samples its audio packets decode are counted as
    // libvorbisfile counts them.
    struct StreamPackets
    {
        ogg_stream_state state {};
        vorbis_info info {};
        vorbis_comment comment {};
        int packetsSeen = 0;
        long lastBlock = -1;
        juce::int64 decoded = 0, decodedBeforeLast = 0;
        bool begun = false;    // its first audio page with a granule position has been seen

        explicit StreamPackets (int serial)
        {
            ogg_stream_init (&state, serial);
            vorbis_info_init (&info);
            vorbis_comment_init (&comment);
        }

        ~StreamPackets()
        {
            vorbis_comment_clear (&comment);
            vorbis_info_clear (&info);
            ogg_stream_clear (&state);
        }

        StreamPackets (const StreamPackets&) = delete;
        StreamPackets& operator= (const StreamPackets&) = delete;

        bool headersRead() const { return packetsSeen > 2; }

        void countAudio (ogg_packet& packet)
        {
            const auto block = vorbis_packet_blocksize (&info, &packet);

            if (block < 0)
                return;

            decodedBeforeLast = decoded;

            if (lastBlock >= 0)
                decoded += (lastBlock + block) >> 2;

            lastBlock = block;
        }
    };

    // What the pages of a Vorbis stream say of its audio, page by page from its first to its last.
    struct VorbisPages
    {
        juce::uint32 nextSequence = 0;
        juce::int64 packetsEnded = 0;    // on the stream's pages so far, the headers included
        juce::int64 lastGranule = 0;
        juce::int64 mostPerPacket = 0;   // samples: half a long block
        juce::int64 start = -1;          // samples before the stream's first: -1 until known
        juce::int64 firstSample = 0;     // the granule position of its first decoded sample
        bool headersRead = false, ended = false, intact = true;

        // Every page in sequence (a damaged page is dropped by the sync as a lost one) and none
        // after the one marked as the stream's last; once the headers are read, a granule
        // position (-1: no packet ends on the page) neither negative, nor going back, nor more
        // past the stream's start than the packets so far can decode.
        void add (const ogg_page& page)
        {
            intact = intact && ! ended && (juce::uint32) ogg_page_pageno (&page) == nextSequence;
            nextSequence = (juce::uint32) ogg_page_pageno (&page) + 1;
            ended = ended || ogg_page_eos (&page) != 0;

            for (long i = 0; i < page.header[26]; ++i)
                packetsEnded += page.header[27 + i] < 255 ? 1 : 0;

            const auto granule = ogg_page_granulepos (&page);

            if (! headersRead || granule == -1)
                return;

            // Both sides at least 0 once going back is ruled out, so the difference cannot overflow.
            intact = intact && granule >= lastGranule
                     && (start < 0 || granule - start <= packetsEnded * mostPerPacket);
            lastGranule = granule;
        }

        // The first audio page with a granule position sets where the stream begins. A stream may
        // begin after 0 (one recorded from a running broadcast): libvorbisfile counts its length
        // from there, and so do the bounds above. It may also begin before 0, its first samples
        // trimmed, unless that first page is also its last: then a position below what its
        // packets decode trims the end.
        void beginAt (juce::int64 firstGranule, juce::int64 decodedUpToIt, bool onLastPage)
        {
            firstSample = juce::jmax ((juce::int64) 0, firstGranule) - decodedUpToIt;
            start = juce::jmax ((juce::int64) 0, firstSample);

            if (onLastPage)
                firstSample = start;
        }

        // The stream's last page. The format lets its granule position trim the end only within
        // the last packet: below what the packets before it decode, the position is wrong (and
        // libvorbisfile would read the stream as that much shorter, or as empty). -1 on a page on
        // which packets end tells nothing of where the stream ends.
        void endAt (const ogg_page& page, bool packetEnds, juce::int64 decodedBeforeLastPacket)
        {
            juce::int64 shown = 0;

            if (ogg_page_granulepos (&page) == -1 && packetEnds)
                intact = false;
            else if (lastGranule >= 0 && ! __builtin_sub_overflow (lastGranule, firstSample, &shown))
                intact = intact && shown >= decodedBeforeLastPacket;
        }
    };

    struct SyncState
    {
        ogg_sync_state state {};
        SyncState() { ogg_sync_init (&state); }
        ~SyncState() { ogg_sync_clear (&state); }
    };
} // namespace

bool checkVorbisHeaders (juce::InputStream& stream, VorbisStreamFacts& facts)
{
    constexpr int chunkBytes = 65536;
    SyncState sync;
    std::map<int, std::unique_ptr<StreamPackets>> collecting;
    std::map<int, VorbisPages> vorbisStreams;    // by serial number, for the Vorbis streams begun so far
    std::set<int> begunSerials;
    bool foundVorbis = false, eachBegunOnce = true, holdsAudio = false;
    ogg_page page;

    for (;;)
    {
        const auto got = ogg_sync_pageout (&sync.state, &page);

        if (got == 0)
        {
            auto* buffer = ogg_sync_buffer (&sync.state, chunkBytes);

            if (buffer == nullptr)
                return false;

            const auto bytesRead = stream.read (buffer, chunkBytes);

            if (bytesRead <= 0)
                break;

            ogg_sync_wrote (&sync.state, bytesRead);
            continue;
        }

        if (got < 0)
            continue;    // bytes skipped to the next page, as libogg does for libvorbisfile

        const auto serial = ogg_page_serialno (&page);

        // A stream's headers follow its first page. Each link of a chained file is a stream of
        // its own with a serial number of its own: a stream that begins again (links that share
        // a serial number, or a page marked as a beginning by mistake) is damaged, and
        // libvorbisfile would read it as one shorter stream.
        if (ogg_page_bos (&page))
        {
            eachBegunOnce = eachBegunOnce && begunSerials.insert (serial).second;

            if (begunSerials.size() > maxStreams || (collecting.size() >= maxOpenStreams && collecting.count (serial) == 0))
                return false;

            collecting[serial] = std::make_unique<StreamPackets> (serial);
            vorbisStreams.erase (serial);
        }

        const auto vorbis = vorbisStreams.find (serial);

        if (vorbis != vorbisStreams.end())
            vorbis->second.add (page);

        const auto found = collecting.find (serial);

        if (found == collecting.end())
            continue;

        auto& packets = *found->second;
        const auto headersWereRead = packets.headersRead();
        ogg_stream_pagein (&packets.state, &page);
        bool finished = false;
        ogg_packet packet;

        while (! finished)
        {
            const auto out = ogg_stream_packetout (&packets.state, &packet);

            if (out == 0)
                break;

            if (out < 0)
                continue;    // a gap in the stream: libvorbisfile skips it too

            const auto index = packets.packetsSeen++;

            if (index == 0)
            {
                if (! isVorbisIdentification (packet))
                {
                    finished = true;    // another codec's stream: libvorbisfile does not decode it
                    continue;
                }

                const auto streamFacts = identificationFacts (packet);

                if (foundVorbis && (streamFacts.numChannels != facts.numChannels || streamFacts.sampleRate != facts.sampleRate))
                    return false;

                facts = streamFacts;
                foundVorbis = true;

                if (vorbisStreams.size() >= maxStreams)
                    return false;

                vorbisStreams[serial] = {};
                vorbisStreams[serial].add (page);
            }
            else if (index == 2 && ! isDecodableVorbisSetup (packet.packet, packet.bytes))
            {
                return false;
            }

            // libvorbisfile refuses a file with a header it cannot read; the block sizes of the
            // audio packets come from the identification and setup headers.
            if (index <= 2 && vorbis_synthesis_headerin (&packets.info, &packets.comment, &packet) != 0)
                return false;

            if (index == 2)
            {
                auto& pages = vorbisStreams[serial];
                pages.headersRead = true;
                pages.mostPerPacket = vorbis_info_blocksize (&packets.info, 1) / 2;
            }

            if (index > 2)
                packets.countAudio (packet);
        }

        holdsAudio = holdsAudio || packets.decoded > 0;

        // A first audio page lost before this one shows as a gap in the page numbers; a granule
        // position above what the packets up to here decode is a stream that begins late.
        if (! finished && headersWereRead && ! packets.begun && ogg_page_granulepos (&page) != -1)
        {
            vorbisStreams[serial].beginAt (ogg_page_granulepos (&page), packets.decoded, ogg_page_eos (&page) != 0);
            packets.begun = true;
        }

        if (! finished && headersWereRead && ogg_page_eos (&page))
        {
            const auto* laces = page.header + 27;
            const auto packetEnds = std::any_of (laces, laces + page.header[26], [] (unsigned char lace) { return lace < 255; });
            vorbisStreams[serial].endAt (page, packetEnds, packets.decodedBeforeLast);
            finished = true;
        }

        if (finished)
            collecting.erase (found);
    }

    // What is left unread at the end and begins like a page is one cut in two: the file was cut,
    // also where that came after a page marked as its stream's last.
    const auto* rest = sync.state.data + sync.state.returned;
    facts.complete = sync.state.fill - sync.state.returned < 4 || std::memcmp (rest, "OggS", 4) != 0;
    facts.intact = eachBegunOnce;
    facts.holdsAudio = holdsAudio;

    for (const auto& [serial, pages] : vorbisStreams)
    {
        facts.complete = facts.complete && pages.ended;
        facts.intact = facts.intact && pages.intact;
    }

    // Headers cut off by the end of the file never reach the decoder as a stream to decode.
    return foundVorbis;
}

} // namespace ondrel
