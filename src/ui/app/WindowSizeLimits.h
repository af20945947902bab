#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::ui
{

/**
    Hands a window's size limits (its peer's constrainer) to the window manager at once.

    On X11 the framework gives the window manager the constrainer's sizes with the frame the
    window manager reported taken off, and only when the window is moved or resized. A window
    whose limits change while it stands still (a frame reported late, another interface size)
    would keep the old ones until then. Elsewhere it does nothing. Message thread only.
*/
void sendSizeLimitsToWindowManager (juce::ComponentPeer& peer);

} // namespace dunmoor::ui
