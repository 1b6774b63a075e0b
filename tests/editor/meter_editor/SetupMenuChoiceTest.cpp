// What a choice in the Setup menu does: the setting it stores, the controls and display state it
// brings in line, and the status it leaves. The menu's result is handed over as the shown menu
// would hand it.
#include "SetupMenuTestSupport.h"

#include <functional>
#include <set>
#include <string>

namespace
{
using namespace editor_test;

void choose (MeterEditor& editor, int id)
{
    MeterEditorTestAccess::handleSettingsMenuResult (juce::Component::SafePointer<MeterEditor> (&editor), id);
}

const juce::String settingsSaved = "Settings saved for this Meter instance";

// Each choice stores its value and nothing else of the saved settings.
TEST (SetupMenuChoice, StoresTheItemsValue)
{
    using Read = std::function<double (const MeterProcessor&)>;
    const Read vuHold = [] (const MeterProcessor& p) { return (double) p.vuPeakHoldMs.load(); };
    const Read vuFall = [] (const MeterProcessor& p) { return (double) p.vuPeakFallDbPerSecond.load(); };
    using Names = std::set<std::string>;

    // The defaults hold the VU needle 0 ms and let it fall 12 dB/s.
    struct Case { int id; Read setting; double value; Names changed; };
    const Case cases[] {
        { 2300, vuHold, -1.0, { "vuPeakHoldMs" } },
        { 2301, vuFall, 48.0, { "vuPeakFallDbPerSecond" } },
        { 2305, vuFall, 3.0, { "vuPeakFallDbPerSecond" } },
        { 1003, vuHold, 500.0, { "vuPeakHoldMs" } },    // the release stays
        { 1006, vuHold, 5000.0, { "vuPeakHoldMs" } },
        { 1101, [] (auto& p) { return (double) p.peakHoldMs.load(); }, 0.0, { "peakHoldMs" } },
        { 1200, [] (auto& p) { return (double) p.vuLedSustainMs.load(); }, 250.0, { "vuLedSustainMs" } },
        { 1205, [] (auto& p) { return (double) p.vuLedSustainMs.load(); }, -1.0, { "vuLedSustainMs" } },
        { 1402, [] (auto& p) { return (double) p.peakFallDbPerSecond.load(); }, 24.0, { "peakFallDbPerSecond" } },
        { 1500, [] (auto& p) { return (double) p.vuReference.load(); }, -24.0, { "vuReference" } },
        { 1516, [] (auto& p) { return (double) p.vuReference.load(); }, -8.0, { "vuReference" } },
        { 1601, [] (auto& p) { return (double) p.vuOverMode.load(); }, 1.0, { "vuOverMode" } },
        { 2104, [] (auto& p) { return (double) p.levelMode.load(); }, 4.0, { "levelMode" } },
        { 1804, [] (auto& p) { return (double) p.displayMode.load(); }, 4.0, { "displayMode" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EditorHarness h;
        auto& editor = h.openHostEditor();
        const auto before = savedState (*h.processor);

        choose (editor, c.id);
        EXPECT_EQ (c.setting (*h.processor), c.value);
        EXPECT_EQ (changedSettings (before, savedState (*h.processor)), c.changed);
        EXPECT_EQ (h.access().statusMessage, settingsSaved);
    }
}

// Choosing a release while the marker holds until cleared ends the hold; the next menu shows it.
TEST (SetupMenuChoice, ReleaseEndsHoldUntilCleared)
{
    EditorHarness h;
    auto& p = *h.processor;
    p.vuPeakHoldMs = -1.0f;
    auto& editor = h.openHostEditor();

    choose (editor, 2302);
    EXPECT_EQ (p.vuPeakHoldMs.load(), 0.0f);
    EXPECT_EQ (p.vuPeakFallDbPerSecond.load(), 24.0f);

    const auto menu = setupMenuOf (p);
    EXPECT_EQ (tickedIds (submenuOf (menu, "VU peak needle / release (24 dB)")), std::set<int> { 2302 });
    EXPECT_EQ (tickedIds (submenuOf (menu, "VU peak needle / hold before release")), std::set<int> { 1001 });

    // A hold chosen afterwards keeps the release.
    choose (editor, 1005);
    EXPECT_EQ (tickedIds (submenuOf (setupMenuOf (p), "VU peak needle / release (24 dB)")), std::set<int> { 2302 });
}

// After every choice but the detection ones, the hidden calibration and overload boxes follow
// the settings and the editor is laid out for the view stored.
TEST (SetupMenuChoice, CommonStepsBringTheEditorInLine)
{
    EditorHarness h;
    auto& p = *h.processor;
    auto& editor = h.openHostEditor();
    auto a = h.access();
    p.vuReference = -20.5f;    // changed elsewhere, not yet shown
    p.vuOverMode = 1;

    choose (editor, 1803);
    EXPECT_EQ (p.displayMode.load(), 3);
    EXPECT_EQ (a.vuReferenceBox.getSelectedId(), 5);
    EXPECT_EQ (a.overModeBox.getSelectedId(), 2);
    EXPECT_EQ (a.viewBox.getSelectedId(), 4);
    EXPECT_TRUE (a.holdBox.isVisible());
    EXPECT_FALSE (a.clearPeaksButton.isVisible());
    EXPECT_EQ (a.statusMessage, settingsSaved);
}

TEST (SetupMenuChoice, StereoOutlineHold)
{
    EditorHarness h;
    auto& editor = h.openHostEditor();
    auto a = h.access();
    a.outlineHistory.resize (5);

    choose (editor, 1701);
    EXPECT_EQ (h.processor->stereoPersistence.load(), 0.25f);
    EXPECT_TRUE (a.outlineHistory.empty());
    EXPECT_EQ (a.holdBox.getSelectedId(), 2);

    choose (editor, 1705);
    EXPECT_EQ (h.processor->stereoPersistence.load(), 5.0f);
    EXPECT_EQ (a.holdBox.getSelectedId(), 6);
}

// A profile goes through the profile box, whose action presets the target; the profile already
// chosen changes nothing but the status.
TEST (SetupMenuChoice, Profiles)
{
    struct Case { const char* name; int profileBefore; float targetBefore; int id; int profile; float target; int boxId; };
    const Case cases[] {
        { "EBU R128 from streaming", 0, -14.0f, 1901, 1, -23.0f, 2 },
        { "ATSC from custom", 3, -19.5f, 1902, 2, -24.0f, 3 },
        { "custom keeps the target", 1, -23.0f, 1903, 3, -23.0f, 4 },
        { "the profile already chosen", 0, -20.0f, 1900, 0, -20.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;
        auto& p = *h.processor;
        p.profile = c.profileBefore;
        p.target = c.targetBefore;
        auto& editor = h.openHostEditor();
        auto a = h.access();
        const auto before = savedState (p);

        choose (editor, c.id);
        EXPECT_EQ (p.profile.load(), c.profile);
        EXPECT_EQ (p.target.load(), c.target);
        EXPECT_EQ (a.profileBox.getSelectedId(), c.boxId);
        EXPECT_EQ (a.statusMessage, settingsSaved);

        deliverMessages();
        EXPECT_EQ (p.target.load(), c.target);

        std::set<std::string> changed;

        if (c.profile != c.profileBefore)
            changed.insert ("profile");

        if (c.target != c.targetBefore)
            changed.insert ("target");

        EXPECT_EQ (changedSettings (before, savedState (p)), changed);
        EXPECT_EQ (tickedIds (submenuOf (setupMenuOf (p), "Loudness profile")), std::set<int> { c.id });
    }
}

// A target chosen in the menu makes the profile Custom, whatever profile was chosen before.
TEST (SetupMenuChoice, TargetsSwitchTheProfileToCustom)
{
    EditorHarness h;
    auto& p = *h.processor;
    p.profile = 1;
    p.target = -23.0f;
    auto& editor = h.openHostEditor();
    auto a = h.access();
    const auto before = savedState (p);

    choose (editor, 2020);
    EXPECT_EQ (p.target.load(), -16.0f);
    EXPECT_EQ (p.profile.load(), 3);
    EXPECT_EQ (a.profileBox.getSelectedId(), 4);
    EXPECT_EQ (a.profileBox.getText(), "Custom");
    EXPECT_NEAR (a.targetSlider.getValue(), -16.0, 1e-9);

    deliverMessages();
    EXPECT_EQ (p.target.load(), -16.0f);
    EXPECT_EQ (tickedIds (submenuOf (setupMenuOf (p), "Loudness target")), std::set<int> { 2020 });
    EXPECT_EQ (changedSettings (before, savedState (p)), (std::set<std::string> { "profile", "target" }));

    choose (editor, 2031);
    EXPECT_EQ (p.target.load(), -5.0f);
    EXPECT_EQ (p.profile.load(), 3);
}

// Live, the detector restarts under the new setting; with file results shown the scan's findings
// stay as scanned and a rescan is asked for. The common steps do not run for these items.
TEST (SetupMenuChoice, DetectionSettings)
{
    struct Item { int id; std::function<float (const MeterProcessor&)> setting; float value; const char* name; };
    const Item items[] {
        { 102, [] (auto& p) { return p.phaseThreshold.load(); }, -0.5f, "phaseThreshold" },
        { 203, [] (auto& p) { return p.phaseSustain.load(); }, 2.0f, "phaseSustain" },
        { 300, [] (auto& p) { return p.resonanceProminence.load(); }, 6.0f, "resonanceProminence" },
        { 400, [] (auto& p) { return p.resonanceSustain.load(); }, 0.5f, "resonanceSustain" },
    };

    for (const bool fileResults : { false, true })
    {
        for (const auto& item : items)
        {
            SCOPED_TRACE (juce::String (item.id) + (fileResults ? " with file results" : " live"));
            EditorHarness h;
            auto& p = *h.processor;
            auto& editor = h.openHostEditor();
            auto a = h.access();
            p.proAnalyser->issues.push_back ({ 1.0, "Broadband phase issue" });
            p.vuReference = -20.0f;    // not shown: the common steps would select it

            auto scanAnalyser = std::make_shared<ondrel::ProAnalyser>();
            scanAnalyser->issues.push_back ({ 3.0, "Persistent resonance 440 Hz" });

            if (fileResults)
            {
                a.proAnalyser = scanAnalyser;
                a.fileResultsShown = true;
            }

            const auto before = savedState (p);
            choose (editor, item.id);

            EXPECT_EQ (item.setting (p), item.value);
            EXPECT_EQ (changedSettings (before, savedState (p)), std::set<std::string> { item.name });
            EXPECT_EQ (p.proAnalyser->issues.empty(), ! fileResults);
            EXPECT_EQ (scanAnalyser->issues.size(), 1u);
            EXPECT_EQ (a.statusMessage, fileResults ? "Detection settings saved. Rescan the file to apply them."
                                                    : "Detection settings saved; live detector history restarted.");
            EXPECT_EQ (a.vuReferenceBox.getSelectedId(), 7);
        }
    }
}

// Unlike the spectrum button, the menu item switches only the panel: the spectrogram view stays.
TEST (SetupMenuChoice, SpectrogramPanelItemKeepsTheView)
{
    for (const int view : { 0, 5 })
    {
        SCOPED_TRACE (view);
        EditorHarness h;
        auto& p = *h.processor;
        p.displayMode = view;
        auto& editor = h.openHostEditor();
        const auto before = savedState (p);

        choose (editor, 2200);
        EXPECT_TRUE (p.spectrogramPanel.load());
        EXPECT_EQ (p.displayMode.load(), view);
        EXPECT_EQ (changedSettings (before, savedState (p)), std::set<std::string> { "spectrogramPanel" });

        choose (editor, 2200);
        EXPECT_FALSE (p.spectrogramPanel.load());
        EXPECT_EQ (p.displayMode.load(), view);
    }
}

// The plug-in switches the companion window (also from the companion's own editor, where the item
// is ticked and closes it); the standalone program switches always-on-top and never a companion.
TEST (SetupMenuChoice, CompanionItemPerWrapper)
{
    struct Case { const char* name; WrapperType type; bool companionEditor; };
    const Case cases[] {
        { "plug-in, host editor", juce::AudioProcessor::wrapperType_VST3, false },
        { "plug-in, companion editor", juce::AudioProcessor::wrapperType_VST3, true },
        { "standalone", juce::AudioProcessor::wrapperType_Standalone, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto standalone = c.type == juce::AudioProcessor::wrapperType_Standalone;
        EditorHarness h (c.type);
        auto& p = *h.processor;
        auto& editor = c.companionEditor ? h.openCompanionEditor() : h.openHostEditor();

        if (c.companionEditor)
        {
            p.companionEnabled = true;
            EXPECT_TRUE (tickedIds (setupMenuOf (p)).count (9002));
        }

        for (int round = 0; round < 2; ++round)
        {
            const auto wasOn = standalone ? p.standaloneOnTop.load() : p.companionEnabled.load();
            p.cancelPendingUpdate();
            const auto before = savedState (p);

            choose (editor, 9002);
            EXPECT_EQ (changedSettings (before, savedState (p)),
                       std::set<std::string> { standalone ? "standaloneOnTop" : "companionEnabled" });
            EXPECT_EQ (standalone ? p.standaloneOnTop.load() : p.companionEnabled.load(), ! wasOn);
            EXPECT_FALSE (standalone && p.companionEnabled.load());
            EXPECT_TRUE (p.isUpdatePending());
            EXPECT_EQ (h.access().statusMessage, settingsSaved);
        }
    }
}

// A dismissed menu changes nothing, an id that no item carries reaches only the common steps,
// and a choice arriving after the editor was deleted is dropped.
TEST (SetupMenuChoice, ChoicesThatStoreNothing)
{
    for (const auto& [id, status] : { std::pair (0, juce::String()), std::pair (5555, settingsSaved) })
    {
        SCOPED_TRACE (id);
        EditorHarness h;
        auto& editor = h.openHostEditor();
        const auto before = savedState (*h.processor);

        choose (editor, id);
        EXPECT_EQ (savedState (*h.processor), before);
        EXPECT_EQ (h.access().statusMessage, status);
    }

    EditorHarness h;
    auto& p = *h.processor;
    juce::Component::SafePointer<MeterEditor> safe (&h.openHostEditor());
    p.proAnalyser->issues.push_back ({ 1.0, "Broadband phase issue" });
    const auto before = savedState (p);
    h.closeEditor();
    ASSERT_EQ (safe.getComponent(), nullptr);
    p.cancelPendingUpdate();

    // One item of every kind of effect: each would store, reset, switch a window or open one.
    for (const int id : { 1805, 2200, 9002, 102, 1901, 2000, 1700, 2301, 1003, 9004 })
        MeterEditorTestAccess::handleSettingsMenuResult (safe, id);

    EXPECT_EQ (savedState (p), before);
    EXPECT_EQ (p.proAnalyser->issues.size(), 1u);                              // the live detector did not restart
    EXPECT_FALSE (p.isUpdatePending());                                       // no companion switch
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);    // no About box
}
} // namespace
