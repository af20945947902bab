#include <gtest/gtest.h>

#include "ui/look/AppLookAndFeel.h"
#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"
#include "ui/widgets/FittedLabel.h"

namespace dunmoor::ui
{
namespace
{

const juce::String mark = juce::String::charToString (shorteningMark);

/** The room a shown text takes in the table's font, with the slack a painted cell gives. */
float roomFor (const juce::String& shown, float slack = 0.5f)
{
    return measureLineWidth (fontPlain14_5(), shown) + slack;
}

struct ShorteningCase
{
    juce::String text;
    float width;
    juce::String expected;
};

/** Each text shortened the given way to its room: the expected text, never wider than the room. */
void expectShortenings (std::initializer_list<ShorteningCase> cases, Shortening how)
{
    const auto font = fontPlain14_5();

    for (const auto& c : cases)
    {
        const auto fitted = shortenToFit (c.text, font, c.width, how);
        EXPECT_EQ (fitted, c.expected) << c.text << " in " << c.width;
        EXPECT_LE (measureLineWidth (font, fitted), c.width) << fitted;
    }
}

// Every delivered file name was cut to the same "1M01 Opening Titles_0…": a file name gives way
// in its middle, so that the part that tells the files apart stays.
TEST (ShortenedText, FileNamesKeepTheirDistinguishingEnd)
{
    const auto font = fontPlain14_5();
    const juce::StringArray names { "1M01 Opening Titles_09_Bass.wav", "1M01 Opening Titles_11_Pulses.wav", "1M01 Opening Titles_Full Mix.wav",
                                    "1M02 The Long Walk Home Through The Valley_03_Brass.aif" };
    const auto room = measureLineWidth (font, "1M01 Opening Titles_0") + 20.0f;

    juce::StringArray shown;
    for (const auto& name : names)
    {
        const auto fitted = shortenToFit (name, font, room, Shortening::inMiddle);
        EXPECT_LE (measureLineWidth (font, fitted), room) << fitted;
        EXPECT_TRUE (fitted.containsChar (shorteningMark)) << fitted;
        shown.add (fitted);
    }

    EXPECT_TRUE (shown[0].endsWith (mark + "_09_Bass.wav")) << shown[0];
    EXPECT_TRUE (shown[0].startsWith ("1M01")) << shown[0];
    EXPECT_TRUE (shown[1].endsWith ("_11_Pulses.wav")) << shown[1];
    EXPECT_TRUE (shown[2].endsWith ("_Full Mix.wav")) << shown[2];
    EXPECT_TRUE (shown[3].endsWith ("_03_Brass.aif")) << shown[3];

    shown.removeDuplicates (false);
    EXPECT_EQ (shown.size(), names.size()) << "no two files look alike";
}

// A stem name of two words ("Percussion High") took the place of the stem number in the end
// that was kept: every row of a cue read "1M01 Opening Titles…_Percussion High.wav" alike but
// for the stem. The number and what follows it stay; a narrower room gives way between them.
TEST (ShortenedText, AFileNameKeepsItsNumberAndItsEndInAnyRoom)
{
    const juce::String name ("1M01 Opening Titles_01_Percussion High.wav");

    expectShortenings ({
        { name, roomFor ("1M01 Opening" + mark + "_01_Percussion High.wav"), "1M01 Opening" + mark + "_01_Percussion High.wav" },
        { name, roomFor (mark + "_01_Percussion High.wav"), mark + "_01_Percussion High.wav" },
        { name, roomFor (mark + "_01" + mark + "ssion High.wav"), mark + "_01" + mark + "ssion High.wav" },
        { name, roomFor (mark + "_01" + mark + ".wav"), mark + "_01" + mark + ".wav" },
        // No room for the number beside the extension: what fits of the end.
        { name, roomFor (mark + "gh.wav"), mark + "gh.wav" },
        // The number among the stems, not the one of a stem's own name.
        { "2M14 Harbour_01_Violins 1.wav", roomFor ("2M14" + mark + "_01_Violins 1.wav"), "2M14" + mark + "_01_Violins 1.wav" },
        { "2M14 Harbour-3-Low Brass Swells.aif", roomFor ("2M14" + mark + "-3-Low Brass Swells.aif"), "2M14" + mark + "-3-Low Brass Swells.aif" },
        // Digits inside a word or a cue's code are no number of the file.
        { "1M01 Opening Titles_Full Mix.wav", roomFor ("1M01" + mark + "_Full Mix.wav"), "1M01" + mark + "_Full Mix.wav" },
        { "Violins1 Sustain Legato Close.wav", roomFor ("Violins1" + mark + " Legato Close.wav"), "Violins1" + mark + " Legato Close.wav" },
    }, Shortening::inMiddle);
}

// After a second render into the same folder every file's name ends in "-2", which was taken for
// the number that tells the files apart: every row read "…_01_…-2.wav", the stem's name given
// way. The stem's number and name stay, with the mark after them.
TEST (ShortenedText, AFileNameRenderedAgainKeepsItsStemAndItsMark)
{
    expectShortenings ({
        { "1M01 Opening Titles_01_Percussion High-2.wav", roomFor ("1M01" + mark + "_01_Percussion High-2.wav"), "1M01" + mark + "_01_Percussion High-2.wav" },
        { "1M01 Opening Titles_01_Percussion High-2.wav", roomFor (mark + "_01" + mark + "High-2.wav"), mark + "_01" + mark + "High-2.wav" },
        { "2M14 Harbour_03_Violins 1-12.wav", roomFor ("2M14" + mark + "_03_Violins 1-12.wav"), "2M14" + mark + "_03_Violins 1-12.wav" },
        // Without a stem number the last two parts stay, as in a name without the mark.
        { "1M01 Opening Titles_Full Mix-2.wav", roomFor ("1M01" + mark + "_Full Mix-2.wav"), "1M01" + mark + "_Full Mix-2.wav" },
        // A name numbered only by its last part keeps that number.
        { "Opening Titles-3-Low Brass Swells.aif", roomFor ("Opening" + mark + "-3-Low Brass Swells.aif"), "Opening" + mark + "-3-Low Brass Swells.aif" },
    }, Shortening::inMiddle);

    // The rows of one cue, shortened to one room, read apart.
    const auto font = fontPlain14_5();
    const auto room = roomFor ("1M01 Opening Titles_0" + mark + "_01_Strings-2.wav");
    juce::StringArray shown;

    for (const auto* stem : { "_01_Strings-2.wav", "_02_Brass-2.wav", "_03_Percussion High-2.wav", "_Full Mix-2.wav" })
        shown.add (shortenToFit (juce::String ("1M01 Opening Titles and the Long Way Round") + stem, font, room, Shortening::inMiddle));

    for (int i = 0; i < shown.size(); ++i)
        EXPECT_TRUE (shown[i].containsChar (shorteningMark) && shown[i].endsWith ("-2.wav")) << shown[i];

    EXPECT_TRUE (shown[2].endsWith (mark + "_03_Percussion High-2.wav")) << shown[2];
    shown.removeDuplicates (false);
    EXPECT_EQ (shown.size(), 4) << shown.joinIntoString (" | ");
}

TEST (ShortenedText, TextsGiveWayAtTheEndAndNothingWiderThanTheRoomIsReturned)
{
    const auto font = fontPlain14_5();
    const juce::String text ("Renumber the exported stems 1..N (no gaps)");

    struct Case
    {
        float width;
        Shortening how;
        juce::String expected;
    };

    const Case cases[] = {
        { measureLineWidth (font, text), Shortening::atEnd, text },
        { measureLineWidth (font, text) + 100.0f, Shortening::inMiddle, text },
        { measureLineWidth (font, "Renumber" + mark), Shortening::atEnd, "Renumber" + mark },
        { measureLineWidth (font, "Renumber the" + mark) + 1.0f, Shortening::atEnd, "Renumber the" + mark },
        { 1.0f, Shortening::atEnd, {} },
        { 1.0f, Shortening::inMiddle, {} },
    };

    for (const auto& c : cases)
    {
        const auto fitted = shortenToFit (text, font, c.width, c.how);
        EXPECT_EQ (fitted, c.expected) << c.width;
        EXPECT_LE (measureLineWidth (font, fitted), c.width) << c.width;
    }

    // A room too narrow for a file name's distinguishing end keeps what fits of its end.
    const auto narrow = shortenToFit ("1M01 Opening Titles_11_Pulses.wav", font, measureLineWidth (font, mark + "ses.wav"), Shortening::inMiddle);
    EXPECT_TRUE (narrow.startsWith (mark) && narrow.endsWith (".wav")) << narrow;
}

// The Review page's cue choice lost its "(10 stems)" to the end's shortening, so two long cue
// names read alike and the count said nothing.
TEST (ShortenedText, AChoiceKeepsItsClosingCountAndGivesWayBeforeIt)
{
    const juce::String cue ("2M14 The Long Way Round the Harbour  (10 stems)");

    expectShortenings ({
        { cue, roomFor (cue), cue },
        { cue, roomFor ("2M14 The Long" + mark + "  (10 stems)"), "2M14 The Long" + mark + "  (10 stems)" },
        { "1M01 Opening Titles  (1 stem)", roomFor ("1M01" + mark + "  (1 stem)"), "1M01" + mark + "  (1 stem)" },
        // No room for a word before the count: the name's start says more than the count alone.
        { cue, roomFor ("2M14" + mark), "2M14" + mark },
        // Brackets that hold no count give way like any text.
        { "Renumber the exported stems 1..N (no gaps)", roomFor ("Renumber" + mark), "Renumber" + mark },
    }, Shortening::beforeCount);
}

// The output folder's label lost the folder's own name to the end's shortening; a path keeps
// its last part.
TEST (ShortenedText, APathKeepsItsLastPartAndGivesWayBeforeIt)
{
    const juce::String path ("/home/composer/Projects/Harbour Film/Deliveries");

    expectShortenings ({
        { path, roomFor (path), path },
        { path, roomFor ("/home/composer" + mark + "/Deliveries"), "/home/composer" + mark + "/Deliveries" },
        { path, roomFor (mark + "/Deliveries"), mark + "/Deliveries" },
        // No room for the whole last part: what fits of the end.
        { path, roomFor (mark + "liveries"), mark + "liveries" },
        { "C:\\Users\\composer\\Deliveries", roomFor ("C:\\Us" + mark + "\\Deliveries"), "C:\\Us" + mark + "\\Deliveries" },
    }, Shortening::path);
}

// A warning that names a long file name without spaces kept it on a line of its own, wider than
// the block, and the block cut it off.
TEST (ShortenedText, AWrappedWordWiderThanTheRoomBreaksWhereItOverflows)
{
    const auto font = fontMono12();
    const juce::String name ("HarbourLightsHarbourLightsHarbourLights_1M01_Opening_Titles_01_Violins_1.wav");
    const auto width = (int) std::ceil (font.getStringWidthFloat ("HarbourLightsHarbourLights"));

    const auto lines = juce::StringArray::fromLines (wrapToWidth ("Warning: '" + name + "' was shortened", font, width));

    for (const auto& line : lines)
        EXPECT_LE (font.getStringWidthFloat (line), (float) width) << line;

    // Nothing is lost, and a part of the name ends after a separator where one is near.
    EXPECT_EQ (lines.joinIntoString (""), "Warning:'" + name + "' was shortened");
    EXPECT_TRUE (lines[2].endsWith ("_1M01_")) << lines.joinIntoString ("\n");
}

// The part of a name a rename left out, a word without spaces, ran past the box that told it.
TEST (ShortenedText, AWordWiderThanTheRoomKeepsItsStartAndItsClosingQuote)
{
    const auto font = juce::Font (15.0f);
    const auto leftOut = "'" + juce::String::repeatedString ("Violin", 30) + "'";
    const auto text = "The name was shortened to 120 characters:\n" + leftOut + " was left out.  Rename it again?";
    const auto width = font.getStringWidthFloat ("The name was shortened to 120 characters:");
    juce::StringArray whole;

    const auto fitted = shortenWideWords (text, font, width, whole);
    EXPECT_EQ (whole, juce::StringArray (leftOut));
    EXPECT_TRUE (fitted.startsWith ("The name was shortened to 120 characters:\n'ViolinViolin")) << fitted;
    EXPECT_TRUE (fitted.endsWith ("inViolin' was left out.  Rename it again?")) << fitted;
    EXPECT_TRUE (fitted.containsChar (shorteningMark));

    for (const auto& word : juce::StringArray::fromTokens (fitted, " \n", {}))
        EXPECT_LE (font.getStringWidthFloat (word), width) << word;

    // A text whose words fit is left as it is, every space and line break kept.
    whole.clear();
    EXPECT_EQ (shortenWideWords ("Two  spaces\n\nand lines ", font, width, whole), "Two  spaces\n\nand lines ");
    EXPECT_TRUE (whole.isEmpty());
}

// Warnings of one file each, shortened at their end, all read "Warning: 'HarbourLightsAtNight…":
// a name they quote keeps its start and end, and what is still too wide gives way at the end.
TEST (ShortenedText, ASentenceKeepsTheEndsOfTheNamesItQuotes)
{
    const auto font = fontPlain14_5();
    const auto project = juce::String::repeatedString ("HarbourLightsAtNight", 5);
    const juce::String rest ("' was shortened to 108 characters: 'Night' was left out of PubCode.");
    const auto room = measureLineWidth (font, "Warning: 'HarbourLightsAtNight_1M01_01_Strings.wav' was shortened to 108");
    juce::StringArray shown;

    for (const auto* stem : { "_01_Strings.wav", "_02_Brass.wav" })
    {
        const auto text = "Warning: '" + project + "_1M01" + stem + rest;
        const auto fitted = shortenToFit (text, font, room, Shortening::namesInMiddle);
        EXPECT_LE (measureLineWidth (font, fitted), room) << fitted;
        EXPECT_TRUE (fitted.startsWith ("Warning: 'HarbourLights")) << fitted;
        EXPECT_TRUE (fitted.contains (stem)) << fitted;
        EXPECT_TRUE (fitted.endsWith (mark)) << fitted;
        shown.add (fitted);
    }

    EXPECT_NE (shown[0], shown[1]);
    expectShortenings ({ { "Warning: quiet.", room, "Warning: quiet." } }, Shortening::namesInMiddle);
}

// A text shortened in its place is read whole in its tooltip, but a file name wider than a
// tooltip may be (a project name of 100 Cyrillic letters) was cut off at the window's edge: its
// end, which tells the files apart, could not be read anywhere. It is broken over lines.
TEST (Tooltip, AWordWiderThanATooltipIsBrokenOverLinesAndShownWhole)
{
    AppLookAndFeel lookAndFeel;
    const auto name = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xd0\x96")), 100) + "_1M01_Full_Mix.wav";
    const juce::Rectangle<int> window (0, 0, 1100, 720);

    for (const auto& text : { name, "The file " + name + " was shortened." })
    {
        SCOPED_TRACE (text);
        const auto bounds = lookAndFeel.getTooltipBounds (text, { 100, 400 }, window);
        EXPECT_LE (bounds.getWidth(), 414);
        EXPECT_TRUE (window.contains (bounds));

        const auto layout = AppLookAndFeel::layoutTooltip (text, juce::Colours::white);
        int glyphs = 0;

        for (const auto& line : layout)
            for (const auto* run : line.runs)
                glyphs += run->glyphs.size();

        EXPECT_GT (layout.getNumLines(), 1);
        EXPECT_EQ (glyphs, text.removeCharacters (" ").length());
        EXPECT_LE (layout.getWidth(), 400.0f);
        EXPECT_LE (layout.getHeight() + 6.0f, (float) bounds.getHeight() + 1.0f);
    }

    // Words that fit are laid out as before, on one line when short.
    EXPECT_EQ (AppLookAndFeel::layoutTooltip ("Stem name", juce::Colours::white).getNumLines(), 1);
}

TEST (FittedLabel, ShowsWhatFitsAndTheWholeTextInItsTooltip)
{
    FittedLabel label (Shortening::inMiddle);
    label.setFittedFont (fontPlain14_5());
    label.setWholeTextTooltip ("The file being played");
    label.setFullText ("1M02 The Long Walk Home Through The Valley_03_Brass.wav");

    label.setSize (600, 24);
    EXPECT_FALSE (label.isShortened());
    EXPECT_EQ (label.getText(), label.getFullText());
    EXPECT_EQ (label.getTooltip(), "The file being played");

    label.setSize (200, 24);
    EXPECT_TRUE (label.isShortened());
    EXPECT_TRUE (label.getText().endsWith ("_03_Brass.wav")) << label.getText();
    EXPECT_LE (measureLineWidth (label.getFont(), label.getText()), (float) label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth());
    EXPECT_EQ (label.getTooltip(), label.getFullText());

    // A new text is fitted at once; a larger font shortens it further.
    label.setFullText ("1M01 Opening Titles_Full Mix.wav");
    label.setSize (400, 24);
    EXPECT_FALSE (label.isShortened());
    label.setFittedFont (fontPlain14_5().withHeight (30.0f));
    EXPECT_TRUE (label.isShortened());
    EXPECT_EQ (label.getTooltip(), "1M01 Opening Titles_Full Mix.wav");
}

// The box tells its selected item by comparing the label's text with the items' texts, so the
// text stays whole; only what is drawn gives way.
TEST (ComboBoxText, ALongChoiceShowsShortenedAndWholeInTheTooltipWhileStayingSelected)
{
    const juce::String longChoice ("Renumber the exported stems 1..N (no gaps)");
    juce::ComboBox box;
    box.addItem ("Short", 1);
    box.addItem (longChoice, 2);
    box.setTooltip ("What the numbers count.");
    box.setSelectedId (2, juce::dontSendNotification);

    auto* text = dynamic_cast<ComboBoxText*> (box.getChildComponent (0));
    ASSERT_NE (text, nullptr) << "the application's look gives every combo box its text box";

    box.setSize (500, 30);
    EXPECT_EQ (text->getShownText(), longChoice);
    EXPECT_EQ (box.getTooltip(), "What the numbers count.");

    box.setSize (180, 30);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (box.getText(), longChoice);
    EXPECT_TRUE (text->getShownText().endsWithChar (shorteningMark)) << text->getShownText();
    EXPECT_EQ (box.getTooltip(), longChoice + "\n\nWhat the numbers count.");

    // A new look hands the label's tip on to a new label; the tip is not composed twice.
    box.sendLookAndFeelChange();
    EXPECT_EQ (box.getTooltip(), longChoice + "\n\nWhat the numbers count.");

    box.setSelectedId (1, juce::dontSendNotification);
    EXPECT_EQ (box.getTooltip(), "What the numbers count.");
}

} // namespace
} // namespace dunmoor::ui
