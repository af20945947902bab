#include <gtest/gtest.h>

#include "ui/UiTestSupport.h"
#include "ui/look/BoxPlacement.h"

// Last, for the display's macros.
#include "ui/DisplayClient.h"

namespace dunmoor::ui
{
namespace
{

TEST (BoxPlacement, ABoxOpensOverItsWindowAndWholeOnTheUserArea)
{
    using R = juce::Rectangle<int>;
    const R area (0, 30, 1333, 803); // a panel above, at 120 % of 1600 x 1000

    struct Case
    {
        const char* what;
        R window;
        int width, height;
        R expected;
    };

    const Case cases[] = {
        { "centred over the window", { 100, 100, 1000, 600 }, 400, 200, { 400, 300, 400, 200 } },
        // The alert that opened 13 px past the left edge: a window at the edge, a wide box.
        { "moved in from the left", { 0, 40, 300, 700 }, 762, 264, { 0, 258, 762, 264 } },
        { "moved in from the right", { 1100, 100, 400, 600 }, 600, 200, { 733, 300, 600, 200 } },
        { "moved up from the bottom", { 100, 600, 1000, 400 }, 400, 500, { 400, 333, 400, 500 } },
        { "kept below the panel", { 100, 0, 1000, 100 }, 400, 200, { 400, 30, 400, 200 } },
        { "larger than the area: its top left on it", { 100, 100, 1000, 600 }, 1500, 900, { 0, 30, 1500, 900 } },
        { "no window: centred on the area", {}, 400, 200, { 466, 331, 400, 200 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (placeBoxOver (c.window, area, c.width, c.height).toString(), c.expected.toString()) << c.what;
}

// A window manager took a new box into a frame at the screen's corner, so the box read its place
// there, and then moved the frame over the window without a word: the box went on believing it
// stood at the corner, and its next change of size moved it there for real ("Clear the track
// list?" and "No audio output" opened at the corner now and then).
TEST (BoxPlacement, ABoxFramedAtTheCornerAndMovedUnannouncedLearnsWhereItReallyIs)
{
    testing::DisplayClient display;
    ASSERT_TRUE (display.isOpen());

    juce::DocumentWindow window ("Brackenfold", juce::Colours::black, 0, true);
    window.setBounds (100, 100, 900, 600);
    window.setVisible (true);

    juce::AlertWindow box ("Clear the track list?", "This removes every track of the session.", juce::MessageBoxIconType::QuestionIcon);
    box.setSize (400, 160);
    box.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    placeOverItsWindow (box, &window);
    box.setVisible (true);
    const auto placed = box.getScreenPosition();
    const auto boxWindow = testing::DisplayClient::windowOf (box);
    ASSERT_TRUE (testing::pumpUntil ([&] { return display.isViewable (boxWindow); }));

    const auto frame = display.makeFrame ({ 0, 0, box.getWidth(), box.getHeight() });
    display.reparent (boxWindow, frame, {});
    ASSERT_TRUE (testing::pumpUntil ([&] { return box.getScreenPosition() == juce::Point<int>(); })) << "the box never read the corner";

    display.move (frame, placed);
    EXPECT_TRUE (testing::pumpUntil ([&] { return box.getScreenPosition() == placed; })) << box.getScreenPosition().toString();

    box.setVisible (false);
    box.removeFromDesktop();
    display.destroy (frame);
}

} // namespace
} // namespace dunmoor::ui
