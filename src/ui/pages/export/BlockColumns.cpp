/*
 * Computes the Levels & Export page's column layout from the inner width, the saved choices and
 * each block's spec. layout first settles the column count, then the widths (saved shares when
 * they fit, else automaticWidths). It then places the blocks the saved arrangement names and
 * finally the rest through chooseColumn, with placeBlockInColumn advancing each column's running y
 * as it calls the block's own layout function. The drag helpers work on a finished Result:
 * columnAt and dropIndicatorFor while hovering, arrangementAfterDrop, widthsAfterGapMove and
 * formatWidthFractions for the text and shares the next layout reads back.
 */
#include "BlockColumns.h"

#include <algorithm>
#include <set>

namespace dunmoor::ui::BlockColumns
{

namespace
{
    // A column being filled: y is its next free top, starting at columnsTop and moving 24 px below
    // each placed block's lowest item; blocks and families record what it holds so chooseColumn
    // can tell empty columns and family members apart.
    struct Column
    {
        int x = 0;
        int width = 0;
        int y = columnsTop;
        int blocks = 0;
        juce::StringArray families;
    };

    // Any line with a colon is an "id:column" line, except the "@columns:" count line.
    bool isBlockLine (const juce::String& line)
    {
        return line.containsChar (':') && ! line.startsWith ("@columns:");
    }

    // The number after the last colon, so "cues: 2" gives 2; text that is no number reads as 0
    // through getIntValue.
    int columnNumberOf (const juce::String& line)
    {
        return line.fromLastOccurrenceOf (":", false, false).trim().getIntValue();
    }

    // Linear search by id; null when the arrangement names a block the caller did not supply,
    // which layout then skips.
    const BlockSpec* findSpec (const std::vector<BlockSpec>& blocks, const juce::String& id)
    {
        for (const auto& block : blocks)
            if (block.id == id)
                return &block;

        return nullptr;
    }

    // Lets the block lay itself out in the column inset by 12 on the left, right and top, with a
    // height large enough to be unbounded, and records its panel. Example: column y 12 and a block
    // whose lowest item ends at 200 give a panel from 12 to 212 and a next free y of 224.
    void placeBlockInColumn (std::vector<Column>& columns, int index, const BlockSpec& block, Result& result)
    {
        auto& column = columns[(size_t) index];
        const juce::Rectangle<int> area (column.x + gap, column.y + gap, std::max (0, column.width - 2 * gap), 65536);
        // A block without a layout, or one returning above the area's top, still ends at the
        // area's top, so a panel is at least 24 px tall.
        const auto bottom = std::max (area.getY(), block.layout != nullptr ? block.layout (area) : area.getY());

        // The panel ends 12 px below the block's lowest item, and the next block starts 12 px below it.
        result.placements.push_back ({ block.id, index, { column.x, column.y, column.width, bottom - column.y + gap } });
        column.y = bottom + 2 * gap;
        ++column.blocks;

        const auto family = getBlockFamily (block.id);

        if (family.isNotEmpty())
            column.families.addIfNotAlreadyThere (family);
    }

    /** The column with the most room for a block: in the family pass only columns that already
        hold its family (skipped while a column is still empty, except for the naming blocks),
        the preferred width before the minimum width, the smallest y and then the leftmost. */
    int chooseColumn (const std::vector<Column>& columns, const BlockSpec& block)
    {
        const auto family = getBlockFamily (block.id);
        const auto someColumnEmpty = std::any_of (columns.begin(), columns.end(), [] (const Column& c) { return c.blocks == 0; });
        // While any column is still empty, only the naming family is kept together; other families
        // skip the family pass so they can spread into the empty columns first.
        const auto familyPass = family.isNotEmpty() && ! (someColumnEmpty && family != "naming");

        // Pass 0 runs only for the family pass; when no column of the family is wide enough, pass
        // 1 tries every column.
        for (int pass = familyPass ? 0 : 1; pass < 2; ++pass)
        {
            for (auto width : { block.preferredWidth, block.minimumWidth })
            {
                int winner = -1;

                for (int i = 0; i < (int) columns.size(); ++i)
                {
                    const auto& c = columns[(size_t) i];

                    if (c.width < width || (pass == 0 && ! c.families.contains (family)))
                        continue;

                    // Only a strictly smaller y replaces the winner, so ties go to the leftmost
                    // column.
                    if (winner < 0 || c.y < columns[(size_t) winner].y)
                        winner = i;
                }

                if (winner >= 0)
                    return winner;
            }
        }

        // Too wide for every column: the widest one shows the most of it.
        int widest = 0;

        // A strictly wider column replaces the current one, so ties keep the leftmost.
        for (int i = 1; i < (int) columns.size(); ++i)
            if (columns[(size_t) i].width > columns[(size_t) widest].width)
                widest = i;

        return widest;
    }
} // namespace

// Every column shares the same top and reaches down to the lowest column's free y.
std::vector<juce::Rectangle<int>> Result::getColumnRects() const
{
    std::vector<juce::Rectangle<int>> rects;

    for (size_t i = 0; i < widths.size(); ++i)
        rects.push_back ({ xs[i], columnsTop, widths[i], columnsBottom - columnsTop });

    return rects;
}

const juce::StringArray& getBlockIds()
{
    static const juce::StringArray ids { "naming", "namingRules", "cues", "cleanup", "rules", "formats", "headroom" };
    return ids;
}

// chooseColumn keeps blocks of one family in the same column; an unknown id gets no family and is
// placed by room alone.
juce::String getBlockFamily (const juce::String& id)
{
    if (id == "naming" || id == "namingRules")
        return "naming";

    if (id == "cues" || id == "rules")
        return "delivery";

    if (id == "cleanup" || id == "formats" || id == "headroom")
        return "audio";

    return {};
}

int maxColumnsFor (int innerWidth)
{
    // Worked through: below 1524 narrow is 1 and a side column would need 1536, so the answer is
    // 2; from 1524 the side column needs 2 × 440 + 1096 = 1976, giving 3 below that and 4 from it.
    const auto narrow = innerWidth >= 1524 ? 2 : 1;
    const auto side = innerWidth >= narrow * minimumColumnWidth + 1096 ? 1 : 0;
    return narrow + side + 1;
}

int countArrangementColumns (const juce::String& blockLayout)
{
    // Distinct numbers only, so "a:0", "b:0", "c:3" count 2, however many blocks share a column or
    // numbers are skipped.
    std::set<int> numbers;

    for (const auto& line : juce::StringArray::fromLines (blockLayout))
        if (isBlockLine (line))
            numbers.insert (columnNumberOf (line));

    return (int) numbers.size();
}

std::vector<int> automaticWidths (int W, int a, int b)
{
    // The narrow columns split what is left after the gaps, the side column's minimum and a wide
    // block's 620 px a + 1 ways, held between 440 and 470.
    const auto narrow = juce::jlimit (minimumColumnWidth, narrowColumnMaximum,
                                      (W - gap * (a + b) - minimumColumnWidth * b - wideBlockWidth) / std::max (1, a + 1));
    // rest is everything right of the narrow columns and their gaps, so the widths plus one gap
    // between neighbours add up to W. Example: W 1600, a 2, b 0 gives 956 / 3 = 318, raised to
    // 440, and widths 440, 440, 696.
    const auto rest = W - a * (narrow + gap);

    std::vector<int> widths ((size_t) a, narrow);

    if (b == 1)
    {
        // The side column takes two fifths of the rest, at least 440, and the column before it the
        // remainder less one gap: W 2000, a 2, b 1 gives 440, 440, 644, 440.
        const auto side = std::max (minimumColumnWidth, (2 * rest) / 5);
        widths.push_back (rest - side - gap);
        widths.push_back (side);
    }
    else
    {
        widths.push_back (rest);
    }

    return widths;
}

Result layout (int W, const SavedLayout& saved, const std::vector<BlockSpec>& blocks)
{
    Result result;

    // 1. Column count.
    auto a = W >= 1524 ? 2 : 1;
    // Same count as maxColumnsFor; a and b may then be lowered to fit a saved arrangement.
    auto b = W >= a * minimumColumnWidth + 1096 ? 1 : 0;
    result.maxColumns = a + b + 1;

    // 2. The saved arrangement, when it was made for no more columns than the width allows.
    const auto arrangementColumns = countArrangementColumns (saved.blockLayout);
    const auto n = saved.columnsOverride > 0 ? saved.columnsOverride : arrangementColumns;
    result.savedArrangementUsed = n > 0 && n >= result.maxColumns;

    if (result.savedArrangementUsed && arrangementColumns > 0)
    {
        // Narrow columns go first, down to one, then the side column, until the count fits the
        // arrangement's distinct columns: with 4 allowed and an arrangement using 2, a drops to 1
        // and b to 0, giving 2 columns.
        while (a + b + 1 > arrangementColumns && a > 1)
            --a;

        if (a + b + 1 > arrangementColumns)
            b = 0;
    }

    // 3 and 4. Widths: saved shares when they fit, else automatic.
    auto widths = automaticWidths (W, a, b);
    const auto count = (int) widths.size();
    const auto& fractions = saved.widthFractions;

    if ((int) fractions.size() == count)
    {
        double sum = 0.0;

        for (auto f : fractions)
            sum += f;

        if (sum > 0.0)
        {
            // Shares are taken of the width without the gaps and divided by their sum; each column
            // but the last is raised to 440 and the last takes what remains. Example: W 1600 with
            // shares 0.3, 0.3, 0.4 gives 472, 472, 632. A last column under 440 keeps the
            // automatic widths.
            const auto total = W - gap * (count - 1);
            std::vector<int> candidates;
            int used = 0;

            for (int i = 0; i < count - 1; ++i)
            {
                candidates.push_back (std::max (minimumColumnWidth, (int) ((double) total * fractions[(size_t) i] / sum)));
                used += candidates.back();
            }

            candidates.push_back (total - used);

            if (candidates.back() >= minimumColumnWidth)
                widths = candidates;
        }
    }

    // 5. Columns.
    std::vector<Column> columns;
    // Columns start 12 px in and sit 12 px apart; xs and widths mirror them for the drag helpers.
    int x = gap;

    for (auto width : widths)
    {
        Column column;
        column.x = x;
        column.width = width;
        columns.push_back (column);
        result.xs.push_back (x);
        result.widths.push_back (width);
        x += width + gap;
    }

    // 6. The saved arrangement: each block to the first column its lines name. The user put it
    //    there, so a wide block stays in a column narrower than it likes, laid out at that
    //    column's width; only a column narrower than any column is meant to be refuses it.
    std::vector<const BlockSpec*> toPlace;
    juce::StringArray handled;

    if (result.savedArrangementUsed)
    {
        const auto lines = juce::StringArray::fromLines (saved.blockLayout);

        for (const auto& line : lines)
        {
            if (! isBlockLine (line))
                continue;

            const auto id = line.upToFirstOccurrenceOf (":", false, false).trim();
            const auto* block = findSpec (blocks, id);

            // Only the first line naming a known block counts; later lines for the same id are
            // ignored.
            if (block == nullptr || handled.contains (id))
                continue;

            // Marked handled even when it is queued below, so the loop over all blocks does not
            // queue it a second time.
            handled.add (id);
            const auto column = columnNumberOf (line);

            // A column number past the current count, as after narrowing the width, sends the
            // block to automatic placement.
            if (column >= 0 && column < count && widths[(size_t) column] >= std::min (block->minimumWidth, minimumColumnWidth))
                placeBlockInColumn (columns, column, *block, result);
            else
                toPlace.push_back (block);
        }
    }

    // 7 and 8. The rest, widest first, with the naming rules right after the naming block.
    for (const auto& block : blocks)
        if (! handled.contains (block.id))
            toPlace.push_back (&block);

    // Because the sort is stable, blocks of equal preferred width keep their queued order:
    // displaced saved blocks first, then the order the caller listed.
    std::stable_sort (toPlace.begin(), toPlace.end(), [] (const BlockSpec* l, const BlockSpec* r) { return l->preferredWidth > r->preferredWidth; });

    const auto position = [&toPlace] (const char* id)
    {
        return std::find_if (toPlace.begin(), toPlace.end(), [id] (const BlockSpec* s) { return s->id == id; });
    };

    if (auto rules = position ("namingRules"), naming = position ("naming"); rules != toPlace.end() && naming != toPlace.end())
    {
        const auto* moved = *rules;
        toPlace.erase (rules);
        // naming is looked up again because the erase invalidates iterators at and after the
        // removed entry; the rules land right after naming whichever of the two the sort put
        // first.
        toPlace.insert (position ("naming") + 1, moved);
    }

    for (const auto* block : toPlace)
        placeBlockInColumn (columns, chooseColumn (columns, *block), *block, result);

    for (const auto& column : columns)
        result.columnsBottom = std::max (result.columnsBottom, column.y);

    return result;
}

int columnAt (const std::vector<juce::Rectangle<int>>& columnRects, int x)
{
    for (int i = 0; i < (int) columnRects.size(); ++i)
    {
        const auto& r = columnRects[(size_t) i];

        if (r.getX() <= x && x < r.getRight())
            return i;
    }

    return -1;
}

juce::Rectangle<int> dropIndicatorFor (const Result& layout, const juce::String& draggedId, int column, int pointY)
{
    if (column < 0 || column >= layout.getNumColumns())
        return {};

    // top is the nearest panel top below the point, ignoring the dragged block's own panel so the
    // mark shows where it would go among the others; bottom is the lowest panel's bottom, or
    // columnsTop in an empty column.
    int top = -1;
    int bottom = columnsTop;

    for (const auto& placement : layout.placements)
    {
        if (placement.column != column || placement.blockId == draggedId)
            continue;

        if (placement.panel.getY() > pointY && (top < 0 || placement.panel.getY() < top))
            top = placement.panel.getY();

        bottom = std::max (bottom, placement.panel.getBottom());
    }

    // Panels sit 12 px apart, so top - 7 puts the 2 px mark in the middle of the gap above that
    // panel, and bottom + 5 does the same below the last one.
    const auto y = top >= 0 ? top - 7 : bottom + 5;
    return { layout.xs[(size_t) column], y, layout.widths[(size_t) column], 2 };
}

juce::String arrangementAfterDrop (const Result& layout, const juce::String& droppedId, int column, int pointY)
{
    struct Entry
    {
        juce::String id;
        int column;
        int y;
    };

    std::vector<Entry> entries;

    for (const auto& placement : layout.placements)
        if (placement.blockId != droppedId)
            entries.push_back ({ placement.blockId, placement.column, placement.panel.getY() });

    // The dropped block enters at the pointer's y, so sorting by column and y puts it before every
    // panel whose top lies below the point, as dropIndicatorFor shows; ties keep placement order
    // with the dropped block last.
    entries.push_back ({ droppedId, column, pointY });
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& l, const Entry& r)
                      { return l.column != r.column ? l.column < r.column : l.y < r.y; });

    juce::StringArray lines;

    for (const auto& entry : entries)
        lines.add (entry.id + ":" + juce::String (entry.column));

    lines.add ("@columns:" + juce::String (layout.maxColumns));
    return lines.joinIntoString ("\n");
}

std::vector<int> widthsAfterGapMove (const std::vector<int>& startWidths, int index, int x, int columnsLeft)
{
    if (index < 0 || index + 1 >= (int) startWidths.size())
        return {};

    // start is the left edge of column index, so offset is the width the pointer asks of it.
    // Example: widths 500, 600, index 0, columnsLeft 12, x 400 give offset 388, raised to 440,
    // leaving 660; the pair's total never changes.
    auto start = columnsLeft;

    for (int i = 0; i < index; ++i)
        start += startWidths[(size_t) i] + gap;

    const auto pair = startWidths[(size_t) index] + startWidths[(size_t) index + 1];
    const auto offset = x - start;
    int left = 0;

    // Under 880 both columns cannot have 440, so the left one snaps to 440 or to all but 440,
    // depending on which side of 440 the pointer is.
    if (pair - minimumColumnWidth < minimumColumnWidth)
        left = offset < minimumColumnWidth ? minimumColumnWidth : pair - minimumColumnWidth;
    else
        left = juce::jlimit (minimumColumnWidth, pair - minimumColumnWidth, offset);

    auto widths = startWidths;
    widths[(size_t) index] = left;
    widths[(size_t) index + 1] = pair - left;
    return widths;
}

juce::String formatWidthFractions (const std::vector<int>& widths, int totalWidth)
{
    juce::StringArray parts;

    // Shares of totalWidth, with 1 in place of a total below 1; layout divides by their sum, so
    // they need not add up to exactly 1.
    for (auto width : widths)
        parts.add (juce::String ((double) width / (double) std::max (1, totalWidth), 4));

    return parts.joinIntoString (",");
}

} // namespace dunmoor::ui::BlockColumns
