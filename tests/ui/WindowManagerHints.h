#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::testing
{

/** What a window manager does on taking a window: reports the frame it put around it (on X11,
    the window's _NET_FRAME_EXTENTS). The window's peer hears of it by a message. */
void reportFrameAsAWindowManagerWould (juce::ComponentPeer& peer, juce::BorderSize<int> frame);

/** The least size of the window's content the window manager is asked to keep, in the display's
    pixels (on X11, the minimum of WM_NORMAL_HINTS); none when none is asked. */
std::optional<juce::Point<int>> leastSizeGivenToTheWindowManager (juce::ComponentPeer& peer);

} // namespace dunmoor::testing
