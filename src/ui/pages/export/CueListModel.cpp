/*
 * Turns the cue list's fixed layout constants into row and cell rectangles, finds the row and zone
 * under a point, and holds the list's text rules: how a typed cut is read, how the cut field
 * describes a row, what the trim menu offers and which cuts each choice sets. No function keeps
 * state, so the list component passes its row count, width and rows on every paint, hit test and
 * menu choice, and the rectangles here must match what it draws.
 */
#include "CueListModel.h"

#include "ui/widgets/TemplatePieces.h"

namespace dunmoor::ui::CueListModel
{

int heightFor (int rowCount)
{
    // No rows means no height, so the hidden list takes no space; otherwise 56 px of hint and
    // header, 6 px under the last row and 34 px a row, so three rows give 62 + 102 = 164.
    return rowCount > 0 ? 62 + rowHeight * rowCount : 0;
}

int rowTop (int row)
{
    return rowsTop + rowHeight * row;
}

int rowAt (juce::Point<int> point, int rowCount, int width)
{
    // The hint line, the header band, anything left of the list or past its width belong to no
    // row.
    if (point.y < rowsTop || point.x < 0 || point.x >= width)
        return -1;

    // Integer division puts y 100 in row (100 - 56) / 34 = 1; a row at or past the count, below
    // the last row, gives -1.
    const auto row = (point.y - rowsTop) / rowHeight;
    return row < rowCount ? row : -1;
}

juce::Rectangle<int> tickZone (int row)
{
    // The tick's box runs from x 1 to 21, left of the name column at 32, so it never overlaps the
    // name cell.
    return { 1, rowTop (row) + 2, 20, 30 };
}

juce::Rectangle<int> nameCell (int row, int width)
{
    // Clamped so a narrow list gets an empty cell rather than one past its edge: width 100 gives x
    // 32 and 68 px, width 20 gives x 20 and 0 px.
    const auto x = std::min (nameX, width);
    return { x, rowTop (row), std::max (0, std::min (width - nameX, nameWidth)), rowHeight };
}

juce::Rectangle<int> cutField (int row, int width)
{
    const auto x = std::min (cutFieldX, std::max (0, width));
    // The field keeps 8 px clear of the right edge: width 300 gives x 256 and 300 - 256 - 8 = 36
    // px, and any width under 264 gives 0 px.
    return { x, rowTop (row), std::max (0, std::min (width - cutFieldX - 8, cutFieldWidth)), rowHeight };
}

juce::Rectangle<int> editorBounds (int row, EditKind kind, int width)
{
    const auto cell = kind == EditKind::name ? nameCell (row, width) : cutField (row, width);
    // The editor takes the cell's clamped x and width but is 32 px tall from 1 px under the row
    // top, so it sits inside the 34 px row.
    return { cell.getX(), rowTop (row) + 1, cell.getWidth(), 32 };
}

juce::Rectangle<int> problemArea (int row, int width)
{
    // Width 500 gives x 400 and 500 - 8 - 400 = 92 px; a list narrower than 408 px gets a 0 px
    // area.
    const auto x = std::min (resultsX + 8, std::max (0, width));
    return { x, rowTop (row), std::max (0, width - 8 - x), rowHeight };
}

Hit hitTest (juce::Point<int> point, int rowCount, int width)
{
    // Zones are tried tick, name, cut; any other point of a row, such as over the result columns,
    // is that row with no zone, and a point outside every row is row -1.
    const auto row = rowAt (point, rowCount, width);

    if (row < 0)
        return {};

    if (tickZone (row).contains (point))
        return { row, Hit::tick };

    if (nameCell (row, width).contains (point))
        return { row, Hit::name };

    if (cutField (row, width).contains (point))
        return { row, Hit::cut };

    return { row, Hit::none };
}

CutReading readCut (const juce::String& text)
{
    if (text.isEmpty())
        return { true, 0.0 };

    // Where a comma is the decimal separator, "1,5" means a second and a half: one comma
    // stands for the point when the text has none.
    auto number = text;

    // Only the first comma is replaced, and none when a point is present: "1,5" reads 1.5, while
    // "1.5,2" keeps its comma and reads as the 1.5 it begins with.
    if (! number.containsChar ('.'))
        number = number.replaceFirstOccurrenceOf (",", ".");

    const auto value = number.getDoubleValue();

    // The characters are checked on the text as typed, so "-1" or "2s" is refused; a refused
    // reading still carries the parsed value.
    if (value < 0.0 || ! text.containsOnly ("0123456789.,+ "))
        return { false, value };

    return { true, value };
}

juce::String describeCut (const CueResultRow& row)
{
    // A cut already set outranks the silence found, so a row cut by 1.25 s reads "cut 1.25 s"
    // whatever the analysis saw.
    if (row.trimSeconds > 0.0)
        return "cut " + juce::String (row.trimSeconds, 2) + " s";

    // Before a run has summed the cue nothing is known about its start: "no silence" would be
    // a finding that was never made.
    if (! row.silenceMeasured)
        return "not analysed";

    // Silence under 0.05 s, such as 0.03 s, reads as none; the trim menu offers no cut below the
    // same threshold.
    if (row.silenceFoundSeconds >= 0.05)
        return juce::String (row.silenceFoundSeconds, 2) + " s silent";

    return "no silence";
}

juce::String formatCutForEditing (double seconds)
{
    return juce::String (seconds, 3);
}

std::vector<TrimMenuItem> buildTrimMenu (const CueResultRow& row, int rowCount)
{
    // An unmeasured row counts as 0 s found, so it is offered no cut items.
    const auto found = row.silenceMeasured ? row.silenceFoundSeconds : 0.0;
    const auto cut = row.trimSeconds;
    std::vector<TrimMenuItem> items;
    TrimMenuItem header;
    header.isHeader = true;

    // The header uses a lower threshold than the cut items: 0.02 s found is reported as found but
    // gives nothing to cut.
    if (! row.silenceMeasured)
        header.text = "Silence not looked for yet: analyse levels";
    else if (found >= 0.005)
        header.text = "Silence found: " + juce::String (found, 2) + " s";
    else
        header.text = "No silence found at the start";

    items.push_back (header);

    items.push_back ({ keepAll, "Keep it all", cut <= 0.0 });

    if (found >= 0.05)
    {
        items.push_back ({ cutAll, "Cut all of it   (" + juce::String (found, 2) + " s)" });

        // Offered only when at least 0.005 s would be cut, from 0.105 s found on: 0.5 s found
        // offers "Cut all but 0.10 s (0.40 s)".
        if (found - 0.1 >= 0.005)
            items.push_back ({ cutAllButATenth, "Cut all but 0.10 s   (" + juce::String (found - 0.1, 2) + " s)" });
    }

    TrimMenuItem separator;
    separator.isSeparator = true;
    items.push_back (separator);
    items.push_back ({ typeAmount, "Type an amount..." });

    if (rowCount > 1)
    {
        items.push_back ({ cutEveryCue, "Cut the silence from every cue" });
        items.push_back ({ cutEveryCueButATenth, "Cut the silence from every cue, but 0.10 s" });
    }

    return items;
}

std::vector<TrimChange> changesForTrimChoice (const std::vector<CueResultRow>& rows, int row, double found, int choice)
{
    std::vector<TrimChange> changes;

    // A row that no longer exists, such as one removed while the menu was open, changes nothing.
    if (row < 0 || row >= (int) rows.size())
        return changes;

    // Records a change only when it differs from the row's current cut, so choosing the cut
    // already set yields nothing.
    auto set = [&] (int r, double seconds)
    {
        if (rows[(size_t) r].trimSeconds != seconds)
            changes.push_back ({ r, seconds });
    };

    switch (choice)
    {
        case keepAll:           set (row, 0.0); break;
        // The row's own items use the found value passed in, taken when the menu opened, not the
        // row's current one.
        case cutAll:            set (row, found); break;
        case cutAllButATenth:   set (row, std::max (found - 0.1, 0.0)); break;

        case cutEveryCue:
            // Each row's current silence is used, and rows under the menu's 0.05 s threshold keep
            // their cuts untouched.
            for (int r = 0; r < (int) rows.size(); ++r)
                if (rows[(size_t) r].silenceFoundSeconds >= 0.05)
                    set (r, rows[(size_t) r].silenceFoundSeconds);
            break;

        case cutEveryCueButATenth:
            for (int r = 0; r < (int) rows.size(); ++r)
                if (rows[(size_t) r].silenceFoundSeconds - 0.1 >= 0.005)
                    set (r, rows[(size_t) r].silenceFoundSeconds - 0.1);
            break;

        default:
            break;
    }

    return changes;
}

juce::String describeRowMarks (const CueResultRow& row)
{
    juce::StringArray parts;

    // The plan problem comes first; an outdated note replaces the run problem, because that run's
    // findings no longer hold.
    if (row.planProblem.isNotEmpty())
        parts.add (row.planProblem);

    if (row.isOutdated())
        parts.add (row.outdatedNote);
    else if (row.runProblem.isNotEmpty())
        parts.add (row.runProblem);

    return parts.joinIntoString ("\n\n");
}

// The text is built once, on the first call, with the chip caption TemplatePieces gives at that
// moment; every call returns the same string.
const juce::String& getTooltipText()
{
    // The piece is named as its chip in the naming templates names it: the token itself is
    // nothing the user ever sees.
    static const juce::String text (
        "Untick a cue and it stays in the session, named and assigned, but is not written this time.\n\n"
        "Double-click a name to type a new one - the name is what the \"" + TemplatePieces::getChipCaption ("{cue}")
        + "\" piece of the naming templates puts into every file name the cue writes.\n\n"
        "The figure on the right is the silence the analysis found at the start of the cue. Click it to choose how much of "
        "that to cut - all of it, all but a tenth of a second, an amount you type, or the same for every cue at once.\n\n"
        "Whatever you choose is applied to the stems, the full mix and every alternative mix alike, at a zero crossing and "
        "with a short fade, so the delivery still adds up.");
    return text;
}

const juce::String& getHintText()
{
    static const juce::String text ("Untick a cue to leave it out. Double-click its name to rename it, or click the silence figure on the "
                                    "right to cut the start off every file it writes.");
    return text;
}

} // namespace dunmoor::ui::CueListModel
