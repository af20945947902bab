// Over 800 lines on purpose: the page is its own table model, and the table's painting,
// clicks, sorting and selection by track id are one job with the import and assign actions they
// start. The preview is a pane of its own (ImportPreviewPane) and the row texts and the split
// rules are widget-free units beside this file.

#include "ui/pages/import/ImportPage.h"

#include "core/audio/AudioFileReader.h"
#include "core/files/FolderListing.h"
#include "ui/pages/AssignMenu.h"
#include "ui/pages/import/TrackSplit.h"
#include "ui/look/AppLookAndFeel.h"
#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

namespace
{
    // Also the step by which resized gives the table a whole number of rows.
    constexpr int rowHeight = 34;
    constexpr int headerHeight = 28;
    // While a row is painted, the overviews of up to this many rows below it are asked for, so
    // scrolling down finds them ready.
    constexpr int prefetchRows = 8;

    // Settings key for the sub-folders toggle; when it has never been saved, the toggle starts
    // ticked.
    const juce::String recurseKey ("importRecurse");

    // Clamped to what is left, so a narrow toolbar gives smaller bounds instead of taking more
    // than the area holds.
    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int width)
    {
        return area.removeFromLeft (juce::jmin (width, area.getWidth()));
    }

    juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int width)
    {
        return area.removeFromRight (juce::jmin (width, area.getWidth()));
    }

    /** A badge's ground; its text is drawn over it in the badge's colour. */
    void drawBadgeBackground (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
    {
        g.setColour (colour.withAlpha (0.22f));
        g.fillRoundedRectangle (area, 3.0f);
    }

    // A 62 px badge centred in the text area that is inset 8 px on each side: for a width of 120,
    // x = (120 - 78) / 2 + 8 = 29, so the badge spans 29 to 91 around the cell's centre at 60,
    // with 6 px kept above and below.
    juce::Rectangle<float> clipBadgeArea (int width, int height)
    {
        return { (float) (width - 16 - 62) / 2.0f + 8.0f, 6.0f, 62.0f, (float) (height - 12) };
    }
} // namespace

//==============================================================================
ImportPage::ImportPage (AppState& appState, PreviewAnalysis::Compute compute)
    : app (appState)
    , previewPane (appState, std::move (compute))
{
    // 1. Components, their settings, texts and looks.
    addFilesButton.setTooltip ("Add individual audio files (WAV, AIFF, FLAC).");
    addFolderButton.setTooltip ("Add every audio file in a folder.");
    removeButton.setTooltip ("Remove the selected tracks from the list. The files on disk are never touched.");
    clearButton.setTooltip ("Empty the track list.");
    recurseToggle.setTooltip ("Look inside sub-folders too. Every folder with audio in it becomes a cue of its own, and each cue is rendered separately.");
    searchField.setTooltip ("Filter the list by file name.");
    // dontSendNotification, so that setting the saved state does not raise the toggle's change
    // callbacks.
    recurseToggle.setToggleState (app.settings->getBoolValue (recurseKey, true), juce::dontSendNotification);

    setPlaceholder (searchField, "file name...");
    searchField.addListener (this);

    searchLabel.setJustificationType (juce::Justification::centredRight);
    setLabelTone (searchLabel, LabelTone::secondary);
    dropHint.setJustificationType (juce::Justification::centred);
    setLabelTone (dropHint, LabelTone::disabled);
    // The hint lies over the table, so it lets clicks through to the table.
    dropHint.setInterceptsMouseClicks (false, false);

    // Every control is found by its title, as a screen reader finds it.
    addFilesButton.setTitle ("Add files");
    addFolderButton.setTitle ("Add folder");
    removeButton.setTitle ("Remove selected");
    clearButton.setTitle ("Clear list");
    recurseToggle.setTitle ("Include sub-folders");
    searchField.setTitle ("Search");
    table.setTitle ("Tracks");
    dropHint.setTitle ("Drop hint");

    // 2. Children.
    addAllAndMakeVisible (*this, { &addFilesButton, &addFolderButton, &removeButton, &clearButton, &recurseToggle,
                                   &searchField, &searchLabel, &table, &dropHint, &previewPane });

    // 3. Callbacks.
    addFilesButton.onClick = [this] { addFiles(); };
    addFolderButton.onClick = [this] { addFolder(); };
    // Saved at every click; importFiles reads the toggle at the moment of each import.
    recurseToggle.onClick = [this] { app.settings->setValue (recurseKey, recurseToggle.getToggleState()); };
    removeButton.onClick = [this] { removeSelected(); };
    clearButton.onClick = [this] { askToClearList(); };
    // A right-click in the preview gives a fraction of the file, which offerSplitAt turns into
    // seconds.
    previewPane.onContextMenu = [this] (double position) { offerSplitAt (position); };
    previewPane.onWarning = [this] (const juce::String& title, const juce::String& message) { showMessage (title, message, true); };

    // 4. The table.
    table.setMultipleSelectionEnabled (true);
    table.setRowHeight (rowHeight);
    table.getViewport()->setScrollBarsShown (true, false);
    table.setHeaderHeight (headerHeight);

    auto& header = table.getHeader();

    for (const auto& column : getImportColumns())
    {
        // Each column starts from the default flags and loses sorting when it cannot be sorted; -1
        // leaves it no maximum width.
        auto columnFlags = (int) juce::TableHeaderComponent::defaultFlags;

        if (! column.sortable)
            columnFlags &= ~(int) juce::TableHeaderComponent::sortable;

        header.addColumn (column.caption, column.id, column.width, column.minimum, -1, columnFlags);
    }

    // The table starts sorted by file name, ascending.
    header.setSortColumnId (ImportColumn::file, true);

    // The theme's tones and editor indents, before the page is first shown.
    applyLabelTones (*this);

    // 5. Listeners and rows.
    app.session.addListener (this);
    app.waveformCache.addListener (this);
    refreshRows();
}

ImportPage::~ImportPage()
{
    // Listeners are removed and the model cleared first, so neither the session, the cache nor the
    // table calls into a page that is being destroyed.
    app.waveformCache.removeListener (this);
    app.session.removeListener (this);
    table.setModel (nullptr);
}

//==============================================================================
int ImportPage::getShownTrackCount() const
{
    return rows.getShownTrackCount (app.session);
}

// Rows without an id and ids whose track has left the session are dropped, so callers act only on
// tracks that still exist.
juce::StringArray ImportPage::getSelectedTrackIds() const
{
    juce::StringArray ids;
    const auto selected = table.getSelectedRows();

    for (int i = 0; i < selected.size(); ++i)
    {
        const auto id = rows.getTrackId (selected[i]);

        if (id.isNotEmpty() && app.session.findTrack (id) != nullptr)
            ids.add (id);
    }

    return ids;
}

// Ids of tracks not shown under the current filter are skipped; the last id shown, in list order,
// is scrolled into view and shown in the preview.
void ImportPage::selectTracks (const juce::StringArray& trackIds)
{
    juce::SparseSet<int> selection;
    int last = -1;

    for (const auto& id : trackIds)
    {
        if (const auto row = rows.findRow (id); row >= 0)
        {
            selection.addRange ({ row, row + 1 });
            last = row;
        }
    }

    // No notification goes to the model here; selectedRowsChanged is called once, below, with the
    // chosen row.
    table.setSelectedRows (selection, juce::dontSendNotification);
    selectedIds = getSelectedTrackIds();

    if (last >= 0)
        table.scrollToEnsureRowIsOnscreen (last);

    // When none of the ids is shown, last stays -1 and is passed on as it is.
    selectedRowsChanged (last);
}

//==============================================================================
void ImportPage::refreshRows()
{
    // While the rows are rebuilt, selectedRowsChanged returns at once, so the preview does not
    // jump to whatever row the table happens to select; restoreSelection then puts the selection
    // back by id.
    const juce::ScopedValueSetter<bool> guard (refreshing, true);

    rows.refresh (app.session, searchField.getText(), sortColumn, sortForwards,
                  [this] (const Track& track) { return getClipState (track); });

    // Every readable track's overview is asked for, also those of tracks hidden by the filter.
    for (const auto& track : app.session.getTracks())
        if (track.isReadable())
            app.waveformCache.prefetch (track.file.getFullPathName());

    // The table learns the new row count before the selection is mapped onto the new row indices.
    table.updateContent();
    restoreSelection();
    table.repaint();
    updateStatusLine();
}

void ImportPage::restoreSelection()
{
    // The rows moved; the selection stays with its tracks, and tracks that are no longer shown
    // leave it.
    juce::SparseSet<int> selection;

    // selectedIds still holds the ids from before the refresh; each is looked up at its new row.
    for (const auto& id : selectedIds)
        if (const auto row = rows.findRow (id); row >= 0)
            selection.addRange ({ row, row + 1 });

    table.setSelectedRows (selection, juce::dontSendNotification);
    selectedIds = getSelectedTrackIds();
}

ClipState ImportPage::getClipState (const Track& track) const
{
    if (! track.isReadable())
        return ClipState::unknown;

    // The cache's own lookup result, whatever it holds for this file, is handed to clipStateOf.
    const auto overview = app.waveformCache.find (track.file.getFullPathName());
    return clipStateOf (overview.get());
}

void ImportPage::updateStatusLine()
{
    const auto status = getImportStatus (app.session);
    // Every choice here comes from getImportStatus; since the cue column may come or go, the
    // columns are fitted again.
    dropHint.setVisible (status.dropHintVisible);
    removeButton.setEnabled (status.removeEnabled);
    clearButton.setEnabled (status.clearEnabled);
    table.getHeader().setColumnVisible (ImportColumn::cue, status.cueColumnVisible);
    fitColumnsToContent();
}

void ImportPage::fitColumnsToContent()
{
    // Measured with the same font the cells are painted in, rounded up, so a fitted column holds
    // its text.
    const auto font = fontPlain14_5();
    const auto status = getImportStatus (app.session);
    contentWidths = ui::fitColumnsToContent (app.session, rows.getTrackIds(), status.cueColumnVisible,
                                             [&font] (const juce::String& text) { return measureTextWidthCeil (font, text); });
    fitColumnsToTable();
}

void ImportPage::fitColumnsToTable()
{
    const auto visibleWidth = table.getViewport()->getMaximumVisibleWidth();

    // Before the first layout the viewport has no width, and nothing is fitted.
    if (visibleWidth <= 0)
        return;

    fitHeaderColumns (table.getHeader(), visibleWidth, getImportColumnFitOrder(), [this] (int id) -> std::optional<ColumnRoom>
    {
        // Columns are found by id - 1, so ids run from 1 in the order of getImportColumns.
        const auto& info = getImportColumns()[(size_t) id - 1];
        auto wanted = info.width;

        // The width measured from the content wins over the column's default width.
        for (const auto& w : contentWidths)
            if (w.column == id)
                wanted = w.width;

        // A column never gets narrower than its own minimum or the room its caption and sort arrow
        // need in the header.
        const auto minimum = juce::jmax (info.minimum, AppLookAndFeel::minimumHeaderColumnWidth (info.caption, info.sortable, headerHeight));
        return ColumnRoom { id, juce::jmax (wanted, minimum), minimum };
    });
}

//==============================================================================
void ImportPage::importFiles (const juce::Array<juce::File>& files, const juce::StringArray& refusals)
{
    // The import runs on this thread, so the wait cursor covers it.
    juce::MouseCursor::showWaitCursor();
    auto summary = app.session.importFiles (files, recurseToggle.getToggleState());
    juce::MouseCursor::hideWaitCursor();

    // Inserted at the front from the last to the first, so the refusals keep their order ahead of
    // the session's messages: refusals [a, b] give [a, b, ...].
    for (int i = refusals.size(); --i >= 0;)
        summary.messages.insert (0, refusals[i]);

    // The choosers open near a wrong pick too: the right one is most likely beside it.
    app.rememberImportLocation (files);

    // A folder that held no audio is no place to come back to.
    if (summary.imported + summary.unreadable + summary.alreadyInList + summary.alreadySplit.size() > 0)
        for (const auto& file : files)
            app.addRecentImportFolder (file);

    if (const auto box = describeImportSummary (summary, files); box.show)
        showMessage (box.title, box.message, box.warning);

    // Tells the app's change listeners that the session has new tracks.
    app.sendChangeMessage();
}

void ImportPage::addFiles()
{
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::openFiles;
    request.title = "Add audio files";
    request.initialLocation = app.getImportBrowseFolder (AppState::ImportChooser::files);
    request.filePatterns = getAudioFileWildcard();

    // The SafePointer makes a callback that comes after the page is gone do nothing; an empty
    // choice does nothing too.
    app.seams->showFileChooser (request, [safe = juce::Component::SafePointer<ImportPage> (this)] (const juce::Array<juce::File>& chosen)
                                {
                                    if (safe != nullptr && ! chosen.isEmpty())
                                        safe->importFiles (chosen);
                                });
}

void ImportPage::openFolderChooser()
{
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::openFolders;
    request.title = "Add a folder of audio files";
    request.initialLocation = app.getImportBrowseFolder (AppState::ImportChooser::folders);

    app.seams->showFileChooser (request, [safe = juce::Component::SafePointer<ImportPage> (this)] (const juce::Array<juce::File>& chosen)
                                {
                                    if (safe != nullptr && ! chosen.isEmpty())
                                        safe->importFiles (chosen);
                                });
}

void ImportPage::addFolder()
{
    const auto recent = app.getRecentImportFolders();

    // Without recent folders the menu would hold only the chooser, so the chooser opens at once.
    if (recent.isEmpty())
    {
        openFolderChooser();
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (1, "Add folder...");
    menu.addSeparator();
    menu.addSectionHeader ("Recent");

    for (int i = 0; i < recent.size(); ++i)
    {
        const juce::File folder (recent[i]);
        // Ids 2 and up stand for recent folders in order; a folder that is no longer a directory
        // is shown disabled.
        menu.addItem (2 + i, getRecentFolderLabel (folder), folder.isDirectory());
    }

    app.seams->showPopupMenu (menu,
                              popupMenuOptionsFor (this).withTargetComponent (&addFolderButton),
                              [safe = juce::Component::SafePointer<ImportPage> (this), recent] (int chosen)
                              {
                                  // 0 means the menu was dismissed.
                                  if (safe == nullptr || chosen <= 0)
                                      return;

                                  // The recent list was copied when the menu opened, so the chosen
                                  // id is checked against that copy.
                                  if (chosen == 1)
                                      safe->openFolderChooser();
                                  else if (chosen - 2 < recent.size())
                                      safe->importFiles ({ juce::File (recent[chosen - 2]) });
                              });
}

void ImportPage::removeSelected()
{
    const auto ids = getSelectedTrackIds();

    if (! ids.isEmpty())
        app.session.removeTracks (ids);
}

void ImportPage::askToClearList()
{
    // An empty list asks nothing.
    if (app.session.getTracks().empty())
        return;

    MessageBoxRequest request;
    request.icon = juce::MessageBoxIconType::QuestionIcon;
    request.title = "Clear the track list?";
    request.message = "This removes every track from the list. The files on disk are not affected.";
    request.okText = "Clear";
    request.cancelText = "Keep";
    request.destroys = MessageBoxRequest::Destroys::yes;
    request.associatedComponent = this;

    app.seams->askOkCancel (request, [safe = juce::Component::SafePointer<ImportPage> (this)] (bool confirmed)
                            {
                                if (safe == nullptr || ! confirmed)
                                    return;

                                // Playback stops before the tracks go, and the preview is emptied
                                // afterwards.
                                safe->app.previewEngine.stop();
                                safe->app.session.clear();
                                safe->showSelection ({}, {});
                            });
}

void ImportPage::showMessage (const juce::String& title, const juce::String& message, bool warning)
{
    MessageBoxRequest request;
    request.icon = warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon;
    request.title = title;
    request.message = message;
    request.associatedComponent = this;
    // An empty callback: the box only informs.
    app.seams->showMessageBox (request, {});
}

//==============================================================================
void ImportPage::showAssignMenu (juce::Point<int> screenPosition)
{
    const auto ids = getSelectedTrackIds();

    if (ids.isEmpty())
        return;

    // A 2 x 2 area around the click, so the menu opens where the click was.
    const auto options = popupMenuOptionsFor (this).withTargetScreenArea ({ screenPosition.x - 1, screenPosition.y - 1, 2, 2 });

    app.seams->showPopupMenu (buildAssignMenu (app, ids.size(), true),
                              options,
                              [safe = juce::Component::SafePointer<ImportPage> (this), &appState = app, ids] (int chosen)
                              {
                                  handleAssignMenuItem (chosen, appState, safe.getComponent(), ids,
                                                        [&appState] { appState.setStemsAlphabetical (! appState.isStemsAlphabetical()); });
                              });
}

//==============================================================================
void ImportPage::paint (juce::Graphics& g)
{
    const auto palette = currentPalette();
    g.fillAll (palette.windowBackground);

    // The pane's rounded background is drawn by the page behind it; the outline is inset by half a
    // pixel so that its 1 px line falls on whole pixels.
    if (const auto paneBounds = previewPane.getBounds(); ! paneBounds.isEmpty())
    {
        const auto pane = paneBounds.toFloat();
        g.setGradientFill (subtleGradient (palette.panelBackground, pane));
        g.fillRoundedRectangle (pane, 4.0f);
        g.setColour (palette.subtleOutline);
        g.drawRoundedRectangle (pane.reduced (0.5f), 4.0f, 1.0f);
    }

    // A tinted, outlined frame shows that a file drag is over the page.
    if (dragOver)
    {
        const auto area = getLocalBounds().toFloat().reduced (4.0f);
        g.setColour (palette.accent.withAlpha (0.12f));
        g.fillRoundedRectangle (area, 8.0f);
        g.setColour (palette.accent);
        g.drawRoundedRectangle (area, 8.0f, 2.0f);
    }
}

void ImportPage::resized()
{
    // 12 px of margin on each side.
    const auto width = juce::jmax (0, getWidth() - 24);
    const auto height = juce::jmax (0, getHeight() - 24);

    // The pane takes the rows' remainder, so the table shows a whole number of rows.
    const auto extra = height - headerHeight - 212;
    // For a height of 500: extra = 500 - 28 - 212 = 260 and 260 % 34 = 22, so the pane is 186
    // high; the table is then 500 - 186 - 6 - 42 = 266, and 266 - 28 = 238 holds exactly 7 rows.
    // Without room to spare the pane keeps 164, never more than the height.
    const auto paneHeight = juce::jmin (height, extra <= 0 ? 164 : 164 + extra % rowHeight);
    previewPane.setBounds (12, 12 + height - paneHeight, width, paneHeight);

    const auto above = juce::jmax (0, height - paneHeight - 6);

    // At most 30 px high, less when there is no room above the pane.
    auto toolbar = juce::Rectangle<int> (12, 12, width, juce::jmin (30, above));
    addFilesButton.setBounds (takeLeft (toolbar, 110));
    takeLeft (toolbar, 6);
    addFolderButton.setBounds (takeLeft (toolbar, 120));
    takeLeft (toolbar, 6);
    removeButton.setBounds (takeLeft (toolbar, 140));
    takeLeft (toolbar, 6);
    clearButton.setBounds (takeLeft (toolbar, 100));
    takeLeft (toolbar, 12);
    // The toggle's caption keeps its width (the framework's toggle draws it at 15 px after a
    // 28 px box); the search field gives way instead, down to a width for a short name.
    const auto toggleWidth = measureTextWidthCeil (juce::Font (15.0f), recurseToggle.getButtonText()) + 30;
    recurseToggle.setBounds (takeLeft (toolbar, toggleWidth));
    // The search field keeps between 160 and 220 px and leaves 56 for its label; takeRight clamps
    // it when even that does not fit.
    searchField.setBounds (takeRight (toolbar, juce::jlimit (160, 220, toolbar.getWidth() - 56)));
    searchLabel.setBounds (takeRight (toolbar, 56));

    // The table starts 6 px below the toolbar and ends 6 px above the pane.
    const auto tableBounds = juce::Rectangle<int> (12, 48, width, juce::jmax (0, above - 42));
    table.setBounds (tableBounds);
    fitColumnsToTable();

    const auto tableHeight = tableBounds.getHeight();
    // In a table at least 42 px high the hint is a band about 40 px high around its middle; in a
    // lower one it covers the whole table.
    const auto offset = tableHeight < 42 ? 0 : juce::jmax (0, tableHeight / 2 - 20);
    dropHint.setBounds (tableBounds.getX(), tableBounds.getY() + offset, width, tableHeight - 2 * offset);

    // Refits the columns to the table's new width.
    updateStatusLine();
}

bool ImportPage::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Only a bare S splits; any modifier lets the key pass on.
    if (key.getKeyCode() != 'S' && key.getKeyCode() != 's')
        return false;

    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const auto fraction = previewPane.getHoverFraction();

    // A negative fraction is taken as no place in the waveform; without a place or a shown track,
    // the key is left to others.
    if (fraction < 0.0 || app.session.findTrack (getShownTrackId()) == nullptr)
        return false;

    previewPane.setMarker (fraction);
    askForSplitName (fraction * previewPane.getShownDuration());
    return true;
}

//==============================================================================
bool ImportPage::isInterestedInFileDrag (const juce::StringArray&)
{
    // Every drag is taken; what cannot be imported is refused when it is dropped.
    return true;
}

void ImportPage::fileDragEnter (const juce::StringArray&, int, int)
{
    dragOver = true;
    repaint();
}

void ImportPage::fileDragMove (const juce::StringArray&, int, int) {}

void ImportPage::fileDragExit (const juce::StringArray&)
{
    dragOver = false;
    repaint();
}

void ImportPage::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    repaint();

    // Checked as text: a name that is not valid UTF-8 must never become a File.
    juce::StringArray refusals;
    // Paths refused as text are collected here and reported along with the import's own messages.
    const auto paths = filesFromPathTexts (files, refusals);
    importFiles (paths, refusals);
}

//==============================================================================
int ImportPage::getNumRows()
{
    return rows.getNumRows();
}

void ImportPage::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    const auto palette = currentPalette();

    // Selected rows are tinted; other rows alternate, odd rows raised.
    if (selected)
        g.fillAll (palette.accent.withAlpha (0.25f));
    else if (row % 2 == 1)
        g.fillAll (palette.raisedBackground.withAlpha (0.35f));
}

void ImportPage::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // A row may no longer match a track once the session has changed; it is left blank.
    const auto* track = app.session.findTrack (rows.getTrackId (row));

    if (track == nullptr)
        return;

    const auto readable = track->isReadable();

    switch (columnId)
    {
        case ImportColumn::preview:
        {
            if (! readable)
                break;

            const auto overview = app.waveformCache.get (track->file.getFullPathName());

            // Overviews of the next rows are asked for ahead of need, within the row count.
            for (int next = row + 1; next <= row + prefetchRows && next < rows.getNumRows(); ++next)
                if (const auto* other = app.session.findTrack (rows.getTrackId (next)); other != nullptr && other->isReadable())
                    app.waveformCache.prefetch (other->file.getFullPathName());

            if (overview != nullptr)
            {
                const auto* stem = findTrackStem (app.session, *track);
                // An unassigned track's waveform takes the palette's colour for unassigned tracks.
                const auto colour = stem != nullptr ? juce::Colour (stem->colour) : currentPalette().unassigned;
                drawWaveform (g, juce::Rectangle<int> (8, 4, juce::jmax (0, width - 16), juce::jmax (0, height - 8)).toFloat(),
                              *overview, colour, true);
            }

            break;
        }

        case ImportColumn::stem:
            if (const auto* stem = findTrackStem (app.session, *track))
            {
                g.setColour (juce::Colour (stem->colour));
                g.fillRoundedRectangle (juce::Rectangle<int> (8, 8, 10, juce::jmax (0, height - 16)).toFloat(), 2.0f);
            }

            break;

        case ImportColumn::clip:
            if (readable && getClipState (*track) == ClipState::clipped)
                drawBadgeBackground (g, clipBadgeArea (width, height), currentPalette().bad);

            break;

        case ImportColumn::status:
            if (readable)
                drawBadgeBackground (g, statusBadgeArea (width, height), colourForConfidence (track->confidence));

            break;

        default:
            break;
    }

    // The texts are drawn last, over the badges and marks drawn above.
    drawPaintedTexts (g, getCellTexts (row, columnId, width, height));
}

std::vector<PaintedText> ImportPage::getCellTexts (int row, int columnId, int width, int height) const
{
    const auto* track = app.session.findTrack (rows.getTrackId (row));

    if (track == nullptr)
        return {};

    const auto palette = currentPalette();
    const auto readable = track->isReadable();
    const juce::Rectangle<float> textArea (8.0f, 0.0f, (float) juce::jmax (0, width - 16), (float) height);
    // The default text, in the palette's colour for faults when the track is unreadable.
    PaintedText text { {}, textArea, fontPlain14_5(), readable ? palette.textPrimary : palette.bad };

    switch (columnId)
    {
        case ImportColumn::preview:
            // Once the overview is cached the waveform fills the cell and no text is drawn; until
            // then "..." is shown.
            if (readable && app.waveformCache.find (track->file.getFullPathName()) != nullptr)
                return {};

            return { { readable ? "..." : "unreadable", textArea, fontPlain12(), palette.textDisabled, juce::Justification::centred } };

        case ImportColumn::cue:
            text.text = fittedCellWords (*track, columnId, width);
            text.colour = palette.textSecondary;
            text.mayBeShortened = true;
            return { text };

        case ImportColumn::duration:
        case ImportColumn::rate:
        case ImportColumn::depth:
        case ImportColumn::channels:
            text.text = getCellText (app.session, *track, columnId);
            // Numbers are right-aligned so their digits line up.
            text.justification = juce::Justification::centredRight;
            return { text };

        case ImportColumn::stem:
            if (findTrackStem (app.session, *track) == nullptr)
                return { { "-", textArea, fontPlain14_5(), palette.textDisabled } };

            text.text = fittedCellWords (*track, columnId, width);
            // Starts after the 10 px colour mark drawn at x 8, 6 px clear of it; the width matches
            // the room fittedCellWords gives.
            text.area = { 24.0f, 0.0f, (float) juce::jmax (0, width - 32), (float) height };
            text.colour = palette.textPrimary;
            text.mayBeShortened = true;
            return { text };

        case ImportColumn::clip:
            if (readable && getClipState (*track) == ClipState::clipped)
                return { { "Clipped", clipBadgeArea (width, height), fontPlain12_5(), palette.bad, juce::Justification::centred } };

            return {};

        case ImportColumn::status:
        {
            if (! readable)
            {
                // An unreadable track shows why in place of a badge.
                text.text = track->error;
                return { text };
            }

            const auto badge = statusBadgeArea (width, height);
            const PaintedText badgeText { assignmentBadgeText (track->source, track->confidence), badge, fontPlain12_5(),
                                          colourForConfidence (track->confidence), juce::Justification::centred };

            text.text = fittedCellWords (*track, columnId, width);
            // Starts 6 px right of the badge; its width is the room fittedCellWords measures for
            // this column.
            text.area = { badge.getRight() + 6.0f, 0.0f, (float) juce::jmax (0, width - 16 - (int) badge.getWidth() - 6), (float) height };
            text.colour = palette.textSecondary;
            text.mayBeShortened = true;
            return { badgeText, text };
        }

        case ImportColumn::file:
            // The end of a name tells the tracks of a cue apart; the whole path is in the tooltip.
            text.text = shortenToFit (getCellText (app.session, *track, columnId), fontPlain14_5(), textArea.getWidth(), Shortening::inMiddle);
            text.mayBeShortened = true;
            return { text };

        default:
            text.text = getCellText (app.session, *track, columnId);
            return { text };
    }
}

void ImportPage::cellClicked (int row, int, const juce::MouseEvent& e)
{
    // Only a popup-menu click opens the assign menu.
    if (! e.mods.isPopupMenu())
        return;

    // A right-click on an unselected row selects that row alone; on a selected row, the whole
    // selection stays.
    if (! table.isRowSelected (row))
        table.selectRow (row);

    showAssignMenu (e.getScreenPosition());
}

void ImportPage::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    const auto* track = app.session.findTrack (rows.getTrackId (row));

    if (track == nullptr || ! track->isReadable())
        return;

    // The track is shown first so that playback toggles for it.
    showSelection (track->file, track->id);
    togglePlayback();
}

void ImportPage::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    sortColumn = newSortColumnId;
    sortForwards = isForwards;
    refreshRows();
}

juce::String ImportPage::getCellTooltip (int row, int columnId)
{
    const auto* track = app.session.findTrack (rows.getTrackId (row));

    if (track == nullptr)
        return {};

    // Only the clip column needs the clip state, so the others skip the lookup.
    const auto tip = ui::getCellTooltip (app.session, *track, columnId, columnId == ImportColumn::clip ? getClipState (*track) : ClipState::unknown);
    const auto words = cellWords (*track, columnId);
    // Fitted to the column's width now, as the cell was painted.
    const auto shown = fittedCellWords (*track, columnId, table.getHeader().getColumnWidth (columnId));

    // Words the cell had to shorten come first, whole.
    return shown == words ? tip : words + "\n" + tip;
}

juce::String ImportPage::cellWords (const Track& track, int columnId) const
{
    // Only the cue, stem and status columns have words that can be shortened; the others give
    // none.
    switch (columnId)
    {
        case ImportColumn::cue:
            return getCellText (app.session, track, columnId);
        case ImportColumn::stem:
        {
            const auto* stem = findTrackStem (app.session, track);
            return stem != nullptr ? stem->displayName : juce::String();
        }
        case ImportColumn::status:
            return track.isReadable() ? track.matchedKeywords.joinIntoString (", ") : juce::String();
        default:
            return {};
    }
}

juce::String ImportPage::fittedCellWords (const Track& track, int columnId, int width) const
{
    // The room each cell's painting leaves its words: a stem's colour mark, a status badge.
    const auto room = columnId == ImportColumn::stem     ? width - 32
                      : columnId == ImportColumn::status ? width - 16 - statusBadgeWidth (width) - 6
                                                         : width - 16;
    // Words are cut at their end, unlike file names, which are cut in the middle.
    return shortenToFit (cellWords (track, columnId), fontPlain14_5(), (float) juce::jmax (0, room), Shortening::atEnd);
}

int ImportPage::statusBadgeWidth (int cellWidth)
{
    // At most 86 px; a narrower cell gives its width minus 16, e.g. 64 for a cell of 80.
    return juce::jmin (cellWidth - 16, 86);
}

juce::Rectangle<float> ImportPage::statusBadgeArea (int cellWidth, int cellHeight)
{
    return juce::Rectangle<int> (8, 6, juce::jmax (0, statusBadgeWidth (cellWidth)), juce::jmax (0, cellHeight - 12)).toFloat();
}

void ImportPage::selectedRowsChanged (int lastRowSelected)
{
    // Calls raised while the rows are rebuilt are ignored; refreshRows restores the selection
    // itself.
    if (refreshing)
        return;

    selectedIds = getSelectedTrackIds();
    // The last row selected decides what the preview shows; an unreadable track or no track
    // empties it.
    const auto* track = app.session.findTrack (rows.getTrackId (lastRowSelected));

    if (track != nullptr && track->isReadable())
        showSelection (track->file, track->id);
    else
        showSelection ({}, {});

    // The transport controls follow what is now shown.
    previewPane.updateTransport();
}

void ImportPage::deleteKeyPressed (int)
{
    removeSelected();
}

//==============================================================================
void ImportPage::tracksChanged()
{
    // Only a shown track can go or change its file; full paths are compared.
    if (const auto shownTrackId = getShownTrackId(); shownTrackId.isNotEmpty())
    {
        const auto* shown = app.session.findTrack (shownTrackId);

        if (shown == nullptr)
        {
            // Its track has gone: nothing of it stays on screen or in the speakers.
            if (app.previewEngine.isActiveFor (previewPane.getAuditionId()))
                app.previewEngine.stop();

            showSelection ({}, {});
        }
        else if (shown->file.getFullPathName() != getShownFile().getFullPathName())
            showSelection (shown->file, shownTrackId); // renamed on disk
    }

    // The rows are rebuilt in every case, after the preview has followed.
    refreshRows();
}

void ImportPage::assignmentsChanged()
{
    refreshRows();
}

void ImportPage::presetChanged()
{
    refreshRows();
}

void ImportPage::waveformsChanged()
{
    repaint();
    // The preview redraws its own waveform as well as the table's.
    previewPane.refreshWaveform();
}

void ImportPage::textEditorTextChanged (juce::TextEditor&)
{
    // Each keystroke filters the rows again.
    refreshRows();
}

//==============================================================================
void ImportPage::offerSplitAt (double fileFraction)
{
    if (app.session.findTrack (getShownTrackId()) == nullptr)
        return;

    const auto duration = previewPane.getShownDuration();
    // The time is clamped to the file's length.
    const auto seconds = juce::jlimit (0.0, duration, fileFraction * duration);
    // The marker shows where the split would fall while the menu is open.
    previewPane.setMarker (fileFraction);

    juce::PopupMenu menu;
    menu.addSectionHeader ("At " + formatDuration (seconds));
    menu.addItem (1, "Split stem here (S)");

    app.seams->showPopupMenu (menu, popupMenuOptionsFor (this).withMousePosition(),
                              [safe = juce::Component::SafePointer<ImportPage> (this), seconds] (int chosen)
                              {
                                  if (safe == nullptr)
                                      return;

                                  // Any other choice, dismissal included, takes the marker away.
                                  if (chosen == 1)
                                      safe->askForSplitName (seconds);
                                  else
                                      safe->previewPane.setMarker (-1.0);
                              });
}

void ImportPage::askForSplitName (double seconds, const juce::String& name, const juce::String& reason)
{
    const auto* track = app.session.findTrack (getShownTrackId());

    if (track == nullptr)
        return;

    TextPromptRequest request;
    request.title = "Split this stem";
    // When a reason is given, such as a refused name, it comes first.
    request.message = (reason.isNotEmpty() ? reason + "\n\n" : juce::String()) + "The part up to " + formatDuration (seconds)
                    + " keeps the name it has.\nThe part after it becomes a new stem, both the same length as the original.";
    // The field starts with the name given, or else with a name suggested from the file.
    request.fields.push_back ({ "name", {}, name.isNotEmpty() ? name : getSuggestedSplitName (app.session, track->file) });
    request.okText = "Split";
    request.associatedComponent = this;

    app.seams->askForText (request, [safe = juce::Component::SafePointer<ImportPage> (this), seconds] (bool confirmed, const juce::StringArray& texts)
                           {
                               if (safe == nullptr)
                                   return;

                               // StringArray gives an empty string for a missing field, so a
                               // missing answer reads as no name.
                               const auto typed = texts[0].trim();

                               // Asked again: the marker stays with the new dialog.
                               if (confirmed && typed.isNotEmpty() && safe->splitTrackAt (seconds, typed))
                                   return;

                               // On cancel, on an empty name, or when the split was done or
                               // refused, the marker goes.
                               if (safe != nullptr)
                                   safe->previewPane.setMarker (-1.0);
                           });
}

bool ImportPage::splitTrackAt (double seconds, const juce::String& name)
{
    const auto plan = planSplit (app.session, getShownTrackId(), seconds, name);

    if (! plan.ok)
    {
        // A plan that proposes another name asks again with it and the reason, and returns true so
        // the marker stays.
        if (plan.proposedName.isNotEmpty())
        {
            askForSplitName (seconds, plan.proposedName, plan.message);
            return true;
        }

        if (plan.message.isNotEmpty())
            showMessage (splitRefusedTitle, plan.message, true);

        return false;
    }

    // Playback stops before the split, since the original may be playing.
    app.previewEngine.stop(); // the original may be playing
    // The cache forgets the overview of each file the split hands back, so that it is read again.
    const auto outcome = performSplit (app.session, plan, [this] (const juce::File& file) { app.waveformCache.forget (file.getFullPathName()); });

    // After a split, the preview's cached whole file is dropped as well.
    if (outcome.split)
        previewPane.forgetCachedWholeFile();

    if (outcome.title.isNotEmpty())
        showMessage (outcome.title, outcome.message, outcome.warning);

    // After a split, false lets the caller take the marker away.
    return false;
}

} // namespace dunmoor::ui
