/*
 * Draws and drives the cleanup preview list. setRows and toggleFold turn the rows into header and
 * row items through buildItems, and itemOfRow maps each row back to its item. Every bound, paint
 * pass, click and tooltip is worked out from those items and the shared zoom window. Each zoom,
 * fold or row change restarts the settle timer. When the timer fires, fetchDetails queues file
 * reads on detailReads, visible rows first, and receiveDetail stores each result and repaints that
 * row. paintRow then draws the detail where it covers the window, or the row's own overview where
 * it does not.
 */
#include "GatedTrackList.h"

#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

namespace
{
    using namespace CleanupView;

    /** A square button face centred in the box, as the row's two buttons draw it. */
    juce::Rectangle<float> drawRowButton (juce::Graphics& g, juce::Rectangle<int> box)
    {
        const auto palette = currentPalette();
        // The face is the box's shorter side less 3 px, never negative, centred in the box. A 26 x
        // 40 box gives a 23 x 23 face, so a tall row does not stretch the button.
        const auto side = (float) std::max (0, std::min (box.getWidth(), box.getHeight()) - 3);
        const auto face = juce::Rectangle<float> (side, side).withCentre (box.toFloat().getCentre());
        g.setColour (palette.controlBackground);
        g.fillRoundedRectangle (face, 4.0f);
        g.setColour (palette.outline);
        // The outline is inset by half a pixel so the 1 px stroke stays on the filled face.
        g.drawRoundedRectangle (face.reduced (0.5f), 4.0f, 1.0f);
        return face;
    }

    // Points right, with its tip at the middle of the right edge. Both the play glyph and the jump
    // glyph use it.
    juce::Path rightTriangle (juce::Rectangle<float> r)
    {
        juce::Path p;
        p.addTriangle (r.getX(), r.getY(), r.getRight(), r.getCentreY(), r.getX(), r.getBottom());
        return p;
    }
} // namespace

//==============================================================================
GatedTrackList::GatedTrackList()
{
    setTitle ("Noise floor cleanup preview");
    setDescription ("Every track the cleanup read, with what it took down. Click a shaded stretch to hear where the sound comes back.");
    setWantsKeyboardFocus (true);
    // Stays hidden until setRows brings at least one row.
    setVisible (false);
}

GatedTrackList::~GatedTrackList()
{
    // Stopped before any member goes, so a pending settle cannot call fetchDetails during
    // destruction.
    settleTimer.stopTimer();
}

void GatedTrackList::setRows (std::vector<Row> newRows)
{
    rows = std::move (newRows);
    collapsedCues.clear();
    // There is one Detail per row, index for index. The old details belonged to the old rows, so
    // all of them reset.
    details.assign (rows.size(), Detail());
    // Drops reads still queued for the previous rows. receiveDetail's path check catches any that
    // slip through.
    detailReads.cancel();

    const auto font = fontPlain13_5();
    float widest = 0.0f;

    for (const auto& row : rows)
        widest = std::max (widest, font.getStringWidthFloat (row.fileName));

    // 174 px covers the 64 px before the name, the 100 px figure and 10 px spare, because
    // getItemTexts gives the name labelWidth - 164. A widest name of 200.3 px gives 201 + 174 =
    // 375. Names wider than 446 px hit the 620 cap and get shortened.
    labelWidth = juce::jlimit (280, 620, (int) std::ceil (widest) + 174);
    rebuildItems();
    setVisible (! rows.empty());
    repaint();

    // A window wider than detailZoomWidth draws only overviews, so there is nothing to read.
    if (! rows.empty() && zoom.getWidth() <= detailZoomWidth)
        restartSettleTimer();
}

bool GatedTrackList::renameCue (const juce::String& cueKey, const juce::String& name)
{
    bool changed = false;

    for (auto& row : rows)
    {
        if (row.cueKey == cueKey && row.cueName != name)
        {
            row.cueName = name;
            changed = true;
        }
    }

    if (changed)
    {
        rebuildItems();
        repaint();
    }

    return changed;
}

void GatedTrackList::rebuildItems()
{
    items = buildItems (rows, collapsedCues, rowHeight);
    // Rows in a folded cue get no item and keep -1. getRowBounds then returns an empty rectangle
    // for them, and fetchDetails skips them.
    itemOfRow.assign (rows.size(), -1);

    // Header items carry one row of their cue, only so its cueName can be read. Only non-header
    // items fill the map.
    for (int i = 0; i < (int) items.size(); ++i)
        if (! items[(size_t) i].isHeader)
            itemOfRow[(size_t) items[(size_t) i].row] = i;
}

//==============================================================================
void GatedTrackList::setZoomWindow (ZoomWindow window)
{
    // Details are kept. A detail that no longer covers the window just falls back to the row
    // overview in paintRow until the next fetch.
    zoom = window;
    repaint();
    restartSettleTimer();
}

void GatedTrackList::zoomBy (double factor)
{
    setZoomWindow (CleanupView::zoomBy (zoom, factor));
}

void GatedTrackList::makeRowsTaller()
{
    setRowHeight (tallerRowHeight (rowHeight));
}

void GatedTrackList::makeRowsShorter()
{
    setRowHeight (shorterRowHeight (rowHeight));
}

void GatedTrackList::setRowHeight (int height)
{
    // Leaves items untouched and the owner unnotified when the height does not change.
    if (height == rowHeight)
        return;

    rowHeight = height;
    rebuildItems();

    // getIdealHeight is worked out from the items, so the owner is told to resize.
    if (onHeightChanged != nullptr)
        onHeightChanged();

    repaint();
}

void GatedTrackList::toggleFold (const juce::String& cueName)
{
    if (collapsedCues.contains (cueName))
        collapsedCues.removeString (cueName);
    else
        collapsedCues.add (cueName);

    rebuildItems();

    if (onHeightChanged != nullptr)
        onHeightChanged();

    repaint();
    // Rows that just opened may need details for the current window.
    restartSettleTimer();
}

void GatedTrackList::restartSettleTimer()
{
    // startTimer restarts a running countdown. A burst of wheel steps therefore fetches once,
    // settleMilliseconds after the last step.
    settleTimer.startTimer (settleMilliseconds);
}

void GatedTrackList::SettleTimer::timerCallback()
{
    // The timer fires once per settle, not repeatedly.
    stopTimer();
    list.fetchDetails();
}

//==============================================================================
void GatedTrackList::fetchDetails()
{
    if (rows.empty())
        return;

    // Reads of an earlier window go without waiting; whatever they still hand back is dropped.
    detailReads.newRequest();

    // Too wide for detail: the details are dropped and every row draws from its overview.
    if (zoom.getWidth() > detailZoomWidth)
    {
        details.assign (rows.size(), Detail());
        repaint();
        return;
    }

    // resize keeps the details already held. A row whose detail still covers the window is not
    // read again, because detailNeedsFetch says no.
    details.resize (rows.size());

    // The rows in view first: they are what the user is waiting for.
    auto visible = getLocalBounds();

    // Inside a viewport, only the part scrolled into view counts as visible, converted into this
    // list's coordinates. Without a viewport the whole list counts.
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        if (auto* viewed = viewport->getViewedComponent())
            visible = getLocalArea (viewed, viewport->getViewArea()).getIntersection (getLocalBounds());

    std::vector<int> order;
    order.reserve (rows.size());

    // In pass 0 a row goes in when it intersects the view, in pass 1 when it does not. Each shown
    // row is queued exactly once, visible rows ahead. Folded rows are left out.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < (int) rows.size(); ++i)
            if (itemOfRow[(size_t) i] >= 0 && getRowBounds (i).intersects (visible) == (pass == 0))
                order.push_back (i);

    for (auto i : order)
    {
        const auto& row = rows[(size_t) i];

        // Rows whose file is gone keep drawing from their overview.
        if (detailNeedsFetch (details[(size_t) i], zoom) && row.path.existsAsFile())
            detailReads.add ([this, index = i, file = row.path, window = zoom] (const CancelCheck& cancelled) -> LatestRequestRunner::Delivery
                             {
                                 juce::String error;
                                 // Reads only the window's range of the file, into detailBuckets
                                 // buckets, and checks cancelled as it goes.
                                 auto overview = overviewFromFileRange (file, window.start, window.end, detailBuckets, error, cancelled);

                                 // A read that failed leaves the row drawn from its own overview.
                                 if (overview.isEmpty())
                                     return {};

                                 // The delivery hands the overview to receiveDetail together with
                                 // the range it covers.
                                 return [this, index, file, window, overview = std::move (overview)]() mutable
                                 { receiveDetail (index, file, window.start, window.end, std::move (overview)); };
                             });
    }
}

void GatedTrackList::receiveDetail (int index, const juce::File& file, double start, double end, WaveformOverview overview)
{
    // Guards against a delivery that arrives after setRows replaced the rows. An index out of
    // range, or a row now holding another file, is ignored.
    if (index < 0 || index >= (int) details.size() || rows[(size_t) index].path != file)
        return;

    auto& detail = details[(size_t) index];
    detail.start = start;
    detail.end = end;
    detail.overview = std::move (overview);
    // Only the row that got its detail is repainted.
    repaint (getRowBounds (index));
}

//==============================================================================
bool GatedTrackList::handlePlayingRowKey (bool forward)
{
    if (isPlaying == nullptr)
        return false;

    // The first row that reports itself as playing takes the key.
    for (int i = 0; i < (int) rows.size(); ++i)
        if (isPlaying (rows[(size_t) i]))
            return jumpToCleanedStretch (i, forward);

    return false;
}

bool GatedTrackList::jumpToCleanedStretch (int index, bool forward)
{
    if (index < 0 || index >= (int) rows.size())
        return false;

    const auto& row = rows[(size_t) index];
    // -1 tells jumpTargetSeconds there is no known playhead.
    const auto playhead = getPlayheadFraction != nullptr ? getPlayheadFraction (row) : -1.0;
    const auto target = jumpTargetSeconds (row, playhead, forward);

    // Returning false lets keyPressed pass the key on when there is no stretch in that direction
    // or no one to seek.
    if (! target.has_value() || onSeek == nullptr)
        return false;

    onSeek (row, *target);
    repaint();
    return true;
}

//==============================================================================
juce::Rectangle<int> GatedTrackList::getArea() const
{
    return getLocalBounds().reduced (margin);
}

juce::Rectangle<int> GatedTrackList::itemBounds (const Item& item) const
{
    const auto area = getArea();
    // Item y is measured from just below the summary strip.
    const juce::Rectangle<int> bounds (area.getX(), area.getY() + headerStripHeight + item.y, area.getWidth(), item.height);
    // Clipped to the area below the strip. An item scrolled past the bottom comes back empty, and
    // paint, getPaintedTexts and the tooltip skip it.
    return bounds.getIntersection (area.withTop (area.getY() + headerStripHeight));
}

juce::Rectangle<int> GatedTrackList::getRowBounds (int row) const
{
    if (row < 0 || row >= (int) itemOfRow.size() || itemOfRow[(size_t) row] < 0)
        return {};

    return itemBounds (items[(size_t) itemOfRow[(size_t) row]]);
}

juce::Rectangle<int> GatedTrackList::getPlayButtonBounds (int row) const
{
    const auto r = getRowBounds (row);
    // 4 px in from the left and at most 26 px wide, with 2 px off the top and bottom. The width
    // and height never go negative on a tiny row.
    return { r.getX() + 4, r.getY() + 2, std::max (0, std::min (r.getWidth() - 4, 26)), std::max (0, r.getHeight() - 4) };
}

juce::Rectangle<int> GatedTrackList::getJumpButtonBounds (int row) const
{
    const auto r = getRowBounds (row);
    // Starts at 32 px: the play button's 4 + 26, plus a 2 px gap.
    return { r.getX() + 32, r.getY() + 2, std::max (0, std::min (r.getWidth() - 32, 26)), std::max (0, r.getHeight() - 4) };
}

juce::Rectangle<int> GatedTrackList::getWaveformBounds (int row) const
{
    const auto r = getRowBounds (row);
    // The waveform begins 5 px past the label column and runs to the row's right edge.
    const auto x = r.getX() + labelWidth + 5;
    return { x, r.getY() + 2, std::max (0, r.getRight() - x), std::max (0, r.getHeight() - 4) };
}

juce::Rectangle<int> GatedTrackList::getWaveformColumn() const
{
    const auto area = getArea();
    const auto top = area.getY() + headerStripHeight;
    // The height works out to the area's height less the strip, floored at 0. mouseWheelMove
    // hit-tests against this column, which spans every row.
    return { area.getX() + labelWidth + 5, top, std::max (area.getWidth() - labelWidth - 5, 0),
             std::max (0, area.getY() + std::max (area.getHeight(), headerStripHeight) - top) };
}

juce::Rectangle<int> GatedTrackList::getGroupHeaderBounds (const juce::String& cueName) const
{
    // A header's cue name is read from the row it carries. The first matching header wins, and
    // there is none for an unknown name.
    for (const auto& item : items)
        if (item.isHeader && rows[(size_t) item.row].cueName == cueName)
            return itemBounds (item);

    return {};
}

float GatedTrackList::xForFraction (juce::Rectangle<int> box, double fraction) const
{
    // Maps a fraction of the take through the zoom window. With zoom 0.25–0.5 and a box at x 400,
    // 800 wide, fraction 0.375 gives 400 + 0.5 × 800 = 800. The 1e-12 floor avoids dividing by a
    // zero-width window.
    return (float) box.getX() + (float) ((fraction - zoom.start) / std::max (1e-12, zoom.getWidth())) * (float) box.getWidth();
}

//==============================================================================
void GatedTrackList::mouseDown (const juce::MouseEvent& e)
{
    // Focus is taken so Space and the arrow keys then reach keyPressed.
    grabKeyboardFocus();
    const auto point = e.getPosition();

    for (const auto& item : items)
    {
        const auto bounds = itemBounds (item);

        if (! bounds.contains (point))
            continue;

        const auto& row = rows[(size_t) item.row];

        // A click anywhere on a header folds or opens its cue.
        if (item.isHeader)
        {
            toggleFold (row.cueName);
            return;
        }

        // The buttons are tested before the waveform, since each button rect lies within the row.
        if (getPlayButtonBounds (item.row).contains (point))
        {
            if (onPlay != nullptr)
                onPlay (row, playStartSeconds (row));

            repaint();
            return;
        }

        if (getJumpButtonBounds (item.row).contains (point))
        {
            jumpToCleanedStretch (item.row, true);
            return;
        }

        const auto box = getWaveformBounds (item.row);

        if (box.contains (point) && onSeek != nullptr)
        {
            // A waveform box under 2 px counts as 1 px wide, keeping the division sane.
            const auto width = box.getWidth() < 2 ? 1 : box.getWidth();
            // Zoom 0–1, box at x 400 and 800 wide: a click at x 600 gives fraction 0.25, which
            // clickSeconds turns into seconds for the row.
            const auto fraction = zoom.start + (double) (point.x - box.getX()) * zoom.getWidth() / (double) width;
            onSeek (row, clickSeconds (row, fraction));
            repaint();
        }

        // A click on the label does nothing, but the search stops at the first item hit.
        return;
    }
}

void GatedTrackList::mouseDoubleClick (const juce::MouseEvent&)
{
    showWholeTake();
}

void GatedTrackList::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto column = getWaveformColumn();

    // Outside the waveform column, or with no vertical movement, the wheel goes to the base class,
    // which passes it to the parent (for example a viewport's scrolling).
    if (! column.contains (e.getPosition()) || wheel.deltaY == 0.0f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    const auto width = column.getWidth() <= 1 ? 1 : column.getWidth();
    // Zooms in for a positive deltaY, anchored at the pointer's fraction across the column.
    zoom = zoomAtPointer (zoom, wheel.deltaY > 0.0f, (double) (e.getPosition().x - column.getX()) / (double) width);
    repaint();
    restartSettleTimer();
}

bool GatedTrackList::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Keys with modifiers are left for other handlers.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        if (onTogglePlay == nullptr)
            return false;

        onTogglePlay();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::rightKey || key.getKeyCode() == juce::KeyPress::leftKey)
        return handlePlayingRowKey (key.getKeyCode() == juce::KeyPress::rightKey);

    return false;
}

//==============================================================================
PaintedText GatedTrackList::getSummaryText() const
{
    const auto area = getArea();
    const auto strip = area.withHeight (std::min (headerStripHeight, area.getHeight()));
    // 12 px are trimmed on the left. Up to 189 px are trimmed on the right, but never more than
    // the strip has left after the left trim.
    return { describeCleanup (rows), strip.withTrimmedLeft (12).withTrimmedRight (std::min (189, std::max (0, strip.getWidth() - 12))).toFloat(),
             fontPlain14_5(), currentPalette().textSecondary };
}

std::vector<PaintedText> GatedTrackList::getItemTexts (const Item& item, juce::Rectangle<int> r) const
{
    const auto palette = currentPalette();
    const auto& row = rows[(size_t) item.row];

    if (item.isHeader)
    {
        // The count of a folded cue stays; a long name gives way before it.
        auto whole = row.cueName;

        // The count is added only when folded. With Shortening::beforeCount the name shortens
        // while the count stays whole.
        if (item.folded)
            whole << "   (" << item.groupSize << " tracks)";

        // The first 22 px hold the disclosure triangle, which is drawn at x + 6 and is 10 px wide.
        const auto area = r.withTrimmedLeft (std::min (22, r.getWidth()));
        const juce::Font font (14.0f, juce::Font::bold);
        PaintedText text { shortenToFit (whole, font, (float) area.getWidth(), Shortening::beforeCount), area.toFloat(), font, palette.textPrimary };
        text.mayBeShortened = true;
        // A tooltip is given only when the shown text differs from the whole.
        text.tooltip = text.text != whole ? whole : juce::String();
        return { text };
    }

    // The name gives way in its middle, so that the numbered end that tells a cue's tracks apart
    // stays; the tooltip holds the whole path.
    const auto nameWidth = std::max (0, labelWidth - 164);
    // The name starts at 64 px, clear of the jump button's right edge at 58.
    const juce::Rectangle<int> nameArea (r.getX() + 64, r.getY(), nameWidth, r.getHeight());
    PaintedText name { shortenToFit (row.fileName, fontPlain13_5(), (float) nameWidth, Shortening::inMiddle), nameArea.toFloat(), fontPlain13_5(),
                       row.regionCount > 0 ? palette.textPrimary : palette.textSecondary };
    name.mayBeShortened = true;
    // The full path is used when the row has a file; otherwise the file name.
    name.tooltip = name.text != row.fileName ? (row.path != juce::File() ? row.path.getFullPathName() : row.fileName) : juce::String();

    // 64 + nameWidth + 100 equals labelWidth, so the figure ends flush with the label column,
    // right-aligned.
    const PaintedText figure { describeRow (row), juce::Rectangle<int> (r.getX() + 64 + nameWidth, r.getY(), 100, r.getHeight()).toFloat(),
                               fontPlain12().withHeight (11.0f), palette.textSecondary, juce::Justification::centredRight };
    return { name, figure };
}

std::vector<PaintedText> GatedTrackList::getPaintedTexts() const
{
    if (rows.empty())
        return {};

    // The summary comes first, matching paint's order.
    std::vector<PaintedText> texts { getSummaryText() };

    for (const auto& item : items)
        if (const auto bounds = itemBounds (item); ! bounds.isEmpty())
            for (auto& text : getItemTexts (item, bounds))
                texts.push_back (std::move (text));

    return texts;
}

juce::String GatedTrackList::getTooltip()
{
    const auto point = getMouseXYRelative();

    // Uses the same texts paint draws, so the tooltip follows exactly what is shortened on screen.
    for (const auto& item : items)
        if (const auto bounds = itemBounds (item); bounds.contains (point))
            return tooltipAt (getItemTexts (item, bounds), point.toFloat());

    return {};
}

void GatedTrackList::paint (juce::Graphics& g)
{
    if (rows.empty())
        return;

    const auto palette = currentPalette();
    const auto area = getArea();
    // A repaint of one row (from receiveDetail) then skips every other item.
    const auto clip = g.getClipBounds();

    const auto strip = area.withHeight (std::min (headerStripHeight, area.getHeight()));
    g.setGradientFill (subtleGradient (palette.panelBackground, strip.toFloat()));
    g.fillRect (strip);
    drawPaintedText (g, getSummaryText());

    g.setColour (palette.windowBackground);
    g.fillRect (area.withTrimmedTop (strip.getHeight()));

    for (const auto& item : items)
    {
        const auto bounds = itemBounds (item);

        // Skips items clipped away by itemBounds or outside the repaint region.
        if (bounds.isEmpty() || ! bounds.intersects (clip))
            continue;

        if (item.isHeader)
            paintGroupHeader (g, item, bounds);
        else
            paintRow (g, item.row, bounds);
    }
}

void GatedTrackList::paintGroupHeader (juce::Graphics& g, const Item& item, juce::Rectangle<int> r)
{
    const auto palette = currentPalette();
    g.setGradientFill (subtleGradient (palette.raisedBackground, r.toFloat()));
    g.fillRect (r);
    g.setColour (palette.subtleOutline);
    // 1 px lines at the top and bottom.
    g.fillRect (r.getX(), r.getY(), r.getWidth(), 1);
    g.fillRect (r.getX(), r.getBottom() - 1, r.getWidth(), 1);

    // A disclosure triangle: right when folded, down when open.
    const auto triangle = juce::Rectangle<float> (10.0f, 10.0f).withPosition ((float) r.getX() + 6.0f, (float) r.getCentreY() - 5.0f);
    // A 10 px box, 6 px in, centred vertically.
    juce::Path p;

    if (item.folded)
        p.addTriangle (triangle.getX(), triangle.getY(), triangle.getRight(), triangle.getCentreY(), triangle.getX(), triangle.getBottom());
    else
        p.addTriangle (triangle.getX(), triangle.getY(), triangle.getRight(), triangle.getY(), triangle.getCentreX(), triangle.getBottom());

    g.setColour (palette.textSecondary);
    g.fillPath (p);

    drawPaintedTexts (g, getItemTexts (item, r));
}

void GatedTrackList::paintRow (juce::Graphics& g, int index, juce::Rectangle<int> r)
{
    const auto palette = currentPalette();
    const auto& row = rows[(size_t) index];

    // Striping follows the row index, not the drawn position, so a fold does not reshuffle
    // stripes.
    if (index % 2 == 1)
    {
        g.setColour (palette.raisedBackground.withAlpha (0.32f));
        g.fillRect (r);
    }

    // Play: a square while this row plays, else a triangle.
    // The glyphs sit in the square faces, so a tall row does not stretch them.
    const auto playBox = getPlayButtonBounds (index);
    const auto playFace = drawRowButton (g, playBox);
    const auto playing = isPlaying != nullptr && isPlaying (row);
    // The inset is 26% of the box's shorter side less 1.5 px. A 26 x 36 box insets by about 5.3 px
    // from a 23 px face, leaving a glyph of about 12.5 px.
    const auto playGlyph = playFace.reduced (std::max (0.0f, 0.26f * (float) std::min (playBox.getWidth(), playBox.getHeight()) - 1.5f));

    if (playing)
    {
        g.setColour (palette.accent);
        g.fillRect (playGlyph);
    }
    else
    {
        g.setColour (palette.textPrimary);
        g.fillPath (rightTriangle (playGlyph));
    }

    // Next stretch: a triangle and a bar.
    const auto jumpBox = getJumpButtonBounds (index);
    const auto jumpFace = drawRowButton (g, jumpBox);
    const auto jumpGlyph = jumpFace.reduced (std::max (0.0f, 0.28f * (float) std::min (jumpBox.getWidth(), jumpBox.getHeight()) - 1.5f));
    g.setColour (row.regionCount > 0 ? palette.textPrimary : palette.textDisabled);
    // The triangle fills the left 78% and the bar the right 18%, leaving a 4% gap.
    g.fillPath (rightTriangle (jumpGlyph.withWidth (jumpGlyph.getWidth() * 0.78f)));
    g.fillRect (jumpGlyph.withTrimmedLeft (jumpGlyph.getWidth() * 0.82f));

    // Name and the figure beside it.
    drawPaintedTexts (g, getItemTexts (items[(size_t) itemOfRow[(size_t) index]], r));

    // The waveform: the source file itself where a detail covers the window, else the cleaned overview.
    const auto box = getWaveformBounds (index);

    // A row too narrow for its waveform stops after its label.
    if (box.isEmpty())
        return;

    g.setColour (opaqueBlack());
    g.fillRect (box);

    // Falls back to an empty Detail when details is shorter than rows.
    const auto& detail = details.size() > (size_t) index ? details[(size_t) index] : Detail();

    // A detail spans only its own start–end. The row overview spans the whole take, 0 to 1.
    if (detailCovers (detail, zoom))
        drawWaveform (g, box.toFloat(), detail.overview, palette.stem, true, detail.start, detail.end, zoom.start, zoom.end);
    else
        drawWaveform (g, box.toFloat(), row.overview, palette.stem, true, 0.0, 1.0, zoom.start, zoom.end);

    // The saved state undoes the clip when paintRow returns, so the shading and playhead cannot
    // spill past the box.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (box);
    const auto top = (float) box.getY();
    const auto height = (float) box.getHeight();

    auto fillPart = [&] (double from, double to)
    {
        const auto x1 = xForFraction (box, from);
        const auto x2 = xForFraction (box, to);

        // A ramp under one pixel is not drawn.
        if (x2 - x1 < 1.0f)
            return;

        // Translucent fill, with solid 1 px lines at both ends of the ramp.
        g.setColour (fadeColour.withAlpha (0.42f));
        g.fillRect (juce::Rectangle<float> (x1, top, x2 - x1, height));
        g.setColour (fadeColour.withAlpha (0.95f));
        g.fillRect (juce::Rectangle<float> (x1, top, 1.0f, height));
        g.fillRect (juce::Rectangle<float> (x2 - 1.0f, top, 1.0f, height));
    };

    for (const auto& region : row.regions)
    {
        // Regions wholly outside the window are skipped.
        if (region.end < zoom.start || region.start > zoom.end)
            continue;

        const auto x1 = xForFraction (box, region.start);
        const auto x2 = xForFraction (box, region.end);
        g.setColour (shadeColour.withAlpha (0.16f));
        // The whole cleaned stretch gets a light shade, floored at zero width.
        g.fillRect (juce::Rectangle<float> (x1, top, std::max (0.0f, x2 - x1), height));

        // The ramps, from a region's edge to where it is fully gated, get the stronger fade
        // marking.
        if (region.fullyGatedStart > region.start)
            fillPart (region.start, region.fullyGatedStart);

        if (region.fullyGatedEnd < region.end)
            fillPart (region.fullyGatedEnd, region.end);
    }

    const auto playhead = getPlayheadFraction != nullptr ? getPlayheadFraction (row) : -1.0;

    // The playhead is drawn only when known and inside the window, as a 2 px bar centred on its x.
    if (playhead >= 0.0 && zoom.start <= playhead && playhead <= zoom.end)
    {
        g.setColour (palette.playhead);
        g.fillRect (juce::Rectangle<float> (xForFraction (box, playhead) - 1.0f, top, 2.0f, height));
    }
}

} // namespace dunmoor::ui
