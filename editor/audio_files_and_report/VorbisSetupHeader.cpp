#include "VorbisSetupCheck.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace ondrel
{

namespace
{
    // Whether codeword lengths, taken in entry order, make a Huffman tree libvorbis can build: as
    // libvorbis assigns the codewords, no entry may find its place taken (an overpopulated tree),
    // and at the end no branch may be left open (underpopulated), except for a lone codeword.
    class CodewordTree
    {
    public:
        void add (long length)
        {
            if (length <= 0 || overpopulated)
                return;

            ++used;
            auto entry = marker[length];

            if (length < 32 && (entry >> length) != 0)
            {
                overpopulated = true;
                return;
            }

            for (long j = length; j > 0; --j)
            {
                if ((marker[j] & 1) != 0)
                {
                    marker[j] = j == 1 ? marker[1] + 1 : marker[j - 1] << 1;
                    break;
                }

                ++marker[j];
            }

            for (long j = length + 1; j < 33; ++j)
            {
                if ((marker[j] >> 1) != entry)
                    break;

                entry = marker[j];
                marker[j] = marker[j - 1] << 1;
            }
        }

        long usedEntries() const { return used; }

        bool isComplete() const
        {
            if (overpopulated)
                return false;

            if (used == 1 && marker[2] == 2)
                return true;

            for (int i = 1; i < 33; ++i)
                if ((marker[i] & (0xffffffffu >> (32 - i))) != 0)
                    return false;

            return true;
        }

    private:
        uint32_t marker[33] {};
        long used = 0;
        bool overpopulated = false;
    };

    // The setup header is read bit for bit as libvorbis 1.3.7 reads it (codebooks, time domain,
    // floors, residues), so that the residues' stage books are found exactly where libvorbis finds
    // them. Wherever libvorbis would refuse the header the check refuses it too, and it refuses
    // three things libvorbis lets through and then trips over:
    // - a codebook whose codeword lengths make no valid tree. libvorbis fails to set up such a
    //   book when decoding starts, and libvorbisfile tries again with the books left half set up,
    //   whose dimensions read 0: a division by zero in the residue decoder.
    // - a lattice (map type 1) codebook of zero dimensions with entries in use: setting it up
    //   never ends.
    // - a residue stage book of zero dimensions: residue type 0 divides by it, types 1 and 2 loop
    //   over it without making progress.
    class SetupReader
    {
    public:
        SetupReader (const unsigned char* packet, long bytes)
        {
            oggpack_readinit (&bits, const_cast<unsigned char*> (packet), (int) juce::jlimit (0L, (long) std::numeric_limits<int>::max(), bytes));
        }

        bool isSafe()
        {
            return readPacketType (5) && readCodebooks() && readTimeDomain() && readFloors() && readResidues();
        }

    private:
        struct Codebook
        {
            long dim = 0;
            long entries = 0;
            long mapType = 0;
        };

        oggpack_buffer bits {};
        std::vector<Codebook> books;

        long read (int count) { return oggpack_read (&bits, count); }
        long bytesLeft() { return bits.storage - oggpack_bytes (&bits); }

        static int ilog (uint32_t v)
        {
            int n = 0;

            for (; v != 0; v >>= 1)
                ++n;

            return n;
        }

        bool readPacketType (int type)
        {
            if (read (8) != type)
                return false;

            for (const char c : { 'v', 'o', 'r', 'b', 'i', 's' })
                if (read (8) != c)
                    return false;

            return true;
        }

        // The number of values per dimension of a lattice book: the largest n with n^dim <= entries.
        static long latticeValues (long entries, long dim)
        {
            if (entries < 1)
                return 0;

            long values = juce::jmax (1L, (long) std::floor (std::pow ((float) entries, 1.0f / (float) dim)));

            for (;;)
            {
                long power = 1, nextPower = 1;
                long i = 0;

                for (; i < dim; ++i)
                {
                    if (entries / values < power)
                        break;

                    power *= values;
                    nextPower = (LONG_MAX / (values + 1) < nextPower) ? LONG_MAX : nextPower * (values + 1);
                }

                if (i >= dim && power <= entries && nextPower > entries)
                    return values;

                values += (i < dim || power > entries) ? -1 : 1;
            }
        }

        bool readCodebook()
        {
            if (read (24) != 0x564342)
                return false;

            Codebook book;
            book.dim = read (16);
            book.entries = read (24);

            if (book.entries == -1 || ilog ((uint32_t) book.dim) + ilog ((uint32_t) book.entries) > 24)
                return false;

            CodewordTree tree;

            switch (read (1))
            {
                case 0:
                {
                    const auto sparse = read (1);

                    if ((book.entries * (sparse ? 1 : 5) + 7) >> 3 > bytesLeft())
                        return false;

                    for (long i = 0; i < book.entries; ++i)
                    {
                        if (sparse && ! read (1))
                            continue;

                        const auto length = read (5);

                        if (length == -1)
                            return false;

                        tree.add (length + 1);
                    }

                    break;
                }

                case 1:
                {
                    long length = read (5) + 1;

                    if (length == 0)
                        return false;

                    for (long i = 0; i < book.entries; ++length)
                    {
                        const auto count = read (ilog ((uint32_t) (book.entries - i)));

                        if (count == -1 || length > 32 || count > book.entries - i
                            || (count > 0 && ((count - 1) >> (length - 1)) > 1))
                            return false;

                        for (long k = 0; k < count; ++k)
                            tree.add (length);

                        i += count;
                    }

                    break;
                }

                default:
                    return false;
            }

            if (tree.usedEntries() > 0 && ! tree.isComplete())
                return false;

            book.mapType = read (4);

            if (book.mapType == 1 && book.dim == 0 && tree.usedEntries() > 0)
                return false;

            if (book.mapType == 1 || book.mapType == 2)
            {
                read (32);
                read (32);
                const auto quantBits = read (4) + 1;

                if (read (1) == -1)
                    return false;

                const long values = book.mapType == 1 ? (book.dim == 0 ? 0 : latticeValues (book.entries, book.dim))
                                                      : book.entries * book.dim;

                if ((values * quantBits + 7) >> 3 > bytesLeft())
                    return false;

                long last = 0;

                for (long i = 0; i < values; ++i)
                    last = read ((int) quantBits);

                if (values > 0 && last == -1)
                    return false;
            }
            else if (book.mapType != 0)
            {
                return false;
            }

            books.push_back (book);
            return true;
        }

        bool readCodebooks()
        {
            const auto count = read (8) + 1;

            if (count <= 0)
                return false;

            for (long i = 0; i < count; ++i)
                if (! readCodebook())
                    return false;

            return true;
        }

        bool readTimeDomain()
        {
            const auto count = read (6) + 1;

            if (count <= 0)
                return false;

            for (long i = 0; i < count; ++i)
                if (read (16) != 0)
                    return false;

            return true;
        }

        bool isBook (long index) const { return index >= 0 && index < (long) books.size(); }

        bool readFloor0()
        {
            const auto order = read (8);
            const auto rate = read (16);
            const auto barkMap = read (16);
            read (6);
            read (8);
            const auto numBooks = read (4) + 1;

            if (order < 1 || rate < 1 || barkMap < 1 || numBooks < 1)
                return false;

            for (long j = 0; j < numBooks; ++j)
            {
                const auto book = read (8);

                if (! isBook (book) || books[(size_t) book].mapType == 0 || books[(size_t) book].dim < 1)
                    return false;
            }

            return true;
        }

        bool readFloor1()
        {
            constexpr int maxPosts = 63;
            const auto partitions = read (5);
            std::array<long, 32> partitionClass {};
            long maxClass = -1;

            for (long j = 0; j < partitions; ++j)
            {
                partitionClass[(size_t) j] = read (4);

                if (partitionClass[(size_t) j] < 0)
                    return false;

                maxClass = juce::jmax (maxClass, partitionClass[(size_t) j]);
            }

            std::array<long, 16> classDim {};

            for (long j = 0; j <= maxClass; ++j)
            {
                classDim[(size_t) j] = read (3) + 1;
                const auto subclasses = read (2);

                if (subclasses < 0)
                    return false;

                if (subclasses > 0 && ! isBook (read (8)))
                    return false;

                for (long k = 0; k < (1L << subclasses); ++k)
                {
                    const auto book = read (8) - 1;

                    if (book < -1 || book >= (long) books.size())
                        return false;
                }
            }

            read (2);
            const auto rangeBits = read (4);

            if (rangeBits < 0)
                return false;

            std::vector<long> posts { 0, 1L << rangeBits };
            long count = 0;

            for (long j = 0; j < partitions; ++j)
            {
                count += classDim[(size_t) partitionClass[(size_t) j]];

                if (count > maxPosts)
                    return false;

                while ((long) posts.size() < count + 2)
                {
                    const auto post = read ((int) rangeBits);

                    if (post < 0 || post >= (1L << rangeBits))
                        return false;

                    posts.push_back (post);
                }
            }

            // Repeated posts would give zero-length segments.
            std::sort (posts.begin(), posts.end());
            return std::adjacent_find (posts.begin(), posts.end()) == posts.end();
        }

        bool readFloors()
        {
            const auto count = read (6) + 1;

            if (count <= 0)
                return false;

            for (long i = 0; i < count; ++i)
            {
                const auto type = read (16);

                if (! (type == 0 ? readFloor0() : type == 1 && readFloor1()))
                    return false;
            }

            return true;
        }

        bool readResidue()
        {
            read (24);
            read (24);
            read (24);
            const auto partitions = read (6) + 1;
            const auto groupBook = read (8);

            if (groupBook < 0)
                return false;

            long stageBooks = 0;

            for (long j = 0; j < partitions; ++j)
            {
                long cascade = read (3);
                const auto more = read (1);

                if (more < 0)
                    return false;

                if (more != 0)
                {
                    const auto high = read (5);

                    if (high < 0)
                        return false;

                    cascade |= high << 3;
                }

                for (; cascade > 0; cascade &= cascade - 1)
                    ++stageBooks;
            }

            std::vector<long> stages;

            for (long j = 0; j < stageBooks; ++j)
            {
                const auto book = read (8);

                if (book < 0)
                    return false;

                stages.push_back (book);
            }

            if (! isBook (groupBook))
                return false;

            for (const auto book : stages)
            {
                // A stage book must decode at least one value.
                if (! isBook (book) || books[(size_t) book].mapType == 0 || books[(size_t) book].dim < 1)
                    return false;
            }

            const auto& phrases = books[(size_t) groupBook];

            if (phrases.dim < 1)
                return false;

            long classifications = 1;

            for (long d = 0; d < phrases.dim; ++d)
            {
                classifications *= partitions;

                if (classifications > phrases.entries)
                    return false;
            }

            return true;
        }

        bool readResidues()
        {
            const auto count = read (6) + 1;

            if (count <= 0)
                return false;

            for (long i = 0; i < count; ++i)
            {
                const auto type = read (16);

                if (type < 0 || type > 2 || ! readResidue())
                    return false;
            }

            return true;
        }
    };

} // namespace

bool isDecodableVorbisSetup (const unsigned char* packet, long bytes)
{
    return packet != nullptr && SetupReader (packet, bytes).isSafe();
}

} // namespace ondrel
