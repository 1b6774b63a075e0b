#include "VorbisSetupCheck.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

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
        bool headersRead = false, audioPageSeen = false, ended = false, intact = true;
        bool joinedMidway = false, endsOnEmptyPage = false;

        // Every page in sequence (a damaged page is dropped by the sync as a lost one) and none
        // after the one marked as the stream's last; once the headers are read, a granule
        // position (-1: no packet ends on the page) neither negative, nor going back, nor more
        // past the stream's start than the packets so far can decode.
        void add (const ogg_page& page)
        {
            const auto sequence = (juce::uint32) ogg_page_pageno (&page);

            // A listener who tunes in to a broadcast gets its headers, then its pages from where
            // it is: the numbers jump once, right behind the headers. A jump over a single page
            // there is that page lost.
            const auto joined = headersRead && ! audioPageSeen && (juce::int64) sequence > (juce::int64) nextSequence + 1;
            joinedMidway = joinedMidway || joined;
            intact = intact && ! ended && (sequence == nextSequence || joined);
            nextSequence = sequence + 1;
            ended = ended || ogg_page_eos (&page) != 0;
            audioPageSeen = headersRead;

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
        // libvorbisfile would read the stream as that much shorter, or as empty). -1 on a page
        // that holds no packet at all ends the stream where the page before it ended; on a page
        // that holds one, it tells nothing of where the stream ends.
        void endAt (const ogg_page& page, juce::int64 decodedBeforeLastPacket)
        {
            juce::int64 shown = 0;
            endsOnEmptyPage = ogg_page_granulepos (&page) == -1 && page.header[26] == 0;

            if (ogg_page_granulepos (&page) == -1 && ! endsOnEmptyPage)
                intact = false;
            else if (lastGranule >= 0 && ! __builtin_sub_overflow (lastGranule, firstSample, &shown))
                intact = intact && shown >= decodedBeforeLastPacket;
        }

        // libvorbisfile takes a stream's length from its last page and finds none on an empty one.
        juce::int64 samplesUpToAnEmptyEnd() const
        {
            return endsOnEmptyPage && start >= 0 ? lastGranule - start : 0;
        }
    };

    // The file's pages one after another, as libogg finds them for libvorbisfile.
    class PageReader
    {
    public:
        explicit PageReader (juce::InputStream& source) : stream (source) { ogg_sync_init (&sync); }
        ~PageReader() { ogg_sync_clear (&sync); }

        PageReader (const PageReader&) = delete;
        PageReader& operator= (const PageReader&) = delete;

        enum class Next { page, end, failed };

        Next next (ogg_page& page)
        {
            constexpr int chunkBytes = 65536;

            for (;;)
            {
                const auto got = ogg_sync_pageout (&sync, &page);

                if (got > 0)
                    return Next::page;

                if (got < 0)
                    continue;    // bytes skipped to the next page, as libogg does for libvorbisfile

                auto* buffer = ogg_sync_buffer (&sync, chunkBytes);

                if (buffer == nullptr)
                    return Next::failed;

                const auto bytesRead = stream.read (buffer, chunkBytes);

                if (bytesRead <= 0)
                    return Next::end;

                ogg_sync_wrote (&sync, bytesRead);
            }
        }

        // What is left unread at the end and begins like a page is one cut in two: the file was
        // cut, also where that came after a page marked as its stream's last.
        bool endsInAPageCutInTwo() const
        {
            const auto* rest = sync.data + sync.returned;
            return sync.fill - sync.returned >= 4 && std::memcmp (rest, "OggS", 4) == 0;
        }

    private:
        juce::InputStream& stream;
        ogg_sync_state sync {};
    };

    // Every stream of the file, page by page: the headers of each Vorbis stream checked and read,
    // its audio packets counted up to its last page, and what its pages say followed.
    class OggStreams
    {
    public:
        // False when the file is refused: a header libvorbis would not read or could not decode
        // with, Vorbis streams that disagree on channels or rate, or more streams than any real
        // file has.
        bool take (ogg_page& page)
        {
            const auto serial = ogg_page_serialno (&page);

            if (ogg_page_bos (&page) && ! begin (serial))
                return false;

            if (const auto vorbis = vorbisStreams.find (serial); vorbis != vorbisStreams.end())
                vorbis->second.add (page);

            const auto found = collecting.find (serial);

            if (found == collecting.end())
                return true;

            auto& packets = *found->second;
            const auto headersWereRead = packets.headersRead();
            ogg_stream_pagein (&packets.state, &page);
            auto taken = takePackets (packets, serial, page);

            if (taken == Taken::refused)
                return false;

            holdsAudio = holdsAudio || packets.decoded > 0;

            if (taken == Taken::more && headersWereRead && followAudioPage (packets, serial, page))
                taken = Taken::finished;

            if (taken == Taken::finished)
                collecting.erase (found);

            return true;
        }

        // True with the facts when some Vorbis stream was found (headers cut off by the end of
        // the file never reach the decoder as a stream to decode) and the file is not refused.
        bool finish (const PageReader& pages, VorbisStreamFacts& facts) const
        {
            facts = layout;
            facts.complete = ! pages.endsInAPageCutInTwo();
            facts.intact = eachBegunOnce;
            facts.holdsAudio = holdsAudio;

            for (const auto& [serial, stream] : vorbisStreams)
            {
                facts.complete = facts.complete && stream.ended;
                facts.intact = facts.intact && stream.intact;
                facts.streamsJoinedMidway += stream.joinedMidway ? 1 : 0;

                // An earlier link would be read on to the end of its last packet, past where the
                // page before its empty end puts it.
                if (stream.endsOnEmptyPage && serial != lastEnded)
                    return false;

                facts.uncountedSamples += stream.samplesUpToAnEmptyEnd();
            }

            return foundVorbis;
        }

    private:
        enum class Taken { more, finished, refused };

        std::map<int, std::unique_ptr<StreamPackets>> collecting;
        std::map<int, VorbisPages> vorbisStreams;    // by serial number, for the Vorbis streams begun so far
        std::set<int> begunSerials;
        VorbisStreamFacts layout;
        int lastEnded = 0;    // the serial number of the Vorbis stream that ended last
        bool foundVorbis = false, eachBegunOnce = true, holdsAudio = false;

        // A stream's headers follow its first page. Each link of a chained file is a stream of
        // its own with a serial number of its own: a stream that begins again (links that share
        // a serial number, or a page marked as a beginning by mistake) is damaged, and
        // libvorbisfile would read it as one shorter stream.
        bool begin (int serial)
        {
            eachBegunOnce = eachBegunOnce && begunSerials.insert (serial).second;

            if (begunSerials.size() > maxStreams || (collecting.size() >= maxOpenStreams && collecting.count (serial) == 0))
                return false;

            collecting[serial] = std::make_unique<StreamPackets> (serial);
            vorbisStreams.erase (serial);
            return true;
        }

        Taken takePackets (StreamPackets& packets, int serial, const ogg_page& page)
        {
            ogg_packet packet;

            for (;;)
            {
                const auto out = ogg_stream_packetout (&packets.state, &packet);

                if (out == 0)
                    return Taken::more;

                if (out < 0)
                    continue;    // a gap in the stream: libvorbisfile skips it too

                const auto index = packets.packetsSeen++;

                if (index > 2)
                    packets.countAudio (packet);
                else if (const auto taken = takeHeader (packets, serial, page, packet, index); taken != Taken::more)
                    return taken;
            }
        }

        Taken takeHeader (StreamPackets& packets, int serial, const ogg_page& page, ogg_packet& packet, int index)
        {
            if (index == 0)
            {
                if (! isVorbisIdentification (packet))
                    return Taken::finished;    // another codec's stream: libvorbisfile does not decode it

                if (! addVorbisStream (serial, identificationFacts (packet), page))
                    return Taken::refused;
            }
            else if (index == 2 && ! isDecodableVorbisSetup (packet.packet, packet.bytes))
            {
                return Taken::refused;
            }

            // libvorbisfile refuses a file with a header it cannot read; the block sizes of the
            // audio packets come from the identification and setup headers.
            if (vorbis_synthesis_headerin (&packets.info, &packets.comment, &packet) != 0)
                return Taken::refused;

            if (index == 2)
            {
                auto& pages = vorbisStreams[serial];
                pages.headersRead = true;
                pages.mostPerPacket = vorbis_info_blocksize (&packets.info, 1) / 2;
            }

            return Taken::more;
        }

        bool addVorbisStream (int serial, const VorbisStreamFacts& streamLayout, const ogg_page& page)
        {
            if (foundVorbis && (streamLayout.numChannels != layout.numChannels || streamLayout.sampleRate != layout.sampleRate))
                return false;

            layout = streamLayout;
            foundVorbis = true;

            if (vorbisStreams.size() >= maxStreams)
                return false;

            auto& pages = vorbisStreams[serial] = {};
            pages.add (page);
            return true;
        }

        // A page behind a Vorbis stream's headers; true on its last. A first audio page lost
        // before this one shows as a gap in the page numbers; a granule position above what the
        // packets up to here decode is a stream that begins late.
        bool followAudioPage (StreamPackets& packets, int serial, const ogg_page& page)
        {
            auto& pages = vorbisStreams[serial];

            if (! packets.begun && ogg_page_granulepos (&page) != -1)
            {
                pages.beginAt (ogg_page_granulepos (&page), packets.decoded, ogg_page_eos (&page) != 0);
                packets.begun = true;
            }

            if (! ogg_page_eos (&page))
                return false;

            pages.endAt (page, packets.decodedBeforeLast);
            lastEnded = serial;
            return true;
        }
    };
} // namespace

bool checkVorbisHeaders (juce::InputStream& stream, VorbisStreamFacts& facts)
{
    PageReader pages (stream);
    OggStreams streams;
    ogg_page page;

    for (;;)
    {
        switch (pages.next (page))
        {
            case PageReader::Next::failed: return false;
            case PageReader::Next::end:    return streams.finish (pages, facts);
            case PageReader::Next::page:   break;
        }

        if (! streams.take (page))
            return false;
    }
}

} // namespace ondrel
