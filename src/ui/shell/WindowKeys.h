#pragma once

#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/Page.h"

namespace dunmoor::ui
{

/** What a key does for the main window as a whole. */
struct WindowKey
{
    enum class Action
    {
        none,       // not the window's: it goes on
        showPage,   // shows page
        undo,       // the session's undo
        redo,       // the session's redo
        fieldsOwn   // undo or redo in a text field: the field's alone, nothing else acts
    };

    Action action = Action::none;
    Page page = Page::import;
};

/**
    The window's own keys. "1" to "5" without Shift or Alt show the five pages; Ctrl+Z undoes,
    Ctrl+Shift+Z and Ctrl+Y redo.

    While a text field holds the keyboard (inTextField), a digit without Ctrl is the field's to
    type, while Ctrl+1 to Ctrl+5 still show pages, so that the five behave alike wherever the
    keyboard is; and undo and redo belong to the field alone, also once it has nothing left to
    undo: they never reach the session's undo, which would take back an assignment the page does
    not show.
*/
WindowKey findWindowKey (const juce::KeyPress& key, bool inTextField);

/** Whether the component is a text field the user types into. */
bool isTextField (const juce::Component* component);

/**
    Gives the window the keys it takes from its text fields before the field itself sees them:
    a field types every key it is given a character for, Ctrl+1 among them (the display gives
    Ctrl+2 to Ctrl+5 control characters, which a field leaves alone).

    Every field of the window is watched: those there when watchAllFields is called, and one
    made later from the moment it gets the keyboard, by a press, release or double click on
    anything in the window (the field has the focus by the end of the event that gave it) or by a
    change of focus (told a moment later). takeKey is asked about each key a watched field is
    given first; when it says true the field never sees the key. Message thread only; lives no
    longer than the window's content.
*/
class FieldKeys : private juce::KeyListener, private juce::MouseListener, private juce::FocusChangeListener
{
public:
    FieldKeys (juce::Component& windowContent, std::function<bool (const juce::KeyPress&)> takeKey);
    ~FieldKeys() override;

    /** Watches every field the window holds now. */
    void watchAllFields();

    /** Whether that field is watched now (for tests). */
    bool isWatching (const juce::TextEditor& field) const;

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void mouseDown (const juce::MouseEvent&) override { watchFocusedField(); }
    void mouseUp (const juce::MouseEvent&) override { watchFocusedField(); }
    void mouseDoubleClick (const juce::MouseEvent&) override { watchFocusedField(); }
    void globalFocusChanged (juce::Component*) override { watchFocusedField(); }

    void watchFocusedField();
    void watch (juce::TextEditor& field);

    juce::Component& root;
    std::function<bool (const juce::KeyPress&)> take;
    std::vector<juce::Component::SafePointer<juce::TextEditor>> watched;

    JUCE_DECLARE_NON_COPYABLE (FieldKeys)
};

} // namespace dunmoor::ui
