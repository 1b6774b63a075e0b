#pragma once

#include "MeterProcessor.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

// One saved setting of MeterProcessor: its attribute in the saved state (also the member's name),
// the atomic member that holds it, the value a new processor has and the range a loaded state is
// held to (a flag's range is 0 … 1). Exactly one of the three member pointers is set, the one of
// its kind.
struct MeterSetting
{
    enum class Kind { real, integer, flag };

    constexpr MeterSetting (const char* attribute, std::atomic<float> MeterProcessor::* member,
                            double defaultValue_, double lowest_, double highest_)
        : name (attribute), kind (Kind::real), real (member),
          defaultValue (defaultValue_), lowest (lowest_), highest (highest_)
    {
    }

    constexpr MeterSetting (const char* attribute, std::atomic<int32_t> MeterProcessor::* member,
                            int defaultValue_, int lowest_, int highest_)
        : name (attribute), kind (Kind::integer), integer (member),
          defaultValue (defaultValue_), lowest (lowest_), highest (highest_)
    {
    }

    constexpr MeterSetting (const char* attribute, std::atomic<bool> MeterProcessor::* member, bool defaultValue_)
        : name (attribute), kind (Kind::flag), flag (member),
          defaultValue (defaultValue_ ? 1.0 : 0.0), lowest (0.0), highest (1.0)
    {
    }

    const char* name;
    Kind kind;
    std::atomic<float> MeterProcessor::* real = nullptr;
    std::atomic<int32_t> MeterProcessor::* integer = nullptr;
    std::atomic<bool> MeterProcessor::* flag = nullptr;
    double defaultValue, lowest, highest;
};

// Every saved setting, in the order of the saved state (the track label follows them). A real
// setting is held as a float: its default is that float, its range ends are exact doubles.
inline constexpr MeterSetting meterSettings[] {
    { "target", &MeterProcessor::target, -14.0, -36.0, -5.0 },
    { "profile", &MeterProcessor::profile, 0, 0, 3 },
    { "vuReference", &MeterProcessor::vuReference, -18.0, -24.0, -8.0 },
    { "vuOverMode", &MeterProcessor::vuOverMode, 0, 0, 1 },
    { "vuPeakHoldMs", &MeterProcessor::vuPeakHoldMs, 0.0, -1.0, 5000.0 },    // -1: until cleared
    { "vuPeakFallDbPerSecond", &MeterProcessor::vuPeakFallDbPerSecond, 12.0, 3.0, 60.0 },
    { "vuLedSustainMs", &MeterProcessor::vuLedSustainMs, 1000.0, -1.0, 5000.0 },    // -1: until cleared
    { "displayMode", &MeterProcessor::displayMode, 0, 0, 5 },
    { "levelMode", &MeterProcessor::levelMode, 0, 0, 4 },
    { "spectrogramPanel", &MeterProcessor::spectrogramPanel, false },
    { "companionEnabled", &MeterProcessor::companionEnabled, false },
    { "standaloneOnTop", &MeterProcessor::standaloneOnTop, false },
    { "stereoPersistence", &MeterProcessor::stereoPersistence, 1.0, 0.0, 5.0 },
    { "showSpectrumIssues", &MeterProcessor::showSpectrumIssues, true },
    { "phaseThreshold", &MeterProcessor::phaseThreshold, -0.2, -0.95, 0.0 },
    { "phaseSustain", &MeterProcessor::phaseSustain, 0.5, 0.1, 5.0 },
    { "resonanceProminence", &MeterProcessor::resonanceProminence, 12.0, 6.0, 30.0 },
    { "resonanceSustain", &MeterProcessor::resonanceSustain, 1.0, 0.25, 10.0 },
    { "peakHoldMs", &MeterProcessor::peakHoldMs, 1000.0, 0.0, 5000.0 },
    { "peakFallDbPerSecond", &MeterProcessor::peakFallDbPerSecond, 12.0, 3.0, 60.0 },
};

// The table entry of a setting member, for controls that need its range; null for a member that
// is not a saved setting.
template <typename Value>
constexpr const MeterSetting* meterSettingFor (std::atomic<Value> MeterProcessor::* member)
{
    static_assert (std::is_same_v<Value, float> || std::is_same_v<Value, int32_t> || std::is_same_v<Value, bool>);

    for (const auto& s : meterSettings)
    {
        if constexpr (std::is_same_v<Value, float>)
        {
            if (s.real == member)
                return &s;
        }
        else if constexpr (std::is_same_v<Value, int32_t>)
        {
            if (s.integer == member)
                return &s;
        }
        else if (s.flag == member)
        {
            return &s;
        }
    }

    return nullptr;
}
