#include "JsonText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include <simdjson.h>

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
        // Gathered as bytes: a String appended to is copied whole each time, and a document of
        // many such numbers took a time that grew with the square of its length.
        juce::MemoryOutputStream rewritten;
        const auto copyUpTo = [&rewritten] (CharPointer from, CharPointer to)
        {
            rewritten.write (from.getAddress(), (size_t) (to.getAddress() - from.getAddress()));
        };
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
                    return juce::Result::fail ("a minus sign is not followed by a digit");
            }
            else if (isAsciiDigit (c))
            {
                const NumberText number (here);

                if (number.overflowsParser())
                {
                    copyUpTo (copiedUpTo, here);
                    rewritten << number.safeText();
                    copiedUpTo = number.end;
                    changed = true;
                }

                p = number.end;
            }
        }

        // Every part is taken as the bytes it is, up to the end of the text.
        if (changed)
        {
            copyUpTo (copiedUpTo, copiedUpTo.findTerminatingNull());
            text = rewritten.toUTF8();
        }

        return juce::Result::ok();
    }

    juce::String describeTooDeep()
    {
        return "the document nests arrays or objects more than " + juce::String (maxJsonNestingDepth) + " levels deep";
    }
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

namespace
{
    /** Builds the framework's value of one element of a document simdjson has parsed and
        checked whole, keeping in each object only the kept keys (all, without a list of them). */
    class ValueBuilder
    {
    public:
        explicit ValueBuilder (const std::vector<juce::Identifier>* keys) : keptKeys (keys) {}

        bool build (simdjson::dom::element element, juce::var& value)
        {
            using Type = simdjson::dom::element_type;

            switch (element.type())
            {
                case Type::ARRAY:
                {
                    juce::Array<juce::var> items;

                    for (auto item : simdjson::dom::array (element))
                    {
                        juce::var itemValue;

                        if (! build (item, itemValue))
                            return false;

                        items.add (std::move (itemValue));
                    }

                    value = std::move (items);
                    return true;
                }

                case Type::OBJECT:
                {
                    juce::DynamicObject::Ptr object (new juce::DynamicObject());

                    for (auto field : simdjson::dom::object (element))
                    {
                        // The framework's parser refuses a field without a name, and so do we.
                        if (field.key.empty())
                            return false;

                        juce::Identifier key;

                        if (! findKey (field.key, key))
                        {
                            if (! isReadableByEither (field.value))
                                return false;

                            continue;
                        }

                        juce::var fieldValue;

                        if (! build (field.value, fieldValue))
                            return false;

                        object->setProperty (key, fieldValue);
                    }

                    value = juce::var (object.get());
                    return true;
                }

                case Type::STRING:
                {
                    const std::string_view text (element);

                    // A String ends at its first NUL: such a string could not be read back as written.
                    if (text.find ('\0') != std::string_view::npos || text.size() >= (size_t) std::numeric_limits<int>::max())
                        return false;

                    value = juce::String::fromUTF8 (text.data(), (int) text.size());
                    return true;
                }

                case Type::INT64:
                {
                    // As the framework's parser types an integer: a magnitude of 31 bits or fewer
                    // as an int, a larger one as an int64.
                    const auto number = int64_t (element);
                    const auto magnitude = number < 0 ? uint64_t (0) - uint64_t (number) : uint64_t (number);

                    if (number == std::numeric_limits<int64_t>::min())
                        value = (double) number;    // past what it gathers in an int64
                    else
                        value = (magnitude >> 31) != 0 ? juce::var ((juce::int64) number) : juce::var ((int) number);

                    return true;
                }

                case Type::UINT64:   value = (double) uint64_t (element); return true;
                case Type::DOUBLE:   value = double (element); return true;
                case Type::BOOL:     value = bool (element); return true;
                case Type::NULL_VALUE: value = juce::var(); return true;
            }

            return false;
        }

    private:
        /** True when the element holds nothing that JSON allows but the framework's parser
            refuses (a field without a name, a string with a NUL): the check a value passed over
            still needs, so that the verdict does not depend on the keys asked for. */
        static bool isReadableByEither (simdjson::dom::element element)
        {
            if (element.is_string())
                return std::string_view (element).find ('\0') == std::string_view::npos;

            if (element.is_array())
                for (auto item : simdjson::dom::array (element))
                    if (! isReadableByEither (item))
                        return false;

            if (element.is_object())
                for (auto field : simdjson::dom::object (element))
                    if (field.key.empty() || ! isReadableByEither (field.value))
                        return false;

            return true;
        }

        /** The kept key of that name, without adding a name no reader asked for to the
            framework's pool of identifiers, which is never emptied. */
        bool findKey (std::string_view name, juce::Identifier& key) const
        {
            if (keptKeys == nullptr)
            {
                key = juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size()));
                return true;
            }

            for (const auto& kept : *keptKeys)
            {
                const auto text = kept.getCharPointer();

                if (std::strlen (text.getAddress()) == name.size() && std::memcmp (text.getAddress(), name.data(), name.size()) == 0)
                {
                    key = kept;
                    return true;
                }
            }

            return false;
        }

        const std::vector<juce::Identifier>* keptKeys;
    };
} // namespace

juce::Result parseJsonBytes (const char* bytes, size_t numBytes, juce::var& result, const std::vector<juce::Identifier>* keptKeys)
{
    result = juce::var();

    // Every string is built with the framework's String, which holds at most INT_MAX bytes.
    if (numBytes >= (size_t) std::numeric_limits<int>::max())
        return juce::Result::fail ("the document is too large");

    try
    {
        simdjson::dom::parser parser;
        simdjson::dom::element root;

        if (const auto error = parser.allocate (numBytes, (size_t) maxJsonNestingDepth); error != simdjson::SUCCESS)
            return juce::Result::fail (simdjson::error_message (error));

        if (const auto error = parser.parse (bytes, numBytes).get (root); error != simdjson::SUCCESS)
        {
            // The parser checks every byte is well-formed UTF-8, as the rest of the program has it.
            return juce::Result::fail (error == simdjson::UTF8_ERROR    ? juce::String ("the text is not valid UTF-8")
                                       : error == simdjson::DEPTH_ERROR ? describeTooDeep()
                                                                        : juce::String (simdjson::error_message (error)));
        }

        if (! root.is_object() && ! root.is_array())
            return juce::Result::fail ("the document is not an object or an array");

        juce::var parsed;

        if (! ValueBuilder (keptKeys).build (root, parsed))
            return juce::Result::fail ("the document holds a value that can't be read back");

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
