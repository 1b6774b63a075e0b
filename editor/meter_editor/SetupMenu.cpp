/*
 * Describes the setup menu as a tree of entries and derives everything else from that tree: the
 * popup that is shown, the lookup from a chosen id back to its item, and the tick beside each
 * item. An item carries its id, its action, its value and, where it has one, a pointer to the
 * processor setting it stands for. Opening the menu builds the tree and reads the ticks from the
 * processor's present settings; a choice comes back as an id, which is looked up in a flat list
 * collected once from the same tree. Ids must therefore be unique over the whole tree. Nothing
 * here changes a setting: the caller carries out the action.
 */
#include "SetupMenu.h"

#include "EditorControls.h"
#include "editor/layout_and_format/EditorFormat.h"
#include "editor/layout_and_format/EditorLayout.h"
#include "processor/MeterSettings.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace
{
using Member = std::atomic<float> MeterProcessor::*;
using IntegerMember = std::atomic<int32_t> MeterProcessor::*;
using Options = std::vector<std::pair<double, juce::String>>;    // value, text

SetupEntry item (SetupItem i)
{
    SetupEntry e;
    e.kind = SetupEntry::Kind::item;
    e.item = std::move (i);
    return e;
}

SetupEntry submenu (const juce::String& title, std::vector<SetupEntry> children)
{
    SetupEntry e;
    e.kind = SetupEntry::Kind::submenu;
    e.text = title;
    e.children = std::move (children);
    return e;
}

SetupEntry separator()
{
    SetupEntry e;
    e.kind = SetupEntry::Kind::separator;
    return e;
}

SetupEntry header (const juce::String& text)
{
    SetupEntry e;
    e.kind = SetupEntry::Kind::header;
    e.text = text;
    return e;
}

/** Items for a real setting, ids from firstId up in the order given. */
std::vector<SetupEntry> realItems (int firstId, Member member, TickRule tick, const Options& options,
                                   SetupAction action = SetupAction::store)
{
    // Ids follow the position in the list, so inserting an option in the middle shifts the ids of
    // those after it. The value is what gets stored and compared, never the id.
    std::vector<SetupEntry> items;
    int id = firstId;

    for (const auto& [value, text] : options)
        items.push_back (item ({ id++, text, action, value, member, nullptr, tick }));

    return items;
}

/** Items for an integer setting over its whole saved range, one text per value from the lowest;
    id = idOfLowest + (value - lowest).
*/
std::vector<SetupEntry> integerItems (int idOfLowest, IntegerMember member, SetupAction action, const juce::StringArray& texts)
{
    // Text i stands for the value lowest + i, so the order of the texts matters as much as their
    // number: a range of 0 to 1 needs exactly two. The assertion catches a wrong count in debug
    // builds only.
    const auto* setting = meterSettingFor (member);
    jassert (setting != nullptr && texts.size() == (int) (setting->highest - setting->lowest) + 1);

    std::vector<SetupEntry> items;

    for (int i = 0; i < texts.size(); ++i)
        items.push_back (item ({ idOfLowest + i, texts[i], action, setting->lowest + i, nullptr, member }));

    return items;
}

/** The whole numbers of a real setting's saved range, lowest first: id = n + idOffset. */
std::vector<SetupEntry> wholeNumberItems (int idOffset, Member member, SetupAction action, TickRule tick,
                                          const juce::String& prefix, const juce::String& suffix)
{
    const auto* setting = meterSettingFor (member);
    jassert (setting != nullptr);

    std::vector<SetupEntry> items;

    // Rounding inwards keeps every item inside the saved range: limits of -20.5 and -17.5 would
    // give -20, -19 and -18. The offset has to be large enough to keep ids positive for negative
    // values; with 2036, a value of -23 gets id 2013.
    for (auto n = (int) std::ceil (setting->lowest); n <= (int) std::floor (setting->highest); ++n)
        items.push_back (item ({ n + idOffset, prefix + juce::String (n) + suffix, action, (double) n, member, nullptr, tick }));

    return items;
}

// Options whose text is the value (divided by textScale) with the given decimals, then the suffix.
Options numbered (std::initializer_list<double> values, int decimals, const char* suffix, double textScale = 1.0)
{
    // The scale affects the text alone. With a scale of 1000 and two decimals, 250 reads as 0.25
    // but stays 250 as the value to store.
    Options options;

    for (auto v : values)
        options.emplace_back (v, formatNumber (v / textScale, decimals) + suffix);

    return options;
}

// A hold in milliseconds, shown in seconds, as the two hold submenus show it.
Options holdOptionsMs()
{
    auto options = numbered ({ 250.0, 500.0, 1000.0, 2000.0, 5000.0 }, 2, " s", 1000.0);
    // Put in front, so it takes the first id of the submenu: starting from 1001, no hold is 1001,
    // 250 ms is 1002 and 5000 ms is 1006.
    options.emplace (options.begin(), 0.0, "No hold");
    return options;
}

// The needle falls 24 dB in the release time chosen; the quotient is the one stored and compared.
std::vector<SetupEntry> vuReleaseItems()
{
    std::vector<SetupEntry> items;
    // This item writes the hold time, not the fall rate: a negative hold means the needle stays.
    // It is ticked for any negative hold, not just -1.
    items.push_back (item ({ 2300, "Hold until cleared", SetupAction::store, -1.0, &MeterProcessor::vuPeakHoldMs,
                             nullptr, TickRule::belowZero }));

    int id = 2301;

    // The stored value is a rate in dB per second: 0.5 s gives 24 / 0.5 = 48, and 8 s gives 3.
    // Choosing one also sets the hold to zero, which ends an endless hold.
    for (const float releaseSeconds : { 0.5f, 1.0f, 2.0f, 4.0f, 8.0f })
    {
        const auto text = releaseSeconds < 1.0f ? juce::String ("500m") : formatNumber (releaseSeconds, 0) + "S";
        items.push_back (item ({ id++, text, SetupAction::vuRelease, (double) (24.0f / releaseSeconds),
                                 &MeterProcessor::vuPeakFallDbPerSecond, nullptr, TickRule::near }));
    }

    return items;
}

// Ids run from 1700 in table order. The menu's result handler subtracts 1699 from the id to select
// the matching entry of the hold box, so 1702 becomes box id 3; change the two numbers together.
std::vector<SetupEntry> stereoHoldItems()
{
    std::vector<SetupEntry> items;

    for (int i = 0; i < numHoldOptions; ++i)
        items.push_back (item ({ 1700 + i, holdOptions[i].label, SetupAction::stereoHold, (double) holdOptions[i].seconds,
                                 &MeterProcessor::stereoPersistence, nullptr, TickRule::exact }));

    return items;
}

// The position in the table is the offset from the setting's lowest value, so the names must stay
// in table order.
juce::StringArray viewNames()
{
    juce::StringArray names;

    for (const auto& view : viewDescriptions)
        names.add (view.name);

    return names;
}

// The table order fixes the meaning of the stored profile number. The result handler selects box
// id value + 1, so the profile box has to list the profiles in the same order.
juce::StringArray profileNames()
{
    juce::StringArray names;

    for (const auto& profile : profileOptions)
        names.add (profile.name);

    return names;
}

// All four submenus share the detection action, which stores the value and, while live results are
// shown, restarts the detector's history. Ticks allow a deviation of just under 0.01 from the
// listed value.
std::vector<SetupEntry> detectionItems()
{
    constexpr auto detection = SetupAction::detection;
    constexpr auto near = TickRule::near;

    return {
        submenu ("Negative correlation threshold",
                 realItems (100, &MeterProcessor::phaseThreshold, near, numbered ({ -0.1, -0.2, -0.5 }, 1, ""), detection)),
        submenu ("Phase warning duration",
                 realItems (200, &MeterProcessor::phaseSustain, near, numbered ({ 0.25, 0.5, 1.0, 2.0 }, 2, " s"), detection)),
        submenu ("Resonance prominence",
                 realItems (300, &MeterProcessor::resonanceProminence, near, numbered ({ 6.0, 9.0, 12.0, 18.0 }, 0, " dB"), detection)),
        submenu ("Resonance duration",
                 realItems (400, &MeterProcessor::resonanceSustain, near, numbered ({ 0.5, 1.0, 2.0, 4.0 }, 1, " s"), detection)),
    };
}

// The lamps flash for a time, or stay lit until cleared.
std::vector<SetupEntry> ledSustainItems()
{
    auto options = numbered ({ 250.0, 500.0, 1000.0, 2000.0, 5000.0 }, 2, " s / flash", 1000.0);
    // Added at the end, so the timed options keep ids 1200 to 1204 and this one gets 1205.
    options.emplace_back (-1.0, "Hold until cleared");
    return realItems (1200, &MeterProcessor::vuLedSustainMs, TickRule::exact, options);
}

// Walks the tree depth first and appends copies of the items in menu order. Headers and separators
// have no id to look up and are left out.
void collectItems (const std::vector<SetupEntry>& entries, std::vector<SetupItem>& out)
{
    for (const auto& e : entries)
    {
        if (e.kind == SetupEntry::Kind::item)
            out.push_back (e.item);
        else if (e.kind == SetupEntry::Kind::submenu)
            collectItems (e.children, out);
    }
}

// Calls itself for each submenu. Ticks are read while the menu is being built, so a setting that
// changes while the popup is open does not move them.
juce::PopupMenu toPopupMenu (const std::vector<SetupEntry>& entries, const MeterProcessor& processor)
{
    juce::PopupMenu menu;

    for (const auto& e : entries)
    {
        switch (e.kind)
        {
            case SetupEntry::Kind::header:    menu.addSectionHeader (e.text); break;
            case SetupEntry::Kind::separator: menu.addSeparator(); break;
            case SetupEntry::Kind::submenu:   menu.addSubMenu (e.text, toPopupMenu (e.children, processor)); break;
            case SetupEntry::Kind::item:
                menu.addItem (e.item.id, e.item.text, true, isSetupItemTicked (e.item, processor));
                break;
        }
    }

    return menu;
}
} // namespace

// The flag alters just the text of item 9002; ids, actions and order are the same in both modes.
// The id lookup relies on this.
std::vector<SetupEntry> setupMenuModel (bool standalone)
{
    constexpr auto exact = TickRule::exact;
    constexpr auto store = SetupAction::store;

    std::vector<SetupEntry> menu;
    menu.push_back (header ("This Meter instance / saved with session"));
    menu.push_back (submenu ("VU peak needle / release (24 dB)", vuReleaseItems()));
    menu.push_back (submenu ("VU peak needle / hold before release", realItems (1001, &MeterProcessor::vuPeakHoldMs, exact, holdOptionsMs())));
    menu.push_back (submenu ("OL and CLIP / sustain", ledSustainItems()));
    menu.push_back (submenu ("VU calibration", wholeNumberItems (1524, &MeterProcessor::vuReference, store, exact, "0 VU = ", " dBFS")));
    menu.push_back (submenu ("OL trigger", integerItems (1600, &MeterProcessor::vuOverMode, store, { "Above 0 VU", "Digital clipping" })));
    menu.push_back (separator());
    menu.push_back (submenu ("Peak bars / marker hold", realItems (1101, &MeterProcessor::peakHoldMs, exact, holdOptionsMs())));
    menu.push_back (submenu ("Peak bars / marker fall",
                             realItems (1400, &MeterProcessor::peakFallDbPerSecond, exact, numbered ({ 6.0, 12.0, 24.0 }, 0, " dB/s"))));
    menu.push_back (submenu ("Stereo / maximum outline", stereoHoldItems()));
    menu.push_back (submenu ("Level bars / meter mode",
                             integerItems (2100, &MeterProcessor::levelMode, store,
                                           { "Sample peak / dBFS", "PPM DIN / dBFS", "K-20 / dBr", "K-14 / dBr", "K-12 / dBr" })));
    // No value or setting is given: the action alone decides what a click does and how the tick is
    // read. The same holds for 9002 and 9004.
    menu.push_back (item ({ 2200, "Spectrum panel / spectrogram (30 s)", SetupAction::spectrogramPanel }));
    menu.push_back (submenu ("View", integerItems (1800, &MeterProcessor::displayMode, SetupAction::view, viewNames())));
    menu.push_back (submenu ("Loudness profile", integerItems (1900, &MeterProcessor::profile, SetupAction::profile, profileNames())));
    menu.push_back (submenu ("Loudness target",
                             wholeNumberItems (2036, &MeterProcessor::target, SetupAction::target, TickRule::near, {}, " LUFS")));
    menu.push_back (submenu ("Phase / resonance", detectionItems()));
    menu.push_back (item ({ 9002, standalone ? "Always on top" : "Companion window", SetupAction::companion }));
    menu.push_back (separator());
    menu.push_back (item ({ 9004, "About...", SetupAction::about }));
    return menu;
}

std::optional<SetupItem> findSetupItem (int id)
{
    // Built on the first call and kept. Either mode's tree would do, as the lookup needs ids,
    // actions and values; the text of 9002 in this list is the plug-in's.
    static const auto items = []
    {
        std::vector<SetupItem> all;
        collectItems (setupMenuModel (false), all);
        return all;
    }();

    // Zero is what a popup returns when it is dismissed without a choice. Otherwise the first
    // match wins, so a duplicated id would run the earlier item's action.
    if (id != 0)
        for (const auto& i : items)
            if (i.id == id)
                return i;

    return std::nullopt;
}

// Actions whose state is not a plain comparison with one setting are answered in the first switch;
// the rest fall through to the comparison below.
bool isSetupItemTicked (const SetupItem& item, const MeterProcessor& p)
{
    switch (item.action)
    {
        case SetupAction::vuRelease:
            // A release rate counts only while the hold is not endless. With a hold of -1 no
            // release item is ticked, even if the stored rate is 48, and the item for holding
            // until cleared is ticked instead.
            return p.vuPeakHoldMs.load() >= 0.0f && std::abs ((double) p.vuPeakFallDbPerSecond.load() - item.value) < 0.01;
        case SetupAction::view:
            return clampView (p.displayMode.load()) == (int) item.value;
        case SetupAction::spectrogramPanel:
            return p.spectrogramPanel.load();
        case SetupAction::companion:
            return runsStandalone (p) ? p.standaloneOnTop.load() : p.companionEnabled.load();
        case SetupAction::about:
            return false;
        case SetupAction::store:
        case SetupAction::stereoHold:
        case SetupAction::profile:
        case SetupAction::target:
        case SetupAction::detection:
            break;
    }

    // An item points to an integer setting or a real one; the integer is tested first, and past
    // this point a real one is required.
    if (item.integer != nullptr)
        return (p.*item.integer).load() == (int32_t) item.value;

    jassert (item.real != nullptr);
    const auto stored = (p.*item.real).load();

    // Exact compares as float, the type stored, so a value such as 250 must match fully. Near
    // accepts less than 0.01 either way: a target of -23.004 ticks -23, while -22.5 ticks nothing.
    switch (item.tick)
    {
        case TickRule::exact:     return stored == (float) item.value;
        case TickRule::near:      return std::abs ((double) stored - item.value) < 0.01;
        case TickRule::belowZero: return stored < 0.0f;
    }

    return false;
}

juce::PopupMenu buildSetupMenu (const MeterProcessor& processor)
{
    return toPopupMenu (setupMenuModel (runsStandalone (processor)), processor);
}

// The validation line names only what this build's own automated tests check.
juce::String aboutMessage()
{
    // Each comma starts a new line of the message and an empty entry leaves a blank one.
    // Neighbouring literals without a comma join into a single paragraph.
    return juce::StringArray {
        "Ondrel Meter",
        "Version 1.0.0 / First release / 21 October 2026",
        "",
        "First release: VU, peak and spectrum metering with PPM and K modes; loudness and stereo tools with "
        "stereo correlation and a maximum outline; a 30-second spectrogram; Pro detection of phase and resonance "
        "issues with held spectrum flags; the three most recent messages.",
        "",
        "Validation: loudness compared with libebur128 on generated test signals, and the VST3 plug-in loaded "
        "in a test host (pass-through, saved state, editor) in the automated tests. True peak is an estimate.",
        "",
        "Varnholt",
    }.joinIntoString ("\n");
}
