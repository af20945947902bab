#pragma once

#include <juce_graphics/juce_graphics.h>

namespace dunmoor::ui
{

/**
    The typeface that draws a font of the look: the given typeface for every character it has,
    and for each character it lacks, that character's outline from an installed font that has it
    (the one fontconfig ranks first for the character, in the typeface's weight and slant), at the
    same size as the typeface's own letters. A character no installed font has keeps the
    typeface's own box.

    Each character stays one glyph, its glyph number its code, as the framework's typefaces on this
    system number them, so that the caret, selection and layout of the framework's text still
    hold. Which font draws a character is asked once per character and weight and kept for the
    process; so is each glyph, per typeface. Texts are not shaped: every character is drawn on
    its own, left to right.

    The same typeface family and style always gives the same typeface. A typeface whose glyphs
    are not numbered by character, or whose font file fontconfig does not know, is given back as
    it is. Any thread.
*/
juce::Typeface::Ptr withFallbackGlyphs (juce::Typeface::Ptr typeface);

/** How many times this process has asked fontconfig for a font that has a character. */
int countFallbackFontLookups();

} // namespace dunmoor::ui
