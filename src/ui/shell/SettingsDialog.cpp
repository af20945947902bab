/*
 * Lets the user pick an interface size from five percentages and a colour scheme (Default,
 * Brighter or Custom), and edit the custom palette one entry at a time. Each PaletteRow shows one
 * palette entry's swatch, name and description. A click on a row opens a ColourSelector in a
 * call-out, and every change there applies a copy of the current palette with that one entry
 * replaced, then tells the dialog. The dialog passes size, scheme and custom-palette changes on
 * through its Callbacks. It repaints every row after each change, since rows read the shared
 * current palette when they paint. The rows sit in two columns on a RowHolder inside a vertically
 * scrolling viewport that is usable only while Custom is chosen.
 */
#include "ui/shell/SettingsDialog.h"

namespace dunmoor::ui
{

namespace
{
    constexpr int rowHeight = 30;
    constexpr int columnGap = 24;
    constexpr int swatchWidth = 46;  // a palette row's colour swatch, at its left end
    // The sizes offered, in percent; each is also its own combo-box item id, so the selected id is
    // the percentage itself.
    const int sizeItems[] = { 80, 90, 100, 110, 120 };
} // namespace

//==============================================================================
void PaletteRow::Listener::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Any broadcaster that is not a ColourSelector is ignored; for a selector, the stored callback
    // (if set) gets the selector itself.
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
        if (callback)
            callback (*selector);
}

// The listener's callback captures this row, so the row detaches it from its open picker when it
// is destroyed.
PaletteRow::PaletteRow (const PaletteEntryInfo& entryToShow, std::function<void()> colourChanged)
    : entry (entryToShow)
    , onColourChanged (std::move (colourChanged))
    , listener ([this] (juce::ColourSelector& selector) { applyColour (selector.getCurrentColour()); })
{
    setInterceptsMouseClicks (true, true);
    setTitle (entry.label);
    setDescription (entry.description);
}

PaletteRow::~PaletteRow()
{
    // A picker can outlive the dialog in its call-out: it must not report to a gone row.
    if (openSelector != nullptr)
        openSelector->removeChangeListener (&listener);
}

// Replaces only the colour the entry's member pointer selects, applies the whole palette at once,
// and then lets the dialog report the custom palette and repaint every row.
void PaletteRow::applyColour (juce::Colour colour)
{
    auto palette = currentPalette();
    palette.*entry.colour = colour;
    applyPalette (palette);

    if (onColourChanged)
        onColourChanged();
}

void PaletteRow::mouseUp (const juce::MouseEvent&)
{
    // The rows are greyed out and inert unless the Custom colours are chosen.
    if (isEnabled())
        openColourPicker();
}

void PaletteRow::openColourPicker()
{
    // The selector starts at the entry's present colour without a notification, so opening a
    // picker changes nothing until the user moves a control.
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace, 4, 7);
    selector->setCurrentColour (currentPalette().*entry.colour, juce::dontSendNotification);
    selector->setSize (260, 300);
    selector->addChangeListener (&listener);
    selector->setTitle (juce::String (entry.label) + " colour");

    // Only the newest picker from this row reports back, so an older one still on screen cannot
    // overwrite the colour.
    if (openSelector != nullptr)
        openSelector->removeChangeListener (&listener);
    openSelector = selector.get();

    // The call-out owns the selector and deletes it when it closes.
    juce::CallOutBox::launchAsynchronously (std::move (selector), getScreenBounds(), nullptr);
}

void PaletteRow::paint (juce::Graphics& g)
{
    const auto p = currentPalette();
    auto area = getLocalBounds();

    // The swatch is at most 46 px wide and inset 3 px at top and bottom; in a 30 px row it is 46 x
    // 24, and a narrower row gives it the whole width.
    const auto swatch = area.removeFromLeft (juce::jmin (area.getWidth(), swatchWidth)).reduced (0, 3).toFloat();
    g.setColour (p.*entry.colour);
    g.fillRoundedRectangle (swatch, 4.0f);
    g.setColour (p.outline);
    g.drawRoundedRectangle (swatch, 4.0f, 1.0f);

    drawPaintedTexts (g, getPaintedTexts());
}

std::vector<PaintedText> PaletteRow::getPaintedTexts() const
{
    // After the swatch and a 12 px gap: the name in 130 px, then the description.
    const auto p = currentPalette();
    auto area = getLocalBounds();
    // Every cut is clamped to what is left, so a narrow row gives empty rectangles rather than
    // negative ones; for example, at 150 px the name gets 92 px and the description nothing.
    area.removeFromLeft (juce::jmin (swatchWidth + 12, area.getWidth()));
    const auto label = area.removeFromLeft (juce::jmin (130, area.getWidth()));
    return { { entry.label, label.toFloat(), fontPlain14_5(), p.textPrimary }, { entry.description, area.toFloat(), fontPlain12_5(), p.textSecondary } };
}

//==============================================================================
void SettingsDialog::RowHolder::paint (juce::Graphics& g)
{
    if (getWidth() <= 0)
        return;

    g.setColour (currentPalette().subtleOutline);
    // A 1 px divider just left of the centre, in the 24 px gap between the two columns.
    g.fillRect (getWidth() / 2 - 1, 0, 1, getHeight());
}

// A tie goes to the smaller size, since only a strictly closer item replaces the best: 95 gives
// 90, 150 gives 120 and 0 gives 80.
int SettingsDialog::nearestSizeItem (int percent)
{
    auto best = sizeItems[0];
    for (const auto item : sizeItems)
        if (std::abs (item - percent) < std::abs (best - percent))
            best = item;
    return best;
}

SettingsDialog::SettingsDialog (int uiScalePercent, PaletteChoice choice, Callbacks callbacksToUse)
    : callbacks (std::move (callbacksToUse))
{
    for (const auto item : sizeItems)
        sizeBox.addItem (juce::String (item) + "%", item);
    // A stored size that is not offered shows as the nearest offered one; nothing is sent, so
    // opening the dialog reports no change.
    sizeBox.setSelectedId (nearestSizeItem (uiScalePercent), juce::dontSendNotification);
    sizeBox.setTitle ("Interface size");
    sizeBox.setTooltip ("Resizes the whole interface. Everything scales together and every control is measured from the font, so nothing overlaps at any of the sizes offered - smaller fits more rows on a laptop screen.");
    sizeBox.onChange = [this]
    {
        if (callbacks.interfaceSizeChanged)
            callbacks.interfaceSizeChanged (sizeBox.getSelectedId());
    };

    coloursBox.addItem ("Default", (int) PaletteChoice::defaultColours);
    coloursBox.addItem ("Brighter", (int) PaletteChoice::brighter);
    coloursBox.addItem ("Custom", (int) PaletteChoice::custom);
    coloursBox.setSelectedId ((int) choice, juce::dontSendNotification);
    coloursBox.setTitle ("Colors");
    // The choice is reported first; then the rows and the reset button are enabled or greyed out
    // for it, and the rows repaint from the palette that is current at that point.
    coloursBox.onChange = [this]
    {
        if (callbacks.paletteChoiceChanged)
            callbacks.paletteChoiceChanged ((PaletteChoice) coloursBox.getSelectedId());
        updateColourControls();
        repaintRows();
    };

    resetButton.setTitle ("Reset colors to default");
    resetButton.onClick = [this]
    {
        // The custom colours start again from the Default ones, and the Default colours are
        // what is chosen now: the box says so.
        applyPalette (defaultPalette());
        // This reports only while Custom is selected, which is always so here because the button
        // works only then, so the Default colours become the custom ones. The synchronous
        // setSelectedId then runs the box's onChange at once, which reports Default and greys out
        // the rows.
        notifyCustomPalette();
        coloursBox.setSelectedId ((int) PaletteChoice::defaultColours, juce::sendNotificationSync);
        repaintRows();
    };

    addAllAndMakeVisible (*this, { &sizeLabel, &sizeBox, &coloursLabel, &coloursBox, &resetButton, &viewport });
    setLabelTone (sizeLabel, LabelTone::primary);
    setLabelTone (coloursLabel, LabelTone::primary);
    for (auto* label : { &sizeLabel, &coloursLabel })
        label->setFont (fontPlain14_5());

    for (const auto& entry : getPaletteEntries())
    {
        // The rows vector owns the rows; the holder only shows them, and each row reports its
        // edits to rowColourChanged.
        rows.push_back (std::make_unique<PaletteRow> (entry, [this] { rowColourChanged(); }));
        rowHolder.addAndMakeVisible (*rows.back());
    }

    // The viewport does not own the holder, which is a member of the dialog.
    viewport.setViewedComponent (&rowHolder, false);
    // Only a vertical bar is shown: the holder is sized to the viewport's width minus the bar, so
    // it never needs to scroll sideways.
    viewport.setScrollBarsShown (true, false);
    viewport.setTitle ("Palette colours");

    // Sets the rows' enabled state for the starting choice, because setSelectedId above sent no
    // notification.
    updateColourControls();
    setSize (860, 450);
}

SettingsDialog::~SettingsDialog()
{
    viewport.setViewedComponent (nullptr, false);
}

void SettingsDialog::updateColourControls()
{
    const auto custom = coloursBox.getSelectedId() == (int) PaletteChoice::custom;
    viewport.setEnabled (custom);
    // Rows that cannot be edited are drawn at 40% opacity.
    viewport.setAlpha (custom ? 1.0f : 0.4f);
    resetButton.setEnabled (custom);
}

void SettingsDialog::notifyCustomPalette()
{
    // Sends the whole current palette, and only while Custom is selected and a callback is set.
    if (coloursBox.getSelectedId() == (int) PaletteChoice::custom && callbacks.customPaletteChanged)
        callbacks.customPaletteChanged (currentPalette());
}

void SettingsDialog::repaintRows()
{
    for (auto& row : rows)
        row->repaint();
}

void SettingsDialog::rowColourChanged()
{
    notifyCustomPalette();
    repaintRows();
}

void SettingsDialog::paint (juce::Graphics& g)
{
    g.fillAll (currentPalette().windowBackground);
}

void SettingsDialog::resized()
{
    auto area = getLocalBounds().reduced (12);

    auto top = area.removeFromTop (juce::jmin (30, area.getHeight()));
    sizeLabel.setBounds (top.removeFromLeft (juce::jmin (130, top.getWidth())));
    sizeBox.setBounds (top.removeFromLeft (juce::jmin (140, top.getWidth())));
    top.removeFromLeft (juce::jmin (24, top.getWidth()));
    // The label's text needs its width plus the label's own border.
    const auto coloursWidth = measureTextWidthCeil (coloursLabel.getFont(), coloursLabel.getText()) + coloursLabel.getBorderSize().getLeftAndRight() + 2;
    coloursLabel.setBounds (top.removeFromLeft (juce::jmin (coloursWidth, top.getWidth())));
    coloursBox.setBounds (top.removeFromLeft (juce::jmin (140, top.getWidth())));

    area.removeFromTop (juce::jmin (12, area.getHeight()));
    // At the dialog's 860 x 450: 426 px are left inside the 12 px margin, the top row and its gap
    // use 42, the viewport takes 342, and 12 + 30 remain for the reset button.
    viewport.setBounds (area.removeFromTop (juce::jmin (342, area.getHeight())));

    const auto rowCount = (int) rows.size();
    // Rows fill the left column first, rounding up: 9 rows give 5 on the left (y 0 to 120) and 4
    // on the right. With no rows the holder is 0 high and the loop never divides.
    const auto perColumn = (rowCount + 1) / 2;
    rowHolder.setSize (juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness()), perColumn * rowHeight);
    const auto columnWidth = juce::jmax (0, (rowHolder.getWidth() - columnGap) / 2);
    for (int i = 0; i < rowCount; ++i)
        rows[(size_t) i]->setBounds ((i / perColumn) * (columnWidth + columnGap), (i % perColumn) * rowHeight, columnWidth, rowHeight);

    area.removeFromTop (juce::jmin (12, area.getHeight()));
    resetButton.setBounds (area.removeFromTop (juce::jmin (30, area.getHeight())).removeFromLeft (juce::jmin (200, area.getWidth())));
}

} // namespace dunmoor::ui
