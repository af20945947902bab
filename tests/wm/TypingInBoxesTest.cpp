#include <functional>

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "wm/ActivatedWindow.h"
#include "ui/FindByTitle.h"
#include "ui/UiTestSupport.h"
#include "ui/app/FolderChooser.h"
#include "ui/app/JuceSeams.h"
#include "ui/pages/preset/PresetPage.h"

namespace dunmoor::testing
{
namespace
{
    using TypingInBoxes = WithTheMainWindow;

    /** Keys as the window receives them from the display: they go where the keyboard is. */
    void type (juce::Component& window, const juce::String& text)
    {
        for (auto c : text)
            window.getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }

    void press (juce::Component& window, int keyCode)
    {
        window.getPeer()->handleKeyPress (juce::KeyPress (keyCode));
    }

    // Under a window manager, a box that asked for a name was activated after its field had
    // asked for the keyboard: the keyboard went to OK, the typed letters went nowhere, and
    // Return took the proposed name ("Hybrid Orchestra Example copy", "Instrumental").
    TEST_F (TypingInBoxes, WhatIsTypedAtOnceIsInTheFieldOfEveryNameBox)
    {
        main.showPage (ui::Page::preset);
        auto& session = main.getAppState().session;
        const auto presetName = [&] { return session.getPreset().name; };
        const auto lastMix = [&] { return session.getPreset().schema.alternativeMixes.back().name; };

        struct Case
        {
            const char* button;
            const char* box;
            const char* typed;
            std::function<juce::String()> result;
        };

        // The second new mix too: the first box had closed just before.
        const Case cases[] = {
            { "Duplicate", "Duplicate preset", "Zed", presetName },
            { "Rename", "Rename preset", "Yew", presetName },
            { "Save as", "Save preset as", "Ash", presetName },
            { "New", "New publisher preset", "Oak", presetName },
            { "Add Alternative Mix", "New alternative mix", "Chase", lastMix },
            { "Add Alternative Mix", "New alternative mix", "Elm", lastMix },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.box);
            auto* button = findByTitle<juce::Button> (*main.getPresetPage(), c.button);
            ASSERT_NE (button, nullptr);
            pressEnabled (*button);

            auto* box = activatedBox (c.box);
            ASSERT_NE (box, nullptr);
            type (*box, c.typed);
            EXPECT_EQ (box->getTextEditorContents ("name"), c.typed);

            press (*box, juce::KeyPress::returnKey);
            ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
            EXPECT_EQ (c.result(), c.typed);
        }
    }

    TEST_F (TypingInBoxes, TypingGoesToTheFirstFieldOfAFormAndToTheFolderChoosersName)
    {
        auto& seams = *main.getAppState().seams;

        // A form of several fields: the first takes the typing, Tab goes on to the next.
        ui::TextPromptRequest request;
        request.title = "New stem template";
        request.fields = { { "name", "Name", {} }, { "code", "Short code", {} } };
        juce::StringArray answered;
        request.associatedComponent = &main;
        seams.askForText (request, [&] (bool confirmed, const juce::StringArray& texts) { answered = confirmed ? texts : juce::StringArray(); });

        auto* form = activatedBox ("New stem template");
        ASSERT_NE (form, nullptr);
        type (*form, "Hits");
        press (*form, juce::KeyPress::tabKey);
        type (*form, "HT");
        press (*form, juce::KeyPress::returnKey);
        ASSERT_TRUE (pumpUntil ([&] { return ! answered.isEmpty(); }));
        EXPECT_EQ (answered.joinIntoString ("|"), "Hits|HT");

        // The program's own folder chooser: a name typed at once is in its name field, and
        // Escape still closes it.
        TemporaryFolder folder;
        ui::FileChooserRequest chooser;
        chooser.mode = ui::FileChooserRequest::Mode::openFolder;
        chooser.title = "Choose the export folder";
        chooser.initialLocation = folder.folder;
        juce::Component::SafePointer<juce::DialogWindow> window (ui::launchFolderChooser (seams, chooser, nullptr));
        ASSERT_TRUE (pumpUntil ([&] { return isActivated (window.getComponent()); }));
        type (*window, "Deliveries");
        auto* chooserContent = dynamic_cast<ui::FolderChooserDialog*> (window->getContentComponent());
        ASSERT_NE (chooserContent, nullptr);
        EXPECT_EQ (chooserContent->getNameField()->getText(), "Deliveries");

        press (*window, juce::KeyPress::escapeKey);
        EXPECT_TRUE (pumpUntil ([&] { return window == nullptr || ! window->isVisible(); }));
        delete window.getComponent();
    }
} // namespace
} // namespace dunmoor::testing
