#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::ui
{

/**
    Asks the window manager to bring the windows of another program of ours (the desktop's file
    chooser) to the front and give them the keyboard, as a click on them in a task bar does.
    False when the window manager lists none of its windows (none shown yet, or no window manager
    that lists them). Elsewhere than on X11 it does nothing. Message thread only.
*/
bool bringProcessWindowsToFront (int processId);

/** Asks the window manager to activate one of this program's windows, as a click on its title
    bar or its button in a task bar does, without the framework learning of it first. */
void activateThroughTheWindowManager (juce::ComponentPeer& peer);

/** Whether the window the window manager says is active is one of that program's. False where
    it cannot tell. */
bool isProcessWindowActive (int processId);

} // namespace dunmoor::ui
