#include "editor/meter_editor/MeterEditor.h"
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

/** Programme-like stereo input with what the pro detection flags: a few partials, a kick on every
    beat and noise, different per side, over antiphase bass (a PHASE band) and a steady tone at
    2.5 kHz (a resonance).
*/
class BenchSignal
{
public:
    void render (juce::AudioBuffer<float>& buffer)
    {
        constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
        const auto bassCoefficient = 1.0 - std::exp (-twoPi * 100.0 / benchRate);

        for (int i = 0; i < buffer.getNumSamples(); ++i, ++frame)
        {
            const auto t = (double) frame / benchRate;
            const auto beat = std::fmod (t, 0.5);
            const auto tone = 0.1 * std::sin (twoPi * 220.0 * t) + 0.05 * std::sin (twoPi * 330.0 * t);
            const auto kick = 0.1 * std::sin (twoPi * 55.0 * beat) * std::exp (-beat * 9.0);
            const auto resonance = 0.1 * std::sin (twoPi * 2500.0 * t);

            // Low-passed noise, in opposite polarity on the two sides.
            auto bass = noise (random);

            for (auto& stage : bassStages)
                bass = stage += bassCoefficient * (bass - stage);

            bass *= 4.0;
            buffer.setSample (0, i, (float) (tone + kick + resonance + bass + 0.02 * noise (random)));
            buffer.setSample (1, i, (float) (0.7 * tone + kick + resonance - bass + 0.02 * noise (random)));
        }
    }

private:
    int64_t frame = 0;
    double bassStages[4] {};
    std::mt19937 random { 7u };
    std::uniform_real_distribution<double> noise { -1.0, 1.0 };
};

/** A processor at 48 kHz with its editor open at the initial size in one view, after 32 s of input
    went through the refresh loop: every tile, dial and bar shows a live value, the spectrogram is
    full, the stereo field has its outline and the spectrum its held PHASE and RES flags. It has been
    painted once at the given display scale.
*/
class LiveEditor
{
public:
    explicit LiveEditor (int view, float scale = 1.0f)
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
        processor->stereoPersistence = 5.0f;

        editor.reset (dynamic_cast<MeterEditor*> (processor->createEditorIfNeeded()));
        editor->stopTimer();    // no message loop runs; only the benchmark ticks
        editor->setSize (editorWidth, editorHeight);

        for (int i = 0; i < 32 * (int) benchRate / framesPerTick; ++i)
            feedAndTick();

        // The first paints also fill the glyph and logo caches, and the editor's own for the scale.
        paint();
        paintScaled (scale);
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

    /** The paint a display scale gives (a host's content scale, a HiDPI screen): through a scaled
        context into an image of the scaled size.
    */
    void paintScaled (float scale)
    {
        const auto width = juce::roundToInt ((float) editorWidth * scale);
        const auto height = juce::roundToInt ((float) editorHeight * scale);

        if (scaledImage.getWidth() != width || scaledImage.getHeight() != height)
            scaledImage = juce::Image (juce::Image::RGB, width, height, true);

        juce::Graphics g (scaledImage);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, false);
    }

    juce::Image image { juce::Image::RGB, editorWidth, editorHeight, true };
    juce::Image scaledImage;

private:
    const juce::ScopedJuceInitialiser_GUI juceGui;
    std::unique_ptr<MeterProcessor> processor;
    std::unique_ptr<MeterEditor> editor;
    juce::AudioBuffer<float> buffer { 2, framesPerTick };
    BenchSignal signal;
};
} // namespace

// One repaint of the whole editor (its own painting and its controls) with live readings. Each
// paint follows an untimed tick, so the display stays live: the trace, the outline and the
// spectrogram change as they do on screen.
static void EditorPaint (benchmark::State& state)
{
    LiveEditor live ((int) state.range (0));

    for (auto _ : state)
    {
        state.PauseTiming();
        live.feedAndTick();
        state.ResumeTiming();

        live.paint();
        benchmark::DoNotOptimize (live.image.getPixelAt (600, 400));
    }
}
BENCHMARK (EditorPaint)->ArgName ("view")->DenseRange (0, numViews - 1)->Unit (benchmark::kMillisecond);

// The same repaint at a display scale, given in percent: 100 goes through the scaled road at one
// pixel per unit, 150 and 200 are the usual HiDPI scales.
static void EditorPaintScaled (benchmark::State& state)
{
    const auto scale = (float) state.range (1) / 100.0f;
    LiveEditor live ((int) state.range (0), scale);

    for (auto _ : state)
    {
        state.PauseTiming();
        live.feedAndTick();
        state.ResumeTiming();

        live.paintScaled (scale);
        benchmark::DoNotOptimize (live.scaledImage.getPixelAt (600, 400));
    }
}
BENCHMARK (EditorPaintScaled)
    ->ArgNames ({ "view", "percent" })
    ->ArgsProduct ({ benchmark::CreateDenseRange (0, numViews - 1, 1), { 100, 150, 200 } })
    ->Unit (benchmark::kMillisecond);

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
BENCHMARK (EditorTickAndPaint)->ArgName ("view")->DenseRange (0, numViews - 1)->Unit (benchmark::kMillisecond);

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
