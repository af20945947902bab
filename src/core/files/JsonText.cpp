#include "JsonText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "FolderListing.h"

namespace dunmoor
{

bool isJsonNestingWithin (const juce::String& text, int maxDepth)
{
    int depth = 0;
    juce::juce_wchar quote = 0;   // the quote that opened the current string literal, or 0
    auto p = text.getCharPointer();

    for (;;)
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
            return true;

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.getAndAdvance() == 0)
                    return true;
            }
            else if (c == quote)
            {
                quote = 0;
            }

            continue;
        }

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;   // unbalanced closers are the parser's to report
    }
}

namespace
{
    bool isHighSurrogate (juce::juce_wchar c) { return c >= 0xd800 && c <= 0xdbff; }
    bool isLowSurrogate (juce::juce_wchar c) { return c >= 0xdc00 && c <= 0xdfff; }

    bool containsSurrogate (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (c >= 0xd800 && c <= 0xdfff)
                return true;
        }

        return false;
    }

    void joinInTree (juce::var& value, int depth)
    {
        // The tree came from a depth-checked document; the bound is only a second fence.
        if (depth > maxJsonNestingDepth + 1)
            return;

        if (value.isString())
        {
            const auto text = value.toString();

            if (containsSurrogate (text))
                value = joinSurrogatePairs (text);
        }
        else if (auto* array = value.getArray())
        {
            for (auto& element : *array)
                joinInTree (element, depth + 1);
        }
        else if (auto* object = value.getDynamicObject())
        {
            auto& properties = object->getProperties();

            for (int i = 0; i < properties.size(); ++i)
                if (auto* property = properties.getVarPointerAt (i))
                    joinInTree (*property, depth + 1);
        }
    }

    bool isAsciiDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    constexpr const char* minusWithoutDigit = "a minus sign is not followed by a digit";

    using CharPointer = juce::String::CharPointerType;

    CharPointer skipDigits (CharPointer p)
    {
        while (isAsciiDigit (*p))
            ++p;

        return p;
    }

    /** The digits without their leading zeros. */
    std::string significantDigits (CharPointer start, CharPointer end)
    {
        while (start < end && *start == '0')
            ++start;

        std::string digits;

        for (; start < end; ++start)
            digits += (char) *start;

        return digits;
    }

    // The parser gathers a number's integer part in an int64 and its exponent in an int before it
    // knows how long they are. Every integer part above this has overflowed, and no exponent of up
    // to this many digits can.
    const std::string largestParsedInteger ("9223372036854775807");
    constexpr size_t maxSafeExponentDigits = 6;

    bool integerOverflows (const std::string& digits)
    {
        return digits.size() > largestParsedInteger.size()
            || (digits.size() == largestParsedInteger.size() && digits > largestParsedInteger);
    }

    /** One number as the parser reads it: integer digits, then a fraction and an exponent if
        the parser goes on to read them as a double. */
    struct NumberText
    {
        explicit NumberText (CharPointer start)
            : intStart (start)
            , intEnd (skipDigits (start))
            , fractionStart (intEnd)
            , fractionEnd (intEnd)
            , exponentStart (intEnd)
            , exponentEnd (intEnd)
            , end (intEnd)
        {
            if (*end == '.')
            {
                fractionStart = end + 1;
                fractionEnd = end = skipDigits (fractionStart);
            }

            if (*end == 'e' || *end == 'E')
            {
                auto p = end + 1;

                if (*p == '+' || *p == '-')
                    negativeExponent = (p.getAndAdvance() == '-');

                const auto digitsEnd = skipDigits (p);

                // Without digits the "e" is not part of the number.
                if (digitsEnd != p)
                {
                    exponentStart = p;
                    exponentEnd = end = digitsEnd;
                }
            }
        }

        bool overflowsParser() const
        {
            return integerOverflows (significantDigits (intStart, intEnd))
                || significantDigits (exponentStart, exponentEnd).size() > maxSafeExponentDigits;
        }

        /** The same value as 0.ddd...e+n: the integer part is a single 0, which the parser reads
            without overflow, and the exponent is small (beyond +-100000 every double is 0 or
            infinite anyway). It always ends in exponent digits, as the text it stands for
            ended where the digits did: whatever follows (a second "e99999999999") stays a
            token of its own, which the parser refuses, instead of joining the number. */
        juce::String safeText() const
        {
            std::string digits;

            for (auto p = intStart; p < intEnd; ++p)
                digits += (char) *p;

            const auto integerDigits = (juce::int64) digits.size();

            for (auto p = fractionStart; p < fractionEnd; ++p)
                digits += (char) *p;

            const auto leadingZeros = digits.find_first_not_of ('0');

            if (leadingZeros == std::string::npos)
                return "0.0e0";

            constexpr juce::int64 exponentLimit = 100000;
            juce::int64 exponent = 0;

            for (auto p = exponentStart; p < exponentEnd; ++p)
                exponent = std::min (exponentLimit * 10, exponent * 10 + (juce::int64) (*p - '0'));

            exponent = (negativeExponent ? -exponent : exponent)
                     + integerDigits - (juce::int64) leadingZeros;

            // The parser keeps 18 significant digits; more would only lengthen the text.
            return "0." + juce::String (digits.substr (leadingZeros, 40))
                 + "e" + juce::String (juce::jlimit (-exponentLimit, exponentLimit, exponent));
        }

        CharPointer intStart, intEnd, fractionStart, fractionEnd, exponentStart, exponentEnd, end;
        bool negativeExponent = false;
    };

    /** The text with every number the parser would read with integer overflow rewritten to the
        same value in a form it reads safely; fails on a minus sign without a digit after it, which
        the parser would read as a number made of whatever character follows. */
    juce::Result makeNumbersSafeToParse (juce::String& text)
    {
        juce::String rewritten;
        auto copiedUpTo = text.getCharPointer();
        bool changed = false;
        juce::juce_wchar quote = 0;

        for (auto p = text.getCharPointer();;)
        {
            const auto here = p;
            const auto c = p.getAndAdvance();

            if (c == 0)
                break;

            if (quote != 0)
            {
                if (c == '\\')
                {
                    if (p.getAndAdvance() == 0)
                        break;
                }
                else if (c == quote)
                {
                    quote = 0;
                }

                continue;
            }

            if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '-')
            {
                // The parser allows white space between the sign and the digits.
                p = p.findEndOfWhitespace();

                if (! isAsciiDigit (*p))
                    return juce::Result::fail (minusWithoutDigit);
            }
            else if (isAsciiDigit (c))
            {
                const NumberText number (here);

                if (number.overflowsParser())
                {
                    rewritten += juce::String (copiedUpTo, here) + number.safeText();
                    copiedUpTo = number.end;
                    changed = true;
                }

                p = number.end;
            }
        }

        // The tail is taken as the bytes it is: a String made from a bare pointer is sized by
        // decoding but copied byte for byte, which disagree on anything but well-formed UTF-8.
        if (changed)
            text = rewritten + juce::String (copiedUpTo, copiedUpTo.findTerminatingNull());

        return juce::Result::ok();
    }

    juce::String describeTooDeep()
    {
        return "the document nests arrays or objects more than " + juce::String (maxJsonNestingDepth) + " levels deep";
    }

    /** Appends a character as UTF-8, a surrogate as the three bytes the framework writes for it. */
    void appendUtf8 (std::string& text, juce::juce_wchar c)
    {
        if (c < 0x80)
        {
            text += (char) c;
        }
        else if (c < 0x800)
        {
            text += (char) (0xc0 | (c >> 6));
            text += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            text += (char) (0xe0 | (c >> 12));
            text += (char) (0x80 | ((c >> 6) & 0x3f));
            text += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            text += (char) (0xf0 | (c >> 18));
            text += (char) (0x80 | ((c >> 12) & 0x3f));
            text += (char) (0x80 | ((c >> 6) & 0x3f));
            text += (char) (0x80 | (c & 0x3f));
        }
    }

    /**
        Reads stored JSON from its bytes (well-formed UTF-8, checked before) with the grammar of the
        framework's parser, which is looser than JSON's: strings in either quote, any character
        escaped, a comma before a closing bracket, nothing read after the root. A NUL byte, or the
        end of the bytes, reads as the end of the text, as a character 0 does for that parser.

        The value is built only where it is asked for (into given): the value of a key not kept is
        read to its end and checked, nothing more. Numbers are read as parseJsonDocument reads them
        after its rewrite of those the framework would overflow on; the checks it makes on the whole
        text before it parses (nesting, a minus sign before a digit) are made here on the way
        through the root, where they come to the same, and on the text after it.
    */
    class JsonBytesParser
    {
    public:
        JsonBytesParser (const char* bytes, size_t numBytes, const std::vector<juce::Identifier>* keptKeys)
            : start (bytes), end (bytes + numBytes), at (bytes)
        {
            if (keptKeys != nullptr)
            {
                keepAll = false;

                for (const auto& key : *keptKeys)
                    kept.push_back ({ key, key.getCharPointer().getAddress(), key.toString().getNumBytesAsUTF8() });
            }
        }

        juce::Result parse (juce::var& result)
        {
            skipWhitespace();
            const auto c = peek();

            if (c == '{' || c == '[')
            {
                if (! readValue (&result, 0))
                    return failure();
            }
            else if (c != 0)
            {
                fail ("Expected '{' or '['");
                return failure();
            }

            return checkRest() ? juce::Result::ok() : failure();
        }

    private:
        struct KeptKey
        {
            juce::Identifier identifier;
            const char* bytes;
            size_t length;
        };

        /** A string as read: its span in the document when it holds no escape, else its text. */
        struct Text
        {
            const char* raw = nullptr;
            size_t rawLength = 0;
            bool escaped = false;
            std::string decoded;

            const char* data() const { return escaped ? decoded.data() : raw; }
            size_t size() const { return escaped ? decoded.size() : rawLength; }
        };

        const char* const start;
        const char* const end;
        const char* at;
        bool keepAll = true;
        std::vector<KeptKey> kept;
        const char* failedAt = nullptr;
        juce::String why;

        unsigned char peek() const noexcept { return at < end ? (unsigned char) *at : 0; }

        static bool isDigit (unsigned char c) noexcept { return c >= '0' && c <= '9'; }

        bool fail (const juce::String& message)
        {
            why = message;
            failedAt = at;
            return false;
        }

        /** A failure of the checks parseJsonDocument makes before it parses: said without a place. */
        bool failCheck (const juce::String& message)
        {
            why = message;
            failedAt = nullptr;
            return false;
        }

        /** Where it failed as line and column, counted in characters as the framework counts them. */
        juce::Result failure() const
        {
            if (failedAt == nullptr)
                return juce::Result::fail (why);

            int line = 1, column = 1;

            for (auto* p = start; p < failedAt; ++p)
            {
                if (((unsigned char) *p & 0xc0) == 0x80)
                    continue;

                ++column;

                if (*p == '\n')
                {
                    column = 1;
                    ++line;
                }
            }

            return juce::Result::fail (juce::String (line) + ":" + juce::String (column) + ": error: " + why);
        }

        /** The character at p, of well-formed UTF-8, and its length in bytes. */
        static juce::juce_wchar decode (const char* p, size_t& length) noexcept
        {
            const auto lead = (unsigned char) *p;

            if (lead < 0x80)
            {
                length = 1;
                return lead;
            }

            length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
            auto c = (juce::juce_wchar) (lead & (0x7f >> length));

            for (size_t i = 1; i < length; ++i)
                c = (c << 6) | ((unsigned char) p[i] & 0x3f);

            return c;
        }

        void skipWhitespace() noexcept
        {
            for (;;)
            {
                auto* p = at;

                for (;;)
                {
                    // A run of spaces (indentation, padding) eight at a time.
                    constexpr juce::uint64 spaces = 0x2020202020202020ull;
                    juce::uint64 block = 0;

                    while (end - p >= (std::ptrdiff_t) sizeof (block) && (std::memcpy (&block, p, sizeof (block)), block == spaces))
                        p += sizeof (block);

                    if (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
                        ++p;
                    else
                        break;
                }

                at = p;
                const auto c = peek();

                if (c == 0 || (c > ' ' && c < 0x7f))
                    return;

                // Any other character is white space when the framework's parser, which asks the
                // C library, takes it for that.
                size_t length = 1;

                if (! juce::CharacterFunctions::isWhitespace (decode (at, length)))
                    return;

                at += length;
            }
        }

        bool readValue (juce::var* into, int depth)
        {
            skipWhitespace();
            const auto c = peek();

            switch (c)
            {
                case '{':  ++at; return readObject (into, depth + 1);
                case '[':  ++at; return readArray (into, depth + 1);
                case '"':
                case '\'': return readStringValue (into);
                case 't':  return readWord ("true", into, true);
                case 'f':  return readWord ("false", into, false);
                case 'n':  return readWord ("null", into, {});

                case '-':
                    ++at;
                    skipWhitespace();

                    if (! isDigit (peek()))
                        return failCheck (minusWithoutDigit);

                    return readNumber (true, into);

                default:
                    if (isDigit (c))
                        return readNumber (false, into);

                    return fail ("Syntax error");
            }
        }

        bool readWord (const char* word, juce::var* into, const juce::var& value)
        {
            const auto* wordStart = at;

            for (auto* p = word; *p != 0; ++p, ++at)
            {
                if (peek() != (unsigned char) *p)
                {
                    at = wordStart;
                    return fail ("Syntax error");
                }
            }

            if (into != nullptr)
                *into = value;

            return true;
        }

        /** A number, from its first digit: the same extent and value as parseJsonDocument reads. */
        bool readNumber (bool negative, juce::var* into)
        {
            const auto* first = at;

            while (isDigit (peek()))
                ++at;

            const auto afterInteger = peek();
            const bool real = afterInteger == '.' || afterInteger == 'e' || afterInteger == 'E';

            if (afterInteger == '.')
            {
                ++at;

                while (isDigit (peek()))
                    ++at;
            }

            if (peek() == 'e' || peek() == 'E')
            {
                auto* p = at + 1;

                if (p < end && (*p == '+' || *p == '-'))
                    ++p;

                // Without digits the "e" is not part of the number.
                if (p < end && isDigit ((unsigned char) *p))
                {
                    while (p < end && isDigit ((unsigned char) *p))
                        ++p;

                    at = p;
                }
            }

            if (into == nullptr)
                return true;

            const std::string token (first, at);
            const NumberText number (CharPointer (token.c_str()));

            if (real || number.overflowsParser())
            {
                const auto text = number.overflowsParser() ? number.safeText() : juce::String (juce::CharPointer_UTF8 (token.c_str()));
                auto p = text.getCharPointer();
                const auto value = juce::CharacterFunctions::readDoubleValue (p);
                *into = negative ? -value : value;
                return true;
            }

            juce::int64 value = 0;

            for (const auto digit : token)
                value = value * 10 + (digit - '0');

            const auto signedValue = negative ? -value : value;
            *into = (value >> 31) != 0 ? juce::var (signedValue) : juce::var ((int) signedValue);
            return true;
        }

        /** A string after its opening quote, up to and past its closing one; its text decoded only
            when asked, with surrogate pairs joined when asked. */
        bool readString (unsigned char quote, Text* text, bool joinPairs)
        {
            const auto* raw = at;
            bool escaped = false, afterHighSurrogate = false;
            juce::juce_wchar highSurrogate = 0;
            std::string* decoded = text != nullptr ? &text->decoded : nullptr;
            const char* nextQuote = nullptr;

            for (;;)
            {
                // The stretch of plain characters up to the next quote, backslash or NUL, found
                // with the C library's block-wise search. The next quote is looked for again only
                // once it is passed (after an escaped one), so a long string is searched once.
                if (nextQuote == nullptr || nextQuote < at)
                {
                    nextQuote = static_cast<const char*> (std::memchr (at, quote, (size_t) (end - at)));

                    if (nextQuote == nullptr)
                        nextQuote = end;
                }

                auto* stop = nextQuote;

                if (auto* backslash = std::memchr (at, '\\', (size_t) (stop - at)))
                    stop = static_cast<const char*> (backslash);

                if (auto* nul = std::memchr (at, 0, (size_t) (stop - at)))
                    stop = static_cast<const char*> (nul);

                if (stop != at)
                {
                    if (escaped && decoded != nullptr)
                        decoded->append (at, stop);

                    afterHighSurrogate = false;
                    at = stop;
                }

                const auto c = peek();

                if (c == quote)
                {
                    if (text != nullptr)
                    {
                        text->raw = raw;
                        text->rawLength = (size_t) (at - raw);
                        text->escaped = escaped;
                    }

                    ++at;
                    return true;
                }

                if (c == 0)
                    return fail ("Unexpected EOF in string constant");

                if (! escaped && decoded != nullptr)
                    decoded->assign (raw, at);

                escaped = true;
                ++at;
                const auto e = peek();
                juce::juce_wchar value = e;
                size_t length = 1;

                switch (e)
                {
                    case 0:    return fail ("Unexpected EOF in string constant");
                    case 'a':  value = '\a'; break;
                    case 'b':  value = '\b'; break;
                    case 'f':  value = '\f'; break;
                    case 'n':  value = '\n'; break;
                    case 'r':  value = '\r'; break;
                    case 't':  value = '\t'; break;

                    case 'u':
                    {
                        value = 0;

                        for (int i = 1; i <= 4; ++i)
                        {
                            const auto digit = at + i < end ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) at[i]) : -1;

                            if (digit < 0)
                                return fail ("Syntax error in unicode escape sequence");

                            value = (value << 4) + (juce::juce_wchar) digit;
                        }

                        length = 5;
                        break;
                    }

                    default:
                        // Any other character stands for itself.
                        value = decode (at, length);
                        break;
                }

                at += length;

                if (value == 0)
                    return fail ("Unexpected EOF in string constant");

                if (decoded == nullptr)
                    continue;

                if (joinPairs && afterHighSurrogate && isLowSurrogate (value))
                {
                    decoded->resize (decoded->size() - 3);
                    appendUtf8 (*decoded, 0x10000 + ((highSurrogate - 0xd800) << 10) + (value - 0xdc00));
                    afterHighSurrogate = false;
                    continue;
                }

                appendUtf8 (*decoded, value);
                afterHighSurrogate = isHighSurrogate (value);
                highSurrogate = value;
            }
        }

        bool readStringValue (juce::var* into)
        {
            const auto quote = peek();
            ++at;

            if (into == nullptr)
                return readString (quote, nullptr, false);

            Text text;

            if (! readString (quote, &text, true))
                return false;

            *into = juce::String::fromUTF8 (text.data(), (int) text.size());
            return true;
        }

        /** The key kept under that name, or nullptr when it is not kept. */
        const KeptKey* findKept (const Text& name) const noexcept
        {
            for (const auto& key : kept)
                if (key.length == name.size() && std::memcmp (key.bytes, name.data(), key.length) == 0)
                    return &key;

            return nullptr;
        }

        bool readObject (juce::var* into, int depth)
        {
            if (depth > maxJsonNestingDepth)
                return failCheck (describeTooDeep());

            juce::DynamicObject::Ptr object;

            if (into != nullptr)
                object = new juce::DynamicObject();

            for (;;)
            {
                skipWhitespace();
                const auto c = peek();

                if (c == '}')
                {
                    ++at;
                    break;
                }

                if (c == 0)
                    return fail ("Unexpected EOF in object declaration");

                if (c != '"')
                    return fail ("Expected a property name in double-quotes");

                ++at;
                const auto* nameStart = at;
                Text name;

                if (! readString ('"', object != nullptr ? &name : nullptr, false))
                    return false;

                if (at == nameStart + 1)
                {
                    at = nameStart;
                    return fail ("Invalid property name");
                }

                skipWhitespace();

                if (peek() != ':')
                    return fail ("Expected ':'");

                ++at;

                if (object == nullptr)
                {
                    if (! readValue (nullptr, depth))
                        return false;
                }
                else if (keepAll)
                {
                    juce::var value;

                    if (! readValue (&value, depth))
                        return false;

                    object->setProperty (juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size())), std::move (value));
                }
                else if (const auto* key = findKept (name))
                {
                    juce::var value;

                    if (! readValue (&value, depth))
                        return false;

                    object->setProperty (key->identifier, std::move (value));
                }
                else if (! readValue (nullptr, depth))
                {
                    return false;
                }

                skipWhitespace();

                if (peek() == ',')
                {
                    ++at;
                    continue;
                }

                if (peek() == '}')
                {
                    ++at;
                    break;
                }

                return fail ("Expected ',' or '}'");
            }

            if (into != nullptr)
                *into = juce::var (object.get());

            return true;
        }

        bool readArray (juce::var* into, int depth)
        {
            if (depth > maxJsonNestingDepth)
                return failCheck (describeTooDeep());

            juce::Array<juce::var>* array = nullptr;

            if (into != nullptr)
            {
                *into = juce::var (juce::Array<juce::var>());
                array = into->getArray();
            }

            for (;;)
            {
                skipWhitespace();

                if (peek() == ']')
                {
                    ++at;
                    break;
                }

                if (peek() == 0)
                    return fail ("Unexpected EOF in array declaration");

                if (array == nullptr)
                {
                    if (! readValue (nullptr, depth))
                        return false;
                }
                else
                {
                    juce::var element;

                    if (! readValue (&element, depth))
                        return false;

                    array->add (std::move (element));
                }

                skipWhitespace();

                if (peek() == ',')
                {
                    ++at;
                    continue;
                }

                if (peek() == ']')
                {
                    ++at;
                    break;
                }

                return fail ("Expected ',' or ']'");
            }

            return true;
        }

        /** The text after the root, which the framework's parser never reads: checked as
            parseJsonDocument checks the whole text before it parses, for nesting and for a minus
            sign before a digit outside string literals. */
        bool checkRest()
        {
            int depth = 0;
            unsigned char quote = 0;

            for (;;)
            {
                const auto c = peek();

                if (c == 0)
                    return true;

                ++at;

                if (quote != 0)
                {
                    if (c == '\\')
                    {
                        if (peek() == 0)
                            return true;

                        ++at;
                    }
                    else if (c == quote)
                    {
                        quote = 0;
                    }

                    continue;
                }

                if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '[' || c == '{')
                {
                    if (++depth > maxJsonNestingDepth)
                        return failCheck (describeTooDeep());
                }
                else if (c == ']' || c == '}')
                {
                    --depth;
                }
                else if (c == '-')
                {
                    skipWhitespace();

                    if (! isDigit (peek()))
                        return failCheck (minusWithoutDigit);
                }
            }
        }
    };
} // namespace

juce::String joinSurrogatePairs (const juce::String& text)
{
    if (! containsSurrogate (text))
        return text;

    juce::Array<juce::juce_wchar> chars;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (isLowSurrogate (c) && ! chars.isEmpty() && isHighSurrogate (chars.getLast()))
        {
            const auto high = chars.removeAndReturn (chars.size() - 1);
            chars.add (0x10000 + ((high - 0xd800) << 10) + (c - 0xdc00));
        }
        else
        {
            chars.add (c);
        }
    }

    chars.add (0);
    return juce::String (juce::CharPointer_UTF32 (chars.getRawDataPointer()));
}

void joinJsonSurrogatePairs (juce::var& value)
{
    joinInTree (value, 0);
}

juce::Result parseJsonDocument (const juce::String& text, juce::var& result)
{
    result = juce::var();

    // The framework sizes a String it builds from text by decoding the text but copies its bytes,
    // so an overlong form or a stray byte would make every copy below write past its block.
    if (! isWellFormedText (text))
        return juce::Result::fail ("the text is not valid UTF-8");

    if (! isJsonNestingWithin (text))
        return juce::Result::fail (describeTooDeep());

    try
    {
        auto safeText = text;
        const auto numbers = makeNumbersSafeToParse (safeText);

        if (numbers.failed())
            return numbers;

        juce::var parsed;
        const auto parseResult = juce::JSON::parse (safeText, parsed);

        if (parseResult.failed())
            return parseResult;

        joinJsonSurrogatePairs (parsed);
        result = parsed;
        return juce::Result::ok();
    }
    catch (const std::bad_alloc&)
    {
        result = juce::var();
        return juce::Result::fail ("there is not enough memory to read the document");
    }
}

juce::Result parseJsonBytes (const char* bytes, size_t numBytes, juce::var& result, const std::vector<juce::Identifier>* keptKeys)
{
    result = juce::var();

    // Every string is built with the framework's String, which holds at most INT_MAX bytes.
    if (numBytes >= (size_t) std::numeric_limits<int>::max())
        return juce::Result::fail ("the document is too large");

    if (! isWellFormedBytes (bytes, numBytes))
        return juce::Result::fail ("the text is not valid UTF-8");

    try
    {
        juce::var parsed;
        const auto parseResult = JsonBytesParser (bytes, numBytes, keptKeys).parse (parsed);

        if (parseResult.failed())
            return parseResult;

        result = parsed;
        return juce::Result::ok();
    }
    catch (const std::bad_alloc&)
    {
        result = juce::var();
        return juce::Result::fail ("there is not enough memory to read the document");
    }
}

juce::String printJsonDocument (const juce::var& document)
{
    // The printer breaks lines with CR LF; stored files use LF. A carriage return inside a string
    // is always escaped, so every raw one is part of a line break.
    return juce::JSON::toString (document, false, 15).removeCharacters ("\r");
}

} // namespace dunmoor
