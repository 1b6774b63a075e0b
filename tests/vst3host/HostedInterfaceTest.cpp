// Buses, layouts, latency, MIDI and parameters of the plug-in as seen through a hosted instance.
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace
{
using juce::AudioChannelSet;
using ondrel::host::createHostedInstance;

juce::String describe (const juce::AudioProcessor::BusesLayout& layout)
{
    return layout.getMainInputChannelSet().getDescription() + " -> " + layout.getMainOutputChannelSet().getDescription();
}

TEST (HostedBuses, StartWithOneStereoInputAndOneStereoOutput)
{
    auto plugin = createHostedInstance();
    ASSERT_NE (plugin, nullptr);

    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getBusesLayout().getMainInputChannelSet(), AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBusesLayout().getMainOutputChannelSet(), AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_TRUE (plugin->getBus (false, 0)->isEnabled());
}

struct LayoutCase
{
    const char* name;
    AudioChannelSet input, output;
    bool accepted;
};

void PrintTo (const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostedLayouts : public testing::TestWithParam<LayoutCase>
{
};

TEST_P (HostedLayouts, AreAcceptedOnlyForMatchingMonoOrStereo)
{
    const auto& param = GetParam();

    juce::AudioProcessor::BusesLayout requested;
    requested.inputBuses.add (param.input);
    requested.outputBuses.add (param.output);
    SCOPED_TRACE (describe (requested).toStdString());

    auto plugin = createHostedInstance();
    ASSERT_NE (plugin, nullptr);
    const auto before = plugin->getBusesLayout();

    EXPECT_EQ (plugin->checkBusesLayoutSupported (requested), param.accepted);
    EXPECT_EQ (plugin->setBusesLayout (requested), param.accepted);

    // A refused layout leaves the one in use; an accepted one is the one in use afterwards.
    const auto after = plugin->getBusesLayout();
    EXPECT_TRUE (after == (param.accepted ? requested : before)) << describe (after);
}

// Switching a bus off is not in this table: JUCE's VST3 wrapper lets a host deactivate any bus
// whatever the processor accepts, and keeps the processor on a layout it accepts meanwhile.
INSTANTIATE_TEST_SUITE_P (
    Table,
    HostedLayouts,
    testing::Values (LayoutCase { "StereoToStereo", AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
                     LayoutCase { "MonoToMono", AudioChannelSet::mono(), AudioChannelSet::mono(), true },
                     LayoutCase { "MonoToStereo", AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
                     LayoutCase { "StereoToMono", AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
                     LayoutCase { "LcrToLcr", AudioChannelSet::createLCR(), AudioChannelSet::createLCR(), false },
                     LayoutCase { "FivePointOne", AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false }),
    [] (const testing::TestParamInfo<LayoutCase>& row) { return std::string (row.param.name); });

TEST (HostedProcessing, ReportsNoLatencyNoTailAndNoMidi)
{
    auto plugin = createHostedInstance();
    ASSERT_NE (plugin, nullptr);

    for (const double rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        plugin->prepareToPlay (rate, 1024);
        EXPECT_EQ (plugin->getLatencySamples(), 0);
        EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
        plugin->releaseResources();
    }

    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_FALSE (plugin->isMidiEffect());
}

// JUCE's VST3 wrapper gives every plug-in without a bypass parameter of its own one flagged as
// the host's bypass switch, so hosts can bypass it in the plug-in (and keep its tail running).
// "No parameters" for a host therefore means: nothing to automate beyond that switch.
TEST (HostedParameters, ExposeNothingButTheHostBypassSwitch)
{
    auto plugin = createHostedInstance();
    ASSERT_NE (plugin, nullptr);

    const auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the wrapper's bypass switch is missing";

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 1) << "first extra parameter: "
                                      << (parameters.size() > 1 ? parameters[1]->getName (64) : juce::String());
    EXPECT_EQ (parameters[0], bypass);
    EXPECT_EQ (bypass->getValue(), 0.0f) << "a new instance starts bypassed";
}
} // namespace
