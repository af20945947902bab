/*
 * Shows the files one cue wrote as a sortable table, and renames a file through a text editor laid
 * over its File cell. setRows and updateRows both go through showRows, which keeps the received
 * rows, sorts a copy that every display index refers to, measures the rows' texts and refits the
 * columns. The rename state is editingRow, editingPath and the editor's visibility; setRows and
 * sortOrderChanged discard an open rename first, while updateRows keeps it on its file by path.
 * After any change that can move rows, selections and renames find their row again by the file's
 * path. Painting and tooltips share fittedCellText, so a tooltip appears exactly when a cell's
 * text was drawn shortened.
 */
#include "DeliveryTable.h"

#include <cmath>

#include "core/files/PathRules.h"
#include "core/render/FileKindColours.h"
#include "ui/look/AppLookAndFeel.h"
#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{
namespace
{
    /** A column's caption, the widest its content may ask for (the Preview column: what its
        waveform asks for) and the narrowest it may become beyond its caption's room. */
    struct ColumnSetup
    {
        const char* caption;
        int id;
        // Upper bound on the width: fitColumns takes the smaller of this and the measured content
        // width, and the constructor starts each column at this width or its minimum, whichever is
        // wider.
        int width;
        // Floor on top of the caption's own room; only File sets one (150), so file names never
        // get narrower than that even though the caption itself needs less.
        int minimumWidth;
    };

    // The order here is the header's initial column order; findColumnSetup maps a column id back
    // to its entry.
    constexpr ColumnSetup columnSetups[] = {
        { "File", fileColumn, 520, 150 },
        { "Preview", previewColumn, 460, 0 },
        { "Kind", kindColumn, 56, 0 },
        { "Tracks", tracksColumn, 62, 0 },
        { "Peak", peakColumn, 84, 0 },
        { "Format", formatColumn, 300, 0 },
        { "Length", lengthColumn, 96, 0 },
        { "Size", sizeColumn, 96, 0 },
        { "Status", statusColumn, 320, 0 },
    };

    // Linear search over the setups; an id with no entry gives nullptr, which fitColumns passes on
    // as std::nullopt.
    const ColumnSetup* findColumnSetup (int id)
    {
        for (const auto& column : columnSetups)
            if (column.id == id)
                return &column;

        return nullptr;
    }

    // Rows for which nothing was written keep their colours at half alpha, so a problem file name
    // still reads red, only fainter.
    juce::Colour dimmedUnless (bool hasFile, juce::Colour colour)
    {
        return hasFile ? colour : colour.withMultipliedAlpha (0.5f);
    }

    // Right-aligned and never shortened; fitColumns raises these columns' minimum width to their
    // widest measured text.
    bool isNumberColumn (int columnId)
    {
        return columnId == tracksColumn || columnId == peakColumn || columnId == lengthColumn || columnId == sizeColumn;
    }

    /** The room a cell leaves its text: 8 px on either side. */
    int textRoom (int cellWidth)
    {
        // Clamped at 0, so a cell narrower than 16 px gives neither the shortening nor the
        // waveform a negative width.
        return juce::jmax (0, cellWidth - 16);
    }

    /** A cell's text as it fits: file names lose their middle, so that the number and stem at
        their end still tell the files apart; other texts lose their end. */
    juce::String fittedCellText (const juce::String& text, int columnId, int cellWidth)
    {
        // Uses the font cells are drawn in, so getCellTooltip's comparison with the whole text
        // matches what is painted.
        return shortenToFit (text, fontPlain14_5(), (float) textRoom (cellWidth),
                             columnId == fileColumn ? Shortening::inMiddle : Shortening::atEnd);
    }
} // namespace

ReportPage::DeliveryTable::DeliveryTable()
{
    // The table reads rows, paints cells and reports clicks and sorting through this object; the
    // destructor detaches it again.
    table.setModel (this);
    table.setTitle ("Delivered files");
    table.setDescription ("Every file the selected cue wrote. Click a row to hear it; double-click a file name to rename the file.");
    table.setRowHeight (34);
    table.setHeaderHeight (28);
    // The editor is a sibling of the table placed at a cell's position and does not scroll with
    // it, so scrollBarMoved closes an open rename.
    table.getViewport()->setScrollBarsShown (true, false);
    table.getVerticalScrollBar().addListener (this);

    auto& header = table.getHeader();
    using Flags = juce::TableHeaderComponent::ColumnPropertyFlags;
    const int common = Flags::visible | Flags::resizable | Flags::draggable | Flags::appearsOnColumnMenu;

    for (const auto& column : columnSetups)
    {
        const auto sortable = column.id != previewColumn;
        // No column may become narrower than its caption needs at this header height (measured
        // without a sort arrow) or its own floor; Preview is the only column that cannot be
        // sorted.
        const auto minimum = juce::jmax (column.minimumWidth, AppLookAndFeel::minimumHeaderColumnWidth (column.caption, false, table.getHeaderHeight()));
        // A maximum of -1 leaves the column's width unbounded.
        header.addColumn (column.caption, column.id, juce::jmax (column.width, minimum), minimum, -1, sortable ? common | Flags::sortable : common);
    }

    header.setStretchToFitActive (true);
    addAndMakeVisible (table);

    editor.setTitle ("New file name");
    editor.setFont (fontPlain14_5());
    editor.setBorder ({ 1, 4, 1, 4 });
    // Lets keyPressed catch Tab in the editor to move the rename to the next or previous file.
    editor.addKeyListener (this);
    // onRename's answer is dropped here; the editor is already hidden either way.
    editor.onReturnKey = [this] { (void) finishRename (true); };
    editor.onEscapeKey = [this] { (void) finishRename (false); };

    // The focus-lost message arrives later; by then a Tab may have opened the editor on the
    // next file, which must not be committed unseen.
    editor.onFocusLost = [this]
    {
        if (! editor.hasKeyboardFocus (true))
            (void) finishRename (true);
    };

    // Hidden until startRename shows it over a File cell.
    addChildComponent (editor);
}

ReportPage::DeliveryTable::~DeliveryTable()
{
    // Listeners and the model are removed before the members go, so no callback reaches a table
    // being destroyed.
    editor.removeKeyListener (this);
    table.getVerticalScrollBar().removeListener (this);
    table.setModel (nullptr);
}

void ReportPage::DeliveryTable::setRows (std::vector<DeliveryRow> newRows)
{
    (void) finishRename (false);
    playingPath = {};
    // -1 is the value paintCell treats as no playhead, so no row shows one until setPlayingMarker
    // names a file again.
    playingFraction = -1.0;
    showRows (std::move (newRows), false);
    table.deselectAllRows();

    // Other files (another cue's, another run's) open at their first: the list kept the place
    // it was scrolled to for the files before, with the first ones out of sight.
    table.getViewport()->setViewPosition (0, 0);
    repaint();
}

void ReportPage::DeliveryTable::updateRows (std::vector<DeliveryRow> newRows)
{
    // The selection is remembered by path, because showRows may reorder or replace the rows and
    // the old index would then point at another file.
    const auto selected = getRow (table.getSelectedRow());
    const auto selectedPath = selected != nullptr ? selected->file.getFullPathName() : juce::String();

    showRows (std::move (newRows), true);

    const auto index = findRowByPath (selectedPath);

    if (index >= 0 && selectedPath.isNotEmpty())
        table.selectRow (index, true, true);
    else
        table.deselectAllRows();

    if (isRenaming())
    {
        // The open rename follows its file to its new index; when the file is no longer listed,
        // the editor is hidden without committing and the typed text is dropped.
        editingRow = findRowByPath (editingPath);

        if (editingRow < 0)
        {
            editingRow = -1;
            editingPath = {};
            editor.setVisible (false);
        }
        else
        {
            // Moves the editor over the file's cell at its new index.
            resized();
        }
    }

    repaint();
}

void ReportPage::DeliveryTable::showRows (std::vector<DeliveryRow> newRows, bool keepSort)
{
    // receivedRows keeps the caller's order; rows is the sorted copy that every index in this
    // class refers to.
    receivedRows = std::move (newRows);

    if (! keepSort)
    {
        sortColumn = noSortColumn;
        sortForwards = true;
        // The header reports this later; sortOrderChanged then finds noSortColumn already stored
        // and returns without sorting again.
        table.getHeader().setSortColumnId (noSortColumn, true);
    }

    applySort();
    table.updateContent();

    const auto font = fontPlain14_5();
    // These measured widths give fitColumns each column's wanted width and, for number columns,
    // its minimum.
    contentWidths = fitDeliveryColumnsToContent (receivedRows, [&font] (const juce::String& text) { return measureTextWidthCeil (font, text); });
    fitColumns();
}

void ReportPage::DeliveryTable::fitColumns()
{
    // Before the table has a width, fitting is skipped; resized calls this again once the table is
    // laid out.
    const auto visibleWidth = table.getViewport()->getMaximumVisibleWidth();

    if (visibleWidth <= 0)
        return;

    auto& header = table.getHeader();

    // Stretching would share each width set here among the columns to its right; the fitted
    // widths already fill the table. It stays on for a drag on a column's edge.
    header.setStretchToFitActive (false);

    fitHeaderColumns (header, visibleWidth, getDeliveryColumnFitOrder(), [this] (int id) -> std::optional<ColumnRoom>
    {
        const auto* setup = findColumnSetup (id);

        if (setup == nullptr)
            return std::nullopt;

        // Content width capped by the setup width: for Status, a content width of 180 wants 180,
        // and a content width of 400 wants 320.
        auto wanted = setup->width;

        for (const auto& w : contentWidths)
            if (w.column == id)
                wanted = juce::jmin (wanted, w.width);

        // Only the sorted column's caption shares its cell with the arrow. A number column keeps
        // the room of its widest number: a peak that ends in "..." or is drawn narrowed says
        // less than a file name that gives way in its middle.
        auto minimum = juce::jmax (setup->minimumWidth, AppLookAndFeel::minimumHeaderColumnWidth (setup->caption, id == sortColumn, table.getHeaderHeight()));

        // A Peak column whose widest value measures 90 gets a minimum of 90 even though its
        // caption needs less; the room given is never below that minimum.
        if (isNumberColumn (id))
            for (const auto& w : contentWidths)
                if (w.column == id)
                    minimum = juce::jmax (minimum, w.width);

        return ColumnRoom { id, juce::jmax (wanted, minimum), minimum };
    });

    header.setStretchToFitActive (true);
}

void ReportPage::DeliveryTable::applySort()
{
    // Every sort starts again from the order the rows arrived in, not from the previous sort.
    rows = receivedRows;
    sortDeliveryRows (rows, sortColumn, sortForwards);
}

const DeliveryRow* ReportPage::DeliveryTable::getRow (int index) const
{
    // nullptr for -1 (no selection) or any index past the end; callers use that as their test for
    // no row.
    return juce::isPositiveAndBelow (index, (int) rows.size()) ? &rows[(size_t) index] : nullptr;
}

int ReportPage::DeliveryTable::findFirstRowWithFile() const
{
    // Starts before index 0 and steps forwards, so the search runs from the top of the table.
    return findRowWithFile (rows, -1, 1);
}

int ReportPage::DeliveryTable::findRowByPath (const juce::String& path) const
{
    // An empty path (no selection, or a row without a file) matches no row.
    if (path.isEmpty())
        return -1;

    for (size_t i = 0; i < rows.size(); ++i)
        if (isSamePath (rows[i].file.getFullPathName(), path))
            return (int) i;

    return -1;
}

void ReportPage::DeliveryTable::selectOnly (int index)
{
    if (getRow (index) == nullptr)
        return;

    table.scrollToEnsureRowIsOnscreen (index);
    table.selectRow (index, true, true);
}

void ReportPage::DeliveryTable::startRename (int index)
{
    // Committing the open rename may rebuild and re-sort the rows: the row is found again by
    // its file.
    const auto* target = getRow (index);
    // A row without a file gives an empty path, which findRowByPath never matches, so no editor
    // opens for it.
    const auto path = target != nullptr && target->hasFile() ? target->file.getFullPathName() : juce::String();

    (void) finishRename (true);

    index = findRowByPath (path);

    if (index < 0)
        return;

    editingRow = index;
    editingPath = path;
    // Only the name without its extension is offered for editing.
    editor.setText (rows[(size_t) index].file.getFileNameWithoutExtension(), juce::dontSendNotification);
    // resized places the editor over the File cell of editingRow, so editingRow must be set before
    // this call.
    resized();
    editor.setVisible (true);
    editor.toFront (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
}

bool ReportPage::DeliveryTable::finishRename (bool commit)
{
    // With no rename open there is nothing to commit, and the result is the same true as a
    // success.
    if (! editor.isVisible())
        return true;

    const auto typed = editor.getText();
    const auto row = editingRow;
    // The state is cleared and the editor hidden before onRename runs, so a rebuild it causes
    // through updateRows sees no rename still open.
    editingRow = -1;
    editingPath = {};
    editor.setVisible (false);

    if (commit && onRename != nullptr)
        if (const auto* r = getRow (row))
            if (const auto name = getRenameRequest (*r, typed))
                return onRename (row, *name);

    return true;
}

bool ReportPage::DeliveryTable::setPlayingMarker (const juce::String& path, double fraction)
{
    // The same file with a move under 0.002 is skipped: going from 0.500 to 0.501 does nothing,
    // while going to 0.503 repaints.
    if (isSamePath (path, playingPath) && std::abs (fraction - playingFraction) < 0.002)
        return false;

    playingPath = path;
    playingFraction = fraction;
    table.repaint();
    return true;
}

int ReportPage::DeliveryTable::getNumRows()
{
    return (int) rows.size();
}

void ReportPage::DeliveryTable::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    const auto palette = currentPalette();

    if (selected)
        g.fillAll (palette.accent.withAlpha (0.25f));
    else if (row % 2 == 1)
        g.fillAll (palette.raisedBackground.withAlpha (0.35f));
}

void ReportPage::DeliveryTable::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    const auto* row = getRow (rowNumber);

    if (row == nullptr)
        return;

    const auto palette = currentPalette();

    g.setColour (palette.outline.withAlpha (0.6f));
    // A 1 px divider at each cell's right edge, inset 2 px at the top and bottom.
    g.fillRect (width - 1, 2, 1, juce::jmax (0, height - 4));

    if (columnId == previewColumn)
    {
        const juce::Rectangle<float> area (8.0f, 2.0f, (float) textRoom (width), (float) juce::jmax (0, height - 4));

        if (! row->overview.isEmpty())
            drawWaveform (g, area, row->overview, juce::Colour (getFileKindColour (row->kind).colour), true);

        // The playhead x is 8 + fraction × (width − 16): a fraction of 0.25 in a 216 px cell draws
        // at 58.
        if (playingFraction >= 0.0 && isSamePath (row->file.getFullPathName(), playingPath) && row->hasFile())
        {
            g.setColour (palette.textPrimary.withAlpha (0.8f));
            g.fillRect ((float) (8.0 + playingFraction * (width - 16)), 2.0f, 1.0f, area.getHeight());
        }
    }

    drawPaintedTexts (g, getCellTexts (rowNumber, columnId, width, height));
}

std::vector<PaintedText> ReportPage::DeliveryTable::getCellTexts (int rowNumber, int columnId, int width, int height) const
{
    const auto* row = getRow (rowNumber);

    if (row == nullptr)
        return {};

    const auto palette = currentPalette();
    const auto hasFile = row->hasFile();
    const juce::Rectangle<float> area (8.0f, 2.0f, (float) textRoom (width), (float) juce::jmax (0, height - 4));

    // Defaults for every column: this column's text for the row, in the secondary colour, dimmed
    // for a row without a file.
    PaintedText text { getDeliveryCellText (*row, columnId), area, fontPlain14_5(), dimmedUnless (hasFile, palette.textSecondary) };

    switch (columnId)
    {
        case previewColumn:
            // When there is a waveform it is the whole cell; otherwise a centred dash in the
            // smaller font is drawn.
            if (! row->overview.isEmpty())
                return {};

            return { { "-", area, fontPlain12(), palette.textDisabled, juce::Justification::centred } };

        case fileColumn:
            text.colour = dimmedUnless (hasFile, row->statusIsProblem ? palette.bad : palette.textPrimary);
            break;
        case kindColumn:
            text.colour = dimmedUnless (hasFile, juce::Colour (getFileKindColour (row->kind).colour));
            break;
        case statusColumn:
            // A problem status stays full red even for a row without a file.
            if (row->statusIsProblem)
                text.colour = palette.bad;
            break;
        default:
            break;
    }

    // Numbers are drawn whole, in a column that keeps their room. A shortened text shows whole in
    // the cell's tooltip.
    if (isNumberColumn (columnId))
    {
        text.justification = juce::Justification::centredRight;
    }
    else
    {
        text.text = fittedCellText (text.text, columnId, width);
        text.mayBeShortened = true;
    }

    return { text };
}

juce::String ReportPage::DeliveryTable::getCellTooltip (int rowNumber, int columnId)
{
    const auto* row = getRow (rowNumber);

    // Number columns and Preview are never shortened, so they never need a tooltip.
    if (row == nullptr || isNumberColumn (columnId) || columnId == previewColumn)
        return {};

    const auto text = getDeliveryCellText (*row, columnId);
    const auto width = table.getHeader().getColumnWidth (columnId);
    // The width comes from the header because none is passed in; the whole text is returned only
    // when the fitted text differs from it.
    return fittedCellText (text, columnId, width) != text ? text : juce::String();
}

void ReportPage::DeliveryTable::cellClicked (int row, int, const juce::MouseEvent& e)
{
    // The release of a double click's second press belongs to the double click.
    if (e.getNumberOfClicks() > 1)
        return;

    if (onRowClicked != nullptr)
        onRowClicked (row, false);
}

void ReportPage::DeliveryTable::cellDoubleClicked (int row, int columnId, const juce::MouseEvent&)
{
    const auto* r = getRow (row);

    // A double click on a file name starts a rename; anywhere else, or on a row without a file, it
    // is passed on as a double click.
    if (columnId == fileColumn && r != nullptr && r->hasFile())
        startRename (row);
    else if (onRowClicked != nullptr)
        onRowClicked (row, true);
}

void ReportPage::DeliveryTable::sortOrderChanged (int columnId, bool forwards)
{
    // The header reports every change later, also the ones this table made itself.
    if (columnId == sortColumn && (columnId == noSortColumn || forwards == sortForwards))
        return;

    // The selection is remembered by path, because the sort below moves rows.
    const auto selected = getRow (table.getSelectedRow());
    const auto selectedPath = selected != nullptr ? selected->file.getFullPathName() : juce::String();

    (void) finishRename (false);
    sortColumn = columnId;
    sortForwards = forwards;
    applySort();
    table.updateContent();
    // The sorted column's caption now shares its cell with the arrow, so its minimum width
    // changes.
    fitColumns();

    const auto index = findRowByPath (selectedPath);

    if (index >= 0)
        table.selectRow (index, true, true);
    else
        table.deselectAllRows();

    table.repaint();

    // Lets the owner find the new index of the file it is showing.
    if (onRowsReordered != nullptr)
        onRowsReordered();
}

void ReportPage::DeliveryTable::scrollBarMoved (juce::ScrollBar*, double)
{
    // Scrolling commits the typed name, unlike a change of sort or of the cue's rows.
    if (isRenaming())
        (void) finishRename (true);
}

bool ReportPage::DeliveryTable::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // Only Tab typed in the rename editor is handled here; returning false leaves every other key
    // to other handlers.
    if (origin != &editor || key.getKeyCode() != juce::KeyPress::tabKey)
        return false;

    // Past the last file (or before the first) the editor stays open and the key goes nowhere.
    const auto target = findRowWithFile (rows, editingRow, key.getModifiers().isShiftDown() ? -1 : 1);

    if (target < 0)
        return true;

    const auto targetPath = rows[(size_t) target].file.getFullPathName();

    // If onRename refuses the name, Tab does not move on to another file.
    if (finishRename (true))
    {
        // Deferred, and the target found again by path, since the rename just committed may have
        // rebuilt and re-sorted the rows; the SafePointer drops the call when the table is gone.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<DeliveryTable> (this), targetPath]
                                         {
                                             if (auto* self = safe.getComponent())
                                             {
                                                 const auto index = self->findRowByPath (targetPath);

                                                 if (index >= 0)
                                                 {
                                                     self->selectOnly (index);
                                                     self->startRename (index);
                                                 }
                                             }
                                         });
    }

    return true;
}

void ReportPage::DeliveryTable::resized()
{
    table.setBounds (getLocalBounds());
    fitColumns();

    // The cell position is relative to the table, so the table's own position is added; the editor
    // is inset 1 px at the top and bottom.
    if (editingRow >= 0)
    {
        const auto cell = table.getCellPosition (fileColumn, editingRow, true);
        editor.setBounds (table.getX() + cell.getX(), table.getY() + cell.getY() + 1, cell.getWidth(), juce::jmax (0, cell.getHeight() - 2));
    }
}

} // namespace dunmoor::ui
