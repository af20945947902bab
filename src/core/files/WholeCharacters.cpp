#include "WholeCharacters.h"

#include <algorithm>
#include <iterator>

namespace dunmoor
{

namespace
{
    /** Code points first to last, each belonging to the character before it. */
    struct MarkRange
    {
        juce::juce_wchar first;
        juce::juce_wchar last;
    };

    // Made by scripts/make-mark-tables.py from Unicode 14.0.0.
    const MarkRange markRanges[] = {
        { 0x00300, 0x0036f },
        { 0x00483, 0x00489 },
        { 0x00591, 0x005bd },
        { 0x005bf, 0x005bf },
        { 0x005c1, 0x005c2 },
        { 0x005c4, 0x005c5 },
        { 0x005c7, 0x005c7 },
        { 0x00610, 0x0061a },
        { 0x0064b, 0x0065f },
        { 0x00670, 0x00670 },
        { 0x006d6, 0x006dc },
        { 0x006df, 0x006e4 },
        { 0x006e7, 0x006e8 },
        { 0x006ea, 0x006ed },
        { 0x00711, 0x00711 },
        { 0x00730, 0x0074a },
        { 0x007a6, 0x007b0 },
        { 0x007eb, 0x007f3 },
        { 0x007fd, 0x007fd },
        { 0x00816, 0x00819 },
        { 0x0081b, 0x00823 },
        { 0x00825, 0x00827 },
        { 0x00829, 0x0082d },
        { 0x00859, 0x0085b },
        { 0x00898, 0x0089f },
        { 0x008ca, 0x008e1 },
        { 0x008e3, 0x00903 },
        { 0x0093a, 0x0093c },
        { 0x0093e, 0x0094f },
        { 0x00951, 0x00957 },
        { 0x00962, 0x00963 },
        { 0x00981, 0x00983 },
        { 0x009bc, 0x009bc },
        { 0x009be, 0x009c4 },
        { 0x009c7, 0x009c8 },
        { 0x009cb, 0x009cd },
        { 0x009d7, 0x009d7 },
        { 0x009e2, 0x009e3 },
        { 0x009fe, 0x009fe },
        { 0x00a01, 0x00a03 },
        { 0x00a3c, 0x00a3c },
        { 0x00a3e, 0x00a42 },
        { 0x00a47, 0x00a48 },
        { 0x00a4b, 0x00a4d },
        { 0x00a51, 0x00a51 },
        { 0x00a70, 0x00a71 },
        { 0x00a75, 0x00a75 },
        { 0x00a81, 0x00a83 },
        { 0x00abc, 0x00abc },
        { 0x00abe, 0x00ac5 },
        { 0x00ac7, 0x00ac9 },
        { 0x00acb, 0x00acd },
        { 0x00ae2, 0x00ae3 },
        { 0x00afa, 0x00aff },
        { 0x00b01, 0x00b03 },
        { 0x00b3c, 0x00b3c },
        { 0x00b3e, 0x00b44 },
        { 0x00b47, 0x00b48 },
        { 0x00b4b, 0x00b4d },
        { 0x00b55, 0x00b57 },
        { 0x00b62, 0x00b63 },
        { 0x00b82, 0x00b82 },
        { 0x00bbe, 0x00bc2 },
        { 0x00bc6, 0x00bc8 },
        { 0x00bca, 0x00bcd },
        { 0x00bd7, 0x00bd7 },
        { 0x00c00, 0x00c04 },
        { 0x00c3c, 0x00c3c },
        { 0x00c3e, 0x00c44 },
        { 0x00c46, 0x00c48 },
        { 0x00c4a, 0x00c4d },
        { 0x00c55, 0x00c56 },
        { 0x00c62, 0x00c63 },
        { 0x00c81, 0x00c83 },
        { 0x00cbc, 0x00cbc },
        { 0x00cbe, 0x00cc4 },
        { 0x00cc6, 0x00cc8 },
        { 0x00cca, 0x00ccd },
        { 0x00cd5, 0x00cd6 },
        { 0x00ce2, 0x00ce3 },
        { 0x00d00, 0x00d03 },
        { 0x00d3b, 0x00d3c },
        { 0x00d3e, 0x00d44 },
        { 0x00d46, 0x00d48 },
        { 0x00d4a, 0x00d4d },
        { 0x00d57, 0x00d57 },
        { 0x00d62, 0x00d63 },
        { 0x00d81, 0x00d83 },
        { 0x00dca, 0x00dca },
        { 0x00dcf, 0x00dd4 },
        { 0x00dd6, 0x00dd6 },
        { 0x00dd8, 0x00ddf },
        { 0x00df2, 0x00df3 },
        { 0x00e31, 0x00e31 },
        { 0x00e34, 0x00e3a },
        { 0x00e47, 0x00e4e },
        { 0x00eb1, 0x00eb1 },
        { 0x00eb4, 0x00ebc },
        { 0x00ec8, 0x00ecd },
        { 0x00f18, 0x00f19 },
        { 0x00f35, 0x00f35 },
        { 0x00f37, 0x00f37 },
        { 0x00f39, 0x00f39 },
        { 0x00f3e, 0x00f3f },
        { 0x00f71, 0x00f84 },
        { 0x00f86, 0x00f87 },
        { 0x00f8d, 0x00f97 },
        { 0x00f99, 0x00fbc },
        { 0x00fc6, 0x00fc6 },
        { 0x0102b, 0x0103e },
        { 0x01056, 0x01059 },
        { 0x0105e, 0x01060 },
        { 0x01062, 0x01064 },
        { 0x01067, 0x0106d },
        { 0x01071, 0x01074 },
        { 0x01082, 0x0108d },
        { 0x0108f, 0x0108f },
        { 0x0109a, 0x0109d },
        { 0x0135d, 0x0135f },
        { 0x01712, 0x01715 },
        { 0x01732, 0x01734 },
        { 0x01752, 0x01753 },
        { 0x01772, 0x01773 },
        { 0x017b4, 0x017d3 },
        { 0x017dd, 0x017dd },
        { 0x0180b, 0x0180d },
        { 0x0180f, 0x0180f },
        { 0x01885, 0x01886 },
        { 0x018a9, 0x018a9 },
        { 0x01920, 0x0192b },
        { 0x01930, 0x0193b },
        { 0x01a17, 0x01a1b },
        { 0x01a55, 0x01a5e },
        { 0x01a60, 0x01a7c },
        { 0x01a7f, 0x01a7f },
        { 0x01ab0, 0x01ace },
        { 0x01b00, 0x01b04 },
        { 0x01b34, 0x01b44 },
        { 0x01b6b, 0x01b73 },
        { 0x01b80, 0x01b82 },
        { 0x01ba1, 0x01bad },
        { 0x01be6, 0x01bf3 },
        { 0x01c24, 0x01c37 },
        { 0x01cd0, 0x01cd2 },
        { 0x01cd4, 0x01ce8 },
        { 0x01ced, 0x01ced },
        { 0x01cf4, 0x01cf4 },
        { 0x01cf7, 0x01cf9 },
        { 0x01dc0, 0x01dff },
        { 0x0200c, 0x0200d },
        { 0x020d0, 0x020f0 },
        { 0x02cef, 0x02cf1 },
        { 0x02d7f, 0x02d7f },
        { 0x02de0, 0x02dff },
        { 0x0302a, 0x0302f },
        { 0x03099, 0x0309a },
        { 0x0a66f, 0x0a672 },
        { 0x0a674, 0x0a67d },
        { 0x0a69e, 0x0a69f },
        { 0x0a6f0, 0x0a6f1 },
        { 0x0a802, 0x0a802 },
        { 0x0a806, 0x0a806 },
        { 0x0a80b, 0x0a80b },
        { 0x0a823, 0x0a827 },
        { 0x0a82c, 0x0a82c },
        { 0x0a880, 0x0a881 },
        { 0x0a8b4, 0x0a8c5 },
        { 0x0a8e0, 0x0a8f1 },
        { 0x0a8ff, 0x0a8ff },
        { 0x0a926, 0x0a92d },
        { 0x0a947, 0x0a953 },
        { 0x0a980, 0x0a983 },
        { 0x0a9b3, 0x0a9c0 },
        { 0x0a9e5, 0x0a9e5 },
        { 0x0aa29, 0x0aa36 },
        { 0x0aa43, 0x0aa43 },
        { 0x0aa4c, 0x0aa4d },
        { 0x0aa7b, 0x0aa7d },
        { 0x0aab0, 0x0aab0 },
        { 0x0aab2, 0x0aab4 },
        { 0x0aab7, 0x0aab8 },
        { 0x0aabe, 0x0aabf },
        { 0x0aac1, 0x0aac1 },
        { 0x0aaeb, 0x0aaef },
        { 0x0aaf5, 0x0aaf6 },
        { 0x0abe3, 0x0abea },
        { 0x0abec, 0x0abed },
        { 0x0fb1e, 0x0fb1e },
        { 0x0fe00, 0x0fe0f },
        { 0x0fe20, 0x0fe2f },
        { 0x0ff9e, 0x0ff9f },
        { 0x101fd, 0x101fd },
        { 0x102e0, 0x102e0 },
        { 0x10376, 0x1037a },
        { 0x10a01, 0x10a03 },
        { 0x10a05, 0x10a06 },
        { 0x10a0c, 0x10a0f },
        { 0x10a38, 0x10a3a },
        { 0x10a3f, 0x10a3f },
        { 0x10ae5, 0x10ae6 },
        { 0x10d24, 0x10d27 },
        { 0x10eab, 0x10eac },
        { 0x10f46, 0x10f50 },
        { 0x10f82, 0x10f85 },
        { 0x11000, 0x11002 },
        { 0x11038, 0x11046 },
        { 0x11070, 0x11070 },
        { 0x11073, 0x11074 },
        { 0x1107f, 0x11082 },
        { 0x110b0, 0x110ba },
        { 0x110c2, 0x110c2 },
        { 0x11100, 0x11102 },
        { 0x11127, 0x11134 },
        { 0x11145, 0x11146 },
        { 0x11173, 0x11173 },
        { 0x11180, 0x11182 },
        { 0x111b3, 0x111c0 },
        { 0x111c9, 0x111cc },
        { 0x111ce, 0x111cf },
        { 0x1122c, 0x11237 },
        { 0x1123e, 0x1123e },
        { 0x112df, 0x112ea },
        { 0x11300, 0x11303 },
        { 0x1133b, 0x1133c },
        { 0x1133e, 0x11344 },
        { 0x11347, 0x11348 },
        { 0x1134b, 0x1134d },
        { 0x11357, 0x11357 },
        { 0x11362, 0x11363 },
        { 0x11366, 0x1136c },
        { 0x11370, 0x11374 },
        { 0x11435, 0x11446 },
        { 0x1145e, 0x1145e },
        { 0x114b0, 0x114c3 },
        { 0x115af, 0x115b5 },
        { 0x115b8, 0x115c0 },
        { 0x115dc, 0x115dd },
        { 0x11630, 0x11640 },
        { 0x116ab, 0x116b7 },
        { 0x1171d, 0x1172b },
        { 0x1182c, 0x1183a },
        { 0x11930, 0x11935 },
        { 0x11937, 0x11938 },
        { 0x1193b, 0x1193e },
        { 0x11940, 0x11940 },
        { 0x11942, 0x11943 },
        { 0x119d1, 0x119d7 },
        { 0x119da, 0x119e0 },
        { 0x119e4, 0x119e4 },
        { 0x11a01, 0x11a0a },
        { 0x11a33, 0x11a39 },
        { 0x11a3b, 0x11a3e },
        { 0x11a47, 0x11a47 },
        { 0x11a51, 0x11a5b },
        { 0x11a8a, 0x11a99 },
        { 0x11c2f, 0x11c36 },
        { 0x11c38, 0x11c3f },
        { 0x11c92, 0x11ca7 },
        { 0x11ca9, 0x11cb6 },
        { 0x11d31, 0x11d36 },
        { 0x11d3a, 0x11d3a },
        { 0x11d3c, 0x11d3d },
        { 0x11d3f, 0x11d45 },
        { 0x11d47, 0x11d47 },
        { 0x11d8a, 0x11d8e },
        { 0x11d90, 0x11d91 },
        { 0x11d93, 0x11d97 },
        { 0x11ef3, 0x11ef6 },
        { 0x16af0, 0x16af4 },
        { 0x16b30, 0x16b36 },
        { 0x16f4f, 0x16f4f },
        { 0x16f51, 0x16f87 },
        { 0x16f8f, 0x16f92 },
        { 0x16fe4, 0x16fe4 },
        { 0x16ff0, 0x16ff1 },
        { 0x1bc9d, 0x1bc9e },
        { 0x1cf00, 0x1cf2d },
        { 0x1cf30, 0x1cf46 },
        { 0x1d165, 0x1d169 },
        { 0x1d16d, 0x1d172 },
        { 0x1d17b, 0x1d182 },
        { 0x1d185, 0x1d18b },
        { 0x1d1aa, 0x1d1ad },
        { 0x1d242, 0x1d244 },
        { 0x1da00, 0x1da36 },
        { 0x1da3b, 0x1da6c },
        { 0x1da75, 0x1da75 },
        { 0x1da84, 0x1da84 },
        { 0x1da9b, 0x1da9f },
        { 0x1daa1, 0x1daaf },
        { 0x1e000, 0x1e006 },
        { 0x1e008, 0x1e018 },
        { 0x1e01b, 0x1e021 },
        { 0x1e023, 0x1e024 },
        { 0x1e026, 0x1e02a },
        { 0x1e130, 0x1e136 },
        { 0x1e2ae, 0x1e2ae },
        { 0x1e2ec, 0x1e2ef },
        { 0x1e8d0, 0x1e8d6 },
        { 0x1e944, 0x1e94a },
        { 0x1f3fb, 0x1f3ff },
        { 0xe0020, 0xe007f },
        { 0xe0100, 0xe01ef },
    };
    constexpr juce::juce_wchar zeroWidthJoiner = 0x200d;

    bool isMark (juce::juce_wchar c) noexcept
    {
        const auto after = std::upper_bound (std::begin (markRanges), std::end (markRanges), c,
                                             [] (juce::juce_wchar value, const MarkRange& range) { return value < range.first; });
        return after != std::begin (markRanges) && c <= std::prev (after)->last;
    }

    bool isRegionalIndicator (juce::juce_wchar c) noexcept { return c >= 0x1f1e6 && c <= 0x1f1ff; }

    // The jamo a Korean syllable is written with when it is not one precomposed code point (as
    // some disks store names): leading consonants, vowels and trailing consonants.
    bool isLeadingJamo (juce::juce_wchar c) noexcept { return (c >= 0x1100 && c <= 0x115f) || (c >= 0xa960 && c <= 0xa97c); }
    bool isVowelJamo (juce::juce_wchar c) noexcept { return (c >= 0x1160 && c <= 0x11a7) || (c >= 0xd7b0 && c <= 0xd7c6); }
    bool isTrailingJamo (juce::juce_wchar c) noexcept { return (c >= 0x11a8 && c <= 0x11ff) || (c >= 0xd7cb && c <= 0xd7fb); }
    bool isSyllable (juce::juce_wchar c) noexcept { return c >= 0xac00 && c <= 0xd7a3; }
    bool isOpenSyllable (juce::juce_wchar c) noexcept { return isSyllable (c) && (c - 0xac00) % 28 == 0; }  // no trailing consonant

    /** Walks a text one whole character at a time. */
    class WholeCharacterWalk
    {
    public:
        explicit WholeCharacterWalk (const juce::String& textToWalk)
            : start (textToWalk.getCharPointer()), next (start)
        {
            current = next.getAndAdvance();
        }

        bool isAtEnd() const noexcept { return current == 0; }

        /** Steps over one whole character. */
        void advance() noexcept
        {
            auto previous = current;
            int regionalIndicators = isRegionalIndicator (previous) ? 1 : 0;
            here = next;
            current = next.getAndAdvance();
            ++codePoints;

            while (current != 0 && belongsTo (previous, current, regionalIndicators))
            {
                if (isRegionalIndicator (current))
                    ++regionalIndicators;

                previous = current;
                here = next;
                current = next.getAndAdvance();
                ++codePoints;
            }
        }

        /** Code points and bytes of UTF-8 from the start of the text to here. */
        int codePointsSoFar() const noexcept { return codePoints; }
        int bytesSoFar() const noexcept { return (int) (here.getAddress() - start.getAddress()); }
        juce::CharPointer_UTF8 position() const noexcept { return here; }

    private:
        static bool belongsTo (juce::juce_wchar previous, juce::juce_wchar c, int regionalIndicatorsBefore) noexcept
        {
            if (isMark (c) || previous == zeroWidthJoiner)
                return true;

            // A flag is two regional indicators; a third starts the next flag.
            if (isRegionalIndicator (c))
                return regionalIndicatorsBefore % 2 == 1;

            if (isLeadingJamo (previous))
                return isLeadingJamo (c) || isVowelJamo (c) || isSyllable (c);

            if (isVowelJamo (previous) || isOpenSyllable (previous))
                return isVowelJamo (c) || isTrailingJamo (c);

            if (isTrailingJamo (previous) || isSyllable (previous))
                return isTrailingJamo (c);

            return false;
        }

        const juce::CharPointer_UTF8 start;
        juce::CharPointer_UTF8 next;
        juce::CharPointer_UTF8 here { start };
        juce::juce_wchar current = 0;
        int codePoints = 0;
    };
} // namespace

juce::String startOfWholeCharacters (const juce::String& text, int maxCodePoints, int maxBytes)
{
    WholeCharacterWalk walk (text);
    auto end = walk.position();

    while (! walk.isAtEnd())
    {
        walk.advance();

        if ((maxCodePoints > 0 && walk.codePointsSoFar() > maxCodePoints) || (maxBytes >= 0 && walk.bytesSoFar() > maxBytes))
            break;

        end = walk.position();
    }

    return juce::String (text.getCharPointer(), end);
}

int lengthOfFirstWholeCharacter (const juce::String& text)
{
    WholeCharacterWalk walk (text);

    if (! walk.isAtEnd())
        walk.advance();

    return walk.codePointsSoFar();
}

} // namespace dunmoor
