#include "ui/UiTestSupport.h"
#include "ui/look/FallbackTypeface.h"
#include "ui/look/Theme.h"
#include "ui/pages/export/CueListModel.h"
#include "ui/pages/export/CueResultList.h"

namespace dunmoor::ui
{
namespace
{
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    /** The text in white on black, its baseline one ascent and 4 px down. */
    juce::Image drawText (const juce::Font& font, const juce::String& text)
    {
        juce::Image image (juce::Image::RGB, 16 + (int) std::ceil (font.getStringWidthFloat (text)), 8 + (int) std::ceil (font.getHeight() * 1.5f), true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 4, 4 + (int) std::ceil (font.getAscent()));
        return image;
    }

    bool isInked (juce::Colour c) { return c.getBrightness() > 0.25f; }

    int countInked (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += isInked (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    /** Pixels inked in one image and not in the other, over the area both cover. */
    int countDiffering (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < std::max (a.getHeight(), b.getHeight()); ++y)
            for (int x = 0; x < std::max (a.getWidth(), b.getWidth()); ++x)
                n += isInked (a.getPixelAt (x, y)) != isInked (b.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }
} // namespace

// Thai, Devanagari, Japanese and Korean names were rows of identical boxes: the theme's typeface
// lacks them, and the framework drew its own box for each. Two letters of a script must look
// apart, in every font the theme draws with.
TEST (FallbackTypeface, TwoLettersOfEachScriptDrawApartInTheAppsFonts)
{
    struct Script
    {
        const char* name;
        const char* first;
        const char* second;
    };

    const Script scripts[] = {
        { "Thai", "\xe0\xb8\x81", "\xe0\xb8\x82" },             // ko kai, kho khai
        { "Devanagari", "\xe0\xa4\x95", "\xe0\xa4\x96" },       // ka, kha
        { "Japanese", "\xe3\x81\x82", "\xe3\x82\xab" },         // hiragana a, katakana ka
        { "Japanese kanji", "\xe6\x97\xa5", "\xe6\x9c\xac" },   // nichi, hon
        { "Korean", "\xed\x95\x9c", "\xea\xb8\x80" },           // han, geul
        { "Arabic", "\xd8\xa8", "\xd8\xb3" },                   // beh, seen
        { "Hebrew", "\xd7\x90", "\xd7\xa9" },                   // alef, shin
        { "Greek", "\xce\xb1", "\xce\xa9" },                    // alpha, capital omega
        { "Cyrillic", "\xd0\xb6", "\xd0\x94" },                 // zhe, capital de
    };

    const std::pair<const char*, juce::Font> fonts[] = {
        { "plain 12", fontPlain12() }, { "plain 14.5", fontPlain14_5() }, { "bold 14", fontBold14() },
        { "bold 24", fontBold24() },   { "mono 12", fontMono12() },
    };

    for (const auto& [fontName, font] : fonts)
    {
        for (const auto& script : scripts)
        {
            const auto first = drawText (font, utf8 (script.first));
            const auto second = drawText (font, utf8 (script.second));
            EXPECT_GT (countInked (first), 3) << script.name << ", " << fontName;
            EXPECT_GT (countInked (second), 3) << script.name << ", " << fontName;
            EXPECT_GE (countDiffering (first, second), 6) << script.name << ", " << fontName << ": the two letters look alike";
        }
    }
}

// The framework finds the character under the caret, and the text a selection covers, by
// counting glyphs: every character must stay one glyph, at the place its width says.
TEST (FallbackTypeface, EveryCharacterStaysOneGlyphForLayoutAndCaret)
{
    const auto text = utf8 ("Cue \xe0\xb8\x97\xe0\xb8\x94\xe0\xb8\xaa\xe0\xb8\xad\xe0\xb8\x9a "  // Thai
                            "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 " // Devanagari, with a virama and a vowel sign
                            "\xe6\x97\xa5\xe6\x9c\xac \xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 AV\xce\xa9\xd0\xb6");
    const auto font = fontPlain14();

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    ASSERT_EQ (glyphs.getNumGlyphs(), text.length());

    for (int i = 0; i < text.length(); ++i)
    {
        EXPECT_EQ (glyphs.getGlyph (i).getCharacter(), text[i]) << i;
        if (i > 0)
        {
            EXPECT_GE (glyphs.getGlyph (i).getLeft(), glyphs.getGlyph (i - 1).getLeft()) << i;
        }
    }

    EXPECT_NEAR (glyphs.getGlyph (text.length() - 1).getRight(), font.getStringWidthFloat (text), 0.01f);

    juce::TextEditor editor;
    editor.setFont (font);
    editor.setBounds (0, 0, 800, 30);
    editor.setText (text, false);

    const auto caretX = [&editor] (int index) { return editor.getCaretRectangleForCharIndex (index).getX(); };

    for (int i = 1; i <= text.length(); ++i)
        EXPECT_GE (caretX (i), caretX (i - 1)) << i;

    EXPECT_NEAR (caretX (text.length()) - caretX (0), font.getStringWidthFloat (text), 1.0f);
    EXPECT_EQ (editor.getTextIndexAt (caretX (6) + 1, 15), 6) << "a click just after the caret place of the third Thai letter";
}

// Asking fontconfig is slow: it is asked once per character and weight, for a character no
// installed font has too, and never again for another size or another drawing.
TEST (FallbackTypeface, FontconfigIsAskedOncePerCharacter)
{
    // Four Bengali letters, which no other test draws, and a code point no font has.
    const auto text = utf8 ("\xe0\xa6\x85\xe0\xa6\x86\xe0\xa6\x87\xe0\xa6\x88\xcd\xb8");
    const auto before = countFallbackFontLookups();

    const auto first = drawText (fontPlain13(), text);
    EXPECT_EQ (countFallbackFontLookups() - before, 5);

    const auto again = drawText (fontPlain13(), text);
    (void) drawText (fontPlain14(), text + text);
    EXPECT_EQ (countFallbackFontLookups() - before, 5);
    EXPECT_EQ (countDiffering (first, again), 0);
}

// A Thai cue name in the Levels & Export cue list was a row of boxes.
TEST (FallbackTypeface, AThaiCueNameInTheCueListIsDrawnWithGlyphs)
{
    CueResultList list;
    const auto width = 700;

    const auto paintName = [&list, width] (const juce::String& name, const juce::String& snapshot)
    {
        CueResultRow row;
        row.key = "cue";
        row.name = name;
        list.setRows ({ row });
        list.setSize (width, list.getIdealHeight());
        testing::saveSnapshot (list, snapshot);
        return testing::paintToImage (list).getClippedImage (CueListModel::nameCell (0, width));
    };

    const auto first = paintName (utf8 ("\xe0\xb8\x81\xe0\xb8\xb2\xe0\xb8\xa3\xe0\xb9\x8c\xe0\xb8\x94"), "fallback-cue-list-thai");  // "card"
    const auto second = paintName (utf8 ("\xe0\xb8\x9e\xe0\xb8\xa5\xe0\xb8\xb8\xe0\xb8\x87\xe0\xb8\x9f"), "fallback-cue-list-thai-2");

    EXPECT_GT (countInked (first), 20);
    EXPECT_GE (countDiffering (first, second), 20) << "two Thai names of five characters look alike";
}

} // namespace dunmoor::ui
