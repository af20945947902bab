#include "FolderChooser.h"

#include "core/files/FileSystem.h"
#include "core/files/PathRules.h"
#include "ui/look/BoxPlacement.h"
#include "ui/look/FieldFocus.h"

namespace dunmoor::ui
{

namespace
{
    /** The folder a text typed in the chooser names: a full path as it stands, "~" and "~/..."
        the home folder and below it, as the desktop's chooser reads them, and any other text a
        name or path below the shown folder, one starting with "~" too (the framework would read
        "~bob" as that user's home, or as a place in the working folder). No file when there is
        no home folder to read "~" by. */
    juce::File readTypedFolder (const juce::File& shownFolder, const juce::String& text)
    {
        if (text.isEmpty())
            return shownFolder;

        if (isFullPathText (text))
            return juce::File (text);

        if (text != "~" && ! text.startsWith ("~/"))
            return getChildFileNamed (shownFolder, text);

        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        if (! isFullPathText (home.getFullPathName()))
            return {};

        const auto below = text.substring (1).trimCharactersAtStart ("/");
        return below.isEmpty() ? home : getChildFileNamed (home, below);
    }
} // namespace

FolderChoice decideFolderChoice (const juce::File& shownFolder,
                                 const juce::String& typedText,
                                 const juce::Array<juce::File>& selected,
                                 bool multiple)
{
    FolderChoice choice;
    const auto text = typedText.trim();

    juce::StringArray selectedNames;
    for (const auto& folder : selected)
        selectedNames.add (folder.getRelativePathFrom (shownFolder));

    // The field shows what the list selected until the user types over it.
    if (! selected.isEmpty() && (text.isEmpty() || text == selectedNames.joinIntoString (", ")))
    {
        for (const auto& folder : selected)
            if (folder.isDirectory() && (multiple || choice.folders.isEmpty()))
                choice.folders.add (folder);

        choice.usable = ! choice.folders.isEmpty();
        return choice;
    }

    const auto target = readTypedFolder (shownFolder, text);

    if (target == juce::File())
        return choice;

    if (target.isDirectory())
    {
        choice.folders.add (target);
        choice.usable = true;
    }
    else if (! target.exists() && text.isNotEmpty())
    {
        choice.folders.add (target);
        choice.toCreate = target;
        choice.usable = true;
    }

    return choice;
}

//==============================================================================
FolderChooserDialog::FolderChooserDialog (Seams& seamsToUse, const juce::File& initialFolder, bool multipleFolders, Finished finished)
    : seams (seamsToUse)
    , multiple (multipleFolders)
    , onFinished (std::move (finished))
    , browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories
                   | (multipleFolders ? juce::FileBrowserComponent::canSelectMultipleItems : 0),
               initialFolder.isDirectory() ? initialFolder : juce::File::getSpecialLocation (juce::File::userHomeDirectory),
               nullptr,
               nullptr)
{
    browser.addListener (this);
    addAndMakeVisible (browser);

    openButton.setTitle ("Open");
    openButton.setTooltip (multiple ? "Choose the selected folders. A name typed below that is not there yet is made first, after a question."
                                    : "Choose this folder. A name typed below that is not there yet is made first, after a question.");
    openButton.onClick = [this] { open(); };
    cancelButton.setTitle ("Cancel");
    cancelButton.onClick = [this] { cancel(); };
    addAndMakeVisible (openButton);
    addAndMakeVisible (cancelButton);

    // Return in the name field goes to the typed folder, as the framework's browser does, but
    // reads the text as Open does: the browser would take "~bob" for that user's home.
    if (auto* field = getNameField())
        field->onReturnKey = [this] { goToTypedFolder(); };

    setSize (640, 480);
    updateOpenButton();
}

FolderChooserDialog::~FolderChooserDialog()
{
    browser.removeListener (this);
}

juce::TextEditor* FolderChooserDialog::getNameField() const
{
    // The browser's one text field of its own (the path above the list is a combo box).
    for (auto* child : browser.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            return editor;

    return nullptr;
}

FolderChoice FolderChooserDialog::getChoice() const
{
    juce::Array<juce::File> selected;

    if (auto* list = browser.getDisplayComponent())
        for (int i = 0; i < list->getNumSelectedFiles(); ++i)
            selected.add (list->getSelectedFile (i));

    const auto* field = getNameField();
    return decideFolderChoice (browser.getRoot(), field != nullptr ? field->getText() : juce::String(), selected, multiple);
}

void FolderChooserDialog::goToTypedFolder()
{
    auto* field = getNameField();
    const auto text = field != nullptr ? field->getText().trim() : juce::String();

    if (text.isEmpty())
        return;

    // A folder that is there is shown. Of a typed path whose last folder is not there yet, the
    // folder above it is shown, with that last name left in the field for Open to make.
    const auto target = readTypedFolder (browser.getRoot(), text);

    if (target.isDirectory())
    {
        browser.setRoot (target);
        field->setText ({}, true);
    }
    else if (text.containsChar ('/') && target != juce::File() && target.getParentDirectory().isDirectory())
    {
        browser.setRoot (target.getParentDirectory());
        field->setText (target.getFileName(), true);
    }
}

void FolderChooserDialog::updateOpenButton()
{
    openButton.setEnabled (getChoice().usable);
}

void FolderChooserDialog::open()
{
    const auto choice = getChoice();

    if (! choice.usable)
        return;

    if (choice.toCreate == juce::File())
    {
        finish (choice.folders);
        return;
    }

    const auto folder = choice.toCreate;
    MessageBoxRequest question;
    question.icon = juce::MessageBoxIconType::QuestionIcon;
    question.title = "Create the folder?";
    question.message = "There is no folder '" + folder.getFileName() + "' in " + folder.getParentDirectory().getFullPathName()
                     + " yet. Create it and choose it?";
    question.okText = "Create";
    question.associatedComponent = this;

    juce::Component::SafePointer<FolderChooserDialog> safe (this);
    seams.askOkCancel (question, [safe, folder] (bool confirmed)
    {
        if (safe == nullptr || ! confirmed)
            return;

        if (juce::String why; ! createFolder (folder, why))
        {
            safe->seams.showWarning ("The folder was not created", why + ".", safe.getComponent());
            return;
        }

        safe->finish ({ folder });
    });
}

void FolderChooserDialog::cancel()
{
    finish ({});
}

void FolderChooserDialog::finish (const juce::Array<juce::File>& chosen)
{
    // Once only: the window closing afterwards must not report a second time.
    auto callback = std::move (onFinished);
    onFinished = nullptr;

    if (callback != nullptr)
        callback (chosen);

    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void FolderChooserDialog::resized()
{
    auto area = getLocalBounds().reduced (8);
    auto buttons = area.removeFromBottom (30);
    area.removeFromBottom (8);
    browser.setBounds (area);

    openButton.setBounds (buttons.removeFromRight (110));
    buttons.removeFromRight (8);
    cancelButton.setBounds (buttons.removeFromRight (110));
}

//==============================================================================
juce::DialogWindow* launchFolderChooser (Seams& seams, const FileChooserRequest& request, FolderChooserDialog::Finished onFinished)
{
    auto dialog = std::make_unique<FolderChooserDialog> (seams, request.initialLocation, request.mode == FileChooserRequest::Mode::openFolders, std::move (onFinished));
    auto& content = *dialog;

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (dialog.release());
    options.dialogTitle = request.title;
    options.dialogBackgroundColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;

    // As the program's boxes do: over the main window, whole on the screen.
    auto* window = options.create();
    placeOverItsWindow (*window, nullptr);
    keepInFrontOfItsWindow (*window, nullptr);
    window->enterModalState (true, nullptr, true);

    // A name typed at once goes into the field (where one can be typed: not with several folders).
    if (auto* field = content.getNameField(); field != nullptr && ! field->isReadOnly())
        takeTypingInField (*field);

    return window;
}

} // namespace dunmoor::ui
