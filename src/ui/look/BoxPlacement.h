#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::ui
{

/**
    Where a box (an alert, a dialog) of a size opens: centred over the window it belongs to, and
    moved onto the user area of that window's display (the screen less its panels) where it would
    reach past an edge. A box larger than the area keeps its top left corner, and with it its title
    and first lines, on the area. With no window, it is centred on the area. Desktop units.
*/
juce::Rectangle<int> placeBoxOver (juce::Rectangle<int> window, juce::Rectangle<int> userArea, int width, int height);

/**
    The window a box opens over: the one the component lies in while it shows, else the active
    window of the program, else its largest one (the main window); never an alert, nor the box.
    Null when no window of the program shows.
*/
juce::Component* findWindowToOpenOver (juce::Component* associatedComponent, const juce::Component& box);

/**
    Moves a box that is about to be shown to where placeBoxOver puts it, over the window
    findWindowToOpenOver finds for it, and, when the box is on the desktop already, has its window
    take that place for good before it shows.

    The framework moves a window to where its component is at the window's first paint. A window
    manager that takes a new window into a frame may be asked for the window's place before it
    has moved the frame there: the window is then reported at the screen's top left corner, and a
    first paint after that moved the box to the corner for good. So the box is painted once while
    it is still hidden.
*/
void placeOverItsWindow (juce::Component& box, juce::Component* associatedComponent);

/**
    Tells the window manager that a modal box is a dialog of the window it opens over (the one
    findWindowToOpenOver finds) and holds that window up: the box stays in front of it, and
    activating the window (a click on it or on its title bar) activates the box instead. Without
    it a window manager put the window over the box, and what was typed went to the window that
    waits for the box. Call it when the box has its native window and before it shows; elsewhere
    than on X11 it does nothing.
*/
void keepInFrontOfItsWindow (juce::Component& box, juce::Component* associatedComponent);

/** The margin a box's fields keep to its left and right edges: the framework's own. */
constexpr int boxFieldMargin = 10;

/**
    Where a field of a box goes across the box's width, at the field's height and place from the
    top. The framework makes every field of an alert eight tenths of the box wide; a word shown
    whole in one ("In full") lost its end behind the field's right edge, with room to spare in the
    box on either side.
*/
juce::Rectangle<int> placeFieldAcrossBox (juce::Rectangle<int> field, int boxWidth);

/** Places a field of a box across the box (placeFieldAcrossBox) now and whenever the box lays
    its fields out again. */
void keepFieldAcrossBox (juce::Component& field);

} // namespace dunmoor::ui
