#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

class MeterProcessor;

// The Setup menu as data: every entry with its id, text and what choosing it does, in menu order.
// The editor builds the menu from it each time it opens, with ticks for the stored settings, and
// looks a chosen id up in it again, so the values shown and the values stored are one table.

/** The standalone program keeps its window on top where the plug-in opens a companion window. */
inline bool runsStandalone (const juce::AudioProcessor& processor)
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

/** What choosing an item does. */
enum class SetupAction
{
    store,              // the item's setting takes the item's value
    vuRelease,          // the VU peak hold ends (0 ms) and the fall becomes the item's value
    stereoHold,         // the stereo outline hold: stored, the outline emptied, the hold box follows
    view,               // the view shown
    profile,            // the profile box selects the profile, which presets the target
    target,             // the target slider takes the value, then the profile turns Custom
    detection,          // a detection setting: the live detector restarts under it
    spectrogramPanel,   // the spectrum panel's spectrogram switched
    companion,          // always on top (standalone) or the companion window (plug-in) switched
    about
};

/** When an item carries a tick. */
enum class TickRule
{
    exact,              // the stored value is the item's value
    near,               // the stored value lies within 0.01 of the item's value
    belowZero           // the stored value is negative: held until cleared
};

struct SetupItem
{
    int id = 0;
    juce::String text;
    SetupAction action = SetupAction::store;
    double value = 0.0;                                        // written as a float to a real setting
    std::atomic<float> MeterProcessor::* real = nullptr;       // the setting stored and ticked, if real
    std::atomic<int32_t> MeterProcessor::* integer = nullptr;  // ... or if an integer
    TickRule tick = TickRule::exact;
};

struct SetupEntry
{
    enum class Kind { header, submenu, item, separator };

    Kind kind = Kind::item;
    juce::String text;                  // header and submenu title; an item's text is its own
    std::vector<SetupEntry> children;   // a submenu's entries
    SetupItem item;                     // Kind::item only
};

/** The whole menu, top level first. The companion item reads "Always on top" in the standalone
    program and "Companion window" in the plug-in.
*/
std::vector<SetupEntry> setupMenuModel (bool standalone);

/** The item behind an id, or nothing for an id no item carries (0: the menu was dismissed). */
std::optional<SetupItem> findSetupItem (int id);

/** Whether an item carries a tick for the processor's settings as they are now. */
bool isSetupItemTicked (const SetupItem& item, const MeterProcessor& processor);

/** The menu for the processor as it is now: ticks from its settings; every entry enabled. */
juce::PopupMenu buildSetupMenu (const MeterProcessor& processor);

/** The About box's title, message and button. */
inline constexpr const char* aboutTitle = "About Meter";
inline constexpr const char* aboutButtonText = "Close";
juce::String aboutMessage();
