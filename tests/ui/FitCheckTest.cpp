#include "ui/FitCheck.h"
#include "ui/UiTestSupport.h"
#include "ui/look/Theme.h"

namespace dunmoor::testing
{
namespace
{
    /** A component that paints one caption where it is told. */
    struct PaintedCaption : juce::Component, ui::PaintsTexts
    {
        juce::String text;
        juce::Rectangle<float> area;

        std::vector<ui::PaintedText> getPaintedTexts() const override { return { { text, area, ui::fontPlain12_5(), juce::Colours::white } }; }
    };

    /** A list's or table's rows: one name per row, painted 8 px in from either side of its cell,
        a name the user gave and so one that may be shortened. */
    struct NamedRows : ui::PaintsCellTexts
    {
        juce::StringArray names;
        juce::String tooltip;

        std::vector<ui::PaintedText> getCellTexts (int row, int, int width, int height) const override
        {
            return { { names[row], { 8.0f, 0.0f, (float) width - 16.0f, (float) height }, ui::fontPlain14_5(), juce::Colours::white,
                       juce::Justification::centredLeft, true } };
        }
    };

    struct NamedTableRows : NamedRows, juce::TableListBoxModel
    {
        int getNumRows() override { return names.size(); }
        void paintRowBackground (juce::Graphics&, int, int, int, bool) override {}
        void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool) override { ui::drawPaintedTexts (g, getCellTexts (row, column, width, height)); }
        juce::String getCellTooltip (int, int) override { return tooltip; }
    };

    struct NamedListRows : NamedRows, juce::ListBoxModel
    {
        int getNumRows() override { return names.size(); }
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool) override { ui::drawPaintedTexts (g, getCellTexts (row, 0, width, height)); }
        juce::String getTooltipForRow (int) override { return tooltip; }
    };
} // namespace

TEST (FitCheck, TextFieldsAndTextsAComponentPaintsNeedRoomForTheirWholeText)
{
    juce::TextEditor field;
    ui::setPlaceholder (field, "sub-folder (optional)");
    PaintedCaption caption;

    struct Case
    {
        const char* what;
        juce::Component& component;
        std::function<void()> setUp;
        const char* finding; // empty: fits
    };

    const Case cases[] {
        { "a hint in a narrow field", field, [&] { field.setBounds (0, 0, 40, 30); }, "hint: \"sub-folder (optional)\" needs" },
        { "a hint with room", field, [&] { field.setBounds (0, 0, 200, 30); }, "" },
        { "a text in a narrow field", field, [&] { field.setText ("Masters/WAV/Stems", false); field.setBounds (0, 0, 60, 30); }, "\"Masters/WAV/Stems\" needs" },
        { "a text with room", field, [&] { field.setBounds (0, 0, 200, 30); }, "" },
        { "a caption in a narrow column", caption, [&] { caption.setBounds (0, 0, 200, 18); caption.text = "Sub-folder"; caption.area = { 0.0f, 0.0f, 25.0f, 18.0f }; }, "\"Sub-folder\" needs" },
        { "a caption with room", caption, [&] { caption.area = { 0.0f, 0.0f, 100.0f, 18.0f }; }, "" },
        { "a caption cut by the component's edge", caption, [&] { caption.area = { 175.0f, 0.0f, 100.0f, 18.0f }; }, "\"Sub-folder\" needs" },
        { "a caption shortened", caption, [&] { caption.text = juce::String ("Sub-f") + juce::String::charToString (ui::shorteningMark); caption.area = { 0.0f, 0.0f, 100.0f, 18.0f }; }, "a caption gets its room" },
    };

    for (const auto& c : cases)
    {
        c.setUp();
        const auto found = FitCheck::toText (FitCheck::check (c.component));

        if (juce::String (c.finding).isEmpty())
            EXPECT_TRUE (found.isEmpty()) << c.what << ": " << found;
        else
            EXPECT_TRUE (found.contains (c.finding)) << c.what << ": " << found;
    }
}

// The cells a table or list paints were never looked at: a cut name in a row further down, out
// of view until the list scrolls, is found too.
TEST (FitCheck, EveryRowOfAListOrTableNeedsRoomForWhatItsCellsPaint)
{
    const juce::String longName ("2M14 The Long Way Round the Harbour_01_Percussion High.wav");
    const auto shortened = ui::shortenToFit (longName, ui::fontPlain14_5(), 180.0f, ui::Shortening::inMiddle);

    NamedTableRows tableRows;
    juce::TableListBox table ({}, &tableRows);
    table.getHeader().addColumn ("File", 1, 200);
    table.setRowHeight (30);
    table.setBounds (0, 0, 300, 60);

    NamedListRows listRows;
    juce::ListBox list ({}, &listRows);
    list.setRowHeight (30);
    list.setBounds (0, 0, 216, 60);

    struct Case
    {
        const char* what;
        juce::Component& component;
        NamedRows& rows;
        juce::StringArray names;
        juce::String tooltip;
        const char* finding; // empty: fits
    };

    const Case cases[] {
        { "short names", table, tableRows, { "01_Violins.wav", "02_Brass.wav" }, {}, "" },
        { "a long name in the third row", table, tableRows, { "01_Violins.wav", "02_Brass.wav", longName }, {}, "row 2 column \"File\" text" },
        { "a shortened name, whole in its tooltip", table, tableRows, { shortened }, longName, "" },
        { "a shortened name without its tooltip", table, tableRows, { shortened }, {}, "without its whole text in a tooltip" },
        { "a long name in a list's row", list, listRows, { "01_Violins.wav", longName }, {}, "row 1 text" },
        { "a shortened name in a list's row, whole in its tooltip", list, listRows, { shortened }, longName, "" },
    };

    for (const auto& c : cases)
    {
        c.rows.names = c.names;
        c.rows.tooltip = c.tooltip;
        table.updateContent();
        list.updateContent();
        const auto found = FitCheck::toText (FitCheck::check (c.component));

        if (juce::String (c.finding).isEmpty())
            EXPECT_TRUE (found.isEmpty()) << c.what << ": " << found;
        else
            EXPECT_TRUE (found.contains (c.finding)) << c.what << ": " << found;
    }
}

// A tree's rows were never looked at: a cut name under a heading, out of view until the tree
// scrolls, is found too, and a name under a closed heading, which does not show, is not.
TEST (FitCheck, EveryOpenRowOfATreeNeedsRoomForWhatItsItemPaints)
{
    struct NamedItem : juce::TreeViewItem, ui::PaintsItemTexts
    {
        NamedItem (juce::String n, juce::String tip) : name (std::move (n)), tooltip (std::move (tip)) {}

        juce::String name, tooltip;

        bool mightContainSubItems() override { return getNumSubItems() > 0; }
        int getItemHeight() const override { return 28; }
        void paintItem (juce::Graphics& g, int width, int height) override { ui::drawPaintedTexts (g, getItemTexts (width, height)); }
        juce::String getTooltip() override { return tooltip; }

        std::vector<ui::PaintedText> getItemTexts (int width, int height) const override
        {
            return { { name, { 8.0f, 0.0f, (float) width - 16.0f, (float) height }, ui::fontPlain14_5(), juce::Colours::white,
                       juce::Justification::centredLeft, true } };
        }
    };

    const juce::String longName ("2M14 The Long Way Round the Harbour_01_Percussion High.wav");
    const auto shortened = ui::shortenToFit (longName, ui::fontPlain14_5(), 140.0f, ui::Shortening::inMiddle);

    struct Case
    {
        const char* what;
        juce::String name;
        juce::String tooltip;
        bool headingOpen;
        const char* finding; // empty: fits
    };

    // The tree is 230 px wide, less its scroll bar and the indents of a row under a heading.
    const Case cases[] {
        { "a short name", "01_Violins.wav", {}, true, "" },
        { "a long name in the last row", longName, {}, true, "row 12 text \"2M14" },
        { "a long name under a closed heading", longName, {}, false, "" },
        { "a shortened name, whole in its tooltip", shortened, longName, true, "" },
        { "a shortened name without its tooltip", shortened, {}, true, "without its whole text in a tooltip" },
    };

    for (const auto& c : cases)
    {
        juce::TreeView tree;
        tree.setIndentSize (18);
        tree.setRootItemVisible (false);
        tree.setBounds (0, 0, 230, 100);

        NamedItem root ("root", {});
        auto* heading = new NamedItem ("Strings", {});
        root.addSubItem (heading);

        for (int i = 0; i < 11; ++i)
            heading->addSubItem (new NamedItem ("0" + juce::String (i) + "_Violins.wav", {}));

        heading->addSubItem (new NamedItem (c.name, c.tooltip));
        heading->setOpen (c.headingOpen);
        tree.setRootItem (&root);

        const auto found = FitCheck::toText (FitCheck::check (tree));
        tree.setRootItem (nullptr);

        if (juce::String (c.finding).isEmpty())
            EXPECT_TRUE (found.isEmpty()) << c.what << ": " << found;
        else
            EXPECT_TRUE (found.contains (c.finding)) << c.what << ": " << found;
    }
}

// A component that shows a tooltip for each text it paints gives a shortened text its whole in
// that tooltip; its own tooltip does not stand in for it.
TEST (FitCheck, AShortenedTextWithATooltipOfItsOwnIsDeliberate)
{
    struct Names : juce::Component, juce::SettableTooltipClient, ui::PaintsTexts
    {
        ui::PaintedText name;
        std::vector<ui::PaintedText> getPaintedTexts() const override { return { name }; }
    };

    const juce::String longName ("2M14 The Long Way Round the Harbour");
    Names names;
    names.setBounds (0, 0, 200, 30);
    names.setTooltip ("Double-click a name to rename it.");
    names.name = { ui::shortenToFit (longName, ui::fontPlain14_5(), 120.0f, ui::Shortening::atEnd), { 0.0f, 0.0f, 120.0f, 30.0f },
                   ui::fontPlain14_5(), juce::Colours::white, juce::Justification::centredLeft, true };

    EXPECT_TRUE (FitCheck::toText (FitCheck::check (names)).contains ("without its whole text in a tooltip"));

    names.name.tooltip = longName;
    EXPECT_TRUE (FitCheck::check (names).empty()) << FitCheck::toText (FitCheck::check (names));
    EXPECT_EQ (ui::tooltipAt (names.getPaintedTexts(), { 60.0f, 15.0f }), longName);
    EXPECT_EQ (ui::tooltipAt (names.getPaintedTexts(), { 160.0f, 15.0f }), juce::String());
}

// A label draws a line too wide for it squeezed, down to its smallest scale, and only past
// that wraps it into the lines its height has or cuts it. A caption its neighbours squeezed out
// to nothing (the Import page's "Search" in a window below its least size) was not reported.
TEST (FitCheck, ALabelFitsOnlyWhenItsTextIsNeitherSqueezedNorCut)
{
    const juce::String headline ("Rendered 10 file(s)  -  stems reconstruct the mix");
    juce::Label label;
    label.setFont (ui::fontBold16());
    label.setText (headline, juce::dontSendNotification);

    struct Case
    {
        const char* what;
        float smallestScale; // 0: the framework's default
        juce::Rectangle<int> bounds;
        const char* finding; // empty: fits
    };

    // The headline needs about 380 px; a label loses 10 px to its border.
    const Case cases[] {
        { "one line a quarter too narrow", 0.0f, { 0, 0, 290, 30 }, "drawn squeezed" },
        { "one line, never squeezed", 1.0f, { 0, 0, 290, 30 }, "cut off" },
        { "two lines, never squeezed", 1.0f, { 0, 0, 290, 44 }, "" },
        { "two lines, squeezed to half rather than wrapped", 0.5f, { 0, 0, 250, 44 }, "drawn squeezed" },
        { "one line with room", 0.0f, { 0, 0, 420, 30 }, "" },
        { "squeezed out by its neighbours", 0.0f, { 0, 0, 0, 30 }, "has no room" },
        { "no height at all", 0.0f, { 0, 0, 420, 0 }, "has no room" },
    };

    for (const auto& c : cases)
    {
        label.setMinimumHorizontalScale (c.smallestScale);
        label.setBounds (c.bounds);
        const auto found = FitCheck::toText (FitCheck::check (label));

        if (juce::String (c.finding).isEmpty())
            EXPECT_TRUE (found.isEmpty()) << c.what << ": " << found;
        else
            EXPECT_TRUE (found.contains (c.finding)) << c.what << ": " << found;
    }

    // Shortened on purpose, with the whole text in its tooltip.
    label.setMinimumHorizontalScale (0.0f);
    label.setBounds (0, 0, 290, 30);
    label.setText (ui::shortenToFit (headline, ui::fontBold16(), 280.0f, ui::Shortening::atEnd), juce::dontSendNotification);
    label.setTooltip (headline);
    EXPECT_TRUE (FitCheck::check (label).empty()) << FitCheck::toText (FitCheck::check (label));
}

} // namespace dunmoor::testing
