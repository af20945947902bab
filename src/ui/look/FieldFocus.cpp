#include "ui/look/FieldFocus.h"

namespace dunmoor::ui
{
namespace
{
    /** Hands the field the keys that reach its window while the keyboard is elsewhere. */
    struct KeysToField final : juce::KeyListener, juce::ReferenceCountedObject
    {
        KeysToField (juce::Component& windowToUse, juce::TextEditor& fieldToUse)
            : window (windowToUse), field (&fieldToUse)
        {
        }

        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            // A key for a control of the window is that control's; a key the field does not take
            // (Return, Escape, Tab) goes on to the window and its buttons.
            auto* focused = juce::Component::getCurrentlyFocusedComponent();

            if (field == nullptr || ! field->isShowing() || window.isParentOf (focused))
                return false;

            // Handed on past the field's own listeners.
            return isCtrlDigit (key) || field->keyPressed (key);
        }

        juce::Component& window;
        juce::Component::SafePointer<juce::TextEditor> field;
    };

    const juce::Identifier keysToFieldProperty { "keysToField" };

    /** Takes the digits typed with Ctrl from every field it listens to. Holds nothing, so one
        serves every field. */
    struct CtrlDigitsRefused final : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return isCtrlDigit (key); }
    };
} // namespace

bool isCtrlDigit (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    return mods.isCtrlDown() && ! mods.isAltDown() && ((code >= '0' && code <= '9') || code == 0x7f);
}

void typeNoCtrlDigits (juce::TextEditor& field)
{
    static CtrlDigitsRefused refused;
    field.addKeyListener (&refused);
}

void takeTypingInField (juce::TextEditor& field)
{
    typeNoCtrlDigits (field);
    field.setExplicitFocusOrder (1);
    field.setEscapeAndReturnKeysConsumed (false);

    // The text is selected once, so that typing replaces it; the window's activation, which comes
    // again whenever the user clicks another window, leaves what has been typed as it is.
    field.setSelectAllWhenFocused (false);
    field.selectAll();

    auto* window = field.getTopLevelComponent();

    if (window == &field)
    {
        field.grabKeyboardFocus();
        return;
    }

    window->setWantsKeyboardFocus (false);

    // The window owns its forwarder through its properties, and lets it go with them.
    auto& properties = window->getProperties();

    if (auto* previous = dynamic_cast<KeysToField*> (properties[keysToFieldProperty].getObject()))
        window->removeKeyListener (previous);

    auto* forwarder = new KeysToField (*window, field);
    properties.set (keysToFieldProperty, juce::var (forwarder));
    window->addKeyListener (forwarder);

    field.grabKeyboardFocus();
}

void actAfterLanding (juce::Button& button, std::function<void()> land, std::function<void()> action)
{
    button.onClick = [land = std::move (land), action = std::move (action)]
    {
        if (land != nullptr)
            land();

        if (action != nullptr)
            action();
    };
}

} // namespace dunmoor::ui
