#pragma once

#include <functional>

#include "LibraryNotes.h"
#include "PresetPageContext.h"
#include "PresetPageLayout.h"
#include "ui/look/PaintedText.h"

namespace dunmoor::ui
{

/**
    The lower block of the Preset & Stems page's left column: every preset of the library, one
    row each, and the nine buttons that act on the library (New, Duplicate, Rename, Save,
    Save as, Delete, Import, Export, Restore), with the line that says whether the working copy
    has unsaved changes. Choosing a row makes that preset the working copy, after asking when
    the working copy has unsaved edits; the buttons are the only way the page writes the library.
*/
class PresetLibraryPanel : public juce::Component,
                           public juce::ListBoxModel,
                           public PaintsCellTexts
{
public:
    explicit PresetLibraryPanel (PresetPageContext& context);
    ~PresetLibraryPanel() override;

    /** Re-reads the library: rows, the current preset's row selected, button states, status. */
    void refreshLibrary();

    /** Shows whether the working copy differs from its stored preset. */
    void updateStatusLabel();

    void newPreset();
    void duplicatePreset();
    void renamePreset();
    /** Saves the working copy over its library preset (a built-in one is refused with a word);
        afterSaved runs once it is stored. */
    void savePreset (std::function<void()> afterSaved = {});

    /** Asks for a name and stores the working copy as a new preset under it; afterSaved runs
        once it is stored, never when the name is cancelled or the save fails. */
    void savePresetAs (std::function<void()> afterSaved = {});
    void deletePreset();
    void importPreset();
    void exportPreset();
    void restoreDefaults();

    /** Takes its place and places its controls, from the page's layout. */
    void layOut (const PresetPageLayout& layout);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    std::vector<PaintedText> getCellTexts (int row, int columnId, int width, int height) const override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::String getTooltipForRow (int row) override;

    /** Tells what the library lists in a way of its own (copies sharing an id, files left
        unread): the box behind the button beside the heading. */
    void showLibraryNotes();

    /** After another preset (or none) became the working copy: the page shows it. */
    std::function<void()> onWorkingPresetReplaced;

private:
    void loadPresetWithId (const juce::String& id);
    void onLibraryRowChosen();
    void selectCurrentLibraryRow();
    void showUnreadableFile (const UnreadablePresetFile& unreadable);

    /** A box with "Show in file browser", which opens the folder, and "Close". */
    void offerFolder (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message, const juce::File& folder);
    void askToDiscardEdits (std::function<void()> onDiscard);
    void takeUpPreset (const Preset& preset, bool replaceWholly);
    void workingPresetReplaced();
    void layOutNotesButton();
    void presetDeleted (int index); // takes up the preset now at the deleted one's row, if any

    PresetPageContext& context;
    AppState& appState;
    PresetLibrary& library;

    juce::Label libraryHeading;
    juce::TextButton notesButton;   // beside the heading, while the library has something to tell
    juce::ListBox libraryList;
    juce::TextButton newButton { "New" }, duplicateButton { "Duplicate" }, renameButton { "Rename" };
    juce::TextButton saveButton { "Save" }, saveAsButton { "Save as" }, deleteButton { "Delete" };
    juce::TextButton importButton { "Import" }, exportButton { "Export" }, restoreButton { "Restore" };
    juce::Label statusLabel;

    std::vector<PresetLibraryEntry> libraryRows; // the library's entries as last read
    std::vector<UnreadablePresetFile> unreadableRows;  // listed after the entries: files the library could not read
    LibraryNotes notes;
    juce::Rectangle<int> notesArea;   // beside the heading's text, in the panel's coordinates

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLibraryPanel)
};

} // namespace dunmoor::ui
