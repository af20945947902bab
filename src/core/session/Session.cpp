/*
 * Holds the session's core operations: construction, the listener list, look-ups through the hash
 * indexes, counts over the tracks, cue edits and renaming a track's file. Look-ups go from a track
 * id or cue key to a position in tracks or cues through maps that rebuildIndexes fills, and the
 * edit forms cast away const from the read-only look-ups. When a cue edit actually changes a
 * value, it stores one undo state before it sends tracksChanged, so a listener already sees the
 * new state in the history. Renaming a file sends tracksChanged but stores no undo state.
 */
#include "Session.h"

#include <algorithm>

#include "core/files/FileRename.h"
#include "core/model/BuiltInPresets.h"

namespace dunmoor
{

//==============================================================================
Session::Session()
    : preset (makeEmptyPreset())
{
    // The matching copy starts equal to the settings, and then the empty starting state becomes
    // the first undo state, so undoIndex is 0.
    activeMatchOptions = matchOptions;
    pushUndoState();
}

void Session::addListener (Listener* listener)
{
    // A null pointer or a listener already held is ignored, so each listener is called at most
    // once per notification.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void Session::removeListener (Listener* listener)
{
    // Drops every copy of the pointer; removing a listener that is not held does nothing.
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void Session::callListeners (void (Listener::*callback)())
{
    // A listener may add or remove listeners (itself included) from inside the call: work on a
    // copy, and skip any that has been removed by the time its turn comes.
    const auto toCall = listeners;

    for (auto* listener : toCall)
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            (listener->*callback)();
}

void Session::sendTracksChanged() { callListeners (&Listener::tracksChanged); }
void Session::sendAssignmentsChanged() { callListeners (&Listener::assignmentsChanged); }
void Session::sendPresetChanged() { callListeners (&Listener::presetChanged); }

//==============================================================================
const Track* Session::findTrack (const juce::String& trackId) const
{
    // The map gives a position in tracks, so the result is only as current as the last
    // rebuildIndexes.
    const auto entry = trackIndexById.find (trackId);
    return entry != trackIndexById.end() ? &tracks[entry->second] : nullptr;
}

const Cue* Session::findCue (const juce::String& cueKey) const
{
    const auto entry = cueIndexByKey.find (cueKey);
    return entry != cueIndexByKey.end() ? &cues[entry->second] : nullptr;
}

Track* Session::findTrackForEdit (const juce::String& trackId)
{
    // Casting away const is allowed here because the track is a member reached through a non-const
    // session.
    return const_cast<Track*> (findTrack (trackId));
}

Cue* Session::findCueForEdit (const juce::String& cueKey)
{
    return const_cast<Cue*> (findCue (cueKey));
}

void Session::rebuildIndexes()
{
    trackIndexById.clear();
    trackIndexById.reserve (tracks.size());

    // A later track with an id already seen cannot be found by id.
    for (size_t i = 0; i < tracks.size(); ++i)
        trackIndexById.emplace (tracks[i].id, i); // keeps the first of equal ids

    cueIndexByKey.clear();
    cueIndexByKey.reserve (cues.size());

    for (size_t i = 0; i < cues.size(); ++i)
        cueIndexByKey.emplace (cues[i].key, i);

    // Counts tracks per cue key, for example two tracks in one folder give that key 2. Only keys
    // that have a track get an entry, which getCuesWithTracks relies on.
    trackCountByCueKey.clear();

    for (const auto& track : tracks)
        ++trackCountByCueKey[track.cueKey];
}

std::vector<Cue> Session::getCuesWithTracks() const
{
    std::vector<Cue> result;

    for (const auto& cue : cues)
        if (trackCountByCueKey.count (cue.key) > 0)
            result.push_back (cue);

    return result;
}

int Session::countReadableTracks() const
{
    int count = 0;

    for (const auto& track : tracks)
        if (track.isReadable())
            ++count;

    return count;
}

int Session::countTracksWithConfidence (Confidence confidence) const
{
    int count = 0;

    for (const auto& track : tracks)
        if (track.confidence == confidence)
            ++count;

    return count;
}

std::vector<const Track*> Session::getUnassignedTracks() const
{
    std::vector<const Track*> result;

    for (const auto& track : tracks)
        if (track.stemId.isEmpty())
            result.push_back (&track);

    return result;
}

//==============================================================================
bool Session::renameCue (const juce::String& cueKey, const juce::String& name)
{
    // Trimmed before the check, so "  Reel 1 " is stored as "Reel 1".
    const auto trimmed = name.trim();

    if (! isUsableCueName (trimmed))
        return false;

    auto* cue = findCueForEdit (cueKey);

    if (cue == nullptr)
        return false;

    // The same name still returns true, but it stores no undo state and sends nothing.
    if (cue->name != trimmed)
    {
        cue->name = trimmed;
        pushUndoState();
        sendTracksChanged();
    }

    return true;
}

void Session::setCueIncluded (const juce::String& cueKey, bool included)
{
    auto* cue = findCueForEdit (cueKey);

    if (cue == nullptr || cue->included == included)
        return;

    cue->included = included;
    pushUndoState();
    sendTracksChanged();
}

void Session::setCueTrimStart (const juce::String& cueKey, double seconds)
{
    // Infinity (a project file may hold 1e999) is refused like a negative value.
    const auto value = std::isfinite (seconds) && seconds > 0.0 ? seconds : 0.0;
    auto* cue = findCueForEdit (cueKey);

    if (cue == nullptr || cue->trimStartSeconds == value)
        return;

    cue->trimStartSeconds = value;
    pushUndoState();
    sendTracksChanged();
}

void Session::setCueMixMember (const juce::String& cueKey, const AlternativeMix& mix, const juce::String& stemId, bool member)
{
    auto* cue = findCueForEdit (cueKey);

    if (cue == nullptr)
        return;

    auto entry = cue->mixOverrides.find (mix.id);

    // The first edit copies the mix's own members: with members {a, b}, removing b leaves the
    // cue's list as {a}.
    if (entry == cue->mixOverrides.end())
        entry = cue->mixOverrides.emplace (mix.id, mix.stemIds).first;

    auto& members = entry->second;

    // The copied list stays even when no membership changes, and then no undo state is stored.
    if (members.contains (stemId) == member)
        return;

    if (member)
        members.add (stemId);
    else
        members.removeString (stemId);

    pushUndoState();
    sendTracksChanged();
}

bool Session::restoreCueSettings (const Cue& saved)
{
    auto* cue = findCueForEdit (saved.key);

    if (cue == nullptr)
        return false;

    // Builds the result on a copy so the comparison below can tell whether anything differs from
    // the live cue.
    auto restored = *cue;
    const auto name = saved.name.trim();

    if (isUsableCueName (name))
        restored.name = name;

    restored.included = saved.included;
    restored.trimStartSeconds = std::isfinite (saved.trimStartSeconds) && saved.trimStartSeconds > 0.0 ? saved.trimStartSeconds : 0.0;
    restored.relativeName = sanitiseRelativeCueName (saved.relativeName);
    restored.mixOverrides = saved.mixOverrides;

    const auto changed = restored.name != cue->name
                      || restored.included != cue->included
                      || restored.trimStartSeconds != cue->trimStartSeconds
                      || restored.relativeName != cue->relativeName
                      || restored.mixOverrides != cue->mixOverrides;

    // With nothing changed, it still returns true, but without an undo state or a notification.
    if (changed)
    {
        *cue = std::move (restored);
        pushUndoState();
        sendTracksChanged();
    }

    return true;
}

//==============================================================================
bool Session::renameTrackFile (const juce::String& trackId, const juce::String& newName, juce::String& error, juce::String* notice)
{
    // Cleared first, so a caller never reads a notice left from an earlier call.
    if (notice != nullptr)
        notice->clear();

    auto* track = findTrackForEdit (trackId);

    if (track == nullptr)
    {
        error = "That track is no longer in the list.";
        return false;
    }

    // Checked before the rename so the user gets this message instead of a generic failure.
    if (! track->file.existsAsFile())
    {
        error = "That file is not where it was imported from. It may have been moved or renamed since it was added to the list.";
        return false;
    }

    juce::File renamedTo;

    if (! renameFileInFolder (track->file, newName, LetterCaseRename::carryOut, renamedTo, error, notice))
        return false;

    // The rename may leave the path as it was, for example with the same name; then nothing is
    // sent.
    if (renamedTo.getFullPathName() != track->file.getFullPathName())
    {
        track->file = renamedTo;
        sendTracksChanged();
    }

    return true;
}

} // namespace dunmoor
