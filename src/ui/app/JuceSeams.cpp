#include "JuceSeams.h"

#include <algorithm>
#include <utility>

#include "FolderChooser.h"
#include "WindowActivation.h"
#include "ui/look/AppLookAndFeel.h"
#include "ui/look/BoxPlacement.h"
#include "ui/look/FieldFocus.h"

namespace dunmoor::ui
{

namespace
{
    /**
        The keys of a question's buttons (the last one Cancel), in place of the framework's, which
        give every button its first letter and the first button Return: a name typed just as the
        question opened answered it. The destroying button (-1: none) takes no key and is last
        to get the keyboard; Return and the keyboard go to the safe answer, Escape to Cancel.
    */
    void giveQuestionKeys (juce::AlertWindow& alert, int destroying)
    {
        const auto buttons = alertButtons (alert);
        const auto last = (int) buttons.size() - 1;
        const auto safe = destroying == 0 ? last : 0;
        juce::Array<juce::juce_wchar> lettersTaken;

        for (int i = 0; i <= last; ++i)
        {
            auto& button = *buttons[(size_t) i];
            button.clearShortcuts();
            button.setExplicitFocusOrder (i == safe ? 1 : i == destroying ? 3 : 2);

            if (i == destroying)
                continue;

            const auto letter = juce::CharacterFunctions::toLowerCase (button.getButtonText()[0]);

            if (letter != 0 && ! lettersTaken.contains (letter))
            {
                lettersTaken.add (letter);
                button.addShortcut (juce::KeyPress ((int) letter, 0, 0));
            }

            if (i == safe)
                button.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));

            if (i == last)
                button.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
        }
    }
} // namespace

JuceSeams::~JuceSeams()
{
    stopTimer();
    watchTheUser (false);

    if (auto* window = folderWindow.getComponent())
        delete window;

    chooser.reset();
    reaper.reap (chooserProcess);
}

void JuceSeams::showFileChooser (const FileChooserRequest& request, ChooserCallback onChosen)
{
    using Browser = juce::FileBrowserComponent;
    int flags = 0;

    // Deleting the previous chooser closes it without calling its callback. The framework kills
    // the program of a desktop chooser and never waits for it, so it is reaped here.
    chooser.reset();
    reaper.reap (std::exchange (chooserProcess, 0));

    if (auto* window = folderWindow.getComponent())
        delete window;

    const auto folders = request.mode == FileChooserRequest::Mode::openFolder || request.mode == FileChooserRequest::Mode::openFolders;

    // The framework's own folder browser cannot make a folder and greys out a typed one that is
    // not there yet; without a desktop chooser, folders are chosen in a dialog that can.
    if (folders && ! juce::FileChooser::isPlatformDialogAvailable())
    {
        folderWindow = launchFolderChooser (*this, request, [safe = juce::WeakReference<JuceSeams> (this), callback = std::move (onChosen)] (const juce::Array<juce::File>& chosen) {
            if (safe != nullptr)
                safe->watchTheUser (false);

            if (callback != nullptr)
                callback (chosen);
        });
        userLeftChooser = false;
        watchTheUser (folderWindow != nullptr);
        return;
    }

    switch (request.mode)
    {
        case FileChooserRequest::Mode::openFile:
            flags = Browser::openMode | Browser::canSelectFiles;
            break;
        case FileChooserRequest::Mode::openFiles:
            flags = Browser::openMode | Browser::canSelectFiles | Browser::canSelectMultipleItems;
            break;
        case FileChooserRequest::Mode::openFolder:
            flags = Browser::openMode | Browser::canSelectDirectories;
            break;
        case FileChooserRequest::Mode::openFolders:
            flags = Browser::openMode | Browser::canSelectDirectories | Browser::canSelectMultipleItems;
            break;
        case FileChooserRequest::Mode::saveFile:
            flags = Browser::saveMode | Browser::canSelectFiles;

            if (request.warnAboutOverwriting)
                flags |= Browser::warnAboutOverwriting;
            break;
    }

    // The desktop's chooser runs as a separate program started in the folder it opens, and
    // the framework moves this process's working folder there to start it and leaves it there.
    // It goes back at once (the chooser has its own) and again when the chooser ends: a
    // working folder inside a disk the user looked at would keep that disk from being unmounted,
    // and the program's own path, when it was started by a relative one, is resolved against it.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();

    // The chooser's program is the one child process the launch starts: the framework keeps it
    // to itself, so it is told apart from the others by listing them before and after.
    const auto childrenBefore = listChildProcesses();

    chooser = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, request.filePatterns, true);
    chooser->launchAsync (flags, [safe = juce::WeakReference<JuceSeams> (this), workingFolder, callback = std::move (onChosen)] (const juce::FileChooser& finished) {
        // The framework has waited for the program by now.
        if (safe != nullptr)
        {
            safe->chooserProcess = 0;
            safe->watchTheUser (false);
        }

        juce::ignoreUnused (workingFolder.setAsCurrentWorkingDirectory());
        juce::Array<juce::File> chosen;

        for (const auto& file : finished.getResults())
            if (file != juce::File())
                chosen.add (file);

        if (callback != nullptr)
            callback (chosen);
    });

    std::vector<int> started;

    for (const auto& child : listChildProcesses())
        if (std::none_of (childrenBefore.begin(), childrenBefore.end(), [&child] (const ChildProcessState& c) { return c.id == child.id; }))
            started.push_back (child.id);

    chooserProcess = started.size() == 1 ? started.front() : 0;
    userLeftChooser = false;
    watchTheUser (chooserProcess > 0);

    juce::ignoreUnused (workingFolder.setAsCurrentWorkingDirectory());
}

bool JuceSeams::isChooserActive() const
{
    if (auto* window = folderWindow.getComponent())
        return window->isActiveWindow();

    return chooser != nullptr && chooserProcess > 0 && isProcessWindowActive (chooserProcess);
}

bool JuceSeams::boxCoversChooser()
{
    if (folderWindow == nullptr && (chooser == nullptr || chooserProcess <= 0))
        return false;

    // A chooser the user has moved aside and left for the window stays where the user put it:
    // brought back, it took the keys typed into the window after the box.
    if (isChooserActive())
        userLeftChooser = false;

    return ! userLeftChooser;
}

void JuceSeams::watchTheUser (bool shouldWatch)
{
    if (shouldWatch == watching)
        return;

    watching = shouldWatch;
    auto& desktop = juce::Desktop::getInstance();

    if (watching)
    {
        desktop.addGlobalMouseListener (this);
        desktop.addFocusChangeListener (this);
    }
    else
    {
        desktop.removeGlobalMouseListener (this);
        desktop.removeFocusChangeListener (this);
    }
}

void JuceSeams::mouseDown (const juce::MouseEvent&)
{
    // A click in a box (or in the own chooser, which is one) is not a way back to the window.
    if (juce::Component::getNumCurrentlyModalComponents() > 0)
        return;

    userLeftChooser = true;
    stopTimer();
}

void JuceSeams::globalFocusChanged (juce::Component* focusedComponent)
{
    // The program lost the keyboard: to the chooser, when the user went back to it.
    if (focusedComponent == nullptr && isChooserActive())
        userLeftChooser = false;
}

std::function<void (int)> JuceSeams::thenBringChooserToFront (bool coveredChooser, std::function<void (int)> onResult)
{
    return [safe = juce::WeakReference<JuceSeams> (this), coveredChooser, onResult = std::move (onResult)] (int result) {
        if (onResult != nullptr)
            onResult (result);

        if (! coveredChooser)
            return;

        juce::MessageManager::callAsync ([safe] {
            if (safe != nullptr)
                safe->bringChooserToFront();
        });
    };
}

void JuceSeams::bringChooserToFront()
{
    if ((chooserProcess <= 0 && folderWindow == nullptr) || userLeftChooser)
        return;

    chooserFrontUntilMs = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    timerCallback();
    startTimer (100);
}

void JuceSeams::timerCallback()
{
    if (juce::Time::getMillisecondCounterHiRes() > chooserFrontUntilMs)
    {
        stopTimer();
        return;
    }

    if (auto* window = folderWindow.getComponent())
    {
        if (juce::Component::getCurrentlyModalComponent() == window && ! window->isActiveWindow())
            window->toFront (true);

        return;
    }

    if (chooser != nullptr && chooserProcess > 0 && juce::Component::getNumCurrentlyModalComponents() == 0
        && ! isProcessWindowActive (chooserProcess))
        bringProcessWindowsToFront (chooserProcess);
}

void JuceSeams::showMessageBox (const MessageBoxRequest& request, std::function<void()> onClosed)
{
    const auto covered = boxCoversChooser();
    const auto options = juce::MessageBoxOptions()
                             .withIconType (request.icon)
                             .withTitle (request.title)
                             .withMessage (request.message)
                             .withButton (request.okText)
                             .withAssociatedComponent (request.associatedComponent);

    juce::AlertWindow::showAsync (options, thenBringChooserToFront (covered, [callback = std::move (onClosed)] (int) {
                                      if (callback != nullptr)
                                          callback();
                                  }));
}

void JuceSeams::showQuestion (const MessageBoxRequest& request,
                              const juce::StringArray& buttonTexts,
                              int destroyingButton,
                              std::function<void (int result)> onResult)
{
    // The look builds the alert as the framework's own questions are built (and readies it for
    // the screen); only its keys are its own. The framework answers 1 for the first button, 2 for
    // the middle one of three and 0 for Cancel, also when the box is closed.
    const auto covered = boxCoversChooser();
    auto& look = request.associatedComponent != nullptr ? request.associatedComponent->getLookAndFeel()
                                                        : juce::LookAndFeel::getDefaultLookAndFeel();
    auto* alert = look.createAlertWindow (request.title,
                                          request.message,
                                          buttonTexts[0],
                                          buttonTexts[1],
                                          buttonTexts[2],
                                          request.icon,
                                          buttonTexts.size(),
                                          request.associatedComponent);
    giveQuestionKeys (*alert, destroyingButton);
    alert->enterModalState (true, juce::ModalCallbackFunction::create (thenBringChooserToFront (covered, std::move (onResult))), true);
}

void JuceSeams::askOkCancel (const MessageBoxRequest& request, std::function<void (bool confirmed)> onAnswered)
{
    showQuestion (request,
                  { request.okText, request.cancelText },
                  request.destroys == MessageBoxRequest::Destroys::yes ? 0 : -1,
                  [callback = std::move (onAnswered)] (int result) {
                      if (callback != nullptr)
                          callback (result != 0);
                  });
}

void JuceSeams::withdrawQuestion (const juce::String& title)
{
    // The framework's alert windows keep their whole titles (the name they show may be fitted
    // to the box); leaving the modal state with 0 is what their Cancel (or closing) does.
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = modal.getNumModalComponents(); --i >= 0;)
    {
        if (auto* window = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)); window != nullptr && window->getTitle() == title)
        {
            window->exitModalState (0);
            return;
        }
    }
}

void JuceSeams::askYesNoCancel (const MessageBoxRequest& request, std::function<void (Answer answer)> onAnswered)
{
    const auto destroying = request.destroys == MessageBoxRequest::Destroys::yes  ? 0
                          : request.destroys == MessageBoxRequest::Destroys::no ? 1
                                                                                : -1;

    showQuestion (request,
                  { request.okText, request.noText, request.cancelText },
                  destroying,
                  [callback = std::move (onAnswered)] (int result) {
                      if (callback != nullptr)
                          callback (result == 1 ? Answer::yes : result == 2 ? Answer::no : Answer::cancel);
                  });
}

void JuceSeams::askForText (const TextPromptRequest& request,
                            std::function<void (bool confirmed, const juce::StringArray& texts)> onAnswered)
{
    const auto covered = boxCoversChooser();
    auto* window = new juce::AlertWindow (request.title, request.message, request.icon, request.associatedComponent);
    juce::StringArray keys;

    // A long word (a folder's path, a name) is fitted to the box as in every other box, its
    // field "In full" above those asked for.
    fitMessageToBox (*window, request.message);

    for (const auto& field : request.fields)
    {
        // The framework would set the proposed text with a change notice, which comes back later
        // as a message and sets the text again: over the keys typed before it, and with the
        // caret after it for the keys that follow. The field is added empty and given its text
        // without one.
        window->addTextEditor (field.key, {}, field.label);
        keys.add (field.key);

        if (auto* editor = window->getTextEditor (field.key))
        {
            if (field.maxLength > 0)
                editor->setInputRestrictions (field.maxLength);

            // Ctrl+1 typed "1" into a file's new name: the box's fields type no digit with Ctrl,
            // as the main window's do not.
            typeNoCtrlDigits (*editor);

            editor->setText (field.initialText, false);
        }
    }

    window->addButton (request.okText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton (request.cancelText, 0, juce::KeyPress (juce::KeyPress::escapeKey));

    putOnDesktopAsLaidOut (*window, request.associatedComponent);

    // The window is deleted after its callbacks have run, so the fields can still be read here.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (thenBringChooserToFront (covered, [safeWindow, keys, callback = std::move (onAnswered)] (int result) {
                                 juce::StringArray texts;

                                 for (const auto& key : keys)
                                     texts.add (safeWindow != nullptr ? safeWindow->getTextEditorContents (key) : juce::String());

                                 if (callback != nullptr)
                                     callback (result != 0, texts);
                             })),
                             true);

    // The fields come first in the box's focus order, top to bottom, then its buttons; typing
    // goes to the first field, also when the window manager activates the box later.
    for (const auto& key : keys)
        if (auto* editor = window->getTextEditor (key))
            editor->setExplicitFocusOrder (1);

    if (! keys.isEmpty())
        if (auto* editor = window->getTextEditor (keys[0]))
            takeTypingInField (*editor);
}

void JuceSeams::showPopupMenu (const juce::PopupMenu& menu,
                               const juce::PopupMenu::Options& options,
                               std::function<void (int chosenId)> onChosen)
{
    juce::PopupMenu copy (menu);
    copy.showMenuAsync (options, [callback = std::move (onChosen)] (int result) {
        if (callback != nullptr)
            callback (result);
    });
}

void JuceSeams::showCallOutBox (std::unique_ptr<juce::Component> content,
                                juce::Rectangle<int> areaToPointTo,
                                juce::Component* parent)
{
    juce::CallOutBox::launchAsynchronously (std::move (content), areaToPointTo, parent);
}

void JuceSeams::copyTextToClipboard (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}

juce::String JuceSeams::getTextFromClipboard()
{
    return juce::SystemClipboard::getTextFromClipboard();
}

void JuceSeams::openWithDesktop (OpenKind, const juce::String& target, std::function<void (const OpenResult&)> onDone)
{
    opener.open (target, std::move (onDone));
}

std::unique_ptr<juce::AudioIODeviceType> JuceSeams::createAudioDeviceType()
{
    return std::unique_ptr<juce::AudioIODeviceType> (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
}

} // namespace dunmoor::ui
