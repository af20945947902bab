/*
 * Checks several small widgets by measuring their layout, text and colours, and by sampling pixels
 * of images painted off screen. The TextBlock tests cover its ideal height, per-line shortening
 * with a tooltip, and a colour that follows the palette. TransportButton is checked for its name
 * and tooltip, which follow the playing state, and for where it puts its symbol. The icons of
 * MagnifierButton, RowHeightButton and ArrowStepButton are checked at chosen pixels, and the
 * StepperSlider test covers where its value box and step buttons sit. Most pixel checks compare
 * perceived brightness against thresholds rather than exact colours.
 */
#include "ui/UiTestSupport.h"
#include "ui/look/Theme.h"
#include "ui/widgets/ArrowStepButton.h"
#include "ui/widgets/MagnifierButton.h"
#include "ui/widgets/RowHeightButton.h"
#include "ui/widgets/StepperSlider.h"
#include "ui/look/ShortenedText.h"
#include "ui/widgets/TextBlock.h"
#include "ui/widgets/TransportButton.h"

namespace dunmoor::ui
{
namespace
{

// Perceived brightness from 0 to 1 lets a check tell a lit stroke from the background without
// depending on the palette's exact colours.
float brightness (juce::Colour c) { return c.getPerceivedBrightness(); }

TEST (TextBlock, IdealHeightCountsLinesWithAMinimum)
{
    TextBlock block;
    // The expectations below take the font height rounded up per line, plus 2, as the block's
    // ideal height.
    const auto lineHeight = (int) std::ceil (fontMono12().getHeight());

    // The argument is a minimum line count, so an empty text still asks for 4 lines.
    EXPECT_EQ (block.getIdealHeight (4), 4 * lineHeight + 2) << "an empty text counts no lines";
    block.setText ("first\nsecond");
    EXPECT_EQ (block.getIdealHeight (4), 4 * lineHeight + 2);
    // With a minimum of 1, the two real lines decide the height.
    EXPECT_EQ (block.getIdealHeight (1), 2 * lineHeight + 2);

    block.setLineSpacing (1.5f);
    block.setText ("a\nb\nc\nd\ne\nf");
    // Spacing multiplies the font height before rounding up: six lines of ceil(1.5 × height), plus
    // 2.
    EXPECT_EQ (block.getIdealHeight (4), 6 * (int) std::ceil (fontMono12().getHeight() * 1.5f) + 2);

    {
        bool self = true, children = true;
        // Both outputs start true, so false proves the call wrote them: the block lets clicks
        // through to what lies under it.
        block.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
    }

    // Sized to its ideal height for 4 lines before the snapshot is saved.
    block.setSize (300, block.getIdealHeight (4));
    block.setTextColour (&Palette::textSecondary);
    testing::saveSnapshot (block, "text-block");
}

// A note of the naming preview, indented by two spaces, was measured without them: one that
// fitted but for its indent ran past the block's edge, cut by the drawing ("PubCode" read
// "Pu..."), with no tooltip to read it whole in.
TEST (TextBlock, AnIndentedLineFitsTheRoomItsSpacesLeave)
{
    TextBlock block;
    // Every line is allowed to be shortened at its end.
    block.setShortening ([] (const juce::String&) { return Shortening::atEnd; });
    const juce::String note ("  shortened to 108 characters: 'BigRoomBeforeDawn' was left out of PubCode");
    const auto font = block.getFont();
    // The width is the note's measured width plus 2, yet the test expects the note to be shortened
    // at that width while the short second line stays whole.
    block.setSize ((int) std::ceil (measureLineWidth (font, note)) + 2, 20);
    block.setText (note + "\nHarbour_1M01_01_Strings.wav");

    const auto painted = block.getPaintedTexts();
    ASSERT_EQ (painted.size(), 2u);
    EXPECT_TRUE (painted[0].text.startsWith ("  shortened to 108")) << painted[0].text;
    EXPECT_TRUE (painted[0].text.endsWithChar (shorteningMark)) << painted[0].text;
    // Whatever the shortening keeps must fit the block's width when measured with the block's own
    // font.
    EXPECT_LE (font.getStringWidthFloat (painted[0].text), (float) block.getWidth());
    // The tooltip carries the whole note, indent included, so the cut text can still be read.
    EXPECT_EQ (painted[0].tooltip, note);
    EXPECT_EQ (painted[1].text, "Harbour_1M01_01_Strings.wav") << "a line that fits stays whole";
    EXPECT_TRUE (painted[1].tooltip.isEmpty());
}

// A text block built before the stored palette was applied kept the Default text colour.
TEST (TextBlock, TextFollowsThePaletteEntryItIsGiven)
{
    TextBlock block;
    // A new block starts on the current palette's primary text colour.
    EXPECT_EQ (block.getTextColour(), currentPalette().textPrimary);

    auto custom = defaultPalette();
    custom.textPrimary = juce::Colour (0xffffe000);
    custom.bad = juce::Colour (0xffff2020);
    // The block is not told about the change; it picks up the new colour because it follows the
    // palette entry rather than a copied colour.
    applyPalette (custom);
    EXPECT_EQ (block.getTextColour(), custom.textPrimary);

    // Passes a pointer to a Palette member, so the block follows that entry through later palette
    // changes.
    block.setTextColour (&Palette::bad);
    EXPECT_EQ (block.getTextColour(), custom.bad);
    // Restoring the default palette also keeps later tests on default colours.
    applyPalette (defaultPalette());
    EXPECT_EQ (block.getTextColour(), defaultPalette().bad);

    // The colour overload fixes the colour, so palette changes no longer affect it.
    block.setTextColour (juce::Colour (0xff00ff00));
    EXPECT_EQ (block.getTextColour(), juce::Colour (0xff00ff00)) << "a fixed colour stays";
}

TEST (TransportButton, TooltipFollowsPlayingOnlyWhenItChanges)
{
    TransportButton unlabelled;
    EXPECT_EQ (unlabelled.getName(), "Play");
    EXPECT_EQ (unlabelled.getTooltip(), "Play. Press it again while it is playing to stop.");

    // The tooltip is rewritten only when the playing state changes, so the longer first tooltip
    // survives a call with the same state.
    unlabelled.setPlaying (false); // unchanged: the first tooltip stays
    EXPECT_EQ (unlabelled.getTooltip(), "Play. Press it again while it is playing to stop.");
    unlabelled.setPlaying (true);
    EXPECT_EQ (unlabelled.getTooltip(), "Stop");
    unlabelled.setPlaying (false);
    EXPECT_EQ (unlabelled.getTooltip(), "Play");

    TransportButton labelled ("Play mix");
    EXPECT_EQ (labelled.getName(), "Play mix");
    EXPECT_EQ (labelled.getTitle(), "Play mix");

    // Without a label the symbol is centred; with one it sits at the left.
    unlabelled.setSize (40, 30);
    labelled.setSize (140, 30);
    // In the 40 px button the centre column x = 20 should be lit and x = 8 dark. In the 140 px
    // labelled one the symbol is expected near x = 14.
    const auto centred = testing::paintToImage (unlabelled);
    const auto left = testing::paintToImage (labelled);
    const auto primary = currentPalette().textPrimary;
    EXPECT_GT (brightness (centred.getPixelAt (20, 15)), 0.7f);
    EXPECT_LT (brightness (centred.getPixelAt (8, 15)), 0.3f);
    EXPECT_GT (brightness (left.getPixelAt (14, 15)), 0.7f);
    // At that pixel the colour must be exactly the palette's primary text colour, not only bright.
    EXPECT_EQ (left.getPixelAt (14, 15), primary);

    labelled.setPlaying (true);
    labelled.setSize (140, 30);
    testing::saveSnapshot (labelled, "transport-button-playing");
    // Loading can be set while playing, and isLoading reports it.
    labelled.setLoading (true);
    EXPECT_TRUE (labelled.isLoading());
}

TEST (IconButtons, MagnifierKindsAndDisabledColour)
{
    // In a 30 x 30 button the lens centre is at (13.5, 13.5) with a radius of 7.28.
    const auto paintKind = [] (int kind, bool enabled)
    {
        MagnifierButton button ("zoom", kind);
        button.setSize (30, 30);
        button.setEnabled (enabled);
        return testing::paintToImage (button);
    };

    const auto plus = paintKind (MagnifierButton::zoomIn, true);
    const auto minus = paintKind (MagnifierButton::zoomOut, true);
    const auto lens = paintKind (MagnifierButton::wholeView, true);

    // Both points lie well inside the 7.28 radius, away from the lens ring, so only a plus or
    // minus stroke can light them.
    const auto stroke = juce::Point<int> (11, 13); // on the horizontal stroke, left of the centre
    const auto upright = juce::Point<int> (13, 11); // on the vertical stroke, above the centre

    EXPECT_GT (brightness (plus.getPixelAt (stroke.x, stroke.y)), 0.5f);
    EXPECT_GT (brightness (plus.getPixelAt (upright.x, upright.y)), 0.5f);
    EXPECT_GT (brightness (minus.getPixelAt (stroke.x, stroke.y)), 0.5f);
    // The minus sign has no vertical stroke, and the whole-view lens has neither stroke.
    EXPECT_LT (brightness (minus.getPixelAt (upright.x, upright.y)), 0.2f);
    EXPECT_LT (brightness (lens.getPixelAt (stroke.x, stroke.y)), 0.2f);
    EXPECT_LT (brightness (lens.getPixelAt (upright.x, upright.y)), 0.2f);

    // Disabled: the same icon, in the dimmer disabled text colour.
    const auto disabled = paintKind (MagnifierButton::zoomIn, false);
    // Disabled must be clearly dimmer, by more than 0.2, yet still above 0.2, so the icon is still
    // drawn.
    EXPECT_LT (brightness (disabled.getPixelAt (stroke.x, stroke.y)), brightness (plus.getPixelAt (stroke.x, stroke.y)) - 0.2f);
    EXPECT_GT (brightness (disabled.getPixelAt (stroke.x, stroke.y)), 0.2f);
}

TEST (IconButtons, RowHeightArrowsPointApartOrTogether)
{
    const auto paintKind = [] (int kind)
    {
        RowHeightButton button ("rows", kind);
        button.setSize (42, 42);
        return testing::paintToImage (button);
    };

    // Inner 40 x 40 from (1, 1): centre (21, 21), s = 12. The taller shaft reaches 7.4 from the
    // centre and its heads go 4 further; the shorter shaft reaches only 1.9.
    const auto taller = paintKind (RowHeightButton::taller);
    const auto shorter = paintKind (RowHeightButton::shorter);

    // (21, 13) lies about 8 above the centre. That is past the taller shaft's 7.4 but within its
    // heads, and far past the shorter shaft's 1.9.
    EXPECT_GT (brightness (taller.getPixelAt (21, 13)), 0.5f);
    EXPECT_LT (brightness (shorter.getPixelAt (21, 13)), 0.5f);
    // Both kinds draw the top bar, so only the arrow shafts and heads tell them apart.
    EXPECT_GT (brightness (taller.getPixelAt (16, 9)), 0.5f) << "the top bar";
    EXPECT_GT (brightness (shorter.getPixelAt (16, 9)), 0.5f) << "the top bar";
}

TEST (IconButtons, StepArrowsPointUpOrDown)
{
    const auto paintArrow = [] (bool up)
    {
        ArrowStepButton button (up);
        button.setSize (30, 30);
        return testing::paintToImage (button);
    };

    // The triangle, 11 x 7 about the centre (15, 15): wide where its base is, a point at its tip.
    const auto up = paintArrow (true);
    const auto down = paintArrow (false);
    // At x = 11, four left of centre and within the 5.5 half-width of the base, the row on the
    // base side is lit and the row on the tip side is not.
    EXPECT_GT (brightness (up.getPixelAt (11, 17)), brightness (up.getPixelAt (11, 13)) + 0.2f) << "base below";
    EXPECT_GT (brightness (down.getPixelAt (11, 13)), brightness (down.getPixelAt (11, 17)) + 0.2f) << "base above";
}

TEST (StepperSlider, StepButtonsSideBySideRightOfTheValue)
{
    StepperSlider slider;
    slider.setRange (-100.0, 100.0, 1.0);
    slider.setSize (111, 26);

    std::vector<juce::Component*> buttons;
    juce::Component* valueBox = nullptr;

    // The value box is found as the one Label child and the step buttons as the Button children,
    // so the test does not depend on child order.
    for (auto* child : slider.getChildren())
    {
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            buttons.push_back (child);
        else if (dynamic_cast<juce::Label*> (child) != nullptr)
            valueBox = child;
    }

    ASSERT_EQ (buttons.size(), 2u);
    ASSERT_NE (valueBox, nullptr);
    // Sorting by x puts the buttons in left-to-right order for the checks below.
    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });

    // The value box takes the left 54 of the 111 px at full height, and the buttons use what is
    // left to its right.
    EXPECT_EQ (valueBox->getBounds(), juce::Rectangle<int> (0, 0, 54, 26));
    EXPECT_GE (buttons[0]->getX(), valueBox->getRight());
    // The two buttons sit side by side, 2 px apart, on one row of equal height, and neither passes
    // the slider's right edge.
    EXPECT_EQ (buttons[1]->getX(), buttons[0]->getRight() + 2);
    EXPECT_LE (buttons[1]->getRight(), 111);
    // Each button keeps at least 20 px of width.
    EXPECT_GE (buttons[0]->getWidth(), 20);
    EXPECT_EQ (buttons[0]->getY(), buttons[1]->getY());
    EXPECT_EQ (buttons[0]->getHeight(), buttons[1]->getHeight());
}

} // namespace
} // namespace dunmoor::ui
