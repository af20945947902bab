/*
 * Decides which keys act on the main window, and lets the window see keys aimed at its text fields
 * before the fields do. findWindowKey is a pure decision based on the key and on whether a field
 * has the keyboard. FieldKeys registers itself as a key listener on text fields under the window
 * content. It finds them with a tree walk, or after each mouse event and focus change, and offers
 * every key a writable field receives to the take function. Watched fields are held as safe
 * pointers, so a deleted field simply reads as null.
 */
#include "ui/shell/WindowKeys.h"

#include <algorithm>

namespace dunmoor::ui
{

WindowKey findWindowKey (const juce::KeyPress& key, bool inTextField)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if (! mods.isShiftDown() && ! mods.isAltDown() && code >= '1' && code <= '5')
    {
        if (inTextField && ! mods.isCtrlDown())
            return {};

        // Ctrl may be down here. The digits map to pages in order: "3" or Ctrl+3 gives the Page
        // whose value is 2.
        return { WindowKey::Action::showPage, (Page) (code - '1') };
    }

    if (! mods.isCtrlDown())
        return {};

    // Ctrl+z and Ctrl+Z count alike; Alt is not checked for undo and redo.
    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);
    const auto isUndo = letter == 'Z' && ! mods.isShiftDown();
    const auto isRedo = letter == 'Y' || (letter == 'Z' && mods.isShiftDown());

    if (! isUndo && ! isRedo)
        return {};

    if (inTextField)
        return { WindowKey::Action::fieldsOwn };

    return { isUndo ? WindowKey::Action::undo : WindowKey::Action::redo };
}

bool isTextField (const juce::Component* component)
{
    const auto* field = dynamic_cast<const juce::TextEditor*> (component);
    return field != nullptr && ! field->isReadOnly();
}

//==============================================================================
FieldKeys::FieldKeys (juce::Component& windowContent, std::function<bool (const juce::KeyPress&)> takeKey)
    : root (windowContent), take (std::move (takeKey))
{
    root.addMouseListener (this, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FieldKeys::~FieldKeys()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    root.removeMouseListener (this);

    for (auto& field : watched)
        if (field != nullptr)
            field->removeKeyListener (this);
}

bool FieldKeys::isWatching (const juce::TextEditor& field) const
{
    return std::any_of (watched.begin(), watched.end(), [&field] (const auto& f) { return f.getComponent() == &field; });
}

bool FieldKeys::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Returning false lets the field handle the key; read-only editors are never offered to take.
    return isTextField (origin) && take != nullptr && take (key);
}

void FieldKeys::watchAllFields()
{
    std::function<void (juce::Component&)> watchIn = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                watch (*field);

            watchIn (*child);
        }
    };

    watchIn (root);
}

void FieldKeys::watchFocusedField()
{
    // A focused field outside this window's content is not watched.
    if (auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()); field != nullptr && root.isParentOf (field))
        watch (*field);
}

void FieldKeys::watch (juce::TextEditor& field)
{
    if (isWatching (field))
        return;

    // isWatching above keeps each field registered once; dead entries are dropped before each
    // addition, so the list does not grow with deleted fields.
    watched.erase (std::remove_if (watched.begin(), watched.end(), [] (const auto& f) { return f == nullptr; }), watched.end());
    field.addKeyListener (this);
    watched.emplace_back (&field);
}

} // namespace dunmoor::ui
