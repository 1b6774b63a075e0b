#include "VorbisSetupCheck.h"

#include <ogg/ogg.h>

#include <cstring>
#include <map>
#include <memory>

namespace ondrel
{

namespace
{
    // More streams collecting their headers at once than any real file has; a file that opens
    // more is refused rather than given memory for each.
    constexpr size_t maxOpenStreams = 64;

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

    struct StreamHeaders
    {
        ogg_stream_state state {};
        int packetsSeen = 0;

        explicit StreamHeaders (int serial) { ogg_stream_init (&state, serial); }
        ~StreamHeaders() { ogg_stream_clear (&state); }
        StreamHeaders (const StreamHeaders&) = delete;
        StreamHeaders& operator= (const StreamHeaders&) = delete;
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
    std::map<int, std::unique_ptr<StreamHeaders>> collecting;
    std::map<int, bool> vorbisEnded;    // by serial number, for the Vorbis streams begun so far
    bool foundVorbis = false;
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

        // A stream's headers follow its first page; a chained file may start a stream again.
        if (ogg_page_bos (&page))
        {
            if (collecting.size() >= maxOpenStreams && collecting.count (serial) == 0)
                return false;

            collecting[serial] = std::make_unique<StreamHeaders> (serial);
        }

        if (const auto vorbis = vorbisEnded.find (serial); vorbis != vorbisEnded.end() && ogg_page_eos (&page))
            vorbis->second = true;

        const auto found = collecting.find (serial);

        if (found == collecting.end())
            continue;

        auto& headers = *found->second;
        ogg_stream_pagein (&headers.state, &page);
        bool finished = false;
        ogg_packet packet;

        while (! finished)
        {
            const auto out = ogg_stream_packetout (&headers.state, &packet);

            if (out == 0)
                break;

            if (out < 0)
                continue;    // a gap in the stream: libvorbisfile skips it too

            const auto index = headers.packetsSeen++;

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
                vorbisEnded[serial] = ogg_page_eos (&page) != 0;

                if (vorbisEnded.size() > maxOpenStreams * 64)
                    return false;
            }
            else if (index == 2)
            {
                if (! isDecodableVorbisSetup (packet.packet, packet.bytes))
                    return false;

                finished = true;
            }
        }

        if (finished)
            collecting.erase (found);
    }

    facts.complete = true;

    for (const auto& ended : vorbisEnded)
        facts.complete = facts.complete && ended.second;

    // Headers cut off by the end of the file never reach the decoder as a stream to decode.
    return foundVorbis;
}

} // namespace ondrel
