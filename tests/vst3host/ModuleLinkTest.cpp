// How the module is linked, read from its ELF file: nothing may be left for the dynamic linker to
// resolve on the host's audio thread. A host that loads the module lazily (Ardour does) would
// otherwise have every symbol the first blocks call looked up there, through every library of its
// process, the first time it is called.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
// The parts of a 64-bit ELF shared object the tests read; empty when the file is not one.
struct ElfImage
{
    juce::MemoryBlock bytes;
    const Elf64_Shdr* sections = nullptr;
    int numSections = 0;

    explicit ElfImage (const juce::File& file)
    {
        if (! file.loadFileAsData (bytes) || bytes.getSize() < sizeof (Elf64_Ehdr))
            return;

        const auto* header = static_cast<const Elf64_Ehdr*> (bytes.getData());

        if (std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64
            || header->e_shentsize != sizeof (Elf64_Shdr)
            || header->e_shoff + (uint64_t) header->e_shnum * sizeof (Elf64_Shdr) > bytes.getSize())
            return;

        sections = reinterpret_cast<const Elf64_Shdr*> (at (header->e_shoff));
        numSections = header->e_shnum;
    }

    const char* at (uint64_t offset) const { return static_cast<const char*> (bytes.getData()) + offset; }

    const Elf64_Shdr* sectionOfType (uint32_t type) const
    {
        for (int i = 0; i < numSections; ++i)
            if (sections[i].sh_type == type && sections[i].sh_offset + sections[i].sh_size <= bytes.getSize())
                return sections + i;

        return nullptr;
    }

    // The DT_FLAGS and DT_FLAGS_1 entries of the dynamic section (0 when absent).
    std::pair<uint64_t, uint64_t> dynamicFlags() const
    {
        std::pair<uint64_t, uint64_t> flags {};

        if (const auto* dynamic = sectionOfType (SHT_DYNAMIC))
        {
            const auto* entry = reinterpret_cast<const Elf64_Dyn*> (at (dynamic->sh_offset));

            for (size_t i = 0; i < dynamic->sh_size / sizeof (Elf64_Dyn) && entry[i].d_tag != DT_NULL; ++i)
            {
                if (entry[i].d_tag == DT_FLAGS)
                    flags.first = entry[i].d_un.d_val;
                else if (entry[i].d_tag == DT_FLAGS_1)
                    flags.second = entry[i].d_un.d_val;
            }
        }

        return flags;
    }

    // Functions and data the module defines and exports as strong, visible symbols: what a host's
    // symbol search can find in it, and what the module's own calls reach through its procedure
    // linkage table. Weak definitions are left out (C++ template instances from the standard
    // library's headers, which every library carries its own copy of).
    std::set<std::string> strongExports() const
    {
        std::set<std::string> names;
        const auto* symbols = sectionOfType (SHT_DYNSYM);

        if (symbols == nullptr || symbols->sh_link >= (uint32_t) numSections)
            return names;

        const auto& strings = sections[symbols->sh_link];
        const auto* symbol = reinterpret_cast<const Elf64_Sym*> (at (symbols->sh_offset));

        for (size_t i = 0; i < symbols->sh_size / sizeof (Elf64_Sym); ++i)
        {
            const auto type = ELF64_ST_TYPE (symbol[i].st_info);

            if (symbol[i].st_shndx != SHN_UNDEF && ELF64_ST_BIND (symbol[i].st_info) == STB_GLOBAL
                && ELF64_ST_VISIBILITY (symbol[i].st_other) == STV_DEFAULT && (type == STT_FUNC || type == STT_OBJECT)
                && symbol[i].st_name < strings.sh_size)
                names.insert (at (strings.sh_offset + symbol[i].st_name));
        }

        return names;
    }
};

class ModuleLink : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (image.numSections, 0) << "not a 64-bit ELF file: " << library.getFullPathName();
    }

    juce::File library = ondrel::host::moduleLibraryOf (ondrel::host::bundleUnderTest());
    ElfImage image { library };
};

TEST_F (ModuleLink, BindsEverySymbolWhenLoaded)
{
    const auto [flags, flags1] = image.dynamicFlags();
    EXPECT_TRUE ((flags & DF_BIND_NOW) != 0 || (flags1 & DF_1_NOW) != 0)
        << "the module leaves symbols to lazy binding, which a lazily loading host does on its audio thread";
}

TEST_F (ModuleLink, ExportsNothingButTheHostEntryPoints)
{
    const std::set<std::string> entryPoints { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    EXPECT_EQ (image.strongExports(), entryPoints);
}
} // namespace
