/*
 * Checks which of three sources supplies the track name a MeterProcessor shows: the host's report,
 * the name from the window title or the user's label. The tests feed names in through the setters
 * or hostReports and read the result back through getTrackDisplayName. A lower source stays stored
 * while a higher one covers it, so it can show again. Each test makes its own processor, so no
 * name carries over between tests.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace processor_test;

namespace
{
void hostReports (MeterProcessor& p, const juce::String& name)
{
    juce::AudioProcessor::TrackProperties properties;
    properties.name = name;
    properties.colour = juce::Colours::red;
    p.updateTrackProperties (properties);
}

TEST (TrackNames, HostNameWinsOverTitleNameWhichWinsOverLabel)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getTrackDisplayName(), "");
    EXPECT_FALSE (p->hasAutomaticTrackName());

    p->setUserTrackLabel ("Label");
    EXPECT_EQ (p->getTrackDisplayName(), "Label");
    EXPECT_FALSE (p->hasAutomaticTrackName());

    p->setWindowTitleTrackName ("Title");
    EXPECT_EQ (p->getTrackDisplayName(), "Title");
    EXPECT_TRUE (p->hasAutomaticTrackName());
    EXPECT_FALSE (p->hasHostTrackName());

    hostReports (*p, "Host");
    EXPECT_EQ (p->getTrackDisplayName(), "Host");
    EXPECT_TRUE (p->hasHostTrackName());

    // A name of blanks is a name: it clears the host's one and the title shows again.
    hostReports (*p, "   ");
    EXPECT_FALSE (p->hasHostTrackName());
    EXPECT_EQ (p->getTrackDisplayName(), "Title");
}

TEST (TrackNames, AReportWithoutANameKeepsTheHostName)
{
    auto p = makeProcessor();
    hostReports (*p, "  Lead Vocal  ");
    EXPECT_EQ (p->getTrackDisplayName(), "Lead Vocal");

    // An empty name, unlike one of blanks, leaves the stored host name alone.
    hostReports (*p, {});
    EXPECT_EQ (p->getTrackDisplayName(), "Lead Vocal");
}

TEST (TrackNames, HostNameIsTrimmedButNotShortened)
{
    auto p = makeProcessor();
    // 300 characters is well over the 128 allowed for a user label, so a limit shared with host
    // names would show here.
    const auto longName = juce::String::repeatedString ("n", 300);
    hostReports (*p, "\t" + longName + " \n");
    EXPECT_EQ (p->getTrackDisplayName(), longName);
}

TEST (TrackNames, AnEmptyTitleNameKeepsThePreviousOne)
{
    auto p = makeProcessor();
    p->setWindowTitleTrackName ("Bass");
    p->setWindowTitleTrackName ({});
    EXPECT_EQ (p->getTrackDisplayName(), "Bass");

    p->setWindowTitleTrackName ("Drums");
    EXPECT_EQ (p->getTrackDisplayName(), "Drums");
}

TEST (TrackNames, UserLabelIsTrimmedAndCutTo128Characters)
{
    struct Case { juce::String input, stored; };
    const auto x300 = juce::String::repeatedString ("x", 300);
    // Characters, not bytes: each of these takes two bytes in UTF-8.
    const auto umlauts = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xbc"), 130);

    // The last case needs a second trim: cutting 127 x, three blanks and yyy at 128 leaves one
    // blank at the end, which must go too.
    const Case cases[] {
        { "  Mix Bus  ", "Mix Bus" },
        { "  " + x300 + "  ", x300.substring (0, 128) },
        { umlauts, umlauts.substring (0, 128) },
        { " \t\r\n", "" },
        { juce::String::repeatedString ("x", 127) + "   yyy", juce::String::repeatedString ("x", 127) },
    };

    // One processor takes all the cases in turn, so the blank input also has to replace the label
    // stored before it.
    auto p = makeProcessor();

    for (auto& c : cases)
    {
        p->setUserTrackLabel (c.input);
        EXPECT_EQ (p->getTrackDisplayName(), c.stored);
        EXPECT_LE (p->getTrackDisplayName().length(), 128);
    }
}
} // namespace
