#pragma once

#include <juce_core/juce_core.h>

#include <iterator>

// The values behind the editor's choice controls, shared by the controls, the refresh loop that
// keeps them in step with the settings and the Setup menu's forms of the same choices.

/** The stereo outline holds: the hold box's items in order (item id = index + 1). */
struct HoldOption
{
    float seconds;
    const char* label;    // "Hold: " + label in the hold box; the label alone in the Setup menu
};

inline constexpr HoldOption holdOptions[] {
    { 0.0f, "Off" }, { 0.25f, "250m" }, { 0.5f, "500m" }, { 1.0f, "1S" }, { 2.0f, "2S" }, { 5.0f, "5S" },
};

inline constexpr int numHoldOptions = (int) std::size (holdOptions);

/** The item nearest to a hold time; on equal distance the shorter hold wins. */
int nearestHoldIndex (float seconds);

/** The item whose hold equals the time exactly, or -1 when none does. */
int exactHoldIndex (float seconds);

/** The hold time of a hold-box item id; ids outside 1..6 are clamped (0, no selection: Off). */
float holdSecondsForItemId (int itemId);

/** The loudness profiles: the profile box's items in order (item id = profile + 1). */
struct ProfileOption
{
    const char* name;
    bool presetsTarget;    // Custom keeps the target the user set
    float targetLufs;
};

inline constexpr ProfileOption profileOptions[] {
    { "Streaming preview", true, -14.0f },
    { "EBU R128", true, -23.0f },
    { "ATSC A/85", true, -24.0f },
    { "Custom", false, 0.0f },
};

inline constexpr int numProfileOptions = (int) std::size (profileOptions);

/** The calibrations offered: 0 VU at -24 ... -8 dBFS in whole dB. */
inline constexpr int lowestVuReference = -24;
inline constexpr int highestVuReference = -8;

/** "0 VU = <n> dBFS", the text of a calibration item. */
juce::String vuReferenceText (int dbfs);

/** The calibration box's item id for a setting: the setting truncated toward zero, plus 25. */
int vuReferenceItemId (float vuReference);

/** The spectrum button names the panel it switches to: "Spectrum" while the spectrogram shows
    (the spectrogram view, or the spectrogram chosen for the spectrum panel), else "Spectrogram".
*/
juce::String spectrogramButtonText (int view, bool spectrogramPanel);
