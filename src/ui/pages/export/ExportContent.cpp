/*
 * Builds the Levels & Export page: setting controls grouped into blocks (naming, naming rules,
 * cues, cleanup, rules, formats, headroom) that BlockColumns arranges in columns, with a report
 * area under them holding the summary, issues, cue list, gated list and warnings. setValues and
 * getValues move an ExportControlValues into and out of the controls, and updateDependentControls
 * enables or relabels controls from the settings. resized lays out the columns first, because the
 * report area starts below lastLayout.columnsBottom. Each block's lambda records its lowest shown
 * item through takeItem and blockBottom. Dragging a block handle or a column splitter changes
 * saved, lays out again and reports through the onBlockColumnsChanged and onColumnWidthsChanged
 * callbacks, while the text setters lay out again only when the room they need changes.
 */
#include "ExportContent.h"

#include <cmath>
#include <map>

#include "BlockLayoutSettings.h"
#include "NamingPreview.h"
#include "ShownRun.h"
#include "core/model/CodecCapabilities.h"
#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

namespace
{
    // Pixel heights of a caption-and-control row, a toggle line and a block's title strip;
    // sliderControlWidth is the width every non-combo row control gets from makeRow.
    constexpr int rowHeight = 30;
    constexpr int toggleHeight = 26;
    constexpr int titleHeight = 27;
    constexpr int sliderControlWidth = 760;

    // Item ids start at 1 and follow the order of the list, so the first text has id 1; these are
    // the ids that setValues selects and getValues reads back.
    void addItems (juce::ComboBox& combo, std::initializer_list<const char*> items)
    {
        int id = 1;

        for (auto* item : items)
            combo.addItem (item, id++);
    }

} // namespace

//==============================================================================
ExportContent::ExportContent()
{
    setTitle ("Levels and export settings");

    // Cues
    cueCountLabel.setFont (fontPlain12_5());
    cueCountLabel.setJustificationType (juce::Justification::topLeft);
    // A scale of 1 keeps the label from squeezing its text; cueCountHeight gives a long text extra
    // lines instead.
    cueCountLabel.setMinimumHorizontalScale (1.0f);
    setLabelTone (cueCountLabel, LabelTone::disabled);
    addItems (folderNameCombo, { "Do not use the folder name", "Folder name becomes the cue", "Folder name becomes the project" });
    folderNameCombo.setTooltip ("The folder that holds a set of stems names the track it belongs to.");
    folderPerCueToggle.setTooltip ("One folder per cue, named after the cue, directly under the export folder. For when the sources "
                                   "have no structure to reproduce - a pile of files dropped in at once.");

    // Headroom
    targetSlider.setTooltip ("The peak level the whole delivery is scaled to reach.");
    addItems (gainScopeCombo, { "Each cue reaches the target on its own", "One gain for the whole run", "Each cue, and each alternative mix, on its own" });
    gainScopeCombo.setTooltip ("One gain for the whole run keeps the cues at the loudness they have against each other. Use it for an album.");
    addItems (measureCombo, { "Sample peak", "True peak (recommended)" });
    addItems (gainModeCombo, { "Always reach the target", "Attenuate only" });

    // Oversampling items use the factor itself as id, so "4x" has id 4, unlike the positional ids
    // that addItems gives.
    for (auto factor : ExportSettingsMapping::oversamplingIds())
        oversamplingCombo.addItem (juce::String (factor) + "x", factor);

    // A sample-rate item's id is the rate cast to int.
    for (auto rate : getLosslessSampleRates())
        sampleRateCombo.addItem (formatKilohertz (rate), (int) rate);

    remeasureToggle.setTooltip ("Off, the level after the gain is worked out from the level before it, which is exact: a constant gain "
                                "scales a true peak by the same amount. On, the mix is measured a second time so the figure comes from "
                                "the delivered samples rather than from the arithmetic. It checks the program, not the audio, and it is "
                                "the slowest thing in a render after writing the files.");

    // File naming
    stemTemplateEditor.setCaption ("Stem file name");
    mixTemplateEditor.setCaption ("Full & alternative mix file name");
    mixTemplateEditor.setPaletteVisible (false);

    // File naming rules
    fullMixNameEditor.setJustification (juce::Justification::centredLeft);
    fullMixNameEditor.setTooltip ("Goes into the mix file name wherever the template has Stem name. Typed exactly: \"FullMix\" stays \"FullMix\".");

    // Index padding ids equal the digit count, 1 to 4.
    for (int digits = 1; digits <= 4; ++digits)
        indexPaddingCombo.addItem (juce::String (digits) + (digits == 1 ? " digit" : " digits"), digits);

    addItems (numberingCombo, { "Keep the schema number (gaps where stems are skipped)", "Renumber the exported stems 1..N (no gaps)" });
    numberingCombo.setTooltip ("Some publishers want 04 to mean the same stem in every cue. Others want 1 to N with no gaps in each delivery.");
    mixesFirstToggle.setTooltip ("On: the full mix is 01, the alternative mixes take the numbers after it, and the stems carry on from "
                                 "there - one run through the whole delivery.\n\nOff: the mixes and the stems are numbered separately, "
                                 "so there is an 01 mix and an 01 stem. They are in different folders, so nothing is overwritten either way.");
    addItems (collisionCombo, { "Overwrite", "Increment the version", "Stop and ask" });
    previewCaption.setText ("Preview", juce::dontSendNotification);
    previewCaption.setFont (fontBold14_5());
    previewCaption.setBorderSize ({ 1, 0, 1, 5 });
    previewText.setFont (fontMono12());
    previewText.setLineSpacing (1.5f);
    previewText.setTitle ("Example file names");
    previewText.setShortening (shorteningOfPreviewLine);
    previewText.addMouseListener (this, false);   // a click on it still takes the focus from a field

    // Noise floor cleanup
    gateToggle.setTooltip ("A track exported from a DAW runs the whole cue whether its instrument is playing or not, and where it is "
                           "not it usually carries a noise floor rather than silence. Summed across forty tracks that becomes audible.");
    belowSlider.setTooltip ("The level a track has to stay under to count as not playing.");
    forAtLeastSlider.setTooltip ("How long it has to stay there before it counts as a rest. Short values work inside phrasing, which is "
                                 "heard as the cleanup opening and closing under the cue.");
    fadeInSlider.setTooltip ("The ramp back up out of each silenced stretch, before the instrument returns. Usually shorter than the fade "
                             "out: a long one lets the noise floor back in ahead of the note that justifies it.");
    fadeOutSlider.setTooltip ("The ramp down into each silenced stretch. It acts inside the stretch, so it never touches audio that is "
                              "still playing - what it follows is the decay that has already fallen below the threshold.");
    takeDownBySlider.setTooltip ("How far down a cleaned stretch is taken. All the way at the bottom of the range, which removes it "
                                 "outright; anything else leaves the room or the tail under the cue, quieter but present.");

    // Delivery rules
    addItems (emptyStemsCombo, { "Do not export empty stems", "Export empty stems as silence", "Treat an empty stem as an error" });
    alternativeMixToggle.setTooltip ("The alternative mixes defined in step 2. Switch it off and they stay in the preset, unwritten this time round.");
    stemsFolderToggle.setTooltip ("Only the stems move down into it. The full mix and the alternative mixes stay at the top of the cue folder.");

    // Report area
    summaryText.setFont (fontMono12());
    summaryText.setLineSpacing (1.5f);
    summaryText.setText (ShownRun::readyText);
    summaryText.setTitle ("Summary");
    issuesText.setFont (fontMono12());
    issuesText.setLineSpacing (1.5f);
    issuesText.setTitle ("Errors and warnings");
    issuesText.setTextColour (&Palette::bad);
    warningsLabel.setJustificationType (juce::Justification::topLeft);
    warningsLabel.setTitle ("Warnings");

    // Children, block by block, in the order they are laid out.
    for (auto* child : std::initializer_list<juce::Component*> {
             &namingHeader, &stemTemplateEditor, &mixTemplateEditor,
             &namingRulesHeader, &separatorChooser, &mixesFirstToggle, &previewCaption, &previewText,
             &cuesHeader, &cueCountLabel, &mirrorToggle, &folderPerCueToggle,
             &cleanupHeader, &gateToggle,
             &rulesHeader, &refuseUnassignedToggle, &fullMixToggle, &alternativeMixToggle, &stemsFolderToggle,
             &headroomHeader, &remeasureToggle,
             &formatsHeader, &formatCaptions,
             &reportHeader, &summaryText, &warningsLabel })
        addAndMakeVisible (child);

    // These three start hidden; layoutReportArea gives them room only while they are visible.
    addChildComponent (issuesText);
    addChildComponent (cueList);
    addChildComponent (gatedList);

    // A controlWidth of 0 makes layoutRow size the name field like the numbering combo when it
    // first lays it out.
    makeRow ("Full mix name", fullMixNameEditor, true).controlWidth = 0;
    makeRow ("Index padding", indexPaddingCombo, true);
    makeRow ("Numbering", numberingCombo, true);
    makeRow ("If the name exists", collisionCombo, true);
    makeRow ("Folder name", folderNameCombo, true);
    makeRow ("Below", belowSlider, false);
    makeRow ("For at least", forAtLeastSlider, false);
    makeRow ("Fade in", fadeInSlider, false);
    makeRow ("Fade out", fadeOutSlider, false);
    makeRow ("Take down by", takeDownBySlider, false);
    makeRow ("Empty stems", emptyStemsCombo, true);
    makeRow ("Target level", targetSlider, true);
    makeRow ("Gain scope", gainScopeCombo, true);
    makeRow ("Measure", measureCombo, true);
    makeRow ("Gain mode", gainModeCombo, true);
    makeRow ("True peak oversampling", oversamplingCombo, true);
    makeRow ("Project sample rate", sampleRateCombo, true);

    // Toggles take their button text as title, just as makeRow gives each row control its caption
    // as title.
    for (auto* toggle : getToggles())
        toggle->setTitle (toggle->getButtonText());

    // The grips over the title strips, in front of everything in the blocks.
    for (const auto& id : BlockColumns::getBlockIds())
    {
        // One handle per block id, made once here; layoutColumns places each one over its block's
        // title strip.
        auto handle = std::make_unique<BlockHandle> (id);
        handle->onDrag = [this] (const juce::String& blockId, juce::Point<int> point) { dragBlockOver (blockId, point); };
        handle->onDrop = [this] (const juce::String& blockId, juce::Point<int> point)
        {
            // The drag marks are cleared before the drop lays the page out again, so no stale
            // indicator is painted.
            dropColumn = -1;
            dropIndicator = {};
            dropBlock (blockId, point);
            repaint();
        };
        // A release without a drop only clears the marks; the arrangement stays as it was.
        handle->onRelease = [this]
        {
            dropColumn = -1;
            dropIndicator = {};
            repaint();
        };
        addAndMakeVisible (*handle);
        blockHandles.push_back (std::move (handle));
    }

    // A list whose row count changes outside setRows changes the report area's height, so the page
    // is laid out again.
    cueList.onHeightChanged = [this] { relayout(); };
    gatedList.onHeightChanged = [this] { relayout(); };

    // Colours are set last, once every child they touch exists.
    applyColours();
}

ExportContent::~ExportContent() = default;

// Makes a caption label for a control and keeps it in rows; a combo's width is its widest item,
// any other control gets sliderControlWidth. Rows are found later by caption text through rowFor
// and findCaption.
ExportContent::Row& ExportContent::makeRow (const juce::String& captionText, juce::Component& control, bool secondaryTone)
{
    auto row = std::make_unique<Row>();
    row->caption.setText (captionText, juce::dontSendNotification);

    if (secondaryTone)
        setLabelTone (row->caption, LabelTone::secondary);

    row->control = &control;
    control.setTitle (captionText);

    if (auto* combo = dynamic_cast<juce::ComboBox*> (&control))
        row->controlWidth = comboWidthFor (*combo);
    else
        row->controlWidth = sliderControlWidth;

    addAndMakeVisible (row->caption);
    addAndMakeVisible (control);
    rows.push_back (std::move (row));
    return *rows.back();
}

// A linear search by exact caption text; returns null when no row has it.
juce::Label* ExportContent::findCaption (const juce::String& text)
{
    for (auto& row : rows)
        if (row->caption.getText() == text)
            return &row->caption;

    return nullptr;
}

std::vector<ExportContent::SettingsSlider*> ExportContent::getSliders()
{
    return { &targetSlider, &belowSlider, &forAtLeastSlider, &fadeOutSlider, &fadeInSlider, &takeDownBySlider };
}

std::vector<juce::ComboBox*> ExportContent::getCombos()
{
    return { &folderNameCombo, &gainScopeCombo, &measureCombo, &gainModeCombo, &oversamplingCombo,
             &sampleRateCombo, &indexPaddingCombo, &numberingCombo, &collisionCombo, &emptyStemsCombo };
}

std::vector<juce::ToggleButton*> ExportContent::getToggles()
{
    return { &mirrorToggle, &folderPerCueToggle, &remeasureToggle, &mixesFirstToggle, &gateToggle,
             &refuseUnassignedToggle, &fullMixToggle, &alternativeMixToggle, &stemsFolderToggle };
}

//==============================================================================
void ExportContent::setValues (const ExportControlValues& v)
{
    // Every control is set without notification, so loading values does not come back as user
    // changes.
    const auto n = juce::dontSendNotification;

    folderNameCombo.setSelectedId (v.folderNameId, n);
    mirrorToggle.setToggleState (v.mirrorFolders, n);
    folderPerCueToggle.setToggleState (v.folderPerCue, n);

    targetSlider.setValue (v.targetDb, n);
    gainScopeCombo.setSelectedId (v.gainScopeId, n);
    measureCombo.setSelectedId (v.measureId, n);
    gainModeCombo.setSelectedId (v.gainModeId, n);
    oversamplingCombo.setSelectedId (v.oversamplingId, n);
    sampleRateCombo.setSelectedId (v.sampleRateId, n);
    remeasureToggle.setToggleState (v.remeasure, n);

    separatorChooser.setSeparator (v.separator);

    // A name being typed is not overwritten; it is committed when the field lets go.
    if (! fullMixNameEditor.hasKeyboardFocus (true))
        fullMixNameEditor.setText (v.fullMixName, false);

    indexPaddingCombo.setSelectedId (v.indexPaddingId, n);
    numberingCombo.setSelectedId (v.numberingId, n);
    mixesFirstToggle.setToggleState (v.mixesFirst, n);
    collisionCombo.setSelectedId (v.collisionId, n);

    gateToggle.setToggleState (v.gateEnabled, n);
    belowSlider.setValue (v.belowDb, n);
    forAtLeastSlider.setValue (v.forAtLeastSeconds, n);
    fadeInSlider.setValue (v.fadeInMs, n);
    fadeOutSlider.setValue (v.fadeOutMs, n);
    takeDownBySlider.setValue (v.takeDownByDb, n);

    emptyStemsCombo.setSelectedId (v.emptyStemsId, n);
    refuseUnassignedToggle.setToggleState (v.refuseUnassigned, n);
    fullMixToggle.setToggleState (v.exportFullMix, n);
    alternativeMixToggle.setToggleState (v.exportAlternativeMixes, n);
    stemsFolderToggle.setToggleState (v.stemsFolder, n);
}

// Reads back the fields setValues writes; the full mix name is read as it stands, also while it is
// being typed.
ExportControlValues ExportContent::getValues() const
{
    ExportControlValues v;

    v.folderNameId = folderNameCombo.getSelectedId();
    v.mirrorFolders = mirrorToggle.getToggleState();
    v.folderPerCue = folderPerCueToggle.getToggleState();

    v.targetDb = targetSlider.getValue();
    v.gainScopeId = gainScopeCombo.getSelectedId();
    v.measureId = measureCombo.getSelectedId();
    v.gainModeId = gainModeCombo.getSelectedId();
    v.oversamplingId = oversamplingCombo.getSelectedId();
    v.sampleRateId = sampleRateCombo.getSelectedId();
    v.remeasure = remeasureToggle.getToggleState();

    v.separator = separatorChooser.getSeparator();
    v.fullMixName = fullMixNameEditor.getText();
    v.indexPaddingId = indexPaddingCombo.getSelectedId();
    v.numberingId = numberingCombo.getSelectedId();
    v.mixesFirst = mixesFirstToggle.getToggleState();
    v.collisionId = collisionCombo.getSelectedId();

    v.gateEnabled = gateToggle.getToggleState();
    v.belowDb = belowSlider.getValue();
    v.forAtLeastSeconds = forAtLeastSlider.getValue();
    v.fadeInMs = fadeInSlider.getValue();
    v.fadeOutMs = fadeOutSlider.getValue();
    v.takeDownByDb = takeDownBySlider.getValue();

    v.emptyStemsId = emptyStemsCombo.getSelectedId();
    v.refuseUnassigned = refuseUnassignedToggle.getToggleState();
    v.exportFullMix = fullMixToggle.getToggleState();
    v.exportAlternativeMixes = alternativeMixToggle.getToggleState();
    v.stemsFolder = stemsFolderToggle.getToggleState();
    return v;
}

// The five cleanup sliders and their captions follow the gate switch, matched by caption text.
void ExportContent::updateDependentControls (const ExportSettings& settings)
{
    const auto gateOn = settings.silenceGate.enabled;

    for (auto* slider : { &belowSlider, &forAtLeastSlider, &fadeInSlider, &fadeOutSlider, &takeDownBySlider })
        slider->setEnabled (gateOn);

    for (auto caption : { "Below", "For at least", "Fade in", "Fade out", "Take down by" })
        if (auto* label = findCaption (caption))
            label->setEnabled (gateOn);

    // One folder per cue is only offered while the folder structure is not mirrored.
    folderPerCueToggle.setEnabled (! settings.batch.mirrorFolderStructure);
    // The stems-folder toggle's wording is taken from the sub-folder setting.
    stemsFolderToggle.setButtonText (ExportSettingsMapping::describeStemsFolderToggle (settings.fullMix.stemsSubFolder));
}

//==============================================================================
int ExportContent::labelColumnWidth (std::initializer_list<const juce::Label*> captions)
{
    // The captions never change, and the layout runs on every size change.
    static std::map<juce::String, int> measured;
    int widest = 0;

    for (const auto* caption : captions)
    {
        if (caption == nullptr)
            continue;

        // The key joins text and font, so one caption measured in two fonts is kept twice.
        const auto key = caption->getText() + "|" + caption->getFont().toString();
        auto it = measured.find (key);

        if (it == measured.end())
            it = measured.emplace (key, measureTextWidthCeil (caption->getFont(), caption->getText())).first;

        widest = std::max (widest, it->second);
    }

    // Adds 11 px to the widest caption: captions of 80 and 96 px give a column of 107 px. Null
    // captions are skipped, and none at all gives 11.
    return widest + 11;
}

// Measures each item in a 15-pt font and adds 56 px, limited to 120..620: a widest item of 200 px
// gives 256, an empty combo gives 120.
int ExportContent::comboWidthFor (const juce::ComboBox& combo)
{
    const juce::Font font (15.0f);
    int widest = 0;

    for (int i = 0; i < combo.getNumItems(); ++i)
        widest = std::max (widest, measureTextWidthCeil (font, combo.getItemText (i)));

    return juce::jlimit (120, 620, widest + 56);
}

void ExportContent::layoutRow (juce::Rectangle<int>& area, Row& row, int labelWidth)
{
    // Set on the first layout and kept after that, so later layouts reuse the same width.
    if (row.controlWidth <= 0)
        row.controlWidth = comboWidthFor (numberingCombo);

    const auto controlWidth = row.controlWidth;

    // With fewer than 170 px beside the caption, the caption takes its own 20 px line and the
    // control goes under it: 300 px with a 140 px caption column leaves 155, so the row stacks.
    if (area.getWidth() - labelWidth - 5 < 170)
    {
        row.caption.setBounds (takeItem (area, 20));
        const auto strip = takeItem (area, rowHeight);
        row.control->setBounds (strip.withWidth (std::min (strip.getWidth(), controlWidth)));
    }
    else
    {
        const auto strip = takeItem (area, rowHeight);
        // Justification and border are set on every side-by-side layout, so a caption keeps them
        // across size changes.
        row.caption.setJustificationType (juce::Justification::centredLeft);
        row.caption.setBorderSize ({ 1, 5, 1, 5 });
        row.caption.setBounds (strip.withWidth (std::min (labelWidth, strip.getWidth())));

        const auto g = std::min (5, strip.getWidth() - labelWidth);
        auto controlBounds = juce::Rectangle<int> (strip.getX() + labelWidth + g, strip.getY(),
                                                   std::min (strip.getWidth() - labelWidth - g, controlWidth), strip.getHeight());

        if (auto* slider = dynamic_cast<juce::Slider*> (row.control))
        {
            // The slider's track starts where the other controls start.
            slider->setBounds (controlBounds);
            // The track's x inside the slider comes from its look and feel; with an offset of 20,
            // a 300 px control starts 20 px further left and is 320 px wide.
            const auto offset = slider->getLookAndFeel().getSliderLayout (*slider).sliderBounds.getX();
            controlBounds = controlBounds.withX (controlBounds.getX() - offset).withWidth (std::max (0, controlBounds.getWidth() + offset));
        }

        // A slider gets its bounds twice: once so its layout can be measured, then the shifted
        // bounds.
        row.control->setBounds (controlBounds);
    }

    // Rows are 6 px apart, or less when less is left.
    area.removeFromTop (std::min (6, area.getHeight()));
}

juce::Rectangle<int> ExportContent::takeItem (juce::Rectangle<int>& area, int height, juce::Component* item)
{
    // Heights are cut to what the area has left, so items past its end get zero height rather than
    // reaching outside it.
    const auto taken = area.removeFromTop (std::min (height, area.getHeight()));

    if (item != nullptr)
        item->setBounds (taken);

    // A block ends under its lowest item that shows.
    if (item == nullptr || item->isVisible())
        blockBottom = std::max (blockBottom, taken.getBottom());

    return taken;
}

ExportContent::Row& ExportContent::rowFor (const juce::String& caption)
{
    // Looks a row up by the caption text given to makeRow in the constructor.
    return **std::find_if (rows.begin(), rows.end(), [&] (auto& r) { return r->caption.getText() == caption; });
}

FormatRow& ExportContent::addFormatRow (std::unique_ptr<FormatRow> row)
{
    addAndMakeVisible (*row);
    formatRows.push_back (std::move (row));

    // The handles are brought to the front again so a newly added format row does not cover them.
    for (auto& handle : blockHandles)
        handle->toFront (false);

    return *formatRows.back();
}

std::vector<BlockColumns::BlockSpec> ExportContent::makeBlockSpecs()
{
    // A gap is cut to what is left, like takeItem's items.
    auto gap = [] (juce::Rectangle<int>& area, int height) { area.removeFromTop (std::min (height, area.getHeight())); };

    // Each block lays its items out from the top of its area and says where its lowest one ends.
    auto block = [this] (std::function<void (juce::Rectangle<int>&)> items)
    {
        // blockBottom is set to the area's top before the items run, so a block whose items all
        // hide reports its top; takeItem raises it.
        return [this, items = std::move (items)] (juce::Rectangle<int> area)
        {
            blockBottom = area.getY();
            items (area);
            return blockBottom;
        };
    };

    std::vector<BlockColumns::BlockSpec> specs;

    // Each spec is the block id, two widths (620 or 440 here) and the lambda that lays the block
    // out and returns its bottom.
    specs.push_back ({ "naming", 620, 620, block ([this, gap] (juce::Rectangle<int>& area)
                                                  {
                                                      takeItem (area, titleHeight, &namingHeader);
                                                      takeItem (area, stemTemplateEditor.getIdealHeight (area.getWidth()), &stemTemplateEditor);
                                                      gap (area, 12);
                                                      // A 1 px rectangle kept for paint to draw;
                                                      // layoutColumns empties dividers before each layout.
                                                      dividers.push_back (takeItem (area, 1));
                                                      gap (area, 12);
                                                      takeItem (area, mixTemplateEditor.getIdealHeight (area.getWidth()), &mixTemplateEditor);
                                                  }) });

    specs.push_back ({ "namingRules", 440, 440, block ([this, gap] (juce::Rectangle<int>& area)
                                                       {
                                                           takeItem (area, titleHeight, &namingRulesHeader);
                                                           // The block's rows share one caption column, the
                                                           // widest of the separator label and four row
                                                           // captions, so their controls line up.
                                                           const auto L = labelColumnWidth ({ &separatorChooser.getLabel(), &rowFor ("Full mix name").caption,
                                                                                              &rowFor ("Index padding").caption, &rowFor ("Numbering").caption,
                                                                                              &rowFor ("If the name exists").caption });
                                                           separatorChooser.labelWidth = L;
                                                           takeItem (area, rowHeight, &separatorChooser);
                                                           // Called directly so the chooser uses the labelWidth
                                                           // just set, also when its bounds did not change and
                                                           // setBounds would not call it.
                                                           separatorChooser.resized();
                                                           gap (area, 6);
                                                           layoutRow (area, rowFor ("Full mix name"), L);
                                                           layoutRow (area, rowFor ("Index padding"), L);
                                                           layoutRow (area, rowFor ("Numbering"), L);
                                                           const auto toggleRow = takeItem (area, toggleHeight);
                                                           // The toggle is indented by the caption column plus
                                                           // 5 px, so it starts where the row controls start.
                                                           mixesFirstToggle.setBounds (toggleRow.withTrimmedLeft (std::min (toggleRow.getWidth(), L + 5)));
                                                           gap (area, 3);
                                                           layoutRow (area, rowFor ("If the name exists"), L);
                                                           gap (area, 12);
                                                           takeItem (area, 20, &previewCaption);
                                                           gap (area, 6);
                                                           // Room for previewLinesHeld lines, 2 px and half a
                                                           // line: 4 lines of 18 px give 72 + 2 + 9 = 83 px.
                                                           takeItem (area, previewLinesHeld * previewText.getLineHeight() + 2 + previewText.getLineHeight() / 2, &previewText);
                                                       }) });

    specs.push_back ({ "cues", 440, 440, block ([this, gap] (juce::Rectangle<int>& area)
                                                {
                                                    takeItem (area, titleHeight, &cuesHeader);
                                                    // The count label's height depends on the width,
                                                    // since a long text wraps.
                                                    takeItem (area, cueCountHeight (area.getWidth()), &cueCountLabel);
                                                    gap (area, 5);
                                                    // The single row of this block gets a caption column
                                                    // measured from its own caption.
                                                    layoutRow (area, rowFor ("Folder name"), labelColumnWidth ({ &rowFor ("Folder name").caption }));
                                                    gap (area, 6);
                                                    takeItem (area, toggleHeight, &mirrorToggle);
                                                    takeItem (area, toggleHeight, &folderPerCueToggle);
                                                }) });

    specs.push_back ({ "cleanup", 440, 440, block ([this, gap] (juce::Rectangle<int>& area)
                                                   {
                                                       takeItem (area, titleHeight, &cleanupHeader);
                                                       takeItem (area, toggleHeight, &gateToggle);
                                                       gap (area, 6);
                                                       const auto L = labelColumnWidth ({ &rowFor ("Below").caption, &rowFor ("For at least").caption,
                                                                                          &rowFor ("Fade in").caption, &rowFor ("Fade out").caption,
                                                                                          &rowFor ("Take down by").caption });

                                                       for (auto caption : { "Below", "For at least", "Fade in", "Fade out", "Take down by" })
                                                           layoutRow (area, rowFor (caption), L);
                                                   }) });

    specs.push_back ({ "rules", 440, 440, block ([this, gap] (juce::Rectangle<int>& area)
                                                 {
                                                     takeItem (area, titleHeight, &rulesHeader);
                                                     layoutRow (area, rowFor ("Empty stems"), labelColumnWidth ({ &rowFor ("Empty stems").caption }));
                                                     gap (area, 6);

                                                     for (auto* toggle : { &refuseUnassignedToggle, &fullMixToggle, &alternativeMixToggle, &stemsFolderToggle })
                                                         takeItem (area, toggleHeight, toggle);
                                                 }) });

    specs.push_back ({ "formats", 620, 620, block ([this, gap] (juce::Rectangle<int>& area)
                                                   {
                                                       takeItem (area, titleHeight, &formatsHeader);
                                                       // The sub-folder caption shows when there are no
                                                       // format rows, or when the first one does not put
                                                       // its sub-folder below at this width.
                                                       formatCaptions.setSubFolderCaptionShown (formatRows.empty()
                                                                                                || ! formatRows.front()->showsSubFolderBelow (area.getWidth()));
                                                       takeItem (area, 18, &formatCaptions);
                                                       gap (area, 5);

                                                       for (auto& row : formatRows)
                                                       {
                                                           // Each format row is as tall as it says it needs at
                                                           // the block's width.
                                                           takeItem (area, row->getPreferredHeight (area.getWidth()), row.get());
                                                           gap (area, 5);
                                                       }
                                                   }) });

    specs.push_back ({ "headroom", 440, 440, block ([this, gap] (juce::Rectangle<int>& area)
                                                    {
                                                        takeItem (area, titleHeight, &headroomHeader);
                                                        const auto L = labelColumnWidth ({ &rowFor ("Target level").caption, &rowFor ("Gain scope").caption,
                                                                                           &rowFor ("Measure").caption, &rowFor ("Gain mode").caption,
                                                                                           &rowFor ("True peak oversampling").caption,
                                                                                           &rowFor ("Project sample rate").caption });

                                                        for (auto caption : { "Target level", "Gain scope", "Measure", "Gain mode", "True peak oversampling",
                                                                              "Project sample rate" })
                                                            layoutRow (area, rowFor (caption), L);

                                                        gap (area, 6);
                                                        takeItem (area, toggleHeight, &remeasureToggle);
                                                    }) });

    return specs;
}

void ExportContent::resized()
{
    // Both sizes leave 12 px on each side; the columns and the report area are placed inside that.
    const auto W = std::max (0, getWidth() - 24);
    const auto H = std::max (0, getHeight() - 24);

    // Columns first: layoutReportArea starts below lastLayout.columnsBottom, which layoutColumns
    // sets.
    layoutColumns (W);
    layoutReportArea (W, H);
}

void ExportContent::layoutColumns (int W)
{
    // panels, panelIsBlock and dividers are rebuilt on every layout; block panels come first, and
    // layoutReportArea appends the gated list's panel.
    panels.clear();
    panelIsBlock.clear();
    dividers.clear();

    // The block lambdas run inside BlockColumns::layout, and while they run they push dividers and
    // move the children.
    lastLayout = BlockColumns::layout (W, saved, makeBlockSpecs());

    for (const auto& placement : lastLayout.placements)
    {
        panels.push_back (placement.panel);
        panelIsBlock.push_back (true);
    }

    // One splitter per gap between columns; more are kept hidden after the page narrows.
    const auto gaps = lastLayout.getNumColumns() - 1;

    // Splitters are created as more gaps appear and are never destroyed, so a splitter's index is
    // fixed when it is made.
    while ((int) columnSplitters.size() < gaps)
    {
        auto splitter = std::make_unique<ColumnSplitter> ((int) columnSplitters.size());
        // The widths are frozen at drag start, so each move is worked out from the same starting
        // widths rather than from the last move.
        splitter->onDragStart = [this] (int) { dragStartWidths = lastLayout.widths; };
        splitter->onDrag = [this] (int index, int x) { moveColumnSplitter (index, x); };
        splitter->onDragEnd = [this]
        {
            if (onColumnDragEnded != nullptr)
                onColumnDragEnded();
        };
        addChildComponent (*splitter);
        columnSplitters.push_back (std::move (splitter));
    }

    const auto columnsHeight = lastLayout.columnsBottom - BlockColumns::columnsTop;

    for (int i = 0; i < (int) columnSplitters.size(); ++i)
    {
        auto& splitter = *columnSplitters[(size_t) i];
        splitter.setVisible (i < gaps);

        if (i < gaps)
        {
            // The splitter for gap i fills the gap to the right of column i, BlockColumns::gap
            // wide and as tall as the columns.
            splitter.setBounds (lastLayout.xs[(size_t) i] + lastLayout.widths[(size_t) i], BlockColumns::columnsTop, BlockColumns::gap, columnsHeight);
            splitter.toFront (false);
        }
    }

    for (const auto& placement : lastLayout.placements)
    {
        if (auto* handle = getBlockHandle (placement.blockId))
        {
            // A handle covers the gap above its block plus the title strip, so a block is dragged
            // by its title.
            handle->setBounds (placement.panel.withHeight (BlockColumns::gap + titleHeight));
            handle->setVisible (true);
            handle->toFront (false);
        }
    }
}

void ExportContent::layoutReportArea (int W, int H)
{
    // h0 is the columns' height less the 24 px top margin, capped by H; the report title comes up
    // to 12 px below it when room allows.
    const auto h0 = std::min (H, lastLayout.columnsBottom - 24);
    const auto titleGap = std::min (12, H - h0);
    reportHeader.setBounds (24, 12 + h0 + titleGap, std::max (0, W - 12), titleHeight);
    // reportTop is where the report title starts, after the columns.
    reportTop = reportHeader.getY();

    auto gap = [] (juce::Rectangle<int>& area, int height) { area.removeFromTop (std::max (0, std::min (height, area.getHeight()))); };

    juce::Rectangle<int> report (12, reportHeader.getBottom(), W, std::max (0, H + 12 - reportHeader.getBottom()));

    // What the report area needs is counted whole, also when the present height cuts it short
    // (a list that has just grown): the page then makes room for all of it.
    auto needed = reportHeader.getBottom();
    // place adds each height to needed before takeItem cuts it, so needed stays whole when the
    // report area runs out.
    auto place = [&] (int height, juce::Component* item)
    {
        needed += height;
        return takeItem (report, height, item);
    };
    auto gapAfter = [&] (int height)
    {
        needed += height;
        gap (report, height);
    };

    // The summary holds summaryLinesHeld lines whatever its text, so its height does not follow
    // each update.
    place (summaryText.getIdealHeight (summaryLinesHeld), &summaryText);
    gapAfter (6);

    // An error names a track, a folder and what was wrong with it: wider than the report is.
    if (issuesText.isVisible())
    {
        // The issues are rewrapped to the report's width; the text is only set again when the
        // wrapping differs.
        if (const auto wrapped = wrapToWidth (issues, issuesText.getFont(), report.getWidth()); wrapped != issuesText.getText())
            issuesText.setText (wrapped);

        // The height comes from issuesHeld, not issues, so a shorter text keeps the block's
        // height; it never drops below one line.
        const auto heldLines = juce::StringArray::fromLines (wrapToWidth (issuesHeld, issuesText.getFont(), report.getWidth())).size();
        place (issuesText.getIdealHeight (std::max (1, heldLines)), &issuesText);
        gapAfter (6);
    }

    if (cueList.isVisible())
    {
        place (cueList.getIdealHeight(), &cueList);
        gapAfter (6);
    }

    if (gatedList.isVisible())
    {
        // The gated list's rectangle joins panels with panelIsBlock false, so paint draws it on
        // the raised background.
        panels.push_back (place (gatedList.getIdealHeight(), &gatedList));
        panelIsBlock.push_back (false);
        gapAfter (6);
    }

    // Each warning names its tracks and what to change, so one can take several lines.
    const auto lines = countWrappedLines (warningsLabel.getFont(), warningsLabel.getText(),
                                          (float) (report.getWidth() - warningsLabel.getBorderSize().getLeftAndRight()));
    // Each wrapped warning line takes the font height rounded up plus 3 px: a 14.5 px font and 3
    // lines give (15 + 3) * 3 = 54 px.
    place (((int) std::ceil (warningsLabel.getFont().getHeight()) + 3) * lines, &warningsLabel);
    // needed plus a 12 px bottom margin is kept as requiredHeight.
    requiredHeight = needed + 12;
}

void ExportContent::relayout()
{
    // Layout, repaint and the onLayoutChanged call come in that order, so the owner sees the new
    // requiredHeight.
    resized();
    repaint();

    if (onLayoutChanged != nullptr)
        onLayoutChanged();
}

//==============================================================================
void ExportContent::applyBlockColumns (const juce::String& text)
{
    // Only the column override and the block layout come from the text; the saved width fractions
    // stay.
    const auto arrangement = BlockLayoutSettings::applyArrangement (text);
    saved.columnsOverride = arrangement.columnsOverride;
    saved.blockLayout = arrangement.blockLayout;
    relayout();
}

void ExportContent::applyColumnWidths (std::vector<double> fractions)
{
    saved.widthFractions = std::move (fractions);
    relayout();
}

void ExportContent::dragBlockOver (const juce::String& blockId, juce::Point<int> point)
{
    const auto column = BlockColumns::columnAt (getColumnRects(), point.x);
    const auto indicator = BlockColumns::dropIndicatorFor (lastLayout, blockId, column, point.y);

    // Repaints only when the column or the indicator changed, so moves within one slot draw
    // nothing.
    if (column == dropColumn && indicator == dropIndicator)
        return;

    dropColumn = column;
    dropIndicator = indicator;
    repaint();
}

void ExportContent::dropBlock (const juce::String& blockId, juce::Point<int> point)
{
    const auto column = BlockColumns::columnAt (getColumnRects(), point.x);

    // A drop outside every column changes nothing and is not reported.
    if (column < 0)
        return;

    const auto text = BlockColumns::arrangementAfterDrop (lastLayout, blockId, column, point.y);
    applyBlockColumns (text);

    // The owner gets the same arrangement text that was just applied.
    if (onBlockColumnsChanged != nullptr)
        onBlockColumnsChanged (text);
}

void ExportContent::moveColumnSplitter (int index, int x)
{
    // A drag without a recorded start takes the present widths as its base.
    if (dragStartWidths.empty())
        dragStartWidths = lastLayout.widths;

    // total is the width left to the columns once the gaps are taken: a 1024 px page leaves 1000,
    // and with 3 columns and a gap of g, 1000 - 2g.
    const auto total = std::max (0, getWidth() - 24) - BlockColumns::gap * ((int) dragStartWidths.size() - 1);
    const auto widths = BlockColumns::widthsAfterGapMove (dragStartWidths, index, x, BlockColumns::gap);

    // Nothing changes when the move gives no widths or there is no width to share.
    if (widths.empty() || total <= 0)
        return;

    std::vector<double> fractions;

    // Widths become fractions of that total: 300 and 676 of 976 give about 0.307 and 0.693.
    for (auto width : widths)
        fractions.push_back ((double) width / (double) total);

    saved.widthFractions = std::move (fractions);
    relayout();

    // The owner gets the new widths as text made from widths and total.
    if (onColumnWidthsChanged != nullptr)
        onColumnWidthsChanged (BlockColumns::formatWidthFractions (widths, total));
}

ExportContent::BlockHandle* ExportContent::getBlockHandle (const juce::String& blockId)
{
    for (auto& handle : blockHandles)
        if (handle->blockId == blockId)
            return handle.get();

    return nullptr;
}

ExportContent::ColumnSplitter* ExportContent::getColumnSplitter (int index)
{
    // Returns null outside the splitters made so far; an index inside may name a hidden one.
    return index >= 0 && index < (int) columnSplitters.size() ? columnSplitters[(size_t) index].get() : nullptr;
}

juce::Rectangle<int> ExportContent::getBlockPanel (const juce::String& blockId) const
{
    for (const auto& placement : lastLayout.placements)
        if (placement.blockId == blockId)
            return placement.panel;

    return {};
}

void ExportContent::setWarningsHaveErrors (bool hasErrors)
{
    // Colours change only when the flag does.
    if (hasErrors == warningsHaveErrors)
        return;

    warningsHaveErrors = hasErrors;
    applyColours();
}

int ExportContent::cueCountHeight (int width) const
{
    // A line too long for the block (why no cue will be rendered, a long cue name) takes a
    // second line rather than being squeezed.
    const auto textWidth = (float) (width - cueCountLabel.getBorderSize().getLeftAndRight());
    const auto lines = std::max (1, countWrappedLines (cueCountLabel.getFont(), cueCountLabel.getText(), textWidth));
    // 18 px for one line plus the font height, rounded up, for each further line: a 12.5 px font
    // gives 18, 31, 44.
    return 18 + (lines - 1) * (int) std::ceil (cueCountLabel.getFont().getHeight());
}

void ExportContent::setCueCount (const juce::String& text)
{
    if (text == cueCountLabel.getText())
        return;

    cueCountLabel.setText (text, juce::dontSendNotification);

    // Lays out again only when the label already has a width and the text needs a different
    // height.
    if (cueCountLabel.getWidth() > 0 && cueCountHeight (cueCountLabel.getWidth()) != cueCountLabel.getHeight())
        relayout();
}

void ExportContent::setIssues (const juce::String& text, const juce::String& heldText)
{
    if (text == issues && heldText == issuesHeld)
        return;

    // The block's height comes from issuesHeld, so an unchanged held text means the height stays.
    const auto heightKept = heldText == issuesHeld;
    issues = text;
    issuesHeld = heldText;
    // Shows while either text is non-empty.
    issuesText.setVisible (heldText.isNotEmpty() || text.isNotEmpty());

    // Only the text changed: the block keeps its place and height.
    if (heightKept && issuesText.isVisible() && issuesText.getWidth() > 0)
    {
        issuesText.setText (wrapToWidth (issues, issuesText.getFont(), issuesText.getWidth()));
        return;
    }

    relayout();
}

void ExportContent::setSummaryLinesHeld (int lines)
{
    // At least two lines are held, so 0 or 1 become 2.
    lines = std::max (2, lines);

    if (lines == summaryLinesHeld)
        return;

    summaryLinesHeld = lines;
    relayout();
}

void ExportContent::setNamingPreview (const juce::String& text, bool roomFollowsText)
{
    namingPreview = text;

    if (roomFollowsText)
    {
        // The preview holds at least 4 lines, or as many as the text has; a change of that count
        // shows the whole text and lays the page out again.
        if (const auto lines = std::max (4, juce::StringArray::fromLines (text).size()); lines != previewLinesHeld)
        {
            previewLinesHeld = lines;
            previewText.setText (text);
            relayout();
            return;
        }
    }

    // Otherwise the text is fitted into the lines already held, and set only when what it shows
    // changes.
    if (const auto shown = fitNamingPreview (text, previewLinesHeld); shown != previewText.getText())
        previewText.setText (shown);
}

void ExportContent::applyColours()
{
    const auto palette = currentPalette();
    // The warnings take the bad colour while they include errors, and the secondary text colour
    // otherwise.
    warningsLabel.setColour (juce::Label::textColourId, warningsHaveErrors ? palette.bad : palette.textSecondary);
    previewText.setTextColour (palette.textSecondary);
    summaryText.setTextColour (palette.textPrimary);
}

void ExportContent::lookAndFeelChanged()
{
    applyColours();
}

void ExportContent::mouseDown (const juce::MouseEvent&)
{
    // A click on the page, or on the preview text that forwards its mouse events here, takes the
    // focus from a field inside the page.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (focused != this && isParentOf (focused))
            focused->giveAwayKeyboardFocus();
}

void ExportContent::paint (juce::Graphics& g)
{
    const auto palette = currentPalette();

    // The layouts fill panels and panelIsBlock in step, so index i in one matches i in the other.
    for (size_t i = 0; i < panels.size(); ++i)
        drawPanel (g, panels[i], panelIsBlock[i] ? palette.panelBackground : palette.raisedBackground);

    g.setColour (palette.subtleOutline);

    for (const auto& divider : dividers)
        g.fillRect (divider);

    // While a block is dragged: its column lit, and a mark where it would land.
    const auto columns = getColumnRects();

    if (dropColumn >= 0 && dropColumn < (int) columns.size())
    {
        g.setColour (palette.accent.withAlpha (0.1f));
        g.fillRect (columns[(size_t) dropColumn]);
    }

    // The indicator is a bar with a 2 px wide, 8 px tall tick at each end, starting 3 px above it.
    if (dropIndicator.getWidth() >= 1 && dropIndicator.getHeight() >= 1)
    {
        g.setColour (palette.accent);
        g.fillRect (dropIndicator);
        g.fillRect (dropIndicator.getX(), dropIndicator.getY() - 3, 2, 8);
        g.fillRect (dropIndicator.getRight() - 2, dropIndicator.getY() - 3, 2, 8);
    }
}

} // namespace dunmoor::ui
