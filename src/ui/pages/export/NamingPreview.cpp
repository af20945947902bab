#include "NamingPreview.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "core/model/CodecCapabilities.h"
#include "core/render/OutputNaming.h"

namespace dunmoor::ui
{

namespace
{
    // The lines of the preview that are no file names start with these.
    const juce::String notePrefix { "  " };
    const juce::String unknownTokensPrefix { "unknown token(s): " };
    const juce::String moreMixesPrefix { "... and " };
    const juce::String alsoShortenedPrefix { notePrefix + "also shortened" };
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

    juce::StringArray unknown, lines, shortenedOutOfSight;

    // The names a render of one cue writes (cue null: before any track is imported, every stem
    // and mix). Each name is built as the render builds it: with the cue's values, and with the
    // stems the cue has tracks for, numbered as the render numbers them. onName gets the template
    // the name is built with, its context, what the name is called by (the stem's or the mix's
    // name) and whether the examples show it.
    using OnName = std::function<void (const juce::String& nameTemplate, const NamingContext& context, const juce::String& calledBy, bool example)>;

    // The stems with readable tracks, in each cue and in any: gathered once, as every cue asks.
    std::set<std::pair<juce::String, juce::String>> stemsOfCues; // cue key, stem id
    std::set<juce::String> stemsOfAnyCue;

    for (const auto& track : tracks)
    {
        if (track.isReadable())
        {
            stemsOfCues.emplace (track.cueKey, track.stemId);
            stemsOfAnyCue.insert (track.stemId);
        }
    }

    const auto forEachName = [&] (const Cue* cue, const OnName& onName)
    {
        auto metadata = preset.metadata;

        if (cue != nullptr)
        {
            if (settings.batch.folderNameTarget == FolderNameTarget::cue)
                metadata.cue = cue->name;
            else if (settings.batch.folderNameTarget == FolderNameTarget::project)
                metadata.project = cue->name;
        }

        const auto name = [&] (const juce::String& nameTemplate, const juce::String& value, const juce::String& code, int index,
                               const juce::String& calledBy, bool example)
        {
            NamingContext context;
            context.publisher = metadata.publisher;
            context.project = metadata.project;
            context.cue = metadata.cue;
            context.composer = metadata.composer;
            context.version = metadata.version;
            context.stemName = value;
            context.stemCode = code;
            context.stemIndex = index;
            context.indexPadding = naming.indexPadding;
            context.sampleRate = bestOutputSampleRate (format.codec, exampleRate);
            context.codec = format.codec;
            context.sampleFormat = format.sampleFormat;
            context.mp3Kbps = nearestMp3Bitrate (format.mp3Bitrate);
            onName (nameTemplate, context, calledBy, example);
        };

        // The stems the render of the cue writes, numbered as it numbers them.
        const auto& stems = preset.schema.stems;
        std::vector<int> indices;
        std::vector<bool> written;

        for (const auto& stem : stems)
        {
            const auto policy = stem.hasEmptyPolicy ? stem.emptyPolicy : settings.emptyStemPolicy;
            const bool hasTracks = tracks.empty()
                                || (cue == nullptr ? stemsOfAnyCue.count (stem.id) > 0 : stemsOfCues.count ({ cue->key, stem.id }) > 0);

            indices.push_back (stem.index);
            written.push_back (hasTracks || policy == EmptyStemPolicy::exportSilence);
        }

        const auto numbers = numberStems (settings, (int) preset.schema.alternativeMixes.size(), indices, written);
        int writtenSoFar = 0;

        for (size_t i = 0; i < stems.size(); ++i)
        {
            if (! written[i])
                continue;

            const auto& stem = stems[i];
            const auto nameTemplate = stem.namingTemplate.trim().isNotEmpty() ? stem.namingTemplate.trim() : naming.stemTemplate;
            const auto stemName = stem.displayName.trim().isNotEmpty() ? stem.displayName.trim() : stem.getFileNameToken();
            name (nameTemplate, stem.getFileNameToken(), stem.shortCode, numbers[i], stemName, writtenSoFar < 3);
            ++writtenSoFar;
        }

        if (fullMix.exportMix)
            name (naming.mixTemplate, fullMix.name, fullMix.code, fullMix.index, fullMix.name, true);

        if (fullMix.exportSubmixes)
        {
            const auto& mixes = preset.schema.alternativeMixes;

            for (size_t i = 0; i < mixes.size(); ++i)
            {
                const auto& mix = mixes[i];
                const auto code = mix.shortCode.trim().isNotEmpty() ? mix.shortCode.trim() : mix.name;
                name (naming.mixTemplate, mix.name, code, fullMix.index + 1 + (int) i, mix.name, i < 2);
            }
        }
    };

    // A cue's folders whose names are shortened to fit are said with its names, as the render's
    // report says them.
    const auto folderCutsOf = [&settings] (const Cue& cue)
    {
        std::vector<FolderNameCut> cuts;
        juce::StringArray said;
        (void) cue.getOutputFolderName ({}, settings.batch.mirrorFolderStructure, settings.batch.folderPerCue, &cuts);

        for (const auto& cut : cuts)
            said.add (cut.isCuesOwn ? juce::String ("the cue's folder") : "the folder '" + cut.name + "'");

        return said;
    };

    // The examples, from the first cue: a name too long for a file is shown as it will be
    // written, and the line below it says what was left out, in the words of the chips: the
    // render shortens it the same way. A name that is not shown is built as well, so that its
    // cut is said too, by the name of its stem.
    const auto* shownCue = cuesWithTracks.empty() ? nullptr : &cuesWithTracks.front();

    forEachName (shownCue, [&] (const juce::String& nameTemplate, const NamingContext& context, const juce::String& calledBy, bool example)
    {
        NameShortening shortening;
        const auto fileName = buildOutputFileName (nameTemplate, context, naming, &unknown, &shortening);

        if (! example)
        {
            if (shortening.wasShortened())
                shortenedOutOfSight.add (calledBy);

            return;
        }

        lines.add (fileName);

        if (shortening.wasShortened())
            lines.add (notePrefix + describeNameCut (shortening));
    });

    if (shownCue != nullptr)
        shortenedOutOfSight.addArray (folderCutsOf (*shownCue));

    const auto mixCount = (int) preset.schema.alternativeMixes.size();

    if (fullMix.exportSubmixes && mixCount > 2)
        lines.add (moreMixesPrefix + juce::String (mixCount - 2) + " more alternative mix(es)");

    // The other cues name their files with values of their own (the cue's name) and write the
    // stems they have tracks for: a name the first cue keeps whole can be cut in another. Every
    // cue the render delivers is built, and its cut names are said with the cues they are cut
    // in; cues that cut the same names share a line.
    std::vector<std::pair<juce::StringArray, juce::StringArray>> cutInOtherCues; // names, cues
    int otherCues = 0;

    for (size_t c = 1; c < cuesWithTracks.size(); ++c)
    {
        const auto& cue = cuesWithTracks[c];

        if (! cue.included)
            continue;

        ++otherCues;
        juce::StringArray cut;

        forEachName (&cue, [&] (const juce::String& nameTemplate, const NamingContext& context, const juce::String& calledBy, bool)
        {
            NameShortening shortening;
            (void) buildOutputFileName (nameTemplate, context, naming, nullptr, &shortening);

            if (shortening.wasShortened())
                cut.add (calledBy);
        });

        cut.addArray (folderCutsOf (cue));

        if (cut.isEmpty())
            continue;

        const auto same = std::find_if (cutInOtherCues.begin(), cutInOtherCues.end(), [&cut] (const auto& group) { return group.first == cut; });

        if (same != cutInOtherCues.end())
            same->second.add (cue.name);
        else
            cutInOtherCues.push_back ({ cut, { cue.name } });
    }

    const auto severalCues = otherCues > 0;

    if (! shortenedOutOfSight.isEmpty())
        lines.add (alsoShortenedPrefix + (severalCues ? " in " + shownCue->name : juce::String()) + ": "
                   + shortenedOutOfSight.joinIntoString (", "));

    for (const auto& [names, cues] : cutInOtherCues)
    {
        // A long list of cues says no more than "all of them".
        const auto where = cues.size() == otherCues && otherCues > 3 ? "all " + juce::String (otherCues) + " other cues" : cues.joinIntoString (", ");
        lines.add (alsoShortenedPrefix + " in " + where + ": " + names.joinIntoString (", "));
    }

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
