/*
 * Builds the meter's editor, takes it down again, and gives two of its controls their own look.
 * The constructor loads the controls from the processor's settings and connects them to the store
 * and action methods that handle later changes. It then sets the size and starts the timer that
 * drives the refresh loop. The host's editor also registers itself with the processor, while the
 * one in the companion window does not. The destructor stops the timer first, then waits for a
 * running scan, so that neither works on an editor that is half gone.
 */
#include "MeterEditor.h"

#include "EditorControls.h"
#include "ScanWorker.h"
#include "StandaloneWindowFit.h"
#include "editor/host_windows/platform/X11HostWindows.h"
#include "processor/MeterProcessor.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>

namespace
{
// The companion window sets limits of its own, 960 x 850 to 1800 x 1430, which are 30 pixels
// taller than these at both ends. Change the two sets together.
constexpr int initialWidth = 1180;
constexpr int initialHeight = 940;
constexpr int minimumWidth = 960;
constexpr int minimumHeight = 820;
constexpr int maximumWidth = 1800;
constexpr int maximumHeight = 1400;

bool isStandalone (const MeterProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}
} // namespace

// Every initial state is set without notification: opening an editor runs no handler and so
// changes no setting.
MeterEditor::MeterEditor (MeterProcessor& processorToShow, bool isInCompanionWindow)
    : juce::AudioProcessorEditor (processorToShow),
      processor (processorToShow),
      inCompanionWindow (isInCompanionWindow),
      hostWindows (std::make_unique<X11HostWindows>()),
      proAnalyser (processorToShow.proAnalyser),
      measurementResetsSeen (processorToShow.measurementResetsAsked)
{
    // Paired with the release that ends the destructor, so each editor holds the shield for its
    // whole life.
    holdWindowSystemErrorShield();

    // Only the host's editor registers: the processor then re-applies its companion state to it.
    if (! inCompanionWindow)
    {
        // MeterCompanionWindow reads this pointer to open over the host's editor at its size. If
        // the companion's editor registered too, it would take the host editor's place here.
        processor.mainEditor = this;
        // The update is asynchronous: it runs later from the message loop, when this constructor
        // has finished.
        processor.triggerAsyncUpdate();
    }

    for (auto* button : { &resetButton, &pauseButton, &scanButton, &exportButton, &returnToLiveButton })
    {
        addAndMakeVisible (*button);
        button->setColour (juce::TextButton::buttonColourId, panelColour);
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    }

    resetButton.onClick = [this] { resetMeasurement(); };
    pauseButton.onClick = [this] { togglePause(); };
    scanButton.onClick = [this] { openFile(); };
    exportButton.onClick = [this] { exportReport(); };
    returnToLiveButton.onClick = [this] { returnToLive(); };

    // Item ids are the index plus 1 because a ComboBox reserves id 0 for "nothing selected".
    // Stored profile 0 therefore selects id 1. The view, hold and over-mode boxes follow the same
    // rule.
    for (int i = 0; i < numProfileOptions; ++i)
        profileBox.addItem (profileOptions[i].name, i + 1);

    profileBox.setSelectedId (processor.profile.load() + 1, juce::dontSendNotification);
    profileBox.onChange = [this] { storeProfile(); };
    addAndMakeVisible (profileBox);

    for (int i = 0; i < numViews; ++i)
        viewBox.addItem (juce::String ("View: ") + viewDescriptions[i].name, i + 1);

    viewBox.setSelectedId (clampView (processor.displayMode.load()) + 1, juce::dontSendNotification);
    viewBox.onChange = [this] { storeView(); };
    addAndMakeVisible (viewBox);

    holdBox.setLookAndFeel (&holdLookAndFeel);

    for (int i = 0; i < numHoldOptions; ++i)
        holdBox.addItem (juce::String ("Hold: ") + holdOptions[i].label, i + 1);

    // The stored hold is a time and need not equal one of the options, so the nearest one is
    // shown. The stored value itself stays as it is until the user picks an item.
    holdBox.setSelectedId (nearestHoldIndex (processor.stereoPersistence.load()) + 1, juce::dontSendNotification);
    holdBox.onChange = [this] { storeHold(); };
    holdBox.setTooltip ("Maximum stereo outline over the selected interval. The bright live trace stays separate. "
                        "Off, 250 ms, 500 ms, 1, 2 or 5 seconds; saved with the session.");
    addAndMakeVisible (holdBox);

    // The range must come before the value: a slider limits its value to the current range, and
    // JUCE's default of 0 to 10 would turn a negative target into 0. The 0.1 step also rounds what
    // is shown, so a stored -23.04 appears as -23.0.
    targetSlider.setRange (-36.0, -5.0, 0.1);
    targetSlider.setSliderStyle (juce::Slider::IncDecButtons);
    targetSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 70, 28);
    targetSlider.setValue ((double) processor.target.load(), juce::dontSendNotification);
    targetSlider.setTextValueSuffix (" LUFS");
    targetSlider.onValueChange = [this] { storeTarget(); };
    addAndMakeVisible (targetSlider);

    // References are negative levels, so 25 is added to get a positive id: -18 becomes id 7. n
    // must stay above -25, and vuReferenceItemId has to use the same mapping for the selection
    // below to find its item.
    for (int n = lowestVuReference; n <= highestVuReference; ++n)
        vuReferenceBox.addItem (vuReferenceText (n), n + 25);

    vuReferenceBox.setSelectedId (vuReferenceItemId (processor.vuReference.load()), juce::dontSendNotification);
    vuReferenceBox.onChange = [this] { storeVuReference(); };
    vuReferenceBox.setTooltip ("Alignment level for a steady sine wave. Changes meter calibration only, not audio gain.");
    addAndMakeVisible (vuReferenceBox);

    overModeBox.addItem ("OL: above 0 VU", 1);
    overModeBox.addItem ("OL: digital peak >= 0 dBFS", 2);
    overModeBox.setSelectedId (processor.vuOverMode.load() + 1, juce::dontSendNotification);
    overModeBox.onChange = [this] { storeOverMode(); };
    overModeBox.setTooltip ("OL latches on either VU above zero or digital sample clipping. CLIP always indicates sample clipping.");
    addAndMakeVisible (overModeBox);

    addAndMakeVisible (clearPeaksButton);
    clearPeaksButton.onClick = [this] { clearPeaks(); };
    clearPeaksButton.setTooltip ("Clear both VU peak markers and OL/CLIP lights without resetting loudness or crest measurements.");

    // In the standalone program there is no host window to leave: the toggle keeps the program's
    // own window on top instead.
    addAndMakeVisible (companionToggle);

    // One toggle serves two separate settings, so its initial state comes from standaloneOnTop
    // here and from companionEnabled in a plug-in.
    if (isStandalone (processor))
    {
        companionToggle.setButtonText ("Always on top");
        companionToggle.setToggleState (processor.standaloneOnTop.load(), juce::dontSendNotification);
    }
    else
    {
        companionToggle.setButtonText ("Companion window");
        companionToggle.setToggleState (processor.companionEnabled.load(), juce::dontSendNotification);
    }

    companionToggle.setColour (juce::ToggleButton::textColourId, accentColour);
    companionToggle.setTooltip (isStandalone (processor)
                                    ? "Keep this standalone window above other windows. No additional window is created."
                                    : "Switch this display to a companion window that stays open when changing tracks. "
                                      "Untick or close it to return to the original window.");
    companionToggle.onClick = [this] { storeCompanionChoice(); };

    addAndMakeVisible (spectrogramButton);
    spectrogramButton.setTooltip ("Switch this panel between Spectrum and Spectrogram.");
    spectrogramButton.onClick = [this] { toggleSpectrogram(); };

    addAndMakeVisible (clearFlagsButton);
    clearFlagsButton.onClick = [this] { clearFlags(); };
    clearFlagsButton.setTooltip ("Clear held spectrum flags and restart their detection durations. "
                                 "Loudness and issue history are retained.");

    addAndMakeVisible (issueFlagsToggle);
    issueFlagsToggle.setToggleState (processor.showSpectrumIssues.load(), juce::dontSendNotification);
    issueFlagsToggle.setColour (juce::ToggleButton::textColourId, accentColour);
    issueFlagsToggle.setTooltip ("Show or hide held spectrum flags. They remain until Clear flags or Reset; "
                                 "detection and history continue while hidden.");
    issueFlagsToggle.onClick = [this] { storeIssueFlags(); };

    addAndMakeVisible (setupButton);
    setupButton.onClick = [this] { showSettings(); };
    setupButton.setTooltip ("VU peak needle hold/fall, flashing OL/CLIP sustain, peak bars, stereo outline and "
                            "detection settings for this Meter instance.");

    logoImage = decodeLogo (BinaryData::OndrelLogoWhite_png, (size_t) BinaryData::OndrelLogoWhite_pngSize);

    addAndMakeVisible (trackNameLabel);
    // A single click does nothing, a double click starts editing, and losing the focus keeps the
    // typed text instead of discarding it.
    trackNameLabel.setEditable (false, true, false);
    trackNameLabel.setColour (juce::Label::textColourId, accentColour);
    trackNameLabel.setTooltip ("Attached track reported by the host. If unavailable, double-click to enter a saved track label.");
    trackNameLabel.onTextChange = [this] { storeTrackLabel(); };

    const auto trackName = processor.getTrackDisplayName();
    // Without a notification the prompt text does not reach storeTrackLabel, so it cannot be saved
    // as if it were a label.
    trackNameLabel.setText (trackName.isNotEmpty() ? trackName : "Track: double-click to label", juce::dontSendNotification);

    // The array starts as zeros, which would count as a loudness of 0, so every entry is marked as
    // not measured.
    std::fill (std::begin (loudnessHistory), std::end (loudnessHistory), (float) MeterReadings::notMeasured);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    // Setting the size calls resized() at once, so this comes after the controls have been added
    // and filled. The companion window may then give the editor the size of the host's editor.
    setSize (initialWidth, initialHeight);

    if (isStandalone (processor))
        standaloneWindowFit = std::make_unique<StandaloneWindowFit> (*this);

    startTimerHz (refreshRateHz);
}

// A running scan is told to stop and awaited before anything it could post to is destroyed; the
// members then go in reverse order, the scan thread object first.
MeterEditor::~MeterEditor()
{
    holdBox.setLookAndFeel (nullptr);
    // Left to the Timer base class, the timer would stop only after the members had been
    // destroyed.
    stopTimer();

    if (scanWorker != nullptr)
    {
        scanWorker->signalThreadShouldExit();
        // -1 waits without a limit, whereas a time-out would make JUCE kill the thread by force
        // once it ran out. The scan job must therefore check for the exit signal and must not wait
        // for the message thread, which is blocked here.
        scanWorker->stopThread (-1);
    }

    releaseWindowSystemErrorShield();
}

juce::Image MeterEditor::decodeLogo (const void* data, size_t numBytes)
{
    return juce::ImageFileFormat::loadFrom (data, numBytes);
}

// The size is fixed whatever the box's height, while the base class derives it from that height.
juce::Font MeterEditor::HoldLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (13.0f);
}

void MeterEditor::HoldLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The base call places the label and gives it the font from getComboBoxFont. The scale set
    // afterwards makes a text that is too long end in an ellipsis instead of being narrowed.
    juce::LookAndFeel_V4::positionComboBoxText (box, label);
    label.setMinimumHorizontalScale (1.0f);
}

void MeterEditor::CompanionToggle::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                bool shouldDrawButtonAsDown)
{
    constexpr int boxSize = 22;
    constexpr int textGap = 6;

    g.setColour (findColour (juce::ToggleButton::textColourId, false));
    g.setFont (13.0f);

    auto textArea = getLocalBounds();
    // The box and gap take 28 pixels: a toggle 200 wide leaves 172 for the text, with the box from
    // 178 to 200. Below 28 the text width stays at 0 instead of going negative.
    textArea.setWidth (juce::jmax (0, getWidth() - boxSize - textGap));
    g.drawText (getButtonText(), textArea, juce::Justification::centredRight, true);

    // The box's top is fixed at 3, so its centre lies at 14 and lines up with the vertically
    // centred text when the toggle is 28 high. Another height needs another offset.
    getLookAndFeel().drawTickBox (g, *this, (float) (getWidth() - boxSize), 3.0f, (float) boxSize, (float) boxSize,
                                  getToggleState(), isEnabled(), shouldDrawButtonAsHighlighted,
                                  shouldDrawButtonAsDown);
}
