#pragma once

// Shared by the readers that drive a decoder library over a juce::InputStream.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <utility>

namespace ondrel::decoding
{

// Where a C library's seek (whence SEEK_SET, SEEK_CUR or SEEK_END) lands in the stream; moves
// the stream there and returns the position, or -1 when it cannot.
juce::int64 seekStream (juce::InputStream& stream, juce::int64 offset, int whence);

// Makes a Reader, which opens its decoder in its constructor. When that failed, the reader gives
// the stream back (releaseStream) and nothing is returned.
template <typename Reader, typename... Args>
std::unique_ptr<juce::AudioFormatReader> openReader (std::unique_ptr<juce::InputStream>& stream, Args&&... args)
{
    auto reader = std::make_unique<Reader> (stream.release(), std::forward<Args> (args)...);

    if (reader->isUsable())
        return reader;

    stream.reset (reader->releaseStream());
    return {};
}

} // namespace ondrel::decoding
