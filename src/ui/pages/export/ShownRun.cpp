/*
 * Compares the session with the snapshot that a run or a refused analysis was taken from, and
 * turns the result into the texts of the Levels & Export report block. findChangesSince groups
 * both snapshots' tracks by cue key and compares them cue by cue, along with each cue's cut and
 * mix overrides and the preset's stems, mixes and settings. It fills a RunChanges with each cue's
 * own kinds, the kinds that reach every cue, and their union. ShownRun keeps an optional finished
 * run and an optional refusal, each with its own basis: show or showRefusal sets them, and follow
 * recomputes the kept changes after the session moves. The getters then choose between the plain
 * figures and the note of what changed, and a refusal comes first in the summary and hides the
 * issues.
 */
#include "ShownRun.h"

#include <set>


namespace dunmoor::ui
{

// Unions the flags kind by kind, so a change found on either side stays set; it adds a cue's own
// kinds to everyCue and gathers every cue's kinds into changes.all.
RunChangeKinds& RunChangeKinds::operator|= (const RunChangeKinds& other)
{
    tracks = tracks || other.tracks;
    assignments = assignments || other.assignments;
    ticks = ticks || other.ticks;
    cuts = cuts || other.cuts;
    mixes = mixes || other.mixes;
    stems = stems || other.stems;
    settings = settings || other.settings;
    return *this;
}

// All seven flags must match; follow depends on this, through RunChanges::operator==, to tell
// whether the block's text has to change.
bool RunChangeKinds::operator== (const RunChangeKinds& o) const noexcept
{
    return tracks == o.tracks && assignments == o.assignments && ticks == o.ticks && cuts == o.cuts && mixes == o.mixes
        && stems == o.stems && settings == o.settings;
}

// The cue's figures are stale when a change to every cue or one of its own holds: everyCue with
// stems set and byCue["1M02"] with cuts set gives stems and cuts for 1M02, and stems alone for a
// cue with no entry.
RunChangeKinds RunChanges::forCue (const juce::String& cueKey) const
{
    auto kinds = everyCue;

    // find never inserts, so a cue with no entry simply has no change of its own.
    if (const auto own = byCue.find (cueKey); own != byCue.end())
        kinds |= own->second;

    return kinds;
}

namespace
{
    /** What a render takes from a stem: colours, keywords and priorities only sort tracks. */
    bool rendersAlike (const Stem& a, const Stem& b)
    {
        // Any difference in id, order index, names, short code, file-name token, empty-stem policy
        // or naming template changes the files a render writes or their names, so it counts as a
        // change.
        return a.id == b.id && a.index == b.index && a.displayName == b.displayName && a.shortCode == b.shortCode
            && a.getFileNameToken() == b.getFileNameToken() && a.hasEmptyPolicy == b.hasEmptyPolicy && a.emptyPolicy == b.emptyPolicy
            && a.namingTemplate == b.namingTemplate;
    }

    bool sameStems (const StemSchema& a, const StemSchema& b)
    {
        // The four-iterator std::equal also compares lengths, so a stem added or removed counts as
        // a change, as do the same stems in another order.
        return std::equal (a.stems.begin(), a.stems.end(), b.stems.begin(), b.stems.end(), rendersAlike);
    }

    bool sameMixes (const StemSchema& a, const StemSchema& b)
    {
        // Mixes are compared in order, by id, name, short code and the ids of their member stems.
        return std::equal (a.alternativeMixes.begin(), a.alternativeMixes.end(), b.alternativeMixes.begin(), b.alternativeMixes.end(),
                           [] (const AlternativeMix& x, const AlternativeMix& y)
                           { return x.id == y.id && x.name == y.name && x.shortCode == y.shortCode && x.stemIds == y.stemIds; });
    }

    /** A track as a run reads it: the file, and what the probe found in it. */
    bool readsAlike (const Track& a, const Track& b)
    {
        // stemId is left out here, so that compareCue can report a reassignment as a kind of its
        // own.
        return a.file == b.file && a.error == b.error && a.info.lengthInSamples == b.info.lengthInSamples
            && a.info.numChannels == b.info.numChannels && a.info.sampleRate == b.info.sampleRate;
    }

    // Holds pointers into the given vector in its order; they stay valid only while that vector is
    // untouched, which holds for the whole of findChangesSince. Because each cue's tracks keep
    // their order, a reordering reads as a change.
    std::map<juce::String, std::vector<const Track*>> groupByCue (const std::vector<Track>& tracks)
    {
        std::map<juce::String, std::vector<const Track*>> groups;

        for (const auto& track : tracks)
            groups[track.cueKey].push_back (&track);

        return groups;
    }

    // Linear search; null when the cue is not in that list, e.g. a cue that had no tracks when the
    // basis was taken.
    const Cue* findCue (const std::vector<Cue>& cues, const juce::String& key)
    {
        for (const auto& cue : cues)
            if (cue.key == key)
                return &cue;

        return nullptr;
    }

    // Pairs the cue's tracks by position: a track added, removed or moved to another cue makes the
    // lists differ, and with them the tracks flag.
    RunChangeKinds compareCue (const std::vector<const Track*>& before, const std::vector<const Track*>& now, const Cue* cueBefore,
                               const Cue* cueNow)
    {
        RunChangeKinds kinds;

        kinds.tracks = ! std::equal (before.begin(), before.end(), now.begin(), now.end(),
                                     [] (const Track* a, const Track* b) { return readsAlike (*a, *b); });

        // Assignments are compared only when the tracks read alike, so a cue whose tracks changed
        // names its tracks and not its assignments as well.
        if (! kinds.tracks)
            kinds.assignments = ! std::equal (before.begin(), before.end(), now.begin(), now.end(),
                                              [] (const Track* a, const Track* b) { return a->stemId == b->stemId; });

        // Cut, mix and left-out names need the cue on both sides; a cue that appears or vanishes
        // shows only through its track lists.
        if (cueBefore != nullptr && cueNow != nullptr)
        {
            // A change in the names left out is reported as a change to the tracks.
            kinds.tracks = kinds.tracks || cueBefore->namesLeftOut != cueNow->namesLeftOut;
            kinds.cuts = cueBefore->trimStartSeconds != cueNow->trimStartSeconds;
            kinds.mixes = cueBefore->mixOverrides != cueNow->mixOverrides;
        }

        return kinds;
    }

    // None gives an empty string and one gives itself; {"the tracks", "the cuts", "the stems"}
    // gives "the tracks, the cuts and the stems".
    juce::String joinWithAnd (const juce::StringArray& items)
    {
        if (items.size() < 2)
            return items.joinIntoString ({});

        return items.joinIntoString (", ", 0, items.size() - 1) + " and " + items[items.size() - 1];
    }

    // Hours and minutes in 24-hour form, e.g. "14:05".
    juce::String formatClock (juce::Time time)
    {
        return time.formatted ("%H:%M");
    }
} // namespace

RunChanges findChangesSince (const RunBasis& basis, const Preset& preset, const std::vector<Track>& tracks, const std::vector<Cue>& cuesWithTracks)
{
    RunChanges changes;
    auto& everyCue = changes.everyCue;
    // The settings, stems and mixes belong to the whole preset, so they are compared once and set
    // for every cue.
    everyCue.settings = basis.preset.exportSettings != preset.exportSettings;
    everyCue.stems = ! sameStems (basis.preset.schema, preset.schema);
    everyCue.mixes = ! sameMixes (basis.preset.schema, preset.schema);

    // The keys of both sides are merged, so a cue found only then or only now is compared against
    // an empty list and reads as a change to its tracks.
    const auto before = groupByCue (basis.tracks);
    const auto now = groupByCue (tracks);
    std::set<juce::String> keys;

    for (const auto& group : before)
        keys.insert (group.first);

    for (const auto& group : now)
        keys.insert (group.first);

    static const std::vector<const Track*> none;

    for (const auto& key : keys)
    {
        const auto was = before.find (key);
        const auto is = now.find (key);
        const auto* cueBefore = findCue (basis.cues, key);
        const auto* cueNow = findCue (cuesWithTracks, key);

        const auto kinds = compareCue (was != before.end() ? was->second : none, is != now.end() ? is->second : none, cueBefore, cueNow);

        // Only cues with a change get an entry, so two RunChanges that differ only by empty
        // entries still compare equal in follow.
        if (kinds.any())
            changes.byCue[key] = kinds;

        changes.all |= kinds;

        // A tick is a choice of which cues run, not part of a cue's figures, so it goes into all
        // and never into byCue, and only for a cue found in both lists.
        if (cueBefore != nullptr && cueNow != nullptr && cueBefore->included != cueNow->included)
            changes.all.ticks = true;
    }

    // Under one gain for the whole run every cue's gain comes from all the cues it rendered.
    if (basis.preset.exportSettings.batch.gainMode == BatchGainMode::sharedAcrossBatch)
    {
        // The gain mode is read from the basis, the mode the run was made under; under it any
        // cue's tracks, assignments or tick move the gain of all.
        everyCue.ticks = changes.all.ticks;
        everyCue.tracks = changes.all.tracks;
        everyCue.assignments = changes.all.assignments;
    }

    // Folding everyCue in lets the summary name stem, mix and settings changes even when no cue
    // changed on its own.
    changes.all |= everyCue;
    return changes;
}

juce::String describeRunChanges (const RunChangeKinds& kinds, bool ofOneCue)
{
    // ofOneCue chooses the wording of a row's note over the block's: tracks and cuts give "its
    // tracks and its cut" for a row and "the tracks and the cuts" for the block.
    const juce::String its (ofOneCue ? "its " : "the ");
    juce::StringArray items;

    if (kinds.tracks)       items.add (its + "tracks");
    if (kinds.assignments)  items.add (its + "assignments");
    if (kinds.ticks)        items.add ("the ticked cues");
    if (kinds.cuts)         items.add (ofOneCue ? "its cut" : "the cuts");
    if (kinds.mixes)        items.add ("the alternative mixes");
    if (kinds.stems)        items.add ("the stems");
    if (kinds.settings)     items.add ("the export settings");

    return joinWithAnd (items);
}

//==============================================================================
void ShownRun::show (Kind kind, RunBasis basis, const BatchReport& report)
{
    // A run is either an export or an analysis; anything that is not an export is summarised as an
    // analysis.
    const auto summaryKind = kind == Kind::exportRun ? BatchSummary::RunKind::exportRun : BatchSummary::RunKind::analysis;

    Run shownRun;
    shownRun.kind = kind;

    // A cancelled export's figures would count a part of the delivery as if it were all of it:
    // what it left on disk is said instead, and still holds whatever changes since.
    if (kind == Kind::exportRun && report.cancelled)
    {
        shownRun.figures = BatchSummary::formatCancelledExport (report);
        shownRun.figuresThen = shownRun.figures;
    }
    else
    {
        // The flag chooses between the text while the run holds and figuresThen, which leaves out
        // what holds only at the time of the run and follows the note of changes.
        shownRun.figures = BatchSummary::formatText (report, basis.preset, basis.cues, summaryKind, true);
        shownRun.figuresThen = BatchSummary::formatText (report, basis.preset, basis.cues, summaryKind, false);
    }

    // Errors of the run as a whole are kept only when it reported no cue at all; otherwise the
    // issues are kept cue by cue.
    shownRun.runErrors = report.cues.empty() ? BatchSummary::buildIssuesText (report) : juce::String();
    shownRun.issues = BatchSummary::buildIssueBlocks (report);

    for (const auto& cue : report.cues)
        shownRun.cueKeys.add (cue.cueKey);

    // basis is moved only after the summaries have read its preset and cues, since a moved-from
    // basis would give them empty ones.
    shownRun.basis = std::move (basis);
    run = std::move (shownRun);
    // The new basis is the session as it is now, so no change is kept; the refusal is dropped so
    // that the new run is shown.
    changes = {};
    refusal.reset();
}

void ShownRun::showRefusal (RunBasis basis, const juce::String& text)
{
    // The run and its changes stay, so the rows keep the last run's figures; the refusal's own
    // changes start empty until the next follow.
    refusal = Refusal { std::move (basis), text, {} };
}

void ShownRun::clear()
{
    run.reset();
    changes = {};
    refusal.reset();
}

bool ShownRun::follow (const Preset& preset, const std::vector<Track>& tracks, const std::vector<Cue>& cuesWithTracks)
{
    // What the block and the rows say follows from the changes alone.
    auto changed = false;

    // Recomputes the changes since one basis and keeps them, noting first whether they differ from
    // what was kept.
    auto update = [&] (const RunBasis& basis, RunChanges& kept)
    {
        auto now = findChangesSince (basis, preset, tracks, cuesWithTracks);
        changed = changed || ! (now == kept);
        kept = std::move (now);
    };

    // The run and the refusal have bases of their own, so each is compared with the session on its
    // own.
    if (run.has_value())
        update (run->basis, changes);

    if (refusal.has_value())
        update (refusal->basis, refusal->changes);

    return changed;
}

juce::String ShownRun::describeRun() const
{
    // E.g. "the export of 14:05", with the time the basis was taken.
    return (run->kind == Kind::exportRun ? "the export of " : "the analysis of ") + formatClock (run->basis.takenAt);
}

juce::String ShownRun::describeRefusalChanged (const RunChangeKinds& kinds) const
{
    // Opens with when the refusal was and what has changed, then the refusal's own text after a
    // blank line.
    return "The analysis was refused at " + formatClock (refusal->basis.takenAt) + ", and the project has changed since:\n"
         + describeRunChanges (kinds, false) + ".\nAnalyse levels again to see whether it can run now.\n\n" + refusal->text;
}

juce::String ShownRun::describeRunChanged (const RunChangeKinds& kinds) const
{
    // figuresThen follows the note in place of figures, so that what held only at the time of the
    // run is not shown as still holding.
    return "This is " + describeRun() + ", and the project has changed since:\n" + describeRunChanges (kinds, false)
         + ".\nAnalyse levels again to see the delivery as it is now.\n\n" + run->figuresThen;
}

juce::String ShownRun::getSummaryText() const
{
    // A refusal comes before any run in the summary.
    if (refusal.has_value())
        return refusal->changes.all.any() ? describeRefusalChanged (refusal->changes.all) : refusal->text;

    if (! run.has_value())
        return readyText;

    return changes.all.any() ? describeRunChanged (changes.all) : run->figures;
}

int ShownRun::getSummaryLinesHeld() const
{
    // The lines of what is shown are counted as the block draws them, one per line break; which
    // kinds of change are named never changes how many lines the note takes.
    auto lines = [] (const juce::String& text) { return text.isEmpty() ? 0 : juce::StringArray::fromLines (text).size(); };
    // Any single kind set is enough to build the note of changes whose lines are counted.
    RunChangeKinds someChange;
    someChange.settings = true;

    if (refusal.has_value())
        return std::max (lines (refusal->text), lines (describeRefusalChanged (someChange)));

    if (! run.has_value())
        return lines (readyText);

    return std::max (lines (run->figures), lines (describeRunChanged (someChange)));
}

juce::String ShownRun::getIssuesText() const
{
    if (! run.has_value() || refusal.has_value())
        return {};

    // Errors of the run as a whole belong to no cue, so none of them is left out.
    if (run->runErrors.isNotEmpty())
        return run->runErrors;

    // Cues with a change that reaches their figures are passed on as outdated, and their issues
    // are left out.
    std::set<juce::String> outdated;

    for (const auto& key : run->cueKeys)
        if (changes.forCue (key).any())
            outdated.insert (key);

    return BatchSummary::joinIssueBlocks (run->issues, outdated);
}

juce::String ShownRun::getIssuesTextHeld() const
{
    if (! run.has_value() || refusal.has_value())
        return {};

    // An empty set of outdated cues keeps every cue's issues.
    return run->runErrors.isNotEmpty() ? run->runErrors : BatchSummary::joinIssueBlocks (run->issues, {});
}

juce::String ShownRun::describeOutdatedCue (const juce::String& cueKey) const
{
    if (! run.has_value())
        return {};

    const auto kinds = changes.forCue (cueKey);

    if (! kinds.any())
        return {};

    return "What this row shows is from " + describeRun() + ". Changed since: " + describeRunChanges (kinds, true)
         + ". Analyse levels again for figures that hold now.";
}

std::map<juce::String, juce::String> ShownRun::getOutdatedNotes() const
{
    std::map<juce::String, juce::String> notes;

    if (! run.has_value())
        return notes;

    // Only cues the run reported on can carry a note, and those whose figures still hold get none.
    for (const auto& key : run->cueKeys)
        if (auto note = describeOutdatedCue (key); note.isNotEmpty())
            notes[key] = note;

    return notes;
}

} // namespace dunmoor::ui
