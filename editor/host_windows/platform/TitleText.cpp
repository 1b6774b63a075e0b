/*
 * Decodes raw title bytes into JUCE strings through a UTF-32 buffer, so that the limit counts
 * characters, not bytes. Both decoders stop at a zero byte, the end of the input or the limit; the
 * UTF-8 one also replaces malformed sequences as it goes.
 */
#include "TitleText.h"

#include <cstdint>
#include <vector>

namespace
{
constexpr juce::juce_wchar replacementCharacter = 0xfffd;

juce::String stringFromCharacters (const std::vector<juce::juce_wchar>& characters)
{
    if (characters.empty())
        return {};

    return juce::String (juce::CharPointer_UTF32 (characters.data()), characters.size());
}
} // namespace

juce::String titleFromUtf8 (const char* bytes, size_t numBytes, int maxCharacters, bool wasCut)
{
    std::vector<juce::juce_wchar> characters;

    if (bytes == nullptr || maxCharacters <= 0)
        return {};

    const auto* text = reinterpret_cast<const unsigned char*> (bytes);
    size_t i = 0;

    while (i < numBytes && text[i] != 0 && (int) characters.size() < maxCharacters)
    {
        const auto lead = text[i];

        if (lead < 0x80)
        {
            characters.push_back ((juce::juce_wchar) lead);
            ++i;
            continue;
        }

        size_t length = 0;
        uint32_t value = 0, smallest = 0;

        // The lead byte gives the length, the top bits of the value and the smallest value that
        // needs this length: 0xe2 0x82 0xac starts with 2 and ends as 0x20ac.
        if (lead >= 0xc2 && lead <= 0xdf)       { length = 2; value = lead & 0x1fu; smallest = 0x80; }
        else if (lead >= 0xe0 && lead <= 0xef)  { length = 3; value = lead & 0x0fu; smallest = 0x800; }
        else if (lead >= 0xf0 && lead <= 0xf4)  { length = 4; value = lead & 0x07u; smallest = 0x10000; }

        if (length == 0) // a stray continuation byte or a lead byte no valid sequence starts with
        {
            characters.push_back (replacementCharacter);
            ++i;
            continue;
        }

        size_t taken = 1;

        while (taken < length && i + taken < numBytes && (text[i + taken] & 0xc0) == 0x80)
            value = (value << 6) | (text[i + taken++] & 0x3fu);

        if (taken < length)
        {
            // The reader stopped inside this character: it is not part of the text that was read.
            if (wasCut && i + taken == numBytes)
                break;

            characters.push_back (replacementCharacter);
            // Skips only the bytes that matched; the one that broke the sequence is read again as
            // a lead, so 0xe2 0x41 gives U+FFFD, then "A".
            i += taken;
            continue;
        }

        // Complete sequences can still be invalid: 0xe0 0x80 0x80 decodes to 0, below 0x800, and
        // becomes a single U+FFFD. Surrogates are refused too.
        const auto isOverlongOrNoCharacter = value < smallest || value > 0x10ffff
                                          || (value >= 0xd800 && value <= 0xdfff);
        characters.push_back (isOverlongOrNoCharacter ? replacementCharacter : (juce::juce_wchar) value);
        i += length;
    }

    return stringFromCharacters (characters);
}

juce::String titleFromLatin1 (const char* bytes, size_t numBytes, int maxCharacters)
{
    std::vector<juce::juce_wchar> characters;

    if (bytes == nullptr || maxCharacters <= 0)
        return {};

    const auto* text = reinterpret_cast<const unsigned char*> (bytes);

    // Latin-1 bytes equal their code points, so widening is enough: 0xe9 becomes U+00E9.
    for (size_t i = 0; i < numBytes && text[i] != 0 && (int) characters.size() < maxCharacters; ++i)
        characters.push_back ((juce::juce_wchar) text[i]);

    return stringFromCharacters (characters);
}
