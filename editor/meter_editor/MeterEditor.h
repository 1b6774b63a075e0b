#pragma once

#include "editor/layout_and_format/EditorLayout.h"
#include "editor/host_windows/HostWindows.h"
#include "editor/display_analysis/OutlineFrame.h"
#include "editor/painting/ScaledImageBlit.h"
#include "editor/display_analysis/SpectrogramAnalyser.h"
#include "editor/display_analysis/SpectrumAnalyser.h"
#include "editor/painting/VuDialGloss.h"
#include "engine/MeterReadings.h"
#include "engine/ProAnalyser.h"
#include "processor/MeterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MeterProcessor;
class ScanWorker;
class StandaloneWindowFit;

// The meter's display and controls. The host's editor and the one inside the companion window
// are both of this class; the second reads the companion queue and leaves the host's windows
// alone. The class is spread over files by aspect: MeterEditor.cpp (construction), Layout, Input,
// Refresh, Actions, SetupMenu, Scan, Report, Companion and one Paint file per panel.
class MeterEditor : public juce::AudioProcessorEditor,
                    public juce::Timer,
                    public juce::FileDragAndDropTarget
{
public:
    /** The hold box's look: a 13-pixel font whose item texts are never squeezed sideways. */
    class HoldLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ~HoldLookAndFeel() override = default;

        juce::Font getComboBoxFont (juce::ComboBox& box) override;
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    };

    /** A toggle with its tick box at the right edge and the text right-aligned before it. */
    class CompanionToggle : public juce::ToggleButton
    {
    public:
        using juce::ToggleButton::ToggleButton;
        ~CompanionToggle() override = default;

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    MeterEditor (MeterProcessor& processorToShow, bool isInCompanionWindow);
    ~MeterEditor() override;

    // juce::Component
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // juce::Timer: the refresh loop, 30 ticks a second.
    void timerCallback() override;

    // juce::FileDragAndDropTarget: a dropped file is scanned.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** The view shown: the processor's view setting clamped to 0..5. */
    int currentView() const;

    /** Hides (true) or shows again (false) the host's plug-in window while the companion window
        is open. Does nothing in the companion window's own editor.
    */
    void setCompanionActive (bool active);

    /** In the companion window's editor: where the window's content must appear. Under a window
        manager the window's frame, whose size JUCE learns only after the manager has seen the
        window, pushes the content aside; the refresh loop moves the window once, on the first tick
        on which the frame's size is known. Without a window manager nothing moves.
    */
    void placeWindowOnceFramed (juce::Point<int> contentPosition);

    MeterProcessor& processor;

private:
    friend struct MeterEditorTestAccess;

    static constexpr int loudnessHistoryLength = 600;   // one entry per second: ten minutes
    static constexpr int maxRecentMessages = 3;
    static constexpr int maxOutlineFrames = 160;
    static constexpr int refreshRateHz = 30;

    /** What a finished scan hands to the message thread. */
    struct ScanResult
    {
        juce::Component::SafePointer<MeterEditor> editor;
        juce::File file;
        MeterReadings readings;                          // default readings when nothing was measured
        juce::String error;                              // empty on success
        std::shared_ptr<ondrel::ProAnalyser> analyser;   // made for every scan, also a failed one
    };

    //==============================================================================================
    // Construction (MeterEditor.cpp)

    /** The embedded logo decoded; a null image when the data is no readable image. */
    static juce::Image decodeLogo (const void* data, size_t numBytes);

    //==============================================================================================
    // Refresh loop (MeterEditorRefresh.cpp)

    /** Puts a line at the top of the recent messages (at most three); an empty text is ignored. */
    void pushRecentMessage (const juce::String& text);

    /** The status line's new text. A change is also kept for the refresh loop's next tick, which
        puts every change since the tick before among the recent messages, in order: a scan that
        fails at once starts and ends between two ticks, often with the text it began from.
    */
    void setStatusMessage (const juce::String& text);

    /** The controls brought in line with the processor's settings, without notifications. */
    void syncControlsWithSettings();

    /** Polls the host window titles every 15th tick and shows the track name. */
    void refreshTrackName();

    /** Drains this editor's queue; returns whether a live snapshot was taken. Snapshots measured
        before a reset (or while one waits for the audio thread) are dropped. The largest stereo
        radius of each angle bin over the drained samples goes into working. Reads the outline
        hold for the whole tick into tickOutlineHold.
    */
    bool drainSnapshots (OutlineFrame& working);

    /** The other editor (with the companion window open) asked for a reset since the last tick:
        live, this one restarts what it shows as if its own Reset had been pressed, so nothing
        measured before the reset stays on screen, in its histories, its messages or a report.
        Showing a file's results, it keeps them: the live side behind them was restarted by the
        editor that asked.
    */
    void followResetAskedElsewhere();

    /** The spectrum, the spectrogram and the loudness history's second follow a restarted measurement. */
    void restartDisplayAnalysis();

    /** Restarts, appends (working, stamped nowMs) and prunes the stereo outline history, under the
        hold that drainSnapshots read.
    */
    void updateOutlineHistory (bool taken, OutlineFrame& working, double nowMs);

    /** One loudness history entry per whole second of measured time. */
    void updateLoudnessHistory();

    /** Status changes, new issues and growing clip and invalid-sample counts as recent messages. */
    void updateRecentMessages();

    //==============================================================================================
    // Companion window and host window, on the refresh ticks (MeterEditorCompanion.cpp)

    /** Companion editor: moves the window to windowPositionOnceFramed once its frame is known. */
    void moveWindowIfFramed();

    /** Host's editor, while the companion is open and nothing is hidden: looks again for a host
        window to hide, under the same rules, on every tick for a second after the processor's
        update asked to hide one, later only on the ticks that poll the track name.
    */
    void lookAgainForHostWindowToHide (bool trackNamePollTick);

    /** Host's editor, after the companion was switched off: looks at the host window it had hidden
        every showAgainIntervalTicks ticks, and asks again to show it once the window manager has
        let go of it, until the window is seen on the screen (lookAtHostWindowBeingShown).
    */
    void showHostWindowAgainIfLost();

    //==============================================================================================
    // Control actions (MeterEditorActions.cpp)

    void resetMeasurement();
    /** The editor's side of a reset: readings, display analysis, histories, messages and their
        baselines start from nothing, with the status "Measurement reset".
    */
    void restartShownMeasurement();
    /** A new source (a reset, a scan's results, live input again): its clipped and invalid samples
        and its issues are each announced once, whatever the source before had.
    */
    void restartMessageBaselines();
    void clearPeaks();
    void toggleSpectrogram();
    void togglePause();
    void returnToLive();
    void storeProfile();
    void storeView();
    void storeHold();
    void storeTarget();
    void storeVuReference();
    void storeOverMode();
    void storeCompanionChoice();
    void clearFlags();
    void storeIssueFlags();
    void storeTrackLabel();

    //==============================================================================================
    // Setup menu (MeterEditorSetupMenu.cpp)

    void showSettings();
    static void handleSettingsMenuResult (juce::Component::SafePointer<MeterEditor> editor, int chosenId);

    //==============================================================================================
    // Offline scan (MeterEditorScan.cpp)

    void openFile();
    void scanFile (const juce::File& file);
    static void runScanJob (float phaseThreshold, float phaseSustain, float resonanceProminence,
                            float resonanceSustain, juce::Component::SafePointer<MeterEditor> editor,
                            const juce::File& file);
    static void applyScanResult (const ScanResult& result);

    //==============================================================================================
    // CSV report (MeterEditorReport.cpp)

    void exportReport();
    static void writeCsvReport (juce::Component::SafePointer<MeterEditor> editor, const MeterReadings& readings,
                                const juce::String& source, float target,
                                const std::vector<ondrel::IssueEntry>& issues, double monoLossDb,
                                double windowCorrelation, const juce::FileChooser& chooser);
    /** Writes the report text to the chosen file and tells how it went in the status line. */
    void saveCsvReport (const juce::File& file, const juce::String& reportText);

    //==============================================================================================
    // Painting (MeterEditorPaint.cpp). A paint draws the static parts first (background, header,
    // cards, scales, dial faces: they change only with the size, the view or a setting a title or
    // scale shows), then the live parts over them. The static parts come from a cached layer where
    // the context allows it, at the device resolution the context maps them to.

    /** What the static parts depend on besides the layout. */
    struct StaticLayerKey
    {
        int width = 0, height = 0, view = -1, levelMode = 0;
        float vuReference = 0.0f;
        bool spectrogram = false, mono = false, fileResults = false;
        juce::AffineTransform deviceTransform;    // to the layer's pixels: a scale and a move below one pixel

        bool operator== (const StaticLayerKey& other) const;
    };

    StaticLayerKey currentStaticLayerKey (int view, const juce::AffineTransform& deviceTransform) const;
    void drawStaticParts (juce::Graphics& g, const PanelLayout& layout, int view);
    void drawLiveParts (juce::Graphics& g, const PanelLayout& layout, int view) const;

    // Frame, tiles, history and messages
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title) const;
    void drawLoudnessTile (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label,
                           double value, const juce::String& unit, juce::Colour valueColour) const;
    void drawHeader (juce::Graphics& g, juce::Rectangle<float> logoArea, juce::Rectangle<float> titleArea);
    void drawTileLabel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label) const;
    void drawTileValue (juce::Graphics& g, juce::Rectangle<float> area, double value, juce::Colour valueColour) const;
    void drawTileUnit (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& unit) const;

    /** What the seven tiles show, in their order. */
    struct TileContent
    {
        juce::String label;
        double value;
        juce::String unit;
        juce::Colour valueColour;
        bool unitChanges;    // with the readings; the other units are static
    };

    std::array<TileContent, PanelLayout::numTiles> loudnessTileContents() const;
    void drawLoudnessTileLabels (juce::Graphics& g, const PanelLayout& layout) const;
    /** The values and the units that change. */
    void drawLoudnessTiles (juce::Graphics& g, const PanelLayout& layout) const;
    void drawLoudnessCurve (juce::Graphics& g, juce::Rectangle<float> plot) const;
    void drawMessageStrip (juce::Graphics& g, juce::Rectangle<float> strip) const;

    // VU panel, dials and level bars (MeterEditorPaintVu.cpp). The panel's card and the dial faces
    // are static; needles, readouts and lamps are live.
    void drawVuPanel (juce::Graphics& g, juce::Rectangle<float> area, int view) const;
    void drawVuReadings (juce::Graphics& g, juce::Rectangle<float> area, int view) const;
    void drawVuChannel (juce::Graphics& g, const MeterReadings& readings, int ch,
                        juce::Rectangle<float> area, const juce::String& title) const;
    static void drawVuDial (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title,
                            double currentVu, double markerVu, bool overLit, bool clipLit, bool active);
    static void drawVuDialFace (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title);
    /** The gloss comes from glossCache when one is given, else it is drawn directly. */
    static void drawVuDialReadings (juce::Graphics& g, juce::Rectangle<float> area, double currentVu, double markerVu,
                                    bool overLit, bool clipLit, bool active, VuDialGlossCache* glossCache);
    void drawLevelBarCard (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawLevelBarScale (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawLevelBars (juce::Graphics& g, juce::Rectangle<float> area) const;

    // Spectrum and spectrogram (MeterEditorPaintSpectrum.cpp): the card and the scale are static.
    void drawSpectrumCard (juce::Graphics& g, juce::Rectangle<float> area, int view) const;
    void drawSpectrumPanel (juce::Graphics& g, juce::Rectangle<float> area, int view) const;
    void drawSpectrumScale (juce::Graphics& g, juce::Rectangle<float> area, int view) const;
    void drawSpectrumContents (juce::Graphics& g, juce::Rectangle<float> area, int view) const;
    /** The device pixels, under the given mapping, that the spectrogram's image covers in full. */
    std::array<juce::Rectangle<int>, 2> spectrogramCoverage (const PanelLayout& layout, int view,
                                                              const juce::AffineTransform& deviceTransform) const;

    // Stereo field (MeterEditorPaintStereo.cpp): the card and the scope's circle and cross are static.
    void drawStereoCard (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawStereoField (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawStereoScope (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawStereoTraces (juce::Graphics& g, juce::Rectangle<float> area) const;

    // Pro detection view (MeterEditorPaintPro.cpp): the card is static.
    void drawProDetectionPanel (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawProDetectionTexts (juce::Graphics& g, juce::Rectangle<float> area) const;

    //==============================================================================================
    // Members, in this order: the controls are constructed before the analysers and histories, and
    // the scan thread, which may still be running, is the first member to go.

    bool inCompanionWindow;
    NativeWindowId hiddenHostWindow = 0;    // the host window this editor hid, 0 when none
    // The window-system calls on the host's windows; tests may put counting ones in their place.
    std::unique_ptr<HostWindows> hostWindows;
    int everyTickHideLooksLeft = 0;         // ticks on which a host window to hide is still looked for
    NativeWindowId hostWindowBeingShown = 0; // the host window shown again, until seen on the screen
    bool hostWindowReleased = false;        // the window manager has been seen to let go of it
    int showTicks = 0;                      // ticks since its last look, up to showAgainIntervalTicks
    static constexpr int showAgainIntervalTicks = 10;
    // Companion editor: where the window's content goes once its frame is known; empty when done.
    std::optional<juce::Point<int>> windowPositionOnceFramed;
    MeterSnapshot currentSnapshot;

    juce::TextButton resetButton { "Reset" };
    juce::TextButton pauseButton { "Pause" };
    juce::TextButton scanButton { "Scan file" };
    juce::TextButton exportButton { "Export CSV" };
    juce::TextButton returnToLiveButton { "Return to live" };
    juce::Label trackNameLabel { {}, {} };
    CompanionToggle companionToggle { "Companion window" };
    juce::ComboBox profileBox { {} };
    juce::ComboBox viewBox { {} };
    juce::ComboBox vuReferenceBox { {} };
    HoldLookAndFeel holdLookAndFeel;
    juce::ComboBox holdBox { {} };
    juce::ComboBox overModeBox { {} };
    juce::TextButton clearPeaksButton { "Clear peaks" };
    juce::TextButton setupButton { "Setup" };
    int layoutView = -1;    // the view the refresh loop last laid out; -1: not yet
    juce::ToggleButton issueFlagsToggle { "Issue flags" };
    juce::TextButton clearFlagsButton { "Clear flags" };
    juce::TextButton spectrogramButton { "Spectrogram" };
    juce::Rectangle<float> vuDialArea;      // the VU panel as last painted; empty without one
    juce::Slider targetSlider;

    std::deque<OutlineFrame> outlineHistory;
    float tickOutlineHold = 0.0f;           // the outline hold (s) of the running tick, read once
    // The millisecond clock the refresh loop stamps the last snapshot and the outline frames with,
    // and painting ages them by; tests give one that stands still.
    std::function<double()> clockMs { &juce::Time::getMillisecondCounterHiRes };
    double lastSnapshotTimeMs = 0.0;
    double outlineSampleRate = 0.0;
    double outlineElapsedSeconds = 0.0;
    SpectrumAnalyser spectrumAnalyser;
    SpectrogramAnalyser spectrogramAnalyser;
    std::shared_ptr<ondrel::ProAnalyser> proAnalyser;
    juce::Image logoImage;
    juce::Image scaledLogoImage;
    juce::Image staticLayer;                // the static parts in device pixels, for staticLayerKey
    StaticLayerKey staticLayerKey;
    mutable ScaledImageBlit spectrogramBlit;    // blended rows and scratch images, kept from paint to paint
    mutable VuDialGlossCache vuDialGloss;       // message thread only, like all painting
    // Standalone program: fits its main window to the display when first shown; null in a plug-in.
    std::unique_ptr<StandaloneWindowFit> standaloneWindowFit;

    float loudnessHistory[loudnessHistoryLength] {};
    uint64_t loudnessHistoryIndex = 0;
    uint64_t loudnessHistoryCount = 0;
    double lastHistorySecond = -1.0;

    juce::String sourceLabel { "LIVE INPUT" };
    juce::String statusMessage;
    juce::String lastStatusMessage;
    std::deque<juce::String> statusChanges;  // set since the last tick, oldest first; the newest three
    std::deque<juce::String> recentMessages;
    double lastReportedIssueTime = -1.0;
    uint64_t lastClippedSamples = 0;
    uint64_t lastInvalidSamples = 0;
    bool fileResultsShown = false;
    uint64_t measurementResetsSeen = 0;     // the processor's count of resets asked, as last followed
    int trackNamePollCounter = 0;
    juce::String polledTrackName;

    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<ScanWorker> scanWorker;

    const juce::Colour backgroundColour { 0xff101419 };
    const juce::Colour panelColour { 0xff191f27 };
    const juce::Colour outlineColour { 0xff2b3541 };
    const juce::Colour mutedTextColour { 0xff8d9aa8 };
    const juce::Colour accentColour { 0xff76e2c0 };
    const juce::Colour warmAccentColour { 0xfff2be72 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterEditor)
};
