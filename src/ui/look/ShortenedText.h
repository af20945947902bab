#pragma once

#include <juce_graphics/juce_graphics.h>

namespace dunmoor::ui
{

/** Where a text too wide for its room gives way. */
enum class Shortening
{
    atEnd,   // "Renumber the exported st…"
    inMiddle,   // file names: "1M01 Opening Titles…_09_Bass.wav", so that the end that tells files apart stays
    beforeCount, // choices: "2M14 The Long Way…  (10 stems)", a closing count in brackets stays; else at the end
    path,        // folders: "/home/me/Proj…/Deliveries", the last folder's name stays whole while it fits
    namesInMiddle // a sentence that quotes names: "Warning: 'Harb…_01_Strings.wav' was shortened…", a word
                  // wider than half the room keeps its start and end, then the line gives way at its end
};

/** The largest n in 0..count for which test (n) holds, test being true for 0 and, once false,
    false for every larger n: a binary search, so a text's longest part that fits costs a few
    measurements rather than one per character. */
template <typename Test>
int largestPassing (int count, Test&& test)
{
    int low = 0, high = count;
    while (low < high)
    {
        const auto mid = (low + high + 1) / 2;
        if (test (mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

/** The width fitted-text drawing measures for one line: from the left of the first glyph to the
    right of the last, the text trimmed. */
float measureLineWidth (const juce::Font& font, const juce::String& text);

/** The lines fitted-text drawing wraps the text into at that width: each line break starts a
    line, words go on a line while they fit, and a word wider than the room takes a line alone. */
int countWrappedLines (const juce::Font& font, const juce::String& text, float width);

/** Whether any single word of the text is wider than the room (then no wrap can show it whole). */
bool hasWordWiderThan (const juce::Font& font, const juce::String& text, float width);

/** The text with every line wider than the width broken at the spaces before it overflows, for
    a block that draws one line per line break. A word wider than the width (a long file name)
    is broken where it overflows, after its last "_", "-", "." or "/" in the second half of the
    line where it has one, so that none of it is cut off. */
juce::String wrapToWidth (const juce::String& text, const juce::Font& font, int width);

/** The text with every word (a run without white space) that is wider than the room on a line
    of its own shortened in its middle: its start and its end (a closing quote, the punctuation
    after it) stay around "…". Each word shortened goes whole to wholeWords, in order. Line
    breaks and spaces stay as they are. */
juce::String shortenWideWords (const juce::String& text, const juce::Font& font, float width, juce::StringArray& wholeWords);

/**
    The text as it fits a room of that width: whole when it fits, else shortened with "…" where
    the rule says. In the middle, the file name keeps its number and all after it
    ("_09_Percussion High.wav"; without a number, its last two parts: "_Full Mix.wav"; the mark
    of a name taken before goes with them: "_09_Percussion High-2.wav") and as much of its start
    as fits; a room too narrow for that keeps the number and what fits of the end
    ("…_09…ssion High.wav"), and a room narrower still what fits of the end. A path keeps its
    last part and as much of its start as fits, else what fits of its end. Empty when not even
    "…" fits. Leading spaces take their room first.
*/
juce::String shortenToFit (const juce::String& text, const juce::Font& font, float width, Shortening how);

/** The lines (one statement each) as they fit a room of that width and of maxLines lines:
    whole when they wrap into it; else each on one line, shortened at its end, and the last line
    of the room saying how many more there are when they are more than the room's lines. */
juce::String fitLinesToRoom (const juce::StringArray& lines, const juce::Font& font, float width, int maxLines);

/** The character that marks a shortened text. */
constexpr juce::juce_wchar shorteningMark = 0x2026;

} // namespace dunmoor::ui
