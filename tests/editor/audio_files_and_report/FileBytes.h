#pragma once

// Files as bytes, for tests that cut, damage or rewrite them: chunks of WAV and AIFF, the FLAC
// stream header, and Ogg pages with their checksums.

#include "probe/ProbeTestSupport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace probetest
{

std::vector<uint8_t> fileBytes (const juce::File& file);
void writeFileBytes (const juce::File& file, const std::vector<uint8_t>& bytes);

// An MP3 file made with LAME at 192 kbit/s, with its info frame.
bool writeMp3File (const juce::File& file, const TestSignal& signal);

// MP3 frames of MPEG-1 layer III, as LAME writes them: where each starts and how long it is, from
// the first byte on (LAME's info frame is the first) to the first bytes that are no such frame.
struct Mp3Frame
{
    size_t offset;
    size_t size;
};

std::vector<Mp3Frame> mp3Frames (const std::vector<uint8_t>& bytes);

// The bytes of a test signal written as the container would write it.
std::vector<uint8_t> encodedBytes (Container container, int bits, const TestSignal& signal);

// Offset of a RIFF (little-endian sizes) or IFF (big-endian sizes) chunk's header, or npos.
size_t findChunk (const std::vector<uint8_t>& bytes, const char* id, size_t from = 12);

void putLittleEndian32 (std::vector<uint8_t>& bytes, size_t at, uint32_t value);
void putBigEndian32 (std::vector<uint8_t>& bytes, size_t at, uint32_t value);
void putLittleEndian16 (std::vector<uint8_t>& bytes, size_t at, uint16_t value);
void putBigEndian16 (std::vector<uint8_t>& bytes, size_t at, uint16_t value);

// The chunks of a WAV (RIFF, little-endian sizes) or AIFF (IFF, big-endian sizes) file behind its
// 12-byte header, and a file made of chunks again: a header with the form (such as "RIFF") and
// its type (such as "WAVE"), then every chunk with its size and a pad byte after an odd size.
struct Chunk
{
    std::string id;
    std::vector<uint8_t> body;
};

std::vector<Chunk> chunksOf (const std::vector<uint8_t>& bytes, bool bigEndian);
std::vector<uint8_t> fileOfChunks (const char* form, const char* type, const std::vector<Chunk>& chunks, bool bigEndian);

// The chunk with the id (which must be there).
Chunk& chunkNamed (std::vector<Chunk>& chunks, const char* id);

// The chunks of a WAV file as RF64: RIFF and data sizes of all ones, and in front a ds64 chunk
// with the real sizes, or the ones given.
std::vector<uint8_t> rf64OfChunks (std::vector<Chunk> chunks, std::optional<int64_t> riffSize = {},
                                   std::optional<int64_t> dataSize = {});

// FLAC: the 36-bit total sample count in the stream header, and the MD5 of the samples there.
constexpr size_t flacTotalSamplesAt = 21, flacMd5At = 26;
void setFlacTotalSamples (std::vector<uint8_t>& bytes, uint64_t total);

// The stream header's minimum and maximum block sizes, and its 20-bit sample rate.
void setFlacBlockSizes (std::vector<uint8_t>& bytes, uint16_t minimum, uint16_t maximum);
void setFlacSampleRate (std::vector<uint8_t>& bytes, uint32_t rate);

// The signal's exact codes (bits 16 or 24) encoded by libFLAC in frames of the block size, which
// may lie outside the streamable subset; the header gives neither a length nor an MD5.
std::vector<uint8_t> flacEncodedInBlocksOf (const TestSignal& signal, int bits, unsigned int blockSize);

// FLAC frames: where each starts behind the metadata and how long it is, each one checked by
// its header's CRC-8 and its own CRC-16 (so that no sync pattern in the audio passes for one).
struct FlacFrame
{
    size_t offset;
    size_t size;
};

std::vector<FlacFrame> flacFrames (const std::vector<uint8_t>& bytes);

// The frame's header CRC-8 and its CRC-16 made right again, so that changed bytes reach the
// decoder.
void fixFlacFrameChecksums (std::vector<uint8_t>& bytes, const FlacFrame& frame);

// Ogg: where each page starts and how long it is (header and body), for the pages that parse.
struct OggPage
{
    size_t offset;
    size_t size;
};

std::vector<OggPage> oggPages (const std::vector<uint8_t>& bytes);

// Recomputes the checksum of every page, so that changed bytes reach the decoder.
void fixOggChecksums (std::vector<uint8_t>& bytes);

} // namespace probetest
