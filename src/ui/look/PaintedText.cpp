/*
 * Draws the texts a component lists for itself, each in its own font, colour and justification,
 * and finds the tooltip under a point by searching from the last-drawn text back.
 */
#include "ui/look/PaintedText.h"

namespace dunmoor::ui
{

void drawPaintedText (juce::Graphics& g, const PaintedText& text)
{
    g.setFont (text.font);
    g.setColour (text.colour);
    // The true ends a line too long for its area with an ellipsis instead of letting it overflow.
    g.drawText (text.text, text.area, text.justification, true);
}

juce::String tooltipAt (const std::vector<PaintedText>& texts, juce::Point<float> point)
{
    for (auto text = texts.rbegin(); text != texts.rend(); ++text)
        if (text->tooltip.isNotEmpty() && text->area.contains (point))
            return text->tooltip;

    return {};
}

void drawPaintedTexts (juce::Graphics& g, const std::vector<PaintedText>& texts)
{
    for (const auto& text : texts)
        drawPaintedText (g, text);
}

} // namespace dunmoor::ui
