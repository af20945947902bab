#include <unistd.h>

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "audio/AudioTestFiles.h"
#include "ui/FindByTitle.h"
#include "ui/PeerMouse.h"
#include "ui/UiTestSupport.h"
#include "ui/app/WindowActivation.h"
#include "ui/look/Theme.h"
#include "wm/ActivatedWindow.h"

// Last, for the display's macros.
#include "ui/DisplayClient.h"

namespace dunmoor::testing
{
namespace
{
    struct AlertPlacement : WithTheMainWindow
    {
        ~AlertPlacement() override { ui::applyUiScale (100); }
    };

    // At 120 % the alert "This preset file cannot be read" opened 13 px past the screen's left
    // edge, centred on the preset library at the window's left side; another alert opened at the
    // screen's top left corner.
    TEST_F (AlertPlacement, AnAlertOpensOverTheMainWindowWholeOnTheScreen)
    {
        ui::applyUiScale (120);
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        window.setBounds (area.getX(), area.getY() + 40, area.getWidth() - 20, area.getHeight() - 60);
        main.showPage (ui::Page::preset);
        auto* library = findByTitle (*main.getPresetPage(), "Preset library panel");
        ASSERT_NE (library, nullptr);

        for (auto* associated : { library, (juce::Component*) nullptr })
        {
            SCOPED_TRACE (associated != nullptr ? "for the preset library" : "for nothing in particular");
            ui::MessageBoxRequest request;
            request.title = "This preset file cannot be read";
            request.message = "/home/composer/.config/Brackenfold/Presets/Publisher Presets/Broken.dunmoor.json\n\n"
                              "ERROR   This is not valid JSON: 1:2: error: Expected a property name in double-quotes\n\n"
                              "The file stays as it is, and no preset is saved over it.";
            request.okText = "Show in file browser";
            request.cancelText = "Close";
            request.associatedComponent = associated;
            main.getAppState().seams->askOkCancel (request, [] (bool) {});

            auto* alert = activatedBox (request.title);
            ASSERT_NE (alert, nullptr);
            const auto shown = alert->getScreenBounds();
            const auto over = window.getScreenBounds();
            EXPECT_TRUE (area.contains (shown)) << shown.toString() << " on " << area.toString();
            // Within the few pixels the window manager may have moved the window since.
            EXPECT_NEAR (shown.getCentreX(), over.getCentreX(), 3) << shown.toString() << " over " << over.toString();
            EXPECT_NEAR (shown.getCentreY(), over.getCentreY(), 3) << shown.toString() << " over " << over.toString();

            alert->exitModalState (0);
            ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        }
    }

    // A window manager takes a new box into a frame and then moves the frame over the window.
    // Asked for the box's place in between, the display answered the screen's top left corner, and
    // the framework's first paint of the box moved it there for good: "Re-run auto assign", "No
    // audio output" and "Clear the track list?" opened at the corner now and then.
    TEST_F (AlertPlacement, ABoxReportedAtTheCornerBeforeItIsPlacedOpensOverTheWindow)
    {
        DisplayClient display;
        ASSERT_TRUE (display.isOpen());
        auto& seams = *main.getAppState().seams;
        const auto request = [&] (const juce::String& title) {
            ui::MessageBoxRequest r;
            r.title = title;
            r.message = "Re-run the automatic assignment? It replaces 3 tracks you assigned by hand; locked tracks stay.";
            r.associatedComponent = main.getImportPage();
            return r;
        };

        const std::pair<juce::String, std::function<void (const juce::String&)>> boxes[] = {
            { "Re-run auto assign", [&] (const juce::String& title) { seams.askOkCancel (request (title), [] (bool) {}); } },
            { "No audio output", [&] (const juce::String& title) { seams.showMessageBox (request (title), {}); } },
            { "Clear the track list?", [&] (const juce::String& title) { seams.askOkCancel (request (title), [] (bool) {}); } },
            { "Save the changes to the project?", [&] (const juce::String& title) { seams.askYesNoCancel (request (title), [] (ui::Seams::Answer) {}); } },
            { "Rename preset", [&] (const juce::String& title) { seams.askForText (title, "Name:", "Strings", main.getPresetPage(), [] (bool, const juce::String&) {}); } },
        };

        for (const auto& [title, open] : boxes)
        {
            SCOPED_TRACE (title);
            open (title);
            auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (box, nullptr);
            const auto placed = box->getScreenPosition();
            const auto boxWindow = DisplayClient::windowOf (*box);

            // The window manager has the box in its frame and shows it, and the program has not
            // looked yet.
            ::Window frame = 0;
            for (int i = 0; i < 1000 && (frame == 0 || frame == display.root() || ! display.isViewable (boxWindow)); ++i)
            {
                juce::Thread::sleep (5);
                display.sync();
                frame = display.parentOf (boxWindow);
            }
            ASSERT_NE (frame, display.root());
            const auto frameAt = display.placeOnScreen (frame);

            // The frame at the corner as the program asks; then over the window, as the window
            // manager says.
            display.move (frame, {});
            pumpMessages (300);
            display.move (frame, frameAt);
            display.tellMoved (boxWindow);
            EXPECT_TRUE (pumpUntil ([&] { return box->getScreenPosition() == placed; })) << box->getScreenPosition().toString();
            pumpMessages (100);

            EXPECT_EQ (display.askedPlace (boxWindow).toString(), placed.toString()) << "the box asked to be moved";
            EXPECT_EQ (display.placeOnScreen (boxWindow).toString(), placed.toString());

            box->exitModalState (0);
            ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        }
    }

    // The desktop's folder chooser went behind the window when the window manager's close button
    // was pressed, and stayed there when the question that came was cancelled: the user could not
    // see it was still open.
    TEST_F (AlertPlacement, AChooserOpenWhenAQuestionCameIsInFrontAgainAfterIt)
    {
        if (! juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "no desktop chooser (zenity) here";

        DisplayClient display;
        ASSERT_TRUE (display.isOpen());

        // Unsaved tracks, so that the close asks.
        TemporaryFolder temp;
        juce::AudioBuffer<float> silence (1, 480);
        silence.clear();
        const auto track = temp.file ("Cue 1").getChildFile ("horn.wav");
        ASSERT_TRUE (track.getParentDirectory().createDirectory());
        ASSERT_TRUE (writeAudioFile (track, "wav", silence, 48000.0, 24));
        juce::ignoreUnused (main.getAppState().session.importFiles ({ track }, false));

        ui::FileChooserRequest request;
        request.mode = ui::FileChooserRequest::Mode::openFolders;
        request.title = "Add a folder of audio files";
        request.initialLocation = temp.folder;
        main.getAppState().seams->showFileChooser (request, [] (const juce::Array<juce::File>&) {});

        const auto ours = DisplayClient::windowOf (window);
        // The chooser's window says it is of another process.
        const std::function<bool()> chooserActive = [&] {
            const auto active = display.activeWindow();
            return active != 0 && display.processOf (active) != 0 && display.processOf (active) != (int) ::getpid();
        };
        ASSERT_TRUE (pumpUntil (chooserActive)) << "the chooser opens";
        const auto chooser = display.activeWindow();

        // The close button of the window: the window comes to the front, and the question.
        window.toFront (true);
        ASSERT_TRUE (pumpUntil ([&] { return display.activeWindow() == ours; }));
        int closes = 0;
        main.requestClose ([&] { ++closes; });
        auto* question = activatedBox ("Save the changes to the project?");
        ASSERT_NE (question, nullptr);

        question->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (pumpUntil ([&] { return juce::Component::getCurrentlyModalComponent() == nullptr && display.activeWindow() == chooser; }));
        EXPECT_EQ (closes, 0);

        // And it stays there once the window manager and the window have settled.
        pumpMessages (2000);
        EXPECT_EQ (display.activeWindow(), chooser);
    }

    // A chooser moved aside, the user back in the window (before a box came, or in the moment
    // after it when the chooser is brought back): the chooser came back in front for a moment
    // after the box, and the letters typed next into a field of the window went into the
    // chooser's search field.
    TEST_F (AlertPlacement, AChooserTheUserLeftForTheWindowStaysBehindItAfterABox)
    {
        if (! juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "no desktop chooser (zenity) here";

        DisplayClient display;
        ASSERT_TRUE (display.isOpen());
        TemporaryFolder temp;
        auto& seams = *main.getAppState().seams;
        const auto ours = DisplayClient::windowOf (window);
        const std::function<bool()> chooserActive = [&] {
            const auto active = display.activeWindow();
            return active != 0 && display.processOf (active) != 0 && display.processOf (active) != (int) ::getpid();
        };
        const auto backToTheWindow = [&] {
            PeerMouse mouse (window);
            mouse.click (mouse.centreOf (main));
            ui::activateThroughTheWindowManager (*window.getPeer());
        };
        const auto nameGivenWithReturn = [&] {
            seams.askForText ("Rename preset", "Name:", "Strings", &main, [] (bool, const juce::String&) {});
            auto* box = activatedBox ("Rename preset");
            ASSERT_NE (box, nullptr);
            box->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
            ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        };

        for (const auto beforeTheBox : { true, false })
        {
            SCOPED_TRACE (beforeTheBox ? "back in the window before the box" : "back in the window right after the box");
            ui::FileChooserRequest request;
            request.mode = ui::FileChooserRequest::Mode::openFolders;
            request.title = "Add a folder of audio files";
            request.initialLocation = temp.folder;
            seams.showFileChooser (request, [] (const juce::Array<juce::File>&) {});
            ASSERT_TRUE (pumpUntil (chooserActive)) << "the chooser opens";

            if (beforeTheBox)
            {
                backToTheWindow();
                ASSERT_TRUE (pumpUntil ([&] { return display.activeWindow() == ours; }));
                nameGivenWithReturn();
            }
            else
            {
                // The box covered the chooser, which comes back; the user goes to the window at once.
                nameGivenWithReturn();
                ASSERT_TRUE (pumpUntil (chooserActive));
                backToTheWindow();
            }

            // The window has the keyboard, and keeps it.
            EXPECT_TRUE (pumpUntil ([&] { return display.activeWindow() == ours; }));
            pumpMessages (2000);
            EXPECT_EQ (display.activeWindow(), ours);
        }
    }
} // namespace
} // namespace dunmoor::testing
