#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/PaintedText.h"
#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

/**
    Passive multi-line text: one line per line break, each on its own row of ceil(font height x
    line spacing) pixels, shortened with an ellipsis when too wide. Takes no mouse clicks.
*/
class TextBlock : public juce::Component, public PaintsTexts, public juce::TooltipClient
{
public:
    TextBlock();

    void setText (const juce::String& newText);
    void setFont (const juce::Font& newFont);
    /** Draws in this palette entry (text unless set), read at every paint, so a new palette shows
        at once. */
    void setTextColour (juce::Colour Palette::*entry);
    /** Draws in a fixed colour whatever the palette. */
    void setTextColour (juce::Colour newColour);
    void setLineSpacing (float newLineSpacing);

    /** From now on a line too wide for the block is shortened on purpose where the rule says
        for that line, with its whole text in the tooltip over it. The block then takes the
        pointer, for those tooltips, and does nothing with a click: a parent that acts on clicks
        on its background listens to the block for them. */
    void setShortening (std::function<Shortening (const juce::String& line)> rule);

    /** The whole text of the shortened line under the pointer; empty elsewhere. */
    juce::String getTooltip() override;

    const juce::String& getText() const noexcept { return text; }
    const juce::Font& getFont() const noexcept { return font; }
    /** The colour the next paint uses. */
    juce::Colour getTextColour() const;
    float getLineSpacing() const noexcept { return lineSpacing; }

    /** The height that shows every line, and at least minimumLines of them, plus 2 pixels. */
    int getIdealHeight (int minimumLines) const;

    /** How many lines a block of that height shows whole: the other way round. */
    int countLinesThatFit (int height) const { return (height - 2) / getLineHeight(); }

    int getLineHeight() const;

    /** One text per line, each on its row. */
    std::vector<PaintedText> getPaintedTexts() const override;

    void paint (juce::Graphics& g) override;

private:
    juce::StringArray getLines() const;

    juce::String text;
    juce::Font font;
    juce::Colour Palette::*paletteColour = &Palette::textPrimary; // null: the fixed colour
    juce::Colour fixedColour;
    float lineSpacing = 1.0f;
    std::function<Shortening (const juce::String&)> shortening;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextBlock)
};

} // namespace dunmoor::ui
