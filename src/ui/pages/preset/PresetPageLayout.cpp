/*
 * Turns the page's size and the stem buttons' natural widths into a rectangle for every control,
 * carving each column from the top with removeFromTop and fixed gaps. compute fills a fresh layout
 * in three passes: the left column (project rows, then the library), the middle stem panel and the
 * right editor. StemButtonRow::fit decides the button row's widths and whether it wraps, and
 * compute then places the buttons by those widths. compute leaves stemList equal to listArea;
 * placeTickScrollBar can be called afterwards to carve the scroll bar out of it.
 */
#include "PresetPageLayout.h"

namespace dunmoor::ui
{

namespace
{
    using Rect = juce::Rectangle<int>;

    /** A rectangle whose width and height never go below zero. */
    Rect box (int x, int y, int w, int h)
    {
        // Negative sizes arise when the page is smaller than the fixed insets: with L = 10, L - 24
        // gives -14, which becomes 0.
        return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
    }

    /** A label of labelWidth, a 5 px gap and the field with the rest of the row. */
    void splitRow (Rect row, int labelWidth, Rect& label, Rect& field)
    {
        // removeFromLeft takes no more than the row has, so a row narrower than labelWidth gives
        // the label all of it and leaves the field empty.
        label = row.removeFromLeft (labelWidth);
        row.removeFromLeft (5);
        field = row;
    }

    /** A section of the editor: inside a 12 px inset, a 22 px caption, 5 px, the field. */
    void splitSection (Rect section, Rect& label, Rect& field)
    {
        auto inner = section.reduced (12);
        label = inner.removeFromTop (22);
        inner.removeFromTop (5);
        field = inner;
    }
} // namespace

StemButtonRow StemButtonRow::fit (int rowWidth, const std::array<int, 5>& textButtonWidths, int hintWidth)
{
    StemButtonRow row;

    // Negative natural widths are clamped to zero before they are summed.
    for (size_t i = 0; i < 5; ++i)
        row.widths[i] = juce::jmax (0, textButtonWidths[i]);

    row.widths[5] = PresetPageLayout::arrowButtonWidth;
    row.widths[6] = PresetPageLayout::arrowButtonWidth;

    int sum = 0;

    for (auto w : row.widths)
        sum += w;

    // Seven buttons have six 5 px gaps, and the hint starts 12 px after the last arrow, which
    // makes the 42 px. With buttons summing to 400 and a 100 px hint, the row needs at least 542
    // px.
    row.hintVisible = rowWidth >= sum + hintWidth + 42;
    // The row wraps only when the hint is hidden and the row, less the 30 px of gaps, cannot hold
    // the buttons. With a sum of 400, a row of 430 or wider stays on one line without the hint,
    // and 429 wraps.
    row.twoLines = ! row.hintVisible && rowWidth - 30 < sum;

    // A line too narrow for its buttons at their widths shrinks them in proportion.
    const auto fitLine = [&row, rowWidth] (size_t first, size_t end)
    {
        int lineSum = 0;

        for (auto i = first; i < end; ++i)
            lineSum += row.widths[i];

        // Room is the row less the gaps between this line's buttons: 10 px for the three on the
        // first line, 15 px for the four on the second.
        const auto room = rowWidth - 5 * (int) (end - first - 1);

        // The lineSum check avoids dividing by zero, and integer division rounds down, so the
        // shrunk widths may sum slightly under room. With room 90 and widths 60, 60 and 60, each
        // becomes 30.
        if (room < lineSum && lineSum > 0)
            for (auto i = first; i < end; ++i)
                row.widths[i] = juce::jmax (0, room * row.widths[i] / lineSum);
    };

    if (row.twoLines)
    {
        fitLine (0, firstLineCount);
        // The second line holds indices 3 to 6: both delete buttons and the two arrows.
        fitLine (firstLineCount, row.widths.size());
    }

    return row;
}

PresetPageLayout PresetPageLayout::compute (const Inputs& in)
{
    PresetPageLayout l;
    const int W = juce::jmax (0, in.width);
    const int H = juce::jmax (0, in.height);

    //==============================================================================
    const int L = juce::jmin (W, leftColumnWidth);
    l.leftWidth = L;
    // The left column is inset 12 px on each side, 18 px from the top and 12 px from the bottom.
    auto left = box (12, 18, L - 24, H - 12 - 18);

    l.projectHeading = left.removeFromTop (26);
    left.removeFromTop (5);

    for (size_t i = 0; i < 5; ++i)
    {
        // Five project rows, each 30 px tall with an 80 px label and a 5 px gap below it.
        splitRow (left.removeFromTop (30), 80, l.rowLabels[i], l.rowFields[i]);
        left.removeFromTop (5);
    }

    // The version is a short text; a full-width field would suggest room for a sentence.
    l.rowFields[3] = l.rowFields[3].withWidth (juce::jmin (l.rowFields[3].getWidth(), 90));

    // The keywords row puts the plural toggle where a text field would go.
    splitRow (left.removeFromTop (30), 80, l.keywordsLabel, l.pluralToggle);
    left.removeFromTop (5);

    left.removeFromTop (12);
    // The separator sits in the middle of a 24 px gap; the project panel ends at it and the
    // library panel starts at it.
    l.separatorY = left.getY();
    left.removeFromTop (12);

    l.projectPanel = box (0, 12, L, l.separatorY - 12);
    l.libraryPanel = box (0, l.separatorY, L, H - l.separatorY);

    l.libraryHeading = left.removeFromTop (26);
    // The heading's width caps the trim, so the notes area is empty rather than inverted when the
    // column is narrow.
    l.libraryNotes = l.libraryHeading.withTrimmedLeft (juce::jmin (l.libraryHeading.getWidth(), libraryHeadingTextWidth));
    left.removeFromTop (5);

    const int rest = left.getHeight();
    // The list gets all but 131 px of what is left, but at least 120 px, and never more than is
    // left. For example, 400 gives 269, 200 gives 120 and 100 gives 100.
    l.libraryList = left.removeFromTop (juce::jmin (rest, juce::jmax (120, rest - 131)));
    left.removeFromTop (5);

    l.statusLabel = left.removeFromTop (20);
    left.removeFromTop (5);

    for (size_t r = 0; r < 3; ++r)
    {
        auto row = left.removeFromTop (30);
        // Three buttons share the row less two 5 px gaps, and the third takes the remainder of the
        // integer division. With a 317 px row the widths are 102, 102 and 103.
        const int w = (row.getWidth() - 10) / 3;
        l.libraryButtons[r * 3] = row.removeFromLeft (w);
        row.removeFromLeft (5);
        l.libraryButtons[r * 3 + 1] = row.removeFromLeft (w);
        row.removeFromLeft (5);
        l.libraryButtons[r * 3 + 2] = row;
        left.removeFromTop (5);
    }

    //==============================================================================
    const int R = W - L;
    const int Ri = juce::jmax (0, R - 24);
    // The editor is a third of the right area, held between 270 and 320 px and never wider than
    // that area. For example, Ri 900 gives 300, 600 gives 270 and 200 gives 200.
    const int E = juce::jmin (Ri, juce::jlimit (270, 320, Ri / 3));
    // Right-aligns the editor inside the right area's 12 px inset.
    const int E0 = L + 12 + Ri - E;
    l.editorX = E0;
    l.editorWidth = E;

    l.auditionStrip = box (E0, 18, E, 26);
    // The editor panel runs from 12 px left of the editor to the page's right edge.
    l.editorPanel = box (E0 - 12, 12, W - (E0 - 12), H - 12);
    // The stem panel fills the space between the left column and the editor, with a 12 px gap on
    // each side.
    l.stemPanel = box (L + 12, 12, Ri - E - 24, H - 24);

    // The stem content sits a further 12 px inside the stem panel, starting at y 16.
    auto content = box (L + 24, 16, Ri - E - 48, H - 24 - 16);
    const auto stemContent = content;

    {
        auto top = content.removeFromTop (30);
        l.cueLabel = top.removeFromLeft (34);
        top.removeFromLeft (6);
        // The cue choice takes at most half of what is left of the row, and no more than 230 px.
        l.cueChoice = top.removeFromLeft (juce::jmin (top.getWidth() / 2, 230));
        top.removeFromLeft (5);
        l.addMixButton = top.removeFromLeft (juce::jmin (top.getWidth(), 160));
        content.removeFromTop (12);
    }

    // fit measures the same content width that the buttons are placed in below.
    const auto fitted = StemButtonRow::fit (content.getWidth(), in.textButtonWidths, in.hintWidth);
    l.hintVisible = fitted.hintVisible;

    // Two lines take 65 px: 30 for each line and 5 between them.
    auto bottom = content.removeFromBottom (fitted.twoLines ? 65 : 30);
    content.removeFromBottom (6);
    auto line = bottom.removeFromTop (30);

    for (size_t i = 0; i < 7; ++i)
    {
        // The second line is taken from the bottom of the 65 px block, which leaves the 5 px gap
        // between the two lines.
        if (fitted.twoLines && i == StemButtonRow::firstLineCount)
            line = bottom.removeFromBottom (30);

        l.stemButtons[i] = line.removeFromLeft (fitted.widths[i]);
        line.removeFromLeft (5);
    }

    // The hint sits 12 px right of the last arrow, on that arrow's line; it is an empty rectangle
    // when hidden.
    l.hint = l.hintVisible ? box (l.stemButtons[6].getRight() + 12, l.stemButtons[6].getY(), in.hintWidth, 30) : Rect();

    l.mixHeader = content.removeFromTop (28);
    l.listArea = content;
    // stemList starts as the whole list area; placeTickScrollBar may shrink it later.
    l.stemList = content;

    // The mix panel runs from the content's top to the mix header's bottom; the list panel runs
    // from the list area down to the content's bottom, which includes the button row.
    l.mixPanel = Rect::leftTopRightBottom (stemContent.getX(), stemContent.getY(), stemContent.getRight(), l.mixHeader.getBottom());
    l.listPanel = Rect::leftTopRightBottom (stemContent.getX(), l.listArea.getY(), stemContent.getRight(), stemContent.getBottom());

    //==============================================================================
    auto editor = box (E0, 18 + 26 + 5, E, H - 12 - (18 + 26 + 5));

    for (size_t i = 0; i < 3; ++i)
    {
        // The label width is capped at the editor's width, so a narrow editor leaves its fields
        // empty before the labels overflow.
        splitRow (editor.removeFromTop (30), juce::jmin (130, E), l.editorLabels[i], l.editorFields[i]);
        editor.removeFromTop (5);
    }

    {
        Rect sliderRow;
        splitRow (editor.removeFromTop (26), 130, l.editorLabels[3], sliderRow);
        // The priority slider has a fixed 111 px width, whatever the editor's width.
        l.prioritySlider = sliderRow.removeFromLeft (111);
        editor.removeFromTop (5);
    }

    {
        auto colourRow = editor.removeFromTop (30);
        l.colourButton = colourRow.removeFromLeft (110);
        l.editorNote = colourRow.withTrimmedLeft (10);
        editor.removeFromTop (12);
    }

    const int A = editor.getHeight();
    const int q = juce::jmax (54, A / 4);
    // q is a quarter of the remaining height but at least 54. The rules section gets A - q - 63,
    // at least 151 and at most A, and exclusions get q + 51; with the 12 px gap they fill A
    // exactly. For example, A = 400 gives 237 + 12 + 151.
    const auto rules = editor.removeFromTop (juce::jmin (A, juce::jmax (151, A - q - 63)));
    l.sectionPanels.push_back (rules);
    splitSection (rules, l.rulesLabel, l.rulesField);
    editor.removeFromTop (12);

    // When the rules section was clamped, this takes only what is left, because removeFromTop
    // never goes past the remaining area.
    const auto exclusions = editor.removeFromTop (q + 51);
    l.sectionPanels.push_back (exclusions);
    splitSection (exclusions, l.exclusionsLabel, l.exclusionsField);

    return l;
}

void PresetPageLayout::placeTickScrollBar (bool visible)
{
    // Starts again from listArea on each call, so repeated calls never shrink the list more than
    // once.
    stemList = listArea;
    tickScrollBar = {};

    if (! visible)
        return;

    // The scroll bar takes the bottom 10 px, and the 3 px above it separate it from the list.
    tickScrollBar = stemList.removeFromBottom (10);
    stemList.removeFromBottom (3);
}

} // namespace dunmoor::ui
