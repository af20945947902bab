#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::ui
{

/**
    Makes a text field of a new window (a box that asks for a name or an amount, a chooser's name
    field) the place typing goes: now, when the window already has the keyboard, whenever the
    window is activated later, and before then.

    A window manager shows and activates a new window some time after the program asked for it. A
    field that asks for the keyboard before then gets nothing, and on activation the framework
    gives the keyboard to the window itself, or, for a window that passes it on, to its first
    control in focus order: an alert's OK button, which the framework puts first. The field is put
    first in that order (by position among equals) and its window made to pass the keyboard on, so
    the activation lands in the field. Until then the keys still go to the window that had the
    keyboard, and a modal window is handed them, dropping all but its buttons' shortcuts: the
    window now hands the field every key that reaches it while the keyboard is not in it, in the
    order typed. Escape and Return still reach the window's buttons and shortcuts. The field types
    nothing for a digit with Ctrl held (typeNoCtrlDigits).

    The field's text is selected, so typing replaces it. It is selected once: a window is activated
    again whenever the user comes back to it from another, and the framework's select-all on focus
    then made the next key replace what had been typed. Call it when the window has all its
    controls and the field its text.
*/
void takeTypingInField (juce::TextEditor& field);

/** Whether the key is a digit typed with Ctrl held, which no text field of the program types:
    the window keeps Ctrl+1 to Ctrl+5 for its pages. The display hands a field Ctrl+1, Ctrl+9 and
    Ctrl+0 as the digit and Ctrl+8 as the character DEL, which a field would type. */
bool isCtrlDigit (const juce::KeyPress& key);

/** Makes the field type nothing for a digit with Ctrl held, as the fields of the main window
    do; every other key is the field's as before. */
void typeNoCtrlDigits (juce::TextEditor& field);

/**
    Makes a click on the button first hand on what is typed in fields that have not yet handed
    it on (land), and then act.

    A text field hands on its text when it loses the keyboard focus, by a message of its own that
    the click's press posts; a quick click's release, which acts, can be handled before that
    message, and the action then took the value as it was before the typing.
*/
void actAfterLanding (juce::Button& button, std::function<void()> land, std::function<void()> action);

} // namespace dunmoor::ui
