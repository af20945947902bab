/*
 * Translates between a preset's ExportSettings and the flat values the page's controls hold.
 * fromSettings snaps each number to its slider and turns enums and options into 1-based choice
 * ids, using 0 for a value that no choice matches. applyToSettings writes the values back, holding
 * ids inside the enums' ranges and keeping stored fields that the controls leave blank or unset.
 * The remaining helpers supply slider ranges, the template choice when the separator changes,
 * floor text in both directions, and the cue-count and stems-folder wording.
 */
#include "ExportSettingsMapping.h"

#include <cmath>

#include "core/model/CodecCapabilities.h"

namespace dunmoor::ui
{

bool ExportControlValues::operator== (const ExportControlValues& o) const
{
    // Doubles compare exactly; fromSettings snaps them to slider steps, so they match what the
    // sliders hold.
    return folderNameId == o.folderNameId && mirrorFolders == o.mirrorFolders && folderPerCue == o.folderPerCue
        && targetDb == o.targetDb && gainScopeId == o.gainScopeId && measureId == o.measureId
        && gainModeId == o.gainModeId && oversamplingId == o.oversamplingId && sampleRateId == o.sampleRateId
        && remeasure == o.remeasure && separator == o.separator && fullMixName == o.fullMixName
        && indexPaddingId == o.indexPaddingId && numberingId == o.numberingId && mixesFirst == o.mixesFirst
        && collisionId == o.collisionId && gateEnabled == o.gateEnabled && belowDb == o.belowDb
        && forAtLeastSeconds == o.forAtLeastSeconds && fadeInMs == o.fadeInMs && fadeOutMs == o.fadeOutMs
        && takeDownByDb == o.takeDownByDb && emptyStemsId == o.emptyStemsId && refuseUnassigned == o.refuseUnassigned
        && exportFullMix == o.exportFullMix && exportAlternativeMixes == o.exportAlternativeMixes
        && stemsFolder == o.stemsFolder;
}

namespace ExportSettingsMapping
{

namespace
{
    // The settings' floor for full silence; the slider cannot reach it, so the slider minimum of
    // -80 stands for it.
    constexpr double floorSilenceDb = -400.0;
    constexpr double floorSliderMinimum = -80.0;

    int idIfKnown (int id, const juce::Array<int>& known)
    {
        // Id 0 stands for a value that no choice offers.
        return known.contains (id) ? id : 0;
    }

    int idInRange (int id, int first, int last)
    {
        return id >= first && id <= last ? id : 0;
    }

    int clampedIndex (int id, int count)
    {
        // Turns a 1-based id into a 0-based enum index held in 0..count-1: id 0 gives 0, and id 5
        // with count 3 gives 2.
        return juce::jlimit (0, count - 1, id - 1);
    }
} // namespace

SliderRange rangeOf (ExportSlider slider)
{
    switch (slider)
    {
        case ExportSlider::targetLevel:  return { -24.0, 0.0, 0.1 };
        case ExportSlider::below:        return { -120.0, -20.0, 0.5 };
        case ExportSlider::forAtLeast:   return { 0.2, 10.0, 0.1 };
        case ExportSlider::fadeIn:       return { 5.0, 1000.0, 1.0 };
        case ExportSlider::fadeOut:      return { 5.0, 1000.0, 1.0 };
        case ExportSlider::takeDownBy:   return { floorSliderMinimum, -1.0, 1.0 };
    }

    return {};
}

double clampToSlider (ExportSlider slider, double value)
{
    // The same snapping as the framework's slider, so that what a refresh computes is what
    // the control will hold.
    juce::NormalisableRange<double> range (rangeOf (slider).minimum, rangeOf (slider).maximum, rangeOf (slider).step);
    // A non-finite value falls back to the range start; snapping rounds to the step and clamps, so
    // a target of -3.04 becomes -3.0 and +2 becomes 0.
    return range.snapToLegalValue (std::isfinite (value) ? value : range.start);
}

juce::Array<int> oversamplingIds()
{
    // These factors double as their own choice ids.
    return { 2, 4, 8 };
}

juce::Array<int> sampleRateIds()
{
    juce::Array<int> ids;

    // Each id is the sample rate itself, truncated to int.
    for (auto rate : getLosslessSampleRates())
        ids.add ((int) rate);

    return ids;
}

ExportControlValues fromSettings (const ExportSettings& settings)
{
    ExportControlValues v;
    const auto& headroom = settings.headroom;
    const auto& gate = settings.silenceGate;
    const auto& naming = settings.naming;

    v.targetDb = clampToSlider (ExportSlider::targetLevel, headroom.targetDb);
    v.gateEnabled = gate.enabled;
    v.belowDb = clampToSlider (ExportSlider::below, gate.thresholdDb);
    v.forAtLeastSeconds = clampToSlider (ExportSlider::forAtLeast, gate.minimumSeconds);
    // Settings hold seconds and the sliders milliseconds: 0.05 s becomes 50 ms.
    v.fadeOutMs = clampToSlider (ExportSlider::fadeOut, gate.fadeOutSeconds * 1000.0);
    v.fadeInMs = clampToSlider (ExportSlider::fadeIn, gate.fadeInSeconds * 1000.0);
    // Any floor at -400 or below shows as the slider minimum of -80.
    v.takeDownByDb = clampToSlider (ExportSlider::takeDownBy, gate.floorDb <= floorSilenceDb ? floorSliderMinimum : gate.floorDb);

    // 2 selects the second option of a two-way choice; any other value selects the first.
    v.measureId = headroom.peakMode == PeakMode::truePeak ? 2 : 1;
    v.gainModeId = headroom.gainMode == GainMode::attenuateOnly ? 2 : 1;
    // A factor outside 2, 4 and 8 gives id 0.
    v.oversamplingId = idIfKnown (headroom.truePeakOversampling, oversamplingIds());
    v.remeasure = headroom.verifyLevelAfterGain;
    // Non-finite or huge rates are turned away before the cast to int; a finite rate that is not
    // listed also gives 0.
    v.sampleRateId = std::isfinite (settings.masterSampleRate) && std::abs (settings.masterSampleRate) < 1.0e9
                         ? idIfKnown ((int) settings.masterSampleRate, sampleRateIds())
                         : 0;

    v.separator = naming.separator;
    v.indexPaddingId = idInRange (naming.indexPadding, 1, 4);
    v.mixesFirst = naming.numberMixesFirst;
    v.numberingId = naming.numbering == NumberingMode::consecutiveExported ? 2 : 1;
    // Enum values are 0-based, so +1 makes the id; anything past the third value gives 0.
    v.collisionId = idInRange ((int) naming.collisionPolicy + 1, 1, 3);

    v.folderNameId = idInRange ((int) settings.batch.folderNameTarget + 1, 1, 3);
    // Two fields give three choices: shared-across-batch wins (2), otherwise independent submixes
    // (3), otherwise per-track (1).
    v.gainScopeId = settings.batch.gainMode == BatchGainMode::sharedAcrossBatch ? 2
                  : headroom.submixesReachTargetIndependently                  ? 3
                                                                                : 1;
    v.mirrorFolders = settings.batch.mirrorFolderStructure;
    v.folderPerCue = settings.batch.folderPerCue;
    v.emptyStemsId = idInRange ((int) settings.emptyStemPolicy + 1, 1, 3);
    v.refuseUnassigned = settings.requireDecisionOnUnassigned;
    v.exportFullMix = settings.fullMix.exportMix;
    v.exportAlternativeMixes = settings.fullMix.exportSubmixes;
    v.fullMixName = settings.fullMix.name;
    // The toggle only says whether a subfolder name is set; the name itself stays in the settings.
    v.stemsFolder = settings.fullMix.stemsSubFolder.isNotEmpty();
    return v;
}

void applyToSettings (const ExportControlValues& v, ExportSettings& settings)
{
    auto& headroom = settings.headroom;
    auto& gate = settings.silenceGate;
    auto& naming = settings.naming;

    headroom.targetDb = v.targetDb;
    gate.enabled = v.gateEnabled;
    gate.thresholdDb = v.belowDb;
    gate.minimumSeconds = v.forAtLeastSeconds;
    gate.fadeOutSeconds = v.fadeOutMs / 1000.0;
    gate.fadeInSeconds = v.fadeInMs / 1000.0;
    // The slider minimum writes back the silence floor of -400, the reverse of fromSettings.
    gate.floorDb = v.takeDownByDb <= floorSliderMinimum ? floorSilenceDb : v.takeDownByDb;

    headroom.peakMode = v.measureId == 2 ? PeakMode::truePeak : PeakMode::samplePeak;
    headroom.gainMode = v.gainModeId == 2 ? GainMode::attenuateOnly : GainMode::alwaysReachTarget;
    // Id 0, meaning no listed factor, is written as 2; larger ids are held at 8.
    headroom.truePeakOversampling = juce::jlimit (2, 8, v.oversamplingId);
    headroom.verifyLevelAfterGain = v.remeasure;
    naming.numberMixesFirst = v.mixesFirst;

    // Id 0 leaves the stored rate as it is, so an unlisted rate survives a round trip.
    if (v.sampleRateId > 0)
        settings.masterSampleRate = v.sampleRateId;

    naming.separator = v.separator;
    // Ids 0 and 1 both mean a padding of 1.
    naming.indexPadding = v.indexPaddingId < 2 ? 1 : v.indexPaddingId;
    naming.numbering = v.numberingId == 2 ? NumberingMode::consecutiveExported : NumberingMode::schemaIndex;
    // Id 0 or 1 gives the first enum value; id 3 or more gives the third.
    naming.collisionPolicy = (CollisionPolicy) clampedIndex (v.collisionId, 3);
    settings.batch.folderNameTarget = (FolderNameTarget) clampedIndex (v.folderNameId, 3);

    settings.batch.gainMode = v.gainScopeId == 2 ? BatchGainMode::sharedAcrossBatch : BatchGainMode::perTrack;
    // Id 3 leaves the batch gain per-track and marks submixes as reaching the target on their own.
    headroom.submixesReachTargetIndependently = v.gainScopeId == 3;

    settings.batch.mirrorFolderStructure = v.mirrorFolders;
    settings.batch.folderPerCue = v.folderPerCue;
    settings.requireDecisionOnUnassigned = v.refuseUnassigned;
    settings.fullMix.exportMix = v.exportFullMix;
    settings.fullMix.exportSubmixes = v.exportAlternativeMixes;
    settings.emptyStemPolicy = (EmptyStemPolicy) clampedIndex (v.emptyStemsId, 3);

    // A blank name keeps the stored name; otherwise the trimmed text replaces it.
    if (v.fullMixName.trim().isNotEmpty())
        settings.fullMix.name = v.fullMixName.trim();

    // Off clears the subfolder name; on keeps a name already set, or writes STEMS when there is
    // none.
    if (! v.stemsFolder)
        settings.fullMix.stemsSubFolder = {};
    else if (settings.fullMix.stemsSubFolder.isEmpty())
        settings.fullMix.stemsSubFolder = "STEMS";
}

TemplateChoice chooseTemplates (const NamingSettings& before,
                                const juce::String& newSeparator,
                                bool stemEdited, const juce::String& stemEditorTemplate,
                                bool mixEdited, const juce::String& mixEditorTemplate)
{
    // A separator change takes both editors' templates, edited or not; otherwise only an edited
    // template replaces the stored one.
    const bool separatorChanged = newSeparator != before.separator;

    return { stemEdited || separatorChanged ? stemEditorTemplate : before.stemTemplate,
             mixEdited || separatorChanged ? mixEditorTemplate : before.mixTemplate };
}

juce::String formatFloorText (double value)
{
    // The slider minimum and anything below it show as the silence text, which parseFloorText
    // reads back as -80.
    if (value <= floorSliderMinimum)
        return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"));

    // Other values round to whole decibels, so -12.4 shows as "-12 dB".
    return juce::String (juce::roundToInt (value)) + " dB";
}

double parseFloorText (const juce::String& text)
{
    // "inf" in any case, or the character 0x221e, means silence.
    if (text.containsIgnoreCase ("inf") || text.containsChar ((juce::juce_wchar) 0x221e))
        return floorSliderMinimum;

    // getDoubleValue reads the leading number and ignores the unit, so "-12 dB" gives -12.
    return text.trim().getDoubleValue();
}

juce::String describeCueCount (const juce::StringArray& renderedCueNames, int cuesWithTracks)
{
    // No cue with tracks is checked first, ahead of an empty rendered list.
    if (cuesWithTracks <= 0)
        return "Nothing imported yet.";

    if (renderedCueNames.isEmpty())
        return "No cue will be rendered: none of the ticked cues has a readable track assigned to a stem.";

    if (renderedCueNames.size() == 1)
        return "One cue: " + renderedCueNames[0];

    // With two or more cues only the count is named, e.g. "3 cues will be rendered…".
    return juce::String (renderedCueNames.size()) + " cues will be rendered one after the other, never summed together.";
}

juce::String describeStemsFolderToggle (const juce::String& stemsSubFolder)
{
    // An empty name shows STEMS, the name applyToSettings writes when the toggle is turned on.
    return "Put the stems in a " + (stemsSubFolder.isEmpty() ? juce::String ("STEMS") : stemsSubFolder)
         + " folder inside each cue folder";
}

} // namespace ExportSettingsMapping

} // namespace dunmoor::ui
