/*
 * Checks what a newly made MeterProcessor tells its host: bus layouts, fixed properties, latency,
 * programs and the editor. A table of layouts feeds one parameterised test, which builds a
 * BusesLayout from each row and compares the processor's yes or no with the row. The other tests
 * are plain ones. Each test makes its own processor, so none depends on the order in which they
 * run.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace processor_test;

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* name;
    std::vector<Set> inputs, outputs;
    bool supported;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// message instead of raw bytes.
void PrintTo (const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class BusLayouts : public testing::TestWithParam<LayoutCase>
{
};

TEST_P (BusLayouts, OnlyMatchingMonoOrStereoIsSupported)
{
    const auto& c = GetParam();
    juce::AudioProcessor::BusesLayout layout;

    for (auto& set : c.inputs)
        layout.inputBuses.add (set);

    for (auto& set : c.outputs)
        layout.outputBuses.add (set);

    auto p = makeProcessor();
    EXPECT_EQ (p->isBusesLayoutSupported (layout), c.supported);
}

// BothDisabled passes one bus of zero channels each way, while NoBusesAtAll leaves both bus arrays
// empty, so the processor has to answer without a first bus to look at.
INSTANTIATE_TEST_SUITE_P (
    Table,
    BusLayouts,
    testing::Values (LayoutCase { "StereoToStereo", { Set::stereo() }, { Set::stereo() }, true },
                     LayoutCase { "MonoToMono", { Set::mono() }, { Set::mono() }, true },
                     LayoutCase { "MonoToStereo", { Set::mono() }, { Set::stereo() }, false },
                     LayoutCase { "StereoToMono", { Set::stereo() }, { Set::mono() }, false },
                     LayoutCase { "ThreeChannels", { Set::createLCR() }, { Set::createLCR() }, false },
                     LayoutCase { "Quadraphonic", { Set::quadraphonic() }, { Set::quadraphonic() }, false },
                     LayoutCase { "FivePointOne", { Set::create5point1() }, { Set::create5point1() }, false },
                     LayoutCase { "DisabledInput", { Set::disabled() }, { Set::stereo() }, false },
                     LayoutCase { "DisabledOutput", { Set::stereo() }, { Set::disabled() }, false },
                     LayoutCase { "BothDisabled", { Set::disabled() }, { Set::disabled() }, false },
                     LayoutCase { "NoBusesAtAll", {}, {}, false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (ProcessorConstruction, DeclaresStereoInputAndOutputAndNoParameters)
{
    auto p = makeProcessor();

    // A mismatch stops the test here, because getBus returns null for a missing bus and the next
    // lines dereference it.
    ASSERT_EQ (p->getBusCount (true), 1);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getChannelLayoutOfBus (true, 0), Set::stereo());
    EXPECT_EQ (p->getChannelLayoutOfBus (false, 0), Set::stereo());
    EXPECT_TRUE (p->getParameters().isEmpty());
    EXPECT_EQ (p->getName(), "Ondrel Meter");
    EXPECT_TRUE (p->supportsDoublePrecisionProcessing());
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p->hasEditor());
}

TEST (ProcessorConstruction, PluginEntryPointMakesAMeterProcessor)
{
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    EXPECT_NE (dynamic_cast<MeterProcessor*> (p.get()), nullptr);
}

TEST (ProcessorConstruction, PreparationReportsNoLatency)
{
    auto p = makeProcessor();
    // A new processor already reports 0, so 64 is set first to show that prepareToPlay itself
    // clears the latency.
    p->setLatencySamples (64);
    p->prepareToPlay (44100.0, 256);
    EXPECT_EQ (p->getLatencySamples(), 0);
}

TEST (ProcessorPrograms, OneDefaultProgramThatCannotBeChangedOrRenamed)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getNumPrograms(), 1);

    p->setCurrentProgram (3);
    p->changeProgramName (0, "Renamed");

    EXPECT_EQ (p->getCurrentProgram(), 0);
    // Indices outside the one program, such as -1 and 1000, get the same name as index 0.
    for (int index : { -1, 0, 1, 1000 })
        EXPECT_EQ (p->getProgramName (index), "Default") << index;
}

TEST (ProcessorEditor, CreatesAnEditorForThisProcessor)
{
    auto p = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (&editor->processor, p.get());
    // createEditorIfNeeded made this the processor's active editor, and JUCE expects that link to
    // be cleared before the editor is destroyed at the end of this scope.
    p->editorBeingDeleted (editor.get());
}
} // namespace
