#pragma once

#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "core/session/Session.h"

namespace dunmoor::ui
{

/** What the Review page's "Show" filter lets into the tree. The values are the box ids minus 1. */
enum class ReviewFilter : int
{
    everything = 0,
    needsAttention,
    unassignedOnly,
    ambiguousOnly
};

/** The filter of a "Show" box id: 2, 3 and 4 pick the narrower views, anything else everything. */
ReviewFilter reviewFilterFromBoxId (int boxId);

/** Whether the track belongs in the tree under the filter and the chosen cue (empty: any cue). */
bool passesReviewFilter (const Track& track, ReviewFilter filter, const juce::String& chosenCueKey);

/** One heading of the tree and the ids of the tracks under it, in session order. */
struct ReviewHeading
{
    juce::String stemId; // empty for the "Unassigned" heading
    juce::String title;  // "03  Strings"; "Unassigned" for the heading without a stem
    juce::uint32 colour = 0;
    juce::StringArray trackIds;
    int heldCount = 0; // the tracks of the chosen cue under this heading, whatever the filter hides

    /** The tree item name: "stem:" + the stem id, or "stem:unassigned". */
    juce::String getUniqueName() const;

    /** "3 tracks" when the tree shows all it holds, else "1 of 3 tracks shown". */
    juce::String describeCount() const;
};

/** The name a track's row shows: its file name, followed by its cue's name in brackets when
    the tree shows the tracks of more than one cue (files of different cues often share names). */
juce::String buildTrackRowName (const Session& session, const Track& track, bool severalCuesShown);

/** That name as it fits a room of that width in the font: whole when it fits. Else the file name
    gives way in its middle, keeping the end that tells a cue's tracks apart, while the cue's
    name stays whole; once the file name is down to half the room, the cue's name gives way at
    its end too. Without room for a letter of the cue's name the file name shows alone. */
juce::String fitTrackRowName (const Session& session, const Track& track, bool severalCuesShown, const juce::Font& font, float width);

/** "1 track", otherwise "<n> tracks". */
juce::String describeTrackCount (int count);

/**
    The tree's headings: "Unassigned" first (with the given colour), then one per stem of the
    working schema, in schema order or by display name ignoring case; every heading is listed,
    with or without tracks. Tracks come in session order; a track whose stem the schema no
    longer has appears nowhere. Each heading also counts what it holds in the chosen cue, so
    that it can say how much the filter hides. One pass over the tracks, whatever the number of
    stems.
*/
std::vector<ReviewHeading> buildReviewHeadings (const Session& session,
                                                bool alphabetical,
                                                ReviewFilter filter,
                                                const juce::String& chosenCueKey,
                                                juce::uint32 unassignedColour);

/**
    The status line: the chosen cue's name and three spaces when a cue is chosen, then the
    counts of the readable tracks in view ("12 usable track(s)   2 unassigned   0 ambiguous
    3 to check"), then, with several cues and none chosen, the hint that cues are never summed.
*/
juce::String buildReviewStatusText (const Session& session, const juce::String& chosenCueKey);

/** Which of the page's controls can be used. Track and Mix follow only what there is to play:
    a press without an audio device is answered with the reason, not with a dead button. */
struct ReviewEnablement
{
    bool undo = false;
    bool redo = false;
    bool selectionActions = false; // "Assign to...", "Lock", "Unlock", "Save as rule..."
    bool track = false;
    bool mix = false;
};

ReviewEnablement computeReviewEnablement (int undoIndex,
                                          int numUndoStates,
                                          int numSelectedTracks,
                                          bool hasMixTracks);

} // namespace dunmoor::ui
