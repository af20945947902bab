#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files/WholeCharacters.h"

using namespace dunmoor;

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A text with the ends of its whole characters, in code points and in bytes of UTF-8. */
    struct SplitText
    {
        juce::String text;
        std::vector<int> codePointEnds;
        std::vector<int> byteEnds;
    };

    /** The longest start of the text that ends between whole characters and has at most cap
        code points, or bytes. */
    juce::String longestStartWithin (const SplitText& split, int cap, bool capInBytes)
    {
        const auto& ends = capInBytes ? split.byteEnds : split.codePointEnds;
        int kept = 0;

        for (size_t i = 0; i < ends.size() && ends[i] <= cap; ++i)
            kept = split.codePointEnds[i];

        return split.text.substring (0, kept);
    }

    /** A line of Unicode's GraphemeBreakTest.txt ("÷ 0020 × 0308 ÷ 0020 ÷ # ..."): code points in
        hexadecimal, "÷" where a break is and "×" where none is. False for a line that holds no test. */
    bool readBreakTestLine (const std::string& line, SplitText& split)
    {
        std::istringstream words (line.substr (0, line.find ('#')));
        split = {};
        int codePoints = 0, bytes = 0;

        for (std::string word; words >> word;)
        {
            if (word == "\xc3\xb7")  // ÷
            {
                if (codePoints > 0 && (split.codePointEnds.empty() || split.codePointEnds.back() != codePoints))
                {
                    split.codePointEnds.push_back (codePoints);
                    split.byteEnds.push_back (bytes);
                }
            }
            else if (word != "\xc3\x97")  // ×
            {
                const auto c = (juce::juce_wchar) std::stoul (word, nullptr, 16);
                const auto character = juce::String::charToString (c);
                split.text += character;
                ++codePoints;
                bytes += (int) character.getNumBytesAsUTF8();
            }
        }

        return codePoints > 0;
    }

    /** Every cut of the text, at each cap of code points and of bytes, ends at the longest start
        of whole characters within the cap; the first failure, or the empty text. */
    juce::String firstWrongCut (const SplitText& split)
    {
        if (lengthOfFirstWholeCharacter (split.text) != split.codePointEnds.front())
            return "first character of " + juce::String (lengthOfFirstWholeCharacter (split.text)) + " code points";

        for (int cap = 1; cap <= split.text.length(); ++cap)
            if (const auto cut = startOfWholeCharacters (split.text, cap, -1); cut != longestStartWithin (split, cap, false))
                return "at most " + juce::String (cap) + " code points: " + juce::String (cut.length());

        for (int cap = 0; cap <= (int) split.text.getNumBytesAsUTF8(); ++cap)
            if (const auto cut = startOfWholeCharacters (split.text, 0, cap); cut != longestStartWithin (split, cap, true))
                return "at most " + juce::String (cap) + " bytes: " + juce::String (cut.length()) + " code points";

        if (startOfWholeCharacters (split.text, 0, -1) != split.text)
            return "no cap";

        return {};
    }
} // namespace

// A hand-made table of marks missed the Thai and Lao vowel AM, the characters that join the one
// after them (Arabic number signs), every character added after it was made, and joined any
// letter to a zero-width joiner: the system's own character boundaries must hold on every line of
// Unicode's test of them.
TEST (WholeCharacters, EveryCutOfUnicodesBreakTestsEndsBetweenWholeCharacters)
{
    const juce::File tests ("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");

    if (! tests.existsAsFile())
        GTEST_SKIP() << tests.getFullPathName() << " is not installed (Debian's unicode-data brings it)";

    juce::StringArray lines;
    tests.readLines (lines);
    int tested = 0;

    for (int i = 0; i < lines.size(); ++i)
    {
        SplitText split;

        if (! readBreakTestLine (lines[i].toStdString(), split))
            continue;

        ++tested;

        if (const auto wrong = firstWrongCut (split); wrong.isNotEmpty())
            ADD_FAILURE() << "line " << (i + 1) << ": " << lines[i].upToFirstOccurrenceOf ("#", false, false) << "- " << wrong;
    }

    EXPECT_GE (tested, 600);
}

// Texts a reader takes as one character where Unicode's test has no line: the Thai and Lao vowel
// AM, and the conjuncts of the Indic scripts that join consonants through a virama.
TEST (WholeCharacters, VowelsAndConjunctsStayWithTheirLetters)
{
    const struct
    {
        const char* first;   // one whole character
        const char* second;  // the one after it
    } cases[] = {
        { "น้ำ", "กำ" },           // Thai: a letter, a tone mark and SARA AM; a letter and SARA AM
        { "ທຳ", "ຄຳ" },          // Lao: a letter and its AM
        { "\xd8\x80" "١", "٢" },  // an Arabic number sign goes with the digit after it
        { "क्ष", "क्ष" },         // Devanagari: consonant, virama, consonant
        { "स्त्री", "क" },        // two viramas and a vowel sign
        { "क़्ष", "त" },          // a nukta among them
        { "क्\u200dष", "a" },    // a zero-width joiner among them
        { "ক্ষ", "ক" },           // Bengali
        { "க்", "ஷ" },            // Tamil's virama shows, and ends the character
        { "क्", "a" },            // a virama before a letter of another script
        { "a\u200d", "b" },       // a joiner joins a letter to nothing but an emoji
    };

    for (const auto& c : cases)
    {
        const auto first = utf8 (c.first);
        const auto text = first + utf8 (c.second);

        EXPECT_EQ (lengthOfFirstWholeCharacter (text), first.length()) << c.first;
        EXPECT_EQ (startOfWholeCharacters (text, text.length() - 1, -1), first) << c.first;
        EXPECT_EQ (startOfWholeCharacters (text, 0, (int) text.getNumBytesAsUTF8() - 1), first) << c.first;
        EXPECT_EQ (startOfWholeCharacters (text, first.length() - 1, -1), juce::String()) << c.first;
    }
}

// Names are cut on the render's worker threads at once: no thread may walk another's text.
TEST (WholeCharacters, ThreadsCutTheirOwnTexts)
{
    const juce::String texts[] = {
        juce::String::repeatedString (utf8 ("น้ำ"), 40),
        juce::String::repeatedString (utf8 ("क्ष"), 40),
        juce::String::repeatedString (utf8 ("e\xcc\x81"), 60),
        juce::String::repeatedString (utf8 ("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"), 30),
    };

    std::vector<int> wrong (std::size (texts), 0);
    std::vector<std::thread> threads;

    for (size_t t = 0; t < std::size (texts); ++t)
        threads.emplace_back ([&texts, &wrong, t]
        {
            const auto& text = texts[t];
            const auto unit = text.substring (0, lengthOfFirstWholeCharacter (text));

            for (int round = 0; round < 2000; ++round)
            {
                const auto cap = 1 + round % text.length();
                const auto expected = juce::String::repeatedString (unit, cap / unit.length());

                if (lengthOfFirstWholeCharacter (text) != unit.length() || startOfWholeCharacters (text, cap, -1) != expected)
                    ++wrong[t];
            }
        });

    for (auto& thread : threads)
        thread.join();

    for (size_t t = 0; t < std::size (texts); ++t)
        EXPECT_EQ (wrong[t], 0) << texts[t];
}

// 5 of 64 Thai names were cut right after a leading vowel: Unicode lets one stand as a character
// of its own, but a Thai or Lao reader takes it with the consonant after it, so a cut goes before it.
TEST (WholeCharacters, ACutNeverEndsOnAThaiOrLaoLeadingVowel)
{
    const struct
    {
        const char* text;
        int maxCodePoints;
        int maxBytes;
        const char* kept;
    } cases[] = {
        { "กเด", 2, -1, "ก" },          // Thai SARA E
        { "กแด", 2, -1, "ก" },          // SARA AE
        { "กโด", 2, -1, "ก" },          // SARA O
        { "กใด", 2, -1, "ก" },          // SARA AI MAIMUAN
        { "กได", 2, -1, "ก" },          // SARA AI MAIMALAI
        { "ກເດ", 2, -1, "ກ" },          // Lao E
        { "ກແດ", 2, -1, "ກ" },          // Lao EI
        { "ກໂດ", 2, -1, "ກ" },          // Lao O
        { "ກໃດ", 2, -1, "ກ" },          // Lao AY
        { "ກໄດ", 2, -1, "ກ" },          // Lao AI
        { "กเด", 0, 8, "ก" },           // a cut by bytes as well
        { "กเเด", 3, -1, "ก" },         // two of them in a row both go
        { "เก", 1, -1, "" },            // nothing before it
        { "กเด", 3, -1, "กเด" },        // the vowel with its consonant
        { "กเ", 2, -1, "กเ" },          // a text that is not cut keeps its end as it is
        { "กาด", 2, -1, "กา" },         // SARA AA follows its consonant: a cut may end on it
        { "กๅด", 2, -1, "กๅ" },          // LAKKHANGYAO, just past the range
    };

    for (const auto& c : cases)
        EXPECT_EQ (startOfWholeCharacters (utf8 (c.text), c.maxCodePoints, c.maxBytes), utf8 (c.kept))
            << c.text << " cut to " << c.maxCodePoints << " code points, " << c.maxBytes << " bytes";
}
