#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::testing
{

/** Asks the window manager to activate the window, as a click on its title bar or its button in a
    task bar does (on X11, _NET_ACTIVE_WINDOW), without the framework learning of it first. */
void activateThroughTheWindowManager (juce::ComponentPeer& peer);

/** Whether the window manager has the first window stacked over the second (on X11, by
    _NET_CLIENT_LIST_STACKING); false when it does not list both. */
bool isStackedOver (juce::ComponentPeer& upper, juce::ComponentPeer& lower);

} // namespace dunmoor::testing
