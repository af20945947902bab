#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "audio/AudioTestFiles.h"
#include "core/files/FileRename.h"
#include "core/model/BuiltInPresets.h"
#include "ui/BlockedTrash.h"
#include "ui/FakeSeams.h"
#include "ui/FreshLocations.h"
#include "ui/UiTestSupport.h"
#include "ui/app/JuceSeams.h"
#include "ui/look/AppLookAndFeel.h"
#include "ui/look/BoxPlacement.h"
#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"
#include "ui/pages/AssignMenu.h"
#include "ui/pages/preset/StemTemplateMenu.h"
#include "ui/shell/MainComponent.h"

// Last, for the display's macros.
#include "ui/DisplayClient.h"

namespace dunmoor::testing
{
namespace
{
    /**
        A second client of the display, in the window manager's place: it records every size the
        X server gives each top-level window and can resize one. The program's own notices of
        these changes arrive later; the program takes its window's size back from them.
    */
    class WindowManagerStandIn
    {
    public:
        WindowManagerStandIn()
        {
            if (display.isOpen())
                display.selectInput (display.root(), SubstructureNotifyMask);
        }

        bool isWatching() const { return display.isOpen(); }

        /** Every size the window of the component has been given so far, oldest first. */
        std::vector<juce::Rectangle<int>> of (juce::Component& component)
        {
            if (component.getPeer() == nullptr || ! display.isOpen())
                return {};

            display.sync();
            XEvent event;

            while (display.nextEvent (event))
                if (event.type == ConfigureNotify)
                    sizes[event.xconfigure.window].push_back ({ event.xconfigure.width, event.xconfigure.height });

            return sizes[DisplayClient::windowOf (component)];
        }

        /** Resizes the window of the component on the server, as a window manager does. */
        void resize (juce::Component& component, int width, int height)
        {
            if (component.getPeer() != nullptr && display.isOpen())
                display.resize (DisplayClient::windowOf (component), width, height);
        }

    private:
        DisplayClient display;
        std::map<::Window, std::vector<juce::Rectangle<int>>> sizes;
    };

    juce::AlertWindow* openAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** The alert's window was never given a size other than its full one, and every button
        shows inside it. */
    void expectWhole (WindowManagerStandIn& watcher, juce::AlertWindow& alert, const std::vector<juce::String>& buttonTexts)
    {
        const juce::Rectangle<int> full (alert.getWidth(), alert.getHeight());
        ASSERT_TRUE (pumpUntil ([&] {
            const auto given = watcher.of (alert);
            return std::find (given.begin(), given.end(), full) != given.end();
        })) << alert.getName() << ": its window reaches its full size " << full.toString();

        for (const auto& size : watcher.of (alert))
            EXPECT_EQ (size.toString(), full.toString()) << alert.getName() << ": its window was given another size";

        const auto buttons = ui::alertButtons (alert);
        ASSERT_EQ (buttons.size(), buttonTexts.size()) << alert.getName();

        for (size_t i = 0; i < buttons.size(); ++i)
        {
            EXPECT_EQ (buttons[i]->getButtonText(), buttonTexts[i]);
            EXPECT_TRUE (buttons[i]->isShowing()) << alert.getName() << ": " << buttonTexts[i];
            EXPECT_TRUE (alert.getLocalBounds().contains (buttons[i]->getBounds()))
                << alert.getName() << ": " << buttonTexts[i] << " at " << buttons[i]->getBounds().toString() << " in " << full.toString();
        }
    }

    /** How many characters of the field's text lie past its right edge, the field scrolled to
        the start of its text. */
    int countHiddenCharacters (juce::TextEditor& field)
    {
        field.setCaretPosition (0);
        const auto right = field.getWidth() - field.getBorder().getRight();
        int hidden = 0;

        for (auto i = field.getTotalNumChars(); i > 0 && field.getCaretRectangleForCharIndex (i).getX() > right; --i)
            ++hidden;

        return hidden;
    }

    /** The field "In full" runs across the box, as wide as the box less its margins. */
    void expectAcrossTheBox (const juce::AlertWindow& alert, const juce::TextEditor& field)
    {
        EXPECT_EQ (field.getX(), ui::boxFieldMargin) << field.getBounds().toString() << " in a box " << alert.getWidth() << " wide";
        EXPECT_EQ (field.getRight(), alert.getWidth() - ui::boxFieldMargin) << field.getBounds().toString() << " in a box " << alert.getWidth() << " wide";
    }

    /** A key pressed while the window has the keyboard focus, as the window receives it. */
    bool press (juce::Component& window, int keyCode)
    {
        return window.keyPressed (juce::KeyPress (keyCode));
    }

    ui::MessageBoxRequest reportWarning (const juce::String& title)
    {
        ui::MessageBoxRequest request;
        request.title = title;
        request.message = "The page was written but the browser could not be launched.\n/tmp/report-1000/1M01 Opening Titles.html\n\nNo browser.";
        return request;
    }

    // The framework lays an alert out from its text before its buttons exist, then grows it
    // for them. A window manager passes each of these sizes on to the alert's window in turn,
    // and the program takes the window's size back from every notice of a change: a late
    // notice of the first size can shrink a shown alert to its text, with its OK below the
    // lower edge. The window an alert is shown in is given its full size only, and takes it
    // back when it is made smaller all the same.
    TEST (AlertWindows, EveryKindIsShownAtItsFullSizeOnly)
    {
        WindowManagerStandIn watcher;
        ASSERT_TRUE (watcher.isWatching());
        ui::JuceSeams seams;

        const std::vector<std::pair<std::function<void()>, std::vector<juce::String>>> kinds = {
            { [&] { seams.showMessageBox (reportWarning ("A message"), {}); }, { "OK" } },
            { [&] { seams.askOkCancel (reportWarning ("A question"), [] (bool) {}); }, { "OK", "Cancel" } },
            { [&] { seams.askYesNoCancel (reportWarning ("A three-way question"), [] (ui::Seams::Answer) {}); }, { "OK", "No", "Cancel" } },
            { [&] { seams.askForText ("A prompt", "The preset's name:", "Strings", nullptr, [] (bool, const juce::String&) {}); }, { "OK", "Cancel" } },
        };

        for (const auto& [open, buttonTexts] : kinds)
        {
            open();
            auto* alert = openAlert();
            ASSERT_NE (alert, nullptr);
            expectWhole (watcher, *alert, buttonTexts);

            // The size the alert had from its text alone, before its buttons, handed back to the
            // window late: the shown alert takes its full size back.
            const juce::AlertWindow textOnly (alert->getName(), alert->getDescription().fromFirstOccurrenceOf (". ", false, false), alert->getAlertType());
            const juce::Rectangle<int> full (alert->getWidth(), alert->getHeight());
            ASSERT_LT (textOnly.getHeight(), full.getHeight());
            watcher.resize (*alert, textOnly.getWidth(), textOnly.getHeight());
            EXPECT_TRUE (pumpUntil ([&] {
                const auto given = watcher.of (*alert);
                return given.size() >= 2 && given[given.size() - 2].getHeight() == textOnly.getHeight() && given.back() == full
                    && alert->getLocalBounds() == full;
            })) << alert->getName() << ": " << alert->getBounds().toString();

            for (auto* button : ui::alertButtons (*alert))
                EXPECT_TRUE (alert->getLocalBounds().contains (button->getBounds())) << alert->getName() << ": " << button->getButtonText();

            alert->exitModalState (0);
            ASSERT_TRUE (pumpUntil ([] { return openAlert() == nullptr; }));
        }
    }

    // The Report page's warning that no browser started can follow another alert at once.
    TEST (AlertWindows, OneShownAsAnotherClosesHasItsButtonsAndKeys)
    {
        WindowManagerStandIn watcher;
        ASSERT_TRUE (watcher.isWatching());
        ui::JuceSeams seams;
        bool secondClosed = false;

        seams.showMessageBox (reportWarning ("The first"), [&] {
            seams.showMessageBox (reportWarning ("The report could not be opened"), [&] { secondClosed = true; });
        });

        auto* first = openAlert();
        ASSERT_NE (first, nullptr);
        expectWhole (watcher, *first, { "OK" });
        EXPECT_TRUE (press (*first, juce::KeyPress::escapeKey));

        ASSERT_TRUE (pumpUntil ([] { return openAlert() != nullptr && openAlert()->getName() == "The report could not be opened"; }));
        auto* second = openAlert();
        EXPECT_EQ (second->getTitle(), "The report could not be opened");
        expectWhole (watcher, *second, { "OK" });

        auto* ok = ui::alertButtons (*second).front();
        EXPECT_TRUE (ok->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_TRUE (ok->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));

        EXPECT_TRUE (press (*second, juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([&] { return secondClosed; }));
        EXPECT_EQ (openAlert(), nullptr);
    }

    // At 120 % the part of a name that a rename left out ran past the right edge of the box
    // that told it, with no closing quote.
    TEST (AlertWindows, AWordTooWideForTheBoxIsShortenedAndWholeInAField)
    {
        TemporaryFolder temp;
        const auto file = temp.file ("Proj_1m01_01_Strings.wav");
        ASSERT_TRUE (file.replaceWithText ("x"));
        const auto typed = juce::String::repeatedString ("ViolinsDivisi", 30);
        juce::File renamed;
        juce::String error, notice;
        ASSERT_TRUE (renameFileInFolder (file, typed, LetterCaseRename::carryOut, renamed, error, &notice)) << error;
        ASSERT_TRUE (notice.endsWith ("' was left out.")) << notice;

        const juce::ScopeGuard defaultSize { [] { ui::applyUiScale (100); } };
        ui::JuceSeams seams;
        ui::MessageBoxRequest request;
        request.title = "The file was renamed";
        request.message = notice;

        for (const int scale : { 100, 120 })
        {
            SCOPED_TRACE (scale);
            ui::applyUiScale (scale);
            seams.showMessageBox (request, {});
            auto* alert = openAlert();
            ASSERT_NE (alert, nullptr);

            // Every word of the text lies inside the box, beside the icon's column, and the
            // text still ends with its closing quote.
            const auto shown = alert->getDescription().fromFirstOccurrenceOf (request.title + ". ", false, false);
            const auto font = alert->getLookAndFeel().getAlertWindowMessageFont();
            EXPECT_TRUE (shown.containsChar (ui::shorteningMark)) << shown;
            EXPECT_TRUE (shown.endsWith ("' was left out.")) << shown;

            for (const auto& word : juce::StringArray::fromTokens (shown, " \n", {}))
                EXPECT_LE (1 + 80 + font.getStringWidthFloat (word), (float) alert->getWidth() - 2) << word << " in a box " << alert->getWidth() << " wide";

            auto* field = alert->getTextEditor ("inFull1");
            EXPECT_NE (field, nullptr);

            if (field != nullptr)
            {
                EXPECT_EQ (field->getText(), typed.substring (120)) << "what was left out, whole";
                EXPECT_TRUE (field->isReadOnly());
                EXPECT_TRUE (alert->getLocalBounds().contains (field->getBounds()));
                expectAcrossTheBox (*alert, *field);
            }

            EXPECT_LE (alert->getWidth(), alert->getParentWidth());
            saveSnapshot (*alert, "alert-rename-left-out-" + juce::String (scale));

            // Return still closes the box, wherever the keyboard is in it.
            pumpMessages (20);
            alert->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
            ASSERT_TRUE (pumpUntil ([] { return openAlert() == nullptr; }));
        }

        // A message that fits has no field.
        request.message = "The name was shortened to 120 characters: 'Divisi' was left out.";
        seams.showMessageBox (request, {});
        ASSERT_NE (openAlert(), nullptr);
        EXPECT_EQ (openAlert()->getTextEditor ("inFull1"), nullptr);
        openAlert()->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return openAlert() == nullptr; }));
    }

    /** Seams whose questions are the real alerts: the program opens them as it does, a test
        presses keys on them, and every answer is recorded. Everything else is faked. */
    class RealQuestions : public FakeSeams
    {
    public:
        void askOkCancel (const ui::MessageBoxRequest& request, std::function<void (bool)> onAnswered) override
        {
            real.askOkCancel (request, [this, onAnswered] (bool confirmed) {
                answers.push_back (confirmed ? Answer::yes : Answer::cancel);

                if (onAnswered != nullptr)
                    onAnswered (confirmed);
            });
        }

        void askYesNoCancel (const ui::MessageBoxRequest& request, std::function<void (Answer)> onAnswered) override
        {
            real.askYesNoCancel (request, [this, onAnswered] (Answer answer) {
                answers.push_back (answer);

                if (onAnswered != nullptr)
                    onAnswered (answer);
            });
        }

        void withdrawQuestion (const juce::String& title) override { real.withdrawQuestion (title); }

        ui::JuceSeams real;
        std::vector<Answer> answers;
    };

    juce::TextButton* buttonReading (juce::AlertWindow& alert, const juce::String& text)
    {
        for (auto* button : ui::alertButtons (alert))
            if (button->getButtonText() == text)
                return button;

        return nullptr;
    }

    // "o" or Return answered OK on "Discard the changes to the current preset?", "Delete the
    // preset ...?" and "The trash cannot be used: delete '...' for good?", and "d" was Don't save:
    // a name typed as a question opened discarded the edits before the question was seen.
    TEST (AlertWindows, NoKeyGivesAnAnswerThatDestroysOrDiscards)
    {
        using Answer = ui::Seams::Answer;
        TemporaryFolder temp;
        const BlockedTrash blocked;
        auto owned = std::make_unique<RealQuestions>();
        auto& seams = *owned;
        ui::MainComponent main (std::move (owned), freshLocations());
        auto& app = main.getAppState();
        auto& presetPage = *main.getPresetPage();
        int quits = 0;

        const auto editPreset = [&] {
            auto preset = app.session.getPreset();
            preset.metadata.project = preset.metadata.project + "X";
            app.session.updatePreset (preset);
        };

        // A user preset of stems and a mix, taken up as the working copy.
        juce::String zulu;
        const auto takeUpZulu = [&] {
            if (zulu.isEmpty() || app.presetLibrary->findEntry (zulu) == nullptr)
            {
                auto preset = duplicatePreset (makeHybridOrchestraExamplePreset(), "Zulu", PresetKind::publisher, StemIds::keep);
                juce::ignoreUnused (preset.schema.addAlternativeMix ("Instrumental"));
                juce::String error;
                ASSERT_TRUE (app.presetLibrary->savePreset (preset, error)) << error;
                zulu = preset.id;
            }

            if (app.presetId != zulu)
            {
                app.adoptLibraryPreset (zulu);
                app.session.setPreset (app.presetLibrary->loadPreset (zulu).preset);
                presetPage.refreshStemList();
            }
        };

        const auto openAlert = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };

        struct Question
        {
            juce::String title; // the start of it
            std::function<void()> open;
            std::vector<juce::String> buttons;
            Answer destroying;
        };

        const Question questions[] = {
            // With no project, the close asks about the built-in preset's edits.
            { "Save the changes to the preset?",
              [&] { if (! app.hasUnsavedPresetEdits()) editPreset(); main.requestClose ([&] { ++quits; }); },
              { "Save as", "Don't save", "Cancel" }, Answer::no },
            { "Discard the changes to the current preset?",
              [&] { if (! app.isPresetModified()) editPreset(); presetPage.getLibraryPanel().newPreset(); },
              { "Discard", "Keep" }, Answer::yes },
            { "Delete the preset 'Zulu'?", [&] { takeUpZulu(); presetPage.getLibraryPanel().deletePreset(); }, { "Move to trash", "Keep" }, Answer::yes },
            { "The trash cannot be used: delete 'Zulu' for good?",
              [&] {
                  takeUpZulu();
                  presetPage.getLibraryPanel().deletePreset();
                  ASSERT_TRUE (pumpUntil ([&] { return openAlert() != nullptr; }));
                  buttonReading (*openAlert(), "Move to trash")->triggerClick();
                  ASSERT_TRUE (pumpUntil ([&] { return openAlert() != nullptr && openAlert()->getName().startsWith ("The trash"); }));
              },
              { "Delete for good", "Keep" }, Answer::yes },
            { "Remove this alternative mix?",
              [&] { takeUpZulu(); presetPage.getMixColumns().removeSubmix (app.session.getPreset().schema.alternativeMixes.front().id); },
              { "Remove", "Keep" }, Answer::yes },
            { "Delete", [&] { takeUpZulu(); presetPage.getStemList().deleteStem(); }, { "Delete", "Keep" }, Answer::yes },
            { "Delete every stem?", [&] { takeUpZulu(); presetPage.getStemList().deleteAllStems(); }, { "Delete every stem", "Keep" }, Answer::yes },
            { "Forget this template?",
              [&] {
                  juce::String error;
                  if (app.templateStore.getTemplates().empty())
                  {
                      ASSERT_TRUE (app.templateStore.addOrReplace (ui::makeTemplateFromForm ("Hits", "HT", "hit", {}, 0), error)) << error;
                  }
                  presetPage.getStemList().getAdder().confirmForgetTemplate (0);
              },
              { "Forget", "Keep" }, Answer::yes },
            { "Forget this word?", [&] { main.getExportPage()->getContent().stemTemplateEditor.confirmRemoveFromVocabulary ("FINAL"); }, { "Forget", "Keep" }, Answer::yes },
            { "Clear the track list?",
              [&] {
                  if (app.session.getTracks().empty())
                  {
                      juce::AudioBuffer<float> buffer (1, 480);
                      buffer.clear();
                      const auto file = temp.file ("Cue 1").getChildFile ("horn.wav");
                      file.getParentDirectory().createDirectory();
                      ASSERT_TRUE (writeAudioFile (file, "wav", buffer, 48000.0, 24));
                      juce::ignoreUnused (app.session.importFiles ({ file }, false));
                  }
                  main.getImportPage()->askToClearList();
              },
              { "Clear", "Keep" }, Answer::yes },
            { "Re-run auto assign",
              [&] {
                  const auto& tracks = app.session.getTracks();
                  ASSERT_FALSE (tracks.empty());
                  if (app.session.countManualAssignments() == 0)
                      app.session.assignTracks ({ tracks.front().id }, app.session.getPreset().schema.stems.front().id, false);
                  main.getReviewPage()->rerunAutoAssign();
              },
              { "Re-run", "Keep" }, Answer::yes },
            { "Save the changes to the project?", [&] { main.requestClose ([&] { ++quits; }); }, { "Save", "Don't save", "Cancel" }, Answer::no },
            { "The project file already exists",
              [&] {
                  ASSERT_TRUE (temp.file ("Show.bkfp").replaceWithText ("{}"));
                  main.saveProject (true);
                  ASSERT_TRUE (seams.answerChooser ({ temp.file ("Show") }));
              },
              { "Replace", "Cancel" }, Answer::yes },
            // As a close asks it while a render runs; "s" or Return stopped the render.
            { "A render is still running", [&] { seams.askOkCancel (ui::MainComponent::makeRenderQuestion(), {}); }, { "Stop and close", "Keep rendering" }, Answer::yes },
        };

        for (const auto& question : questions)
        {
            SCOPED_TRACE (question.title);
            const auto safe = question.buttons.size() == 3 ? Answer::yes : Answer::cancel;
            const auto destroyingText = question.buttons[question.destroying == Answer::yes ? 0 : 1];
            const juce::juce_wchar destroyingLetter = juce::CharacterFunctions::toLowerCase (destroyingText[0]);

            // Letters first, then Return, which closes the question with its safe answer.
            for (const int key : { (int) 'o', (int) 'd', (int) 'y', (int) destroyingLetter, (int) juce::KeyPress::returnKey })
            {
                if (openAlert() == nullptr)
                    question.open();

                ASSERT_TRUE (pumpUntil ([&] { return openAlert() != nullptr; }));
                auto* alert = openAlert();
                ASSERT_TRUE (alert->getName().startsWith (question.title)) << alert->getName();

                std::vector<juce::String> texts;
                for (auto* button : ui::alertButtons (*alert))
                    texts.push_back (button->getButtonText());
                EXPECT_EQ (texts, question.buttons);

                // As the display hands a key over: to what has the keyboard, then up to the box.
                const auto answered = seams.answers.size();
                const auto isReturn = key == juce::KeyPress::returnKey;
                alert->getPeer()->handleKeyPress (juce::KeyPress (key, {}, isReturn ? 0 : (juce::juce_wchar) key));
                pumpUntil ([&] { return seams.answers.size() > answered; }, isReturn ? 60000 : 100);

                if (seams.answers.size() > answered)
                {
                    EXPECT_NE (seams.answers.back(), question.destroying) << "key " << key;

                    if (isReturn)
                    {
                        EXPECT_EQ (seams.answers.back(), safe);
                    }
                }
                else
                {
                    EXPECT_FALSE (isReturn) << "Return gives the safe answer";
                }

                ASSERT_TRUE (pumpUntil ([&] { return openAlert() == nullptr || openAlert()->getName().startsWith (question.title); }));
            }

            ASSERT_TRUE (pumpUntil ([&] { return openAlert() == nullptr; })) << openAlert()->getName();
        }

        EXPECT_EQ (quits, 0);
        EXPECT_TRUE (app.presetLibrary->findEntry (zulu) != nullptr);
    }

    /** Seams whose questions and prompts are the real boxes. */
    class RealBoxes : public RealQuestions
    {
    public:
        void askForText (const ui::TextPromptRequest& request, std::function<void (bool, const juce::StringArray&)> onAnswered) override
        {
            real.askForText (request, std::move (onAnswered));
        }

        using FakeSeams::askForText;
    };

    /** Every word of the text the box shows lies inside it, beside the icon's column. */
    void expectWordsInside (juce::AlertWindow& alert, const juce::String& text, const juce::Font& font)
    {
        const auto iconColumn = alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 0 : 80;

        for (const auto& word : juce::StringArray::fromTokens (text, " \n", {}))
            EXPECT_LE (1 + iconColumn + font.getStringWidthFloat (word), (float) alert.getWidth() - 2) << word << " in a box " << alert.getWidth() << " wide";
    }

    // "Delete the stem '...'?" of a name of 159 letters was cut at the box's right edge, with
    // no closing quote and no "?": which stem the question deletes could not be read.
    TEST (AlertWindows, ATitleWithAWordTooWideForTheBoxIsShortenedAndWholeInAField)
    {
        auto owned = std::make_unique<RealQuestions>();
        auto& seams = *owned;
        ui::MainComponent main (std::move (owned), freshLocations());
        auto& app = main.getAppState();
        auto& stemList = main.getPresetPage()->getStemList();
        const juce::ScopeGuard defaultSize { [] { ui::applyUiScale (100); } };

        const auto name = juce::String ("StringsHarpsAndCelesta") + juce::String::repeatedString ("Divisi", 22) + "Take5";
        ASSERT_EQ (name.length(), 159);
        auto preset = app.session.getPreset();
        Stem stem;
        stem.displayName = name;
        const auto id = preset.schema.addStem (stem).id;
        app.session.updatePreset (preset);
        main.getPresetPage()->refreshStemList();

        const auto hasStem = [&] { return app.session.getPreset().schema.findStem (id) != nullptr; };

        for (const int scale : { 100, 120 })
        {
            SCOPED_TRACE (scale);
            ui::applyUiScale (scale);
            stemList.getListBox().selectRow (app.session.getPreset().schema.indexOfStem (id));
            stemList.deleteStem();
            ASSERT_TRUE (pumpUntil ([] { return openAlert() != nullptr; }));
            auto& alert = *openAlert();

            const auto shown = alert.getName();
            EXPECT_TRUE (shown.startsWith ("Delete the stem 'StringsHarps")) << shown;
            EXPECT_TRUE (shown.endsWith ("Take5'?")) << shown;
            EXPECT_TRUE (shown.containsChar (ui::shorteningMark)) << shown;
            expectWordsInside (alert, shown, alert.getLookAndFeel().getAlertWindowTitleFont());
            EXPECT_EQ (alert.getTitle(), "Delete the stem '" + name + "'?") << "read out whole";

            auto* field = alert.getTextEditor ("inFull1");
            ASSERT_NE (field, nullptr);
            EXPECT_EQ (field->getText(), name);
            EXPECT_TRUE (field->isReadOnly());
            EXPECT_TRUE (alert.getLocalBounds().contains (field->getBounds()));
            expectAcrossTheBox (alert, *field);
            EXPECT_EQ (countHiddenCharacters (*field), 0) << "the name shows whole in a field " << field->getWidth() << " wide";
            EXPECT_LE (alert.getWidth(), alert.getParentWidth());

            for (auto* button : ui::alertButtons (alert))
                EXPECT_TRUE (alert.getLocalBounds().contains (button->getBounds())) << button->getButtonText();

            saveSnapshot (alert, "alert-delete-long-stem-name-" + juce::String (scale));

            // Escape keeps the stem, and so does the question withdrawn by its whole title; it
            // still deletes the stem when answered so.
            const auto answers = seams.answers.size();
            pumpMessages (20);

            if (scale == 100)
                alert.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            else
                seams.withdrawQuestion ("Delete the stem '" + name + "'?");

            ASSERT_TRUE (pumpUntil ([&] { return seams.answers.size() > answers && openAlert() == nullptr; }));
            EXPECT_TRUE (hasStem());
        }

        stemList.getListBox().selectRow (app.session.getPreset().schema.indexOfStem (id));
        stemList.deleteStem();
        ASSERT_TRUE (pumpUntil ([] { return openAlert() != nullptr; }));
        buttonReading (*openAlert(), "Delete")->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return ! hasStem(); }));
    }

    // The folder of "Rename this file" was clipped on both sides of its box; and Ctrl+1 typed
    // "1" into the name (Ctrl+2 typed nothing), which Rename then wrote into the file's name on
    // disk. The folder is fitted as every box's words are, and the box's field, as the main
    // window's, types no digit with Ctrl.
    TEST (AlertWindows, RenameThisFileShowsItsFolderAndTypesNoCtrlDigits)
    {
        TemporaryFolder temp;
        auto folder = temp.folder;

        for (const auto* part : { "1M01_Opening_Titles_and_the_Long_Way_Round_the_Harbour_at_Night",
                                  "Full_Orchestra_with_Choir_and_Soloists_Stems_Printed_Before_Dawn" })
            folder = folder.getChildFile (part);

        ASSERT_TRUE (folder.createDirectory());
        juce::AudioBuffer<float> buffer (1, 480);
        buffer.clear();
        const auto file = folder.getChildFile ("01_Kick.wav");
        ASSERT_TRUE (writeAudioFile (file, "wav", buffer, 48000.0, 24));

        ui::MainComponent main (std::make_unique<RealBoxes>(), freshLocations());
        main.setSize (1100, 720);
        auto& app = main.getAppState();
        juce::ignoreUnused (app.session.importFiles ({ file }, false));
        ASSERT_EQ (app.session.getTracks().size(), 1u);
        const auto trackId = app.session.getTracks().front().id;
        const juce::ScopeGuard defaultSize { [] { ui::applyUiScale (100); } };
        const auto path = folder.getFullPathName();

        for (const int scale : { 100, 120 })
        {
            SCOPED_TRACE (scale);
            ui::applyUiScale (scale);
            ui::askToRenameTrackFile (app, main.getImportPage(), trackId);
            ASSERT_TRUE (pumpUntil ([] { return openAlert() != nullptr; }));
            auto& alert = *openAlert();
            pumpMessages (50); // the field settles on its text before the user types

            const auto shown = alert.getDescription().fromFirstOccurrenceOf ("Rename this file. ", false, false);
            EXPECT_TRUE (shown.startsWith ("It is renamed on disk, in this folder:\n" + path.substring (0, 10))) << shown;
            EXPECT_TRUE (shown.endsWith ("Printed_Before_Dawn")) << shown;
            EXPECT_TRUE (shown.containsChar (ui::shorteningMark)) << shown;
            expectWordsInside (alert, shown, alert.getLookAndFeel().getAlertWindowMessageFont());

            auto* whole = alert.getTextEditor ("inFull1");
            ASSERT_NE (whole, nullptr);
            EXPECT_EQ (whole->getText(), path);
            EXPECT_TRUE (whole->isReadOnly());
            expectAcrossTheBox (alert, *whole);

            auto* field = alert.getTextEditor ("name");
            ASSERT_NE (field, nullptr);
            EXPECT_TRUE (field->hasKeyboardFocus (false));
            EXPECT_LT (whole->getY(), field->getY()) << "the folder's field goes with the message";

            for (auto* c : std::initializer_list<juce::Component*> { whole, field })
                EXPECT_TRUE (alert.getLocalBounds().contains (c->getBounds()));

            saveSnapshot (alert, "alert-rename-this-file-" + juce::String (scale));

            // As the display hands the keys over: Ctrl+1, Ctrl+9 and Ctrl+0 as their digits,
            // Ctrl+8 as DEL, Ctrl+2 as nothing.
            auto* peer = alert.getPeer();
            const auto ctrl = juce::ModifierKeys::ctrlModifier;
            field->setCaretPosition (field->getTotalNumChars());
            EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('x', 0, 'x')));

            const juce::KeyPress ctrlDigits[] { { '1', ctrl, '1' }, { '2', ctrl, 0 }, { 0x7f, ctrl, 0x7f }, { '9', ctrl, '9' }, { '0', ctrl, '0' } };

            for (const auto& key : ctrlDigits)
                peer->handleKeyPress (key);

            EXPECT_EQ (field->getText(), "01_Kickx");

            // Keys that reach the box while the keyboard is not yet in it (the window manager
            // activates a box late) are handed to its field by the same rule.
            field->giveAwayKeyboardFocus();
            ASSERT_FALSE (field->hasKeyboardFocus (false));
            peer->handleKeyPress (juce::KeyPress ('y', 0, 'y'));

            for (const auto& key : ctrlDigits)
                peer->handleKeyPress (key);

            EXPECT_EQ (field->getText(), "01_Kickxy");

            if (scale == 100)
            {
                alert.exitModalState (0);
                ASSERT_TRUE (pumpUntil ([] { return openAlert() == nullptr; }));
                EXPECT_TRUE (file.existsAsFile());
                continue;
            }

            buttonReading (alert, "Rename")->triggerClick();
            ASSERT_TRUE (pumpUntil ([] { return openAlert() == nullptr; }));
        }

        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (folder.getChildFile ("01_Kickxy.wav").existsAsFile());
        EXPECT_EQ (app.session.getTracks().front().file.getFileName(), "01_Kickxy.wav");
    }
} // namespace
} // namespace dunmoor::testing
