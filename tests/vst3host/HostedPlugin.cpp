/*
 * Locates the VST3 bundle under test and hosts it through JUCE's VST3 format. The bundle's path
 * leads to a scan, and the scan's single description is what each new instance is created from.
 * That description is cached at the first creation, so the environment variable has to be set
 * before then. Failures on the way are recorded in the running test.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef ONDREL_VST3_BUNDLE
 #error "ONDREL_VST3_BUNDLE must name the built bundle"
#endif

namespace ondrel::host
{
juce::File bundleUnderTest()
{
    // An empty variable counts as unset and falls through to the path compiled in.
    if (const char* fromEnvironment = std::getenv ("ONDREL_VST3_BUNDLE"); fromEnvironment != nullptr && *fromEnvironment != 0)
        return juce::File (juce::String::fromUTF8 (fromEnvironment));

    return juce::File (juce::String::fromUTF8 (ONDREL_VST3_BUNDLE));
}

juce::File moduleLibraryOf (const juce::File& bundle)
{
    // A bundle holds one library per architecture; this host only runs the one it was built for.
   #if defined (__x86_64__)
    const juce::String architecture ("x86_64-linux");
   #elif defined (__aarch64__)
    const juce::String architecture ("aarch64-linux");
   #else
    const juce::String architecture ("i386-linux");
   #endif

    // On x86_64, /a/Foo.vst3 gives /a/Foo.vst3/Contents/x86_64-linux/Foo.so.
    return bundle.getChildFile ("Contents")
                 .getChildFile (architecture)
                 .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::OwnedArray<juce::PluginDescription> scanBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundleUnderTest().getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> createHostedInstance (double sampleRate, int blockSize)
{
    const auto bundle = bundleUnderTest();

    if (! bundle.isDirectory())
    {
        ADD_FAILURE() << "no VST3 bundle at " << bundle.getFullPathName();
        return nullptr;
    }

    // Scanning makes and deletes an instance of its own, so it is done once per process.
    static const std::unique_ptr<juce::PluginDescription> description = []
    {
        auto found = scanBundle();
        // The copy is needed because found deletes its descriptions on return. A null result is
        // kept as well: after a first scan with no effect or several, later calls fail without
        // scanning again.
        return found.size() == 1 ? std::make_unique<juce::PluginDescription> (*found.getFirst()) : nullptr;
    }();

    if (description == nullptr)
    {
        ADD_FAILURE() << "the scan did not find exactly one effect in " << bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "the host could not create the plug-in: " << error;

    return instance;
}

void pumpHostMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace ondrel::host
