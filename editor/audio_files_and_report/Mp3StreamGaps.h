#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace ondrel::mp3
{

// Whether the frames of an MP3 stream follow one another, given where each frame's header begins
// (every frame libmpg123 found, in stream order) and where the stream ends (below 0: unknown, and
// nothing behind the last frame is looked at). Between two frames only tags may stand (two files
// joined), and behind the last one only tags, a frame cut short (a recording stopped inside it),
// zeros or fewer stray bytes than a frame could hold, none of which hides a frame. The tags are ID3v1, ID3v2 (found by its header or by its footer), APEv2 (by its header or
// its footer) and Lyrics3 (v1 and v2), in any order. A frame cut short is the start of a frame of
// the stream's MPEG version, layer and sample rate, or of its header, with fewer bytes than the
// frame behind it; or a frame that the decoder completed with the first bytes of the tags behind
// it. A free-format frame, whose length is not in its header, ends where the next one begins, and
// nothing behind a free-format last frame is looked at. Frames wrapped in a RIFF WAVE file (as
// some programs write MP3 under its own name) end with its data chunk: the pad byte and chunks
// behind it are the wrapper's.
//
// Reads each frame's header and what lies between and behind the frames; the stream's position is
// left anywhere.
bool framesFollowOneAnother (juce::InputStream& stream, const int64_t* frameStarts, size_t numFrames, juce::int64 streamEnd);

} // namespace ondrel::mp3
