#include "WholeCharacters.h"

#include <memory>
#include <mutex>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace dunmoor
{

namespace
{
    /** The character break iterator of the calling thread. An iterator keeps its place in the
        text it walks, so no two threads share one; each thread clones its own, once, from a
        prototype that nothing walks (building one from the rules costs more than a clone). Null
        when the library could not make one. */
    icu::BreakIterator* characterBreaksOfThisThread()
    {
        static std::mutex cloning;
        static const std::unique_ptr<icu::BreakIterator> prototype = []
        {
            auto status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> made (icu::BreakIterator::createCharacterInstance (icu::Locale::getRoot(), status));
            return U_SUCCESS (status) ? std::move (made) : nullptr;
        }();

        thread_local const std::unique_ptr<icu::BreakIterator> own = []() -> std::unique_ptr<icu::BreakIterator>
        {
            const std::lock_guard<std::mutex> lock (cloning);
            return prototype != nullptr ? std::unique_ptr<icu::BreakIterator> (prototype->clone()) : nullptr;
        }();

        return own.get();
    }

    /** Walks the ends of a text's whole characters, as byte offsets into its UTF-8. */
    class WholeCharacterEnds
    {
    public:
        explicit WholeCharacterEnds (const juce::String& text)
            : utf8 (text.getCharPointer().getAddress()), size ((int) text.getNumBytesAsUTF8())
        {
            auto status = U_ZERO_ERROR;
            utext_openUTF8 (&utext, utf8, size, &status);
            breaks = U_SUCCESS (status) ? characterBreaksOfThisThread() : nullptr;

            if (breaks != nullptr)
            {
                breaks->setText (&utext, status);

                if (U_FAILURE (status))
                    breaks = nullptr;
            }
        }

        ~WholeCharacterEnds() { utext_close (&utext); }

        WholeCharacterEnds (const WholeCharacterEnds&) = delete;
        WholeCharacterEnds& operator= (const WholeCharacterEnds&) = delete;

        /** Steps over the next whole character; false at the end of the text. */
        bool advance() noexcept
        {
            if (end >= size)
                return false;

            const auto previous = end;
            end = nextBreak();

            // Each byte that does not continue a sequence starts a code point.
            for (auto i = previous; i < end; ++i)
                if ((utf8[i] & 0xc0) != 0x80)
                    ++codePoints;

            return true;
        }

        /** Code points and bytes of UTF-8 from the start of the text to the end of the last
            character stepped over. */
        int codePointsSoFar() const noexcept { return codePoints; }
        int bytesSoFar() const noexcept { return end; }

    private:
        int nextBreak() noexcept
        {
            // Should the library fail to make an iterator, each code point stands alone: a cut
            // may then part a character, never a code point.
            if (breaks == nullptr)
            {
                auto i = end;
                U8_FWD_1 (utf8, i, size);
                return i;
            }

            const auto next = breaks->next();
            return next == icu::BreakIterator::DONE ? size : (int) next;
        }

        const char* const utf8;
        const int size;
        UText utext = UTEXT_INITIALIZER;
        icu::BreakIterator* breaks = nullptr;
        int end = 0;
        int codePoints = 0;
    };

    /** True when the bytes of UTF-8 start with a Thai or Lao leading vowel (U+0E40-0E44,
        U+0EC0-0EC4). Such a vowel is written before the consonant it is said after, yet Unicode
        makes it a whole character of its own: a cut after it leaves the reader half a syllable. */
    bool startsWithLeadingVowel (const char* utf8, int size) noexcept
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (utf8);
        return size >= 3 && bytes[0] == 0xe0 && (bytes[1] == 0xb9 || bytes[1] == 0xbb) && bytes[2] >= 0x80 && bytes[2] <= 0x84;
    }
} // namespace

juce::String startOfWholeCharacters (const juce::String& text, int maxCodePoints, int maxBytes)
{
    WholeCharacterEnds ends (text);
    const auto* const utf8 = text.getCharPointer().getAddress();
    int kept = 0, start = 0;

    while (ends.advance())
    {
        if ((maxCodePoints > 0 && ends.codePointsSoFar() > maxCodePoints) || (maxBytes >= 0 && ends.bytesSoFar() > maxBytes))
            return juce::String (text.getCharPointer(), juce::CharPointer_UTF8 (utf8 + kept));

        // A cut never ends on a character that starts with a leading vowel.
        if (! startsWithLeadingVowel (utf8 + start, ends.bytesSoFar() - start))
            kept = ends.bytesSoFar();

        start = ends.bytesSoFar();
    }

    return text;
}

int lengthOfFirstWholeCharacter (const juce::String& text)
{
    WholeCharacterEnds ends (text);
    ends.advance();
    return ends.codePointsSoFar();
}

} // namespace dunmoor
