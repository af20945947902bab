#include "ui/PeerMouse.h"
#include "ui/PrivateDesktop.h"
#include "ui/UiTestSupport.h"
#include "ui/look/WheelNeedsFocus.h"

namespace dunmoor::ui
{
namespace
{

struct Rows final : juce::ListBoxModel
{
    int getNumRows() override { return 40; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
};

/** A page in a viewport with a list of its own half way down, in a window of the test's own. */
struct ScrollingPage
{
    ScrollingPage()
    {
        content.setSize (400, 1500);
        list.setRowHeight (20);
        list.setBounds (0, 600, 400, 200);
        content.addAndMakeVisible (list);
        page.setViewedComponent (&content, false);
        page.setBounds (0, 0, 400, 300);
        window.addAndMakeVisible (page);
        window.setBounds (0, 0, 400, 300);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~ScrollingPage() { window.removeFromDesktop(); }

    /** How far one notch of the wheel scrolls the page. */
    int notch()
    {
        const auto from = page.getViewPositionY();
        EXPECT_TRUE (page.useMouseWheelMoveIfNeeded (testing::mouseEventAt (page, {}, {}), { 0.0f, testing::PeerMouse::notchDown, false, false, false }));
        const auto step = page.getViewPositionY() - from;
        page.setViewPosition (0, from);
        return step;
    }

    /** The page scrolled so that the list's top is two notches below the point. */
    void putListTwoNotchesBelow (juce::Point<float> point)
    {
        page.setViewPosition (0, list.getY() - (int) point.y - 2 * notch() + 2);
    }

    int listScroll() { return list.getViewport()->getViewPositionY(); }

    Rows rows;
    juce::ListBox list { "Rows", &rows };
    juce::Component content;
    juce::Viewport page;
    testing::OnPrivateDesktop<juce::Component> window;
    WheelNeedsFocus rule { window };
    testing::PeerMouse mouse { window };
};

// Scrolling a page that brought a list under the resting pointer went on to scroll the list
// instead: a wheel gesture belongs to what the pointer was over when it began.
TEST (WheelNeedsFocus, AGestureScrollsWhatItBeganOverUntilThePointerMovesOrTheWheelRests)
{
    ScrollingPage p;
    const juce::Point<float> pointer (200.0f, 150.0f);
    const auto notch = p.notch();
    ASSERT_GT (notch, 0);
    p.putListTwoNotchesBelow (pointer);
    p.mouse.moveTo (pointer);

    // The page scrolls the list under the pointer and goes on scrolling past it.
    p.mouse.wheel (testing::PeerMouse::notchDown, 2);
    ASSERT_TRUE (p.mouse.isOver (p.list, pointer));
    const auto arrived = p.page.getViewPositionY();
    p.mouse.wheel (testing::PeerMouse::notchDown, 2);
    EXPECT_EQ (p.page.getViewPositionY(), arrived + 2 * notch);
    EXPECT_EQ (p.listScroll(), 0);

    // Once the pointer has moved, by a pixel even, the wheel begins anew over the list.
    p.page.setViewPosition (0, arrived);
    p.mouse.moveTo (pointer.translated (1.0f, 0.0f));
    p.mouse.wheel (testing::PeerMouse::notchDown);
    EXPECT_GT (p.listScroll(), 0);
    EXPECT_EQ (p.page.getViewPositionY(), arrived);

    // So it does once the wheel has rested, with the pointer where it was.
    p.list.getViewport()->setViewPosition (0, 0);
    p.putListTwoNotchesBelow (pointer);
    p.mouse.moveTo (pointer);
    p.mouse.wheel (testing::PeerMouse::notchDown, 2);
    ASSERT_TRUE (p.mouse.isOver (p.list, pointer));
    const auto rested = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (testing::pumpUntil ([&] { return juce::Time::getMillisecondCounter() - rested > WheelNeedsFocus::restMilliseconds; }));
    p.mouse.wheel (testing::PeerMouse::notchDown);
    EXPECT_GT (p.listScroll(), 0);
    EXPECT_EQ (p.page.getViewPositionY(), arrived);
}

/** A view that zooms when the wheel turns over its lower part and hands it on over its top. */
struct ZoomingView final : juce::Component
{
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        if (e.position.y >= 50.0f)
            ++zooms;
        else
            juce::Component::mouseWheelMove (e, wheel);
    }

    int zooms = 0;
};

// A gesture begun over the part of a view that hands the wheel on went on to zoom it once the
// scroll had brought its zooming part under the pointer; and a wheel turned over another window
// left the gesture's catcher taking the next press at its place.
TEST (WheelNeedsFocus, AGestureKeepsItsStartAndAWheelElsewhereTakesNoPress)
{
    ScrollingPage p;
    ZoomingView view;
    view.setBounds (0, 900, 400, 200);
    p.content.addAndMakeVisible (view);

    const juce::Point<float> pointer (200.0f, 150.0f);
    const auto notch = p.notch();
    p.page.setViewPosition (0, view.getY() - (int) pointer.y + 10); // the pointer 10 px into the view's top
    p.mouse.moveTo (pointer);
    const auto start = p.page.getViewPositionY();

    p.mouse.wheel (testing::PeerMouse::notchDown, 3);
    EXPECT_EQ (view.zooms, 0);
    EXPECT_EQ (p.page.getViewPositionY(), start + 3 * notch);

    // The wheel turns over another window; back here, the press goes where the pointer is.
    testing::OnPrivateDesktop<juce::Component> other;
    other.setBounds (500, 0, 100, 100);
    other.addToDesktop (0);
    other.setVisible (true);
    testing::PeerMouse otherMouse { other };
    otherMouse.moveTo ({ 50.0f, 50.0f });
    otherMouse.wheel (testing::PeerMouse::notchDown);

    juce::ToggleButton button;
    p.window.addAndMakeVisible (button);
    button.setBounds (juce::Rectangle<int> (60, 40).withCentre (pointer.toInt()));
    button.toFront (false);
    p.mouse.click (pointer);
    EXPECT_TRUE (button.getToggleState());
    other.removeFromDesktop();
}

} // namespace
} // namespace dunmoor::ui
