/*
 * Turns a preset plus the session's tracks and cues into self-contained render requests, together
 * with the problems found in them. buildBatchPlan groups the tracks by cue key and gives each
 * included cue its own copy of the preset, with alternative mixes and one metadata field adjusted.
 * It hands that copy to buildCuePlan, which takes the channel count and length from the usable
 * assigned tracks, builds a stem plan for every schema stem and lists the unassigned and
 * unreadable tracks. Both end in validatePlan, and findings are gathered as errors or warnings
 * rather than thrown. A plan is ok only when no error remains.
 */
#include "RenderPlan.h"

#include <map>
#include <set>

#include "core/audio/AudioFormats.h"
#include "core/audio/Resampler.h"
#include "core/files/PathRules.h"

namespace dunmoor
{

StemPlan makeStemPlan (const Stem& stem, const ExportSettings& settings)
{
    StemPlan plan;
    plan.id = stem.id;
    plan.name = stem.displayName;
    plan.shortCode = stem.shortCode;
    plan.fileNameToken = stem.getFileNameToken();
    plan.index = stem.index;
    plan.colour = stem.colour;
    // The stem's own empty policy is used only when hasEmptyPolicy is set; otherwise the
    // preset-wide policy applies.
    plan.emptyPolicy = stem.hasEmptyPolicy ? stem.emptyPolicy : settings.emptyStemPolicy;

    const auto ownTemplate = stem.namingTemplate.trim();
    // The template is trimmed before the check, so a template of only spaces falls back to the
    // preset's stem template.
    plan.namingTemplate = ownTemplate.isNotEmpty() ? ownTemplate : settings.naming.stemTemplate;
    return plan;
}

namespace
{
    bool isUsable (const Track& track)
    {
        // A probe error or a zero length each make a track unusable; a track with no error but 0
        // samples still counts as unreadable below.
        return track.error.isEmpty() && track.info.lengthInSamples > 0;
    }

    bool sameFolder (const juce::File& a, const juce::File& b)
    {
        // Full paths are compared ignoring case, so "Out/Cue" and "out/cue" are one folder,
        // matching the lowercased keys used in buildBatchPlan.
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }

    /** Why two cues would share a folder, and only what would part them, in the words of the
        Levels & Export page: a setting not yet ticked that gives them folders of their own, a
        new name where the folder carries the cue's name, or separate imports. */
    juce::String describeSharedFolder (const Cue& cue, const Cue& other, const juce::File& root, const BatchSettings& batch)
    {
        // True when the two cues get different folders under this mirror and per-cue choice,
        // meaning that setting alone would separate them.
        auto partedBy = [&] (bool mirror, bool perCue)
        {
            return ! sameFolder (cue.getOutputFolderName (root, mirror, perCue), other.getOutputFolderName (root, mirror, perCue));
        };

        juce::StringArray ways;

        // The page offers a folder per cue only while the source structure is not reproduced.
        if (! batch.mirrorFolderStructure && ! batch.folderPerCue && partedBy (false, true))
            ways.add ("tick \"Give every cue a folder of its own\"");

        // Mirroring is tried with the current per-cue setting, because that is how the page would
        // apply it.
        if (! batch.mirrorFolderStructure && partedBy (true, batch.folderPerCue))
            ways.add ("tick \"Reproduce the source folder structure in the output\"");

        // A new name helps only when the cue's folder is not the root itself; a cue written
        // straight into the root has no name in its path.
        if (! sameFolder (cue.getOutputFolderName (root, batch.mirrorFolderStructure, batch.folderPerCue), root))
            ways.add ("give one of them another name in the cue list");

        // Always offered, so the list is never empty and the sentence always ends properly.
        ways.add ("import the cues separately");

        auto text = "'" + cue.name + "' would be written into the same folder as '" + other.name + "'. ";

        for (int i = 0; i < ways.size(); ++i)
        {
            const auto& way = ways[i];
            // Produces "A, b, or c.": the first way is capitalised, ", or " comes before the last
            // one and a full stop ends the text. With one way the result is "Import the cues
            // separately."
            text << (i == 0 ? way.substring (0, 1).toUpperCase() + way.substring (1) : way)
                 << (i == ways.size() - 1 ? "." : i == ways.size() - 2 ? ", or " : ", ");
        }

        return text;
    }
} // namespace

CuePlan buildCuePlan (const Preset& preset, const std::vector<Track>& tracks, const juce::File& outputFolder, bool measureOnly,
                      OutputFolderCheck folderCheck)
{
    CuePlan plan;
    auto& request = plan.request;
    request.preset = preset;
    request.outputFolder = outputFolder;
    request.outputRoot = outputFolder;
    request.projectName = preset.metadata.project;
    request.measureOnly = measureOnly;
    request.sampleRate = preset.exportSettings.masterSampleRate;

    // Returns before any stem plan is built. The request keeps its default channel count and a
    // length of 0, and ok is false.
    if ((int) tracks.size() > maxTracksPerCue)
    {
        plan.validation.errors.add ("This project has more than " + juce::String (maxTracksPerCue) + " tracks.");
        plan.ok = false;
        return plan;
    }

    std::set<juce::String> stemIds;

    for (const auto& stem : preset.schema.stems)
        stemIds.insert (stem.id);

    // A track counts as assigned only when its stem is in this preset; one that points at a
    // stem the preset no longer has is listed as unassigned rather than silently dropped.
    auto isAssigned = [&stemIds] (const Track& track) { return track.stemId.isNotEmpty() && stemIds.count (track.stemId) > 0; };

    // Starts at one channel, so a cue with no usable assigned track still plans mono; its length
    // of 0 then makes validatePlan report that there is nothing to render.
    int numChannels = 1;
    int64_t length = 0;
    bool anyMono = false;
    bool anyMultiChannel = false;

    for (const auto& track : tracks)
    {
        if (! isUsable (track) || ! isAssigned (track))
            continue;

        numChannels = std::max (numChannels, track.info.numChannels);
        // Each length is converted to the master rate before the longest is taken. For example, a
        // one-second track at 44100 Hz counts as about 48000 frames at a 48000 Hz master.
        length = std::max<int64_t> (length, getResampledLength (track.info.lengthInSamples, track.info.sampleRate, request.sampleRate));
        anyMono = anyMono || track.info.numChannels == 1;
        anyMultiChannel = anyMultiChannel || track.info.numChannels > 1;
    }

    request.numChannels = numChannels;
    request.lengthInFrames = length;

    if (anyMono && anyMultiChannel)
        plan.validation.warnings.add ("This project mixes mono and multi-channel tracks. Mono tracks are copied to every channel at unity gain.");

    // Every schema stem gets a plan, even an empty one, so that validatePlan can apply its
    // empty-stem policy.
    for (const auto& stem : preset.schema.stems)
    {
        auto stemPlan = makeStemPlan (stem, preset.exportSettings);

        for (const auto& track : tracks)
            if (isUsable (track) && track.stemId == stem.id)
                stemPlan.tracks.push_back (track.file);

        request.stems.push_back (std::move (stemPlan));
    }

    // Each track lands in at most one list: unusable tracks are listed as unreadable first, and
    // usable tracks without a known stem as unassigned.
    for (const auto& track : tracks)
    {
        if (! isUsable (track))
        {
            // A probe that found no frames leaves no error text of its own.
            const auto reason = track.error.isNotEmpty() ? track.error : juce::String ("The file contains no audio.");
            plan.validation.warnings.add ("'" + track.file.getFileName() + "' could not be read and is excluded: " + reason);
            request.unreadableTracks.push_back ({ track.file.getFileName(), reason, track.stemId });
        }
        else if (! isAssigned (track))
            request.unassignedTracks.add (track.file.getFileName());
    }

    // Planning never creates the folder.
    plan.validation.merge (validatePlan (request, folderCheck == OutputFolderCheck::create ? OutputFolderCheck::checkOnly : folderCheck), {});
    plan.ok = plan.validation.isClean();
    return plan;
}

BatchPlan buildBatchPlan (const Preset& preset,
                          const std::vector<Track>& tracks,
                          const std::vector<Cue>& cues,
                          const juce::File& outputRoot,
                          bool measureOnly,
                          OutputFolderCheck folderCheck)
{
    BatchPlan batch;
    // Counts the cues passed in, not the included ones, so shared folders are still checked when
    // only one cue out of several is ticked.
    batch.severalCues = cues.size() > 1;

    if (cues.empty())
    {
        // Without cues, the single plan's findings are copied without a cue-name prefix.
        auto plan = buildCuePlan (preset, tracks, outputRoot, measureOnly, folderCheck);
        batch.errors.addArray (plan.validation.errors);
        batch.warnings.addArray (plan.validation.warnings);
        batch.allCuesOk = plan.ok;
        batch.cues.push_back (std::move (plan));
        return batch;
    }

    // The first cue planned into each folder, by its path ignoring case.
    std::map<juce::String, const Cue*> folders;

    // A cue's own member list may still name a stem deleted from the schema since it was made;
    // such a member has nothing to add and is dropped rather than failing the cue.
    std::set<juce::String> stemIds;

    for (const auto& stem : preset.schema.stems)
        stemIds.insert (stem.id);

    for (const auto& cue : cues)
    {
        if (! cue.included)
            continue;

        std::vector<Track> cueTracks;

        for (const auto& track : tracks)
            if (track.cueKey == cue.key)
                cueTracks.push_back (track);

        // A cue with no tracks is skipped without a message; only when every cue is skipped is the
        // error below added.
        if (cueTracks.empty())
            continue;

        // Each cue gets its own copy, so the mix and metadata changes below never leak into the
        // next cue.
        auto cuePreset = preset;

        for (auto& mix : cuePreset.schema.alternativeMixes)
        {
            mix.stemIds = cue.getAlternativeMixStems (mix);

            // Walks backwards so that remove(i) never shifts an entry not yet visited.
            for (int i = mix.stemIds.size(); --i >= 0;)
                if (stemIds.count (mix.stemIds[i]) == 0)
                    mix.stemIds.remove (i);
        }

        const auto target = cuePreset.exportSettings.batch.folderNameTarget;

        // Any other target value leaves both metadata fields as they are.
        if (target == FolderNameTarget::cue)
            cuePreset.metadata.cue = cue.name;
        else if (target == FolderNameTarget::project)
            cuePreset.metadata.project = cue.name;

        const auto& batchSettings = cuePreset.exportSettings.batch;
        std::vector<FolderNameCut> folderNameCuts;
        const auto folder = cue.getOutputFolderName (outputRoot, batchSettings.mirrorFolderStructure, batchSettings.folderPerCue, &folderNameCuts);

        auto plan = buildCuePlan (cuePreset, cueTracks, folder, measureOnly, folderCheck);
        plan.request.folderNameCuts = std::move (folderNameCuts);

        for (const auto& name : cue.namesLeftOut)
        {
            const juce::String reason ("Its name is not valid UTF-8; rename it.");
            plan.validation.warnings.add ("'" + name + "' could not be read and is excluded: " + reason);
            plan.request.unreadableTracks.push_back ({ name, reason, {} });
        }

        // Replaces what buildCuePlan set: that function used the cue's folder as the root and the
        // adjusted project field, which may now hold the cue's name.
        plan.request.outputRoot = outputRoot;
        plan.request.projectName = preset.metadata.project;
        plan.request.cueName = cue.name;
        plan.request.sourceFolder = cue.relativeName;
        plan.request.cueKey = cue.key;
        plan.request.headTrimSeconds = cue.trimStartSeconds;

        // emplace keeps the first cue for a key. A later cue with the same lowercased path gets
        // false, and first->second points at the earlier cue.
        const auto [first, isNewFolder] = folders.emplace (folder.getFullPathName().toLowerCase(), &cue);

        if (batch.severalCues && ! isNewFolder)
        {
            const auto text = describeSharedFolder (cue, *first->second, outputRoot, batchSettings);

            // An analysis writes nothing, so a shared folder only warns there.
            if (measureOnly)
                plan.validation.warnings.add (text);
            else
                plan.validation.errors.add (text);

            // ok is recomputed because an error may just have been added.
            plan.ok = plan.validation.isClean();
        }

        // A cue with an empty name gets no prefix.
        const auto prefix = cue.name.isNotEmpty() ? cue.name + ": " : juce::String();

        for (const auto& e : plan.validation.errors)
            batch.errors.add (prefix + e);

        for (const auto& w : plan.validation.warnings)
            batch.warnings.add (prefix + w);

        batch.cues.push_back (std::move (plan));
    }

    if (batch.cues.empty())
    {
        // Tells apart the case where every cue is unticked from ticked cues that have no usable
        // track.
        const bool anyTicked = std::any_of (cues.begin(), cues.end(), [] (const Cue& c) { return c.included; });
        batch.errors.add (anyTicked ? "No cue has any usable track."
                                    : "Every cue is unticked, so there is nothing to write. Tick at least one in the list below.");
        batch.allCuesOk = false;
        return batch;
    }

    batch.allCuesOk = std::all_of (batch.cues.begin(), batch.cues.end(), [] (const CuePlan& p) { return p.ok; });
    return batch;
}

ValidationResult validatePlan (const RenderRequest& request, OutputFolderCheck folderCheck)
{
    ValidationResult result;
    // The preset's own findings come first, followed by the request-level checks.
    result.merge (validatePreset (request.preset), {});

    if (request.numChannels < 1 || request.numChannels > maxAudioChannels)
        result.errors.add ("Unsupported channel count for this project: " + juce::String (request.numChannels) + ".");

    if (request.preset.schema.stems.empty())
        result.errors.add ("This preset has no stems, so there is nothing to deliver. Add the stems your publisher asks for in step 2.");

    if (request.lengthInFrames < 1)
        result.errors.add ("There is nothing to render: every track is empty or unusable.");

    if (request.lengthInFrames > maxReadFrames)
        result.errors.add ("This project is longer than Brackenfold can render in one pass.");

    // The folder is skipped for analyses and when left for later. create may make it through
    // validateOutputFolder, while checkOnly only looks.
    if (! request.measureOnly && folderCheck != OutputFolderCheck::later)
    {
        juce::String folderError;

        const auto folderOk = folderCheck == OutputFolderCheck::create
                                ? validateOutputFolder (request.outputFolder, folderError)
                                : checkOutputFolder (request.outputFolder, folderError);

        if (! folderOk)
            result.errors.add (folderError);
    }

    bool anyTracks = false;

    for (const auto& stem : request.stems)
        anyTracks = anyTracks || ! stem.tracks.empty();

    if (! anyTracks)
        result.errors.add ("No stem has any track assigned to it.");

    // Each empty stem marked failExport adds its own error. With no tracks at all, these errors
    // appear alongside the general one above.
    for (const auto& stem : request.stems)
        if (stem.tracks.empty() && stem.emptyPolicy == EmptyStemPolicy::failExport)
            result.errors.add ("Stem '" + stem.name + "' is empty and the preset says that is an error.");

    if (! request.unassignedTracks.isEmpty() && request.preset.exportSettings.requireDecisionOnUnassigned)
    {
        // Names enough tracks to find them, and the setting that makes this an error, so the
        // user can either place them or change the rule.
        const auto& names = request.unassignedTracks;
        const auto count = names.size();
        constexpr int namesShown = 3;
        juce::StringArray shown;

        for (int i = 0; i < count && i < namesShown; ++i)
            shown.add (names[i]);

        auto text = juce::String (count) + (count == 1 ? " track is" : " tracks are") + " still unassigned: "
                  + shown.joinIntoString (", ");

        // For example, five unassigned tracks read "5 tracks are still unassigned: a, b, c and 2
        // more. Assign them…".
        if (count > namesShown)
            text << " and " << (count - namesShown) << " more";

        text << (count == 1 ? ". Assign it" : ". Assign them") << " on the Review page, or turn off \"Refuse to export while tracks are unassigned\" "
                "on the Levels & Export page.";

        // An analysis only warns, because nothing would be written.
        if (request.measureOnly)
            result.warnings.add (text);
        else
            result.errors.add (text);
    }

    return result;
}

} // namespace dunmoor
