#pragma once

#include <map>
#include <optional>
#include <vector>

#include "BatchSummary.h"
#include "core/model/Preset.h"
#include "core/render/RenderJob.h"
#include "core/session/Cue.h"
#include "core/session/Track.h"

namespace dunmoor::ui
{

/** The session as a run of the Levels & Export page found it: what the run's figures are made of. */
struct RunBasis
{
    Preset preset;
    std::vector<Track> tracks;
    std::vector<Cue> cues;      // the cues with tracks, ticked or not
    juce::Time takenAt;
};

/** Kinds of change to what a run was made of. */
struct RunChangeKinds
{
    bool tracks = false;        // a track came, went, moved to another cue or reads otherwise
    bool assignments = false;   // a track's stem
    bool ticks = false;         // a cue ticked or unticked
    bool cuts = false;          // the cut off a cue's start
    bool mixes = false;         // the members of an alternative mix
    bool stems = false;         // the stems the preset delivers
    bool settings = false;      // the export settings

    bool any() const noexcept { return tracks || assignments || ticks || cuts || mixes || stems || settings; }
    RunChangeKinds& operator|= (const RunChangeKinds& other);
    bool operator== (const RunChangeKinds& other) const noexcept;
};

/** What has changed in the session since a run's basis was taken: over all, for every cue on
    its own, and what changes every cue's figures at once. */
struct RunChanges
{
    RunChangeKinds all;
    RunChangeKinds everyCue;                        // the stems, the alternative mixes, the settings; the ticks under one shared gain
    std::map<juce::String, RunChangeKinds> byCue;   // a cue's own tracks, assignments, cut and mix members

    /** What changed that the cue's figures depend on (nothing when they still hold). */
    RunChangeKinds forCue (const juce::String& cueKey) const;

    bool operator== (const RunChanges& other) const { return all == other.all && everyCue == other.everyCue && byCue == other.byCue; }
};

/** Compares the session now with a run's basis. */
RunChanges findChangesSince (const RunBasis& basis, const Preset& preset, const std::vector<Track>& tracks, const std::vector<Cue>& cuesWithTracks);

/**
    What the report block of the Levels & Export page shows: the last run (an analysis or an
    export) with the session it was made from, or, over it, an analysis refused before it
    started, with the session it was refused for.

    Once the session no longer matches that basis, the block says so: it opens with when the
    run was made and what has changed since, and leaves out what no longer holds (the note
    that the export will refuse, the issues of the cues that changed). A cue row whose own
    figures no longer hold carries a note saying so, and is not marked for what the run found
    wrong with it. Everything here is plain data, decided without a component.
*/
class ShownRun
{
public:
    enum class Kind
    {
        analysis,
        exportRun
    };

    /** A finished run from now on, in place of a refusal; of a cancelled export, what it left
        on disk. What the block says of it is made here; the report itself (with the waveforms
        of every file) is not kept. */
    void show (Kind kind, RunBasis basis, const BatchReport& report);

    /** An analysis refused before it started, with the text that says why; the rows keep the
        last run's figures. */
    void showRefusal (RunBasis basis, const juce::String& refusal);

    /** Back to the state before any run. */
    void clear();

    bool isShown() const noexcept { return run.has_value() || refusal.has_value(); }

    /** Compares the session with the bases; true when that changed what the block or a row says. */
    bool follow (const Preset& preset, const std::vector<Track>& tracks, const std::vector<Cue>& cuesWithTracks);

    /** What has changed since the last run (not since a refusal). */
    const RunChanges& getChanges() const noexcept { return changes; }

    /** The summary text: the refusal or the run's figures, opened by what has changed since
        when anything did; the text before any run when there is none. */
    juce::String getSummaryText() const;

    /** The lines the summary block keeps room for while this run or refusal is shown: those of
        its longest text, with or without the note of what has changed since. So the note comes
        and goes without moving what lies under the block. */
    int getSummaryLinesHeld() const;

    /** Why the run's cues went wrong, leaving out the cues whose figures no longer hold; none
        under a refusal. */
    juce::String getIssuesText() const;

    /** All the run's issues, also of the cues whose figures no longer hold: the block keeps the
        room they take while the run is shown. */
    juce::String getIssuesTextHeld() const;

    /** The note of a cue's row when its figures no longer hold; empty while they do. */
    juce::String describeOutdatedCue (const juce::String& cueKey) const;

    /** The notes of every row whose figures no longer hold, by cue key. */
    std::map<juce::String, juce::String> getOutdatedNotes() const;

    static constexpr const char* readyText = "Ready for analysis.\nAnalyse levels to see the gain, the peaks and the cue names before anything is written.";

private:
    struct Run
    {
        Kind kind = Kind::analysis;
        RunBasis basis;
        juce::String figures;                           // the summary while the run holds
        juce::String figuresThen;                       // without what holds only then
        juce::String runErrors;                         // of a run that failed before any cue
        std::vector<BatchSummary::CueIssues> issues;
        juce::StringArray cueKeys;                      // the cues the run reported on
    };

    struct Refusal
    {
        RunBasis basis;
        juce::String text;
        RunChanges changes;
    };

    juce::String describeRun() const;
    juce::String describeRunChanged (const RunChangeKinds& kinds) const;
    juce::String describeRefusalChanged (const RunChangeKinds& kinds) const;

    std::optional<Run> run;
    RunChanges changes;
    std::optional<Refusal> refusal;
};

/** "the assignments and the ticked cues": what changed, named as the block names it. */
juce::String describeRunChanges (const RunChangeKinds& kinds, bool ofOneCue);

} // namespace dunmoor::ui
