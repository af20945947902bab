/*
 * Lays out the text as one row per line, getLineHeight pixels apart, and builds those rows in
 * getPaintedTexts, which both paint and getTooltip use, so a tooltip always matches what is drawn.
 * The colour is taken from the palette entry, or from the fixed colour, at each paint. Setters
 * repaint only when a value actually changes.
 */
#include "ui/widgets/TextBlock.h"

#include "ui/look/Theme.h"

namespace dunmoor::ui
{

TextBlock::TextBlock()
    : font (fontMono12())
{
    // Clicks stay off until setShortening gives a rule, because the pointer is only needed for
    // tooltips.
    setInterceptsMouseClicks (false, false);
}

void TextBlock::setText (const juce::String& newText)
{
    if (newText != text)
    {
        text = newText;
        repaint();
    }
}

void TextBlock::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void TextBlock::setTextColour (juce::Colour Palette::*entry)
{
    if (entry != nullptr && entry != paletteColour)
    {
        paletteColour = entry;
        repaint();
    }
}

void TextBlock::setTextColour (juce::Colour newColour)
{
    // Moving from a palette entry to a fixed colour repaints even when the colours are equal,
    // since the entry is dropped.
    if (paletteColour != nullptr || newColour != fixedColour)
    {
        paletteColour = nullptr;
        fixedColour = newColour;
        repaint();
    }
}

juce::Colour TextBlock::getTextColour() const
{
    return paletteColour != nullptr ? currentPalette().*paletteColour : fixedColour;
}

void TextBlock::setLineSpacing (float newLineSpacing)
{
    if (newLineSpacing != lineSpacing)
    {
        lineSpacing = newLineSpacing;
        repaint();
    }
}

void TextBlock::setShortening (std::function<Shortening (const juce::String& line)> rule)
{
    shortening = std::move (rule);
    setInterceptsMouseClicks (shortening != nullptr, false);
    repaint();
}

juce::String TextBlock::getTooltip()
{
    return tooltipAt (getPaintedTexts(), getMouseXYRelative().toFloat());
}

int TextBlock::getLineHeight() const
{
    // Rounded up, so a 12 px font at spacing 1.2 gives 14.4, which becomes 15.
    return (int) std::ceil (font.getHeight() * lineSpacing);
}

juce::StringArray TextBlock::getLines() const
{
    // Empty text has no lines, so getIdealHeight returns minimumLines rows plus 2.
    if (text.isEmpty())
        return {};

    return juce::StringArray::fromLines (text);
}

int TextBlock::getIdealHeight (int minimumLines) const
{
    return juce::jmax (minimumLines, getLines().size()) * getLineHeight() + 2;
}

std::vector<PaintedText> TextBlock::getPaintedTexts() const
{
    const auto lineHeight = getLineHeight();
    const auto lines = getLines();
    const auto colour = getTextColour();
    std::vector<PaintedText> texts;

    for (int k = 0; k < lines.size(); ++k)
    {
        PaintedText line { lines[k], juce::Rectangle<int> (0, k * lineHeight, getWidth(), lineHeight).toFloat(), font, colour };

        // At zero width nothing is shortened and each line keeps its whole text.
        if (shortening != nullptr && getWidth() > 0)
        {
            line.text = shortenToFit (lines[k], font, (float) getWidth(), shortening (lines[k]));
            line.mayBeShortened = true;

            // A line that fits keeps an empty tooltip.
            if (line.text != lines[k])
                line.tooltip = lines[k];
        }

        texts.push_back (line);
    }

    return texts;
}

void TextBlock::paint (juce::Graphics& g)
{
    drawPaintedTexts (g, getPaintedTexts());
}

} // namespace dunmoor::ui
