/*
 * Turns one output format into a row of controls and back, and lays the row and its caption strip
 * out. The constructor fills the codec list, builds the other lists through fillChoices and wires
 * every control to userChanged, which records the sub-folder text, refreshes the note and calls
 * onChange. showFormat fills the controls with `updating` set, so nothing it does reaches
 * onChange. updateNote works from getFormat; when the note changes the row's preferred height, it
 * lays the row out again and calls onNoteShownChanged. The static getFormatColumns is shared with
 * FormatCaptions, so the captions stand over the same columns as the row's controls.
 */
#include "FormatRow.h"

#include "core/model/CodecCapabilities.h"
#include "core/model/Validation.h"
#include "ui/app/Seams.h"
#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

namespace
{
    // Item ids are the codec value plus one. No selection (id 0) gives -1, which the clamp turns
    // into 0, so an empty combo reads as the first codec.
    int codecOf (const juce::ComboBox& combo)
    {
        return juce::jlimit (0, 3, combo.getSelectedId() - 1);
    }

    // A value outside the three cases gives an empty item text.
    juce::String describeWordLength (SampleFormat format)
    {
        switch (format)
        {
            case SampleFormat::pcm16:   return "16-bit";
            case SampleFormat::pcm24:   return "24-bit";
            case SampleFormat::float32: return "32-bit float";
        }

        return {};
    }

    // Pixel sizes: one line of controls, the gap between lines, and one line of the note.
    // getPreferredHeight adds them up.
    constexpr int lineHeight = 30;
    constexpr int lineGap = 5;
    constexpr int noteHeight = 17;
} // namespace

FormatRow::FormatRow (int rowIndex, Seams& seamsToUse, std::function<void()> onChangeToUse, std::function<juce::File()> exportFolderToUse)
    : index (rowIndex), seams (seamsToUse), onChange (std::move (onChangeToUse)), exportFolder (std::move (exportFolderToUse))
{
    // Titles are numbered from one with a leading space, so row index 0 gets "Output format 1",
    // "Format 1" and so on.
    const auto number = " " + juce::String (index + 1);
    setTitle ("Output format" + number);

    enableToggle.setTooltip ("Write this format.");
    enableToggle.setTitle ("Write format" + number);

    // Ids start at 1 so that 0 stays free for "no selection"; codecOf undoes the offset.
    for (auto codec : getExportCodecs())
        formatCombo.addItem (codecToString (codec).toUpperCase(), (int) codec + 1);

    formatCombo.setTitle ("Format" + number);
    wordLengthCombo.setTitle ("Word length" + number);
    sampleRateCombo.setTitle ("Sample rate" + number);
    ditherCombo.setTitle ("Dither" + number);

    setPlaceholder (subFolderEditor, "sub-folder (optional)");
    subFolderEditor.setJustification (juce::Justification::centredLeft);
    subFolderEditor.setTooltip ("A folder underneath the export folder. Type a name, or use the button to pick one.");
    subFolderEditor.setTitle ("Sub-folder" + number);
    pickButton.setTooltip ("Pick a folder inside the export folder.");
    pickButton.setTitle ("Pick a sub-folder" + number);

    note.setFont (fontPlain12_5());
    note.setMinimumHorizontalScale (1.0f);
    note.setJustificationType (juce::Justification::topLeft);
    setLabelTone (note, LabelTone::warning);
    note.setTitle ("Format note" + number);

    // The first codec is selected before fillChoices so the word-length and rate lists are built
    // for it. The dither list only exists after fillChoices, so the dither selection has to come
    // after it.
    formatCombo.setSelectedId (1, juce::dontSendNotification);
    fillChoices();
    ditherCombo.setSelectedId ((int) DitherKind::tpdfShaped + 1, juce::dontSendNotification);

    addAllAndMakeVisible (*this, { &enableToggle, &formatCombo, &wordLengthCombo, &sampleRateCombo, &ditherCombo, &subFolderEditor,
                                   &pickButton, &note });

    // The lists are rebuilt for every codec change, including one made while filling, but only a
    // user change reports onward.
    formatCombo.onChange = [this]
    {
        fillChoices();

        if (! updating)
            userChanged();
    };

    for (auto* combo : { &wordLengthCombo, &sampleRateCombo, &ditherCombo })
        combo->onChange = [this]
        {
            if (! updating)
                userChanged();
        };

    enableToggle.onClick = [this]
    {
        if (! updating)
            userChanged();
    };

    // Typing alone commits nothing; leaving the field or Return does, once per change. What
    // cannot be used is said at once, where it is typed.
    subFolderEditor.onTextChange = [this] { updateNote(); };
    // Losing focus commits only if the trimmed text differs from the last commit. Return commits
    // even when the text is unchanged.
    subFolderEditor.onFocusLost = [this] { commitSubFolder (false); };
    subFolderEditor.onReturnKey = [this]
    {
        commitSubFolder (true);
        subFolderEditor.giveAwayKeyboardFocus();
    };

    pickButton.onClick = [this] { chooseSubFolder(); };
}

FormatRow::~FormatRow() = default;

// Remembering the trimmed text as committed means a later focus loss with the same text calls
// onChange no second time.
void FormatRow::userChanged()
{
    committedSubFolder = subFolderEditor.getText().trim();
    updateNote();

    if (onChange != nullptr)
        onChange();
}

void FormatRow::commitSubFolder (bool always)
{
    // While filling, or when focus is lost and the text matches the last commit, nothing is
    // reported.
    if (updating || (! always && subFolderEditor.getText().trim() == committedSubFolder))
        return;

    userChanged();
}

void FormatRow::fillChoices()
{
    // The old selections are read first because clearing the combos drops them.
    const auto codec = (Codec) codecOf (formatCombo);
    const auto wordLength = wordLengthCombo.getSelectedId();
    const auto rate = sampleRateCombo.getSelectedId();

    wordLengthCombo.clear (juce::dontSendNotification);

    for (auto format : getSampleFormatsFor (codec))
        wordLengthCombo.addItem (describeWordLength (format), (int) format + 1);

    // A word length the new codec also offers keeps its id; otherwise the codec's default format
    // is selected.
    wordLengthCombo.setSelectedId (wordLengthCombo.indexOfItemId (wordLength) >= 0 ? wordLength : (int) defaultSampleFormatFor (codec) + 1,
                                   juce::dontSendNotification);

    sampleRateCombo.clear (juce::dontSendNotification);
    // Id 1 means "use the project rate". Real rates use their hertz value as the id, so they
    // cannot clash with it.
    sampleRateCombo.addItem ("Project rate", 1);

    for (auto hz : getSampleRatesFor (codec))
        sampleRateCombo.addItem (formatKilohertz (hz), (int) hz);

    // A rate the new codec does not list falls back to "Project rate".
    sampleRateCombo.setSelectedId (sampleRateCombo.indexOfItemId (rate) >= 0 ? rate : 1, juce::dontSendNotification);

    // The dither choices do not depend on the codec, so the list is filled once and its selection
    // survives codec changes.
    if (ditherCombo.getNumItems() == 0)
    {
        int id = 1;

        for (auto* text : { "No dither", "TPDF auto-black", "Shaped TPDF auto-black", "TPDF continuous", "Shaped TPDF continuous" })
            ditherCombo.addItem (text, id++);
    }
}

OutputFormat FormatRow::getFormat() const
{
    OutputFormat format;
    format.enabled = enableToggle.getToggleState();
    format.codec = (Codec) codecOf (formatCombo);
    // The id minus one is clamped to the three sample formats, then validSampleFormatFor fits it
    // to the codec.
    format.sampleFormat = validSampleFormatFor (format.codec, (SampleFormat) juce::jlimit (0, 2, wordLengthCombo.getSelectedId() - 1));
    // A rate of 0.0 stands for the project rate, for both id 1 and no selection.
    format.sampleRate = sampleRateCombo.getSelectedId() > 1 ? (double) sampleRateCombo.getSelectedId() : 0.0;
    format.mp3Bitrate = 320;
    // The dither is clamped to the list's length: ids 1 to 5 give 0 to 4, and no selection gives
    // 0.
    format.dither = (DitherKind) juce::jlimit (0, std::max (0, ditherCombo.getNumItems() - 1), ditherCombo.getSelectedId() - 1);
    format.subFolder = subFolderEditor.getText().trim();
    return format;
}

void FormatRow::showFormat (const OutputFormat& format, double rate)
{
    // `updating` stays true until the function returns and then gets its old value back. The
    // chooser callback and the change handlers check it.
    const juce::ScopedValueSetter<bool> filling (updating, true);
    const auto n = juce::dontSendNotification;
    projectRate = rate;

    // A codec that cannot be written is shown as the first codec's neighbour WAV instead, and its
    // lists are built for WAV.
    const auto codec = isCodecAvailable (format.codec) ? format.codec : Codec::wav;
    enableToggle.setToggleState (format.enabled, n);
    formatCombo.setSelectedId ((int) codec + 1, n);
    fillChoices();
    wordLengthCombo.setSelectedId ((int) validSampleFormatFor (codec, format.sampleFormat) + 1, n);
    sampleRateCombo.setSelectedId (format.sampleRate > 0.0 ? (int) format.sampleRate : 1, n);
    ditherCombo.setSelectedId ((int) format.dither + 1, n);

    // The field is left alone while it has focus, so a refresh never overwrites text the user is
    // typing.
    if (! subFolderEditor.hasKeyboardFocus (true))
        subFolderEditor.setText (format.subFolder, false);

    // The shown text counts as committed, so leaving the field unchanged afterwards reports
    // nothing.
    committedSubFolder = subFolderEditor.getText().trim();
    updateNote();
}

void FormatRow::updateNote()
{
    const auto format = getFormat();
    // A format rate of 0.0 is resolved to the project rate passed to showFormat, 48000 until then.
    const auto rate = format.sampleRate > 0.0 ? format.sampleRate : projectRate;
    const auto best = bestOutputSampleRate (format.codec, rate);
    const auto problem = describeSubFolderProblem (format.subFolder);
    markFieldWrong (subFolderEditor, problem.isNotEmpty());

    juce::String others;

    // The note appears when the best rate differs by more than half a hertz. For example, with
    // rate 48000 and best 44100 it reads "... cannot store 48.0 kHz: it will be resampled to 44.1
    // kHz."
    if (std::abs (best - rate) > 0.5)
        others << codecToString (format.codec).toUpperCase() + " cannot store " + juce::String (rate / 1000.0, 1) + " kHz: it will be resampled to "
                      + juce::String (best / 1000.0, 1) + " kHz.";

    if (format.sampleFormat == SampleFormat::float32 && format.dither != DitherKind::none)
        others << (others.isNotEmpty() ? "  " : "") << "Dither is skipped for floating point output.";

    // The sub-folder problem comes first, joined to the other notes by two spaces when both are
    // present.
    const auto text = problem + (problem.isNotEmpty() && others.isNotEmpty() ? "  " : "") + others;

    // Nothing has changed, so neither the label nor the layout is touched.
    if (text == note.getText() && others == notesOfTheChoices)
        return;

    // The height is measured before and after notesOfTheChoices changes, because it feeds the
    // reserved room. Only a height change re-lays out the row and tells the page.
    const auto heightBefore = getPreferredHeight (getWidth());
    notesOfTheChoices = others;
    note.setText (text, juce::dontSendNotification);
    note.setTooltip (text);

    if (heightBefore != getPreferredHeight (getWidth()))
    {
        resized();

        if (onNoteShownChanged != nullptr)
            onNoteShownChanged();
    }
}

int FormatRow::getNoteHeight (int width) const
{
    // The room is kept for the longest note a sub-folder can get beside the notes of the
    // choices, so that typing in the field never moves the rows below it. A note too long for
    // that takes more lines, rather than being squeezed or cut.
    static const auto longestSubFolderProblem = describeSubFolderProblem ("/..:*?\"<>|");
    // The note starts under the format column, so its width is what lies right of that column,
    // less the label's border.
    const auto noteWidth = (float) (width - getFormatColumns ({ 0, 0, width, lineHeight })[1].getX() - note.getBorderSize().getLeftAndRight());
    const auto room = longestSubFolderProblem + (notesOfTheChoices.isNotEmpty() ? "  " + notesOfTheChoices : juce::String());
    // The height covers whichever needs more lines, the reserved room or the actual text, at 17 px
    // per line.
    return noteHeight * std::max (countWrappedLines (note.getFont(), room, noteWidth), countWrappedLines (note.getFont(), note.getText(), noteWidth));
}

void FormatRow::chooseSubFolder()
{
    // Without a usable export folder, the chooser opens in the user's music folder, and any pick
    // is refused below.
    const auto root = exportFolder != nullptr ? exportFolder() : juce::File();

    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::openFolder;
    request.title = "Choose a sub-folder inside the export folder";
    request.initialLocation = root.isDirectory() ? root : juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    // The chooser answers later, so the SafePointer lets the callback notice a row that has since
    // been deleted.
    juce::Component::SafePointer<FormatRow> safe (this);
    seams.showFileChooser (request, [safe, root] (const juce::Array<juce::File>& chosen)
                           {
                               if (safe == nullptr || chosen.isEmpty())
                                   return;

                               auto& row = *safe;
                               const auto folder = chosen.getFirst();

                               // Inside and not the folder itself, by the disk's own rule for letter case.
                               if (! root.isDirectory() || ! folder.isAChildOf (root))
                               {
                                   MessageBoxRequest box;
                                   box.title = "That folder is not inside the export folder";
                                   box.message = "A format's sub-folder has to sit underneath the export folder. Pick a folder inside it, or type a relative name.";
                                   box.associatedComponent = &row;
                                   row.seams.showMessageBox (box, nullptr);
                                   return;
                               }

                               // The path is stored relative to the export folder with forward
                               // slashes. For example, root /x/Export and a pick of /x/Export/A/B
                               // give "A/B". setText sends no text-change message here, so
                               // userChanged is what refreshes the note.
                               row.subFolderEditor.setText (folder.getRelativePathFrom (root).replaceCharacter ('\\', '/'), false);

                               if (! row.updating)
                                   row.userChanged();
                           });
}

// The four choice widths sum to 500, and the fixed part is the 26 px toggle plus four 5 px gaps,
// 46 in all. For a second-line layout at width 646, stretch is (646-46)/500 = 1.2, which gives 86,
// 134, 139 and 240. Otherwise stretch stays 1. The 36 px pick button and a 5 px gap are then cut
// from the right, and the sub-folder column gets what is left, possibly zero.
std::array<juce::Rectangle<int>, 7> FormatRow::getFormatColumns (juce::Rectangle<int> area, bool subFolderBelow)
{
    std::array<juce::Rectangle<int>, 7> columns;
    auto rest = area;

    auto take = [&rest] (int width) { return rest.removeFromLeft (std::min (width, rest.getWidth())); };

    constexpr int choiceWidths[] = { 72, 112, 116, 200 };
    constexpr int fixedWidth = 26 + 4 * 5;
    constexpr int choicesWidth = choiceWidths[0] + choiceWidths[1] + choiceWidths[2] + choiceWidths[3];
    const auto stretch = subFolderBelow ? std::max (1.0, (double) (area.getWidth() - fixedWidth) / (double) choicesWidth) : 1.0;
    const auto choice = [&] (int index) { return take ((int) std::floor (choiceWidths[index] * stretch)); };

    columns[0] = take (26);
    take (5);
    columns[1] = choice (0);
    take (5);
    columns[2] = choice (1);
    take (5);
    columns[3] = choice (2);
    take (5);
    columns[4] = choice (3);
    take (5);
    columns[6] = rest.removeFromRight (std::min (36, rest.getWidth()));
    rest.removeFromRight (std::min (5, rest.getWidth()));
    columns[5] = rest;
    return columns;
}

std::array<juce::Rectangle<int>, 3> FormatRow::getSubFolderLine (juce::Rectangle<int> area)
{
    // The caption goes under the format column, and the field runs from the word-length column to
    // 41 px short of the right edge, where the button sits.
    const auto columns = getFormatColumns (area, true);
    auto rest = area.withLeft (columns[2].getX());
    const auto pick = rest.removeFromRight (std::min (36, rest.getWidth()));
    rest.removeFromRight (std::min (5, rest.getWidth()));
    return { columns[1], rest, pick };
}

int FormatRow::getSubFolderWidthNeeded() const
{
    // The framework draws the hint after the left indent, inside the border, and keeps 2 px for
    // the caret beside a typed text.
    const auto hint = measureTextWidthCeil (subFolderEditor.getFont(), subFolderEditor.getTextToShowWhenEmpty())
                      + subFolderEditor.getLeftIndent() + subFolderEditor.getBorder().getLeftAndRight() + 2;
    // The caption over the column must fit as well as the field's hint.
    return std::max (hint, measureTextWidthCeil (fontPlain12_5(), subFolderCaption));
}

bool FormatRow::showsSubFolderBelow (int width) const
{
    // The test uses the unstretched layout, which is the one in which the field would sit beside
    // the choices.
    return getFormatColumns ({ 0, 0, width, lineHeight })[5].getWidth() < getSubFolderWidthNeeded();
}

int FormatRow::getPreferredHeight (int width) const
{
    // For example, with a one-line note room this gives 30+5+17 = 52, or 87 with the sub-folder on
    // a second line.
    return lineHeight + (showsSubFolderBelow (width) ? lineGap + lineHeight : 0) + lineGap + getNoteHeight (width);
}

std::vector<PaintedText> FormatRow::getPaintedTexts() const
{
    if (! showsSubFolderBelow (getWidth()))
        return {};

    // The caption sits on the second line, after the first line and its gap.
    auto bounds = getLocalBounds().withTrimmedTop (std::min (lineHeight + lineGap, getHeight()));
    const auto line = getSubFolderLine (bounds.removeFromTop (std::min (lineHeight, bounds.getHeight())));
    return { { subFolderCaption, line[0].toFloat(), fontPlain12_5(), currentPalette().textDisabled } };
}

void FormatRow::paint (juce::Graphics& g)
{
    drawPaintedTexts (g, getPaintedTexts());
}

void FormatRow::resized()
{
    auto bounds = getLocalBounds();
    const auto take = [&bounds] (int height) { return bounds.removeFromTop (std::min (height, bounds.getHeight())); };
    // The choices stretch only when the sub-folder moves to its own line.
    const auto columns = getFormatColumns (take (lineHeight), showsSubFolderBelow (getWidth()));

    enableToggle.setBounds (columns[0]);
    formatCombo.setBounds (columns[1]);
    wordLengthCombo.setBounds (columns[2]);
    sampleRateCombo.setBounds (columns[3]);
    ditherCombo.setBounds (columns[4]);

    if (showsSubFolderBelow (getWidth()))
    {
        take (lineGap);
        const auto line = getSubFolderLine (take (lineHeight));
        subFolderEditor.setBounds (line[1]);
        pickButton.setBounds (line[2]);
    }
    else
    {
        subFolderEditor.setBounds (columns[5]);
        pickButton.setBounds (columns[6]);
    }

    take (lineGap);
    // The note is indented to the format column rather than starting under the toggle.
    note.setBounds (take (getNoteHeight (getWidth())).withLeft (columns[1].getX()));
}

//==============================================================================
FormatCaptions::FormatCaptions()
{
    // The strip takes no mouse clicks, either for itself or for any children.
    setInterceptsMouseClicks (false, false);
    setTitle ("Output format captions");
}

void FormatCaptions::setSubFolderCaptionShown (bool shown)
{
    // A repeated value causes no repaint.
    if (shown == subFolderCaptionShown)
        return;

    subFolderCaptionShown = shown;
    repaint();
}

std::vector<PaintedText> FormatCaptions::getPaintedTexts() const
{
    // Passing the negation means that when the rows put the sub-folder below, the captions follow
    // the same stretched columns as the rows' first line.
    const auto columns = FormatRow::getFormatColumns (getLocalBounds(), ! subFolderCaptionShown);
    const auto colour = currentPalette().textDisabled;
    std::vector<PaintedText> texts;

    // The caption index plus one maps the four captions onto columns 1 to 4.
    for (const auto* caption : { "Format", "Word length", "Sample rate", "Dither" })
        texts.push_back ({ caption, columns[texts.size() + 1].toFloat(), fontPlain12_5(), colour });

    if (subFolderCaptionShown)
        texts.push_back ({ subFolderCaption, columns[5].toFloat(), fontPlain12_5(), colour });

    return texts;
}

void FormatCaptions::paint (juce::Graphics& g)
{
    drawPaintedTexts (g, getPaintedTexts());
}

} // namespace dunmoor::ui
