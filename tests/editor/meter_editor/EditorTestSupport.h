/*
 * Lets tests reach into a MeterEditor and run one on a real processor without a plug-in host.
 * MeterEditorTestAccess binds references to the editor's fields and forwards calls to its
 * operations, so a test drives the editor's own code and sees its current state. EditorHarness
 * owns the processor and at most one editor, and closes the old editor before it opens the next. A
 * test usually sets values on the processor, opens an editor, then takes an access object, which
 * is valid while that editor stays open. pressAt builds mouse events to hand to a component.
 */
#pragma once

#include "editor/meter_editor/MeterEditor.h"
#include "editor/meter_editor/ScanWorker.h"
#include "processor/MeterProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// The tests' window into the editor: every member and private operation, by the editor's names.
struct MeterEditorTestAccess
{
    // Binding is all the constructor does: the default member initialisers below take their
    // references from this editor. Nothing is copied, so an access object is cheap to make
    // wherever a test needs one.
    explicit MeterEditorTestAccess (MeterEditor& e) : editor (e) {}

    using ScanResult = MeterEditor::ScanResult;
    static constexpr int loudnessHistoryLength = MeterEditor::loudnessHistoryLength;
    static constexpr int maxRecentMessages = MeterEditor::maxRecentMessages;
    static constexpr int maxOutlineFrames = MeterEditor::maxOutlineFrames;

    // Must stay ahead of the references below. Members are initialised in declaration order, and
    // each of those initialisers reads this one, so moving it down would have them use an unbound
    // reference.
    MeterEditor& editor;

    // From here on the fields alias the editor's own. A value read after a forwarded call is the
    // new one, and an assignment changes the editor directly without running any control's
    // handler. All of them dangle once the editor is deleted.
    bool& inCompanionWindow = editor.inCompanionWindow;
    NativeWindowId& hiddenHostWindow = editor.hiddenHostWindow;
    NativeWindowId& hostWindowBeingShown = editor.hostWindowBeingShown;
    // The reference is to the owning pointer, not to the object it holds, so a test can check it
    // for null, or replace the object and leave the editor as owner.
    std::unique_ptr<HostWindows>& hostWindows = editor.hostWindows;
    MeterSnapshot& currentSnapshot = editor.currentSnapshot;
    juce::TextButton& resetButton = editor.resetButton;
    juce::TextButton& pauseButton = editor.pauseButton;
    juce::TextButton& scanButton = editor.scanButton;
    juce::TextButton& exportButton = editor.exportButton;
    juce::TextButton& returnToLiveButton = editor.returnToLiveButton;
    juce::Label& trackNameLabel = editor.trackNameLabel;
    MeterEditor::CompanionToggle& companionToggle = editor.companionToggle;
    juce::ComboBox& profileBox = editor.profileBox;
    juce::ComboBox& viewBox = editor.viewBox;
    juce::ComboBox& vuReferenceBox = editor.vuReferenceBox;
    MeterEditor::HoldLookAndFeel& holdLookAndFeel = editor.holdLookAndFeel;
    juce::ComboBox& holdBox = editor.holdBox;
    juce::ComboBox& overModeBox = editor.overModeBox;
    juce::TextButton& clearPeaksButton = editor.clearPeaksButton;
    juce::TextButton& setupButton = editor.setupButton;
    int& layoutView = editor.layoutView;
    juce::ToggleButton& issueFlagsToggle = editor.issueFlagsToggle;
    juce::TextButton& clearFlagsButton = editor.clearFlagsButton;
    juce::TextButton& spectrogramButton = editor.spectrogramButton;
    juce::Rectangle<float>& vuDialArea = editor.vuDialArea;
    juce::Slider& targetSlider = editor.targetSlider;
    std::deque<OutlineFrame>& outlineHistory = editor.outlineHistory;
    float& tickOutlineHold = editor.tickOutlineHold;
    // Being a reference to a std::function, this lets a test assign its own clock and step time by
    // hand instead of sleeping.
    std::function<double()>& clockMs = editor.clockMs;
    double& lastSnapshotTimeMs = editor.lastSnapshotTimeMs;
    double& outlineSampleRate = editor.outlineSampleRate;
    double& outlineElapsedSeconds = editor.outlineElapsedSeconds;
    SpectrumAnalyser& spectrumAnalyser = editor.spectrumAnalyser;
    SpectrogramAnalyser& spectrogramAnalyser = editor.spectrogramAnalyser;
    // Refers to the editor's own shared_ptr, so comparing it with the processor's pointer tells
    // whether both use one analyser, and taking the access object does not raise the use count.
    std::shared_ptr<ondrel::ProAnalyser>& proAnalyser = editor.proAnalyser;
    juce::Image& logoImage = editor.logoImage;
    juce::Image& scaledLogoImage = editor.scaledLogoImage;
    // A reference to the whole array keeps its length in the type, so a range-for over it visits
    // each entry. A plain pointer would lose the length.
    float (&loudnessHistory)[MeterEditor::loudnessHistoryLength] = editor.loudnessHistory;
    uint64_t& loudnessHistoryIndex = editor.loudnessHistoryIndex;
    uint64_t& loudnessHistoryCount = editor.loudnessHistoryCount;
    double& lastHistorySecond = editor.lastHistorySecond;
    juce::String& sourceLabel = editor.sourceLabel;
    juce::String& statusMessage = editor.statusMessage;
    juce::String& lastStatusMessage = editor.lastStatusMessage;
    std::deque<juce::String>& statusChanges = editor.statusChanges;
    std::deque<juce::String>& recentMessages = editor.recentMessages;
    double& lastReportedIssueTime = editor.lastReportedIssueTime;
    uint64_t& lastClippedSamples = editor.lastClippedSamples;
    uint64_t& lastInvalidSamples = editor.lastInvalidSamples;
    bool& fileResultsShown = editor.fileResultsShown;
    uint64_t& measurementResetsSeen = editor.measurementResetsSeen;
    int& trackNamePollCounter = editor.trackNamePollCounter;
    juce::String& polledTrackName = editor.polledTrackName;
    std::unique_ptr<juce::FileChooser>& fileChooser = editor.fileChooser;
    // Assigning here hands a worker to the editor, which then owns it. A test can thus put a job
    // of its own in place and watch how the editor's tear-down treats it.
    std::unique_ptr<ScanWorker>& scanWorker = editor.scanWorker;
    // The colours are bound as const: tests compare them but cannot change them through this
    // object.
    const juce::Colour& backgroundColour = editor.backgroundColour;
    const juce::Colour& panelColour = editor.panelColour;
    const juce::Colour& outlineColour = editor.outlineColour;
    const juce::Colour& mutedTextColour = editor.mutedTextColour;
    const juce::Colour& accentColour = editor.accentColour;
    const juce::Colour& warmAccentColour = editor.warmAccentColour;

    // Static, as the decoding needs no editor: the bytes and their count are all it gets, so bad
    // data can be tried without a harness.
    static juce::Image decodeLogo (const void* data, size_t numBytes) { return MeterEditor::decodeLogo (data, numBytes); }

    void pushRecentMessage (const juce::String& text) { editor.pushRecentMessage (text); }
    void syncControlsWithSettings() { editor.syncControlsWithSettings(); }
    void refreshTrackName() { editor.refreshTrackName(); }
    // The caller supplies the working frame, and it is passed on by reference, so what the editor
    // writes into it is visible to the test afterwards. The same kind of frame, together with a
    // "taken" flag, is what updateOutlineHistory expects.
    bool drainSnapshots (OutlineFrame& working) { return editor.drainSnapshots (working); }
    // The time is an argument, so a test can place successive frames at chosen milliseconds
    // without waiting.
    void updateOutlineHistory (bool taken, OutlineFrame& working, double nowMs) { editor.updateOutlineHistory (taken, working, nowMs); }
    void updateLoudnessHistory() { editor.updateLoudnessHistory(); }
    void updateRecentMessages() { editor.updateRecentMessages(); }
    // Runs one tick at once on the calling thread. A test need not run the message loop or wait
    // for the timer interval.
    void timerCallback() { editor.timerCallback(); }

    void resetMeasurement() { editor.resetMeasurement(); }
    void clearPeaks() { editor.clearPeaks(); }
    void toggleSpectrogram() { editor.toggleSpectrogram(); }
    void togglePause() { editor.togglePause(); }
    void returnToLive() { editor.returnToLive(); }
    void storeProfile() { editor.storeProfile(); }
    void storeView() { editor.storeView(); }
    void storeHold() { editor.storeHold(); }
    void storeTarget() { editor.storeTarget(); }
    void storeVuReference() { editor.storeVuReference(); }
    void storeOverMode() { editor.storeOverMode(); }
    void storeCompanionChoice() { editor.storeCompanionChoice(); }
    void clearFlags() { editor.clearFlags(); }
    void storeIssueFlags() { editor.storeIssueFlags(); }
    void storeTrackLabel() { editor.storeTrackLabel(); }

    void showSettings() { editor.showSettings(); }
    // Takes a SafePointer rather than using the bound editor. Such a pointer turns null when its
    // component is deleted, so a test can deliver a menu result for an editor that has closed in
    // the meantime. The static form needs no living editor for the call itself.
    static void handleSettingsMenuResult (juce::Component::SafePointer<MeterEditor> e, int chosenId)
    {
        MeterEditor::handleSettingsMenuResult (e, chosenId);
    }

    void openFile() { editor.openFile(); }
    void scanFile (const juce::File& file) { editor.scanFile (file); }
    // The thresholds travel as plain values and the editor as a SafePointer, so the job can be
    // called directly, on a thread of the test's choice, without the scan worker.
    static void runScanJob (float phaseThreshold, float phaseSustain, float resonanceProminence, float resonanceSustain,
                            juce::Component::SafePointer<MeterEditor> e, const juce::File& file)
    {
        MeterEditor::runScanJob (phaseThreshold, phaseSustain, resonanceProminence, resonanceSustain, e, file);
    }
    static void applyScanResult (const ScanResult& result) { MeterEditor::applyScanResult (result); }

    void exportReport() { editor.exportReport(); }
    // The readings, issues and figures all come in as arguments, so a report can be written from
    // made-up values. The chooser supplies the user's choice of file, and the SafePointer may
    // already be null.
    static void writeCsvReport (juce::Component::SafePointer<MeterEditor> e, const MeterReadings& readings,
                                const juce::String& source, float target, const std::vector<ondrel::IssueEntry>& issues,
                                double monoLossDb, double windowCorrelation, const juce::FileChooser& chooser)
    {
        MeterEditor::writeCsvReport (e, readings, source, target, issues, monoLossDb, windowCorrelation, chooser);
    }
    void saveCsvReport (const juce::File& file, const juce::String& reportText) { editor.saveCsvReport (file, reportText); }

    juce::Image& staticLayer = editor.staticLayer;
    MeterEditor::StaticLayerKey& staticLayerKey = editor.staticLayerKey;

    // Painting goes to whatever Graphics the test supplies, typically one on a juce::Image, so
    // pixels can be examined without a window on screen.
    void paint (juce::Graphics& g) { editor.paint (g); }
    // The static parts are drawn through a non-const call, the live parts through a const one, so
    // only the former may change the editor's fields directly.
    void drawStaticParts (juce::Graphics& g, const PanelLayout& layout, int view) { editor.drawStaticParts (g, layout, view); }
    void drawLiveParts (juce::Graphics& g, const PanelLayout& layout, int view) const { editor.drawLiveParts (g, layout, view); }
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title) const { editor.drawPanel (g, area, title); }
    void drawLoudnessTile (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label, double value,
                           const juce::String& unit, juce::Colour valueColour) const
    {
        editor.drawLoudnessTile (g, area, label, value, unit, valueColour);
    }
    void drawHeader (juce::Graphics& g, juce::Rectangle<float> logoArea, juce::Rectangle<float> titleArea) { editor.drawHeader (g, logoArea, titleArea); }
    void drawLoudnessTiles (juce::Graphics& g, const PanelLayout& layout) const { editor.drawLoudnessTiles (g, layout); }
    void drawLoudnessCurve (juce::Graphics& g, juce::Rectangle<float> plot) const { editor.drawLoudnessCurve (g, plot); }
    void drawMessageStrip (juce::Graphics& g, juce::Rectangle<float> strip) const { editor.drawMessageStrip (g, strip); }
    void drawVuPanel (juce::Graphics& g, juce::Rectangle<float> area, int view) const { editor.drawVuPanel (g, area, view); }
    void drawVuReadings (juce::Graphics& g, juce::Rectangle<float> area, int view) const { editor.drawVuReadings (g, area, view); }
    void drawVuChannel (juce::Graphics& g, const MeterReadings& readings, int ch, juce::Rectangle<float> area,
                        const juce::String& title) const
    {
        editor.drawVuChannel (g, readings, ch, area, title);
    }
    // A dial is described entirely by its arguments, including its lamps and whether it is active,
    // so each state can be drawn without first bringing a processor into it.
    static void drawVuDial (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, double currentVu,
                            double markerVu, bool overLit, bool clipLit, bool active)
    {
        MeterEditor::drawVuDial (g, area, title, currentVu, markerVu, overLit, clipLit, active);
    }
    void drawLevelBarCard (juce::Graphics& g, juce::Rectangle<float> area) const { editor.drawLevelBarCard (g, area); }
    void drawLevelBarScale (juce::Graphics& g, juce::Rectangle<float> area) const { editor.drawLevelBarScale (g, area); }
    void drawLevelBars (juce::Graphics& g, juce::Rectangle<float> area) const { editor.drawLevelBars (g, area); }
    void drawSpectrumCard (juce::Graphics& g, juce::Rectangle<float> area, int view) const { editor.drawSpectrumCard (g, area, view); }
    void drawSpectrumPanel (juce::Graphics& g, juce::Rectangle<float> area, int view) const { editor.drawSpectrumPanel (g, area, view); }
    void drawStereoCard (juce::Graphics& g, juce::Rectangle<float> area) const { editor.drawStereoCard (g, area); }
    void drawStereoField (juce::Graphics& g, juce::Rectangle<float> area) const { editor.drawStereoField (g, area); }
    void drawProDetectionPanel (juce::Graphics& g, juce::Rectangle<float> area) const { editor.drawProDetectionPanel (g, area); }
};

namespace editor_test
{
using processor_test::makeProcessor;
using processor_test::WrapperType;

/** A processor and an editor on it, torn down as the wrappers do: the editor first. The host's
    editor comes from createEditorIfNeeded, the companion's is made directly, as the companion
    window makes it.
*/
struct EditorHarness
{
    // Makes the processor only. The editor pointer stays null until one of the open calls, which
    // leaves a test room to change settings that the editor reads while it is being built.
    explicit EditorHarness (WrapperType type = juce::AudioProcessor::wrapperType_VST3) : processor (makeProcessor (type)) {}

    // The member order alone would delete the editor before the processor, but without the notice
    // closeEditor gives. Going through closeEditor also covers a test that returns early from a
    // failed ASSERT.
    ~EditorHarness() { closeEditor(); }

    MeterEditor& openHostEditor()
    {
        // Closing first matters: createEditorIfNeeded returns the active editor if there is one,
        // and that would be the very object this harness already owns.
        closeEditor();
        // The caller owns what createEditorIfNeeded returns, so the pointer goes straight into the
        // unique_ptr. The cast gives null for an editor of another type, which the next line
        // reports.
        editor.reset (dynamic_cast<MeterEditor*> (processor->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    MeterEditor& openCompanionEditor()
    {
        closeEditor();
        // The flag true marks the companion's editor. Built this way it does not become the
        // processor's active editor, unlike one from createEditorIfNeeded.
        editor = std::make_unique<MeterEditor> (*processor, true);
        return *editor;
    }

    void closeEditor()
    {
        // Makes a second close harmless, so a test may close the editor itself and still leave the
        // destructor to call this again.
        if (editor == nullptr)
            return;

        // The processor must hear of it while the pointer is still valid. JUCE clears its active
        // editor here if it is this one; otherwise the next createEditorIfNeeded would return a
        // deleted object. For a companion's editor, which was not made active, the call leaves the
        // active editor alone.
        processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Needs an open editor, as it dereferences the pointer. Take a new access object after each
    // open, since an earlier one refers to the editor that was closed.
    MeterEditorTestAccess access() { return MeterEditorTestAccess (*editor); }

    // Declared before the editor so that it is destroyed after it: the editor is built on a
    // reference to this processor.
    std::unique_ptr<MeterProcessor> processor;
    std::unique_ptr<MeterEditor> editor;
};

/** A mouse press at an editor position, with the given buttons held. */
inline juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    // One time and one position serve for both the event and its mouse-down, with a click count of
    // 1 and no drag, so the event reads as a fresh single press. The component is both the event's
    // target and its origin, so the position is in that component's coordinates.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}
} // namespace editor_test
