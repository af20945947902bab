#include <sys/stat.h>

#include "TestFolder.h"
#include "audio/AudioTestFiles.h"
#include "core/files/PathRules.h"
#include "core/model/BuiltInPresets.h"
#include "ui/FakeSeams.h"
#include "ui/FreshLocations.h"
#include "ui/FindByTitle.h"
#include "ui/PeerMouse.h"
#include "ui/PrivateDesktop.h"
#include "ui/app/JuceSeams.h"
#include "ui/UiTestSupport.h"
#include "ui/WindowManagerHints.h"
#include "ui/shell/MainComponent.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowKeys.h"

namespace dunmoor::ui
{
namespace
{

using testing::FakeSeams;

/** A short WAV of quiet noise, long enough that measuring it takes a moment. */
juce::File writeTrack (const juce::File& file, int frames = 4800)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> buffer (1, frames);
    juce::Random random (7);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, 0.25f * (random.nextFloat() - 0.5f));
    EXPECT_TRUE (testing::writeAudioFile (file, "wav", buffer, 48000.0, 24)) << file.getFullPathName();
    return file;
}

/** The window as the application has it: the main component inside a top-level window (on a
    desktop of the test's own), with the keyboard focus on the main component. */
struct PrivateMainWindow
{
    explicit PrivateMainWindow (MainComponent& mainToHold) : main (mainToHold)
    {
        window.setBounds (0, 0, MainComponent::defaultWidth, MainComponent::defaultHeight);
        window.addAndMakeVisible (main);
        window.addToDesktop (0);
        window.setVisible (true);
        main.grabKeyboardFocus();
    }

    ~PrivateMainWindow()
    {
        window.removeChildComponent (&main);
        window.removeFromDesktop();
    }

    /** A key as the window receives it from the desktop: it goes to whatever has the focus. */
    bool press (int key) { return window.getPeer()->handleKeyPress (juce::KeyPress (key, {}, (juce::juce_wchar) key)); }

    MainComponent& main;
    testing::OnPrivateDesktop<juce::Component> window;
};

/** Levels & Export at 1100 x 720, the main component on a desktop of the test's own. */
struct LevelsAndExportWindow
{
    explicit LevelsAndExportWindow (const AppState::Locations& locations) : window (std::make_unique<FakeSeams>(), locations)
    {
        window.setSize (1100, 720);
        window.addToDesktop (0);
        window.setVisible (true);
        window.showPage (Page::levelsAndExport);
    }

    ~LevelsAndExportWindow() { window.removeFromDesktop(); }

    testing::OnPrivateDesktop<MainComponent> window;
};

/** Every test starts without settings, presets or templates and ends with the default look. */
struct MainComponentTest : ::testing::Test
{
    MainComponentTest()
    {
        auto fake = std::make_unique<FakeSeams>();
        seams = fake.get();
        main = std::make_unique<MainComponent> (std::move (fake), locations);
    }

    ~MainComponentTest() override
    {
        main.reset();
        applyPalette (defaultPalette());
        applyUiScale (100);
    }

    AppState& state() { return main->getAppState(); }

    /** Imports one folder of tracks into the session. */
    void importTracks (const juce::StringArray& names, int frames = 4800)
    {
        juce::Array<juce::File> files;
        for (const auto& name : names)
            files.add (writeTrack (temp.file ("Cue 1").getChildFile (name), frames));
        state().session.importFiles (files, false);
        main->refreshFooter();
    }

    bool press (int key, int modifiers = 0) { return main->keyPressed (juce::KeyPress (key, juce::ModifierKeys (modifiers), 0)); }

    /** The page components, in step order. */
    std::vector<juce::Component*> pages()
    {
        return { main->getImportPage(), main->getPresetPage(), main->getReviewPage(), main->getExportPage(), main->getReportPage() };
    }

    testing::TemporaryFolder temp;
    const AppState::Locations locations = testing::freshLocations();
    FakeSeams* seams = nullptr;
    std::unique_ptr<MainComponent> main;
};

TEST_F (MainComponentTest, NumberKeysShowEveryPageAndTheStepBarFollows)
{
    importTracks ({ "one.wav", "two.wav" });
    const char* names[] = { "import", "preset", "review", "export", "report" };

    // "5" shows the Report page even though its step is disabled (no export yet).
    EXPECT_FALSE (main->getStepBar().isStepEnabled (4));

    for (int step : { 3, 0, 4, 1, 2 })
    {
        EXPECT_TRUE (press ('1' + step)) << step;
        EXPECT_EQ ((int) main->getCurrentPage(), step);
        EXPECT_EQ (main->getStepBar().getCurrentStep(), step);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (pages()[(size_t) i]->isVisible(), i == step) << "step " << step << ", page " << i;

        EXPECT_EQ (pages()[(size_t) step]->getBounds(), juce::Rectangle<int> (0, 104, 1360, 712));
        testing::saveSnapshot (*main, juce::String ("main-window-") + names[step]);
    }

    // Shift+digit and Alt+digit are left to others; so is a key nothing handles.
    EXPECT_FALSE (press ('1', juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE (press ('1', juce::ModifierKeys::altModifier));
    EXPECT_FALSE (press ('x'));
    EXPECT_EQ (main->getCurrentPage(), Page::review);

    // The step bar switches pages too.
    main->getStepBar().onStepClicked (Page::preset);
    EXPECT_EQ (main->getCurrentPage(), Page::preset);
}

TEST_F (MainComponentTest, SpaceArrowsUndoAndRedoKeys)
{
    // Space goes to the shown page's audition on every page; nothing to play is still consumed.
    for (int step = 0; step < 5; ++step)
    {
        main->showPage ((Page) step);
        EXPECT_TRUE (press (juce::KeyPress::spaceKey)) << step;
        EXPECT_FALSE (press (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier)) << step;
    }

    // The arrows reach only the Export page's cleanup preview, which uses them only while it
    // auditions a row.
    main->showPage (Page::levelsAndExport);
    EXPECT_FALSE (press (juce::KeyPress::rightKey));
    main->showPage (Page::import);
    EXPECT_FALSE (press (juce::KeyPress::leftKey));

    // Ctrl+Z with nothing to undo is consumed all the same.
    auto& session = state().session;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    EXPECT_TRUE (press ('Z', ctrl));

    importTracks ({ "flute.wav" });
    session.setPreset (makeHybridOrchestraExamplePreset());
    session.assignTracks ({ session.getTracks().front().id }, session.getPreset().schema.stems.front().id, false);
    const auto top = session.getUndoIndex();
    ASSERT_GT (top, 0);

    EXPECT_TRUE (press ('Z', ctrl));
    EXPECT_EQ (session.getUndoIndex(), top - 1);
    EXPECT_TRUE (press ('Z', ctrl | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (session.getUndoIndex(), top);
    EXPECT_TRUE (press ('z', ctrl));
    EXPECT_TRUE (press ('Y', ctrl));
    EXPECT_EQ (session.getUndoIndex(), top);
}

/** A key with Ctrl held as the display hands it over: the key's code, and the character the
    display makes of it, a control character for a letter, nothing for Ctrl+2, the digit itself
    for Ctrl+1, Ctrl+9 and Ctrl+0, and DEL, as its code too, for Ctrl+8. */
juce::KeyPress ctrlKey (juce::juce_wchar key, bool shift = false)
{
    auto lower = juce::CharacterFunctions::toLowerCase (key);
    auto character = (juce::juce_wchar) 0;

    if (lower >= 'a' && lower <= 'z')
        character = lower & 0x1f;
    else if (key == '1' || key == '9' || key == '0')
        character = key;
    else if (key >= '3' && key <= '7')
        character = key - '3' + 0x1b;
    else if (key == '8')
        character = lower = 0x7f;

    const auto modifiers = juce::ModifierKeys::ctrlModifier | (shift ? juce::ModifierKeys::shiftModifier : 0);
    return juce::KeyPress ((int) (shift ? juce::CharacterFunctions::toUpperCase (key) : lower), juce::ModifierKeys (modifiers), character);
}

// Typing "C" in Composer and pressing Ctrl+Z twice took back the "C", then an assignment made on
// the Import page that the page did not show; Ctrl+Y then gave back the text, not the
// assignment. Ctrl+1 in a field typed "1" where Ctrl+2 to Ctrl+5 changed page, and Ctrl+9 "9".
TEST_F (MainComponentTest, UndoRedoAndPageKeysInATextFieldActThereAlone)
{
    importTracks ({ "flute.wav" });
    auto& session = state().session;
    session.setPreset (makeHybridOrchestraExamplePreset());
    const auto trackId = session.getTracks().front().id;
    const auto stemId = session.getPreset().schema.stems[1].id;
    session.assignTracks ({ trackId }, stemId, false);
    const auto top = session.getUndoIndex();
    ASSERT_GT (top, 0);

    PrivateMainWindow window (*main);
    testing::PeerMouse mouse (window.window);
    const auto press = [&] (const juce::KeyPress& key) { return window.window.getPeer()->handleKeyPress (key); };
    const auto assignmentKept = [&] { return session.getUndoIndex() == top && session.findTrack (trackId)->stemId == stemId; };
    auto* presetPage = main->getPresetPage();
    auto& stemList = presetPage->getStemList();

    struct Field
    {
        const char* name;
        std::function<juce::TextEditor*()> open; // on the Preset page, the field holding the keyboard
    };

    const auto clickField = [&] (const char* title)
    {
        auto* field = testing::findByTitle<juce::TextEditor> (*presetPage, title);
        EXPECT_NE (field, nullptr) << title;

        if (field != nullptr)
            mouse.click (mouse.centreOf (*field));

        return field;
    };

    const Field fields[] = {
        { "Composer", [&] { return clickField ("Composer"); } },
        { "Version", [&] { return clickField ("Version"); } },
        { "Short code", [&] { stemList.getListBox().selectRow (0); return clickField ("Short code"); } },
        { "the stem list's rename", [&] { stemList.startInlineRename (0); return testing::findByTitle<juce::TextEditor> (*presetPage, "Stem name"); } },
    };

    for (const auto& f : fields)
    {
        SCOPED_TRACE (f.name);
        main->showPage (Page::preset);
        auto* field = f.open();
        ASSERT_NE (field, nullptr);
        ASSERT_TRUE (field->hasKeyboardFocus (false));
        const auto before = field->getText();

        EXPECT_TRUE (press (juce::KeyPress ('C', {}, 'C')));
        const auto typed = field->getText();
        ASSERT_TRUE (typed.containsChar ('C') && typed != before) << typed;

        EXPECT_TRUE (press (ctrlKey ('z')));
        EXPECT_EQ (field->getText(), before);
        EXPECT_TRUE (press (ctrlKey ('z'))) << "nothing left to undo in the field: still its key";
        EXPECT_TRUE (assignmentKept());

        EXPECT_TRUE (press (ctrlKey ('y')));
        EXPECT_EQ (field->getText(), typed) << "the field's own redo";
        EXPECT_TRUE (press (ctrlKey ('z', true)));
        EXPECT_TRUE (press (ctrlKey ('y')));
        EXPECT_TRUE (assignmentKept());

        // Ctrl+1 shows the Import page as Ctrl+2 shows the Review page, and neither is typed;
        // nor is a digit with Ctrl that shows no page (Ctrl+9 typed "9", Ctrl+8 the DEL character).
        for (const auto digit : { '6', '7', '8', '9', '0' })
            press (ctrlKey (digit));

        EXPECT_EQ (main->getCurrentPage(), Page::preset);
        EXPECT_EQ (field->getText(), typed);
        EXPECT_TRUE (press (ctrlKey ('1')));
        EXPECT_EQ (main->getCurrentPage(), Page::import);
        EXPECT_EQ (field->getText(), typed);
        EXPECT_TRUE (assignmentKept());
    }

    // Ctrl+Z in no field is the session's again.
    testing::pumpMessages (20);
    main->grabKeyboardFocus();
    EXPECT_TRUE (press (ctrlKey ('z')));
    EXPECT_EQ (session.getUndoIndex(), top - 1);
    EXPECT_TRUE (press (ctrlKey ('y')));
    EXPECT_EQ (session.getUndoIndex(), top);

    // Every other field of every page, reached by the keyboard rather than a click.
    int fieldsTried = 0;

    for (int step = 0; step < 5; ++step)
    {
        main->showPage ((Page) step);
        std::vector<juce::Component::SafePointer<juce::TextEditor>> shown;
        std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && field->isShowing() && ui::isTextField (field))
                    shown.emplace_back (field);

                collect (*child);
            }
        };
        collect (*main);

        for (auto& field : shown)
        {
            main->showPage ((Page) step);

            if (field == nullptr || ! field->isShowing() || ! field->isEnabled())
                continue;

            SCOPED_TRACE (field->getTitle());
            field->grabKeyboardFocus();
            testing::pumpMessages (20);
            ASSERT_TRUE (field->hasKeyboardFocus (false));
            const auto text = field->getText();

            for (const auto& key : { ctrlKey ('z'), ctrlKey ('z', true), ctrlKey ('y') })
                EXPECT_TRUE (press (key));

            EXPECT_TRUE (assignmentKept());
            EXPECT_TRUE (press (ctrlKey ('1')));
            EXPECT_EQ (main->getCurrentPage(), Page::import);
            EXPECT_EQ (field->getText(), text);
            ++fieldsTried;
        }
    }

    EXPECT_GE (fieldsTried, 8);
}

// After an alert closed, nothing had the keyboard focus: without a window manager to activate the
// main window again, "1" to "5" went nowhere until a click.
TEST_F (MainComponentTest, StepKeysWorkAfterAnAlertHasClosed)
{
    importTracks ({ "one.wav" });

    PrivateMainWindow window (*main);
    ASSERT_TRUE (main->hasKeyboardFocus (false));
    const auto pressOnWindow = [&] (int key) { return window.press (key); };

    for (const auto buttons : { 1, 2 })
    {
        auto alert = std::make_unique<testing::OnPrivateDesktop<juce::AlertWindow>> ("Some files could not be imported", "One file is damaged.", juce::MessageBoxIconType::WarningIcon);
        alert->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        if (buttons == 2)
            alert->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        alert->addToDesktop (0);
        alert->setVisible (true);
        alert->enterModalState (true);
        testing::pumpMessages (50);
        ASSERT_TRUE (alert->hasKeyboardFocus (true)) << "the alert takes the keys while it is open";

        alert->exitModalState (1);
        alert.reset();
        testing::pumpMessages (50);

        EXPECT_TRUE (main->hasKeyboardFocus (false)) << buttons << " button(s)";
        EXPECT_TRUE (pressOnWindow ('3')) << buttons << " button(s)";
        EXPECT_EQ (main->getCurrentPage(), Page::review);
        EXPECT_TRUE (pressOnWindow ('1'));
        EXPECT_EQ (main->getCurrentPage(), Page::import);
    }

    // Focus that leaves for something else of the main window stays where it went.
    auto& menuButton = main->getMenuButton();
    menuButton.grabKeyboardFocus();
    testing::pumpMessages (50);
    EXPECT_TRUE (menuButton.hasKeyboardFocus (false));
}

// When a render ended and the Report page came up by itself, the keys 1 to 5 did nothing until
// a click: the Render button had the focus, and a button disabled while the render ran gave it
// away to nothing.
TEST_F (MainComponentTest, StepKeysWorkAfterARenderHasShownTheReport)
{
    importTracks ({ "strings.wav" });
    auto& session = state().session;
    session.setPreset (makeHybridOrchestraExamplePreset());
    session.assignTracks ({ session.getTracks().front().id }, session.getPreset().schema.stems.front().id, false);
    state().setOutputFolder (temp.file ("Deliveries"));

    PrivateMainWindow window (*main);
    main->showPage (Page::levelsAndExport);
    auto& render = main->getExportPage()->getRenderBar().renderButton;
    render.grabKeyboardFocus(); // as the click on it does
    testing::pressEnabled (render);

    if (seams->lastBox() != nullptr && seams->lastBox()->question && ! seams->lastBox()->answered)
    {
        ASSERT_TRUE (seams->closeBox (true)); // past the warnings
    }

    ASSERT_TRUE (testing::pumpUntil ([&] { return main->getCurrentPage() == Page::report; }, 60000));
    testing::pumpMessages (50);

    EXPECT_TRUE (window.press ('4'));
    EXPECT_EQ (main->getCurrentPage(), Page::levelsAndExport);
    EXPECT_TRUE (window.press ('5'));
    EXPECT_EQ (main->getCurrentPage(), Page::report);
}

TEST_F (MainComponentTest, StepGatingAndFooterFollowTheSession)
{
    auto& bar = main->getStepBar();
    EXPECT_TRUE (bar.isStepEnabled (0) && bar.isStepEnabled (1));
    EXPECT_FALSE (bar.isStepEnabled (2) || bar.isStepEnabled (3) || bar.isStepEnabled (4));
    EXPECT_EQ (main->getFooter().getSegments().size(), 2u);

    importTracks ({ "a.wav" });
    EXPECT_TRUE (bar.isStepEnabled (2) && bar.isStepEnabled (3));
    EXPECT_FALSE (bar.isStepEnabled (4));
    EXPECT_TRUE (main->getFooter().getSegments()[0].text.startsWith ("1 track(s)"));

    // A report keeps step 5 enabled after every track is gone; the state's change message
    // reaches the footer without the timer.
    state().setLastReport ({});
    state().session.clear();
    EXPECT_TRUE (testing::pumpUntil ([&] { return bar.isStepEnabled (4); }));
    EXPECT_FALSE (bar.isStepEnabled (2));

    // The output folder becomes a link that opens it.
    state().setOutputFolder (temp.folder);
    EXPECT_TRUE (testing::pumpUntil ([&] { return main->getFooter().getSegments().size() == 3; }));
    main->getFooter().onFolderClick();
    ASSERT_EQ (seams->opened.size(), 1u);
    EXPECT_EQ (seams->opened[0].kind, Seams::OpenKind::folder);
    EXPECT_EQ (seams->opened[0].target, temp.folder.getFullPathName());

    // The preset label names the preset, its kind, and marks a working copy without a stored preset.
    state().session.setPreset (makeHybridOrchestraExamplePreset());
    state().presetId.clear();
    main->refreshFooter();
    EXPECT_EQ (main->getPresetLabel().getText(), state().session.getPreset().name + "   [publisher]  *");
}

TEST_F (MainComponentTest, MenuOffersWhatTheStateAllows)
{
    const auto find = [] (const std::vector<testing::MenuItemInfo>& items, const juce::String& text)
    {
        for (const auto& item : items)
            if (item.text == text)
                return item;
        ADD_FAILURE() << "no item " << text;
        return testing::MenuItemInfo {};
    };

    main->showMenu();
    auto items = seams->lastMenuItems();
    EXPECT_FALSE (find (items, "Undo").enabled) << "a fresh start has nothing to undo";
    EXPECT_FALSE (find (items, "Redo").enabled) << "nothing undone";
    EXPECT_FALSE (find (items, "Open recent").enabled);
    EXPECT_FALSE (find (items, "Save project as").enabled) << "no project file yet";
    EXPECT_TRUE (find (items, "Save project").enabled);
    EXPECT_EQ (find (items, "Reset the layout of step 4").id, 8);

    // "Save project" without a project file asks for one, named after the project field.
    EXPECT_TRUE (seams->chooseMenuItemNamed ("Save project"));
    ASSERT_EQ (seams->choosers.size(), 1u);
    EXPECT_EQ (seams->choosers[0].request.mode, FileChooserRequest::Mode::saveFile);
    EXPECT_TRUE (seams->choosers[0].request.warnAboutOverwriting);
    EXPECT_EQ (seams->choosers[0].request.initialLocation.getFileName(), "Untitled.bkfp");

    // Recent projects: a deleted one is listed but greyed; "Clear the list" empties the list.
    temp.file ("Shows").createDirectory();
    const auto kept = temp.make ("Shows/Kept.bkfp");
    const auto gone = temp.file ("Gone.bkfp");
    state().addRecentProject (gone);
    state().addRecentProject (kept);
    main->showMenu();
    items = seams->lastMenuItems();
    EXPECT_TRUE (find (items, "Open recent").enabled);
    EXPECT_TRUE (find (items, "Shows / Kept").enabled);
    EXPECT_EQ (find (items, "Shows / Kept").id, 100);
    EXPECT_FALSE (find (items, temp.folder.getFileName() + " / Gone").enabled);

    ASSERT_TRUE (seams->chooseMenuItemNamed ("Clear the list"));
    EXPECT_TRUE (state().getRecentProjects().isEmpty());
    main->showMenu();
    EXPECT_FALSE (find (seams->lastMenuItems(), "Open recent").enabled);

    // The layout reset clears the export page's stored arrangement.
    state().settings->setValue ("exportBlockColumns", "a|b");
    main->showMenu();
    ASSERT_TRUE (seams->chooseMenuItemNamed ("Reset the layout of step 4"));
    EXPECT_EQ (state().settings->getValue ("exportBlockColumns", "unset"), "");

    // Undo and Redo follow the history and run from the menu.
    importTracks ({ "oboe.wav" });
    auto& session = state().session;
    session.setPreset (makeHybridOrchestraExamplePreset());
    session.assignTracks ({ session.getTracks().front().id }, session.getPreset().schema.stems.front().id, false);
    const auto top = session.getUndoIndex();
    main->showMenu();
    EXPECT_TRUE (find (seams->lastMenuItems(), "Undo").enabled);
    EXPECT_FALSE (find (seams->lastMenuItems(), "Redo").enabled);
    ASSERT_TRUE (seams->chooseMenuItemNamed ("Undo"));
    EXPECT_EQ (session.getUndoIndex(), top - 1);
    main->showMenu();
    EXPECT_TRUE (find (seams->lastMenuItems(), "Redo").enabled);
    ASSERT_TRUE (seams->chooseMenuItemNamed ("Redo"));
    EXPECT_EQ (session.getUndoIndex(), top);

    // A dismissed menu does nothing.
    main->showMenu();
    EXPECT_TRUE (seams->dismissMenu());
    EXPECT_EQ (seams->choosers.size(), 1u);
}

TEST_F (MainComponentTest, SavingAddsTheExtensionAndAsksBeforeReplacingAnotherFile)
{
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // "~Take" was given its extension by the framework's sibling-file call, which read
    // "~Take.bkfp" as a path of its own: the project went to the working folder.
    const Case cases[] = { { "Plain", "Plain.bkfp" }, { "Named.bkfp", "Named.bkfp" }, { "Other.txt", "Other.txt.bkfp" }, { "Upper.BKFP", "Upper.BKFP" }, { "~Take", "~Take.bkfp" } };

    for (const auto& c : cases)
    {
        const auto chosen = getChildFileNamed (temp.folder, c.chosen);
        const auto written = getChildFileNamed (temp.folder, c.written);
        EXPECT_EQ (MainComponent::withProjectExtension (chosen), written) << c.chosen;

        main->saveProject (true);
        ASSERT_TRUE (seams->answerChooser ({ chosen }));
        EXPECT_TRUE (written.existsAsFile()) << c.written;
        EXPECT_EQ (state().projectFile, written);
    }
    EXPECT_TRUE (seams->boxes.empty()) << "no question when nothing else is replaced";

    // The chooser asked about "Kept"; the file written would be "Kept.bkfp", which exists.
    const auto existing = temp.make ("Kept.bkfp", "the earlier project");
    main->saveProject (true);
    ASSERT_TRUE (seams->answerChooser ({ temp.file ("Kept") }));
    ASSERT_EQ (seams->boxes.size(), 1u);
    EXPECT_TRUE (seams->boxes[0].question);
    EXPECT_EQ (seams->boxes[0].request.title, "The project file already exists");

    seams->closeBox (false);
    EXPECT_EQ (existing.loadFileAsString(), "the earlier project");

    main->saveProject (true);
    seams->answerChooser ({ temp.file ("Kept") });
    seams->closeBox (true);
    EXPECT_NE (existing.loadFileAsString(), "the earlier project");
    EXPECT_EQ (state().projectFile, existing);

    // With a project file, "Save project" writes it without asking anything.
    const auto choosers = seams->choosers.size();
    existing.replaceWithText ("stale");
    main->saveProject (false);
    EXPECT_EQ (seams->choosers.size(), choosers);
    EXPECT_NE (existing.loadFileAsString(), "stale");

    // A failed save says so.
    main->saveProject (true);
    temp.file ("Folder.bkfp").createDirectory();
    seams->answerChooser ({ temp.file ("Folder.bkfp") });
    ASSERT_NE (seams->lastBox(), nullptr);
    EXPECT_EQ (seams->lastBox()->request.title, "The project was not saved");
}

// A project named "~Score" was proposed as a file with no folder at all.
TEST_F (MainComponentTest, AProjectNameStartingWithATildeIsProposedInTheDocumentsFolder)
{
    auto preset = state().session.getPreset();
    preset.metadata.project = "~Score";
    state().session.updatePreset (preset);

    main->saveProject (true);
    ASSERT_EQ (seams->choosers.size(), 1u);
    EXPECT_EQ (seams->choosers[0].request.initialLocation.getFullPathName(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName() + "/~Score.bkfp");
}

TEST_F (MainComponentTest, OpeningProjectsReportsMissingSourcesAndFailures)
{
    importTracks ({ "horn.wav" });
    const auto project = temp.file ("Show.bkfp");
    juce::String error;
    ASSERT_TRUE (state().saveProject (project, error)) << error;

    // The sources move away: the project opens and lists them.
    temp.file ("Cue 1").deleteRecursively();
    main->showPage (Page::review);
    main->openProject();
    ASSERT_EQ (seams->choosers.size(), 1u);
    EXPECT_EQ (seams->choosers[0].request.title, "Open a project");
    EXPECT_EQ (seams->choosers[0].request.initialLocation, temp.folder);
    seams->answerChooser ({ project });

    EXPECT_EQ (main->getCurrentPage(), Page::import);
    ASSERT_NE (seams->lastBox(), nullptr);
    EXPECT_EQ (seams->lastBox()->request.title, "Some sources were not found");
    EXPECT_TRUE (seams->lastBox()->request.message.startsWith ("Everything else was restored."));

    // A file that is no project is refused with the reason; a dismissed chooser does nothing.
    const auto boxes = seams->boxes.size();
    main->openProjectFile (temp.make ("Broken.bkfp", "{ not json"));
    ASSERT_EQ (seams->boxes.size(), boxes + 1);
    EXPECT_EQ (seams->lastBox()->request.title, "The project was not opened");
    EXPECT_FALSE (seams->lastBox()->request.message.isEmpty());

    main->openProject();
    seams->answerChooser ({});
    EXPECT_EQ (seams->boxes.size(), boxes + 1);
}

// What could not be read at start was told only when a project was opened, and then at every
// opening: a user who never opened one never heard of the damaged settings.
TEST_F (MainComponentTest, WhatCouldNotBeReadAtStartIsToldOnceAsTheWindowOpens)
{
    main.reset();
    const auto settingsFile = locations.settingsFile;
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (settingsFile.replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"uiScalePercent\""));

    auto fake = std::make_unique<FakeSeams>();
    seams = fake.get();
    main = std::make_unique<MainComponent> (std::move (fake), locations);
    testing::pumpMessages (50);

    ASSERT_EQ (seams->boxes.size(), 1u);
    EXPECT_EQ (seams->boxes[0].request.title, "Not everything could be read at start");
    EXPECT_TRUE (seams->boxes[0].request.message.contains ("settings")) << seams->boxes[0].request.message;

    importTracks ({ "horn.wav" });
    const auto project = temp.file ("Show.bkfp");
    juce::String error;
    ASSERT_TRUE (state().saveProject (project, error)) << error;
    main->openProjectFile (project);
    EXPECT_EQ (seams->boxes.size(), 1u) << "told once";
}

// Closing the window, or opening another project, dropped every import and assignment made
// since the last save without a word.
TEST_F (MainComponentTest, UnsavedWorkIsNeverDroppedWithoutAsking)
{
    const auto other = temp.file ("Other.bkfp");
    {
        juce::String error;
        ASSERT_TRUE (state().saveProject (other, error)) << error; // an empty project to open
    }

    int quits = 0;
    struct Action
    {
        const char* what;
        std::function<void()> run;
        std::function<bool()> wentAhead;
    };

    const Action actions[] = {
        { "close", [&] { main->requestClose ([&] { ++quits; }); }, [&] { return quits > 0; } },
        { "open", [&] { main->openProject(); }, [&] { return ! seams->choosers.empty() && seams->choosers.back().request.title == "Open a project"; } },
        { "new", [&] { main->newProject(); }, [&] { return state().session.getTracks().empty(); } },
        { "recent", [&] { main->openRecentProject (other); }, [&] { return state().projectFile == other; } },
    };

    for (const auto& action : actions)
    {
        SCOPED_TRACE (action.what);

        // An empty session and an unchanged one go ahead at once.
        state().newProject();
        quits = 0;
        seams->choosers.clear();
        action.run();
        EXPECT_TRUE (action.wentAhead());
        EXPECT_EQ (seams->countOpenBoxes(), 0);

        state().newProject();
        importTracks ({ "horn.wav" });
        juce::String error;
        const auto saved = temp.file (juce::String (action.what) + ".bkfp");
        ASSERT_TRUE (state().saveProject (saved, error)) << error;
        quits = 0;
        seams->choosers.clear();
        action.run();
        EXPECT_TRUE (action.wentAhead());
        EXPECT_EQ (seams->countOpenBoxes(), 0);

        // A changed session asks; the title row says so. Cancel keeps everything.
        juce::StringArray missing;
        ASSERT_TRUE (state().openProject (saved, error, missing)) << error;
        quits = 0;
        seams->choosers.clear();
        state().session.assignTracks ({ state().session.getTracks().front().id }, {}, false);
        main->refreshFooter();
        EXPECT_EQ (main->getProjectLabel().getText(), juce::String (action.what) + "  *");

        action.run();
        ASSERT_EQ (seams->countOpenBoxes(), 1);
        const auto& question = seams->boxes.back().request;
        EXPECT_EQ (question.okText + "|" + question.noText + "|" + question.cancelText, "Save|Don't save|Cancel");
        EXPECT_TRUE (question.message.startsWith ("'" + juce::String (action.what) + "' has changes that are not saved.")) << question.message;
        seams->answerThreeWay (FakeSeams::Answer::cancel);
        EXPECT_FALSE (action.wentAhead());
        EXPECT_EQ (state().session.getTracks().size(), 1u);

        // Don't save goes ahead without writing.
        const auto bytes = saved.loadFileAsString();
        action.run();
        seams->answerThreeWay (FakeSeams::Answer::no);
        EXPECT_TRUE (action.wentAhead());
        EXPECT_EQ (saved.loadFileAsString(), bytes);
    }

    // Save writes the project first, then goes ahead; a failed save stays.
    state().newProject();
    importTracks ({ "horn.wav" });
    quits = 0;
    main->requestClose ([&] { ++quits; });
    seams->answerThreeWay (FakeSeams::Answer::yes);
    ASSERT_EQ (seams->choosers.back().request.title, "Save the project") << "never saved: Save as";
    ASSERT_TRUE (temp.file ("Blocked.bkfp").createDirectory());
    seams->answerChooser ({ temp.file ("Blocked.bkfp") });
    EXPECT_EQ (seams->lastBox()->request.title, "The project was not saved");
    EXPECT_EQ (quits, 0);

    main->requestClose ([&] { ++quits; });
    seams->answerThreeWay (FakeSeams::Answer::yes);
    seams->answerChooser ({}); // the chooser cancelled
    EXPECT_EQ (quits, 0);

    main->requestClose ([&] { ++quits; });
    seams->answerThreeWay (FakeSeams::Answer::yes);
    seams->answerChooser ({ temp.file ("Kept") });
    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (temp.file ("Kept.bkfp").existsAsFile());
    EXPECT_FALSE (state().isChangedSinceSaved());
    EXPECT_EQ (main->getProjectLabel().getText(), "Kept");
}

// With no project open, a close ended the program at once and the preset's edits were lost (a
// PubCode typed, stems added from templates), though the page said "Unsaved changes in this session".
TEST_F (MainComponentTest, TheCloseAsksAboutPresetEditsThatNoProjectKeeps)
{
    int quits = 0;
    const auto close = [&] { main->requestClose ([&] { ++quits; }); };
    const auto question = [&] { return seams->countOpenBoxes() == 1 ? seams->lastBox()->request : ui::MessageBoxRequest(); };
    const auto buttons = [] (const ui::MessageBoxRequest& q) { return q.okText + "|" + q.noText + "|" + q.cancelText; };

    // A PubCode typed on the built-in preset the program starts with: Save as, under a new name.
    {
        PrivateMainWindow window (*main);
        main->showPage (Page::preset);
        auto* pubCode = testing::findByTitle<juce::TextEditor> (*main->getPresetPage(), "PubCode");
        ASSERT_NE (pubCode, nullptr);
        pubCode->grabKeyboardFocus();
        for (const auto letter : { 'W', 'K', '7' })
            window.press (letter);

        close();
        ASSERT_TRUE (testing::pumpUntil ([&] { return quits > 0 || seams->countOpenBoxes() > 0; }));
        EXPECT_EQ (question().title, "Save the changes to the preset?");
        EXPECT_EQ (buttons (question()), "Save as|Don't save|Cancel");
        EXPECT_EQ (question().destroys, MessageBoxRequest::Destroys::no);
        EXPECT_TRUE (question().message.contains ("Closing without saving loses them.")) << question().message;

        ASSERT_TRUE (seams->answerThreeWay (FakeSeams::Answer::cancel));
        EXPECT_EQ (quits, 0);
        EXPECT_EQ (state().session.getPreset().metadata.project, "WK7");

        // A name cancelled stays; a name given stores the preset, then the close goes on.
        close();
        ASSERT_TRUE (seams->answerThreeWay (FakeSeams::Answer::yes));
        ASSERT_TRUE (seams->answerPrompt (false, {}));
        EXPECT_EQ (quits, 0);

        close();
        ASSERT_TRUE (seams->answerThreeWay (FakeSeams::Answer::yes));
        ASSERT_TRUE (seams->answerPrompt (true, { "Walk Seven" }));
        EXPECT_EQ (quits, 1);
        const auto* stored = state().presetLibrary->findEntry (state().presetId);
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->name, "Walk Seven");
        EXPECT_EQ (state().presetLibrary->loadPreset (state().presetId).preset.metadata.project, "WK7");
    }

    // Nothing changed since: the close goes ahead at once.
    close();
    EXPECT_EQ (quits, 2);
    EXPECT_EQ (seams->countOpenBoxes(), 0);

    // Two stems added from templates to a preset of the user's: Save stores it over itself.
    auto& adder = main->getPresetPage()->getStemList().getAdder();
    const auto stemsBefore = state().session.getPreset().schema.stems.size();
    adder.addStemFromTemplate (0);
    adder.addStemFromTemplate (1);
    ASSERT_EQ (state().session.getPreset().schema.stems.size(), stemsBefore + 2);

    // A new project keeps the preset, so it asks nothing about it.
    main->newProject();
    EXPECT_EQ (seams->countOpenBoxes(), 0);

    close();
    EXPECT_EQ (buttons (question()), "Save|Don't save|Cancel");
    ASSERT_TRUE (seams->answerThreeWay (FakeSeams::Answer::yes));
    EXPECT_EQ (quits, 3);
    EXPECT_EQ (state().presetLibrary->loadPreset (state().presetId).preset.schema.stems.size(), stemsBefore + 2);

    // Don't save ends without storing.
    adder.addStemFromTemplate (2);
    close();
    ASSERT_TRUE (seams->answerThreeWay (FakeSeams::Answer::no));
    EXPECT_EQ (quits, 4);
    EXPECT_EQ (state().presetLibrary->loadPreset (state().presetId).preset.schema.stems.size(), stemsBefore + 2);

    // A saved project keeps the preset: its edits are no reason to ask.
    juce::String error;
    ASSERT_TRUE (state().saveProject (temp.file ("Show.bkfp"), error)) << error;
    close();
    EXPECT_EQ (quits, 5);
    EXPECT_EQ (seams->countOpenBoxes(), 0);
}

// A close from the window manager's title bar moves no keyboard focus, and a field commits
// what was typed only when it loses the focus: the program ended at once, without a question,
// and the text was lost.
TEST_F (MainComponentTest, AFieldBeingTypedInIsCommittedBeforeTheCloseAsks)
{
    importTracks ({ "horn.wav" });
    juce::String error;
    const auto project = temp.file ("Show.bkfp");
    ASSERT_TRUE (state().saveProject (project, error)) << error;

    PrivateMainWindow window (*main);
    main->showPage (Page::preset);
    auto* composer = testing::findByTitle<juce::TextEditor> (*main->getPresetPage(), "Composer");
    ASSERT_NE (composer, nullptr);
    composer->grabKeyboardFocus();
    for (const auto letter : { 'A', 'd', 'a' })
        window.press (letter);
    ASSERT_EQ (composer->getText(), "Ada");
    ASSERT_FALSE (state().hasUnsavedWork()) << "typing alone commits nothing";

    int quits = 0;
    main->requestClose ([&] { ++quits; });
    ASSERT_TRUE (testing::pumpUntil ([&] { return quits > 0 || seams->countOpenBoxes() > 0; }));
    EXPECT_EQ (quits, 0);
    ASSERT_EQ (seams->countOpenBoxes(), 1);
    EXPECT_EQ (seams->lastBox()->request.title, "Save the changes to the project?");

    seams->answerThreeWay (FakeSeams::Answer::yes);
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (state().session.getPreset().metadata.composer, "Ada");
    EXPECT_TRUE (project.loadFileAsString().contains ("\"Ada\"")) << "saved as typed";
}

// A settings file the disk refused (one made read-only, kept as it is) lost every setting of
// the session at the close, without a word.
TEST_F (MainComponentTest, SettingsThatCannotBeSavedAreToldBeforeTheClose)
{
    const auto& settingsFile = state().settings->getFile();
    ASSERT_TRUE (state().saveSettings().isEmpty());
    ASSERT_TRUE (settingsFile.existsAsFile());
    ASSERT_EQ (::chmod (settingsFile.getFullPathName().toRawUTF8(), 0444), 0);
    state().settings->setValue ("someChoice", "changed");

    int quits = 0;
    main->requestClose ([&] { ++quits; });
    ASSERT_TRUE (testing::pumpUntil ([&] { return quits > 0 || seams->countOpenBoxes() > 0; }));
    EXPECT_EQ (quits, 0);
    ASSERT_EQ (seams->countOpenBoxes(), 1);
    EXPECT_EQ (seams->lastBox()->request.title, "The settings could not be saved");
    EXPECT_TRUE (seams->lastBox()->request.message.contains ("is read-only")) << seams->lastBox()->request.message;

    // A second close while the notice shows opened a second notice, and closed twice.
    main->requestClose ([&] { ++quits; });
    testing::pumpMessages (50);
    EXPECT_EQ (seams->boxes.size(), 1u);

    ASSERT_TRUE (seams->closeBox());
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (seams->countOpenBoxes(), 0);
    EXPECT_FALSE (settingsFile.loadFileAsString().contains ("someChoice"));
    ASSERT_EQ (::chmod (settingsFile.getFullPathName().toRawUTF8(), 0644), 0);
}

// The window manager's close of a saved project whose tracks had all been removed ended the
// program without a question; the project file kept the tracks. A second close while the
// question was open asked again, and closed twice.
TEST (MainWindowClose, TheWindowManagersCloseAsksAboutUnsavedWorkFirst)
{
    testing::TemporaryFolder temp;
    auto fake = std::make_unique<FakeSeams>();
    auto* seams = fake.get();
    MainWindow window ("Brackenfold", std::move (fake), testing::freshLocations());
    int closes = 0;
    window.onCloseConfirmed = [&] { ++closes; };

    auto& state = window.getMainComponent()->getAppState();
    juce::ignoreUnused (state.session.importFiles ({ writeTrack (temp.file ("Cue 1/horn.wav")) }, false));
    juce::String error;
    ASSERT_TRUE (state.saveProject (temp.file ("Show.bkfp"), error)) << error;
    state.session.clear();

    // What the display's delete-window message does.
    window.getPeer()->handleUserClosingWindow();
    testing::pumpMessages (50);
    ASSERT_EQ (seams->countOpenBoxes(), 1);
    EXPECT_EQ (closes, 0);

    seams->answerThreeWay (FakeSeams::Answer::cancel);
    EXPECT_EQ (closes, 0);

    // Pressed twice, the close asks once, and closes once.
    window.getPeer()->handleUserClosingWindow();
    testing::pumpMessages (50);
    window.getPeer()->handleUserClosingWindow();
    testing::pumpMessages (50);
    ASSERT_EQ (seams->countOpenBoxes(), 1);
    seams->answerThreeWay (FakeSeams::Answer::no);
    testing::pumpMessages (50);
    EXPECT_EQ (seams->countOpenBoxes(), 0);
    EXPECT_EQ (closes, 1);
}

// A second close while the name a built-in preset was to be saved under was asked for opened the
// question again over it.
TEST (MainWindowClose, ASecondCloseWhileABoxOfTheCloseIsOpenOnlyBringsItToTheFront)
{
    MainComponent main (nullptr, testing::freshLocations()); // the desktop's own boxes
    auto& session = main.getAppState().session;
    auto preset = session.getPreset();
    preset.metadata.project = "WK7";
    session.updatePreset (preset);

    const auto openBox = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };
    int quits = 0;
    main.requestClose ([&] { ++quits; });
    ASSERT_TRUE (testing::pumpUntil ([&] { return openBox() != nullptr; }));
    ASSERT_EQ (openBox()->getName(), "Save the changes to the preset?");

    openBox()->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)); // Save as
    ASSERT_TRUE (testing::pumpUntil ([&] { return openBox() != nullptr && openBox()->getName() == "Save preset as"; }));

    main.requestClose ([&] { ++quits; });
    testing::pumpMessages (100);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 1);
    ASSERT_NE (openBox(), nullptr);
    EXPECT_EQ (openBox()->getName(), "Save preset as");

    openBox()->getTextEditor ("name")->setText ("Walk Seven");
    openBox()->exitModalState (1);
    ASSERT_TRUE (testing::pumpUntil ([&] { return quits > 0; }));
    testing::pumpMessages (100);
    EXPECT_EQ (quits, 1);
    EXPECT_EQ (main.getAppState().presetLibrary->findEntry (main.getAppState().presetId)->name, "Walk Seven");
}

TEST_F (MainComponentTest, CloseAsksWhileARenderRunsAndCancelKeepsEverythingRunning)
{
    int quits = 0;
    main->requestClose ([&] { ++quits; });
    EXPECT_EQ (quits, 1) << "nothing renders: no question";
    EXPECT_TRUE (seams->boxes.empty());

    // A minute of audio assigned to a stem keeps an analysis busy for a while.
    importTracks ({ "strings.wav" }, 48000 * 60);
    auto& session = state().session;
    session.setPreset (makeHybridOrchestraExamplePreset());
    session.assignTracks ({ session.getTracks().front().id }, session.getPreset().schema.stems.front().id, false);
    juce::String error;
    ASSERT_TRUE (state().saveProject (temp.file ("Show.bkfp"), error)) << error; // nothing unsaved to ask about

    auto* exportPage = main->getExportPage();
    ASSERT_TRUE (exportPage->runAnalysis());
    ASSERT_TRUE (exportPage->isRendering());

    main->requestClose ([&] { ++quits; });
    ASSERT_EQ (seams->boxes.size(), 1u);
    EXPECT_EQ (seams->boxes[0].request.title, "A render is still running");
    EXPECT_EQ (seams->boxes[0].request.message, "Closing now cancels it. Files already written stay where they are; nothing is left half-written.");
    EXPECT_EQ (seams->boxes[0].request.okText, "Stop and close");
    EXPECT_EQ (seams->boxes[0].request.destroys, MessageBoxRequest::Destroys::yes) << "no key stops the render";

    seams->closeBox (false);
    EXPECT_EQ (quits, 1) << "Cancel leaves the window open";

    main->requestClose ([&] { ++quits; });
    seams->closeBox (true);
    EXPECT_EQ (quits, 2);

    // Closing the window cancels the render and waits for it to end before anything goes.
    main.reset();
}

// The question about a running render stayed on screen after the render had ended, asking
// to cancel something that was no longer there.
TEST_F (MainComponentTest, TheRenderQuestionIsTakenBackWhenTheRenderEndsFirst)
{
    importTracks ({ "strings.wav" }, 48000 * 20);
    auto& session = state().session;
    session.setPreset (makeHybridOrchestraExamplePreset());
    session.assignTracks ({ session.getTracks().front().id }, session.getPreset().schema.stems.front().id, false);
    juce::String error;
    ASSERT_TRUE (state().saveProject (temp.file ("Show.bkfp"), error)) << error;

    auto* exportPage = main->getExportPage();
    ASSERT_TRUE (exportPage->runAnalysis());

    int quits = 0;
    main->requestClose ([&] { ++quits; });
    ASSERT_EQ (seams->countOpenBoxes(), 1);
    EXPECT_EQ (seams->lastBox()->request.title, "A render is still running");

    // Unanswered, the question goes when the render ends, and the close the user asked for goes ahead.
    EXPECT_TRUE (testing::pumpUntil ([&] { return quits > 0; }, 120000));
    EXPECT_FALSE (exportPage->isRendering());
    EXPECT_EQ (seams->countOpenBoxes(), 0);
    EXPECT_EQ (seams->withdrawn, juce::StringArray ("A render is still running"));
    EXPECT_EQ (quits, 1);
}

// Scrolling the Levels & Export page with the pointer over the Target level slider turned the
// delivery down by ten decibels; only a "*" after the preset name showed it.
TEST_F (MainComponentTest, TheWheelScrollsPagesUntilAClickGivesAControlTheFocus)
{
    main.reset();
    LevelsAndExportWindow shown (locations);
    auto& window = shown.window;

    auto* exportPage = window.getExportPage();
    auto& viewport = exportPage->getViewport();
    auto* slider = testing::findByTitle<juce::Slider> (*exportPage, "Target level");
    ASSERT_TRUE (window.getPeer() != nullptr && slider != nullptr);
    testing::PeerMouse mouse (window);

    // Scrolled part of the way down, the slider in view.
    const auto sliderTop = viewport.getViewedComponent()->getLocalPoint (slider, juce::Point<int>()).y;
    const auto start = juce::jmax (40, sliderTop - 60);
    viewport.setViewPosition (0, start);
    ASSERT_EQ (viewport.getViewPositionY(), start) << "the page can scroll";
    ASSERT_TRUE (window.getLocalArea (&viewport, viewport.getLocalBounds()).contains (window.getLocalArea (slider, slider->getLocalBounds())));

    const auto target = [&] { return window.getAppState().session.getPreset().exportSettings.headroom.targetDb; };
    const auto before = target();

    // Over the slider the wheel scrolls the page and leaves the level alone.
    mouse.moveTo (mouse.centreOf (*slider));
    mouse.wheel (-0.1f);
    EXPECT_GT (viewport.getViewPositionY(), start);
    EXPECT_EQ (target(), before);

    // A click on it gives it the focus (the click on its thumb may move it a step), and then the
    // wheel is its.
    mouse.click (window.getLocalPoint (slider, juce::Point<float> ((float) slider->getPositionOfValue (slider->getValue()), slider->getHeight() * 0.5f)));
    testing::pumpMessages (20);
    ASSERT_TRUE (slider->hasKeyboardFocus (true));
    const auto clicked = target();
    const auto scrolled = viewport.getViewPositionY();
    mouse.moveTo (mouse.centreOf (*slider));
    mouse.wheel (0.1f);
    EXPECT_GT (target(), clicked);
    EXPECT_EQ (viewport.getViewPositionY(), scrolled);

    // A click elsewhere (its caption, which takes no focus) ends the focus, and the wheel
    // scrolls the page again.
    const auto changed = target();
    std::function<juce::Label* (juce::Component&)> findCaption = [&] (juce::Component& parent) -> juce::Label*
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == "Target level")
                return label;
            if (auto* found = findCaption (*child))
                return found;
        }
        return nullptr;
    };
    auto* caption = findCaption (*exportPage);
    ASSERT_NE (caption, nullptr);
    mouse.click (mouse.centreOf (*caption));
    EXPECT_FALSE (slider->hasKeyboardFocus (true));
    mouse.moveTo (mouse.centreOf (*slider));
    mouse.wheel (0.1f);
    EXPECT_EQ (target(), changed);
    EXPECT_LT (viewport.getViewPositionY(), scrolled);

}

// Rolling the wheel down Levels & Export at 1100 x 720 scrolled the focused Separator box under
// the resting pointer, and from there the wheel stepped it ("underscore _" became "custom…");
// Index padding went from 2 to 4 digits the same way.
TEST_F (MainComponentTest, AFocusedControlScrolledUnderThePointerLetsThePageScrollOn)
{
    main.reset();
    LevelsAndExportWindow shown (locations);
    auto& window = shown.window;
    ASSERT_NE (window.getPeer(), nullptr);

    auto* exportPage = window.getExportPage();
    auto& viewport = exportPage->getViewport();
    testing::PeerMouse mouse (window);
    const auto viewY = [&] { return viewport.getViewPositionY(); };

    const auto valueOf = [] (juce::Component& control)
    {
        if (auto* combo = dynamic_cast<juce::ComboBox*> (&control))
            return (double) combo->getSelectedId();
        return dynamic_cast<juce::Slider&> (control).getValue();
    };

    // The noise floor cleanup's sliders work only while it is on.
    auto* gate = testing::findByTitle<juce::ToggleButton> (*exportPage, "Do not mix silent parts and background noise");
    ASSERT_NE (gate, nullptr);
    gate->triggerClick();
    testing::pumpMessages (20);

    // Where the user points: a combo box's text or its arrow, a slider's middle. (The text is a
    // label the box listens to: a notch on it also reached the page through the box.)
    struct Pointed
    {
        juce::Component* control;
        bool atArrow;
    };

    const Pointed controls[] = { { testing::findByTitle<juce::ComboBox> (*exportPage, "Separator"), false },
                                 { testing::findByTitle<juce::ComboBox> (*exportPage, "Index padding"), true },
                                 { testing::findByTitle<juce::Slider> (*exportPage, "Below"), false } };

    for (const auto& [control, atArrow] : controls)
    {
        ASSERT_NE (control, nullptr);
        SCOPED_TRACE (control->getTitle().toStdString());

        const auto pointOn = [&, at = atArrow] (juce::Component& c)
        {
            const auto inside = at ? juce::Point<int> (c.getWidth() - 12, c.getHeight() / 2) : juce::Point<int> (c.getWidth() / 3, c.getHeight() / 2);
            return window.getLocalPoint (&c, inside).toFloat();
        };

        // The control in the middle of the view; how far one notch scrolls the page.
        const auto controlY = viewport.getViewedComponent()->getLocalPoint (control, juce::Point<int>()).y;
        const auto middle = juce::jmax (0, controlY - viewport.getViewHeight() / 2);
        viewport.setViewPosition (0, middle);
        ASSERT_TRUE (viewport.useMouseWheelMoveIfNeeded (testing::mouseEventAt (viewport, {}, {}), { 0.0f, testing::PeerMouse::notchDown, false, false, false }));
        const auto notch = viewY() - middle;
        ASSERT_GT (notch, 0);
        viewport.setViewPosition (0, middle);

        // A click gave it the focus, and the pointer went up the page, two notches above it.
        mouse.moveTo (pointOn (*control));
        control->grabKeyboardFocus();
        testing::pumpMessages (20);
        ASSERT_TRUE (control->hasKeyboardFocus (true));
        const auto above = pointOn (*control).translated (0.0f, (float) -2 * notch);
        mouse.moveTo (above);
        ASSERT_FALSE (mouse.isOver (*control, above));
        const auto value = valueOf (*control);

        // The page scrolls it under the pointer, and on past it.
        mouse.wheel (testing::PeerMouse::notchDown, 2);
        ASSERT_TRUE (mouse.isOver (*control, above));
        const auto arrived = viewY();
        mouse.wheel (testing::PeerMouse::notchDown, 3);
        EXPECT_EQ (valueOf (*control), value);
        EXPECT_GT (viewY(), arrived);

        // Brought back under the resting pointer, it does not take a wheel that comes after a
        // rest either: the pointer was not put on it.
        viewport.setViewPosition (0, arrived);
        const auto rested = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (testing::pumpUntil ([&] { return juce::Time::getMillisecondCounter() - rested > WheelNeedsFocus::restMilliseconds; }));
        mouse.wheel (testing::PeerMouse::notchDown, 3);
        EXPECT_EQ (valueOf (*control), value);
        EXPECT_GT (viewY(), arrived);

        // Put on it, the pointer gives the focused control the wheel: one notch steps a box to
        // its next choice. (The framework's box stepped only once the notches added up past a
        // fifth of a step more than one: the first notch did nothing.)
        viewport.setViewPosition (0, arrived);
        mouse.moveTo (above.translated (2.0f, 0.0f));
        ASSERT_TRUE (mouse.isOver (*control, mouse.position()));
        mouse.wheel (testing::PeerMouse::notchDown);
        EXPECT_NE (valueOf (*control), value);
        EXPECT_EQ (viewY(), arrived);

        if (auto* combo = dynamic_cast<juce::ComboBox*> (control))
        {
            const auto index = combo->getSelectedItemIndex();
            mouse.wheel (testing::PeerMouse::notchDown);
            EXPECT_EQ (combo->getSelectedItemIndex(), index + 1);
            mouse.wheel (-testing::PeerMouse::notchDown, 2);
            EXPECT_EQ (combo->getSelectedItemIndex(), index - 1);
            EXPECT_EQ (viewY(), arrived);
        }
    }
}

TEST_F (MainComponentTest, SettingsDialogStoresSizeAndColoursAsTheyChange)
{
    main->showSettingsDialog();
    auto* dialog = main->getSettingsDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (main->getSettingsWindow()->getName(), "Brackenfold settings");

    main->showSettingsDialog();
    EXPECT_EQ (main->getSettingsDialog(), dialog) << "a second call shows the same window";

    auto& settings = *state().settings;
    // The dialog keeps the room its content needs at every size (it was cut off at 120 % and
    // stood in empty space back at 80 %).
    const auto room = dialog->getBounds();
    for (const auto percent : { 120, 80, 110 })
    {
        dialog->getSizeBox().setSelectedId (percent, juce::sendNotificationSync);
        testing::pumpMessages (50);
        EXPECT_EQ (dialog->getBounds(), room) << percent;
    }
    EXPECT_EQ (settings.getIntValue ("uiScalePercent"), 110);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.1f);

    dialog->getColoursBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (settings.getIntValue ("paletteChoice"), 2);
    EXPECT_EQ (currentPalette(), brighterPalette());

    dialog->getColoursBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (settings.getIntValue ("paletteChoice"), 3);
    EXPECT_EQ (currentPalette(), defaultPalette()) << "no custom palette stored yet: the Default colours";

    dialog->getRow (12).applyColour (juce::Colour (0xff112233)); // warning
    const auto stored = settings.getValue ("customPalette");
    EXPECT_EQ (juce::StringArray::fromTokens (stored, " ", "").size(), paletteEntryCount);
    EXPECT_TRUE (stored.contains ("warning:ff112233")) << stored;

    // Reopened, the program applies what was stored.
    delete main->getSettingsWindow();
    main.reset();
    applyPalette (defaultPalette());
    applyUiScale (100);
    main = std::make_unique<MainComponent> (std::make_unique<FakeSeams>(), locations);
    EXPECT_EQ (currentPalette().warning, juce::Colour (0xff112233));
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.1f);
    testing::saveSnapshot (*main, "main-window-custom-colours");
}

// Start-up's preset load, an opened project's rebuilding and a new project's clearing each
// left an undo state, so Undo was offered with nothing of the user's to undo.
TEST_F (MainComponentTest, OpenedAndNewProjectsStartWithNothingToUndo)
{
    const auto undoEnabled = [this]
    {
        main->showMenu();

        for (const auto& item : seams->lastMenuItems())
            if (item.text == "Undo")
                return item.enabled;

        ADD_FAILURE() << "no Undo item";
        return true;
    };

    EXPECT_FALSE (undoEnabled());

    importTracks ({ "oboe.wav" });
    auto& session = state().session;
    session.setPreset (makeHybridOrchestraExamplePreset());
    session.assignTracks ({ session.getTracks().front().id }, session.getPreset().schema.stems.front().id, false);
    EXPECT_TRUE (undoEnabled());

    juce::String error;
    const auto project = temp.file ("Show.bkfp");
    ASSERT_TRUE (state().saveProject (project, error)) << error;
    juce::StringArray missing;
    ASSERT_TRUE (state().openProject (project, error, missing)) << error;
    EXPECT_FALSE (undoEnabled()) << "opened project";
    EXPECT_EQ (session.getTracks().size(), 1u);

    session.assignTracks ({ session.getTracks().front().id }, {}, false);
    EXPECT_TRUE (undoEnabled());
    state().newProject();
    EXPECT_FALSE (undoEnabled()) << "new project";
}

TEST_F (MainComponentTest, ManualIsFoundAboveTheProgramAndOpensFromThere)
{
    const auto program = temp.file ("opt/brackenfold/bin");
    program.createDirectory();
    EXPECT_EQ (MainComponent::findManual (program), juce::File());

    // Without a manual nothing is handed to the desktop, and the box says where it looked.
    main->openManualFrom (program);
    EXPECT_TRUE (seams->opened.empty());
    ASSERT_NE (seams->lastBox(), nullptr);
    EXPECT_EQ (seams->lastBox()->request.title, "The manual was not opened");
    EXPECT_TRUE (seams->lastBox()->request.message.startsWith ("There is no manual/index.html in " + program.getFullPathName() + " or any folder above it."));

    temp.file ("opt/docs/manual").createDirectory();
    const auto manual = temp.make ("opt/docs/manual/index.html", "<html></html>");
    EXPECT_EQ (MainComponent::findManual (program), manual);

    temp.file ("opt/brackenfold/manual").createDirectory();
    const auto nearer = temp.make ("opt/brackenfold/manual/index.html", "<html></html>");
    EXPECT_EQ (MainComponent::findManual (program), nearer);

    // The build puts the manual beside the programs, so the test program finds the real one,
    // and a failure names what it tried to open.
    seams->openOutcome = { false, "No browser." };
    const auto boxesBefore = seams->boxes.size();
    main->openManual();
    ASSERT_EQ (seams->opened.size(), 1u);
    EXPECT_EQ (seams->opened[0].kind, Seams::OpenKind::file);
    const juce::File opened (seams->opened[0].target);
    EXPECT_EQ (opened.getFileName(), "index.html");
    EXPECT_EQ (opened.getParentDirectory().getFileName(), "manual");
    const auto page = opened.loadFileAsString();
    EXPECT_TRUE (page.contains ("<title>Brackenfold manual</title>")) << opened.getFullPathName();
    for (const auto* step : { "1. Import", "2. Preset &amp; Stems", "3. Review", "4. Levels &amp; Export", "5. Report" })
        EXPECT_TRUE (page.contains (step)) << step;
    ASSERT_TRUE (testing::pumpUntil ([&] { return seams->boxes.size() > boxesBefore; }));
    EXPECT_EQ (seams->lastBox()->request.title, "The manual was not opened");
    EXPECT_EQ (seams->lastBox()->request.message, "Could not open " + opened.getFullPathName() + ": No browser.");

    // A reason that names the page already is not prefixed with it again.
    seams->openOutcome = { false, "The viewer could not open \"{target}\"." };
    main->openManual();
    EXPECT_TRUE (testing::pumpUntil ([&] { return seams->lastBox()->request.message.startsWith ("The viewer"); }));
    EXPECT_EQ (seams->lastBox()->request.message, "The viewer could not open \"" + opened.getFullPathName() + "\".");
}

// Started by a relative path ("./Brackenfold"), the program looked for its manual in whatever
// folder the last chooser had opened: the desktop's chooser moved the working folder there and
// left it, and the program's own path was resolved against it when the manual was asked for.
TEST_F (MainComponentTest, TheManualIsFoundBesideAProgramStartedByARelativePathAfterAChooser)
{
    const auto manual = testing::snapshotFolder().getSiblingFile ("manual").getChildFile ("index.html");
    ASSERT_TRUE (manual.existsAsFile()) << "the build puts the manual beside the programs";

    if (juce::SystemStats::getEnvironmentVariable ("DUNMOOR_STARTED_RELATIVE", {}).isEmpty())
    {
        // This test again, in a program of its own started as "./<name>" from its folder, with a
        // desktop chooser that answers the file "Chosen.bkfp" in the folder it was started in.
        const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const auto bin = temp.file ("bin");
        ASSERT_TRUE (bin.createDirectory().wasOk());
        const auto chooser = temp.file ("bin/zenity");
        ASSERT_TRUE (chooser.replaceWithText ("#!/bin/sh\necho \"$PWD/Chosen.bkfp\"\n", false, false, "\n"));
        ASSERT_TRUE (chooser.setExecutePermission (true));

        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        const auto workingFolder = juce::File::getCurrentWorkingDirectory();
        juce::ChildProcess child;

        ::setenv ("DUNMOOR_STARTED_RELATIVE", "1", 1);
        ::setenv ("PATH", (bin.getFullPathName() + ":" + path).toRawUTF8(), 1);
        ASSERT_TRUE (program.getParentDirectory().setAsCurrentWorkingDirectory());
        const auto started = child.start (juce::StringArray { "./" + program.getFileName(), "--gtest_filter=" + juce::String (::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "." + ::testing::UnitTest::GetInstance()->current_test_info()->name() });
        ASSERT_TRUE (workingFolder.setAsCurrentWorkingDirectory());
        ::unsetenv ("DUNMOOR_STARTED_RELATIVE");
        ::setenv ("PATH", path.toRawUTF8(), 1);

        ASSERT_TRUE (started);
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (60000));
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
        return;
    }

    const auto startFolder = juce::File::getCurrentWorkingDirectory();
    const auto elsewhere = temp.file ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());

    // The desktop's chooser runs in the folder it opens; the program's working folder stays.
    JuceSeams desktop;
    FileChooserRequest request;
    request.title = "Open a project";
    request.initialLocation = elsewhere;
    bool answered = false;
    juce::Array<juce::File> chosen;
    desktop.showFileChooser (request, [&] (const juce::Array<juce::File>& files)
                             {
                                 answered = true;
                                 chosen = files;
                                 EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), startFolder) << "when the chooser answers";
                             });
    EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), startFolder) << "while the chooser is open";
    ASSERT_TRUE (testing::pumpUntil ([&] { return answered; }));
    EXPECT_EQ (chosen, juce::Array<juce::File> { elsewhere.getChildFile ("Chosen.bkfp") });

    // Whatever moves the working folder, Menu > Manual opens the manual beside the program.
    ASSERT_TRUE (elsewhere.setAsCurrentWorkingDirectory());
    main->showMenu();
    ASSERT_TRUE (seams->chooseMenuItemNamed ("Manual"));
    EXPECT_TRUE (seams->boxes.empty()) << (seams->lastBox() != nullptr ? seams->lastBox()->request.message : juce::String());
    ASSERT_EQ (seams->opened.size(), 1u);
    EXPECT_EQ (seams->opened[0].target, manual.getFullPathName());
    EXPECT_TRUE (startFolder.setAsCurrentWorkingDirectory());
}

// Menu > Manual showed nothing until the desktop had started a browser, which took seconds.
TEST_F (MainComponentTest, TheManualShowsItIsBeingOpenedUntilTheDesktopAnswers)
{
    const auto program = temp.file ("opt/brackenfold/bin");
    ASSERT_TRUE (program.createDirectory() && temp.file ("opt/brackenfold/manual").createDirectory());
    const auto manual = temp.make ("opt/brackenfold/manual/index.html", "<html></html>");
    seams->holdOpens = true;

    const auto busyOver = [] (juce::Component& c) { return c.getLookAndFeel().getMouseCursorFor (c) == juce::MouseCursor::WaitCursor; };
    const auto manualItem = [this]
    {
        juce::StringArray recent;
        const auto items = testing::listMenuItems (main->buildMenu (recent));
        const auto found = std::find_if (items.begin(), items.end(), [] (const testing::MenuItemInfo& i) { return i.text.containsIgnoreCase ("manual"); });
        return found != items.end() ? *found : testing::MenuItemInfo();
    };

    EXPECT_FALSE (busyOver (main->getMenuButton()));
    EXPECT_TRUE (manualItem().enabled);

    main->openManualFrom (program);
    ASSERT_EQ (seams->heldOpens.size(), 1u);
    EXPECT_EQ (seams->opened.back().target, manual.getFullPathName());
    EXPECT_TRUE (main->isOpeningManual());
    EXPECT_TRUE (busyOver (main->getMenuButton()));
    EXPECT_TRUE (busyOver (*main->getImportPage()));
    EXPECT_EQ (manualItem().text, "Opening the manual...");
    EXPECT_FALSE (manualItem().enabled);

    main->openManualFrom (program);
    EXPECT_EQ (seams->opened.size(), 1u) << "one open at a time";

    ASSERT_TRUE (seams->answerHeldOpen ({ false, "No browser." }));
    EXPECT_FALSE (main->isOpeningManual());
    EXPECT_FALSE (busyOver (main->getMenuButton()));
    EXPECT_EQ (manualItem().text, "Manual");
    EXPECT_TRUE (manualItem().enabled);
    ASSERT_NE (seams->lastBox(), nullptr);
    EXPECT_EQ (seams->lastBox()->request.title, "The manual was not opened");
}

// At 120 % a 1600 x 1000 screen holds 1333 x 833 interface units: the default window, centred,
// started above and left of the screen, its title bar out of reach.
TEST (MainWindowStart, TheWindowOpensOnTheScreenAtItsSizeOrTheScreensFreeArea)
{
    using R = juce::Rectangle<int>;
    const std::tuple<R, int, int, R> cases[] = {
        { R (0, 0, 1600, 1000), 1360, 860, R (120, 70, 1360, 860) },   // room: centred at its size
        { R (0, 0, 1333, 833), 1360, 860, R (0, 0, 1333, 833) },       // shrunk to the free area
        { R (0, 30, 1333, 803), 1360, 860, R (0, 30, 1333, 803) },     // below a panel at the top
        { R (0, 0, 1067, 667), 1360, 860, R (0, 0, 1100, 720) },       // never below the smallest window
        { R (1600, 0, 1920, 1080), 1360, 860, R (1880, 110, 1360, 860) }, // a second screen
    };

    for (const auto& [area, w, h, expected] : cases)
        EXPECT_EQ (MainWindow::startingBounds (area, w, h), expected) << area.toString();
}

// The framework hands the window manager its window's limits in the display's pixels, leaving
// the interface size out: at 120 % the window could be dragged to 1100 x 720 screen pixels, a
// sixth below what the pages are laid out for, and the Review page's cue choice shrank to a sliver.
// It also takes the frame the window manager reports off them: under a title bar the content
// could be made 25 px shorter and 2 px narrower, and the Preset page showed only the tops of
// Import, Export and Restore.
TEST (MainWindowStart, TheSmallestWindowFollowsTheInterfaceSize)
{
    MainWindow window ("Brackenfold", std::make_unique<FakeSeams>(), testing::freshLocations());
    auto& peer = *window.getPeer();

    for (const auto framed : { false, true })
    {
        if (framed)
        {
            testing::reportFrameAsAWindowManagerWould (peer, { 20, 1, 5, 1 }); // top, left, bottom, right
            ASSERT_TRUE (testing::pumpUntil ([&] { return (bool) peer.getFrameSizeIfPresent(); }));
        }

        for (const auto percent : { 120, 80, 100 })
        {
            applyUiScale (percent);
            const juce::Point<int> expected (MainWindow::minimumWidth * percent / 100, MainWindow::minimumHeight * percent / 100);
            EXPECT_TRUE (testing::pumpUntil ([&] { return testing::leastSizeGivenToTheWindowManager (peer) == expected; }))
                << (framed ? "framed" : "no frame") << " at " << percent << " %: "
                << testing::leastSizeGivenToTheWindowManager (peer).value_or (juce::Point<int>()).toString() << " instead of " << expected.toString();
        }
    }
}

TEST_F (MainComponentTest, TitleRowAndFooterRowLayout)
{
    EXPECT_EQ (main->getBounds(), juce::Rectangle<int> (1360, 860));
    EXPECT_EQ (main->getTitleBanner().getBounds().getHeight(), 19);
    EXPECT_EQ (main->getTitleBanner().getY(), 12);
    EXPECT_EQ (main->getMenuButton().getBounds(), juce::Rectangle<int> (1360 - 12 - 86, 7, 86, 30));
    EXPECT_EQ (main->getStepBar().getBounds(), juce::Rectangle<int> (0, 44, 1360, 60));
    EXPECT_EQ (main->getCompanyMark().getBounds().getY(), 860 - 44 + 6);
    EXPECT_EQ (main->getCompanyMark().getRight(), 1360 - 12);
    EXPECT_LE (main->getFooter().getRight() + 12, main->getCompanyMark().getX());
    EXPECT_LE (main->getVersionLabel().getRight(), main->getPresetLabel().getX());
    EXPECT_LE (main->getPresetLabel().getRight() + 12, main->getMenuButton().getX());

    // At the smallest window nothing overlaps either.
    main->setSize (1100, 720);
    EXPECT_LE (main->getPresetLabel().getRight(), main->getMenuButton().getX());
    EXPECT_EQ (main->getImportPage()->getBounds(), juce::Rectangle<int> (0, 104, 1100, 720 - 104 - 44));
}

} // namespace
} // namespace dunmoor::ui
