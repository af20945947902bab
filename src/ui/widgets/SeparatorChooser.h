#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace dunmoor::ui
{

/**
    The "Separator" row of the file-naming rules: the usual separators in a combo box, and a
    free text field for any other. setSeparator never reports; a pick or a typed text does.
    A typed separator with a brace or a control character is refused: the field goes back to
    the separator in force and onRefused explains why.
*/
class SeparatorChooser : public juce::Component
{
public:
    SeparatorChooser();

    std::function<void (const juce::String& separator)> onChange;
    std::function<void (const juce::String& reason)> onRefused;

    /** Width of the caption column; the owner lines it up with its other rows. */
    int labelWidth = 90;

    /** Shows the separator (a fixed choice when one matches exactly, else the free text). */
    void setSeparator (const juce::String& newSeparator);

    const juce::String& getSeparator() const noexcept { return separator; }

    /** Takes what is typed in the custom field now, as leaving the field does (reporting it, or
        its refusal), rather than when the field's own focus-lost message arrives. */
    void commitTypedText();

    juce::Label& getLabel() noexcept { return label; }
    juce::ComboBox& getCombo() noexcept { return combo; }
    juce::TextEditor& getCustomEditor() noexcept { return customEditor; }

    void resized() override;

private:
    void selectionChanged();
    void customTextCommitted();
    void comboFocused (juce::Component::FocusChangeType cause);

    /** A combo box that says how it got the keyboard. */
    struct Combo : juce::ComboBox
    {
        std::function<void (FocusChangeType)> onFocusGained;

        void focusGained (FocusChangeType cause) override
        {
            juce::ComboBox::focusGained (cause);

            if (onFocusGained != nullptr)
                onFocusGained (cause);
        }
    };

    juce::Label label;
    Combo combo;
    juce::TextEditor customEditor;
    juce::String separator { "_" };
    juce::uint32 fieldKeepsKeyboardUntil = 0; // after "custom..." is picked, in milliseconds of the counter

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeparatorChooser)
};

} // namespace dunmoor::ui
