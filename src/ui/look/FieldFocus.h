#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::ui
{

/**
    Makes a text field of a new window (a box that asks for a name or an amount, a chooser's name
    field) the place typing goes: now, when the window already has the keyboard, and whenever the
    window is activated later.

    A window manager shows and activates a new window some time after the program asked for it. A
    field that asks for the keyboard before then gets nothing, and on activation the framework
    gives the keyboard to the window itself, or, for a window that passes it on, to its first
    control in focus order: an alert's OK button, which the framework puts first. Letters typed
    then went nowhere and Return took the proposed text. The field is put first in that order (by
    position among equals) and its window made to pass the keyboard on, so the activation lands
    in the field. Escape and Return still reach the window's buttons and shortcuts. Call it when
    the window has all its controls.
*/
void takeTypingInField (juce::TextEditor& field);

} // namespace dunmoor::ui
