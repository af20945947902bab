/*
 * Lists the preset library's entries, then the files the library could not read, and acts on the
 * library through nine buttons. refreshLibrary rescans the library and copies its entries and
 * unreadable files into libraryRows and unreadableRows. It also rebuilds the notes, reselects the
 * working copy's row and sets the button states; the list-model methods read only those copies. A
 * row click or a button runs through a confirmation or name dialog, then a library call, and then
 * usually loadPresetWithId, takeUpPreset or presetDeleted. Those set appState's preset id and the
 * session's preset, refresh, and fire onWorkingPresetReplaced. Callbacks that can run after the
 * dialog closes check a SafePointer before touching the panel.
 */
#include "PresetLibraryPanel.h"

#include "PresetPageTexts.h"
#include "ui/app/OpenFolder.h"
#include "core/files/PathRules.h"
#include "core/model/BuiltInPresets.h"

namespace dunmoor::ui
{

// The panel keeps references to the context's app state and library, so all three must outlive it.
PresetLibraryPanel::PresetLibraryPanel (PresetPageContext& contextToUse)
    : context (contextToUse),
      appState (contextToUse.appState),
      library (contextToUse.library)
{
    setTitle ("Preset library panel");

    setUpHeading (libraryHeading, "Preset library", fontBold16());
    // The panel is the list's own model; the destructor detaches it again.
    libraryList.setModel (this);
    libraryList.setRowHeight (28);
    libraryList.setTitle ("Preset library");

    // Each button's accessible title is its visible text, so "Save as" is announced as "Save as".
    for (auto* b : { &newButton, &duplicateButton, &renameButton, &saveButton, &saveAsButton, &deleteButton, &importButton,
                     &exportButton, &restoreButton })
        b->setTitle (b->getButtonText());

    notesButton.setTitle ("Preset library notes");
    notesButton.setTooltip ("What the library lists in a way of its own, and why.");
    notesButton.onClick = [this] { showLibraryNotes(); };

    saveButton.setTooltip ("Write these changes back to the selected preset.");
    saveAsButton.setTooltip ("Store the current settings as a new preset.");
    restoreButton.setTooltip ("Rewrite the built-in presets. Your own presets are not touched.");
    // Starts empty; refreshLibrary and updateStatusLabel set its text.
    setUpLabel (statusLabel, {}, LabelTone::warning, juce::Justification::centredLeft);
    statusLabel.setTitle ("Preset status");

    addAllAndMakeVisible (*this, { &libraryHeading, &libraryList, &newButton, &duplicateButton, &renameButton, &saveButton,
                                   &saveAsButton, &deleteButton, &importButton, &exportButton, &restoreButton, &statusLabel });
    // Added hidden: refreshLibrary shows it only while the notes have a summary.
    addChildComponent (notesButton);   // in front of the heading, whose row it shares

    // Each of them works on the working copy, which what was typed just before the click may not
    // have reached yet.
    context.actOnClick (newButton, [this] { newPreset(); });
    context.actOnClick (duplicateButton, [this] { duplicatePreset(); });
    context.actOnClick (renameButton, [this] { renamePreset(); });
    context.actOnClick (saveButton, [this] { savePreset(); });
    context.actOnClick (saveAsButton, [this] { savePresetAs(); });
    context.actOnClick (deleteButton, [this] { deletePreset(); });
    context.actOnClick (importButton, [this] { importPreset(); });
    context.actOnClick (exportButton, [this] { exportPreset(); });
    context.actOnClick (restoreButton, [this] { restoreDefaults(); });
}

PresetLibraryPanel::~PresetLibraryPanel()
{
    // Detaches the list from this panel, its model, before the panel's members and bases are torn
    // down.
    libraryList.setModel (nullptr);
}

void PresetLibraryPanel::workingPresetReplaced()
{
    // The callback is optional; with none set, replacing the working copy only refreshes this
    // panel.
    if (onWorkingPresetReplaced != nullptr)
        onWorkingPresetReplaced();
}

void PresetLibraryPanel::updateStatusLabel()
{
    // The text depends only on whether appState reports the working copy as modified.
    statusLabel.setText (PresetPageTexts::statusText (appState.isPresetModified()), juce::dontSendNotification);
}

void PresetLibraryPanel::askToDiscardEdits (std::function<void()> onDiscard)
{
    // With nothing to lose, onDiscard runs at once, inside this call, before any dialog.
    if (! appState.isPresetModified())
    {
        onDiscard();
        return;
    }

    context.askBeforeDestroying (juce::MessageBoxIconType::QuestionIcon, "Discard the changes to the current preset?",
                                 "The preset loaded in this session has unsaved edits. Loading another one discards them.", "Discard",
                                 [this, onDiscard] (bool confirmed)
    {
        // On cancel the refresh reselects the working copy's row, undoing the row the user had
        // clicked.
        if (confirmed)
            onDiscard();
        else
            refreshLibrary();
    });
}

//==============================================================================
int PresetLibraryPanel::getNumRows()
{
    // Entries come first, then unreadable files: with 5 entries and 2 unreadable files there are 7
    // rows, and rows 5 and 6 are the files.
    return (int) (libraryRows.size() + unreadableRows.size());
}

void PresetLibraryPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list can ask for rows outside the current data; those are left blank.
    if (row < 0 || row >= getNumRows())
        return;

    if (selected)
        g.fillAll (currentPalette().accent.withAlpha (0.25f));

    drawPaintedTexts (g, getCellTexts (row, 0, width, height));
}

std::vector<PaintedText> PresetLibraryPanel::getCellTexts (int row, int, int width, int height) const
{
    const auto palette = currentPalette();
    // Six pixels of margin on each side, and the last 74 pixels before the right margin hold the
    // tag. At width 300, w is 288, the name runs from x 6 to 220 and the tag from 220 to 294.
    const auto w = juce::jmax (0, width - 12);
    const juce::Rectangle<float> nameArea (6.0f, 0.0f, (float) juce::jmax (0, w - 74), (float) height);
    const juce::Rectangle<float> kindArea ((float) (width - 6 - 74), 0.0f, 74.0f, (float) height);

    // Unreadable files are tested first because their rows follow all the entries.
    if (row >= (int) libraryRows.size() && row < (int) (libraryRows.size() + unreadableRows.size()))
    {
        // A file the library could not read: named, so the user learns it is there.
        const auto& unreadable = unreadableRows[(size_t) row - libraryRows.size()];
        return { { unreadable.file.getFileName(), nameArea, fontPlain14_5(), palette.bad },
                 { "unreadable", kindArea, fontPlain12(), palette.bad, juce::Justification::centredRight } };
    }

    if (row < 0 || row >= (int) libraryRows.size())
        return {};

    const auto& entry = libraryRows[(size_t) row];
    // The working copy's row is drawn bold in the accent colour.
    const bool current = entry.id == appState.presetId;

    // An entry whose idInFile is not empty gets its tag in the warning colour.
    return { { entry.name, nameArea, current ? fontBold16() : fontPlain14_5(), current ? palette.accent : palette.textPrimary },
             { LibraryNotes::rowTag (entry), kindArea, fontPlain12(), entry.idInFile.isNotEmpty() ? palette.warning : palette.textSecondary,
               juce::Justification::centredRight } };
}

juce::String PresetLibraryPanel::getTooltipForRow (int row)
{
    // Unreadable-file rows have no tooltip; an entry's tooltip is built with all rows at hand.
    if (row < 0 || row >= (int) libraryRows.size())
        return {};

    return LibraryNotes::rowTooltip (libraryRows[(size_t) row], libraryRows);
}

void PresetLibraryPanel::selectedRowsChanged (int)
{
    onLibraryRowChosen();
}

void PresetLibraryPanel::onLibraryRowChosen()
{
    const int row = libraryList.getSelectedRow();

    // The file is copied out first; the selection then goes back to the working copy's row, so the
    // unreadable row never stays selected.
    if (row >= (int) libraryRows.size() && row < getNumRows())
    {
        const auto unreadable = unreadableRows[(size_t) row - libraryRows.size()];
        selectCurrentLibraryRow();
        showUnreadableFile (unreadable);
        return;
    }

    if (row < 0 || row >= (int) libraryRows.size())
        return;

    const auto id = libraryRows[(size_t) row].id;

    // Reselecting the working copy's row, as selectCurrentLibraryRow does, lands here too; this
    // return keeps it from reloading.
    if (id == appState.presetId)
        return;

    // Typed edits land first, so the modified check below counts text typed just before the click.
    context.landTypedEdits();
    askToDiscardEdits ([safe = juce::Component::SafePointer<PresetLibraryPanel> (this), id]
    {
        if (safe != nullptr)
            safe->loadPresetWithId (id);
    });
}

void PresetLibraryPanel::refreshLibrary()
{
    // The order matters: rescan before reading. The notes come before the button is laid out,
    // since its width follows the summary. The list is updated before reselecting, so row indices
    // match the new rows.
    library.rescan();
    libraryRows = library.getEntries();
    unreadableRows = library.getUnreadableFiles();
    notes = LibraryNotes::describe (libraryRows, library.getFilesNotRead());
    notesButton.setButtonText (notes.summary);
    notesButton.setVisible (notes.summary.isNotEmpty());
    layOutNotesButton();
    libraryList.updateContent();
    selectCurrentLibraryRow();
    libraryList.repaint();

    // Save, Rename and Delete follow the library entry found under the working copy's id.
    const auto states = LibraryButtonStates::forEntry (library.findEntry (appState.presetId));
    saveButton.setEnabled (states.save);
    renameButton.setEnabled (states.rename);
    deleteButton.setEnabled (states.remove);

    updateStatusLabel();
}

void PresetLibraryPanel::showUnreadableFile (const UnreadablePresetFile& unreadable)
{
    // The message gives the full path and the library's reason; the button offers the file's
    // folder.
    offerFolder (juce::MessageBoxIconType::WarningIcon, "This preset file cannot be read",
                 unreadable.file.getFullPathName() + "\n\n" + unreadable.reason + "\n\nThe file stays as it is, and no preset is saved over it.",
                 unreadable.file.getParentDirectory());
}

void PresetLibraryPanel::showLibraryNotes()
{
    // An empty summary means the button is hidden, so nothing is shown.
    if (notes.summary.isNotEmpty())
        offerFolder (juce::MessageBoxIconType::InfoIcon, notes.title, notes.message, notes.folder);
}

void PresetLibraryPanel::offerFolder (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                      const juce::File& folder)
{
    MessageBoxRequest request;
    request.icon = icon;
    request.title = title;
    request.message = message;
    request.okText = "Show in file browser";
    request.cancelText = "Close";
    request.associatedComponent = getParentComponent() != nullptr ? getParentComponent() : this;   // centred on the page, as its other boxes are

    // The box answers later; the folder opens only on OK, and only if the panel still exists.
    appState.seams->askOkCancel (request, [safe = juce::Component::SafePointer<PresetLibraryPanel> (this), folder] (bool show)
    {
        if (show && safe != nullptr)
            openFolderInFileBrowser (*safe->appState.seams, folder, safe.getComponent());
    });
}

void PresetLibraryPanel::selectCurrentLibraryRow()
{
    // A linear search by id; if two rows share the id, the first one is selected.
    for (size_t i = 0; i < libraryRows.size(); ++i)
    {
        if (libraryRows[i].id == appState.presetId)
        {
            // Selects without scrolling and clears any other selection.
            libraryList.selectRow ((int) i, true, true);
            return;
        }
    }

    // No row is the working copy's: none stays selected, so that a click on the row the user
    // tried before (and cancelled, or could not load) is a choice again.
    libraryList.deselectAllRows();
}

void PresetLibraryPanel::loadPresetWithId (const juce::String& id)
{
    const auto result = library.loadPreset (id);

    // On failure the working copy and app state stay as they were, and the selection returns to
    // their row.
    if (! result.ok)
    {
        context.showFailure ("The preset could not be loaded", result.messages.toText());
        selectCurrentLibraryRow();
        return;
    }

    // The id is adopted before the session gets the preset, and the refresh afterwards reads that
    // id to select the row and set the buttons.
    appState.adoptLibraryPreset (result.preset.id);
    context.session.setPreset (result.preset);
    refreshLibrary();
    workingPresetReplaced();
}

void PresetLibraryPanel::takeUpPreset (const Preset& preset, bool replaceWholly)
{
    // New and Duplicate pass replaceWholly as true, which calls setPreset; Save as passes false,
    // which calls updatePreset.
    appState.adoptLibraryPreset (preset.id);

    if (replaceWholly)
        context.session.setPreset (preset);
    else
        context.session.updatePreset (preset);

    refreshLibrary();
    workingPresetReplaced();
}

//==============================================================================
// The buttons

void PresetLibraryPanel::newPreset()
{
    askToDiscardEdits ([safe = juce::Component::SafePointer<PresetLibraryPanel> (this)]
    {
        if (safe == nullptr)
            return;

        safe->context.askForName ("New publisher preset", "Name:", "New publisher", [safe] (const juce::String& name)
        {
            // Qualified, because inside this class the bare name would find the member
            // duplicatePreset instead.
            auto copy = dunmoor::duplicatePreset (makeEmptyPreset(), name, PresetKind::publisher);
            // The chosen name also becomes the publisher in both the schema and the metadata.
            copy.schema.publisher = name;
            copy.metadata.publisher = name;

            juce::String error;

            if (! safe->library.savePreset (copy, error))
            {
                safe->context.showFailure ("The preset was not created", error);
                return;
            }

            safe->takeUpPreset (copy, true);
        });
    });
}

void PresetLibraryPanel::duplicatePreset()
{
    // The source id is captured at click time, so the copy is of the preset that was current when
    // Duplicate was pressed.
    const auto sourceId = appState.presetId;

    askToDiscardEdits ([safe = juce::Component::SafePointer<PresetLibraryPanel> (this), sourceId]
    {
        if (safe == nullptr)
            return;

        // The suggested name adds " copy": "Drums" is offered as "Drums copy".
        safe->context.askForName ("Duplicate preset", "Name:", safe->context.session.getPreset().name + " copy",
                                  [safe, sourceId] (const juce::String& name)
        {
            juce::String newId, error;

            if (! safe->library.duplicate (sourceId, name, newId, error))
            {
                safe->context.showFailure ("The preset was not duplicated", error);
                return;
            }

            // The copy is read back from the library rather than built here.
            const auto loaded = safe->library.loadPreset (newId);

            if (loaded.ok)
            {
                safe->takeUpPreset (loaded.preset, true);
            }
            else
            {
                // If it cannot be read back, its id is still adopted and its row selected, while
                // the session keeps the old working copy.
                safe->appState.adoptLibraryPreset (newId);
                safe->refreshLibrary();
                safe->workingPresetReplaced();
            }
        });
    });
}

void PresetLibraryPanel::renamePreset()
{
    // Rename does not ask to discard edits. The id is captured now, and only the name of the
    // working copy changes, so its other edits survive.
    const auto id = appState.presetId;

    context.askForName ("Rename preset", "Name:", context.session.getPreset().name, [this, id] (const juce::String& name)
    {
        juce::String error;

        if (! library.renamePreset (id, name, error))
        {
            context.showFailure ("The preset was not renamed", error);
            return;
        }

        auto copy = context.session.getPreset();
        copy.name = name;
        context.session.updatePreset (copy);
        refreshLibrary();
    });
}

void PresetLibraryPanel::savePreset (std::function<void()> afterSaved)
{
    // A reference into the session; the branch below edits a copy, never this reference.
    const auto& working = context.session.getPreset();

    // Refused before any write, and afterSaved does not run.
    if (working.isBuiltIn)
    {
        context.showFailure ("Built-in presets are read only", "Use Duplicate or Save as to keep these changes.");
        return;
    }

    juce::String savedId, error;

    // This overload reports the id it stored under, which may differ from the working copy's id.
    if (! library.savePreset (working, savedId, error))
    {
        context.showFailure ("The preset was not saved", error);
        return;
    }

    // A working copy without a library entry (from a project, say) now has one: it becomes the
    // current preset, so its row shows and the status line clears.
    if (working.id != savedId)
    {
        auto copy = working;
        copy.id = savedId;
        // While filling, PresetPage::presetChanged only repaints the stem rows and does not refill
        // the page.
        const PresetPageContext::ScopedFilling fillingScope (context);
        context.session.updatePreset (copy);
    }

    if (appState.presetId != savedId)
        appState.adoptLibraryPreset (savedId);

    refreshLibrary();

    if (afterSaved != nullptr)
        afterSaved();
}

void PresetLibraryPanel::savePresetAs (std::function<void()> afterSaved)
{
    // The new preset keeps the working copy's kind under the new name.
    context.askForName ("Save preset as", "Name:", context.session.getPreset().name + " copy", [this, afterSaved] (const juce::String& name)
    {
        juce::String newId, error;
        const auto working = context.session.getPreset();

        if (! library.saveAsNewPreset (working, name, working.kind, newId, error))
        {
            context.showFailure ("The preset was not saved", error);
            return;
        }

        const auto loaded = library.loadPreset (newId);

        if (loaded.ok)
        {
            // Passing false makes the session take the stored preset through updatePreset rather
            // than setPreset.
            takeUpPreset (loaded.preset, false);
        }
        else
        {
            // If the new preset cannot be read back, its id is still adopted, but
            // onWorkingPresetReplaced does not fire.
            appState.adoptLibraryPreset (newId);
            refreshLibrary();
        }

        // Runs in both branches, once the preset is stored.
        if (afterSaved != nullptr)
            afterSaved();
    });
}

void PresetLibraryPanel::deletePreset()
{
    const auto* entry = library.findEntry (appState.presetId);

    if (entry == nullptr)
        return;

    const auto id = entry->id;
    const auto name = entry->name;
    const auto path = entry->file.getFullPathName();
    // Keeps the last row with the id, and 0 if none has it. The replacement is whatever then sits
    // at this index, usually the row that followed.
    int index = 0;

    for (size_t i = 0; i < libraryRows.size(); ++i)
        if (libraryRows[i].id == id)
            index = (int) i;

    // Id, name, path and index are copied into the callback, so it never holds the entry pointer
    // across the dialog.
    context.askBeforeDestroying (juce::MessageBoxIconType::WarningIcon, "Delete the preset '" + name + "'?",
                                 "This moves the preset file to the trash. It cannot be undone from inside Brackenfold.", "Move to trash",
                                 [this, id, name, path, index] (bool confirmed)
    {
        if (! confirmed)
            return;

        juce::String error;
        bool trashFailed = false;

        // The first attempt only uses the trash. If the trash fails the file stays, and
        // trashFailed tells that case apart from other errors.
        if (library.deletePreset (id, error, WhenTrashFails::keepTheFile, &trashFailed))
        {
            presetDeleted (index);
            return;
        }

        // Any failure other than the trash is reported, and nothing more is asked.
        if (! trashFailed)
        {
            context.showFailure ("The preset was not deleted", error);
            return;
        }

        // The question promised the trash: the file goes for good only when asked again.
        context.askBeforeDestroying (juce::MessageBoxIconType::WarningIcon, "The trash cannot be used: delete '" + name + "' for good?",
                                     error + "\n\nDeleting it for good removes " + path + " at once; it cannot be recovered.", "Delete for good",
                                     [this, id, index] (bool forGood)
        {
            if (! forGood)
                return;

            juce::String failure;

            // The second attempt removes the file outright.
            if (! library.deletePreset (id, failure, WhenTrashFails::deleteForGood))
            {
                context.showFailure ("The preset was not deleted", failure);
                return;
            }

            presetDeleted (index);
        });
    });
}

void PresetLibraryPanel::presetDeleted (int index)
{
    // The library is read again so the index is applied to the entries left after the delete.
    library.rescan();
    const auto& entries = library.getEntries();

    // With no presets left, no id is adopted and the session's preset is left as it is.
    if (entries.empty())
    {
        appState.adoptLibraryPreset ({});
        refreshLibrary();
        return;
    }

    // The index is clamped to the new list: deleting row 3 of 4 leaves 3 entries, so row 2 (the
    // new last row) is chosen.
    const auto next = entries[(size_t) juce::jlimit (0, (int) entries.size() - 1, index)].id;
    const auto loaded = library.loadPreset (next);

    // If that preset cannot be loaded, no id is adopted and the session keeps its current preset.
    appState.adoptLibraryPreset (loaded.ok ? next : juce::String());

    if (loaded.ok)
        context.session.setPreset (loaded.preset);

    refreshLibrary();
    workingPresetReplaced();
}

void PresetLibraryPanel::importPreset()
{
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::openFile;
    request.title = "Import a preset";
    request.filePatterns = "*.json";
    // Opens one .json file, starting in the user's documents folder.
    request.initialLocation = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    context.seams.showFileChooser (request, [safe = juce::Component::SafePointer<PresetLibraryPanel> (this)] (const juce::Array<juce::File>& chosen)
    {
        if (safe == nullptr || chosen.isEmpty())
            return;

        juce::String newId, error;

        // Only the first chosen file is imported; on success the list is refreshed but the working
        // copy stays.
        if (! safe->library.importPreset (chosen.getFirst(), newId, error))
        {
            safe->context.showFailure ("The preset was not imported", error);
            return;
        }

        safe->refreshLibrary();
    });
}

void PresetLibraryPanel::exportPreset()
{
    const auto* entry = library.findEntry (appState.presetId);

    if (entry == nullptr)
    {
        context.showFailure ("Nothing to export", "Save this preset to the library first.");
        return;
    }

    // What is exported is the preset as the library holds it: this session's edits are not in
    // the file, which the chooser says and the end of the export says again.
    const auto id = entry->id;
    const auto storedName = entry->name;
    // True whenever the working copy is modified, since the file holds only the stored preset.
    const auto withoutEdits = appState.isPresetModified();
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::saveFile;
    request.title = withoutEdits ? PresetPageTexts::exportWithoutEditsTitle : "Export the preset";
    request.filePatterns = "*.json";
    request.warnAboutOverwriting = true;
    // The suggested file name comes from the working copy's name, though the content comes from
    // the stored entry.
    request.initialLocation = getChildFileNamed (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                 PresetPageTexts::exportFileName (context.session.getPreset().name));

    context.seams.showFileChooser (request, [safe = juce::Component::SafePointer<PresetLibraryPanel> (this), id, storedName,
                                             withoutEdits] (const juce::Array<juce::File>& chosen)
    {
        if (safe == nullptr || chosen.isEmpty())
            return;

        juce::String error;

        // A plain success is silent; an export that left edits out ends with an info box.
        if (! safe->library.exportPreset (id, chosen.getFirst(), error))
            safe->context.showFailure ("The preset was not exported", error);
        else if (withoutEdits)
            safe->context.showMessage (juce::MessageBoxIconType::InfoIcon, "Exported as saved, without this session's edits",
                                       PresetPageTexts::describeExportWithoutEdits (storedName, chosen.getFirst()));
    });
}

void PresetLibraryPanel::restoreDefaults()
{
    context.ask (juce::MessageBoxIconType::QuestionIcon, "Restore the built-in presets?",
                 "The presets that ship with Brackenfold are rewritten. Presets you created are not touched.",
                 [this] (bool confirmed)
    {
        if (! confirmed)
            return;

        juce::String error;

        // The list is refreshed even when restoring failed, so it shows what the library now
        // holds.
        if (! library.restoreDefaults (error))
            context.showFailure ("The defaults were not restored", error);

        refreshLibrary();
    });
}

//==============================================================================
void PresetLibraryPanel::layOut (const PresetPageLayout& l)
{
    // Layout rectangles are in page coordinates; local moves them into the panel's own. With the
    // panel at (0, 400), a heading at (12, 410) becomes (12, 10).
    setBounds (l.libraryPanel);
    const auto local = [this] (juce::Rectangle<int> r) { return r - getPosition(); };

    libraryHeading.setBounds (local (l.libraryHeading));
    // Kept so that refreshLibrary can lay the notes button out again when its text changes.
    notesArea = local (l.libraryNotes);
    layOutNotesButton();
    libraryList.setBounds (local (l.libraryList));
    juce::Component* libraryButtons[] = { &newButton, &duplicateButton, &renameButton, &saveButton, &saveAsButton,
                                          &deleteButton, &importButton, &exportButton, &restoreButton };

    // The layout's button rectangles follow the same order as this array, New through Restore.
    for (size_t i = 0; i < 9; ++i)
        libraryButtons[i]->setBounds (local (l.libraryButtons[i]));

    statusLabel.setBounds (local (l.statusLabel));
}

void PresetLibraryPanel::layOutNotesButton()
{
    // At the right of the heading's row, as wide as its text, never wider than the room there.
    const auto textWidth = juce::roundToInt (std::ceil (getLookAndFeel().getTextButtonFont (notesButton, 24).getStringWidthFloat (notes.summary)));
    notesButton.setBounds (notesArea.withSizeKeepingCentre (notesArea.getWidth(), juce::jmin (24, notesArea.getHeight()))
                               .removeFromRight (juce::jmin (notesArea.getWidth(), textWidth + 20)));
}

} // namespace dunmoor::ui
