/*
 * Gives the tests one table of the saved settings and a uniform way to read and write them as
 * doubles. A row's kind selects one of three lookups, which turn the key into a pointer to the
 * processor's atomic member; valueOf and setValue then convert to or from that member's type. A
 * new setting therefore needs both a row and an entry in the lookup of its kind, or these two
 * functions dereference a null pointer.
 */
#pragma once

#include "processor/MeterProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

// The saved settings as the tests know them: key, kind, default and load range, in saved order.
namespace processor_test
{
// One set of double fields serves the three kinds: flags use 0 and 1, and integers are cast on the
// way in and out.
struct SettingInfo
{
    enum Kind { real, integer, flag };

    const char* key;
    Kind kind;
    double defaultValue, lowest, highest;
    double otherValue;    // a valid value that differs from the default
};

inline const std::vector<SettingInfo>& savedSettings()
{
    // The threshold's default and other value are written as widened floats so that they equal
    // exactly what valueOf reads back. Its lowest value -0.95 and the sustain's 0.1 are plain
    // doubles, which change slightly when stored as floats, so an exact comparison with those
    // would fail.
    static const std::vector<SettingInfo> table {
        { "target", SettingInfo::real, -14.0, -36.0, -5.0, -23.0 },
        { "profile", SettingInfo::integer, 0, 0, 3, 2 },
        { "vuReference", SettingInfo::real, -18.0, -24.0, -8.0, -20.0 },
        { "vuOverMode", SettingInfo::integer, 0, 0, 1, 1 },
        { "vuPeakHoldMs", SettingInfo::real, 0.0, -1.0, 5000.0, 1500.0 },
        { "vuPeakFallDbPerSecond", SettingInfo::real, 12.0, 3.0, 60.0, 24.0 },
        { "vuLedSustainMs", SettingInfo::real, 1000.0, -1.0, 5000.0, -1.0 },
        { "displayMode", SettingInfo::integer, 0, 0, 5, 4 },
        { "levelMode", SettingInfo::integer, 0, 0, 4, 3 },
        { "spectrogramPanel", SettingInfo::flag, 0, 0, 1, 1 },
        { "companionEnabled", SettingInfo::flag, 0, 0, 1, 1 },
        { "standaloneOnTop", SettingInfo::flag, 0, 0, 1, 1 },
        { "stereoPersistence", SettingInfo::real, 1.0, 0.0, 5.0, 2.5 },
        { "showSpectrumIssues", SettingInfo::flag, 1, 0, 1, 0 },
        { "phaseThreshold", SettingInfo::real, (double) -0.2f, -0.95, 0.0, (double) -0.45f },
        { "phaseSustain", SettingInfo::real, 0.5, 0.1, 5.0, 1.25 },
        { "resonanceProminence", SettingInfo::real, 12.0, 6.0, 30.0, 18.0 },
        { "resonanceSustain", SettingInfo::real, 1.0, 0.25, 10.0, 3.0 },
        { "peakHoldMs", SettingInfo::real, 1000.0, 0.0, 5000.0, 250.0 },
        { "peakFallDbPerSecond", SettingInfo::real, 12.0, 3.0, 60.0, 40.0 },
    };
    return table;
}

// Returns null for an unknown key and also for a key of another kind, such as "profile".
inline std::atomic<float>* realSetting (MeterProcessor& p, const juce::String& key)
{
    // Built anew on each call because the pointers belong to the processor passed in.
    const std::pair<const char*, std::atomic<float>*> all[] {
        { "target", &p.target }, { "vuReference", &p.vuReference }, { "vuPeakHoldMs", &p.vuPeakHoldMs },
        { "vuPeakFallDbPerSecond", &p.vuPeakFallDbPerSecond }, { "vuLedSustainMs", &p.vuLedSustainMs },
        { "stereoPersistence", &p.stereoPersistence }, { "phaseThreshold", &p.phaseThreshold },
        { "phaseSustain", &p.phaseSustain }, { "resonanceProminence", &p.resonanceProminence },
        { "resonanceSustain", &p.resonanceSustain }, { "peakHoldMs", &p.peakHoldMs },
        { "peakFallDbPerSecond", &p.peakFallDbPerSecond },
    };

    // The key is a juce::String, so this compares the text and not the addresses of the literals.
    for (auto& [name, member] : all)
        if (key == name)
            return member;

    return nullptr;
}

inline std::atomic<int32_t>* integerSetting (MeterProcessor& p, const juce::String& key)
{
    if (key == "profile") return &p.profile;
    if (key == "vuOverMode") return &p.vuOverMode;
    if (key == "displayMode") return &p.displayMode;
    if (key == "levelMode") return &p.levelMode;
    return nullptr;
}

inline std::atomic<bool>* flagSetting (MeterProcessor& p, const juce::String& key)
{
    if (key == "spectrogramPanel") return &p.spectrogramPanel;
    if (key == "companionEnabled") return &p.companionEnabled;
    if (key == "standaloneOnTop") return &p.standaloneOnTop;
    if (key == "showSpectrumIssues") return &p.showSpectrumIssues;
    return nullptr;
}

// The row's kind must match the member, since the lookup result is used without a null check.
inline double valueOf (MeterProcessor& p, const SettingInfo& s)
{
    switch (s.kind)
    {
        case SettingInfo::real: return (double) realSetting (p, s.key)->load();
        case SettingInfo::integer: return (double) integerSetting (p, s.key)->load();
        case SettingInfo::flag: return flagSetting (p, s.key)->load() ? 1.0 : 0.0;
    }

    // Reached only if kind holds none of the three enumerators; NaN then equals no expected value.
    return std::nan ("");
}

// Stores straight into the member without applying the row's range, so the caller must pass a
// value that fits. Integers lose their fraction and any nonzero value sets a flag.
inline void setValue (MeterProcessor& p, const SettingInfo& s, double value)
{
    switch (s.kind)
    {
        case SettingInfo::real: realSetting (p, s.key)->store ((float) value); break;
        case SettingInfo::integer: integerSetting (p, s.key)->store ((int32_t) value); break;
        case SettingInfo::flag: flagSetting (p, s.key)->store (value != 0.0); break;
    }
}

// Every saved setting away from its default, and a label.
inline void setEverythingElse (MeterProcessor& p)
{
    for (auto& s : savedSettings())
        setValue (p, s, s.otherValue);

    // The label is text and has no row in the table, so the loop does not reach it.
    p.setUserTrackLabel ("Kept label");
}
} // namespace processor_test
