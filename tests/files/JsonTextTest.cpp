#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "CountedAllocations.h"
#include "RawBytesNames.h"
#include "core/files/JsonText.h"

using namespace dunmoor;

namespace
{
    juce::String repeated (const char* text, int times)
    {
        return juce::String::repeatedString (text, times);
    }

    std::string repeatedBytes (const char* text, int times)
    {
        std::string bytes;

        for (int i = 0; i < times; ++i)
            bytes += text;

        return bytes;
    }

    /** The value with the type of each part and the bytes of each string, exactly: all a reader
        can tell apart (an int from an int64, a joined pair from two surrogates). */
    std::string describe (const juce::var& value)
    {
        if (value.isVoid())
            return "null";

        if (value.isBool())
            return (bool) value ? "true" : "false";

        if (value.isInt())
            return "int " + std::to_string ((int) value);

        if (value.isInt64())
            return "int64 " + std::to_string ((juce::int64) value);

        if (value.isDouble())
        {
            char text[64] = {};
            std::snprintf (text, sizeof (text), "double %.17g", (double) value);
            return text;
        }

        if (value.isString())
        {
            std::string text ("'");

            for (const auto* p = value.toString().toRawUTF8(); *p != 0; ++p)
            {
                char byte[8] = {};
                std::snprintf (byte, sizeof (byte), (unsigned char) *p < 0x80 ? "%c" : "\\x%02x", (unsigned char) *p);
                text += byte;
            }

            return text + "'";
        }

        std::string text;

        if (const auto* array = value.getArray())
        {
            for (const auto& element : *array)
                text += (text.empty() ? "" : ", ") + describe (element);

            return "[" + text + "]";
        }

        if (auto* object = value.getDynamicObject())
        {
            for (const auto& property : object->getProperties())
                text += (text.empty() ? "" : ", ") + property.name.toString().toStdString() + ": " + describe (property.value);

            return "{" + text + "}";
        }

        return "something else";
    }

    juce::Result parseBytes (const std::string& bytes, juce::var& result, const std::vector<juce::Identifier>* keptKeys = nullptr)
    {
        return parseJsonBytes (bytes.data(), bytes.size(), result, keptKeys);
    }
} // namespace

// 100 KB of "[" used to overflow the parser's recursion and crash the program at start-up.
TEST (JsonText, RefusesDeepNestingBeforeParsing)
{
    juce::var result;
    const auto deep = parseJsonDocument (repeated ("[", 100000), result);
    EXPECT_TRUE (deep.failed());
    EXPECT_TRUE (deep.getErrorMessage().contains ("256")) << deep.getErrorMessage();
    EXPECT_TRUE (result.isVoid());

    const auto deepObjects = parseJsonDocument (repeated ("{\"a\":", 5000) + "1" + repeated ("}", 5000), result);
    EXPECT_TRUE (deepObjects.failed());
}

TEST (JsonText, CountsNestingOutsideStringsOnly)
{
    const auto atLimit = repeated ("[", maxJsonNestingDepth) + repeated ("]", maxJsonNestingDepth);
    const auto overLimit = "[" + atLimit + "]";

    struct Case
    {
        juce::String text;
        bool within;
    };

    const Case cases[] = {
        { atLimit, true },
        { overLimit, false },
        { "[\"" + repeated ("[", 1000) + "\"]", true },                     // brackets in a string
        { "[\"\\\"" + repeated ("{", 1000) + "\"]", true },                 // after an escaped quote
        { "['\"', " + repeated ("[", 1000) + repeated ("]", 1000) + "]", false },   // a double quote inside a single-quoted string
        { "[\"\\\\\", " + repeated ("[", 1000) + repeated ("]", 1000) + "]", false }, // an escaped backslash ends the string
        { repeated ("[]", 10000), true },                                    // long but flat
    };

    for (const auto& c : cases)
        EXPECT_EQ (isJsonNestingWithin (c.text), c.within) << c.text.substring (0, 60);
}

// The framework's printer writes characters beyond the BMP as two \u escapes that its parser
// does not join again, so an emoji came back as two broken characters.
TEST (JsonText, CharactersBeyondTheBasicPlaneSurviveAPrintAndParse)
{
    const juce::String emoji (juce::CharPointer_UTF8 ("Cue \xf0\x9f\x8e\xbb \xf0\x9f\x98\x80 \xe6\xbc\xa2"));

    auto* object = new juce::DynamicObject();
    object->setProperty ("name", emoji);
    object->setProperty ("list", juce::Array<juce::var> { emoji, 3 });
    const juce::var document (object);

    const auto text = printJsonDocument (document);
    ASSERT_TRUE (text.containsIgnoreCase ("\\ud83c\\udfbb")) << text;   // the printer's pair

    juce::var parsed;
    ASSERT_TRUE (parseJsonDocument (text, parsed).wasOk());
    EXPECT_EQ (parsed["name"].toString(), emoji);
    EXPECT_EQ (parsed["list"][0].toString(), emoji);
    EXPECT_EQ (parsed["name"].toString().length(), 9);
}

TEST (JsonText, JoinsOnlyRealPairs)
{
    juce::var parsed;
    ASSERT_TRUE (parseJsonDocument ("{\"a\": \"x\\udc00\\ud83d y\\ud83d\\ude00\"}", parsed).wasOk());
    const auto text = parsed["a"].toString();

    ASSERT_EQ (text.length(), 6);
    EXPECT_EQ (text[1], (juce::juce_wchar) 0xdc00);   // a lone low surrogate stays
    EXPECT_EQ (text[2], (juce::juce_wchar) 0xd83d);   // a high surrogate followed by a space stays
    EXPECT_EQ (text[5], (juce::juce_wchar) 0x1f600);
}

TEST (JsonText, ReportsParserErrors)
{
    juce::var parsed;
    EXPECT_TRUE (parseJsonDocument ("{\"a\": }", parsed).failed());
    EXPECT_TRUE (parseJsonDocument ("", parsed).failed() || parsed.isVoid());
    EXPECT_TRUE (parseJsonDocument ("[1, 2]", parsed).wasOk());
    EXPECT_TRUE (parsed.isArray());
}

// The framework's parser gathers an integer in 64 bits and an exponent in 32 bits without a
// check: 18446744073709551617 read as 1 and 3e4294967296 as 3 (signed overflow underneath).
TEST (JsonText, NumbersBeyondTheParsersIntegersKeepTheirValue)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* number;
        double value;
        bool exactInteger;   // read as a whole number, not a double
        juce::int64 integer = 0;
    };

    const Case cases[] = {
        { "18446744073709551617", 1.8446744073709552e19, false },
        { "-18446744073709551617", -1.8446744073709552e19, false },
        { "9223372036854775807", 0.0, true, std::numeric_limits<juce::int64>::max() },
        { "-9223372036854775807", 0.0, true, -std::numeric_limits<juce::int64>::max() },
        { "9223372036854775808", 9223372036854775808.0, false },
        { "-9223372036854775808", -9223372036854775808.0, false },
        { "0000000000000000000000000042", 0.0, true, 42 },
        { "123456789012345678901.5", 123456789012345678901.5, false },
        { "123456789012345678901e-21", 0.123456789012345678901, false },
        { "-  123456789012345678901.25E+2", -12345678901234567890125.0, false },
        { "3e4294967296", inf, false },
        { "-1e4294967297", -inf, false },
        { "1e-4294967297", 0.0, false },
        { "0.00000000000000000000000000000000000000000000001e4294967296", inf, false },
        { "1e0000000000000000000000002", 100.0, false },
        { "1.5e300", 1.5e300, false },
        { "-0.000001", -1e-6, false },
        { "7", 0.0, true, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.number);
        juce::var parsed;
        ASSERT_TRUE (parseJsonDocument ("[" + juce::String (c.number) + ", \"x\"]", parsed).wasOk());
        ASSERT_EQ (parsed.size(), 2);

        const auto& v = parsed[0];
        EXPECT_EQ (v.isInt() || v.isInt64(), c.exactInteger);
        EXPECT_EQ (parsed[1].toString(), "x");

        if (std::isinf (c.value))
            EXPECT_EQ ((double) v, c.value);
        else if (c.exactInteger)
            EXPECT_EQ ((juce::int64) v, c.integer);
        else
            EXPECT_DOUBLE_EQ ((double) v, c.value);
    }

    // Digits inside strings and names are text.
    juce::var parsed;
    ASSERT_TRUE (parseJsonDocument ("{\"99999999999999999999\": \"18446744073709551617\", \"a\": ['1e4294967296']}", parsed).wasOk());
    EXPECT_EQ (parsed["99999999999999999999"].toString(), "18446744073709551617");
    EXPECT_EQ (parsed["a"][0].toString(), "1e4294967296");
}

// Each number past the parser's integers was rewritten into a text that was then copied whole, so
// a project of many such numbers took a time growing with the square of its length: 150,000 of
// them (3 MB, a tenth of what a project may be) took hours. They are read in one pass: the blocks
// asked for stay within a bound linear in the document's size (the small texts made for each
// number ask for some 25 bytes a byte of it, the copies for tens of thousands), and a read that
// passes the bound is refused at once.
TEST (JsonText, ADocumentOfManyNumbersPastTheParsersIntegersIsReadInOnePass)
{
    const int count = 150000;
    const auto document = "[" + repeated ("99999999999999999999, ", count) + "1]";
    const auto documentBytes = document.getNumBytesAsUTF8();
    ASSERT_GT (documentBytes, (size_t) 3000000);

    juce::var parsed;
    auto result = juce::Result::ok();
    size_t asked = 0;
    {
        dunmoor::testing::CountedAllocations counted (64 * documentBytes);
        result = parseJsonDocument (document, parsed);
        asked = counted.bytes();
    }

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage() << " (" << asked << " bytes asked for, " << documentBytes << " in the document)";
    ASSERT_EQ (parsed.size(), count + 1);
    EXPECT_EQ ((double) parsed[0], 1e20);
    EXPECT_EQ ((double) parsed[count - 1], 1e20);
    EXPECT_EQ ((int) parsed[count], 1);
}

// A number rewritten as plain 0.0 took the exponent after it as its own: in
// {"a": 00E99999999999E99999999999} the parser read "0.0E99999999999" as one number and
// overflowed an int gathering its exponent. A rewrite ends where the number did, so that what
// follows stays a token of its own, refused as the parser refuses it after any number.
TEST (JsonText, ARewrittenNumberNeverJoinsTheTextAfterIt)
{
    struct Case
    {
        const char* text;
        bool parses;
        double first = 0.0;   // the first value, when it parses
    };

    const Case cases[] = {
        { "{\"a\": 00E99999999999E99999999999}", false },
        { "[0E99999999999E5]", false },
        { "[0e9999999e-5]", false },
        { "[-0.000E+99999999999e1]", false },
        { "[0E99999999999.5]", false },
        { "[0E99999999999 E5]", false },
        { "[99999999999999999999E99999999999E1]", false },
        { "[99999999999999999999e5e]", false },
        { "[99999999999999999999.5.5]", false },
        { "[00E99999999999, 2]", true, 0.0 },
        { "[-0.000E-99999999999 ,2]", true, 0.0 },
        { "[99999999999999999999e-5, 2]", true, 1e15 },
        { "[0E5E5]", false },   // the parser's own verdict on such text, with no rewrite
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::var parsed;
        const auto result = parseJsonDocument (c.text, parsed);
        ASSERT_EQ (result.wasOk(), c.parses) << result.getErrorMessage();

        if (! c.parses)
        {
            EXPECT_TRUE (parsed.isVoid());
            continue;
        }

        ASSERT_EQ (parsed.size(), 2);
        EXPECT_DOUBLE_EQ ((double) parsed[0], c.first);
        EXPECT_EQ ((int) parsed[1], 2);
    }
}

// The framework sizes a String by decoding its text but copies the bytes: after a number the
// parser cannot read, the rest of the text was rebuilt that way, one byte past the block for
// each overlong form. Text that is not UTF-8 is refused before anything is built from it.
TEST (JsonText, RefusesTextThatIsNotUtf8)
{
    const char* const malformed[] = {
        "\xf0\x8c\x8c\x91",        // U+C311 in four bytes
        "a\xc0\x80" "b",           // NUL in two bytes, which the framework reads as the end
        "\xed\xa0\x80",            // a surrogate
        "\xf4\x90\x80\x80",        // past U+10FFFF
        "\xf8\x88\x80\x80\x80",    // a five-byte form
        "\x80",                    // a stray continuation byte
        "\xe6\xbc",                // cut short
        "Voil\xe0",                // Latin-1
    };

    for (const auto* text : malformed)
    {
        for (const auto* number : { "9223372036854775808", "1" })
        {
            const auto document = dunmoor::testing::stringOfRawBytes (("[" + std::string (number) + ", \"" + text + "\"]").c_str());
            SCOPED_TRACE (document.toStdString());
            juce::var parsed;
            const auto result = parseJsonDocument (document, parsed);
            EXPECT_EQ (result.getErrorMessage(), juce::String ("the text is not valid UTF-8"));
            EXPECT_TRUE (parsed.isVoid());
        }
    }

    // Well-formed text after a rewritten number comes through whole.
    const juce::String wide (juce::CharPointer_UTF8 ("\xe6\xbc\xa2 \xf0\x9f\x98\x80 \xc3\xa0"));
    juce::var parsed;
    ASSERT_TRUE (parseJsonDocument ("[9223372036854775808, \"" + wide + "\", 2]", parsed).wasOk());
    EXPECT_EQ (parsed[1].toString(), wide);
    EXPECT_EQ ((int) parsed[2], 2);
}

// After a minus sign the framework took any character for a digit: "-.5" read as 15.
TEST (JsonText, AMinusSignWithoutADigitIsAnError)
{
    juce::var parsed;

    for (const auto* text : { "[-.5]", "[-e5]", "[-]", "{\"a\": -x}", "[1, - ]" })
        EXPECT_TRUE (parseJsonDocument (text, parsed).failed()) << text;

    ASSERT_TRUE (parseJsonDocument ("[-0.5, - 2, \"-.5\"]", parsed).wasOk());
    EXPECT_EQ ((double) parsed[0], -0.5);
    EXPECT_EQ ((int) parsed[1], -2);
}

// Lists of moves are read from their bytes (the framework's parser copied the text again and
// again: a 16 MB list took most of a second). That parser takes JSON as its standard has it, which
// is all any writer of ours writes; whatever it accepts, the text parser accepts too, with the same
// values, types and string bytes.
TEST (JsonText, ParsesBytesAsTheTextParserParsesTheirText)
{
    auto* inner = new juce::DynamicObject();
    inner->setProperty ("empty", juce::Array<juce::var>());
    inner->setProperty ("nothing", juce::var (new juce::DynamicObject()));
    inner->setProperty ("also", juce::var());

    auto* object = new juce::DynamicObject();
    object->setProperty ("text", juce::String (juce::CharPointer_UTF8 ("Cue \xf0\x9f\x8e\xbb \"1M1\"\t\\ caf\xc3\xa9 \x01\x7f\r\n")));
    object->setProperty ("numbers", juce::Array<juce::var> { 0, -7, 2147483647, (juce::int64) 1 << 40, -((juce::int64) 1 << 33), 0.1, -1.5e-7, 1e300 });
    object->setProperty ("flags", juce::Array<juce::var> { true, false, juce::var(), "" });
    object->setProperty ("inner", juce::var (inner));
    const juce::var written (object);

    // What the writers write (the stored form, the framework's one-line form), and JSON of every
    // kind a list may hold.
    std::vector<std::string> both {
        printJsonDocument (written).toStdString(), juce::JSON::toString (written, true).toStdString(),
        " [ ] ", "{}", "{\"a\": 1, \"a\": [2]}", "{\"a\\u0062\": 1}", "[\"\\u00e9\\u00E9\\u4e2D\\/\\b\\f\\n\\r\\t\\\"\\\\\"]",
        "[\"\\ud83d\\ude00\", \"caf\xc3\xa9\"]", "[true, false, null]", "[2147483647, 2147483648, -2147483648, -2147483647]",
        "[1E+2, 1e-2, 0.5, -1.5e300, 9223372036854775807, -9223372036854775807, -9223372036854775808, 18446744073709551615]",
        "[1.5e300, -0.000001, 0.30000000000000004, 123456789.123456789123456789, 0.1e-300]",
        "{\"deep\": " + repeatedBytes ("[", 255) + repeatedBytes ("]", 255) + "}",
    };

    // The framework's looser grammar, and what neither takes.
    const std::vector<std::string> refused {
        "{\"a\": 'single'}", "{'a': 1}", "[1, 2,]", "{\"a\": 1,}", "[,]", "[1,,2]", "{\"a\": 1} and words after it", "[1] ]]]",
        "[\"\\x41\"]", "[\"\\'\"]", "[\"a\tb\"]", "[\"\\u12\"]", "[\"\\u12g4\"]", "[\"\\u0000\"]", "[\"a\\", "[\"abc",
        "[1,\xe3\x80\x80 2]", "[-\xe3\x80\x80 5]", "[1e]", "[1.]", "[.5]", "[01]", "[1.5.5]", "[0x10]", "[- 3]", "[-]", "[1 2]",
        "[tru]", "[True]", "{\"a\" 1}", "{\"\": 1}", "{\"a\": 1", "{1: 2}", "5", "\"x\"", "", "   ", "true", "[99999999999999999999]",
        repeatedBytes ("[", 257) + repeatedBytes ("]", 257), std::string ("[1]\0garbage", 11), std::string ("[\"a\0\"]", 6),
    };

    const std::vector<juce::Identifier> noKeys;

    for (const auto& bytes : both)
    {
        SCOPED_TRACE (bytes.substr (0, 80));
        juce::var byText, byBytes, skipped;
        ASSERT_TRUE (parseJsonDocument (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()), byText).wasOk());
        ASSERT_TRUE (parseBytes (bytes, byBytes).wasOk());
        EXPECT_EQ (describe (byBytes), describe (byText));
        EXPECT_TRUE (parseBytes (bytes, skipped, &noKeys).wasOk());
    }

    for (const auto& bytes : refused)
    {
        SCOPED_TRACE (bytes.substr (0, 80));
        juce::var byBytes, skipped;
        EXPECT_TRUE (parseBytes (bytes, byBytes).failed());
        EXPECT_TRUE (byBytes.isVoid());
        EXPECT_TRUE (parseBytes (bytes, skipped, &noKeys).failed());
    }

    juce::var deep;
    EXPECT_EQ (parseBytes (repeatedBytes ("[", 257) + repeatedBytes ("]", 257), deep).getErrorMessage(),
               juce::String ("the document nests arrays or objects more than 256 levels deep"));
}

// A list of moves with a long field this version does not know (a later version's) had the
// field built as a string, a character at a time. Only the keys asked for are built, at any
// depth; the others are read as strictly, but never kept.
TEST (JsonText, BytesKeepOnlyTheKeysAskedFor)
{
    const std::vector<juce::Identifier> keys { "keep", "list" };
    const auto longText = repeatedBytes ("x", 1 << 20);
    const auto document = "{\"later\": \"" + longText + "\", \"keep\": 1, \"list\": [{\"keep\": \"a\", \"other\": {\"keep\": 2}}, [\"\\u0041\"]],"
                          " \"more\": [[[{\"list\": 3}]], -4.5, true, null, \"\\ud83d\\ude00\"], \"kee\": 5, \"keep2\": 6, \"ke\\u0065p\": 7}";

    juce::var kept;
    ASSERT_TRUE (parseBytes (document, kept, &keys).wasOk());
    EXPECT_EQ (describe (kept), "{keep: int 7, list: [{keep: 'a'}, ['A']]}");

    juce::var whole;
    ASSERT_TRUE (parseBytes (document, whole).wasOk());
    EXPECT_EQ (whole["later"].toString().length(), 1 << 20);
    EXPECT_EQ ((int) whole["kee"], 5);

    // A value passed over is still read to its end and checked.
    const std::vector<std::string> damagedDocuments { "{\"x\": [1, }", "{\"x\": \"\\u12\"}", "{\"x\": -q}", "{\"x\": \"open", "{\"x\": [tru]}", "{\"x\": {\"\": 1}}",
                                                      "{\"x\": {'a': 1}}", "{\"x\": [1 2]}", "{\"x\": \"a\\u0000\"}", "{\"x\": 1.5.5}", "{\"x\": \"\\u12zz\"}",
                                                      "{\"x\": " + repeatedBytes ("[", 256) + repeatedBytes ("]", 256) + "}" };

    for (const auto& damaged : damagedDocuments)
    {
        SCOPED_TRACE (damaged.substr (0, 60));
        juce::var parsed;
        EXPECT_TRUE (parseBytes (damaged, parsed, &keys).failed());
        EXPECT_TRUE (parsed.isVoid());
    }
}

// Bytes that are not UTF-8 are refused wherever they are, past a NUL byte too, as a list's
// reader always refused them.
TEST (JsonText, BytesThatAreNotUtf8AreRefused)
{
    for (const auto& bytes : { std::string ("[\"Voil\xe0\"]"), std::string ("[\"\xed\xa0\x80\"]"), std::string ("{\"a\xc0\x80\": 1}"),
                               std::string ("[1]\0\xff", 5), std::string ("[1] \xe6\xbc") })
    {
        juce::var parsed;
        const auto result = parseBytes (bytes, parsed);
        EXPECT_EQ (result.getErrorMessage(), juce::String ("the text is not valid UTF-8"));
        EXPECT_TRUE (parsed.isVoid());
    }
}
