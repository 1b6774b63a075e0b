#pragma once

#include <juce_core/juce_core.h>

namespace ondrel
{

// Checks the headers of every Vorbis stream in an Ogg file before libvorbis decodes a packet.
//
// libvorbis 1.3.7 accepts some setup headers it cannot decode: with a codebook whose codeword
// lengths make no valid tree, it fails to set up its books when decoding starts and then, asked
// again, decodes with the books left half set up and divides by zero (a SIGFPE that ends the
// process: for the plug-in, the host). Such streams are refused here, with two more of the same
// kind (see VorbisSetupHeader.cpp). The file is also refused when its streams disagree on channels
// or rate (a chained file whose later link has fewer channels would be read past its data) or
// when no Vorbis stream is found.
//
// The check also follows every page of every Vorbis stream, for pages lost or damaged in ways
// that libvorbisfile reads past without a word (see `intact`).
//
// The pages and packets are taken apart by libogg, as libvorbisfile does, so the check sees the
// same packets the decoder will. Reads the whole stream once (page headers, header packets and
// the packets up to each stream's first audio page with a granule position); the stream's
// position is left where the check ended.
struct VorbisStreamFacts
{
    int numChannels = 0;
    double sampleRate = 0.0;

    // Every Vorbis stream ends on a page marked as its last, and the file does not end in a page
    // cut in two. A file cut short has lost that page (a page cut in two is dropped whole), so its
    // audio must not be taken as complete.
    bool complete = false;

    // No Vorbis stream has lost a page, is marked wrongly or holds a granule position that cannot
    // be true:
    // - its pages' sequence numbers run without a gap (a page whose checksum fails is dropped,
    //   and so lost too). libvorbisfile would read a file that lost its first audio page as a
    //   shorter one. One jump over more than a page, right behind the headers, is a broadcast
    //   joined mid-way (see `streamsJoinedMidway`);
    // - no page follows the one marked as its last, and no stream of the file begins twice
    //   (links of a chain that share a serial number, or a middle page marked as a beginning):
    //   libvorbisfile would stop at the mark, or take the links for one shorter stream;
    // - after the headers, granule positions other than -1 (no packet ends on the page) are not
    //   negative, never go back, and claim no more samples past the stream's start than the
    //   packets so far can decode (half a long block each). libvorbisfile takes the length from
    //   them. A stream may start after 0 (recorded from a running broadcast): its first audio
    //   page with a granule position says more samples than its packets decode, and the rest
    //   count from there;
    // - the last page's granule position is not below what the packets before the last one
    //   decode (the end may be trimmed only within the last packet), nor -1 on a page that
    //   holds a packet (on one that holds none, the stream ends where the page before it ended).
    bool intact = false;

    // Some Vorbis stream's audio packets decode samples (a stream cut or damaged before its audio
    // has none).
    bool holdsAudio = false;

    // Vorbis streams recorded from a broadcast joined mid-way: the header pages, then pages from
    // where the broadcast was, numbered as they were. Measured whole from where they begin;
    // libvorbisfile reports the jump as a hole when it reaches one in a later link of a chain.
    int streamsJoinedMidway = 0;

    // Samples libvorbisfile's length leaves out: it takes a stream's length from its last page,
    // and a last page that holds no packet has no granule position. Only the file's last link
    // may end so (an earlier one would be read on to the end of its last packet: the file is
    // refused).
    juce::int64 uncountedSamples = 0;
};

// True with the facts when every Vorbis stream's headers are safe to decode.
bool checkVorbisHeaders (juce::InputStream& stream, VorbisStreamFacts& facts);

// Whether a setup header packet (the third header of a Vorbis stream) is one libvorbis reads and
// can also decode with: read bit for bit as libvorbis reads it, up to the residues.
bool isDecodableVorbisSetup (const unsigned char* packet, long bytes);

} // namespace ondrel
