#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/UiTestSupport.h"

namespace dunmoor::testing
{

/**
    The mouse as a window's native peer reports it: moves, presses and wheel notches at points
    of the window, routed by the framework to whatever lies there, as a real pointer's are.
    Positions are in the window component's own coordinates.
*/
class PeerMouse
{
public:
    explicit PeerMouse (juce::Component& windowToUse) : window (windowToUse) {}

    /** One notch of a real wheel as the X server reports it, downwards (towards the user). */
    static constexpr float notchDown = -50.0f / 256.0f;

    /** The centre of a component inside the window. */
    juce::Point<float> centreOf (juce::Component& c) const
    {
        return window.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
    }

    /** Whether the point of the window lies on the component. */
    bool isOver (juce::Component& c, juce::Point<float> point) const
    {
        return window.getLocalArea (&c, c.getLocalBounds()).toFloat().contains (point);
    }

    void moveTo (juce::Point<float> point)
    {
        pumpMessages (20); // focus changes reach their listeners asynchronously
        peer().handleMouseEvent (source, point, {}, 0.0f, 0.0f, ++time);
        at = point;
    }

    void click (juce::Point<float> point)
    {
        moveTo (point);
        peer().handleMouseEvent (source, point, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, ++time);
        peer().handleMouseEvent (source, point, {}, 0.0f, 0.0f, ++time);
    }

    /** Wheel steps where the pointer rests, without moving it. */
    void wheel (float deltaY, int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            peer().handleMouseWheel (source, at, ++time, { 0.0f, deltaY, false, false, false });
            pumpMessages (5);
        }
    }

    juce::Point<float> position() const { return at; }

private:
    juce::ComponentPeer& peer() const { return *window.getPeer(); }

    static constexpr auto source = juce::MouseInputSource::InputSourceType::mouse;
    juce::Component& window;
    juce::Point<float> at;
    juce::int64 time = juce::Time::currentTimeMillis();
};

} // namespace dunmoor::testing
