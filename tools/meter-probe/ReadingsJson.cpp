/*
 * Turns meter readings and the pro analyser's findings into JSON text that fits on one line.
 * readingsJsonLine drives it: an ObjectWriter collects the members in the order they are added,
 * and jsonArray uses a writer of its own for every item of a nested list, whose finished text goes
 * in through addJson. Strings pass through jsonString, which replaces bytes that are not valid
 * UTF-8, and floating-point values through jsonNumber, which writes infinities and NaN as strings.
 * The member names are part of the output format, so renaming one changes what readers of the
 * lines see.
 */
#include "ReadingsJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ondrel
{

namespace
{
    // Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
    size_t validUtf8Length (const std::string& text, size_t i)
    {
        // The cast to unsigned matters where char is signed: without it, bytes from 0x80 up would
        // turn negative and miss the ranges below.
        const auto byte = [&] (size_t k) { return (unsigned char) text[k]; };
        const auto lead = byte (i);
        size_t length = 0;
        uint32_t codePoint = 0;

        // The lead byte gives the length and the top bits of the code point. 0x80 to 0xbf can only
        // continue a sequence, 0xc0 and 0xc1 could only start overlong ones, and leads above 0xf4
        // would pass the end of Unicode.
        if (lead >= 0xc2 && lead <= 0xdf)      { length = 2; codePoint = lead & 0x1fu; }
        else if (lead >= 0xe0 && lead <= 0xef) { length = 3; codePoint = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; codePoint = lead & 0x07u; }
        else                                   return 0;

        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size())
            return 0;

        for (size_t k = 1; k < length; ++k)
        {
            if ((byte (i + k) & 0xc0) != 0x80)
                return 0;

            codePoint = (codePoint << 6) | (byte (i + k) & 0x3fu);
        }

        // Overlong forms, UTF-16 surrogates and code points beyond Unicode are not valid UTF-8.
        const uint32_t smallest[] { 0, 0, 0x80, 0x800, 0x10000 };

        // The bytes e0 80 80 decode to 0, below the 0x800 a three-byte form must reach; ed a0 80
        // gives the surrogate 0xd800; f4 90 80 80 gives 0x110000. All three pass the checks above
        // and are stopped here.
        if (codePoint < smallest[length] || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint > 0x10ffff)
            return 0;

        return length;
    }

    // Builds one object as text. Every add goes through key(), which sets the opening brace or the
    // comma, so a value must directly follow its key. Duplicate names are not detected.
    class ObjectWriter
    {
    public:
        void key (const char* name)
        {
            text += first ? "{" : ",";
            first = false;
            text += jsonString (name);
            text += ':';
        }

        void add (const char* name, double value)   { key (name); text += jsonNumber (value); }
        void add (const char* name, bool value)     { key (name); text += value ? "true" : "false"; }
        void add (const char* name, int32_t value)  { key (name); text += std::to_string (value); }
        void add (const char* name, uint64_t value) { key (name); text += std::to_string (value); }

        // Text values have to arrive as std::string: a plain char pointer would convert to bool
        // more readily and come out as true.
        void add (const char* name, const std::string& value)
        {
            key (name);
            text += jsonString (value);
        }

        // A value that is JSON already (an object or an array).
        void addJson (const char* name, const std::string& json)
        {
            key (name);
            text += json;
        }

        // Writes a per-channel pair as [left, right]. Elements may be bool or floating point; a
        // pair of ints would not compile, since int converts equally well to both appendValue
        // overloads.
        template <typename Value>
        void add (const char* name, const Value (&pair)[2])
        {
            key (name);
            text += '[';
            appendValue (pair[0]);
            text += ',';
            appendValue (pair[1]);
            text += ']';
        }

        // With nothing added, the opening brace has not been written yet, so both are supplied
        // here.
        std::string finish() { return text + (first ? "{}" : "}"); }

    private:
        void appendValue (double value) { text += jsonNumber (value); }
        void appendValue (bool value)   { text += value ? "true" : "false"; }

        std::string text;
        bool first = true;
    };
}

namespace
{
    // Calls write once per item, in index order, with a fresh writer; proJson's band counter
    // relies on that. A count of 0 gives [] without touching items, so a null pointer is fine
    // then.
    template <typename Item, typename Write>
    std::string jsonArray (const Item* items, int count, Write&& write)
    {
        std::string text = "[";

        for (int i = 0; i < count; ++i)
        {
            ObjectWriter item;
            write (item, items[i]);
            text += (i > 0 ? "," : "") + item.finish();
        }

        return text + "]";
    }

    // Only the first count entries are read, which is why the analyser's counters are passed along
    // with its arrays.
    std::string resonancesJson (const ResonancePeak* peaks, int count)
    {
        return jsonArray (peaks, count, [] (ObjectWriter& json, const ResonancePeak& peak)
        {
            json.add ("frequencyHz", peak.frequencyHz);
            json.add ("levelDb", peak.levelDb);
            json.add ("prominenceDb", peak.prominenceDb);
            json.add ("sustainSeconds", peak.sustainSeconds);
        });
    }

    std::string proJson (const ProAnalyser& pro)
    {
        ObjectWriter json;
        json.add ("analysedSeconds", pro.analysedSeconds);
        json.add ("signalActive", pro.signalActive);
        json.add ("broadbandCorrelation", pro.broadbandCorrelation);
        json.add ("broadbandMonoLossDb", pro.broadbandMonoLossDb);
        json.add ("broadbandIssue", pro.broadbandIssue);

        // The held flags sit in an array beside the bands, not inside them, so this index moves
        // along in step with jsonArray's loop to pair flag and band.
        int band = 0;
        json.addJson ("bands", jsonArray (pro.bands, ProAnalyser::numBands, [&] (ObjectWriter& item, const PhaseBand& b)
        {
            item.add ("lowHz", b.lowHz);
            item.add ("highHz", b.highHz);
            item.add ("correlation", b.correlation);
            item.add ("monoLossDb", b.monoLossDb);
            item.add ("active", b.active);
            item.add ("heldIssue", pro.heldBandIssues[band++]);
        }));

        json.addJson ("currentResonances", resonancesJson (pro.currentResonances, pro.currentResonanceCount));
        json.addJson ("heldResonances", resonancesJson (pro.heldResonances, pro.heldResonanceCount));
        json.addJson ("issues", jsonArray (pro.issues.data(), (int) pro.issues.size(), [] (ObjectWriter& item, const IssueEntry& entry)
        {
            item.add ("time", entry.time);
            item.add ("kind", issueKind (entry));
            item.add ("text", entry.text.toStdString());
        }));

        return json.finish();
    }
}

// The kind is recognised by how the entry's text begins, and anything that matches neither phase
// wording counts as a resonance. The prefixes must therefore stay in step with the texts put in
// the issue log.
std::string issueKind (const IssueEntry& entry)
{
    if (entry.text.startsWith ("Potential phase cancellation"))
        return "broadband phase";

    if (entry.text.startsWith ("Potential phase issue"))
        return "band phase";

    return "resonance";
}

// Gives a quoted JSON string for any bytes at all, such as a file name in an older encoding. Valid
// UTF-8 is copied unchanged; the rest is replaced, so two different broken names can come out the
// same.
std::string jsonString (const std::string& bytes)
{
    std::string out = "\"";

    for (size_t i = 0; i < bytes.size();)
    {
        const auto c = (unsigned char) bytes[i];

        if (c < 0x80)
        {
            switch (c)
            {
                case '"':  out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (c < 0x20)
                    {
                        char escaped[8];
                        std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) c);
                        out += escaped;
                    }
                    else
                    {
                        out += (char) c;
                    }
            }

            ++i;
        }
        else if (const auto length = validUtf8Length (bytes, i); length > 0)
        {
            out.append (bytes, i, length);
            i += length;
        }
        else
        {
            out += "\\ufffd";
            // Moves on by a single byte, so that good text after a broken lead survives: the bytes
            // e9 74 become the replacement character followed by "t".
            ++i;
        }
    }

    return out + "\"";
}

std::string jsonNumber (double value)
{
    // JSON has no notation for NaN or the infinities, so they become strings, and a reader must
    // expect either type in a numeric member.
    if (std::isnan (value))
        return "\"nan\"";

    if (std::isinf (value))
        return value > 0 ? "\"inf\"" : "\"-inf\"";

    char digits[40];
    // Without a format, to_chars picks the shortest digits that read back to the same double,
    // plain or scientific, whichever is shorter. That is at most 24 characters, so 40 leave room
    // to spare.
    auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;

    // Some JSON readers (JUCE's among them) keep only 18 digits, counting the zeros right after
    // the decimal point, and read a number without point or exponent as a 64-bit integer. Where
    // the plain form would need more digits, the same shortest digits go in scientific notation.
    int countedDigits = 0;

    // Counts up to the exponent and leaves out a single 0 before the point. A 17-digit value just
    // above 0.0001, written as 0.000 and its digits, counts 3 + 17 = 20 and goes over the limit;
    // 0.05 counts 2.
    for (auto* c = digits; c != end && *c != 'e'; ++c)
        if (*c >= '0' && *c <= '9' && ! (countedDigits == 0 && *c == '0' && c + 1 != end && c[1] == '.'))
            ++countedDigits;

    if (countedDigits > 18)
        end = std::to_chars (digits, digits + sizeof (digits), value, std::chars_format::scientific).ptr;

    return std::string (digits, end);
}

// Returns the object without a line break; the caller adds it. The optional members appear only
// when given: a missing at or seconds, or a null pro, leaves its key out altogether instead of
// writing null.
std::string readingsJsonLine (const std::string& file, const MeterReadings& r, std::optional<double> at,
                              std::optional<double> seconds, const ProAnalyser* pro)
{
    ObjectWriter json;
    json.add ("file", file);

    if (at)
        json.add ("at", *at);

    json.add ("numChannels", r.numChannels);
    json.add ("ppmDb", r.ppmDb);
    json.add ("rmsDb", r.rmsDb);
    json.add ("vuDb", r.vuDb);
    json.add ("maxVuDb", r.maxVuDb);
    json.add ("crestDb", r.crestDb);
    json.add ("peakHoldDb", r.peakHoldDb);
    json.add ("vuPeakHoldDb", r.vuPeakHoldDb);
    json.add ("secondsSinceOver", r.secondsSinceOver);
    json.add ("secondsSinceClip", r.secondsSinceClip);
    json.add ("clipLatched", r.clipLatched);
    json.add ("peakSinceResetDb", r.peakSinceResetDb);
    json.add ("rmsSinceResetDb", r.rmsSinceResetDb);
    json.add ("dcOffset", r.dcOffset);
    json.add ("peak100msDb", r.peak100msDb);
    json.add ("rms100msDb", r.rms100msDb);
    json.add ("maxMomentaryLufs", r.maxMomentaryLufs);
    json.add ("maxShortTermLufs", r.maxShortTermLufs);
    json.add ("truePeakDb", r.truePeakDb);
    json.add ("momentaryLufs", r.momentaryLufs);
    json.add ("shortTermLufs", r.shortTermLufs);
    json.add ("integratedLufs", r.integratedLufs);
    json.add ("loudnessRange", r.loudnessRange);
    json.add ("correlation", r.correlation);
    json.add ("balance", r.balance);
    json.add ("elapsedSeconds", r.elapsedSeconds);
    json.add ("plrDb", r.plrDb);
    json.add ("crestFactorDb", r.crestFactorDb);
    json.add ("clippedSamples", r.clippedSamples);
    json.add ("invalidSamples", r.invalidSamples);
    json.add ("momentaryValid", r.momentaryValid);
    json.add ("shortTermValid", r.shortTermValid);
    json.add ("integratedValid", r.integratedValid);
    json.add ("loudnessRangeValid", r.loudnessRangeValid);

    if (pro != nullptr)
        json.addJson ("pro", proJson (*pro));

    if (seconds)
        json.add ("seconds", *seconds);

    return json.finish();
}

} // namespace ondrel
