/*
 * Builds the data behind a review tree of tracks grouped by stem. It maps a filter box id to a
 * filter, builds one heading per stem after a leading Unassigned heading, fits row names to a
 * pixel width, writes the status line and works out which actions are enabled. An empty chosen cue
 * key means every cue, and a set key limits headings and status to that cue. Each heading's
 * heldCount counts all of the cue's tracks under that stem, while trackIds keeps only those the
 * filter passes, so describeCount can report "3 of 5 tracks shown".
 */
#include "ReviewTreeModel.h"

#include <unordered_map>

#include "ui/look/ShortenedText.h"
#include "ui/pages/AssignMenu.h"

namespace dunmoor::ui
{

// Box ids 2 to 4 pick narrower filters; any other id, 0 and 1 included, falls back to everything.
ReviewFilter reviewFilterFromBoxId (int boxId)
{
    switch (boxId)
    {
        case 2:
            return ReviewFilter::needsAttention;
        case 3:
            return ReviewFilter::unassignedOnly;
        case 4:
            return ReviewFilter::ambiguousOnly;
        default:
            return ReviewFilter::everything;
    }
}

bool passesReviewFilter (const Track& track, ReviewFilter filter, const juce::String& chosenCueKey)
{
    // The cue check runs before the filter, so a track of another cue is rejected whatever the
    // filter.
    if (chosenCueKey.isNotEmpty() && track.cueKey != chosenCueKey)
        return false;

    switch (filter)
    {
        case ReviewFilter::needsAttention:
            // needsAttention is the union of unassigned tracks and tracks whose confidence is
            // review or ambiguous.
            return track.stemId.isEmpty()
                   || track.confidence == Confidence::review
                   || track.confidence == Confidence::ambiguous;
        case ReviewFilter::unassignedOnly:
            return track.stemId.isEmpty();
        case ReviewFilter::ambiguousOnly:
            return track.confidence == Confidence::ambiguous;
        case ReviewFilter::everything:
        default:
            return true;
    }
}

juce::String ReviewHeading::getUniqueName() const
{
    return "stem:" + (stemId.isEmpty() ? juce::String ("unassigned") : stemId);
}

juce::String ReviewHeading::describeCount() const
{
    // With 3 of 5 held tracks passing the filter, this gives "3 of 5 tracks shown"; with all 5
    // passing, just "5 tracks".
    if (trackIds.size() == heldCount)
        return describeTrackCount (heldCount);

    return juce::String (trackIds.size()) + " of " + describeTrackCount (heldCount) + " shown";
}

namespace
{
    /** The name of the track's cue where the row shows it, else empty. */
    juce::String shownCueName (const Session& session, const Track& track, bool severalCuesShown)
    {
        // The cue name is added only when rows from several cues are on screen, and only if the
        // cue is found.
        if (severalCuesShown)
            if (const auto* cue = session.findCue (track.cueKey))
                return cue->name;

        return {};
    }

    juce::String joinRowName (const juce::String& fileName, const juce::String& cueName)
    {
        return cueName.isEmpty() ? fileName : fileName + "  (" + cueName + ")";
    }
} // namespace

juce::String buildTrackRowName (const Session& session, const Track& track, bool severalCuesShown)
{
    return joinRowName (track.file.getFileName(), shownCueName (session, track, severalCuesShown));
}

juce::String fitTrackRowName (const Session& session, const Track& track, bool severalCuesShown, const juce::Font& font, float width)
{
    const auto fileName = track.file.getFileName();
    const auto cueName = shownCueName (session, track, severalCuesShown);
    const auto whole = joinRowName (fileName, cueName);

    // With no cue name, or when the whole name already fits, the joined name is shortened as a
    // single piece.
    if (cueName.isEmpty() || measureLineWidth (font, whole) <= width)
        return shortenToFit (whole, font, width, Shortening::inMiddle);

    // The width the "  (cue)" suffix adds is found as the width of "x" plus suffix minus the width
    // of "x". The file name gets what remains but never less than half the row: width 200 and
    // suffix 150 give it max(50, 100) = 100.
    const auto cuePart = measureLineWidth (font, joinRowName ("x", cueName)) - measureLineWidth (font, "x");
    const auto file = shortenToFit (fileName, font, std::max (width - cuePart, width / 2.0f), Shortening::inMiddle);

    if (measureLineWidth (font, joinRowName (file, cueName)) <= width)
        return joinRowName (file, cueName);

    // The longest start of the cue's name that fits beside the file name.
    const auto mark = juce::String::charToString (shorteningMark);
    // A count of 0 always passes, so the search has a base; trailing spaces are trimmed before the
    // shortening mark is added.
    const auto keep = largestPassing (cueName.length(), [&] (int n)
                                      { return n == 0 || measureLineWidth (font, joinRowName (file, cueName.substring (0, n).trimEnd() + mark)) <= width; });

    if (keep > 0)
        return joinRowName (file, cueName.substring (0, keep).trimEnd() + mark);

    // When no part of the cue name fits, the cue is dropped and the file name alone gets the full
    // width.
    return shortenToFit (fileName, font, width, Shortening::inMiddle);
}

juce::String describeTrackCount (int count)
{
    // 1 gives "1 track", while 0 and 2 take the plural.
    return juce::String (count) + (count == 1 ? " track" : " tracks");
}

std::vector<ReviewHeading> buildReviewHeadings (const Session& session,
                                                bool alphabetical,
                                                ReviewFilter filter,
                                                const juce::String& chosenCueKey,
                                                juce::uint32 unassignedColour)
{
    const auto& stems = session.getPreset().schema.stems;

    std::vector<ReviewHeading> headings;
    headings.reserve (stems.size() + 1);

    ReviewHeading unassigned;
    unassigned.title = "Unassigned";
    unassigned.colour = unassignedColour;
    // The Unassigned heading stays first, which the unassigned branch below relies on through
    // headings.front().
    headings.push_back (unassigned);

    // A stem id maps to the first heading of that id; the schema keeps ids unique.
    std::unordered_map<juce::String, size_t> headingByStemId;
    headingByStemId.reserve (stems.size() * 2);

    // Positions index into the schema's stems, so heading order follows the stem menu,
    // alphabetical or not.
    for (const auto position : getStemMenuOrder (session.getPreset().schema, alphabetical))
    {
        const auto& stem = stems[(size_t) position];
        ReviewHeading heading;
        heading.stemId = stem.id;
        heading.title = getStemItemText (stem);
        heading.colour = stem.colour;
        // The stored index equals the position the heading gets in the push_back that follows.
        headingByStemId.emplace (stem.id, headings.size());
        headings.push_back (std::move (heading));
    }

    for (const auto& track : session.getTracks())
    {
        // Only the cue scope applies here, so heldCount counts every track of the cue, filtered or
        // not.
        if (! passesReviewFilter (track, ReviewFilter::everything, chosenCueKey))
            continue;

        ReviewHeading* heading = nullptr;

        if (track.stemId.isEmpty())
            heading = &headings.front();
        else if (const auto found = headingByStemId.find (track.stemId); found != headingByStemId.end())
            heading = &headings[found->second];

        // Tracks whose stem id has no heading in the schema are left out of all headings.
        if (heading == nullptr)
            continue;

        ++heading->heldCount;

        if (passesReviewFilter (track, filter, chosenCueKey))
            heading->trackIds.add (track.id);
    }

    return headings;
}

juce::String buildReviewStatusText (const Session& session, const juce::String& chosenCueKey)
{
    int usable = 0, unassigned = 0, ambiguous = 0, toCheck = 0;

    for (const auto& track : session.getTracks())
    {
        if (chosenCueKey.isNotEmpty() && track.cueKey != chosenCueKey)
            continue;

        // Unreadable tracks count nowhere; an unassigned track can also count as ambiguous or to
        // check, but not as both of these.
        if (! track.isReadable())
            continue;

        ++usable;

        if (track.stemId.isEmpty())
            ++unassigned;

        if (track.confidence == Confidence::ambiguous)
            ++ambiguous;
        else if (track.confidence == Confidence::review)
            ++toCheck;
    }

    juce::String text;

    if (chosenCueKey.isNotEmpty())
        if (const auto* cue = session.findCue (chosenCueKey))
            text << cue->name << "   ";

    text << usable << " usable track(s)   "
         << unassigned << " unassigned   "
         << ambiguous << " ambiguous   "
         << toCheck << " to check";

    // The hint appears only when no cue is chosen and at least two cues have tracks.
    if (chosenCueKey.isEmpty() && session.getCuesWithTracks().size() >= 2)
        text << "      Choose a cue to hear its mix: cues are never summed together.";

    return text;
}

ReviewEnablement computeReviewEnablement (int undoIndex,
                                          int numUndoStates,
                                          int numSelectedTracks,
                                          bool hasMixTracks)
{
    ReviewEnablement e;
    e.undo = undoIndex > 0;
    // With 3 undo states, index 0 allows redo but not undo, and index 2 allows undo but not redo.
    e.redo = undoIndex + 1 < numUndoStates;
    e.selectionActions = numSelectedTracks > 0;
    e.track = numSelectedTracks > 0;
    e.mix = hasMixTracks;
    return e;
}

} // namespace dunmoor::ui
