/*
 * Holds the palette that every painting helper here reads, converts palettes to and from the
 * space-separated "key:AARRGGBB" settings string, and pushes a chosen palette out to the open
 * windows. The usual path is readPaletteChoice, then paletteForChoice, then applyPalette.
 * applyPalette replaces globalPalette first and then walks every desktop window through
 * applyLabelTones. Label tones and the wrong-field mark are stored as component properties rather
 * than only as colours, so each palette change can work them out again from the new palette.
 * Fonts, the UI scale, gradients and the panel, button, glyph and waveform drawing share that one
 * palette.
 */
#include "ui/look/Theme.h"

#include "core/render/FileKindColours.h"
#include "ui/look/AppLookAndFeel.h"

namespace dunmoor::ui
{

namespace
{
    // One row per Palette member: the key written in the custom-palette string, a display name, a
    // description, and a pointer to the member. operator==, parseCustomPalette and
    // formatCustomPalette reach the members only through this table, so a member left out of it is
    // neither compared nor saved. Its order is the order of the saved tokens.
    const std::array<PaletteEntryInfo, paletteEntryCount> paletteEntries { {
        { "windowBackground", "Window", "Behind everything", &Palette::windowBackground },
        { "panelBackground", "Panel", "Lists and the blocks of a page", &Palette::panelBackground },
        { "raisedBackground", "Raised panel", "Headers, menus, tooltips", &Palette::raisedBackground },
        { "controlBackground", "Control", "Buttons, fields, combo boxes", &Palette::controlBackground },
        { "controlHover", "Control hover", "A control under the pointer", &Palette::controlHover },
        { "outline", "Outline", "The border of a control", &Palette::outline },
        { "subtleOutline", "Subtle outline", "Dividers and the edges of lists", &Palette::subtleOutline },
        { "textPrimary", "Text", "Everything you read", &Palette::textPrimary },
        { "textSecondary", "Secondary text", "Captions, hints, figures", &Palette::textSecondary },
        { "textDisabled", "Disabled text", "A control that cannot be used yet", &Palette::textDisabled },
        { "accent", "Accent", "Focus, selection, progress", &Palette::accent },
        { "good", "Good", "Confident matches, a passed check", &Palette::good },
        { "warning", "Warning", "Needs review", &Palette::warning },
        { "bad", "Problem", "Ambiguous matches, a failed check", &Palette::bad },
        { "unassigned", "Unassigned", "A track with no stem", &Palette::unassigned },
        { "stem", "Stem", "A stem, here and in the HTML report", &Palette::stem },
        { "fullMix", "Full mix", "The full mix, here and in the report", &Palette::fullMix },
        { "alternativeMix", "Alternative mix", "An alternative mix, and in the report", &Palette::alternativeMix },
        { "playhead", "Playhead", "Where the audition has got to", &Palette::playhead },
        { "spectrogram", "Spectrogram quiet", "The colour of the quiet parts", &Palette::spectrogram },
        { "spectrogramPeak", "Spectrogram loud", "The colour the loud parts reach", &Palette::spectrogramPeak },
    } };

    // Sets every member the table lists; brighterPalette starts from this and overrides four of
    // them.
    Palette makeDefaultPalette()
    {
        Palette p;
        p.windowBackground = juce::Colour (0xff141618);
        p.panelBackground = juce::Colour (0xff232629);
        p.raisedBackground = juce::Colour (0xff2c3033);
        p.controlBackground = juce::Colour (0xff0c0d0e);
        p.controlHover = juce::Colour (0xff454b51);
        p.outline = juce::Colour (0xff545b62);
        p.subtleOutline = juce::Colour (0xff303437);
        p.textPrimary = juce::Colour (0xffe6e8ea);
        p.textSecondary = juce::Colour (0xff9aa0a6);
        p.textDisabled = juce::Colour (0xff62686d);
        p.accent = juce::Colour (0xff7fb2d9);
        p.good = juce::Colour (0xff7bbf7b);
        p.warning = juce::Colour (0xffd9b25f);
        p.bad = juce::Colour (0xffd97f7f);
        p.unassigned = juce::Colour (0xff8a8f94);
        p.stem = juce::Colour (0xff8fbf6b);
        p.fullMix = juce::Colour (0xff7fb2d9);
        p.alternativeMix = juce::Colour (0xff6fd8ee);
        p.playhead = juce::Colour (0xff1cb078);
        p.spectrogram = juce::Colour (0xff2f6d8f);
        p.spectrogramPeak = juce::Colour (0xff5fd0e8);
        return p;
    }

    // The palette every painted part reads. It holds the Default colours from static
    // initialisation on, before any window exists; only applyPalette replaces it.
    Palette globalPalette = makeDefaultPalette();

    // Stored as component properties so that applyLabelTones can find the tone or the mark again
    // after a palette change and recolour from the new palette.
    const juce::Identifier labelToneProperty ("brackenfoldLabelTone");
    const juce::Identifier fieldWrongProperty ("brackenfoldFieldWrong");

    // Reads globalPalette at call time, so applyLabelTones calls it again after a palette change.
    // When the field is not marked, the overrides are removed so the look-and-feel's own outline
    // colours show again.
    void applyFieldMark (juce::TextEditor& editor)
    {
        for (auto id : { juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId })
        {
            if (isFieldMarkedWrong (editor))
                editor.setColour (id, globalPalette.bad);
            else
                editor.removeColour (id);
        }
    }

    // Adds delta to red, green and blue and clamps each to 0..255; alpha is kept. For example,
    // with +5 a channel of 252 gives 255, and with -5 a channel of 3 gives 0.
    juce::Colour shiftChannels (juce::Colour colour, int delta)
    {
        const auto shift = [delta] (juce::uint8 channel)
        { return (juce::uint8) juce::jlimit (0, 255, (int) channel + delta); };

        return juce::Colour (shift (colour.getRed()), shift (colour.getGreen()), shift (colour.getBlue()), colour.getAlpha());
    }

    bool isHexDigits (const juce::String& text)
    {
        return text.containsOnly ("0123456789abcdefABCDEF");
    }

    juce::Font sansFont (float height, int style) { return juce::Font (height, style); }

    juce::Font monoFont (float height)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
    }
} // namespace

// Compares only the members reached through paletteEntries, one by one, and stops at the first
// difference.
bool Palette::operator== (const Palette& other) const noexcept
{
    for (const auto& entry : paletteEntries)
        if (this->*entry.colour != other.*entry.colour)
            return false;

    return true;
}

const std::array<PaletteEntryInfo, paletteEntryCount>& getPaletteEntries() { return paletteEntries; }

Palette defaultPalette() { return makeDefaultPalette(); }

Palette brighterPalette()
{
    auto p = makeDefaultPalette();
    p.windowBackground = juce::Colour (0xff1c1e20);
    p.controlBackground = juce::Colour (0xff34383c);
    p.controlHover = juce::Colour (0xff3f4448);
    p.outline = juce::Colour (0xff44494e);
    return p;
}

Palette currentPalette() { return globalPalette; }

// A PaletteChoice outside the three named cases gets the Default colours. The custom case parses
// the saved string, so it falls back to Default for any entry that is missing or malformed.
Palette paletteForChoice (PaletteChoice choice, const juce::PropertySet& settings)
{
    switch (choice)
    {
        case PaletteChoice::brighter:
            return brighterPalette();
        case PaletteChoice::custom:
            return parseCustomPalette (settings.getValue ("customPalette"));
        case PaletteChoice::defaultColours:
        default:
            return defaultPalette();
    }
}

PaletteChoice readPaletteChoice (const juce::PropertySet& settings)
{
    if (settings.containsKey ("paletteChoice"))
    {
        // A value in 1..3 is cast straight to PaletteChoice; any other stored number gives the
        // Default colours.
        const auto value = settings.getIntValue ("paletteChoice", 1);
        return value >= 1 && value <= 3 ? (PaletteChoice) value : PaletteChoice::defaultColours;
    }

    // Older settings files only knew whether a custom palette was in use.
    return settings.getBoolValue ("useCustomPalette", false) ? PaletteChoice::custom
                                                             : PaletteChoice::defaultColours;
}

// Starts from the Default palette, so an entry the text does not mention keeps its Default colour.
// Tokens are split on spaces, and empty tokens are dropped.
Palette parseCustomPalette (const juce::String& text)
{
    auto palette = defaultPalette();

    juce::StringArray tokens;
    tokens.addTokens (text, " ", "");
    tokens.removeEmptyStrings (true);

    for (const auto& token : tokens)
    {
        const auto colon = token.indexOfChar (':');
        // Skips a token with no colon or with the colon first (an empty key).
        if (colon <= 0)
            continue;

        const auto key = token.substring (0, colon);
        const auto value = token.substring (colon + 1);
        // Exactly eight hex digits are required. A six-digit value such as "112233" would
        // otherwise read as 0x00112233, a fully transparent colour.
        if (value.length() != 8 || ! isHexDigits (value))
            continue;

        // An unknown key is ignored. A key that appears twice ends with the colour of its later
        // token, because each match simply overwrites the member.
        for (const auto& entry : paletteEntries)
        {
            if (key == entry.key)
            {
                palette.*entry.colour = juce::Colour ((juce::uint32) value.getHexValue64());
                break;
            }
        }
    }

    return palette;
}

// Writes the string parseCustomPalette reads. The padding keeps eight digits when the alpha is
// below 0x10: ARGB 0x0a112233 prints as "a112233" and is padded to "0a112233", which passes the
// length check.
juce::String formatCustomPalette (const Palette& palette)
{
    juce::StringArray tokens;

    for (const auto& entry : paletteEntries)
        tokens.add (juce::String (entry.key) + ":" + juce::String::toHexString ((juce::int64) (palette.*entry.colour).getARGB()).paddedLeft ('0', 8));

    return tokens.joinIntoString (" ");
}

void applyPalette (const Palette& palette)
{
    // Replaced first, so the colour helpers called below and every later paint read the new
    // palette.
    globalPalette = palette;

    // The Report page and the HTML report draw written files in these, so they follow every
    // palette, the Default one included.
    const juce::Colour kindColours[] = { palette.stem, palette.fullMix, palette.alternativeMix };
    // Kinds 0, 1 and 2 take the stem, full-mix and alternative-mix colours. Each kind gets a base
    // shade, a darker one (0.55) and a brighter one (0.85).
    for (int kind = 0; kind < 3; ++kind)
    {
        const auto c = kindColours[kind];
        setFileKindColour (kind, { c.getARGB(), c.darker (0.55f).getARGB(), c.brighter (0.85f).getARGB() });
    }

    // Only when the default look-and-feel is an AppLookAndFeel; otherwise this step is skipped.
    if (auto* lookAndFeel = dynamic_cast<AppLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        AppLookAndFeel::applyColours (*lookAndFeel);

    auto& desktop = juce::Desktop::getInstance();
    // For each top-level window, stored tones and marks are applied again, a look-and-feel change
    // is sent so components pick up the new colours, and the window is repainted.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* window = desktop.getComponent (i))
        {
            applyLabelTones (*window);
            window->sendLookAndFeelChange();
            window->repaint();
        }
    }
}

// Keeps the scale between 80 and 120 percent: 150 gives 120 and 50 gives 80.
int clampUiScalePercent (int percent) noexcept { return juce::jlimit (80, 120, percent); }

void applyUiScale (int percent)
{
    // For example, 110 percent gives a factor of 1.1.
    const auto scale = (float) clampUiScalePercent (percent) / 100.0f;
    auto& desktop = juce::Desktop::getInstance();
    const auto oldScale = desktop.getGlobalScaleFactor();

    // A window keeps its size on the screen through a change of the scale, so its content would
    // be cut off (larger scale) or surrounded by empty space (smaller one). Each keeps its size in
    // interface units instead, and the top-left corner stays where it is on the screen.
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::Rectangle<int>>> windows;
    // SafePointer lets a window that goes away while the scale changes read as null, so it is
    // skipped below.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            windows.emplace_back (window, window->getBounds());

    desktop.setGlobalScaleFactor (scale);

    for (const auto& [window, oldBounds] : windows)
    {
        if (window == nullptr)
            continue;

        // Screen position is the logical position times the scale, so the old logical position
        // times oldScale / scale keeps the corner in place. For example, x 200 at 1.0 becomes 160
        // at 1.25, still 200 screen pixels. The size stays the same in logical units.
        auto bounds = oldBounds.withPosition ((oldBounds.getPosition().toFloat() * oldScale / scale).roundToInt());

        // The displays are reported in logical pixels of the new scale, so a window that no
        // longer fits its display's free area is moved back onto it, and shrunk to it when it is
        // larger: its right and bottom edges (and their resize corner) stay on the screen.
        if (const auto* display = desktop.getDisplays().getDisplayForRect (bounds))
            bounds = bounds.constrainedWithin (display->userArea);

        // Only windows whose bounds actually changed are set, which avoids needless resizes.
        if (bounds != window->getBounds())
            window->setBounds (bounds);
    }
}

//==============================================================================
juce::Colour colourForTone (LabelTone tone)
{
    // Reads globalPalette at call time, so a tone stored on a label resolves to the colour of the
    // palette in force now.
    switch (tone)
    {
        case LabelTone::secondary:
            return globalPalette.textSecondary;
        case LabelTone::disabled:
            return globalPalette.textDisabled;
        case LabelTone::warning:
            return globalPalette.warning;
        case LabelTone::primary:
        default:
            return globalPalette.textPrimary;
    }
}

// The tone is stored as an int so applyLabelTones can recolour the label after a palette change;
// the colour is also set at once.
void setLabelTone (juce::Component& component, LabelTone tone)
{
    component.getProperties().set (labelToneProperty, (int) tone);
    component.setColour (juce::Label::textColourId, colourForTone (tone));
}

// Recurses through every descendant of root. Labels without a stored tone keep whatever colour
// they have.
void applyLabelTones (juce::Component& root)
{
    if (auto* label = dynamic_cast<juce::Label*> (&root))
    {
        const auto* tone = label->getProperties().getVarPointer (labelToneProperty);
        if (tone != nullptr)
            label->setColour (juce::Label::textColourId, colourForTone ((LabelTone) (int) *tone));
    }

    if (auto* editor = dynamic_cast<juce::TextEditor*> (&root))
    {
        // Setting the same placeholder text again is what picks up the placeholder colour of the
        // new palette.
        if (editor->getTextToShowWhenEmpty().isNotEmpty())
            editor->setTextToShowWhenEmpty (editor->getTextToShowWhenEmpty(), placeholderTextColour());

        if (! editor->isMultiLine())
            editor->setIndents (4, 7);

        // Only marked fields are touched here; unmarked ones keep their current outline colours.
        if (isFieldMarkedWrong (*editor))
            applyFieldMark (*editor);
    }

    for (auto* child : root.getChildren())
        applyLabelTones (*child);
}

//==============================================================================
juce::Font fontPlain12() { return sansFont (12.0f, juce::Font::plain); }
// Each font helper builds a new Font on every call, at the named height and style.
juce::Font fontPlain12_5() { return sansFont (12.5f, juce::Font::plain); }
juce::Font fontPlain13() { return sansFont (13.0f, juce::Font::plain); }
juce::Font fontPlain13_5() { return sansFont (13.5f, juce::Font::plain); }
juce::Font fontPlain14() { return sansFont (14.0f, juce::Font::plain); }
juce::Font fontPlain14_5() { return sansFont (14.5f, juce::Font::plain); }
juce::Font fontBold14() { return sansFont (14.0f, juce::Font::bold); }
juce::Font fontBold14_5() { return sansFont (14.5f, juce::Font::bold); }
juce::Font fontBold16() { return sansFont (16.0f, juce::Font::bold); }
juce::Font fontBold17() { return sansFont (17.0f, juce::Font::bold); }
juce::Font fontBold24() { return sansFont (24.0f, juce::Font::bold); }
juce::Font fontMono12() { return monoFont (12.0f); }
juce::Font fontMono13_5() { return monoFont (13.5f); }

// Measures the glyph bounding box including whitespace, unlike measureLineWidth, which trims the
// text. The width is rounded up so that a component sized to it does not clip the last glyph.
int measureTextWidthCeil (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

//==============================================================================
juce::Colour colourForConfidence (Confidence confidence)
{
    // Any Confidence value outside the three named cases is drawn in the unassigned colour.
    switch (confidence)
    {
        case Confidence::confident:
            return globalPalette.good;
        case Confidence::review:
            return globalPalette.warning;
        case Confidence::ambiguous:
            return globalPalette.bad;
        case Confidence::unassigned:
        default:
            return globalPalette.unassigned;
    }
}

juce::Colour textColourOn (juce::Colour background)
{
    // A background brighter than 0.55 perceived brightness gets a fixed dark text colour; any
    // other background gets the palette's primary text.
    return background.getPerceivedBrightness() > 0.55f ? juce::Colour (0xff181a1c) : globalPalette.textPrimary;
}

juce::Colour dimmedBackground() { return globalPalette.windowBackground.darker (0.65f); }

juce::Colour placeholderTextColour() { return globalPalette.textDisabled.darker (0.4f); }

juce::Colour selectionTint (juce::Colour background, bool emphasised)
{
    // Lays the accent over the background at an alpha of 0.35, or 0.525 when emphasised.
    return background.overlaidWith (globalPalette.accent.withAlpha (emphasised ? 0.35f * 1.5f : 0.35f));
}

juce::Colour opaqueBlack() { return juce::Colour (0xff000000); }

juce::ColourGradient subtleGradient (juce::Colour colour, juce::Rectangle<float> area)
{
    // Five steps lighter at the top and five darker at the bottom, with each channel clamped by
    // shiftChannels.
    return juce::ColourGradient::vertical (shiftChannels (colour, 5), shiftChannels (colour, -5), area);
}

juce::ColourGradient boldGradient (juce::Colour colour, juce::Rectangle<float> area)
{
    // Fifteen steps either way, with the unshifted colour pinned at the midpoint so the middle
    // matches the base colour.
    auto gradient = juce::ColourGradient::vertical (shiftChannels (colour, 15), shiftChannels (colour, -15), area);
    gradient.addColour (0.5, colour);
    return gradient;
}

//==============================================================================
void drawDividerLine (juce::Graphics& g, int x, int top, int height)
{
    // Two one-pixel columns: the outline colour at x and translucent black at x + 1, so the line
    // takes two pixels of width.
    g.setColour (globalPalette.outline);
    g.fillRect (x, top, 1, height);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (x + 1, top, 1, height);
}

void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    // An empty or negative area draws nothing.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const auto r = area.toFloat();
    constexpr float radius = 4.0f;

    // The sheen: white, 3.6 % at the top, 0.8 % at 60 % of the height, 0.6 % at the bottom.
    const auto sheenAt = [] (double p) { return p <= 0.6 ? 0.036 - 0.028 * p / 0.6 : 0.008 - 0.002 * (p - 0.6) / 0.4; };

    if (colour.isOpaque())
    {
        // Both gradients run top to bottom, so over an opaque colour they make one: a single
        // fill instead of two blended ones (panels are the largest areas the pages paint).
        const auto top = shiftChannels (colour, 5);
        const auto bottom = shiftChannels (colour, -5);
        auto combined = juce::ColourGradient::vertical (top.overlaidWith (juce::Colours::white.withAlpha ((float) sheenAt (0.0))),
                                                        bottom.overlaidWith (juce::Colours::white.withAlpha ((float) sheenAt (1.0))), r);

        // The extra stops follow both the base gradient and the piecewise sheen closely, and 0.6,
        // where the sheen changes slope, is one of them. For example, at 0.3 the sheen is 0.036 -
        // 0.028 * 0.5 = 0.022.
        for (auto p : { 0.2, 0.4, 0.6, 0.8 })
            combined.addColour (p, top.interpolatedWith (bottom, (float) p).overlaidWith (juce::Colours::white.withAlpha ((float) sheenAt (p))));

        g.setGradientFill (combined);
        g.fillRoundedRectangle (r, radius);
    }
    else
    {
        // A translucent colour needs two separate fills, because merging the sheen into the colour
        // first would change how it blends with what lies beneath.
        g.setGradientFill (subtleGradient (colour, r));
        g.fillRoundedRectangle (r, radius);

        auto sheen = juce::ColourGradient::vertical (juce::Colours::white.withAlpha ((float) sheenAt (0.0)), juce::Colours::white.withAlpha ((float) sheenAt (1.0)), r);
        sheen.addColour (0.6, juce::Colours::white.withAlpha ((float) sheenAt (0.6)));
        g.setGradientFill (sheen);
        g.fillRoundedRectangle (r, radius);
    }

    // A one-pixel highlight along the top, inset four pixels at each end; its width is clamped at
    // zero for very narrow panels.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (juce::Rectangle<float> (r.getX() + 4.0f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 8.0f), 1.0f));

    g.setColour (globalPalette.subtleOutline);
    // Inset by half a pixel so the one-pixel stroke stays inside the area. The width and height
    // are clamped at zero.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f), radius, 1.0f);
}

void drawButtonFace (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float cornerRadius)
{
    // A lighter-to-darker vertical fill, then an outline in the base colour itself.
    g.setGradientFill (juce::ColourGradient::vertical (colour.brighter (0.35f), colour.darker (0.35f), area));
    g.fillRoundedRectangle (area, cornerRadius);

    g.setColour (colour);
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f), cornerRadius, 1.0f);
}

namespace
{
    void strokeChevron (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour)
    {
        juce::Path chevron;
        // A downward-pointing chevron eight units wide and five tall around centre.
        chevron.startNewSubPath (centre.x - 4.0f, centre.y - 2.0f);
        chevron.lineTo (centre.x, centre.y + 3.0f);
        chevron.lineTo (centre.x + 4.0f, centre.y - 2.0f);

        g.setColour (colour);
        g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
} // namespace

void drawDropDownField (juce::Graphics& g,
                        juce::Rectangle<float> area,
                        juce::Colour fill,
                        juce::Colour outline,
                        juce::Colour arrow,
                        float outlineThickness)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (area, 4.0f, outlineThickness);
    strokeChevron (g, { area.getRight() - 13.5f, area.getCentreY() }, arrow);
}

void drawChevron (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour)
{
    strokeChevron (g, centre, colour);
}

void drawWarningGlyph (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    // Works in a square whose side is the smaller dimension of the area, centred in it; every
    // point is a fraction of that side, so the glyph scales with the area.
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    if (s <= 0.0f)
        return;

    const auto x = area.getCentreX() - s / 2.0f;
    const auto y = area.getCentreY() - s / 2.0f;
    // At least 1.2 pixels, so a small glyph stays visible.
    const auto thickness = juce::jmax (1.2f, 0.09f * s);
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path triangle;
    triangle.addTriangle (x + s / 2.0f, y + 0.06f * s, x + 0.97f * s, y + 0.88f * s, x + 0.03f * s, y + 0.88f * s);

    juce::Path bar;
    bar.startNewSubPath (x + s / 2.0f, y + 0.38f * s);
    bar.lineTo (x + s / 2.0f, y + 0.62f * s);

    g.setColour (colour);
    g.strokePath (triangle, stroke);
    g.strokePath (bar, stroke);

    const auto dot = 0.12f * s;
    g.fillEllipse (x + s / 2.0f - dot / 2.0f, y + 0.75f * s - dot / 2.0f, dot, dot);
}

void drawWaveform (juce::Graphics& g,
                   juce::Rectangle<float> area,
                   const WaveformOverview& overview,
                   juce::Colour colour,
                   bool compact,
                   double dataStart,
                   double dataEnd,
                   double visibleStart,
                   double visibleEnd)
{
    // Areas under two pixels in either direction draw nothing, not even the centre line.
    if (area.getWidth() < 2.0f || area.getHeight() < 2.0f)
        return;

    const auto middle = std::floor (area.getCentreY());
    g.setColour (globalPalette.outline.withAlpha (0.6f));
    g.fillRect (juce::Rectangle<float> (area.getX(), middle, area.getWidth(), 1.0f));

    const auto bucketCount = overview.getNumBuckets();
    // With no buckets, or a peak of zero or less, the area shows a caption in place of the
    // waveform.
    if (bucketCount == 0 || overview.peak <= 0.0f)
    {
        g.setColour (globalPalette.textDisabled);
        g.setFont (fontPlain14_5().withHeight (compact ? 10.0f : 12.0f));
        g.drawText (bucketCount == 0 ? "no waveform" : "silence", area, juce::Justification::centred, false);
        return;
    }

    // Scales so the overview's peak reaches 92 % of the half height. For example, a peak of 0.5
    // gives a scale of 1.84, so a maximum of 0.5 draws at 0.92.
    const auto scale = 0.92 / (double) overview.peak;
    const auto x = (double) area.getX();
    const auto width = (double) area.getWidth();
    const auto halfHeight = (double) area.getHeight() / 2.0;
    const auto mid = (double) area.getCentreY();
    const auto dataLength = dataEnd - dataStart;
    const auto lastBucket = bucketCount - 1;

    // Maps a fraction across the area to a time in the visible range, then to a bucket across the
    // data range. For example, with 101 buckets, data and view both 0..10, and g01 0.5, the
    // position is 5 and the bucket is floor(100 * 5 / 10) = 50. Data of zero length maps every
    // position to bucket 0.
    const auto bucketAt = [&] (double g01)
    {
        const auto position = visibleStart + g01 * (visibleEnd - visibleStart);
        if (dataLength <= 0.0)
            return 0;
        return (int) std::floor ((double) lastBucket * (position - dataStart) / dataLength);
    };

    struct Column
    {
        int x;
        float top, bottom;
    };
    std::vector<Column> columns;

    const auto firstColumn = (int) std::floor (x);
    const auto endColumn = (int) std::ceil (x + width);
    columns.reserve ((size_t) juce::jmax (0, endColumn - firstColumn));

    // Each whole-pixel column takes the buckets that fall between its left and right edges. A
    // column entirely outside the data is skipped, and the rest are clamped to 0..lastBucket.
    for (int i = firstColumn; i < endColumn; ++i)
    {
        auto left = bucketAt (((double) i - x) / width);
        auto right = bucketAt (((double) i + 1.0 - x) / width);
        if (right < 0 || left > lastBucket)
            continue;

        left = juce::jmax (0, left);
        right = juce::jlimit (left, lastBucket, right);

        auto minimum = overview.minimums[(size_t) left];
        auto maximum = overview.maximums[(size_t) left];
        for (int k = left + 1; k <= right; ++k)
        {
            minimum = juce::jmin (minimum, overview.minimums[(size_t) k]);
            maximum = juce::jmax (maximum, overview.maximums[(size_t) k]);
        }

        // Y grows downward, so the maximum sets the top and the minimum sets the bottom; scaled
        // values are clamped to ±1 so a column never leaves the area.
        auto top = mid - halfHeight * juce::jlimit (-1.0, 1.0, (double) maximum * scale);
        auto bottom = mid - halfHeight * juce::jlimit (-1.0, 1.0, (double) minimum * scale);
        if (bottom - top < 1.0)
        {
            // Quiet stretches still show as a one-pixel line.
            const auto mean = (top + bottom) / 2.0;
            top = mean - 0.5;
            bottom = mean + 0.5;
        }

        columns.push_back ({ i, (float) top, (float) bottom });
    }

    if (columns.empty())
        return;

    // One closed outline: the tops as flat one-pixel steps from left to right, then the bottoms
    // back from right to left, so the whole waveform is a single fill.
    juce::Path path;
    path.startNewSubPath ((float) columns.front().x, columns.front().top);
    for (const auto& c : columns)
    {
        path.lineTo ((float) c.x, c.top);
        path.lineTo ((float) c.x + 1.0f, c.top);
    }
    for (auto it = columns.rbegin(); it != columns.rend(); ++it)
    {
        path.lineTo ((float) it->x + 1.0f, it->bottom);
        path.lineTo ((float) it->x, it->bottom);
    }
    path.closeSubPath();

    g.setGradientFill (juce::ColourGradient::vertical (colour.brighter (0.35f), colour.darker (0.45f), area));
    g.fillPath (path);
}

//==============================================================================
void addAllAndMakeVisible (juce::Component& parent, std::initializer_list<juce::Component*> children)
{
    // Null entries are skipped here and in the three helpers that follow, so optional components
    // can be listed without checks.
    for (auto* child : children)
        if (child != nullptr)
            parent.addAndMakeVisible (child);
}

void addAllHidden (juce::Component& parent, std::initializer_list<juce::Component*> children)
{
    for (auto* child : children)
        if (child != nullptr)
            parent.addChildComponent (child);
}

void setAllEnabled (std::initializer_list<juce::Component*> components, bool enabled)
{
    for (auto* component : components)
        if (component != nullptr)
            component->setEnabled (enabled);
}

void setAllBounds (std::initializer_list<juce::Component*> components, juce::Rectangle<int> bounds)
{
    for (auto* component : components)
        if (component != nullptr)
            component->setBounds (bounds);
}

void setPlaceholder (juce::TextEditor& editor, const juce::String& text)
{
    editor.setTextToShowWhenEmpty (text, placeholderTextColour());
}

// An unchanged state returns at once, avoiding a repaint. The mark is stored as a property so
// applyLabelTones can apply it again after a palette change.
void markFieldWrong (juce::TextEditor& editor, bool wrong)
{
    if (wrong == isFieldMarkedWrong (editor))
        return;

    editor.getProperties().set (fieldWrongProperty, wrong);
    applyFieldMark (editor);
    editor.repaint();
}

bool isFieldMarkedWrong (const juce::TextEditor& editor)
{
    // A field that was never marked reads as not wrong.
    return (bool) editor.getProperties().getWithDefault (fieldWrongProperty, false);
}

// A null component gives default options. Otherwise the menu is attached to the component's
// top-level window as its parent.
juce::PopupMenu::Options popupMenuOptionsFor (juce::Component* component)
{
    if (component == nullptr)
        return {};

    return juce::PopupMenu::Options().withParentComponent (component->getTopLevelComponent());
}

} // namespace dunmoor::ui
