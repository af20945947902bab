#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::ui
{

/**
    Hands a window's size limits (its peer's constrainer) to the window manager at once.

    On X11 the framework gives the window manager the constrainer's sizes (with the frame the
    window manager reported taken off) when the display reports the window moved or resized, and
    drops them whenever it places the window itself. A window whose limits change while it
    stands still (a frame reported late, another interface size), or that the program placed,
    would be without them until the display next reports it. Elsewhere it does nothing. Message
    thread only.
*/
void sendSizeLimitsToWindowManager (juce::ComponentPeer& peer);

} // namespace dunmoor::ui
