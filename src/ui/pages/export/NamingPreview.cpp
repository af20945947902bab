#include "NamingPreview.h"

#include "core/model/CodecCapabilities.h"
#include "core/render/OutputNaming.h"
#include "ui/widgets/TemplatePieces.h"

namespace dunmoor::ui
{

namespace
{
    // The lines of the preview that are no file names start with these.
    const juce::String notePrefix { "  " };
    const juce::String unknownTokensPrefix { "unknown token(s): " };
    const juce::String moreMixesPrefix { "... and " };
    const juce::String alsoShortenedPrefix { notePrefix + "also shortened: " };
    const juce::String foldedPrefix { notePrefix + "more: " };
    const juce::String foldedJoint { "  |  " };
} // namespace

juce::String buildNamingPreview (const Preset& preset, const std::vector<Cue>& cuesWithTracks, const std::vector<Track>& tracks)
{
    const auto& settings = preset.exportSettings;
    const auto& naming = settings.naming;
    const auto& fullMix = settings.fullMix;

    OutputFormat format;
    format.dither = DitherKind::tpdfShaped;

    if (! settings.formats.empty())
    {
        format = settings.formats.front();

        for (const auto& candidate : settings.formats)
        {
            if (candidate.enabled)
            {
                format = candidate;
                break;
            }
        }
    }

    const auto exampleRate = format.sampleRate > 0.0 ? format.sampleRate : settings.masterSampleRate;

    auto metadata = preset.metadata;

    if (! cuesWithTracks.empty())
    {
        if (settings.batch.folderNameTarget == FolderNameTarget::cue)
            metadata.cue = cuesWithTracks.front().name;
        else if (settings.batch.folderNameTarget == FolderNameTarget::project)
            metadata.project = cuesWithTracks.front().name;
    }

    juce::StringArray unknown, lines, shortenedOutOfSight;

    // A name too long for a file is shown as it will be written, and the line below it says
    // what was left out, in the words of the chips: the render shortens it the same way. A name
    // that is not shown is built as well, so that its cut is said too, by the name of its stem.
    auto addName = [&] (const juce::String& nameTemplate, const juce::String& name, const juce::String& code, int index,
                        const juce::String& shownAs, bool shown)
    {
        NamingContext context;
        context.publisher = metadata.publisher;
        context.project = metadata.project;
        context.cue = metadata.cue;
        context.composer = metadata.composer;
        context.version = metadata.version;
        context.stemName = name;
        context.stemCode = code;
        context.stemIndex = index;
        context.indexPadding = naming.indexPadding;
        context.sampleRate = bestOutputSampleRate (format.codec, exampleRate);
        context.codec = format.codec;
        context.sampleFormat = format.sampleFormat;
        context.mp3Kbps = nearestMp3Bitrate (format.mp3Bitrate);
        NameShortening shortening;
        const auto fileName = buildOutputFileName (nameTemplate, context, naming, &unknown, &shortening);

        if (! shown)
        {
            if (shortening.wasShortened())
                shortenedOutOfSight.add (shownAs);

            return;
        }

        lines.add (fileName);

        if (shortening.wasShortened())
            lines.add (notePrefix + shortening.describe ([] (const juce::String& token) { return TemplatePieces::getChipCaption (token); }));
    };

    // The stems the render of the shown cue writes, numbered as it numbers them.
    const auto& stems = preset.schema.stems;
    const auto* shownCueKey = cuesWithTracks.empty() ? nullptr : &cuesWithTracks.front().key;
    std::vector<int> indices;
    std::vector<bool> written;

    for (const auto& stem : stems)
    {
        const auto policy = stem.hasEmptyPolicy ? stem.emptyPolicy : settings.emptyStemPolicy;
        bool hasTracks = tracks.empty();

        for (const auto& track : tracks)
            hasTracks = hasTracks || (track.stemId == stem.id && track.isReadable() && (shownCueKey == nullptr || track.cueKey == *shownCueKey));

        indices.push_back (stem.index);
        written.push_back (hasTracks || policy == EmptyStemPolicy::exportSilence);
    }

    const auto numbers = numberStems (settings, (int) preset.schema.alternativeMixes.size(), indices, written);
    int shown = 0;

    for (size_t i = 0; i < stems.size(); ++i)
    {
        if (! written[i])
            continue;

        const auto& stem = stems[i];
        const auto nameTemplate = stem.namingTemplate.trim().isNotEmpty() ? stem.namingTemplate.trim() : naming.stemTemplate;
        const auto stemName = stem.displayName.trim().isNotEmpty() ? stem.displayName.trim() : stem.getFileNameToken();
        addName (nameTemplate, stem.getFileNameToken(), stem.shortCode, numbers[i], stemName, shown < 3);
        ++shown;
    }

    if (fullMix.exportMix)
        addName (naming.mixTemplate, fullMix.name, fullMix.code, fullMix.index, fullMix.name, true);

    if (fullMix.exportSubmixes)
    {
        const auto& mixes = preset.schema.alternativeMixes;

        for (size_t i = 0; i < mixes.size(); ++i)
        {
            const auto& mix = mixes[i];
            const auto code = mix.shortCode.trim().isNotEmpty() ? mix.shortCode.trim() : mix.name;
            addName (naming.mixTemplate, mix.name, code, fullMix.index + 1 + (int) i, mix.name, i < 2);
        }

        if (mixes.size() > 2)
            lines.add (moreMixesPrefix + juce::String ((int) mixes.size() - 2) + " more alternative mix(es)");
    }

    if (! shortenedOutOfSight.isEmpty())
        lines.add (alsoShortenedPrefix + shortenedOutOfSight.joinIntoString (", "));

    if (! unknown.isEmpty())
        lines.add (unknownTokensPrefix + unknown.joinIntoString (", "));

    return lines.joinIntoString ("\n");
}

juce::String fitNamingPreview (const juce::String& text, int lines)
{
    auto all = juce::StringArray::fromLines (text);

    if (all.size() <= lines || lines < 1)
        return text;

    juce::StringArray rest;

    for (int i = lines - 1; i < all.size(); ++i)
        rest.add (all[i].trim());

    all.removeRange (lines - 1, all.size());
    all.add (foldedPrefix + rest.joinIntoString (foldedJoint));
    return all.joinIntoString ("\n");
}

Shortening shorteningOfPreviewLine (const juce::String& line)
{
    const auto isAboutNames = line.startsWith (notePrefix) || line.startsWith (unknownTokensPrefix) || line.startsWith (moreMixesPrefix);
    return isAboutNames ? Shortening::atEnd : Shortening::inMiddle;
}

} // namespace dunmoor::ui
