#include "ui/look/FieldFocus.h"

namespace dunmoor::ui
{

void takeTypingInField (juce::TextEditor& field)
{
    field.setExplicitFocusOrder (1);
    field.setEscapeAndReturnKeysConsumed (false);

    if (auto* window = field.getTopLevelComponent(); window != &field)
        window->setWantsKeyboardFocus (false);

    field.grabKeyboardFocus();
}

} // namespace dunmoor::ui
