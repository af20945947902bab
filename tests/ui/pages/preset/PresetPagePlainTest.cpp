/*
 * Tests the preset page's pure helpers: the page layout and its stem button row, the stem list's
 * row geometry, drag moves and focus order, the page's texts and name clash checks, the field
 * edits that write back only what was typed, and the library notes. Each helper is called with
 * plain values and its result is compared with exact rectangles, strings or flags. No component is
 * built. Because the layout tests pin exact pixels, any change to a margin, gap or width in the
 * layout code shows up here as shifted numbers.
 */
#include <gtest/gtest.h>

#include "core/model/BuiltInPresets.h"
#include "core/session/KeywordText.h"
#include "ui/pages/preset/LibraryNotes.h"
#include "ui/pages/preset/PresetPageLayout.h"
#include "ui/pages/preset/PresetPageTexts.h"
#include "ui/pages/preset/StemFieldEdits.h"
#include "ui/pages/preset/StemListGeometry.h"

namespace dunmoor::ui
{
namespace
{
    using Rect = juce::Rectangle<int>;

    // Fixes the five caption widths and the 130 px hint width, so the layout depends only on the
    // page size and every expected rectangle below follows from width and height alone.
    PresetPageLayout layoutOf (int width, int height)
    {
        PresetPageLayout::Inputs in;
        in.width = width;
        in.height = height;
        in.textButtonWidths = { 90, 110, 90, 75, 90 };
        in.hintWidth = 130;
        return PresetPageLayout::compute (in);
    }

    // Builds a stem with only its shown name and file-name token set. The token defaults to empty,
    // so the clash and rename tests can cover the empty-token case.
    Stem stemNamed (const juce::String& name, const juce::String& token = {})
    {
        Stem stem;
        stem.displayName = name;
        stem.fileNameToken = token;
        return stem;
    }
} // namespace

TEST (PresetPageLayout, ThreePanelsAt1200By700)
{
    // At 1200 by 700 the page splits into a 316 px left column at x 12, the stem panel and the
    // editor panel, with 12 px outer margins.
    const auto l = layoutOf (1200, 700);

    // The editor's content is its panel inset by 12 on each side: 898 + 12 = 910 and 302 − 24 =
    // 278.
    EXPECT_EQ (l.editorX, 910);
    EXPECT_EQ (l.editorWidth, 278);
    // The stem panel ends at 886, leaving 12 px before the editor panel at 898. The editor panel
    // runs to the page's right and bottom edges (898 + 302 = 1200, 12 + 688 = 700), while the stem
    // panel stops 12 px short (12 + 676 = 688).
    EXPECT_EQ (l.stemPanel, Rect (352, 12, 534, 676));
    EXPECT_EQ (l.editorPanel, Rect (898, 12, 302, 688));
    EXPECT_EQ (l.auditionStrip, Rect (910, 18, 278, 26));

    // Left column: heading, four fields, numbering, keywords, then the separator.
    EXPECT_EQ (l.projectHeading, Rect (12, 18, 316, 26));
    // A row label is 80 px wide and its field starts 5 px after it (12 + 80 + 5 = 97). The field
    // runs to the column's right edge at 328, so it is 231 wide.
    EXPECT_EQ (l.rowLabels[0], Rect (12, 49, 80, 30));
    EXPECT_EQ (l.rowFields[0], Rect (97, 49, 231, 30));
    // Rows step by 35 px, a 30 px row plus a 5 px gap: row 3 sits at 49 + 3 × 35 = 154, and the
    // plural toggle at 49 + 5 × 35 = 224.
    EXPECT_EQ (l.rowFields[3], Rect (97, 154, 90, 30)); // the version stays short
    EXPECT_EQ (l.pluralToggle, Rect (97, 224, 231, 30));
    EXPECT_EQ (l.separatorY, 271);
    EXPECT_EQ (l.statusLabel.getBottom() + 5, l.libraryButtons[0].getY());
    EXPECT_EQ (l.libraryButtons[8].getBottom(), 687); // its 5 px gap is clipped at the content's bottom
    // Library buttons stand three across: 3 × 102 plus two 5 px gaps fill the 316 px column, so
    // the third starts at 12 + 2 × 107 = 226.
    EXPECT_EQ (l.libraryButtons[0].getWidth(), 102);
    EXPECT_EQ (l.libraryButtons[2], Rect (226, l.libraryButtons[0].getY(), 102, 30));

    // Stem panel: top row, heading, list, button row at the bottom of its content.
    EXPECT_EQ (l.cueLabel, Rect (364, 16, 34, 30));
    // The mix header's width of 510 is the stem panel's 534 minus 12 on each side, and that inner
    // width decides how the button row fits.
    EXPECT_EQ (l.mixHeader, Rect (364, 58, 510, 28));
    // The seven buttons need 515 px of captions plus 30 px of gaps, more than 510, so they wrap.
    // The first line starts 65 px (two 30 px lines and a 5 px gap) above the content's bottom,
    // which is 700 − 24 = 676.
    EXPECT_EQ (l.stemButtons[0].getPosition(), juce::Point<int> (364, 700 - 24 - 65)); // two lines of buttons at this width
    // The list keeps a 6 px gap above the button row, however many lines the row takes.
    EXPECT_EQ (l.listArea.getBottom(), l.stemButtons[0].getY() - 6);

    // With room to spare the hint stands 12 px after the later arrow.
    auto wide = layoutOf (1600, 700);
    // At 1600 px the row fits on one line with room for the hint, which is placed after the last
    // button, stemButtons[6], on that line.
    EXPECT_TRUE (wide.hintVisible);
    EXPECT_EQ (wide.hint, Rect (wide.stemButtons[6].getRight() + 12, wide.stemButtons[6].getY(), 130, 30));

    // Editor: three rows, the priority, the colour and two sections filling the rest.
    EXPECT_EQ (l.editorFields[0], Rect (1045, 49, 143, 30));
    // The priority slider takes the fourth row (y 154, as in the left column) and is 26 px tall,
    // shorter than a 30 px field.
    EXPECT_EQ (l.prioritySlider, Rect (1045, 154, 111, 26));
    EXPECT_EQ (l.colourButton, Rect (910, 185, 110, 30));
    ASSERT_EQ (l.sectionPanels.size(), 2u);
    EXPECT_EQ (l.sectionPanels[0].getY(), 227);
    // The rules label sits inside the first section panel with a 12 px inset and a 22 px height,
    // so it moves whenever that panel moves.
    EXPECT_EQ (l.rulesLabel, l.sectionPanels[0].reduced (12).withHeight (22));
    // The two sections stack with a 12 px gap and together stay within the page's 12 px bottom
    // margin.
    EXPECT_EQ (l.sectionPanels[1].getY(), l.sectionPanels[0].getBottom() + 12);
    EXPECT_LE (l.sectionPanels[1].getBottom(), 700 - 12);
}

TEST (PresetPageLayout, SmallPagesClipInsteadOfOverlapping)
{
    // Narrower than the left column: the other panels are empty and paint nothing.
    const auto narrow = layoutOf (300, 700);
    // When the page is narrower than the left column, the column takes the whole width and every
    // rectangle to its right becomes empty instead of negative.
    EXPECT_EQ (narrow.leftWidth, 300);
    EXPECT_TRUE (narrow.stemPanel.isEmpty());
    EXPECT_TRUE (narrow.editorPanel.isEmpty());
    EXPECT_TRUE (narrow.stemList.isEmpty());
    EXPECT_TRUE (narrow.editorFields[0].isEmpty());
    EXPECT_TRUE (narrow.sectionPanels[0].isEmpty());
    // The field still keeps the 12 px right margin inside the narrowed column.
    EXPECT_EQ (narrow.rowFields[0].getRight(), 300 - 12);

    // A short page: every part stays inside the page and below the one above it.
    const auto low = layoutOf (1100, 200);
    // At a height of 200 the layout squeezes its parts instead of pushing them past the page. The
    // library list may shrink to zero height but never below it.
    EXPECT_LE (low.libraryButtons[8].getBottom(), 200);
    EXPECT_GE (low.libraryList.getHeight(), 0);
    EXPECT_LE (low.sectionPanels[1].getBottom(), 200);

    // Nothing at all.
    const auto none = layoutOf (0, 0);
    // A zero-sized page yields empty rectangles, not negative sizes.
    EXPECT_TRUE (none.stemPanel.isEmpty());
    EXPECT_TRUE (none.libraryList.isEmpty());
}

TEST (PresetPageLayout, NarrowButtonRowHidesTheHintThenTakesASecondLine)
{
    const std::array<int, 5> text { 90, 110, 90, 75, 90 };
    // The captions plus two 30 px buttons give 515, the natural width of the seven buttons without
    // gaps.
    const int sum = 90 + 110 + 90 + 75 + 90 + 30 + 30;

    // 42 is six 5 px gaps between seven buttons plus the 12 px before the hint, so 687 is exactly
    // enough for one line with the hint.
    const auto wide = StemButtonRow::fit (sum + 130 + 42, text, 130);
    EXPECT_TRUE (wide.hintVisible);
    EXPECT_FALSE (wide.twoLines);
    EXPECT_EQ (wide.widths[1], 110);

    // Room for the buttons and their gaps, not the hint: natural widths, no hint.
    const auto noHint = StemButtonRow::fit (sum + 35, text, 130);
    EXPECT_FALSE (noHint.hintVisible);
    EXPECT_FALSE (noHint.twoLines);
    EXPECT_EQ (noHint.widths[1], 110);

    // Less room: two lines, every caption at its width.
    const auto tight = StemButtonRow::fit (300, text, 130);
    EXPECT_FALSE (tight.hintVisible);
    EXPECT_TRUE (tight.twoLines);
    EXPECT_EQ (tight.widths[1], 110);
    EXPECT_EQ (tight.widths[6], 30);

    // A line too narrow even alone shrinks in proportion, keeping its gaps.
    const auto narrow = StemButtonRow::fit (250, text, 130);
    EXPECT_EQ (narrow.widths[1], 240 * 110 / 290);
    EXPECT_EQ (narrow.widths[4], 90) << "the second line still fits";

    // Placed on a page: 5 px between neighbours on a line, the second line under the first, and
    // the list ends above both.
    const auto page = layoutOf (1100, 720);
    EXPECT_FALSE (page.hintVisible);
    EXPECT_TRUE (page.hint.isEmpty());

    for (size_t i = 1; i < 7; ++i)
    {
        // The button at firstLineCount opens the second line, aligned under the first button and 5
        // px below the first line.
        if (i == StemButtonRow::firstLineCount)
        {
            EXPECT_EQ (page.stemButtons[i].getX(), page.stemButtons[0].getX());
            EXPECT_EQ (page.stemButtons[i].getY(), page.stemButtons[0].getBottom() + 5);
        }
        else
        {
            EXPECT_EQ (page.stemButtons[i].getX(), page.stemButtons[i - 1].getRight() + 5) << i;
            EXPECT_EQ (page.stemButtons[i].getY(), page.stemButtons[i - 1].getY()) << i;
        }

        // No button may cross the panel's 12 px inner right edge, whichever line it sits on.
        EXPECT_LE (page.stemButtons[i].getRight(), page.stemPanel.getRight() - 12) << i;
    }

    EXPECT_EQ (page.listArea.getBottom(), page.stemButtons[0].getY() - 6);
}

TEST (PresetPageLayout, TickScrollBarTakesTheBottomOfTheListArea)
{
    auto l = layoutOf (1360, 860);
    // placeTickScrollBar changes a computed layout in place, so it must be called after compute.
    // With true it takes a 10 px strip from the list area's bottom and trims the list by 13,
    // leaving a 3 px gap.
    l.placeTickScrollBar (true);
    EXPECT_EQ (l.tickScrollBar, l.listArea.withTop (l.listArea.getBottom() - 10));
    EXPECT_EQ (l.stemList, l.listArea.withTrimmedBottom (13));

    // With false the list gets the whole area back and the scroll bar becomes empty, so calling it
    // again undoes the earlier call.
    l.placeTickScrollBar (false);
    EXPECT_EQ (l.stemList, l.listArea);
    EXPECT_TRUE (l.tickScrollBar.isEmpty());
}

// Each panel of the page is a component of its own, which cuts off whatever of its controls
// stands outside it.
TEST (PresetPageLayout, EveryControlLiesWithinItsPanel)
{
    // These sizes cover the sizes tested above plus a large page, and each one is checked with and
    // without the tick scroll bar.
    const std::pair<int, int> sizes[] = { { 1360, 860 }, { 1100, 720 }, { 2560, 1440 }, { 1100, 200 }, { 300, 700 } };

    for (const auto& [width, height] : sizes)
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));

        for (const bool scrollBar : { false, true })
        {
            auto l = layoutOf (width, height);
            l.placeTickScrollBar (scrollBar);

            // An empty control counts as inside its panel, because clipping collapses controls to
            // empty rectangles at any position.
            const auto expectWithin = [] (Rect panel, std::initializer_list<Rect> controls, const char* name)
            {
                for (const auto& control : controls)
                    EXPECT_TRUE (control.isEmpty() || panel.contains (control)) << name << ": " << control.toString() << " outside "
                                                                                 << panel.toString();
            };

            expectWithin (l.projectPanel, { l.projectHeading, l.rowLabels[0], l.rowFields[0], l.rowLabels[4], l.rowFields[4],
                                            l.keywordsLabel, l.pluralToggle }, "project fields");
            expectWithin (l.libraryPanel, { l.libraryHeading, l.libraryList, l.statusLabel, l.libraryButtons[0], l.libraryButtons[8] },
                          "library");
            expectWithin (l.mixPanel, { l.cueLabel, l.cueChoice, l.addMixButton, l.mixHeader }, "mix columns");
            expectWithin (l.listPanel, { l.stemList, l.tickScrollBar, l.stemButtons[0], l.stemButtons[6], l.hint }, "stem list");
            expectWithin (l.editorPanel, { l.auditionStrip, l.editorLabels[0], l.editorFields[2], l.prioritySlider, l.colourButton,
                                           l.sectionPanels[0], l.sectionPanels[1], l.rulesField, l.exclusionsField }, "stem editor");

            // The panels share no pixel; the audition strip stands over the editor's panel.
            const Rect panels[] = { l.projectPanel, l.libraryPanel, l.mixPanel, l.listPanel, l.editorPanel };

            // Every pair of the five panels is checked for overlap. The audition strip is left out
            // of this list because it lies over the editor's panel.
            for (size_t i = 0; i < std::size (panels); ++i)
                for (size_t j = i + 1; j < std::size (panels); ++j)
                    EXPECT_FALSE (panels[i].intersects (panels[j])) << i << " and " << j;
        }
    }
}

TEST (StemListGeometry, RowLayout)
{
    const Rect row (0, 0, 500, 28);

    // With no columns and no cue cell, the name area takes the whole row and every other part is
    // zero wide.
    const auto plain = StemRowLayout::compute (row, 0, 0, false, 116);
    EXPECT_EQ (plain.nameArea, row);
    EXPECT_EQ (plain.auditionCell.getWidth(), 0);
    EXPECT_EQ (plain.tickArea.getWidth(), 0);
    EXPECT_TRUE (plain.columns.empty());

    // With the cue cell, the audition cell takes 22 px, the name area 230, and the tick area the
    // remaining 248 from x 252.
    const auto withCue = StemRowLayout::compute (row, 3, 40, true, 116);
    EXPECT_EQ (withCue.auditionCell, Rect (0, 0, 22, 28));
    EXPECT_EQ (withCue.nameArea, Rect (22, 0, 230, 28));
    EXPECT_EQ (withCue.tickArea, Rect (252, 0, 248, 28));
    ASSERT_EQ (withCue.columns.size(), 3u);
    // Column 2 starts at 252 + 2 × 116 − 40 = 444, which fits columns 116 px wide that are each
    // shifted left by 40.
    EXPECT_EQ (withCue.columns[2], Rect (252 + 232 - 40, 0, 116, 28));

    // The name area splits into a 6 px colour bar inset 3 px top and bottom, the name from x 12,
    // and a 74 px code with an 8 px right margin. The name is 500 − 12 − 8 − 74 = 406 px wide.
    const auto parts = StemNameAreaParts::split (plain.nameArea);
    EXPECT_EQ (parts.colourBar, Rect (0, 3, 6, 22));
    EXPECT_EQ (parts.name, Rect (12, 0, 500 - 12 - 8 - 74, 28));
    EXPECT_EQ (parts.code, Rect (500 - 8 - 74, 0, 74, 28));
    // The rename editor ends 74 px short of the row's right edge, 8 px further right than the name
    // text ends.
    EXPECT_EQ (StemNameAreaParts::renameEditorBounds (plain.nameArea, 28), Rect (12, 0, 500 - 12 - 74, 28));

    // Numbers below 100 are padded to two digits and followed by two spaces. 256 keeps all three
    // digits.
    EXPECT_EQ (stemRowText (3, "Bass"), "03  Bass");
    EXPECT_EQ (stemRowText (256, "Last"), "256  Last");
}

TEST (StemListGeometry, MovesAndDropRows)
{
    // Insertion boundary i lies above row i, so boundary 4 is below row 3. After row 2 is taken
    // out the rows shift up, and it lands at index 3. Both boundaries next to the dragged row give
    // −1, meaning no move.
    const struct { int from, insertion, count, target; } moves[] = {
        { 2, 4, 6, 3 },  // below row 3: lands at index 3
        { 2, 2, 6, -1 }, // either boundary next to itself changes nothing
        { 2, 3, 6, -1 },
        { 2, 0, 6, 0 },
        { 0, 6, 6, 5 },
        { 5, 6, 6, -1 },
        { 6, 0, 6, -1 }, // no such row
        { -1, 0, 6, -1 },
    };

    for (const auto& m : moves)
        EXPECT_EQ (StemMoves::dropTarget (m.from, m.insertion, m.count), m.target) << m.from << " to " << m.insertion;

    // With 28 px rows the boundary switches halfway down a row (13 gives 0, 14 gives 1). The 56 px
    // offset adds two rows, so 14 + 56 = 70 gives 3. The result is clamped to 0 through the count.
    EXPECT_EQ (StemMoves::insertionRowAt (0, 28, 0, 6), 0);
    EXPECT_EQ (StemMoves::insertionRowAt (13, 28, 0, 6), 0);
    EXPECT_EQ (StemMoves::insertionRowAt (14, 28, 0, 6), 1);
    EXPECT_EQ (StemMoves::insertionRowAt (14, 28, 56, 6), 3);
    EXPECT_EQ (StemMoves::insertionRowAt (1000, 28, 0, 6), 6);
    EXPECT_EQ (StemMoves::insertionRowAt (-50, 28, 0, 6), 0);

    // The line sits at boundary × row height, so boundary 3 gives 84. Boundary 10 would give 280
    // and is clamped to 198, 2 px inside the 200 px height.
    EXPECT_EQ (StemMoves::dropLineY (0, 28, 0, 200), 0);
    EXPECT_EQ (StemMoves::dropLineY (3, 28, 0, 200), 84);
    EXPECT_EQ (StemMoves::dropLineY (10, 28, 0, 200), 198);
}

TEST (StemListGeometry, FocusWrapsAndSkipsMembersThatCannotTakeIt)
{
    // Focus wraps at both ends: forward from the last index goes to 0, and backward from 0 goes to
    // the last.
    const auto all = [] (int) { return true; };
    EXPECT_EQ (nextFocusIndex (3, 6, true, all), 4);
    EXPECT_EQ (nextFocusIndex (5, 6, true, all), 0);
    EXPECT_EQ (nextFocusIndex (0, 6, false, all), 5);

    // Indices the predicate rejects are skipped, in either direction.
    const auto notFour = [] (int i) { return i != 4; };
    EXPECT_EQ (nextFocusIndex (3, 6, true, notFour), 5);
    EXPECT_EQ (nextFocusIndex (5, 6, false, notFour), 3);

    // When no other index can take focus, or the count is 1, the current index comes back
    // unchanged, even when it is out of range.
    const auto onlyItself = [] (int i) { return i == 2; };
    EXPECT_EQ (nextFocusIndex (2, 6, true, onlyItself), 2);
    EXPECT_EQ (nextFocusIndex (2, 1, true, all), 2);
}

TEST (PresetPageTexts, LibraryButtonStates)
{
    PresetLibraryEntry builtIn;
    builtIn.isBuiltIn = true;
    PresetLibraryEntry user;

    // A built-in entry can't be saved, renamed or removed. A user entry allows all three. With no
    // entry only saving is offered.
    const struct { const PresetLibraryEntry* entry; bool save, rename, remove; } cases[] = {
        { &builtIn, false, false, false },
        { &user, true, true, true },
        { nullptr, true, false, false },
    };

    for (const auto& c : cases)
    {
        const auto states = LibraryButtonStates::forEntry (c.entry);
        EXPECT_EQ (states.save, c.save);
        EXPECT_EQ (states.rename, c.rename);
        EXPECT_EQ (states.remove, c.remove);
    }
}

TEST (PresetPageTexts, NameClashesAndRenaming)
{
    StemSchema schema;
    const auto bassId = schema.addStem (stemNamed ("Bass")).id;
    const auto voxId = schema.addStem (stemNamed ("LeadVox")).id;
    const auto padId = schema.addStem (stemNamed ("Pads", "Synth Pads")).id;

    // Leading spaces and letter case are ignored, so " bass" matches stem 01 "Bass". The third
    // argument is the stem being renamed, here the pads.
    const auto same = NameClash::find (schema, " bass", padId);
    EXPECT_EQ (same.kind, NameClash::Kind::same);
    EXPECT_EQ (same.title, "That name is already taken");
    EXPECT_EQ (same.message, "Stem 01 is already called 'Bass'.\n\nBoth would be written as 'Bass', so they would produce the same "
                             "file name and the second would overwrite the first.\n\nUse the name anyway?");

    // Renaming a stem to its own name in other letter case clashes with nobody.
    EXPECT_EQ (NameClash::find (schema, "BASS", bassId).kind, NameClash::Kind::none);

    // The file-name token counts as a name.
    EXPECT_EQ (NameClash::find (schema, "synth pads", bassId).kind, NameClash::Kind::same);

    // Names that differ only in spacing give a separate "similar" kind with its own question,
    // because both files would still be written.
    const auto similar = NameClash::find (schema, "Lead Vox", padId);
    EXPECT_EQ (similar.kind, NameClash::Kind::similar);
    EXPECT_EQ (similar.title, "Another stem is nearly called that");
    EXPECT_EQ (similar.message, "Stem 02 is called 'LeadVox', which is the same name apart from spacing.\n\nThese are two different "
                                "stems and both will be written, as 'LeadVox' and 'Lead Vox'.\n\nIs that what you want?");
    EXPECT_EQ (NameClash::find (schema, "Lead Vox", voxId).kind, NameClash::Kind::none);

    // The token follows the name only when it was written exactly as the name.
    const struct { const char* name; const char* token; const char* newToken; } renames[] = {
        { "Bass", "Bass", "Low End" },
        { "Bass", "", "" },
        { "Bass", "bass", "bass" },
        { "Bass", "BS", "BS" },
    };

    for (const auto& r : renames)
    {
        auto stem = stemNamed (r.name, r.token);
        renameStem (stem, "Low End");
        EXPECT_EQ (stem.displayName, "Low End");
        EXPECT_EQ (stem.fileNameToken, r.newToken) << r.token;
    }
}

TEST (PresetPageTexts, QuestionsAndFileNames)
{
    StemSchema schema;
    const auto a = schema.addStem (stemNamed ("Drums")).id;
    const auto b = schema.addStem (stemNamed ("Bass")).id;

    // An unknown id gives an empty name for one stem. With several ids the count includes unknown
    // ones while the list names only the stems that were found.
    EXPECT_EQ (PresetPageTexts::deleteStemsTitle (schema, { a }), "Delete the stem 'Drums'?");
    EXPECT_EQ (PresetPageTexts::deleteStemsTitle (schema, { "gone" }), "Delete the stem ''?");
    EXPECT_EQ (PresetPageTexts::deleteStemsTitle (schema, { a, "gone", b }), "Delete 3 stems?  Drums, Bass");
    EXPECT_EQ (PresetPageTexts::deleteStemsMessage (1), "Any track assigned to it becomes unassigned.");
    EXPECT_EQ (PresetPageTexts::deleteStemsMessage (3), "Any track assigned to them becomes unassigned.");
    EXPECT_TRUE (PresetPageTexts::deleteAllStemsMessage (1).startsWith ("This removes all 1 stems from this preset,"));
    EXPECT_EQ (PresetPageTexts::deleteMenuItem (1), "Delete");
    EXPECT_EQ (PresetPageTexts::deleteMenuItem (3), "Delete 3 stems");

    EXPECT_EQ (PresetPageTexts::statusText (true), "Unsaved changes in this session");
    EXPECT_EQ (PresetPageTexts::statusText (false), "");

    // "/" and ":" become "-". A name that is nothing but spaces and dots falls back to "preset".
    EXPECT_EQ (PresetPageTexts::exportFileName ("My Publisher"), "My Publisher.dunmoor.json");
    EXPECT_EQ (PresetPageTexts::exportFileName ("Film/TV: Main"), "Film-TV- Main.dunmoor.json");
    EXPECT_EQ (PresetPageTexts::exportFileName ("  ..  "), "preset.dunmoor.json");
}

// Selecting a stem used to commit whatever the fields held: notes vanished, a priority of 500
// became 100, and a rule's mode could flip.
TEST (StemFieldEdits, UntouchedFieldsNeverRewriteTheStem)
{
    // Applying unchanged texts must return false and leave every stem of the built-in example
    // exactly equal, field by field.
    const auto example = makeHybridOrchestraExamplePreset();

    for (const auto& original : example.schema.stems)
    {
        auto stem = original;
        const auto shown = StemFieldTexts::of (stem);
        EXPECT_FALSE (applyStemFieldEdits (stem, shown, shown)) << stem.displayName;
        EXPECT_EQ (stem, original) << stem.displayName;
    }

    auto stem = example.schema.stems[0];
    stem.priority = 500;
    const auto shown = StemFieldTexts::of (stem);
    // The shown priority is limited to 100 while the stem stores 500. Because the priority text
    // was not edited, the stored 500 survives a name edit.
    EXPECT_EQ (shown.priority, 100);

    auto typed = shown;
    typed.name = "Renamed  ";
    EXPECT_TRUE (applyStemFieldEdits (stem, shown, typed));
    EXPECT_EQ (stem.displayName, "Renamed");
    EXPECT_EQ (stem.priority, 500);

    // Changing the rules keeps the notes of the rules that still read the same.
    const auto it = std::find_if (example.schema.stems.begin(), example.schema.stems.end(), [] (const Stem& s)
                                  { return std::any_of (s.rules.begin(), s.rules.end(), [] (const KeywordRule& r) { return r.note.isNotEmpty(); }); });
    ASSERT_NE (it, example.schema.stems.end());
    auto noted = *it;
    const auto notedShown = StemFieldTexts::of (noted);
    auto moreRules = notedShown;
    // Appending to the rules text adds one rule at the end. Rules that still read the same compare
    // equal to the originals, notes included.
    moreRules.rules << ", waterphone";
    EXPECT_TRUE (applyStemFieldEdits (noted, notedShown, moreRules));
    ASSERT_EQ (noted.rules.size(), it->rules.size() + 1);

    for (size_t i = 0; i < it->rules.size(); ++i)
        EXPECT_EQ (noted.rules[i], it->rules[i]);

    EXPECT_EQ (noted.rules.back().pattern, "waterphone");
}

TEST (StemFieldEdits, EachFieldIsReadBackAsStored)
{
    Stem stem;
    stem.displayName = "Bass";
    stem.shortCode = "BS";
    const auto shown = StemFieldTexts::of (stem);

    // Each case edits one field of a copy of the shown texts and applies it to a fresh copy of the
    // stem. The result flag says whether the stem changed.
    const struct { const char* what; std::function<void (StemFieldTexts&)> edit; std::function<bool (const Stem&)> check; bool changed; } cases[] = {
        { "blank name keeps the old one", [] (StemFieldTexts& t) { t.name = "   "; }, [] (const Stem& s) { return s.displayName == "Bass"; }, false },
        { "same name with spaces", [] (StemFieldTexts& t) { t.name = " Bass "; }, [] (const Stem& s) { return s.displayName == "Bass"; }, false },
        { "code trimmed", [] (StemFieldTexts& t) { t.shortCode = " BSS "; }, [] (const Stem& s) { return s.shortCode == "BSS"; }, true },
        { "code cleared", [] (StemFieldTexts& t) { t.shortCode = ""; }, [] (const Stem& s) { return s.shortCode.isEmpty(); }, true },
        { "token", [] (StemFieldTexts& t) { t.token = "Low"; }, [] (const Stem& s) { return s.fileNameToken == "Low"; }, true },
        { "priority", [] (StemFieldTexts& t) { t.priority = -7; }, [] (const Stem& s) { return s.priority == -7; }, true },
        { "rules", [] (StemFieldTexts& t) { t.rules = "bass\nsub @5, bass synth !pad"; },
          [] (const Stem& s) { return s.rules.size() == 3 && s.rules[1].priority == 5 && s.rules[2].mode == MatchMode::phrase && s.rules[2].excludes == juce::StringArray ("pad"); }, true },
        { "empty exclusion entries", [] (StemFieldTexts& t) { t.exclusions = "choir,, vox ,"; }, [] (const Stem& s) { return s.excludeKeywords == juce::StringArray ("choir", "vox"); }, true },
        { "an exclusion twice", [] (StemFieldTexts& t) { t.exclusions = "vox, vox"; }, [] (const Stem& s) { return s.excludeKeywords == juce::StringArray ("vox", "vox"); }, true },
        { "line breaks", [] (StemFieldTexts& t) { t.exclusions = "a\r\nb\rc\nd"; }, [] (const Stem& s) { return s.excludeKeywords == juce::StringArray ("a", "b", "c", "d"); }, true },
        { "only separators", [] (StemFieldTexts& t) { t.exclusions = " , \n"; }, [] (const Stem& s) { return s.excludeKeywords.isEmpty(); }, false },
    };

    for (const auto& c : cases)
    {
        auto edited = stem;
        auto now = shown;
        c.edit (now);
        EXPECT_EQ (applyStemFieldEdits (edited, shown, now), c.changed) << c.what;
        EXPECT_TRUE (c.check (edited)) << c.what;
    }

    // Reader limits: 256 exclusions of at most 4096 characters.
    juce::StringArray many;

    for (int i = 0; i < 300; ++i)
        many.add ("w" + juce::String (i));

    // Parsing stops at 256 exclusions, and each one is cut to 4096 characters.
    EXPECT_EQ (parseExclusionText (many.joinIntoString (",")).size(), 256);
    EXPECT_EQ (parseExclusionText (juce::String::repeatedString ("x", 5000))[0].length(), 4096);
}

// A project field focused while another preset was loaded used to write all four of its stale
// values into the new preset when it lost the focus.
TEST (StemFieldEdits, ProjectFieldsWriteOnlyWhatWasTyped)
{
    // Aggregate order is publisher, project, cue, composer, version, as the checks on the loaded
    // preset show.
    PresetMetadata old { "Old Pub", "OLD", {}, "Old Composer", "v1" };
    const auto shown = ProjectFieldTexts::of (old);

    PresetMetadata loaded { "New Pub", "NEW", "cue", "New Composer", "v9" };
    auto typed = shown;
    typed.publisher = "  Typed Pub ";
    // Only fields whose typed text differs from the shown text are written, and they are trimmed.
    // The other four keep the newly loaded values rather than the stale shown ones.
    EXPECT_TRUE (applyProjectFieldEdits (loaded, shown, typed));
    EXPECT_EQ (loaded.publisher, "Typed Pub");
    EXPECT_EQ (loaded.project, "NEW");
    EXPECT_EQ (loaded.composer, "New Composer");
    EXPECT_EQ (loaded.version, "v9");
    EXPECT_EQ (loaded.cue, "cue");

    auto same = old;
    EXPECT_FALSE (applyProjectFieldEdits (same, shown, shown));
    auto spaced = shown;
    spaced.version = " v1 ";
    // A difference only in surrounding spaces does not count as typing, so nothing is written.
    EXPECT_FALSE (applyProjectFieldEdits (same, shown, spaced));
}

// A full library left the rest of its files out without a word, and files sharing an id were
// listed twice with nothing to tell them apart or say why.
// Files named alike are marked in the field they are named after, and said once with a name
// that clashes with the same stem.
TEST (StemFieldEdits, ClashesAreMarkedInTheFieldThatMakesThem)
{
    Preset preset;
    auto strings = stemNamed ("Strings", "Violins");
    strings.id = "s";
    strings.shortCode = "STR";
    // The one existing stem has id "s", name "Strings", token "Violins" and code "STR". The typed
    // stem uses id "t", so it is never taken for the existing stem.
    preset.schema.stems = { strings };

    struct Case
    {
        Stem typed;
        bool name, code, token;
        const char* note;
    };

    auto typed = [] (const char* name, const char* token)
    {
        auto stem = stemNamed (name, token);
        stem.id = "t";
        return stem;
    };

    // A name equal to the other stem's token marks the name field with the file-name note. A token
    // differing only in case still marks the token. A distinct name with an empty token marks
    // nothing.
    const Case cases[] {
        { typed ("Violins", ""), true, false, false, "File names used by 'Strings'" },
        { typed ("Strings", "Strings"), true, false, false, "Name used by 'Strings'" },
        { typed ("Cellos", "violins"), false, false, true, "Token used by 'Strings'" },
        { typed ("Cellos", ""), false, false, false, "" },
    };

    for (const auto& c : cases)
    {
        const auto marks = markStemClashes (preset, c.typed);
        EXPECT_EQ (marks.name, c.name) << c.typed.displayName;
        EXPECT_EQ (marks.shortCode, c.code) << c.typed.displayName;
        EXPECT_EQ (marks.token, c.token) << c.typed.displayName;
        EXPECT_EQ (marks.note, c.note) << c.typed.displayName;
    }

    // With the same name the files are named alike too: one sentence says it.
    preset.schema.stems[0].fileNameToken = {};
    const auto both = markStemClashes (preset, typed ("strings", ""));
    EXPECT_TRUE (both.name);
    EXPECT_EQ (both.note, "Name used by 'Strings'");
}

TEST (LibraryNotes, TellWhatTheLibraryLeftOutAndWhatItListsApart)
{
    const juce::File publisher ("/lib/Publisher Presets"), project ("/lib/Project Presets");
    // Every entry's file lies in the publisher folder. idInFile holds the id stored in a copy's
    // file, which here names another entry's id.
    const auto entry = [&publisher] (const juce::String& name, const juce::String& fileName, const juce::String& id,
                                     const juce::String& idInFile = {}, bool builtIn = false)
    {
        PresetLibraryEntry e;
        e.id = id;
        e.name = name;
        e.isBuiltIn = builtIn;
        e.file = publisher.getChildFile (fileName);
        e.idInFile = idInFile;
        return e;
    };

    std::vector<PresetLibraryEntry> entries { entry ("Example", "Example.dunmoor.json", "builtin-x", {}, true),
                                              entry ("Example", "Example (copy).dunmoor.json", "own-1", "builtin-x"),
                                              entry ("Score", "Score.dunmoor.json", "score"),
                                              entry ("Score", "Score (copy).dunmoor.json", "own-2", "score") };

    // With no copies and no unread files the summary is empty.
    EXPECT_TRUE (LibraryNotes::describe ({ entries[0], entries[2] }, {}).summary.isEmpty());

    // Copies are found by idInFile. A built-in original is named by its preset name, and a user
    // original by its file name. The folder points to where the copies lie.
    const auto copies = LibraryNotes::describe (entries, {});
    EXPECT_EQ (copies.summary, "2 files share an id");
    EXPECT_EQ (copies.title, "Some preset files share an id");
    EXPECT_EQ (copies.folder, publisher);
    EXPECT_TRUE (copies.message.endsWith ("\n\n- 'Example (copy).dunmoor.json' holds the id of the built-in preset 'Example'"
                                          "\n- 'Score (copy).dunmoor.json' holds the id of 'Score.dunmoor.json'")) << copies.message;

    // Unread counts add up to 910, and the folder points to the first unread folder. A folder with
    // many files names the first unread file, while a single file is named alone.
    const std::vector<PresetFilesNotRead> notRead { { publisher, 909, "Publisher 4093.dunmoor.json" }, { project, 1, "Mine.dunmoor.json" } };
    const auto full = LibraryNotes::describe (entries, notRead);
    EXPECT_EQ (full.summary, "910 files not read");
    EXPECT_EQ (full.title, "Some preset files were not read");
    EXPECT_EQ (full.folder, publisher);
    // The limit is written with a thousands separator. The unread part comes first, and the copies
    // message is appended after it.
    EXPECT_TRUE (full.message.startsWith ("The library lists at most 4,096 presets, so 910 files were not read:\n"
                                          "\n- 909 files in /lib/Publisher Presets, from 'Publisher 4093.dunmoor.json' on, by name"
                                          "\n- 'Mine.dunmoor.json' in /lib/Project Presets\n\n")) << full.message;
    EXPECT_TRUE (full.message.endsWith (copies.message));

    // Rows: a copy is marked, and its tooltip says whose id it holds; any other row names its file.
    EXPECT_EQ (LibraryNotes::rowTag (entries[0]), "built-in");
    EXPECT_EQ (LibraryNotes::rowTag (entries[1]), "copy");
    EXPECT_EQ (LibraryNotes::rowTag (entries[2]), "publisher");
    EXPECT_TRUE (LibraryNotes::rowTooltip (entries[3], entries).startsWith ("'Score (copy).dunmoor.json' holds the id of 'Score.dunmoor.json', so"));
    EXPECT_EQ (LibraryNotes::rowTooltip (entries[2], entries), "/lib/Publisher Presets/Score.dunmoor.json");

    // Many copies: the first ones are named.
    for (int i = 0; i < LibraryNotes::maxFilesNamed; ++i)
        entries.push_back (entry ("Score", "Score " + juce::String (i) + ".json", "own-x" + juce::String (i), "score"));

    // After maxFilesNamed more copies there are maxFilesNamed + 2 in all. Only maxFilesNamed are
    // named, and the last line counts the two that are left over.
    EXPECT_TRUE (LibraryNotes::describe (entries, {}).message.endsWith ("\n- and 2 files more"));
}

} // namespace dunmoor::ui
