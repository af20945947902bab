/*
 * Builds and lays out the fixed strip at the bottom of the export page. The constructor adds every
 * control, titles the buttons, and hides the five preview buttons until setPreviewButtonsVisible
 * shows them and lays the bar out again. setFolder keeps the shown folder and feeds the label and
 * its tooltip, with fallback wording for an empty path. resized splits the padded area into two
 * rows of up to 30 pixels. The first row holds the preset and folder actions, with the preview
 * buttons packed from its right; the second holds the run buttons and the phase bar.
 */
#include "ExportRenderBar.h"

#include "ui/look/Theme.h"

namespace dunmoor::ui
{

ExportRenderBar::ExportRenderBar()
{
    // The preview buttons are made visible here and hidden again below; from then on their
    // visibility follows setPreviewButtonsVisible.
    for (auto* child : std::initializer_list<juce::Component*> { &saveButton, &chooseFolderButton, &openFolderButton, &folderLabel,
                                                                  &analyseButton, &renderButton, &cancelButton, &phaseBar,
                                                                  &zoomOutButton, &zoomInButton, &wholeTakeButton, &shorterButton,
                                                                  &tallerButton })
        addAndMakeVisible (child);

    // Titles are copied from each button's text as it stands now; a later text change does not
    // alter them.
    for (auto* button : std::initializer_list<juce::Button*> { &analyseButton, &renderButton, &cancelButton, &saveButton,
                                                                &chooseFolderButton, &openFolderButton })
        button->setTitle (button->getButtonText());

    zoomOutButton.setTooltip ("Show more of the take.");
    zoomInButton.setTooltip ("Show less of the take, in more detail.");
    wholeTakeButton.setTooltip ("Back to the whole take.");
    shorterButton.setTooltip ("Draw the tracks shorter, so more of them fit.");
    tallerButton.setTooltip ("Draw the tracks taller.");

    for (auto* button : std::initializer_list<juce::Button*> { &zoomOutButton, &zoomInButton, &wholeTakeButton, &shorterButton, &tallerButton })
    {
        // These buttons take their title from the component name given in the header, not from
        // button text.
        button->setTitle (button->getName());
        // Hidden until the page asks for the preview; resized reserves room for all five only
        // while zoomInButton is visible.
        button->setVisible (false);
    }

    // No run is in flight when the bar is built, so Cancel starts disabled.
    cancelButton.setEnabled (false);
    folderLabel.setTitle ("Output folder");
    folderLabel.setColour (juce::Label::textColourId, currentPalette().textPrimary);
    // A scale of 1 keeps the text from being squeezed sideways; a long path is shortened instead.
    folderLabel.setMinimumHorizontalScale (1.0f);
    // Starts with the empty-folder wording and an empty shownFolder.
    setFolder ({});
}

void ExportRenderBar::setPreviewButtonsVisible (bool shouldBeVisible)
{
    for (auto* button : std::initializer_list<juce::Button*> { &zoomOutButton, &zoomInButton, &wholeTakeButton, &shorterButton, &tallerButton })
        button->setVisible (shouldBeVisible);

    // Laid out at once, because the first row's room for the folder label depends on whether the
    // preview buttons show.
    resized();
}

void ExportRenderBar::setFolder (const juce::File& folder)
{
    shownFolder = folder;
    // A default File gives an empty path, which shows the fallback text and a tooltip about the
    // folder's purpose.
    const auto path = folder.getFullPathName();
    folderLabel.setFullText (path.isEmpty() ? juce::String ("No folder chosen yet") : path);
    folderLabel.setWholeTextTooltip (path.isEmpty() ? juce::String ("Where the delivery is written.") : path);
}

void ExportRenderBar::paint (juce::Graphics& g)
{
    const auto palette = currentPalette();
    g.fillAll (palette.panelBackground);
    g.setColour (palette.outline);
    // A one-pixel outline along the top edge divides the bar from the page above.
    g.fillRect (0, 0, getWidth(), 1);

    // The dark rounded backing is drawn only once resized has given the label a non-empty area.
    if (folderLabel.isVisible() && folderLabel.getWidth() > 0 && folderLabel.getHeight() > 0)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (folderLabel.getBounds().toFloat(), 4.0f);
    }
}

void ExportRenderBar::resized()
{
    auto inner = getLocalBounds().reduced (12);
    // Sizes are held at zero or more, so the removals below never work from a negative size.
    inner.setSize (std::max (0, inner.getWidth()), std::max (0, inner.getHeight()));

    // take removes at most what the row still has, so on a narrow bar later controls get zero
    // width instead of overflowing.
    auto take = [] (juce::Rectangle<int>& row, int width, bool fromRight = false)
    {
        const auto w = std::min (width, row.getWidth());
        return fromRight ? row.removeFromRight (w) : row.removeFromLeft (w);
    };

    auto first = inner.removeFromTop (std::min (30, inner.getHeight()));

    // Packed right to left: taller, shorter, a 15-pixel gap, whole take, zoom out, zoom in, then
    // another 15-pixel gap. Five 30-pixel squares plus 39 pixels of gaps take 189 pixels from the
    // folder label.
    if (zoomInButton.isVisible())
    {
        auto square = [&] (juce::Component& c) { c.setBounds (take (first, 30, true).withHeight (std::min (30, first.getHeight()))); };

        square (tallerButton);
        take (first, 3, true);
        square (shorterButton);
        take (first, 3 + 12, true);
        square (wholeTakeButton);
        take (first, 3, true);
        square (zoomOutButton);
        take (first, 3, true);
        square (zoomInButton);
        take (first, 3 + 12, true);
    }

    // Buttons of 150, 170 and 110 pixels with 5-pixel gaps, then 12 pixels; the folder label gets
    // whatever remains.
    saveButton.setBounds (take (first, 150));
    take (first, 5);
    chooseFolderButton.setBounds (take (first, 170));
    take (first, 5);
    openFolderButton.setBounds (take (first, 110));
    take (first, 12);
    folderLabel.setBounds (first);

    // 12 + 30 + 12 + 30 + 12 = 96, the preferredHeight, so both rows get their full 30 pixels.
    inner.removeFromTop (std::min (12, inner.getHeight()));
    auto second = inner.removeFromTop (std::min (30, inner.getHeight()));
    // The same widths as the first row, so the run buttons line up under the preset and folder
    // buttons.
    analyseButton.setBounds (take (second, 150));
    take (second, 5);
    renderButton.setBounds (take (second, 170));
    take (second, 5);
    cancelButton.setBounds (take (second, 110));
    take (second, 12);
    phaseBar.setBounds (second);
}

} // namespace dunmoor::ui
