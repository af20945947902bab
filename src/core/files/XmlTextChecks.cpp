#include "XmlTextChecks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace dunmoor
{

namespace
{
    // An upper bound on the parser's depth: every open tag counts, outside comments,
    // character data, processing instructions and declarations, and quoted attribute values
    // can't close or self-close one; a close tag counts back down, never below 0.
    int xmlNestingDepth (const unsigned char* text, int size)
    {
        const auto skipPast = [&] (int from, const char* end)
        {
            const auto length = (int) std::strlen (end);
            const auto* at = std::search (text + from, text + size, end, end + length);
            return at == text + size ? size : (int) (at - text) + length;
        };

        const auto startsWith = [&] (int at, const char* prefix)
        {
            const auto length = (int) std::strlen (prefix);
            return at + length <= size && std::memcmp (text + at, prefix, (size_t) length) == 0;
        };

        int depth = 0;
        int deepest = 0;

        for (int i = 0; i < size;)
        {
            if (text[i] != '<')
                ++i;
            else if (startsWith (i, "<!--"))
                i = skipPast (i + 4, "-->");
            else if (startsWith (i, "<![CDATA["))
                i = skipPast (i + 9, "]]>");
            else if (startsWith (i, "<?"))
                i = skipPast (i + 2, "?>");
            else if (startsWith (i, "<!"))
                i = skipPast (i + 2, ">");
            else if (startsWith (i, "</"))
            {
                depth = std::max (0, depth - 1);
                i = skipPast (i + 2, ">");
            }
            else
            {
                int j = i + 1;

                for (unsigned char quote = 0; j < size && (quote != 0 || text[j] != '>'); ++j)
                    if (quote != 0 ? text[j] == quote : (text[j] == '"' || text[j] == '\''))
                        quote = quote != 0 ? 0 : text[j];

                if (text[j - 1] != '/')
                    deepest = std::max (deepest, ++depth);

                i = j + 1;
            }
        }

        return deepest;
    }

    // Before text, the framework's parser steps over white space, comments and processing
    // instructions to see what comes; when that is text, it goes back to read the text from
    // where it was, stops at the instruction again and loops for ever (<a><?b?>c</a>). Any
    // instruction followed by text is found, wherever it stands: after an error the parser
    // may read an attribute's or a comment's bytes as text too. Each search is a lookup in
    // the sorted ends, and no stretch after a comment is walked twice, so the work is
    // bounded by the text's length.
    bool hasTextAfterInstruction (const unsigned char* text, int size)
    {
        const auto startsWith = [&] (int at, const char* prefix)
        {
            const auto length = (int) std::strlen (prefix);
            return at + length <= size && std::memcmp (text + at, prefix, (size_t) length) == 0;
        };

        std::vector<int> instructionEnds, commentEnds;

        for (int i = 0; i < size; ++i)
        {
            if (startsWith (i, "?>"))
                instructionEnds.push_back (i + 2);
            else if (startsWith (i, "-->"))
                commentEnds.push_back (i + 3);
        }

        // The end of the first closing mark that starts at from or later; -1 for none.
        const auto firstEnd = [] (const std::vector<int>& ends, int from, int markLength)
        {
            const auto it = std::lower_bound (ends.begin(), ends.end(), from + markLength);
            return it == ends.end() ? -1 : *it;
        };

        std::vector<bool> walkedOnFrom ((size_t) size + 1);
        int lastEnd = -1;

        for (int i = 0; i + 1 < size; ++i)
        {
            if (text[i] != '<' || text[i + 1] != '?')
                continue;

            const auto end = firstEnd (instructionEnds, i + 2, 2);

            if (end < 0)
                return false; // no instruction from here on ends: the parser runs out of text

            if (end == lastEnd)
                continue;

            lastEnd = end;

            for (int at = end;;)
            {
                while (at < size && (text[at] == ' ' || (text[at] >= 9 && text[at] <= 13)))
                    ++at;

                if (at == size)
                    break;

                if (text[at] != '<')
                    return true;

                if (! startsWith (at, "<!--"))
                    break; // a tag, or an instruction that is looked at in its turn

                at = firstEnd (commentEnds, at + 4, 3);

                if (at < 0 || walkedOnFrom[(size_t) at])
                    break;

                walkedOnFrom[(size_t) at] = true;
            }
        }

        return false;
    }
} // namespace

XmlTextHazard findXmlTextHazard (const unsigned char* text, int size)
{
    const char* declaration = "<!entity";
    const auto* entity = std::search (text, text + size, declaration, declaration + 8,
                                      [] (unsigned char a, char b) { return std::tolower (a) == b; });

    if (entity != text + size)
        return XmlTextHazard::declaresEntities;

    if (xmlNestingDepth (text, size) > maxXmlDepth)
        return XmlTextHazard::nestsTooDeep;

    if (hasTextAfterInstruction (text, size))
        return XmlTextHazard::textAfterInstruction;

    return XmlTextHazard::none;
}

} // namespace dunmoor
