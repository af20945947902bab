#include "ui/look/ShortenedText.h"

#include <algorithm>

namespace dunmoor::ui
{

namespace
{
    const juce::String mark = juce::String::charToString (shorteningMark);

    bool fits (const juce::Font& font, const juce::String& text, float width)
    {
        return measureLineWidth (font, text) <= width;
    }

    bool isNameSeparator (juce::juce_wchar c)
    {
        return c == '_' || c == '-' || c == ' ';
    }

    int extensionStart (const juce::String& name)
    {
        const auto extension = name.lastIndexOfChar ('.');
        return extension > 0 ? extension : name.length();
    }

    /** Where the mark begins that a render adds to a name already taken in the folder: "-2" of
        "1M01_01_Violins-2.wav", digits after a "-" right before the extension, with more of the
        name before them. The extension's start when the name has none. */
    int takenNameMarkStart (const juce::String& name)
    {
        const auto end = extensionStart (name);
        auto first = end;

        while (first > 0 && juce::CharacterFunctions::isDigit (name[first - 1]))
            --first;

        return first < end && first > 1 && name[first - 1] == '-' ? first - 1 : end;
    }

    /** The run of digits that numbers a name among its siblings, looked for before end. */
    juce::Range<int> numberBefore (const juce::String& name, int end)
    {
        juce::Range<int> afterSpace;

        for (auto last = end - 1; last > 0; --last)
        {
            if (! juce::CharacterFunctions::isDigit (name[last]) || (last + 1 < end && ! isNameSeparator (name[last + 1])))
                continue;

            auto first = last;
            while (first > 0 && juce::CharacterFunctions::isDigit (name[first - 1]))
                --first;

            if (first > 1 && isNameSeparator (name[first - 1]))
            {
                if (name[first - 1] != ' ')
                    return { first - 1, last + 1 };

                if (afterSpace.isEmpty())
                    afterSpace = { first - 1, last + 1 };
            }

            last = first;
        }

        return afterSpace;
    }

    /** The part of a file name that numbers it among its siblings: a run of digits that stands
        between separators (or before the extension), with the separator before it ("_09" of
        "1M01 Opening Titles_09_Violins 1.wav"). The last one after a "_" or "-" is taken, as
        words within a part are joined by spaces ("Violins 1"); else the last one after a space.
        A mark of a name taken before ("-2") is no such number while the name has another. The
        range is empty when there is none. */
    juce::Range<int> numberPart (const juce::String& name)
    {
        if (const auto number = numberBefore (name, takenNameMarkStart (name)); ! number.isEmpty())
            return number;

        return numberBefore (name, extensionStart (name));
    }

    /** Where the end that tells file names apart begins: the separator before its number
        ("_09_Percussion High.wav"), else the second-to-last "_", "-" or space before the
        extension ("_Full Mix.wav"), else the last, else the extension. A mark of a name taken
        before ("-2") goes with the end and counts for neither: after two renders into one
        folder every row read "…-2.wav", the stems' names given way. */
    int distinguishingEndStart (const juce::String& name)
    {
        const auto end = takenNameMarkStart (name);

        if (const auto number = numberBefore (name, end); ! number.isEmpty())
            return number.getStart();

        int last = -1, secondLast = -1;
        for (int i = 1; i < end; ++i)
        {
            if (isNameSeparator (name[i]))
            {
                secondLast = last;
                last = i;
            }
        }

        if (secondLast > 0)
            return secondLast;
        if (last > 0)
            return last;
        return end;
    }

    juce::String shortenEnd (const juce::String& text, const juce::Font& font, float width)
    {
        const auto keep = largestPassing (text.length(), [&] (int n) { return fits (font, text.substring (0, n).trimEnd() + mark, width); });
        const auto result = text.substring (0, keep).trimEnd() + mark;
        return fits (font, result, width) ? result : juce::String();
    }

    /** "…" and as much of the end of the text as fits. */
    juce::String keepEnd (const juce::String& text, const juce::Font& font, float width)
    {
        const auto keep = largestPassing (text.length(), [&] (int n) { return fits (font, mark + text.substring (text.length() - n), width); });
        const auto result = mark + text.substring (text.length() - keep);
        return fits (font, result, width) ? result : juce::String();
    }

    /** A number and the end of the name after it, the middle between them given way:
        "…_09…ssion High.wav". Empty when not even the extension fits after the number. */
    juce::String keepNumberAndEnd (const juce::String& text, juce::Range<int> number, const juce::Font& font, float width)
    {
        const auto shownNumber = mark + text.substring (number.getStart(), number.getEnd()) + mark;
        const auto rest = text.substring (number.getEnd());
        const auto minimum = rest.length() - extensionStart (rest);

        if (! fits (font, shownNumber + rest.substring (rest.length() - minimum), width))
            return {};

        const auto keep = largestPassing (rest.length(), [&] (int n) { return n <= minimum || fits (font, shownNumber + rest.substring (rest.length() - n), width); });
        return shownNumber + rest.substring (rest.length() - keep);
    }

    juce::String shortenMiddle (const juce::String& text, const juce::Font& font, float width)
    {
        const auto tail = text.substring (distinguishingEndStart (text));

        if (! fits (font, mark + tail, width))
        {
            if (const auto number = numberPart (text); ! number.isEmpty())
                if (auto kept = keepNumberAndEnd (text, number, font, width); kept.isNotEmpty())
                    return kept;

            return keepEnd (text, font, width);
        }

        const auto headLength = text.length() - tail.length();
        const auto keep = largestPassing (headLength, [&] (int n) { return fits (font, text.substring (0, n).trimEnd() + mark + tail, width); });
        return text.substring (0, keep).trimEnd() + mark + tail;
    }

    juce::String shortenPath (const juce::String& text, const juce::Font& font, float width)
    {
        const auto separator = std::max (text.lastIndexOfChar ('/'), text.lastIndexOfChar ('\\'));
        const auto tail = text.substring (std::max (0, separator));

        if (separator <= 0 || ! fits (font, mark + tail, width))
            return keepEnd (text, font, width);

        const auto keep = largestPassing (separator, [&] (int n) { return fits (font, text.substring (0, n) + mark + tail, width); });
        return text.substring (0, keep) + mark + tail;
    }

    /** Where a closing count in brackets begins ("  (10 stems)"), or -1 when the text has none. */
    int closingCountStart (const juce::String& text)
    {
        if (! text.trimEnd().endsWithChar (')'))
            return -1;

        const auto open = text.lastIndexOfChar ('(');
        if (open <= 0 || ! juce::CharacterFunctions::isDigit (text[open + 1]))
            return -1;

        auto start = open;
        while (start > 0 && text[start - 1] == ' ')
            --start;

        return start > 0 ? start : -1;
    }

    juce::String shortenBeforeCount (const juce::String& text, const juce::Font& font, float width)
    {
        const auto start = closingCountStart (text);
        if (start < 0)
            return shortenEnd (text, font, width);

        const auto count = text.substring (start);
        const auto keep = largestPassing (start, [&] (int n) { return n == 0 || fits (font, text.substring (0, n).trimEnd() + mark + count, width); });

        // Without a word of the name before it the count says nothing; then the name's start wins.
        if (keep == 0)
            return shortenEnd (text, font, width);

        return text.substring (0, keep).trimEnd() + mark + count;
    }
} // namespace

int countWrappedLines (const juce::Font& font, const juce::String& text, float width)
{
    int lines = 0;

    for (const auto& paragraph : juce::StringArray::fromLines (text))
    {
        juce::String line;
        ++lines;

        for (const auto& word : juce::StringArray::fromTokens (paragraph, " ", ""))
        {
            if (word.isEmpty())
                continue;

            const auto candidate = line.isEmpty() ? word : line + " " + word;
            if (line.isNotEmpty() && measureLineWidth (font, candidate) > width)
            {
                ++lines;
                line = word;
            }
            else
            {
                line = candidate;
            }
        }
    }

    return std::max (1, lines);
}

bool hasWordWiderThan (const juce::Font& font, const juce::String& text, float width)
{
    for (const auto& word : juce::StringArray::fromTokens (text, " \r\n", ""))
        if (word.isNotEmpty() && measureLineWidth (font, word) > width)
            return true;

    return false;
}

float measureLineWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text.trim(), 0.0f, 0.0f);

    if (glyphs.getNumGlyphs() == 0)
        return 0.0f;

    return glyphs.getGlyph (glyphs.getNumGlyphs() - 1).getRight() - glyphs.getGlyph (0).getLeft();
}

namespace
{
    /** Moves the starts of a word too wide for the width to lines of their own, each as much as
        fits, ending after a separator of a name where one is in its second half; the rest of
        the word is left for the line that follows. */
    juce::String breakWideWord (juce::String word, const juce::Font& font, int width, juce::StringArray& out)
    {
        while (font.getStringWidthFloat (word) > (float) width)
        {
            auto keep = std::max (1, largestPassing (word.length(), [&] (int n) { return font.getStringWidthFloat (word.substring (0, n)) <= (float) width; }));

            for (int i = keep; i > keep / 2; --i)
            {
                if (juce::String ("_-./").containsChar (word[i - 1]))
                {
                    keep = i;
                    break;
                }
            }

            out.add (word.substring (0, keep));
            word = word.substring (keep);
        }

        return word;
    }
} // namespace

juce::String shortenWideWords (const juce::String& text, const juce::Font& font, float width, juce::StringArray& wholeWords)
{
    juce::String result, word;
    const juce::String mark (juce::String::charToString (shorteningMark));

    const auto endWord = [&]
    {
        if (font.getStringWidthFloat (word) > width)
        {
            wholeWords.add (word);
            const auto length = word.length();
            const auto cut = [&] (int kept) { return word.substring (0, (kept + 1) / 2) + mark + word.substring (length - kept / 2); };
            word = cut (largestPassing (length - 1, [&] (int kept) { return font.getStringWidthFloat (cut (kept)) <= width; }));
        }

        result << word;
        word.clear();
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (juce::CharacterFunctions::isWhitespace (c))
        {
            endWord();
            result << juce::String::charToString (c);
        }
        else
        {
            word << juce::String::charToString (c);
        }
    }

    endWord();
    return result;
}

juce::String wrapToWidth (const juce::String& text, const juce::Font& font, int width)
{
    juce::StringArray out;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (width <= 0 || font.getStringWidthFloat (line) <= (float) width)
        {
            out.add (line);
            continue;
        }

        juce::String current;

        for (const auto& word : juce::StringArray::fromTokens (line, " ", {}))
        {
            const auto candidate = current.isEmpty() ? word : current + " " + word;

            if (font.getStringWidthFloat (candidate) > (float) width)
            {
                if (current.isNotEmpty())
                    out.add (current);

                current = breakWideWord (word, font, width, out);
            }
            else
            {
                current = candidate;
            }
        }

        out.add (current);
    }

    return out.joinIntoString ("\n");
}

juce::String shortenToFit (const juce::String& text, const juce::Font& font, float width, Shortening how)
{
    // Leading spaces (an indented note) are drawn but not measured: the words fit the room those
    // leave, or the end of the text would run past its place.
    if (const auto indent = text.length() - text.trimStart().length(); indent > 0)
        width -= font.getStringWidthFloat (text.substring (0, indent));

    if (fits (font, text, width))
        return text;

    switch (how)
    {
        case Shortening::inMiddle:    return shortenMiddle (text, font, width);
        case Shortening::beforeCount: return shortenBeforeCount (text, font, width);
        case Shortening::path:        return shortenPath (text, font, width);
        case Shortening::atEnd:       break;

        case Shortening::namesInMiddle:
        {
            // Lines that differ only in the end of the name they quote are told apart.
            juce::StringArray whole;
            const auto names = shortenWideWords (text, font, width / 2.0f, whole);
            return fits (font, names, width) ? names : shortenEnd (names, font, width);
        }
    }

    return shortenEnd (text, font, width);
}

juce::String fitLinesToRoom (const juce::StringArray& lines, const juce::Font& font, float width, int maxLines)
{
    int wrapped = 0;

    for (const auto& line : lines)
        wrapped += countWrappedLines (font, line, width);

    if (wrapped <= maxLines)
        return lines.joinIntoString ("\n");

    const auto room = std::max (1, maxLines);
    const auto kept = lines.size() <= room ? lines.size() : room - 1;
    juce::StringArray shown;

    for (int i = 0; i < kept; ++i)
        shown.add (shortenToFit (lines[i], font, width, Shortening::atEnd));

    if (kept < lines.size())
        shown.add (shortenToFit ("And " + juce::String (lines.size() - kept) + " more", font, width, Shortening::atEnd));

    return shown.joinIntoString ("\n");
}

} // namespace dunmoor::ui
