/*
 * Shows the working preset's stems as list rows and turns clicks, drags, key presses, menu picks
 * and button presses into preset edits. A list box model and a list box subclass pass painting,
 * clicks, drags and selection changes on to the panel, which reads rows live from the session's
 * preset. Each edit takes a copy of that preset, changes the copy and hands it to commitEdit,
 * which passes it to onPresetEdited. currentStemId records which stem an edit made current, so
 * that refreshRows can select it again once the page has shown the new preset. Renames run through
 * an editor laid over the row's name area, and the same name-clash question guards both renames
 * and adds.
 */
#include "StemListPanel.h"

#include "PresetAudition.h"
#include "PresetPageTexts.h"
#include "StemFieldEdits.h"

namespace dunmoor::ui
{

namespace
{
    // Marks a drag description as one of this list's rows, so the list accepts only its own drags;
    // the row index follows the prefix, as in prefix + "3".
    const char* const stemRowDragPrefix = "dunmoor.stemrow:";

    // Natural width of a text button: its text measured in the look-and-feel font for a
    // 30-pixel-high button, plus 24 pixels around the text.
    int textButtonWidth (const juce::TextButton& button)
    {
        // getTextButtonFont takes a non-const button; the button is only read here.
        auto& target = const_cast<juce::TextButton&> (button);
        const auto font = target.getLookAndFeel().getTextButtonFont (target, 30);
        // Rounds up so the text is never cut; a width of 57.3 gives 58 + 24 = 82.
        return (int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + 24;
    }
} // namespace

//==============================================================================
class StemListPanel::StemListModel : public juce::ListBoxModel,
                                     public PaintsCellTexts
{
public:
    explicit StemListModel (StemListPanel& p) : panel (p) {}

    // Counted live from the session's preset, so after updateContent the list matches whatever
    // preset the session holds.
    int getNumRows() override { return (int) panel.session.getPreset().schema.stems.size(); }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        panel.paintStemRow (row, g, width, height, selected);
    }

    // Gives the same texts paintStemRow draws, taken from getStemRowTexts.
    std::vector<PaintedText> getCellTexts (int row, int, int width, int height) const override { return panel.getStemRowTexts (row, width, height); }

    void listBoxItemClicked (int row, const juce::MouseEvent& e) override { panel.stemRowClicked (row, e); }
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override { panel.startInlineRename (row); }

    // Only a right-click on empty space opens the menu. Row -1 selects nothing and leaves "Add
    // several stems..." out of the menu.
    void backgroundClicked (const juce::MouseEvent& e) override
    {
        if (e.mods.isPopupMenu())
            panel.showStemContextMenu (-1);
    }

    // The changed row passed in is ignored; the owner reads the whole selection itself.
    void selectedRowsChanged (int) override
    {
        if (panel.onSelectionChanged != nullptr)
            panel.onSelectionChanged();
    }

    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

private:
    // Every call is forwarded to this panel, whose members this nested class may use.
    StemListPanel& panel;
};

//==============================================================================
class StemListPanel::StemListBox : public juce::ListBox,
                                   public juce::DragAndDropTarget
{
public:
    StemListBox (StemListPanel& p, StemListModel& listModel) : juce::ListBox ("Stems", &listModel), panel (p)
    {
        // Sees the presses on its rows, so that a drag moves the row under the pointer.
        addMouseListener (this, true);
    }

    ~StemListBox() override { removeMouseListener (this); }

    // Presses on child rows arrive relative to the row, so the position is converted to the list's
    // own coordinates first. A press below the last row records -1.
    void mouseDown (const juce::MouseEvent& e) override
    {
        pressedRow = getRowContainingPosition (e.getEventRelativeTo (this).x, e.getEventRelativeTo (this).y);
    }

    int getPressedRow() const noexcept { return pressedRow; }

    // Draws the insertion line over the rows while a row drag hovers; a dropRow of -1 means no
    // drag is hovering.
    void paintOverChildren (juce::Graphics& g) override
    {
        if (dropRow < 0)
            return;

        const int scrollY = getViewport() != nullptr ? getViewport()->getViewPositionY() : 0;
        // The line's y comes from the insertion row, the row height and the scroll position; a
        // 2-pixel bar is centred on it.
        const int y = StemMoves::dropLineY (dropRow, getRowHeight(), scrollY, getHeight());
        g.setColour (currentPalette().accent);
        g.fillRect (0, y - 1, getWidth(), 2);
    }

    // Drags from anywhere else lack the prefix and are refused, so no line appears for them.
    bool isInterestedInDragSource (const SourceDetails& details) override
    {
        return details.description.toString().startsWith (stemRowDragPrefix);
    }

    // Treated as a move so that the line shows at once on entry.
    void itemDragEnter (const SourceDetails& details) override { itemDragMove (details); }

    void itemDragMove (const SourceDetails& details) override
    {
        const auto row = insertionRowAt (details.localPosition.y);

        // Repaints only when the insertion row changes, not on every pointer move within a row.
        if (row != dropRow)
        {
            dropRow = row;
            repaint();
        }
    }

    void itemDragExit (const SourceDetails&) override
    {
        dropRow = -1;
        repaint();
    }

    // Reads the row index after the prefix, so "prefix3" gives 3. The line is cleared before the
    // move so that no stale line stays after the list is refreshed.
    void itemDropped (const SourceDetails& details) override
    {
        const auto from = details.description.toString().fromFirstOccurrenceOf (stemRowDragPrefix, false, false).getIntValue();
        const auto to = insertionRowAt (details.localPosition.y);
        dropRow = -1;
        repaint();
        panel.moveStemsTo (from, to);
    }

    // The pointer's y plus the scroll offset picks the gap between rows. With no model the count
    // is 0.
    int insertionRowAt (int y) const
    {
        const int scrollY = getViewport() != nullptr ? getViewport()->getViewPositionY() : 0;
        return StemMoves::insertionRowAt (y, getRowHeight(), scrollY, getModel() != nullptr ? getModel()->getNumRows() : 0);
    }

private:
    StemListPanel& panel;
    // -1 in each field means, respectively, no drag hovering and a last press that hit no row.
    int dropRow = -1;
    int pressedRow = -1;
};

juce::var StemListPanel::StemListModel::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    // An empty description starts no drag.
    if (rows.isEmpty())
        return {};

    // The row the pointer took hold of moves, whatever else is selected.
    int row = panel.stemList != nullptr ? panel.stemList->getPressedRow() : -1;

    // Falls back to the first selected row when the press hit no valid row: with rows {2, 5}
    // selected and a press recorded below the last row, row 2 moves.
    if (row < 0 || row >= getNumRows())
        row = rows[0];

    return juce::String (stemRowDragPrefix) + juce::String (row);
}

//==============================================================================
StemListPanel::StemListPanel (PresetPageContext& contextToUse, MixColumns& mixColumnsToUse, PresetAuditionStrip& auditionToUse)
    : context (contextToUse),
      session (contextToUse.session),
      mixColumns (mixColumnsToUse),
      audition (auditionToUse),
      adder (contextToUse, *this)
{
    setTitle ("Stem list panel");

    setUpLabel (hintLabel, "Double-click to rename,\ndrag to reorder", LabelTone::disabled, juce::Justification::centredLeft);
    hintLabel.setFont (fontPlain12_5());

    // The panel listens so that moving this bar scrolls the mix columns; layOut decides whether it
    // shows.
    tickScrollBar.setAutoHide (false);
    tickScrollBar.addListener (this);
    tickScrollBar.setTitle ("Alternative mix columns");

    // The model must exist before the list box, which is given a reference to it.
    stemListModel = std::make_unique<StemListModel> (*this);
    stemList = std::make_unique<StemListBox> (*this, *stemListModel);
    // Row layouts and hit tests are all computed from this height through getRowHeight.
    stemList->setRowHeight (28);
    stemList->setMultipleSelectionEnabled (true);
    stemList->setTitle ("Stems");
    stemList->setTooltip ("Double-click a stem to rename it. Drag a stem to move it in the order. Shift-click for a run, Ctrl-click to pick them out one at a time.");

    inlineEditor.setSelectAllWhenFocused (true);
    inlineEditor.setTitle ("Stem name");
    inlineEditor.setInputRestrictions (maxFieldCharacters);
    // Lets Tab and Shift+Tab in the editor reach keyPressed.
    inlineEditor.addKeyListener (this);

    // Accessible titles default to the button texts; the next two replace the short texts with
    // fuller titles.
    for (auto* b : { &addStemButton, &addSeveralButton, &duplicateStemButton, &deleteStemButton, &deleteAllButton })
        b->setTitle (b->getButtonText());

    duplicateStemButton.setTitle ("Duplicate stem");
    deleteStemButton.setTitle ("Delete stem");
    addSeveralButton.setTooltip ("Adds a run of plain stems in one go, each with a colour of its own. Faster than picking a template sixteen times when the publisher's list is nothing like the built-in ones.");
    deleteAllButton.setTooltip ("Empties the stem list. The preset keeps its name, its publisher fields and its export settings.");
    earlierButton.setTitle ("Move earlier");
    earlierButton.setTooltip ("Move the selected stem earlier in the delivery order");
    laterButton.setTitle ("Move later");
    laterButton.setTooltip ("Move the selected stem later in the delivery order");

    addAllAndMakeVisible (*this, { &hintLabel });
    addAllHidden (*this, { &tickScrollBar });
    addAllAndMakeVisible (*this, { stemList.get(), &inlineEditor, &addStemButton, &addSeveralButton, &duplicateStemButton,
                                   &deleteStemButton, &deleteAllButton, &earlierButton, &laterButton });
    // Stays hidden until a rename starts.
    inlineEditor.setVisible (false);

    // Return and loss of focus keep the typed name, while Escape drops it.
    inlineEditor.onReturnKey = [this] { finishInlineRename (true); };
    inlineEditor.onEscapeKey = [this] { finishInlineRename (false); };
    inlineEditor.onFocusLost = [this] { finishInlineRename (true); };

    // A rename typed in the list, or typing in the editor, lands before a button changes the
    // list: the arrow moved the stem and dropped the name just typed.
    context.actOnClick (deleteAllButton, [this] { deleteAllStems(); });
    context.actOnClick (duplicateStemButton, [this] { duplicateStem(); });
    context.actOnClick (deleteStemButton, [this] { deleteStem(); });
    context.actOnClick (earlierButton, [this] { moveSelectedStems (-1); });
    context.actOnClick (laterButton, [this] { moveSelectedStems (1); });
    context.actOnClick (addStemButton, [this] { adder.showTemplateMenu (addStemButton); });
    context.actOnClick (addSeveralButton, [this] { adder.showCountMenu (addSeveralButton); });

    // A new stem has no id yet, so no stem is left out of the clash check.
    adder.confirmName = [this] (const juce::String& name, std::function<void()> add) { confirmNameClash (name, {}, std::move (add)); };
    // The added stem becomes current, so the refresh that follows the commit selects it.
    adder.onStemsAdded = [this] (const Preset& edited, const juce::String& addedStemId)
    {
        currentStemId = addedStemId;
        commitEdit (edited);
    };
}

// Detaches the listeners and clears the list's model pointer before the members are destroyed.
StemListPanel::~StemListPanel()
{
    inlineEditor.removeKeyListener (this);
    tickScrollBar.removeListener (this);
    stemList->setModel (nullptr);
}

juce::ListBox& StemListPanel::getListBox() noexcept
{
    return *stemList;
}

// Every edit leaves through here; with no handler set, the edit is dropped.
void StemListPanel::commitEdit (const Preset& edited)
{
    if (onPresetEdited != nullptr)
        onPresetEdited (edited);
}

//==============================================================================
// Rows

void StemListPanel::refreshRows()
{
    // Rows are re-read first so that the row count matches the preset before a row is selected.
    // selectRow's arguments mean: do not scroll, and deselect the others. An empty or vanished
    // current id falls back to row 0; after a delete, for example, the first stem is selected.
    stemList->updateContent();
    const auto& schema = session.getPreset().schema;
    const int row = schema.indexOfStem (currentStemId);

    if (row >= 0)
        stemList->selectRow (row, true, true);
    else if (! schema.stems.empty())
        stemList->selectRow (0, true, true);
    else
        stemList->deselectAllRows();

    stemList->repaint();
}

void StemListPanel::updateRows()
{
    // Unlike refreshRows, leaves the selection as it is.
    stemList->updateContent();
    stemList->repaint();
}

void StemListPanel::repaintRows()
{
    stemList->repaint();
}

void StemListPanel::setStemButtonsEnabled (bool enabled)
{
    setAllEnabled ({ &duplicateStemButton, &deleteStemButton, &earlierButton, &laterButton }, enabled);
}

const Stem* StemListPanel::getSelectedStem() const
{
    const auto& stems = session.getPreset().schema.stems;
    // getSelectedRow gives -1 when nothing is selected, and the bounds check covers a selection
    // left over after the preset shrank.
    const int row = stemList->getSelectedRow (0);
    return row >= 0 && row < (int) stems.size() ? &stems[(size_t) row] : nullptr;
}

juce::StringArray StemListPanel::getSelectedStemIds() const
{
    const auto& stems = session.getPreset().schema.stems;
    juce::StringArray ids;

    // Selected rows come back sorted, so the ids are in row order; rows past the end are skipped.
    for (int i = 0; i < stemList->getNumSelectedRows(); ++i)
    {
        const int row = stemList->getSelectedRow (i);

        if (row >= 0 && row < (int) stems.size())
            ids.add (stems[(size_t) row].id);
    }

    // An empty selection falls back to the current stem, so Delete and the menu still have a
    // target.
    if (ids.isEmpty() && currentStemId.isNotEmpty())
        ids.add (currentStemId);

    return ids;
}

// Paints, in this order, the selection tint, the tick cells, the audition button (only when a cue
// is chosen), the colour bar and the texts.
void StemListPanel::paintStemRow (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto& stems = session.getPreset().schema.stems;

    if (row < 0 || row >= (int) stems.size())
        return;

    const auto palette = currentPalette();
    const auto& stem = stems[(size_t) row];

    if (selected)
        g.fillAll (palette.accent.withAlpha (0.25f));

    const auto layout = mixColumns.rowLayout ({ 0, 0, width, height });
    paintTickCells (g, layout, stem);

    // The button shows as playing while this stem's source for the selected cue is sounding.
    if (mixColumns.hasCue())
        PresetAudition::drawButton (g, layout.auditionCell,
                                    audition.isSourcePlaying (PresetAudition::stemSourceId (mixColumns.getSelectedCueKey(), stem.id)),
                                    mixColumns.cueHasTracks (stem.id), palette.accent, palette.textSecondary);

    g.setColour (juce::Colour (stem.colour));
    g.fillRoundedRectangle (StemNameAreaParts::split (layout.nameArea).colourBar.toFloat(), 2.0f);

    drawPaintedTexts (g, getStemRowTexts (row, width, height));
}

// Returns nothing for a row outside the stems. Otherwise the name with its index goes on the left
// in the primary colour and the short code goes right-aligned in the secondary colour.
std::vector<PaintedText> StemListPanel::getStemRowTexts (int row, int width, int height) const
{
    const auto& stems = session.getPreset().schema.stems;

    if (row < 0 || row >= (int) stems.size())
        return {};

    const auto palette = currentPalette();
    const auto& stem = stems[(size_t) row];
    const auto parts = StemNameAreaParts::split (mixColumns.rowLayout ({ 0, 0, width, height }).nameArea);

    return { { stemRowText (stem.index, stem.displayName), parts.name.toFloat(), fontPlain14_5(), palette.textPrimary },
             { stem.shortCode, parts.code.toFloat(), fontPlain14_5(), palette.textSecondary, juce::Justification::centredRight } };
}

// Clips drawing to the tick area, so columns scrolled partly out of view are cut at its edge;
// columns wholly outside are skipped.
void StemListPanel::paintTickCells (juce::Graphics& g, const StemRowLayout& layout, const Stem& stem)
{
    if (layout.columns.empty() || layout.tickArea.isEmpty())
        return;

    const auto palette = currentPalette();
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (layout.tickArea);

    for (size_t i = 0; i < layout.columns.size(); ++i)
    {
        const auto column = layout.columns[i];

        if (column.getRight() < layout.tickArea.getX() || column.getX() > layout.tickArea.getRight())
            continue;

        drawDividerLine (g, column.getX(), column.getY(), column.getHeight());
        // A 15-by-15 box centred in the column: a column at x 100 and 40 wide gives a box from x
        // 113 to 128.
        const juce::Rectangle<float> box ((float) (column.getX() + column.getWidth() / 2 - 7),
                                          (float) (column.getY() + column.getHeight() / 2 - 7), 15.0f, 15.0f);

        // A ticked column is drawn as a filled face in the stem's colour; an unticked one as a
        // dimmed, outlined box.
        if (mixColumns.isStemInMix ((int) i, stem.id))
        {
            drawButtonFace (g, box, juce::Colour (stem.colour), 3.0f);
        }
        else
        {
            g.setColour (dimmedBackground());
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (palette.outline);
            g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
        }
    }
}

void StemListPanel::stemRowClicked (int row, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        showStemContextMenu (row);
        return;
    }

    const auto& schema = session.getPreset().schema;

    if (row < 0 || row >= (int) schema.stems.size())
        return;

    // The layout is rebuilt at the visible row width so that the hit tests match what paintStemRow
    // drew.
    const auto layout = mixColumns.rowLayout ({ 0, 0, stemList->getVisibleRowWidth(), stemList->getRowHeight() });
    // Taken by value, so the stem stays valid even if the handler replaces the session's preset.
    const auto stem = schema.stems[(size_t) row];

    // The audition cell is tested before the tick columns.
    if (mixColumns.hasCue() && layout.auditionCell.getWidth() > 0 && e.x >= layout.auditionCell.getX()
        && e.x < layout.auditionCell.getRight())
    {
        audition.auditionStem (stem, mixColumns.getSelectedCueKey());
        return;
    }

    // A click in the name area only selects; the framework has done that already.
    if (const int column = TickColumns::columnAt (layout, e.x); column >= 0)
        mixColumns.tickClicked (stem, column);
}

//==============================================================================
// Moving, renaming, deleting and duplicating

void StemListPanel::moveStemsTo (int fromRow, int insertionRow)
{
    auto copy = session.getPreset();
    const int count = (int) copy.schema.stems.size();
    // A negative target from dropTarget means no move is made.
    const int target = StemMoves::dropTarget (fromRow, insertionRow, count);

    if (target < 0)
        return;

    const auto id = copy.schema.stems[(size_t) fromRow].id;

    if (! copy.schema.moveStem (id, target))
        return;

    // The moved stem becomes current so the selection follows it to its new row.
    currentStemId = id;
    commitEdit (copy);
}

void StemListPanel::moveSelectedStems (int delta)
{
    // Only the current stem moves, even when several rows are selected.
    auto copy = session.getPreset();
    const int i = copy.schema.indexOfStem (currentStemId);

    if (i < 0)
        return;

    // Clamped to the list, so the last of 5 stems moved later stays at 4, equals i, and nothing is
    // committed.
    const int target = juce::jlimit (0, (int) copy.schema.stems.size() - 1, i + delta);

    if (target == i || ! copy.schema.moveStem (currentStemId, target))
        return;

    commitEdit (copy);
}

void StemListPanel::showStemContextMenu (int row)
{
    const int count = (int) session.getPreset().schema.stems.size();

    // A right-clicked row becomes the only selection, so the menu's actions apply to it.
    if (row >= 0 && row < count)
        stemList->selectRow (row);

    const bool hasStem = currentStemId.isNotEmpty();
    const int selectedCount = getSelectedStemIds().size();

    juce::PopupMenu menu;
    menu.addItem (1, "Add stem");

    if (row >= 0)
        menu.addItem (2, "Add several stems...");

    menu.addSeparator();
    menu.addItem (3, "Duplicate", hasStem);
    menu.addItem (4, "Rename", hasStem);
    menu.addItem (5, "Colour...", hasStem);
    menu.addSeparator();
    menu.addItem (6, PresetPageTexts::deleteMenuItem (selectedCount), hasStem);

    // The row is captured now, because the selection can change while the menu is open.
    const int rememberedRow = stemList->getSelectedRow (0);

    context.seams.showPopupMenu (menu, popupMenuOptionsFor (this).withMousePosition(),
                                 [safe = juce::Component::SafePointer<StemListPanel> (this), rememberedRow] (int result)
                                 {
                                     // The SafePointer covers a panel deleted while the menu was
                                     // open; a result of 0 means the menu was dismissed. Item ids
                                     // 1 to 6 match the addItem calls above.
                                     if (safe == nullptr || result == 0)
                                         return;

                                     switch (result)
                                     {
                                         case 1: safe->adder.addPlainStems (1); break;
                                         case 2: safe->adder.showCountMenu (safe->addSeveralButton); break;
                                         case 3: safe->duplicateStem(); break;
                                         case 4: safe->startInlineRename (rememberedRow); break;
                                         case 5:
                                             if (safe->onChooseColour != nullptr)
                                                 safe->onChooseColour();
                                             break;
                                         case 6: safe->deleteStem(); break;
                                         default: break;
                                     }
                                 });
}

void StemListPanel::startInlineRename (int row)
{
    const auto& stems = session.getPreset().schema.stems;

    if (row < 0 || row >= (int) stems.size())
        return;

    inlineRenameRow = row;
    // The editor is a child of the panel, not of the list, so the row's area is converted to panel
    // coordinates. The layout is computed at the origin and then shifted back.
    const auto rowArea = getLocalArea (stemList.get(), stemList->getRowPosition (row, true));
    const auto layout = mixColumns.rowLayout (rowArea.withZeroOrigin());
    const auto bounds = StemNameAreaParts::renameEditorBounds (layout.nameArea, stemList->getRowHeight());

    inlineEditor.setBounds (bounds + rowArea.getPosition());
    // false: the text is set without a change notification.
    inlineEditor.setText (stems[(size_t) row].displayName, false);
    inlineEditor.setVisible (true);
    // true: brings the editor above the list and lets it take focus.
    inlineEditor.toFront (true);
    inlineEditor.grabKeyboardFocus();
    inlineEditor.selectAll();
}

void StemListPanel::finishInlineRename (bool commit)
{
    // Return hides the editor and then the loss of focus calls again; because of this check, that
    // second call does nothing more.
    if (! inlineEditor.isVisible() || inlineRenameRow < 0)
    {
        inlineEditor.setVisible (false);
        inlineRenameRow = -1;
        return;
    }

    const int row = inlineRenameRow;
    const auto name = inlineEditor.getText().trim();
    // State is cleared before anything is committed, so a re-entrant call leaves at the first
    // check.
    inlineRenameRow = -1;
    inlineEditor.setVisible (false);

    const auto& stems = session.getPreset().schema.stems;

    // Nothing is committed when the rename was cancelled, the name is empty, the row is gone or
    // the name is unchanged.
    if (! commit || name.isEmpty() || row < 0 || row >= (int) stems.size() || name == stems[(size_t) row].displayName)
        return;

    const auto stemId = stems[(size_t) row].id;

    // Captures the id rather than the row, since the rows may change before the question is
    // answered. The stem itself is left out of the clash check, and the edit is made on a fresh
    // copy.
    confirmNameClash (name, stemId, [this, stemId, name]
    {
        auto copy = session.getPreset();
        auto* stem = copy.schema.findStem (stemId);

        if (stem == nullptr)
            return;

        renameStem (*stem, name);
        commitEdit (copy);
    });
}

bool StemListPanel::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    // Only Tab from the inline editor is handled here; any other key falls through.
    if (originatingComponent != &inlineEditor || key.getKeyCode() != juce::KeyPress::tabKey)
        return false;

    const int target = inlineRenameRow + (key.getModifiers().isShiftDown() ? -1 : 1);

    // At the first or last row Tab is refused and behaves as usual.
    if (target < 0 || target >= (int) session.getPreset().schema.stems.size())
        return false;

    finishInlineRename (true);

    // Deferred so that the next rename opens after the commit has refreshed the list; the target
    // is checked again in case the preset shrank meanwhile.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<StemListPanel> (this), target]
    {
        if (safe == nullptr || target >= (int) safe->session.getPreset().schema.stems.size())
            return;

        safe->stemList->scrollToEnsureRowIsOnscreen (target);
        safe->stemList->selectRow (target);
        safe->startInlineRename (target);
    });

    return true;
}

void StemListPanel::confirmNameClash (const juce::String& name, const juce::String& excludeStemId, std::function<void()> continuation)
{
    const auto clash = NameClash::find (session.getPreset().schema, name, excludeStemId);

    // With no clash the continuation runs at once, synchronously.
    if (clash.kind == NameClash::Kind::none)
    {
        continuation();
        return;
    }

    // An exact clash gets a warning icon and a near one a question icon; the continuation runs
    // only on confirmation.
    context.ask (clash.kind == NameClash::Kind::same ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::QuestionIcon,
                 clash.title, clash.message, [continuation] (bool confirmed)
    {
        if (confirmed)
            continuation();
    });
}

void StemListPanel::deleteStem()
{
    const auto ids = getSelectedStemIds();

    if (ids.isEmpty())
        return;

    // The ids are captured when the question is asked, not when it is answered.
    context.askBeforeDestroying (juce::MessageBoxIconType::QuestionIcon, PresetPageTexts::deleteStemsTitle (session.getPreset().schema, ids),
                                 PresetPageTexts::deleteStemsMessage (ids.size()), "Delete", [this, ids] (bool confirmed)
    {
        if (! confirmed)
            return;

        auto copy = session.getPreset();
        bool removed = false;

        // Commits when at least one id was removed; if one of 3 ids is already gone, the other 2
        // are still deleted.
        for (const auto& id : ids)
            removed |= copy.schema.removeStem (id);

        if (! removed)
            return;

        currentStemId = {};
        commitEdit (copy);
    });
}

void StemListPanel::deleteAllStems()
{
    const int count = (int) session.getPreset().schema.stems.size();

    if (count == 0)
        return;

    context.askBeforeDestroying (juce::MessageBoxIconType::WarningIcon, "Delete every stem?", PresetPageTexts::deleteAllStemsMessage (count),
                                 "Delete every stem", [this] (bool confirmed)
    {
        if (! confirmed)
            return;

        auto copy = session.getPreset();

        // If removeStem refuses, the front stem is erased directly, so the loop always ends.
        while (! copy.schema.stems.empty())
            if (! copy.schema.removeStem (copy.schema.stems.front().id))
                copy.schema.stems.erase (copy.schema.stems.begin());

        currentStemId = {};
        commitEdit (copy);
    });
}

void StemListPanel::duplicateStem()
{
    auto copy = session.getPreset();

    // Nothing happens without a current stem, or when the adder refuses because the preset is
    // full.
    if (copy.schema.findStem (currentStemId) == nullptr || adder.refuseWhenFull (copy.schema))
        return;

    const auto newId = copy.schema.duplicateStem (currentStemId);

    // An empty id means the duplicate was not made.
    if (newId.isEmpty())
        return;

    currentStemId = newId;
    commitEdit (copy);
}

//==============================================================================
// Layout

void StemListPanel::measureButtonRow (PresetPageLayout::Inputs& inputs) const
{
    // Only the five text buttons are measured; the arrow buttons are not.
    const juce::TextButton* textButtons[] = { &addStemButton, &addSeveralButton, &duplicateStemButton, &deleteStemButton, &deleteAllButton };

    for (size_t i = 0; i < 5; ++i)
        inputs.textButtonWidths[i] = textButtonWidth (*textButtons[i]);

    const auto font = hintLabel.getFont();
    int widest = 0;

    for (const auto& line : juce::StringArray::fromLines (hintLabel.getText()))
        widest = juce::jmax (widest, (int) std::ceil (font.getStringWidthFloat (line)));

    // The widest hint line, plus the label's left and right borders, plus 2.
    inputs.hintWidth = widest + hintLabel.getBorderSize().getLeftAndRight() + 2;
}

void StemListPanel::layOut (PresetPageLayout l)
{
    setBounds (l.listPanel);
    // Turns page coordinates into this panel's coordinates.
    const auto local = [this] (juce::Rectangle<int> r) { return r - getPosition(); };

    // The room is what a row leaves for the ticks: the list's own scroll bar and the audition
    // cell are not room, or the last column could never be scrolled into view.
    mixColumns.updateColumnWidth();

    // Fits the columns to the tick room of a row at the list's present width.
    const auto fitToList = [&]
    {
        const auto row = mixColumns.rowLayout ({ 0, 0, stemList->getVisibleRowWidth(), stemList->getRowHeight() });
        return mixColumns.fitColumns (row.tickArea.getWidth());
    };

    // The first pass assumes no tick scroll bar. When the columns overflow, placing the bar
    // changes the list's bounds, so they are fitted again and that second fit decides whether the
    // bar shows.
    l.placeTickScrollBar (false);
    stemList->setBounds (local (l.stemList));
    auto fit = fitToList();

    if (fit.scrollBarVisible)
    {
        // A shorter list may need its own scroll bar, which leaves the rows a little less room.
        l.placeTickScrollBar (true);
        stemList->setBounds (local (l.stemList));
        fit = fitToList();
        l.placeTickScrollBar (fit.scrollBarVisible);
        stemList->setBounds (local (l.stemList));
    }

    tickScrollBar.setBounds (local (l.tickScrollBar));
    tickScrollBar.setVisible (fit.scrollBarVisible);

    if (fit.scrollBarVisible)
    {
        // dontSendNotification keeps scrollBarMoved from firing; the offset is applied directly
        // below.
        tickScrollBar.setRangeLimits (0.0, (double) fit.total, juce::dontSendNotification);
        tickScrollBar.setCurrentRange ((double) fit.offset, (double) fit.visible, juce::dontSendNotification);
    }

    mixColumns.setScrollOffset (fit.offset);

    juce::Component* stemButtons[] = { &addStemButton, &addSeveralButton, &duplicateStemButton, &deleteStemButton,
                                       &deleteAllButton, &earlierButton, &laterButton };

    // The buttons are matched by index to the layout's seven stem-button rectangles.
    for (size_t i = 0; i < 7; ++i)
        stemButtons[i]->setBounds (local (l.stemButtons[i]));

    hintLabel.setVisible (l.hintVisible);
    hintLabel.setBounds (local (l.hint));

    // An open rename is cancelled, since its editor bounds would no longer match the row.
    if (inlineRenameRow >= 0)
        finishInlineRename (false);
}

void StemListPanel::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // The bar's range start becomes the columns' offset, truncated to an int.
    mixColumns.setScrollOffset ((int) newRangeStart);
}

} // namespace dunmoor::ui
