#include <functional>

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "wm/ActivatedWindow.h"
#include "wm/WindowManagerDisplay.h"
#include "wm/WindowManagerRequests.h"
#include "ui/FindByTitle.h"
#include "ui/PeerMouse.h"
#include "ui/UiTestSupport.h"
#include "ui/app/FolderChooser.h"
#include "ui/app/JuceSeams.h"
#include "ui/pages/preset/PresetPage.h"

namespace dunmoor::testing
{
namespace
{
    using TypingInBoxes = WithTheMainWindow;

    /** The window the display sends keys to: the one the window manager has activated. */
    juce::ComponentPeer& peerWithTheKeyboard (juce::Component& mainWindow)
    {
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            if (auto* peer = juce::ComponentPeer::getPeer (i); peer->isFocused())
                return *peer;

        return *mainWindow.getPeer();
    }

    /** Keys as the display delivers them, at once: to the window that has the keyboard, which is
        the main window until the window manager has activated another. */
    void type (juce::Component& mainWindow, const juce::String& text)
    {
        for (auto c : text)
            peerWithTheKeyboard (mainWindow).handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }

    void press (juce::Component& mainWindow, int keyCode)
    {
        peerWithTheKeyboard (mainWindow).handleKeyPress (juce::KeyPress (keyCode));
    }

    juce::AlertWindow* openBox()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    bool noBoxOpen()
    {
        return pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    }

    // With a window manager slow to activate a name box, the keys typed at once after the click
    // went to the main window and the box dropped them, and a key handled before the box's first
    // message was overwritten by the proposed name, which the later keys then followed ("Walk7
    // Renamed copyalk7 SaveAs", "Instrumentalix One").
    TEST_F (TypingInBoxes, WhatIsTypedAtOnceLandsWholeInEveryNameBox)
    {
        main.showPage (ui::Page::preset);
        auto& page = *main.getPresetPage();
        auto& session = main.getAppState().session;
        PeerMouse mouse (window);

        const auto clickOn = [&] (const char* title)
        {
            return [&, title]
            {
                auto* button = findByTitle<juce::Button> (page, title);
                ASSERT_NE (button, nullptr) << title;
                ASSERT_TRUE (button->isShowing() && button->isEnabled()) << title;
                mouse.click (mouse.centreOf (*button)); // the box opens within the click
            };
        };

        const auto presetName = [&] { return session.getPreset().name; };
        const auto lastMix = [&] { return session.getPreset().schema.alternativeMixes.back().name; };
        const auto stemCount = [&] { return juce::String ((int) session.getPreset().schema.stems.size()); };
        const auto stemsBefore = (int) session.getPreset().schema.stems.size();

        struct Case
        {
            std::function<void()> open;
            const char* box;
            const char* typed;
            std::function<juce::String()> result;
            juce::String expected;
        };

        const Case cases[] = {
            { clickOn ("Duplicate"), "Duplicate preset", "Walk7 Copy", presetName, "Walk7 Copy" },
            { clickOn ("Rename"), "Rename preset", "Walk7 Renamed", presetName, "Walk7 Renamed" },
            { clickOn ("Save as"), "Save preset as", "Walk7 SaveAs", presetName, "Walk7 SaveAs" },
            { clickOn ("New"), "New publisher preset", "Oak Films", presetName, "Oak Films" },
            { clickOn ("Add Alternative Mix"), "New alternative mix", "Mix One", lastMix, "Mix One" },
            { clickOn ("Add Alternative Mix"), "New alternative mix", "Mix Two", lastMix, "Mix Two" },
            // Its menu's last item asks for the number; the box opens once the menu has closed.
            { [&]
              {
                  clickOn ("Add N stems")();
                  press (window, juce::KeyPress::upKey);
                  press (window, juce::KeyPress::returnKey);
                  pumpUntil ([] { return openBox() != nullptr; });
              },
              "Add several stems", "12", stemCount, juce::String (stemsBefore + 12) },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.box);
            const juce::String typed (c.typed);

            {
                const SlowWindowManager slow;
                c.open();
                auto* box = openBox();
                ASSERT_NE (box, nullptr);
                ASSERT_EQ (box->getName(), c.box);
                ASSERT_FALSE (isActivated (box));

                // The first half of the name before the box is activated, with no message handled
                // in between for the boxes that open within the click.
                type (window, typed.substring (0, typed.length() / 2));
            }

            auto* box = activatedBox (c.box);
            ASSERT_NE (box, nullptr);
            type (window, typed.substring (typed.length() / 2));
            EXPECT_EQ (box->getTextEditorContents ("name"), typed);

            press (window, juce::KeyPress::returnKey);
            ASSERT_TRUE (noBoxOpen());
            EXPECT_EQ (c.result(), c.expected);
        }
    }

    // When the window manager activated the main window while a name box was open, the box went
    // behind it and the keys typed went nowhere; a click on the main window then brought the box
    // back with its name selected, so the next key replaced what had been typed.
    TEST_F (TypingInBoxes, ABoxStaysInFrontWithItsNameAsTypedWhenTheMainWindowIsActivated)
    {
        main.showPage (ui::Page::preset);
        auto* button = findByTitle<juce::Button> (*main.getPresetPage(), "Duplicate");
        ASSERT_NE (button, nullptr);
        PeerMouse mouse (window);

        {
            // The window manager activates the box some time after it opens, as it is when busy.
            const SlowWindowManager slow;
            mouse.click (mouse.centreOf (*button));
            ASSERT_NE (openBox(), nullptr);
        }

        auto* box = activatedBox ("Duplicate preset");
        ASSERT_NE (box, nullptr);
        type (window, "Walk");

        activateThroughTheWindowManager (*window.getPeer());
        pumpMessages (300);
        EXPECT_TRUE (isStackedOver (*box->getPeer(), *window.getPeer()));
        type (window, "7 ");

        mouse.click (mouse.centreOf (main));
        pumpMessages (300);
        EXPECT_TRUE (isStackedOver (*box->getPeer(), *window.getPeer()));
        type (window, "Copy");

        EXPECT_EQ (box->getTextEditorContents ("name"), "Walk7 Copy");
        press (window, juce::KeyPress::returnKey);
        ASSERT_TRUE (noBoxOpen());
        EXPECT_EQ (main.getAppState().session.getPreset().name, "Walk7 Copy");
    }

    // A form's first field, and the name field of the program's own folder chooser, dropped what
    // was typed before the window manager activated them.
    TEST_F (TypingInBoxes, TypingGoesToTheFirstFieldOfAFormAndToTheFolderChoosersName)
    {
        auto& seams = *main.getAppState().seams;

        // A form of several fields (as the alternative mix's rename is): the first takes the
        // typing, Tab goes on to the next.
        ui::TextPromptRequest request;
        request.title = "Rename the alternative mix";
        request.fields = { { "name", "Name", "Instrumental" }, { "code", "Short code (optional)", {} } };
        juce::StringArray answered;
        request.associatedComponent = &main;

        {
            const SlowWindowManager slow;
            seams.askForText (request, [&] (bool confirmed, const juce::StringArray& texts) { answered = confirmed ? texts : juce::StringArray(); });
            ASSERT_NE (openBox(), nullptr);
            type (window, "Dr");
        }

        auto* form = activatedBox ("Rename the alternative mix");
        ASSERT_NE (form, nullptr);
        type (window, "umless");
        press (window, juce::KeyPress::tabKey);
        type (window, "DL");
        press (window, juce::KeyPress::returnKey);
        ASSERT_TRUE (pumpUntil ([&] { return ! answered.isEmpty(); }));
        EXPECT_EQ (answered.joinIntoString ("|"), "Drumless|DL");

        // The program's own folder chooser: a new folder's name typed at once is in its name
        // field, and Escape still closes it.
        TemporaryFolder folder;
        ui::FileChooserRequest chooser;
        chooser.mode = ui::FileChooserRequest::Mode::openFolder;
        chooser.title = "Choose the export folder";
        chooser.initialLocation = folder.folder;
        juce::Component::SafePointer<juce::DialogWindow> chooserWindow;

        {
            const SlowWindowManager slow;
            chooserWindow = ui::launchFolderChooser (seams, chooser, nullptr);
            type (window, "Deli");
        }

        ASSERT_TRUE (pumpUntil ([&] { return isActivated (chooserWindow.getComponent()); }));
        type (window, "veries");
        auto* chooserContent = dynamic_cast<ui::FolderChooserDialog*> (chooserWindow->getContentComponent());
        ASSERT_NE (chooserContent, nullptr);
        EXPECT_EQ (chooserContent->getNameField()->getText(), "Deliveries");

        press (window, juce::KeyPress::escapeKey);
        EXPECT_TRUE (pumpUntil ([&] { return chooserWindow == nullptr || ! chooserWindow->isVisible(); }));
        delete chooserWindow.getComponent();
    }
} // namespace
} // namespace dunmoor::testing
