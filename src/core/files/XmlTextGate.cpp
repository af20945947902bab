#include "XmlTextGate.h"

#include "FolderListing.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

namespace dunmoor
{

bool isXmlCharacter (juce::uint32 c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

namespace
{
    // What a character reference may name: any character but none, a surrogate half or one past
    // the last. XML allows fewer, but the framework's writer keeps a control character, or any
    // character outside ASCII, as a reference, and its parser reads such references back: a
    // settings file it wrote with "&#1;" in a file's name must still read.
    bool isReferableCharacter (juce::uint32 c) noexcept
    {
        return c != 0 && (c < 0xd800 || c > 0xdfff) && c <= 0x10ffff;
    }

    bool isNameStartChar (juce::uint32 c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'
            || (c >= 0xc0 && c <= 0xd6) || (c >= 0xd8 && c <= 0xf6) || (c >= 0xf8 && c <= 0x2ff)
            || (c >= 0x370 && c <= 0x37d) || (c >= 0x37f && c <= 0x1fff) || (c >= 0x200c && c <= 0x200d)
            || (c >= 0x2070 && c <= 0x218f) || (c >= 0x2c00 && c <= 0x2fef) || (c >= 0x3001 && c <= 0xd7ff)
            || (c >= 0xf900 && c <= 0xfdcf) || (c >= 0xfdf0 && c <= 0xfffd) || (c >= 0x10000 && c <= 0xeffff);
    }

    bool isNameChar (juce::uint32 c) noexcept
    {
        return isNameStartChar (c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xb7
            || (c >= 0x300 && c <= 0x36f) || (c >= 0x203f && c <= 0x2040);
    }

    // The framework's parser builds an attribute's value by appending each piece between
    // references to it, and each append walks and copies the value so far: a megabyte value of
    // references takes most of a second. The sum over values of references times bytes bounds
    // that work (a text at the bound parses in a few hundredths of a second; settings and real
    // metadata stay thousands of times below it).
    constexpr juce::uint64 maxReferenceWork = 1 << 28;

    bool isSpace (unsigned char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    /** The code point at p, in text already known to be valid UTF-8, and its length in bytes. */
    juce::uint32 decode (const unsigned char* p, size_t& length) noexcept
    {
        if (p[0] < 0x80)
        {
            length = 1;
            return p[0];
        }

        length = p[0] >= 0xf0 ? 4 : p[0] >= 0xe0 ? 3 : 2;
        juce::uint32 c = p[0] & (0x7fu >> length);

        for (size_t i = 1; i < length; ++i)
            c = (c << 6) | (p[i] & 0x3fu);

        return c;
    }

    // One pass over the text by the grammar it accepts, in a loop with a stack of the open
    // elements rather than by recursion. Every structural character is ASCII and the text is
    // valid UTF-8 by the time it runs, so it moves byte by byte and decodes only inside names.
    class Scanner
    {
    public:
        Scanner (const unsigned char* textToScan, size_t sizeOfText) : text (textToScan), size (sizeOfText) {}

        XmlTextScan scan()
        {
            if (! isWellFormedBytes (reinterpret_cast<const char*> (text), size))
                return refuse ("is not valid UTF-8 text");

            for (size_t i = 0, length = 0; i < size; i += length)
                if (! isXmlCharacter (decode (text + i, length)))
                    return malformed (i, "a character XML does not allow");

            at = byteOrderMarkLength (text, size);

            // Recorders and editors often put a line break or an indent before the declaration;
            // the framework's parser steps over white space there as it does after the root.
            skipSpace();

            if (startsWith ("<?xml") && at + 5 < size && isSpace (text[at + 5]) && ! declaration())
                return result;

            if (! misc())
                return result;

            if (startsWith ("<!DOCTYPE"))
                return refuse ("holds a document type declaration");

            if (at == size || text[at] != '<')
                return malformed (at, "no root element");

            if (! elements() || ! misc())
                return result;

            if (at < size)
                return malformed (at, "more after the root element");

            result.ok = true;
            return result;
        }

    private:
        bool startsWith (const char* prefix) const noexcept
        {
            const auto length = std::strlen (prefix);
            return at + length <= size && std::memcmp (text + at, prefix, length) == 0;
        }

        XmlTextScan refuse (const juce::String& problem)
        {
            result.ok = false;
            result.problem = problem;
            return result;
        }

        XmlTextScan malformed (size_t where, const juce::String& what)
        {
            return refuse ("is not well-formed XML (byte " + juce::String ((juce::int64) where) + ": " + what + ")");
        }

        bool fail (const juce::String& what)
        {
            malformed (at, what);
            return false;
        }

        bool skipSpace() noexcept
        {
            const auto from = at;

            while (at < size && isSpace (text[at]))
                ++at;

            return at > from;
        }

        /** Steps over a name; false when none starts here. */
        bool name()
        {
            size_t length = 0;

            if (at == size || ! isNameStartChar (decode (text + at, length)))
                return false;

            for (at += length; at < size && isNameChar (decode (text + at, length)); at += length)
            {
            }

            return true;
        }

        /** Steps past the first end mark from here on; false when the text has none. */
        bool skipPast (const char* end)
        {
            const std::string_view rest (reinterpret_cast<const char*> (text) + at, size - at);
            const auto found = rest.find (end);

            if (found == std::string_view::npos)
                return false;

            at += found + std::strlen (end);
            return true;
        }

        bool expect (char c, const char* what)
        {
            if (at == size || text[at] != (unsigned char) c)
                return fail (what);

            ++at;
            return true;
        }

        // S? '=' S? and the quote that opens a value, which is the one that closes it.
        bool equalsAndQuote (const char* withoutEquals, const char* withoutQuote, unsigned char& quote)
        {
            skipSpace();

            if (! expect ('=', withoutEquals))
                return false;

            skipSpace();

            if (at == size || (text[at] != '"' && text[at] != '\''))
                return fail (withoutQuote);

            quote = text[at++];
            return true;
        }

        // The quoted value of one of the declaration's fields.
        bool declarationValue (const char* field, std::string_view& value)
        {
            unsigned char quote = 0;

            if (! equalsAndQuote ("an XML declaration it cannot read", "an XML declaration it cannot read", quote))
                return false;

            const auto start = at;

            while (at < size && text[at] != quote && text[at] != '?' && text[at] != '<')
                ++at;

            if (at == size || text[at] != quote)
                return fail (juce::String ("an unfinished ") + field + " in the XML declaration");

            value = std::string_view (reinterpret_cast<const char*> (text) + start, at - start);
            ++at;
            return true;
        }

        // '<?xml' version, then encoding and standalone when there, and '?>'.
        bool declaration()
        {
            at += 5;
            std::string_view value;
            skipSpace();

            if (! startsWith ("version"))
                return fail ("an XML declaration without its version");

            at += 7;

            if (! declarationValue ("version", value))
                return false;

            const auto digits = value.size() > 2 ? value.substr (2) : std::string_view();

            if (value.substr (0, 2) != "1." || digits.empty() || digits.find_first_not_of ("0123456789") != std::string_view::npos)
                return fail ("an XML version other than 1.x");

            bool spaced = skipSpace();

            if (spaced && startsWith ("encoding"))
            {
                at += 8;

                if (! declarationValue ("encoding", value))
                    return false;

                const auto isEncodingChar = [] (char c) { return std::isalnum ((unsigned char) c) || c == '.' || c == '_' || c == '-'; };

                if (value.empty() || ! std::isalpha ((unsigned char) value[0]) || ! std::all_of (value.begin(), value.end(), isEncodingChar))
                    return fail ("an encoding name XML does not allow");

                spaced = skipSpace();
            }

            if (spaced && startsWith ("standalone"))
            {
                at += 10;

                if (! declarationValue ("standalone", value))
                    return false;

                if (value != "yes" && value != "no")
                    return fail ("a standalone value other than yes or no");

                skipSpace();
            }

            if (! startsWith ("?>"))
                return fail ("an XML declaration it cannot read");

            at += 2;
            return true;
        }

        bool comment()
        {
            at += 4;

            if (! skipPast ("--") || at == size)
                return fail ("a comment that does not end");

            if (text[at] != '>')
            {
                at -= 2;
                return fail ("two hyphens inside a comment");
            }

            ++at;
            return true;
        }

        bool instruction()
        {
            at += 2;
            const auto target = at;

            if (! name())
                return fail ("a processing instruction without a target");

            if (at - target == 3 && juce::String (reinterpret_cast<const char*> (text) + target, 3).equalsIgnoreCase ("xml"))
                return fail ("an XML declaration that is not at the start");

            if (startsWith ("?>"))
            {
                at += 2;
                return true;
            }

            if (! skipSpace())
                return fail ("a processing instruction it cannot read");

            return skipPast ("?>") || fail ("a processing instruction that does not end");
        }

        // White space, comments and processing instructions before and after the root element.
        bool misc()
        {
            for (;;)
            {
                skipSpace();

                if (startsWith ("<!--"))
                {
                    if (! comment())
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! instruction())
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        // '&' and what follows: one of the five predefined entities, or a character reference
        // of at most as many digits as the framework's parser reads.
        bool reference()
        {
            const auto start = at++;

            if (at < size && text[at] == '#')
            {
                const bool hex = ++at < size && text[at] == 'x';
                at += hex ? 1 : 0;
                const auto digitsStart = at;
                juce::uint32 value = 0;

                for (; at < size; ++at)
                {
                    const auto digit = juce::CharacterFunctions::getHexDigitValue (text[at]);

                    if (digit < 0 || (! hex && digit > 9))
                        break;

                    value = std::min<juce::uint32> (value * (hex ? 16 : 10) + (juce::uint32) digit, 0x110000);
                }

                const auto* problem = at == size || (at > digitsStart && text[at] != ';') ? "a character reference that does not end in \";\""
                                    : at == digitsStart                                  ? "a character reference without a number"
                                    : at - digitsStart > (hex ? 8u : 12u)                ? "a character reference of more digits than can be read"
                                    : ! isReferableCharacter (value)                     ? "a character reference to a character that cannot be read"
                                                                                         : nullptr;

                if (problem != nullptr)
                {
                    at = start;
                    return fail (problem);
                }

                ++at;
                return true;
            }

            const auto nameStart = at;

            if (name() && at < size && text[at] == ';')
            {
                const std::string_view entity (reinterpret_cast<const char*> (text) + nameStart, at - nameStart);

                if (entity == "amp" || entity == "lt" || entity == "gt" || entity == "quot" || entity == "apos")
                {
                    ++at;
                    return true;
                }
            }

            at = start;
            return fail ("a reference that is neither one of XML's five entities nor a character reference ending in \";\"");
        }

        /** A start tag from its '<'; empty is set for one that closes itself. */
        bool startTag (bool& empty)
        {
            ++at;
            const auto nameStart = at;

            if (! name())
                return fail ("a tag without a name");

            open.emplace_back (reinterpret_cast<const char*> (text) + nameStart, at - nameStart);
            attributeNames.clear();

            for (;;)
            {
                const bool spaced = skipSpace();

                if (startsWith ("/>"))
                {
                    at += 2;
                    open.pop_back();
                    empty = true;
                    break;
                }

                if (at < size && text[at] == '>')
                {
                    ++at;
                    empty = false;
                    break;
                }

                const auto attributeStart = at;

                if (! spaced || ! name())
                    return fail ("a tag it cannot read");

                attributeNames.emplace_back (reinterpret_cast<const char*> (text) + attributeStart, at - attributeStart);
                unsigned char quote = 0;

                if (! equalsAndQuote ("an attribute without its value", "an attribute value without quotes", quote))
                    return false;

                const auto valueStart = at;
                juce::uint64 references = 0;

                while (at < size && text[at] != quote)
                {
                    if (text[at] == '<')
                        return fail ("a \"<\" inside an attribute value");

                    if (text[at] == '&')
                    {
                        if (! reference())
                            return false;

                        ++references;
                    }
                    else
                    {
                        ++at;
                    }
                }

                if (at == size)
                    return fail ("an attribute value that does not end");

                referenceWork += references * (at - valueStart);

                // Well-formed, only too slow for the framework's parser.
                if (referenceWork > maxReferenceWork)
                {
                    refuse ("holds attribute values too dense with references to read in time");
                    return false;
                }

                ++at;
            }

            std::sort (attributeNames.begin(), attributeNames.end());

            if (std::adjacent_find (attributeNames.begin(), attributeNames.end()) != attributeNames.end())
                return fail ("an attribute given twice in one tag");

            return true;
        }

        bool endTag()
        {
            at += 2;
            const auto nameStart = at;

            if (! name())
                return fail ("an end tag without a name");

            if (std::string_view (reinterpret_cast<const char*> (text) + nameStart, at - nameStart) != open.back())
            {
                at = nameStart - 2;
                return fail ("an end tag that does not match its start tag");
            }

            open.pop_back();
            skipSpace();
            return expect ('>', "an end tag it cannot read");
        }

        // The root element and everything inside it. The framework's parser steps over white
        // space, comments and processing instructions to see what comes next, and when that
        // is text it goes back to read it from where it was, stops at the instruction again
        // and loops for ever: after an instruction, only white space and comments may come
        // before the next tag.
        bool elements()
        {
            bool afterInstruction = false;
            bool empty = false;

            if (! startTag (empty))
                return false;

            while (! open.empty())
            {
                if (at == size)
                    return fail ("an element that does not end");

                if (text[at] == '<')
                {
                    if (startsWith ("</"))
                    {
                        if (! endTag())
                            return false;

                        afterInstruction = false;
                    }
                    else if (startsWith ("<!--"))
                    {
                        if (! comment())
                            return false;
                    }
                    else if (startsWith ("<![CDATA["))
                    {
                        at += 9;

                        if (! skipPast ("]]>"))
                            return fail ("a CDATA section that does not end");

                        afterInstruction = false;
                    }
                    else if (startsWith ("<?"))
                    {
                        if (! instruction())
                            return false;

                        afterInstruction = true;
                    }
                    else if (startsWith ("<!"))
                    {
                        return fail ("a declaration inside an element");
                    }
                    else
                    {
                        if (! startTag (empty))
                            return false;

                        if ((int) open.size() > maxXmlDepth)
                        {
                            refuse ("nests more than " + juce::String (maxXmlDepth) + " levels deep");
                            return false;
                        }

                        afterInstruction = false;
                    }
                }
                else if (afterInstruction && ! isSpace (text[at]))
                {
                    refuse ("holds text after a processing instruction");
                    return false;
                }
                else if (text[at] == '&')
                {
                    if (! reference())
                        return false;
                }
                else if (startsWith ("]]>"))
                {
                    return fail ("\"]]>\" in text");
                }
                else
                {
                    ++at;
                }
            }

            return true;
        }

        const unsigned char* text;
        const size_t size;
        size_t at = 0;
        std::vector<std::string_view> open;           // the names of the elements open here
        std::vector<std::string_view> attributeNames; // those of the tag being read
        juce::uint64 referenceWork = 0;
        XmlTextScan result;
    };
} // namespace

XmlTextScan scanXmlText (const void* bytes, size_t size)
{
    return Scanner (static_cast<const unsigned char*> (bytes), size).scan();
}

size_t byteOrderMarkLength (const void* bytes, size_t size) noexcept
{
    return size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0 ? 3 : 0;
}

std::unique_ptr<juce::XmlElement> parseGatedXml (const void* bytes, size_t size, juce::String& problem)
{
    const auto scan = scanXmlText (bytes, size);

    if (! scan.ok)
    {
        problem = scan.problem;
        return nullptr;
    }

    const auto* text = static_cast<const char*> (bytes);
    const auto mark = byteOrderMarkLength (bytes, size);
    juce::XmlDocument document (juce::String::fromUTF8 (text + mark, (int) (size - mark)));
    auto element = document.getDocumentElement();

    if (element == nullptr)
        problem = "holds XML the reader cannot take (" + document.getLastParseError() + ")";

    return element;
}

} // namespace dunmoor
