/*
 * Draws the cue list under the export summary and turns clicks, double-clicks and keys into
 * changes to its rows, reporting each through onTrimChanged, onRename or onIncludedChanged.
 * Layout, hit zones, trim menu items and cut rules all come from CueListModel, so painting,
 * tooltips and mouse handling agree on where each cell is. One text editor is moved from row to
 * row for renaming and typed cuts; editingRow, editKind and the editor's visibility describe the
 * open edit, and each path that replaces rows, opens the menu or starts another edit closes it
 * first through commitEdit. getRowTexts builds a row's texts for painting, getPaintedTexts and
 * tooltips alike.
 */
#include "CueResultList.h"

#include "BatchSummary.h"
#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

namespace
{
    using namespace CueListModel;

    // A result column: its left edge and width in px, and the caption its header shows.
    struct ResultColumn
    {
        int x;
        int width;
        const char* caption;
    };

    // The columns sit edge to edge from 392 (392 + 80 = 472, and so on to 772 + 110 = 882); these
    // starts, with the cut column at 248, are the dividers paintHeader draws.
    constexpr ResultColumn resultColumns[] { { CueListModel::resultsX, 80, "Duration" }, { 472, 90, "Peak" }, { 562, 90, "Gain" },
                                             { 652, 120, "Assigned stems" }, { 772, 110, "Empty stems" } };

    /** A column's box cut to the list's width: never past it, never below 0 wide. */
    juce::Rectangle<int> cutToWidth (int x, int y, int width, int height, int listWidth)
    {
        // Width 800 cuts the last column (772, 110 wide) to 28 px; width 700 puts it at 700 and 0
        // px wide.
        const auto left = std::min (x, std::max (0, listWidth));
        return { left, y, std::max (0, std::min (width, listWidth - left)), height };
    }

    juce::Rectangle<int> inset (juce::Rectangle<int> r)
    {
        // Takes up to 8 px off each side without going negative: 80 px leaves 64, 12 px leaves 0
        // (8 from the left, the remaining 4 from the right).
        return r.withTrimmedLeft (std::min (8, r.getWidth())).withTrimmedRight (std::min (8, std::max (0, r.getWidth() - 8)));
    }
} // namespace

CueResultList::CueResultList()
{
    setTitle ("Cues");
    setDescription ("One row per cue: tick, name, leading silence and levels.");
    // Hidden until rows arrive; setRows and syncWithCues show it only while there are rows.
    setVisible (false);

    // The editor is a hidden child until an edit begins; it listens for keys so Tab can move it
    // between rows.
    addChildComponent (editor);
    editor.setTitle ("Cue value");
    editor.addKeyListener (this);
    // Return and losing focus keep what was typed, Escape drops it.
    editor.onReturnKey = [this] { commitEdit (true); };
    editor.onEscapeKey = [this] { commitEdit (false); };
    editor.onFocusLost = [this] { commitEdit (true); };
}

CueResultList::~CueResultList()
{
    editor.removeKeyListener (this);
}

void CueResultList::setRows (std::vector<Row> newRows)
{
    // Incoming rows replace those the open edit refers to, so it is closed with its typed text
    // dropped.
    commitEdit (false);
    rows = std::move (newRows);
    setVisible (! rows.empty());
    hoverNameRow = -1;
    hoverCutRow = -1;
    // A refusal shown in the hint line belongs to the old rows and is cleared.
    message.clear();
    repaint();
}

void CueResultList::syncWithCues (const std::vector<Cue>& cues, const CueRows::Problems& problems, const CueRows::OutdatedNotes& outdated)
{
    const auto before = rows.size();
    // The edited row is remembered by its key because followCues may reorder, add or remove rows.
    const auto editedKey = editingRow >= 0 && editingRow < (int) rows.size() ? rows[(size_t) editingRow].key : juce::String();
    rows = CueRows::followCues (rows, cues, problems, outdated);

    const auto edited = std::find_if (rows.begin(), rows.end(), [&editedKey] (const Row& row) { return row.key == editedKey; });

    // An open edit follows its cue, keeping what was typed; a cue that is gone takes it along.
    if (editingRow >= 0 && edited == rows.end())
    {
        commitEdit (false);
    }
    else if (editingRow >= 0)
    {
        // The edit moves to the cue's new index; the editor's text is left alone so what was typed
        // survives, and only its bounds follow the row.
        editingRow = (int) std::distance (rows.begin(), edited);
        editor.setBounds (CueListModel::editorBounds (editingRow, editKind, getWidth()));
    }

    setVisible (! rows.empty());
    repaint();

    // The list's height depends only on its row count, so the owner is told only when that count
    // changes.
    if (rows.size() != before && onHeightChanged != nullptr)
        onHeightChanged();
}

//==============================================================================
juce::PopupMenu CueResultList::buildTrimMenu (int row) const
{
    juce::PopupMenu menu;

    if (row < 0 || row >= (int) rows.size())
        return menu;

    // The popup uses the list's own look and feel, so the menu matches the page.
    menu.setLookAndFeel (&getLookAndFeel());
    const auto& r = rows[(size_t) row];

    for (const auto& item : CueListModel::buildTrimMenu (r, (int) rows.size()))
    {
        if (item.isHeader)
            menu.addSectionHeader (item.text);
        else if (item.isSeparator)
            menu.addSeparator();
        else
            menu.addItem (item.id, item.text, true, item.ticked);
    }

    return menu;
}

void CueResultList::showTrimMenu (int row)
{
    // An open edit is committed before the menu opens, so a typed value is not lost behind it.
    commitEdit (true);

    if (row < 0 || row >= (int) rows.size())
        return;

    // The silence is captured now and travels with the result, so the menu's items act on the
    // figure their header showed even if the rows change before the choice arrives.
    const auto found = rows[(size_t) row].silenceFoundSeconds;
    const auto field = CueListModel::cutField (row, getWidth());
    // The menu is anchored under the cut field's area in screen coordinates, using the unclamped
    // field start and a full row height.
    const auto target = localAreaToGlobal (juce::Rectangle<int> (CueListModel::cutFieldX, field.getY(), field.getWidth(), CueListModel::rowHeight));
    const auto options = popupMenuOptionsFor (this).withTargetScreenArea (target);

    // The menu answers asynchronously; the safe pointer drops the result if the list has been
    // deleted meanwhile.
    juce::Component::SafePointer<CueResultList> safe (this);
    auto done = [safe, row, found] (int result)
    {
        if (safe != nullptr)
            safe->applyTrimChoice (row, found, result);
    };

    // When showMenu is set, it receives the menu, its options and the callback instead of the
    // popup being shown here.
    if (showMenu != nullptr)
        showMenu (buildTrimMenu (row), options, std::move (done));
    else
        buildTrimMenu (row).showMenuAsync (options, std::move (done));
}

void CueResultList::applyTrimChoice (int row, double found, int result)
{
    // 0 is a dismissed menu; the row is checked again because rows may have changed while the menu
    // was open.
    if (result == 0 || row < 0 || row >= (int) rows.size())
        return;

    if (result == CueListModel::typeAmount)
    {
        // Typing an amount opens the editor on the cut field instead of changing anything now.
        beginEdit (row, EditKind::cut);
        return;
    }

    for (const auto& change : CueListModel::changesForTrimChoice (rows, row, found, result))
        setTrim (change.row, change.seconds);
}

void CueResultList::setTrim (int row, double seconds)
{
    // The same value is ignored, so no callback fires for a cut that did not change.
    if (row < 0 || row >= (int) rows.size() || rows[(size_t) row].trimSeconds == seconds)
        return;

    rows[(size_t) row].trimSeconds = seconds;
    message.clear();
    repaint();

    if (onTrimChanged != nullptr)
        onTrimChanged (rows[(size_t) row].key, seconds);
}

//==============================================================================
void CueResultList::beginEdit (int row, EditKind kind)
{
    // Any open edit is committed first; a refused value leaves its refusal in the hint line, but
    // the editor closes either way.
    commitEdit (true);

    // A row of -1, as a double-click outside a name sends, only commits the open edit.
    if (row < 0 || row >= (int) rows.size())
        return;

    placeEditor (row, kind);
    editor.setVisible (true);
    editor.toFront (false);
    // Keyboard focus matters: losing it later commits the edit through onFocusLost.
    editor.grabKeyboardFocus();
    editor.selectAll();
}

void CueResultList::placeEditor (int row, EditKind kind)
{
    editingRow = row;
    editKind = kind;
    message.clear();
    editor.setBounds (CueListModel::editorBounds (row, kind, getWidth()));

    const auto& r = rows[(size_t) row];
    // The text is set without a change notification; a cut opens with three decimals, so 1.25
    // shows as "1.250".
    editor.setText (kind == EditKind::name ? r.name : CueListModel::formatCutForEditing (r.trimSeconds), false);
    // The whole text is selected so typing replaces it.
    editor.selectAll();
    repaint();
}

bool CueResultList::commitEdit (bool apply)
{
    // No open edit counts as success, so callers may commit at any time.
    if (! editor.isVisible())
        return true;

    const auto text = editor.getText().trim();
    const auto row = editingRow;
    editingRow = -1;
    // The editor is hidden and editingRow reset before validating, so a focus-lost commit fired
    // meanwhile finds no visible editor and does nothing.
    editor.setVisible (false);

    // Returns false only when an applied value was refused; editKind is not reset and still tells
    // validateEdit which field was edited.
    return apply ? validateEdit (row, text) : true;
}

bool CueResultList::validateEdit (int row, const juce::String& text)
{
    // A row gone in the meantime drops the value without a refusal.
    if (row < 0 || row >= (int) rows.size())
        return true;

    auto& r = rows[(size_t) row];

    if (editKind == EditKind::cut)
    {
        const auto reading = CueListModel::readCut (text);

        if (! reading.accepted)
        {
            // The refusal replaces the hint line at the top until something clears message.
            message = CueListModel::cutRefusal;
            repaint();
            return false;
        }

        // An accepted cut is stored and reported even when it equals the cut already set, unlike
        // setTrim.
        r.trimSeconds = reading.seconds;
        message.clear();
        repaint();

        if (onTrimChanged != nullptr)
            onTrimChanged (r.key, reading.seconds);

        return true;
    }

    // An unchanged name, or no one to rename it, is accepted without a callback.
    if (text == r.name || onRename == nullptr)
        return true;

    const auto key = r.key;

    // onRename decides whether the name is allowed; false shows the name refusal.
    if (! onRename (key, text))
    {
        message = CueListModel::nameRefusal;
        repaint();
        return false;
    }

    // The callback may have re-read the rows from the session; find the cue again by its key.
    for (auto& each : rows)
        if (each.key == key)
            each.name = text;

    message.clear();
    repaint();
    return true;
}

bool CueResultList::handleEditorKey (const juce::KeyPress& key)
{
    // Only Tab while editing is handled; every other key goes on to the editor.
    if (key.getKeyCode() != juce::KeyPress::tabKey || ! isEditing())
        return false;

    const auto target = editingRow + (key.getModifiers().isShiftDown() ? -1 : 1);

    // Tabbing past the first or last row is left to the default handling.
    if (target < 0 || target >= (int) rows.size())
        return false;

    // A refused value keeps the editor on its row with the text selected, and the Tab is still
    // consumed.
    if (! validateEdit (editingRow, editor.getText().trim()))
    {
        editor.selectAll();
        return true;
    }

    // The editor moves to the next or previous row in the same field and stays visible and
    // focused.
    placeEditor (target, editKind);
    return true;
}

bool CueResultList::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    // Keys from any other component are not handled here.
    return originatingComponent == &editor && handleEditorKey (key);
}

//==============================================================================
void CueResultList::resized()
{
    if (isEditing())
        editor.setBounds (CueListModel::editorBounds (editingRow, editKind, getWidth()));
}

void CueResultList::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = CueListModel::hitTest (e.getPosition(), (int) rows.size(), getWidth());
    // Only the name and cut zones show hover; the tick changes the cursor but not the painting.
    const auto nameRow = hit.zone == CueListModel::Hit::name ? hit.row : -1;
    const auto cutRow = hit.zone == CueListModel::Hit::cut ? hit.row : -1;

    // Repaints only when the hovered cell changed, not on every move.
    if (nameRow != hoverNameRow || cutRow != hoverCutRow)
    {
        hoverNameRow = nameRow;
        hoverCutRow = cutRow;
        repaint();
    }

    setMouseCursor (hit.zone != CueListModel::Hit::none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void CueResultList::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (hoverNameRow >= 0 || hoverCutRow >= 0)
    {
        hoverNameRow = -1;
        hoverCutRow = -1;
        repaint();
    }
}

void CueResultList::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = CueListModel::hitTest (e.getPosition(), (int) rows.size(), getWidth());

    if (hit.zone == CueListModel::Hit::tick)
    {
        // Toggling a cue commits any open edit first.
        commitEdit (true);

        if (hit.row >= (int) rows.size())
            return;

        auto& row = rows[(size_t) hit.row];
        // Flipping included only fades the row; the cue stays in the list and the owner is told by
        // key.
        row.included = ! row.included;
        repaint();

        if (onIncludedChanged != nullptr)
            onIncludedChanged (row.key, row.included);

        return;
    }

    if (hit.zone == CueListModel::Hit::cut)
    {
        // showTrimMenu commits any open edit itself.
        showTrimMenu (hit.row);
        return;
    }

    // A click anywhere else commits the open edit, which is how clicking away closes the editor.
    commitEdit (true);
}

void CueResultList::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = CueListModel::hitTest (e.getPosition(), (int) rows.size(), getWidth());

    // The tick and cut field already acted on the first click of the double-click.
    if (hit.zone == CueListModel::Hit::tick || hit.zone == CueListModel::Hit::cut)
        return;

    // Outside a name, row -1 makes beginEdit only commit the open edit.
    beginEdit (hit.zone == CueListModel::Hit::name ? hit.row : -1, EditKind::name);
}

juce::String CueResultList::getTooltip()
{
    return getTooltipAt (getMouseXYRelative());
}

juce::String CueResultList::getTooltipAt (juce::Point<int> point) const
{
    const auto row = CueListModel::rowAt (point, (int) rows.size(), getWidth());

    // Above the rows, in the hint and header, the list's own tooltip is shown.
    if (row < 0)
        return CueListModel::getTooltipText();

    // A marked row says why wherever its name and figures are; over the tick and the cut field
    // the list's own tooltip says what they do.
    const auto zone = CueListModel::hitTest (point, (int) rows.size(), getWidth()).zone;
    const auto overControl = zone == CueListModel::Hit::tick || zone == CueListModel::Hit::cut;
    const auto marks = overControl ? juce::String() : CueListModel::describeRowMarks (rows[(size_t) row]);
    // The full text of whatever shortened piece lies under the point, if any.
    const auto shortened = tooltipAt (getRowTexts (row), point.toFloat());

    juce::StringArray parts;

    // A shortened problem already spelled out in full in the marks is not repeated.
    if (shortened.isNotEmpty() && ! marks.contains (shortened))
        parts.add (shortened);

    if (marks.isNotEmpty())
        parts.add (marks);

    // With nothing specific to say, the row falls back to the list's tooltip.
    return parts.isEmpty() ? CueListModel::getTooltipText() : parts.joinIntoString ("\n\n");
}

juce::String CueResultList::getShownProblem (int row) const
{
    if (row < 0 || row >= (int) rows.size())
        return {};

    // The problem gives way at its end to fit its area; the full text goes to the tooltip through
    // getRowTexts.
    return shortenToFit (rows[(size_t) row].planProblem, fontPlain14_5(), (float) CueListModel::problemArea (row, getWidth()).getWidth(),
                         Shortening::atEnd);
}

//==============================================================================
void CueResultList::paint (juce::Graphics& g)
{
    paintHeader (g);

    const auto clip = g.getClipBounds();

    // Only rows that meet the clip are painted, so long lists repaint just the part that changed.
    for (int r = 0; r < (int) rows.size(); ++r)
        if (clip.intersects (juce::Rectangle<int> (0, CueListModel::rowTop (r), getWidth(), CueListModel::rowHeight)))
            paintRow (g, r);
}

std::vector<PaintedText> CueResultList::getPaintedTexts() const
{
    // Header texts come first, then each row's in order, matching what paint draws.
    auto texts = getHeaderTexts();

    for (int r = 0; r < (int) rows.size(); ++r)
        for (auto& text : getRowTexts (r))
            texts.push_back (std::move (text));

    return texts;
}

std::vector<PaintedText> CueResultList::getHeaderTexts() const
{
    const auto palette = currentPalette();
    const auto width = getWidth();
    const auto top = CueListModel::headerTop;
    const auto height = CueListModel::headerHeight;

    // The top line shows a refusal in the bad colour while one is set, otherwise the hint; its
    // height is capped by the component's height.
    std::vector<PaintedText> texts {
        { message.isNotEmpty() ? message : CueListModel::getHintText(),
          juce::Rectangle<int> (0, 0, width, std::min (CueListModel::hintHeight, getHeight())).toFloat(), fontPlain12_5(),
          message.isNotEmpty() ? palette.bad : palette.textSecondary },
        { "Cue", cutToWidth (CueListModel::nameX, top, CueListModel::nameWidth, height, width).toFloat(), fontBold14(), palette.textSecondary },
        { "Leading silence", cutToWidth (CueListModel::cutFieldX, top, CueListModel::cutFieldWidth, height, width).toFloat(), fontBold14(),
          palette.textSecondary }
    };

    // The captions may run up to the next divider: "Assigned stems" needs all but 2 px of its column.
    for (const auto& column : resultColumns)
    {
        auto box = cutToWidth (column.x, top, column.width, height, width);
        // Captions lose 8 px on the left but only 2 px on the right, so a long caption still fits
        // its column.
        box = box.withTrimmedLeft (std::min (8, box.getWidth())).withTrimmedRight (std::min (2, box.getWidth()));
        texts.push_back ({ column.caption, box.toFloat(), fontBold14(), palette.textSecondary });
    }

    return texts;
}

std::vector<PaintedText> CueResultList::getRowTexts (int index) const
{
    if (index < 0 || index >= (int) rows.size())
        return {};

    const auto width = getWidth();
    const auto& row = rows[(size_t) index];
    const auto y = CueListModel::rowTop (index);
    // Unticked rows are drawn at 40 % alpha throughout.
    const auto fade = row.included ? 1.0f : 0.4f;
    const auto palette = currentPalette();
    const auto nameColour = (row.showsProblem() ? palette.bad : palette.textPrimary).withMultipliedAlpha (fade);

    // Figures of a run the cue has changed since are shown, but quietly; the tooltip says why.
    const auto resultColour = row.isOutdated() && ! row.showsProblem() ? palette.textSecondary.withMultipliedAlpha (fade) : nameColour;
    const auto font = fontPlain14_5();

    // A long name gives way at its end; the whole of it is in the tooltip over it.
    const auto nameBox = CueListModel::nameCell (index, width);
    PaintedText name { shortenToFit (row.name, font, (float) nameBox.getWidth(), Shortening::atEnd), nameBox.toFloat(), font, nameColour };
    name.mayBeShortened = true;
    // The tooltip carries the full name only when the painted one was shortened.
    name.tooltip = name.text != row.name ? row.name : juce::String();

    // The name must stay the first text: paintRow underlines texts.front() on hover.
    std::vector<PaintedText> texts { name };

    // The cut field: a closed drop-down showing the cut, the silence found or nothing.
    if (const auto field = CueListModel::cutField (index, width); field.getWidth() > 1)
        texts.push_back ({ CueListModel::describeCut (row),
                           juce::Rectangle<int> (field.getX() + 6, y + 3, std::max (0, field.getWidth() - 34), 28).toFloat(), font,
                           (row.trimSeconds > 0.0 ? palette.accent : palette.textPrimary).withMultipliedAlpha (fade) });

    // A cue without results that cannot be rendered says why where its results would be.
    if (! row.hasResult)
    {
        PaintedText problem { getShownProblem (index), CueListModel::problemArea (index, width).toFloat(), font, nameColour };
        problem.mayBeShortened = true;
        problem.tooltip = problem.text != row.planProblem ? row.planProblem : juce::String();
        texts.push_back (problem);
        // Such a row shows no figures at all.
        return texts;
    }

    // One value per entry of resultColumns and in the same order; an empty stem count of 0 is left
    // blank.
    const juce::String results[] { formatDuration (row.durationSeconds), BatchSummary::formatRowLevel (row, row.peakDb),
                                   BatchSummary::formatRowLevel (row, row.gainDb), juce::String (row.assignedStems),
                                   row.emptyStems > 0 ? juce::String (row.emptyStems) : juce::String() };

    for (size_t i = 0; i < std::size (resultColumns); ++i)
        texts.push_back ({ results[i], inset (cutToWidth (resultColumns[i].x, y, resultColumns[i].width, CueListModel::rowHeight, width)).toFloat(),
                           font, resultColour });

    return texts;
}

void CueResultList::paintHeader (juce::Graphics& g)
{
    const auto palette = currentPalette();
    const auto width = getWidth();
    const juce::Rectangle<int> band (0, CueListModel::headerTop, width, CueListModel::headerHeight);

    g.setGradientFill (subtleGradient (palette.raisedBackground, band.toFloat()));
    g.fillRect (band);

    drawPaintedTexts (g, getHeaderTexts());

    // Dividers sit at the cut column and at each result column's start, and only those inside the
    // width are drawn.
    for (auto x : { 248, 392, 472, 562, 652, 772 })
        if (x < width)
            drawDividerLine (g, x, CueListModel::headerTop, 27);

    g.setColour (getLookAndFeel().findColour (juce::TableHeaderComponent::outlineColourId));
    // A 1 px outline on the last pixel of the header, directly above the first row at 56.
    g.fillRect (0, 55, width, 1);
}

void CueResultList::paintRow (juce::Graphics& g, int index)
{
    const auto palette = currentPalette();
    const auto width = getWidth();
    const auto& row = rows[(size_t) index];
    const auto y = CueListModel::rowTop (index);
    const auto fade = row.included ? 1.0f : 0.4f;

    // Every second row gets a faint band so the rows can be told apart.
    if (index % 2 == 1)
    {
        g.setColour (palette.raisedBackground.withAlpha (0.35f));
        g.fillRect (0, y, width, CueListModel::rowHeight);
    }

    // Tick: the tick box every other choice on the page has, so a cue in the delivery looks
    // ticked (a bare accent bar read as a colour mark, not as something to untick).
    getLookAndFeel().drawTickBox (g, *this, 4.0f, (float) y + 9.0f, 16.0f, 16.0f, row.included, isEnabled(), false, false);

    const auto problem = row.showsProblem();

    // The problem tint starts after the tick at x 22 and is skipped when the list has no room for
    // it.
    if (problem && width > 22)
    {
        g.setColour (palette.bad.withAlpha (0.16f));
        g.fillRoundedRectangle (juce::Rectangle<float> (22.0f, (float) y + 1.0f, (float) (width - 22), 32.0f), 3.0f);
    }

    // A row whose findings no longer hold claims neither a fault nor a clean run.
    g.setColour ((problem ? palette.bad : row.isOutdated() ? palette.textSecondary : palette.good).withMultipliedAlpha (fade));
    // A 4 px status bar at x 22: bad for a problem, secondary for outdated findings, good
    // otherwise.
    g.fillRoundedRectangle (juce::Rectangle<float> (22.0f, (float) y + 3.0f, 4.0f, 28.0f), 2.0f);

    // The cut field's drop-down, under its text.
    const auto field = CueListModel::cutField (index, width);

    // The drop-down is drawn before the texts so the cut text lies on top of it.
    if (field.getWidth() > 1)
    {
        const auto cutShown = row.trimSeconds > 0.0;
        // An unticked row's cut field does not light up under the pointer.
        const auto hovered = index == hoverCutRow && row.included;
        const auto fill = (hovered ? selectionTint (palette.controlBackground) : palette.controlBackground).withMultipliedAlpha (fade);
        const auto outline = (cutShown ? palette.accent : palette.outline).withMultipliedAlpha (fade);
        drawDropDownField (g, { (float) field.getX() + 0.5f, (float) y + 3.5f, (float) field.getWidth() - 1.0f, 27.0f }, fill, outline,
                           palette.textSecondary.withMultipliedAlpha (fade), 1.0f);
    }

    const auto texts = getRowTexts (index);
    drawPaintedTexts (g, texts);

    // The name (the first text) is underlined while the pointer is over it.
    if (index == hoverNameRow)
    {
        const auto& name = texts.front();
        // The underline spans the painted text, capped at the name cell's width.
        const auto textWidth = std::min ((int) name.area.getWidth(), measureTextWidthCeil (name.font, name.text));
        g.setColour ((problem ? palette.bad : palette.textPrimary).withAlpha (0.6f));
        g.fillRect ((int) name.area.getX(), y + 30, textWidth, 1);
    }
}

} // namespace dunmoor::ui
