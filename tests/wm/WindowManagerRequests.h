#pragma once

#include "ui/app/WindowActivation.h"

namespace dunmoor::testing
{

using ui::activateThroughTheWindowManager;

/** Whether the window manager has the first window stacked over the second (on X11, by
    _NET_CLIENT_LIST_STACKING); false when it does not list both. */
bool isStackedOver (juce::ComponentPeer& upper, juce::ComponentPeer& lower);

} // namespace dunmoor::testing
