#pragma once

#include <juce_core/juce_core.h>

namespace dunmoor
{

// A name is cut, and a note says what it lost, between characters as a reader sees them
// (Unicode's extended grapheme clusters, found by the system's ICU): a letter with the accents
// and marks after it (an "e" followed by a combining acute accent is one "é"), a Thai or Lao
// syllable with its vowel ("น้ำ", "กำ"), an Arabic number sign with the digit after it,
// an Indic conjunct ("क्ष"), an emoji with its skin tone, variation selector or the emoji joined
// to it, the two letters of a flag, a Korean syllable written as its separate jamo. Cut anywhere
// else, a name loses a vowel or an accent, or starts a note with one on its own. Both functions
// may be called from any thread.

/** The longest start of the text that ends between two whole characters and has at most
    maxCodePoints code points (no cap when 0 or less) and at most maxBytes bytes of UTF-8 (no
    cap when below 0). A start that is cut short never ends on a Thai or Lao leading vowel
    (U+0E40-0E44, U+0EC0-0EC4): Unicode lets it stand alone, but it belongs to the consonant
    after it, so the cut goes before it. */
juce::String startOfWholeCharacters (const juce::String& text, int maxCodePoints, int maxBytes);

/** The number of code points of the text's first whole character; 0 for an empty text. */
int lengthOfFirstWholeCharacter (const juce::String& text);

} // namespace dunmoor
