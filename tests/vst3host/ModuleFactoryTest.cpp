// The module as a bare VST3 host sees it: its exported entry points and the factory's own
// records, read through the SDK's interfaces without JUCE's hosting layer in between.
#include "HostedPlugin.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace
{
using GetFactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*)();
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();

// dlopen + ModuleEntry on construction, factory release + ModuleExit + dlclose on destruction:
// the order the Linux module rules ask of a host.
class LoadedModule
{
public:
    explicit LoadedModule (const juce::File& library)
    {
        // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at its first
        // call. RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded
        // later.
        handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            // dlerror clears its message when read, so it is called once and the result kept; it
            // may be null, which a std::string must not be built from.
            const char* reason = dlerror();
            loadError = reason != nullptr ? reason : "unknown dlopen failure";
            return;
        }

        // dlsym gives null for a missing name. That is no load error here, so a test can report
        // each entry point by itself.
        getFactory = reinterpret_cast<GetFactoryFunction> (dlsym (handle, "GetPluginFactory"));
        moduleEntry = reinterpret_cast<ModuleEntryFunction> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<ModuleExitFunction> (dlsym (handle, "ModuleExit"));

        // ModuleEntry runs only when ModuleExit exists too, so an entry that succeeds can always
        // be paired with an exit.
        if (moduleEntry != nullptr && moduleExit != nullptr)
            entered = moduleEntry (handle);

        if (entered && getFactory != nullptr)
            factory = getFactory();
    }

    // Each step undoes only what the constructor achieved: after a failed dlopen all three are
    // skipped, and after a refused entry only dlclose runs. The library goes last because the
    // factory's code and ModuleExit both live in it.
    ~LoadedModule()
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
            moduleExit();

        if (handle != nullptr)
            dlclose (handle);
    }

    // A copy would release the factory and close the handle a second time.
    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

    void* handle = nullptr;
    std::string loadError;
    GetFactoryFunction getFactory = nullptr;
    ModuleEntryFunction moduleEntry = nullptr;
    ModuleExitFunction moduleExit = nullptr;
    bool entered = false;
    // Holds the reference GetPluginFactory returned, which the destructor gives back.
    Steinberg::IPluginFactory* factory = nullptr;
};

// The SDK's records are fixed-size character arrays. The length stops at the first zero byte or at
// capacity, so a field filled to its end is not read past.
std::string text (const Steinberg::char8* field, size_t capacity)
{
    return std::string (field, strnlen (field, capacity));
}

std::string cidTail (const Steinberg::TUID cid)
{
    // Bytes 8 to 15 carry the manufacturer and plug-in codes, in this order.
    return std::string (reinterpret_cast<const char*> (cid) + 8, 8);
}

// Every test gets a module loaded for it alone, and the fixture's destruction unloads it again.
class ModuleFactory : public testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_unique<LoadedModule> (ondrel::host::moduleLibraryOf (ondrel::host::bundleUnderTest()));
        // A fatal failure in SetUp keeps the test body from running. An empty loadError only means
        // the library was opened; the entry points and the factory may still be null, so tests
        // that use the factory check it first.
        ASSERT_TRUE (module->loadError.empty()) << module->loadError;
    }

    std::unique_ptr<LoadedModule> module;
};

TEST_F (ModuleFactory, ExportsTheEntryPointsAHostCalls)
{
    EXPECT_NE (module->getFactory, nullptr) << "GetPluginFactory";
    EXPECT_NE (module->moduleEntry, nullptr) << "ModuleEntry";
    EXPECT_NE (module->moduleExit, nullptr) << "ModuleExit";
    EXPECT_TRUE (module->entered) << "ModuleEntry refused the module";
    EXPECT_NE (module->factory, nullptr) << "GetPluginFactory returned no factory";
}

TEST_F (ModuleFactory, NamesTheVendorWithoutUrlOrEmail)
{
    ASSERT_NE (module->factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (module->factory->getFactoryInfo (&info), Steinberg::kResultOk);

    EXPECT_EQ (text (info.vendor, sizeof (info.vendor)), "Varnholt");
    EXPECT_EQ (text (info.url, sizeof (info.url)), "");
    EXPECT_EQ (text (info.email, sizeof (info.email)), "");
}

TEST_F (ModuleFactory, OffersOneProcessorAndOneControllerClass)
{
    ASSERT_NE (module->factory, nullptr);

    // queryInterface hands out a reference of its own, given back by the release at the end; the
    // one the fixture's module holds is separate.
    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module->factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    struct ExpectedClass
    {
        const char* category;
        bool seen = false;
        std::string cid;
    };

    // One row per category, filled in by the loop. With exactly two classes listed, a second
    // "Audio Module Class" would fail as listed twice and also leave the controller's row unseen.
    ExpectedClass expected[] = { { "Audio Module Class", false, {} }, { "Component Controller Class", false, {} } };

    ASSERT_EQ (factory2->countClasses(), 2);

    for (Steinberg::int32 index = 0; index < factory2->countClasses(); ++index)
    {
        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), Steinberg::kResultOk);

        const auto category = text (info.category, sizeof (info.category));
        SCOPED_TRACE ("class " + std::to_string (index) + ": " + category);

        EXPECT_EQ (text (info.name, sizeof (info.name)), "Ondrel Meter");
        EXPECT_EQ (text (info.subCategories, sizeof (info.subCategories)), "Fx");
        EXPECT_EQ (text (info.vendor, sizeof (info.vendor)), "Varnholt");
        EXPECT_EQ (text (info.version, sizeof (info.version)), "1.0.0");
        // The SDK version is the one bundled with the JUCE the module was built with.
        EXPECT_EQ (text (info.sdkVersion, sizeof (info.sdkVersion)).rfind ("VST 3.", 0), 0u);
        EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
        // Both classes must end in the same eight bytes, so their identifiers can differ only in
        // the first eight.
        EXPECT_EQ (cidTail (info.cid), "VrnhOndm");

        bool known = false;

        for (auto& candidate : expected)
        {
            if (category == candidate.category)
            {
                EXPECT_FALSE (candidate.seen) << "listed twice";
                candidate.seen = known = true;
                // The length is passed because an identifier is 16 raw bytes that may include
                // zeros. The copy is needed since info ends with this pass of the loop.
                candidate.cid.assign (reinterpret_cast<const char*> (info.cid), sizeof (info.cid));
            }
        }

        EXPECT_TRUE (known) << "unexpected class category";
    }

    for (const auto& candidate : expected)
        EXPECT_TRUE (candidate.seen) << candidate.category;

    EXPECT_NE (expected[0].cid, expected[1].cid) << "the two classes share one identifier";

    factory2->release();
}

// The same module through JUCE's scanner: the factory's two classes appear as one effect, as the
// controller is not listed separately.
TEST (HostScan, SeesOneEffectNamedOndrelMeterByVarnholt)
{
    const auto found = ondrel::host::scanBundle();
    ASSERT_EQ (found.size(), 1);

    const auto& description = *found.getFirst();
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Ondrel Meter");
    EXPECT_EQ (description.descriptiveName, "Ondrel Meter");
    EXPECT_EQ (description.manufacturerName, "Varnholt");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}
} // namespace
