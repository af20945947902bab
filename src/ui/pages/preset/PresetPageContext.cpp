/*
 * Routes the Preset & Stems page's prompts, questions and message boxes through the shared seams,
 * each one anchored to the page component. Every answer that arrives later is guarded by a
 * SafePointer to the page, so a callback whose page has been deleted is dropped instead of run.
 * askForName narrows the general askForTexts path, and askBeforeDestroying decorates the general
 * ask path. The two free helpers give a label the same text for display and for its accessible
 * title.
 */
#include "PresetPageContext.h"

#include "StemFieldEdits.h"

namespace dunmoor::ui
{

// Dereferences state.presetLibrary and state.seams, so both must be set before a context is built;
// the references then stay bound for the context's whole life.
PresetPageContext::PresetPageContext (AppState& state, juce::Component& pageToUse)
    : appState (state),
      session (state.session),
      library (*state.presetLibrary),
      seams (*state.seams),
      page (pageToUse)
{
}

void PresetPageContext::askForName (const juce::String& title,
                                    const juce::String& message,
                                    const juce::String& initialText,
                                    std::function<void (const juce::String&)> onName)
{
    TextPromptRequest request;
    request.title = title;
    request.message = message;
    // The single field has no label, starts with the caller's text and uses the same character
    // limit that the answer is cut to below.
    request.fields.push_back ({ "name", {}, initialText, maxFieldCharacters });

    askForTexts (request, [onName] (const juce::StringArray& texts)
    {
        // A callback with no texts at all is ignored rather than indexed.
        if (texts.isEmpty())
            return;

        // The real prompt stops at the limit as it is typed; a longer answer is cut the same way.
        const auto name = texts[0].substring (0, maxFieldCharacters).trim();

        // An answer that is empty after trimming, such as "   ", never reaches onName, so callers
        // need no empty check of their own.
        if (name.isNotEmpty())
            onName (name);
    });
}

void PresetPageContext::askForTexts (TextPromptRequest request, std::function<void (const juce::StringArray&)> onTexts)
{
    // The page is set as the prompt's component whatever the caller passed, so the prompt always
    // stands over the page.
    request.associatedComponent = &page;

    seams.askForText (request, [safe = juce::Component::SafePointer<juce::Component> (&page), onTexts] (bool confirmed, const juce::StringArray& texts)
    {
        // A cancelled prompt and a page deleted while the prompt was open both drop the answer;
        // onTexts runs only when the prompt was confirmed and the page still exists.
        if (safe != nullptr && confirmed)
            onTexts (texts);
    });
}

namespace
{
    // Builds the part both questions share; okText, cancelText and destroys keep
    // MessageBoxRequest's defaults unless the caller sets them afterwards.
    MessageBoxRequest makeQuestion (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    {
        MessageBoxRequest request;
        request.icon = icon;
        request.title = title;
        request.message = message;
        return request;
    }
} // namespace

void PresetPageContext::ask (juce::MessageBoxIconType icon,
                             const juce::String& title,
                             const juce::String& message,
                             std::function<void (bool confirmed)> onAnswer)
{
    ask (makeQuestion (icon, title, message), std::move (onAnswer));
}

void PresetPageContext::askBeforeDestroying (juce::MessageBoxIconType icon,
                                             const juce::String& title,
                                             const juce::String& message,
                                             const juce::String& destroyText,
                                             std::function<void (bool destroy)> onAnswer)
{
    auto request = makeQuestion (icon, title, message);
    request.okText = destroyText;
    request.cancelText = "Keep";
    // The destructive flag travels in the request; the answer still comes back through the same
    // guarded ask as any other question.
    request.destroys = MessageBoxRequest::Destroys::yes;
    ask (std::move (request), std::move (onAnswer));
}

void PresetPageContext::ask (MessageBoxRequest request, std::function<void (bool confirmed)> onAnswer)
{
    request.associatedComponent = &page;

    // Unlike askForTexts, a cancel is passed on as false; only a deleted page stops the callback
    // from running.
    seams.askOkCancel (request, [safe = juce::Component::SafePointer<juce::Component> (&page), onAnswer] (bool confirmed)
    {
        if (safe != nullptr)
            onAnswer (confirmed);
    });
}

void PresetPageContext::showFailure (const juce::String& title, const juce::String& message)
{
    // The page is handed straight to the seams as the warning's owner instead of going through a
    // request.
    seams.showWarning (title, message, &page);
}

void PresetPageContext::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    MessageBoxRequest request;
    request.icon = icon;
    request.title = title;
    request.message = message;
    request.associatedComponent = &page;
    // No callback is given, so the box reports nothing back and there is nothing to guard.
    seams.showMessageBox (request, nullptr);
}

//==============================================================================
void setUpLabel (juce::Label& label, const juce::String& text, LabelTone tone, juce::Justification justification)
{
    // dontSendNotification keeps setting the text from firing the label's listeners.
    label.setText (text, juce::dontSendNotification);
    label.setTitle (text);
    label.setJustificationType (justification);
    setLabelTone (label, tone);
}

void setUpHeading (juce::Label& label, const juce::String& text, const juce::Font& font)
{
    // Every heading uses the primary tone and centred-left justification; only the font differs
    // between callers.
    setUpLabel (label, text, LabelTone::primary, juce::Justification::centredLeft);
    label.setFont (font);
}

} // namespace dunmoor::ui
