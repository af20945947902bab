#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/app/AppState.h"
#include "ui/look/FieldFocus.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

/**
    What the panels of the Preset & Stems page share: the application state, the page's
    filling flag and its dialogs. The page owns one and hands it to every panel it builds.

    Dialogs belong to the page, not to the panel that opens them, so that they stand over the
    page; their answers arrive only while the page exists (and with it every panel).
*/
class PresetPageContext
{
public:
    PresetPageContext (AppState& state, juce::Component& page);

    AppState& appState;
    Session& session;
    PresetLibrary& library;
    Seams& seams;

    //==============================================================================
    /** Set while the page writes values into its own controls, or hands the session an edit
        whose notification must only repaint: change callbacks that see it do nothing. */
    bool isFilling() const noexcept { return filling > 0; }

    /** Sets the filling flag for its lifetime; nests, so an inner refill never clears it early. */
    class ScopedFilling
    {
    public:
        explicit ScopedFilling (PresetPageContext& c) : context (c) { ++context.filling; }
        ~ScopedFilling() { --context.filling; }

    private:
        PresetPageContext& context;

        JUCE_DECLARE_NON_COPYABLE (ScopedFilling)
    };

    //==============================================================================
    /** Hands the working copy what is typed in the page's fields and not yet handed on (the
        page sets landTyping). Call it first in anything that reads or replaces the working copy
        on a click.

        A field hands on its text when it loses the keyboard focus, by a message of its own that
        the click's press posts; a quick click's release, which acts, can be handled before that
        message. A preset was then duplicated without the code just typed, which went into the
        copy loaded over it, and another preset was loaded without the question whether to
        discard the edit. */
    void landTypedEdits()
    {
        if (landTyping != nullptr)
            landTyping();
    }

    std::function<void()> landTyping;

    /** Makes a click on the button land what is typed first (landTypedEdits), then act. */
    void actOnClick (juce::Button& button, std::function<void()> action)
    {
        actAfterLanding (button, [this] { landTypedEdits(); }, std::move (action));
    }

    //==============================================================================
    /** Asks for a name; the callback receives it trimmed, never empty. */
    void askForName (const juce::String& title,
                     const juce::String& message,
                     const juce::String& initialText,
                     std::function<void (const juce::String&)> onName);

    /** A prompt of several fields; the callback receives their texts as typed, on OK only. */
    void askForTexts (TextPromptRequest request, std::function<void (const juce::StringArray&)> onTexts);

    /** An OK/Cancel question. */
    void ask (juce::MessageBoxIconType icon,
              const juce::String& title,
              const juce::String& message,
              std::function<void (bool confirmed)> onAnswer);

    /** A question whose yes destroys or discards something: its buttons read destroyText and
        "Keep", and only a click on the first destroys (MessageBoxRequest::destroys). */
    void askBeforeDestroying (juce::MessageBoxIconType icon,
                              const juce::String& title,
                              const juce::String& message,
                              const juce::String& destroyText,
                              std::function<void (bool destroy)> onAnswer);

    /** A warning box: a failure, or a refusal with its reason. */
    void showFailure (const juce::String& title, const juce::String& message);

    /** A box with one button and the icon given. */
    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message);

private:
    void ask (MessageBoxRequest request, std::function<void (bool confirmed)> onAnswer);

    juce::Component& page;
    int filling = 0;

    JUCE_DECLARE_NON_COPYABLE (PresetPageContext)
};

/** A label of the page: its text is also its accessible title. */
void setUpLabel (juce::Label& label, const juce::String& text, LabelTone tone, juce::Justification justification);

/** A heading of the page: a primary label, centred left, in the font given. */
void setUpHeading (juce::Label& label, const juce::String& text, const juce::Font& font);

} // namespace dunmoor::ui
