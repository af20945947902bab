/*
 * Checks findWindowKey against a table of key presses, each with its modifiers and a flag for
 * whether a text field has the keyboard, and the action and page expected back. Each row becomes a
 * juce::KeyPress and is looked up. The action is compared for every row, and the page only where
 * the action is showPage.
 */
#include <gtest/gtest.h>

#include "ui/shell/WindowKeys.h"

namespace dunmoor::ui
{
namespace
{

TEST (WindowKeys, PagesUndoAndRedoAndWhatATextFieldKeeps)
{
    using Action = WindowKey::Action;
    constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr auto shift = juce::ModifierKeys::shiftModifier;
    constexpr auto alt = juce::ModifierKeys::altModifier;

    struct Case
    {
        int key;
        int modifiers;
        bool inTextField;
        Action action;
        Page page;
    };

    // Ctrl still shows a page, but Shift or Alt on a digit gives none, and '6' maps to nothing.
    // Both 'Z' and 'z' with Ctrl undo, and Ctrl+Y and Ctrl+Shift+Z both redo.
    const Case cases[] = {
        { '1', 0, false, Action::showPage, Page::import },
        { '5', 0, false, Action::showPage, Page::report },
        { '3', ctrl, false, Action::showPage, Page::review },
        { '1', shift, false, Action::none, {} },
        { '2', alt, false, Action::none, {} },
        { '6', 0, false, Action::none, {} },

        // A field types its digits, but Ctrl+1 is a page key there as Ctrl+2 to Ctrl+5 are.
        { '1', 0, true, Action::none, {} },
        { '1', ctrl, true, Action::showPage, Page::import },
        { '4', ctrl, true, Action::showPage, Page::levelsAndExport },
        { '1', ctrl | shift, true, Action::none, {} },

        { 'Z', ctrl, false, Action::undo, {} },
        { 'z', ctrl, false, Action::undo, {} },
        { 'Z', ctrl | shift, false, Action::redo, {} },
        { 'y', ctrl, false, Action::redo, {} },
        { 'Z', 0, false, Action::none, {} },
        { 'X', ctrl, false, Action::none, {} },

        // Undo and redo in a field are the field's, with or without history left.
        { 'z', ctrl, true, Action::fieldsOwn, {} },
        { 'Z', ctrl | shift, true, Action::fieldsOwn, {} },
        { 'Y', ctrl, true, Action::fieldsOwn, {} },
        { 'z', 0, true, Action::none, {} },
    };

    for (const auto& c : cases)
    {
        // The text character is 0, so the lookup can go only by key code and modifiers.
        const auto found = findWindowKey (juce::KeyPress (c.key, juce::ModifierKeys (c.modifiers), 0), c.inTextField);
        const auto name = juce::KeyPress (c.key, juce::ModifierKeys (c.modifiers), 0).getTextDescription() + (c.inTextField ? " in a field" : "");
        // Both sides are cast to int so that a failure prints plain numbers next to the key's
        // description.
        EXPECT_EQ ((int) found.action, (int) c.action) << name;

        // Rows that expect no page leave it value-initialised, so comparing it there would test
        // nothing.
        if (c.action == Action::showPage)
        {
            EXPECT_EQ ((int) found.page, (int) c.page) << name;
        }
    }
}

} // namespace
} // namespace dunmoor::ui
