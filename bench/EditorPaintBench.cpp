#include "editor/MeterEditor.h"
#include "processor/MeterProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
constexpr int editorWidth = 1180;
constexpr int editorHeight = 940;
constexpr double benchRate = 48000.0;
constexpr int framesPerTick = 1600;    // 33 ms of input: what one refresh tick drains at 48 kHz

/** Programme-like stereo input: a few partials, a kick on every beat and noise, different per side. */
class BenchSignal
{
public:
    void render (juce::AudioBuffer<float>& buffer)
    {
        constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

        for (int i = 0; i < buffer.getNumSamples(); ++i, ++frame)
        {
            const auto t = (double) frame / benchRate;
            const auto beat = std::fmod (t, 0.5);
            const auto tone = 0.2 * std::sin (twoPi * 220.0 * t) + 0.1 * std::sin (twoPi * 330.0 * t);
            const auto kick = 0.4 * std::sin (twoPi * 55.0 * beat) * std::exp (-beat * 9.0);
            buffer.setSample (0, i, (float) (tone + kick + 0.05 * noise (random)));
            buffer.setSample (1, i, (float) (0.7 * tone + kick + 0.05 * noise (random)));
        }
    }

private:
    int64_t frame = 0;
    std::mt19937 random { 7u };
    std::uniform_real_distribution<double> noise { -1.0, 1.0 };
};

/** A processor at 48 kHz with its editor open at the initial size in one view, after a few seconds
    of input went through the refresh loop, so that every tile, dial and bar shows a live value.
*/
class LiveEditor
{
public:
    explicit LiveEditor (int view)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<MeterProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor->setBusesLayout (layout);
        processor->prepareToPlay (benchRate, framesPerTick);
        processor->displayMode = view;

        editor.reset (dynamic_cast<MeterEditor*> (processor->createEditorIfNeeded()));
        editor->stopTimer();    // no message loop runs; only the benchmark ticks
        editor->setSize (editorWidth, editorHeight);

        for (int i = 0; i < 150; ++i)
            feedAndTick();
    }

    ~LiveEditor()
    {
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    void feedAndTick()
    {
        signal.render (buffer);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        editor->timerCallback();
    }

    void paint()
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    juce::Image image { juce::Image::RGB, editorWidth, editorHeight, true };

private:
    const juce::ScopedJuceInitialiser_GUI juceGui;
    std::unique_ptr<MeterProcessor> processor;
    std::unique_ptr<MeterEditor> editor;
    juce::AudioBuffer<float> buffer { 2, framesPerTick };
    BenchSignal signal;
};
} // namespace

// One repaint of the whole editor (its own painting and its controls) with live readings.
static void EditorPaint (benchmark::State& state)
{
    LiveEditor live ((int) state.range (0));

    for (auto _ : state)
    {
        live.paint();
        benchmark::DoNotOptimize (live.image.getPixelAt (600, 400));
    }
}
BENCHMARK (EditorPaint)->ArgName ("view")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// One refresh tick with 33 ms of new input, then the repaint it asks for.
static void EditorTickAndPaint (benchmark::State& state)
{
    LiveEditor live ((int) state.range (0));

    for (auto _ : state)
    {
        live.feedAndTick();
        live.paint();
        benchmark::DoNotOptimize (live.image.getPixelAt (600, 400));
    }
}
BENCHMARK (EditorTickAndPaint)->ArgName ("view")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// Peer: filling the same image once, the least any repaint costs.
static void EditorSizedFill (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceGui;
    juce::Image image (juce::Image::RGB, editorWidth, editorHeight, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff101419));
        benchmark::DoNotOptimize (image.getPixelAt (600, 400));
    }
}
BENCHMARK (EditorSizedFill)->Unit (benchmark::kMillisecond);
