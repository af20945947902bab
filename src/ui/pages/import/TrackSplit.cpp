/*
 * Works out and carries out cutting one track's audio file in two at a given time. planSplit
 * checks everything before any file is touched: the typed name, the name the original is kept
 * under, the path lengths and the room in the session. It returns either a plan that is ready or a
 * refusal with a message and, for some names, a free name to offer instead. performSplit then
 * renames the original, has the splitter write the first half at the original path and the second
 * at the new one, and renames the original back if that fails. After a successful split it drops
 * cached waveforms and swaps the track for the two halves in the session. The name helpers count
 * upward until a name is free on disk and, for split names, in the session too.
 */
#include "TrackSplit.h"

#include <algorithm>
#include <cerrno>

#include "ImportRowModel.h"
#include "core/files/FileSystem.h"
#include "core/files/PathRules.h"
#include "core/session/ImportScanner.h"

namespace dunmoor::ui
{

const char* const splitRefusedTitle = "The stem was not split";

juce::File getNonexistentChildFileNamed (const juce::File& folder, const juce::String& name, const juce::String& suffix)
{
    auto file = getChildFileNamed (folder, name + suffix);

    if (! file.exists())
        return file;

    // Traced: an existing "Take" gives "Take2", "Mix 1" gives "Mix 1_2", "Take (2)" gives "Take
    // (3)", and "Take (a)" gives "Take (a)(2)", since only digits between the brackets are read as
    // the number.
    auto prefix = name;
    auto number = 1;
    auto brackets = false;

    // A name ending in a bracketed number counts on from it: "Take (2)" gives "Take (3)".
    if (prefix.trim().endsWithChar (')'))
    {
        brackets = true;
        const auto open = prefix.lastIndexOfChar ('(');
        const auto close = prefix.lastIndexOfChar (')');

        // Requiring open > 0 leaves a name that is only "(2)" unparsed, so it grows to "(2)(2)".
        if (open > 0 && close > open && prefix.substring (open + 1, close).containsOnly ("0123456789"))
        {
            number = prefix.substring (open + 1, close).getIntValue();
            prefix = prefix.substring (0, open);
        }
    }

    // Each pass raises the number, so the first candidate is one above the number found, or 2.
    do
    {
        auto candidate = prefix;

        if (brackets)
            candidate << '(' << ++number << ')';
        else
            candidate << (juce::CharacterFunctions::isDigit (prefix.getLastCharacter()) ? "_" : "") << ++number;

        file = getChildFileNamed (folder, candidate + suffix);
    } while (file.exists());

    return file;
}

namespace
{
    /** Whether a second half of that name would meet a file, or a track of the list whose file is
        gone from disk, at its path. */
    bool isSplitNameTaken (const Session& session, const juce::File& folder, const juce::String& name, const juce::String& extension)
    {
        const auto file = getChildFileNamed (folder, name + extension);

        if (file.exists())
            return true;

        const auto& tracks = session.getTracks();
        // A track whose file is gone from disk still holds its name, so two tracks cannot end up
        // on one path.
        return std::any_of (tracks.begin(), tracks.end(), [&file] (const Track& t) { return isSamePath (t.file.getFullPathName(), file.getFullPathName()); });
    }

    /** The name the user may give the new half: this many characters at the most. */
    constexpr int maxSplitNameLength = 120;

    /** The stem cut to leave room for the suffix within maxSplitNameLength, then the suffix. */
    juce::String fitSplitName (const juce::String& stem, const juce::String& suffix)
    {
        // With the suffix " 12" (3 characters), the stem is cut to 117 so that the whole name
        // stays within 120.
        return sanitiseFileName (stem, "-", {}, maxSplitNameLength - suffix.length()) + suffix;
    }

    /** The name itself (cut to fit) when it is free, else the next free one counting on from its
        number ("Pad 2" gives "Pad 3"; "Pad" gives "Pad 2"), the number kept whole however long
        the name: a proposal the split would cut again would come back for ever. */
    juce::String getFreeSplitName (const Session& session, const juce::File& folder, const juce::String& wholeName, const juce::String& extension)
    {
        // The name is first cut to the 120 limit with no suffix.
        const auto name = fitSplitName (wholeName, {});

        if (! isSplitNameTaken (session, folder, name, extension))
            return name;

        auto stem = name;
        auto number = 1;
        const auto space = name.lastIndexOfChar (' ');
        const auto digits = name.substring (space + 1);

        // Only digits after the last space count as the number, and fewer than 9 of them, so
        // getIntValue stays within int range. With no space, lastIndexOfChar gives -1 and the
        // whole name is the stem.
        if (space > 0 && digits.isNotEmpty() && digits.length() < 9 && digits.containsOnly ("0123456789"))
        {
            stem = name.substring (0, space);
            number = digits.getIntValue();
        }

        juce::String candidate;

        do
            candidate = fitSplitName (stem, " " + juce::String (++number));
        while (isSplitNameTaken (session, folder, candidate, extension));

        return candidate;
    }
} // namespace

juce::String getSuggestedSplitName (const Session& session, const juce::File& source)
{
    // "Kick.wav" suggests "Kick 2", or "Kick 3" when a file or a track already has "Kick 2.wav".
    return getFreeSplitName (session, source.getParentDirectory(), fitSplitName (source.getFileNameWithoutExtension(), " 2"), source.getFileExtension());
}

SplitPlan planSplit (const Session& session, const juce::String& trackId, double seconds, const juce::String& typedName)
{
    SplitPlan plan;
    const auto* track = session.findTrack (trackId);

    // An unknown track gives a plan that is not ok and has no message.
    if (track == nullptr)
        return plan;

    plan.trackId = trackId;
    plan.seconds = seconds;
    plan.source = track->file;

    const auto folder = plan.source.getParentDirectory();
    const auto extension = plan.source.getFileExtension();
    const auto safeName = sanitiseFileName (typedName.trim(), "-", {}, maxSplitNameLength);

    if (safeName.isEmpty())
    {
        plan.message = "That name has nothing in it that can be used for a file name.";
        return plan;
    }

    plan.newFile = getChildFileNamed (folder, safeName + extension);
    // The original's kept name counts on while taken: "Bass_splitted" in use gives
    // "Bass_splitted2".
    plan.movedFile = getNonexistentChildFileNamed (folder, plan.source.getFileNameWithoutExtension() + "_splitted", extension);

    if (isSplitFileName (plan.newFile))
    {
        plan.message = "A name ending in \"_splitted\" marks the original of an earlier split, and such files are "
                       "never imported, so that half would be lost. Pick another name.";
        return plan;
    }

    // The half is written under the name the user saw, or not at all: a changed name goes back
    // to the user first.
    const auto typed = typedName.trim();
    const auto typedFileName = typed + extension;

    // When cleaning the name with a limit of 0 leaves it unchanged, only its length made the
    // difference, and the message says so.
    if (safeName != typed)
    {
        plan.message = sanitiseFileName (typed, "-", {}, 0) == typed
                           ? juce::String ("That name is longer than the 120 characters a file name may have here. The name below is cut to fit; "
                                           "change it or press Split.")
                           : "\"" + typedFileName + "\" cannot be written as a file name as it stands. The name below is the nearest "
                                                   "that can; change it or press Split.";
        plan.proposedName = getFreeSplitName (session, folder, safeName, extension);
        return plan;
    }

    if (isSplitNameTaken (session, folder, safeName, extension))
    {
        // The message says which one holds the name: the file on disk if there is one, else a
        // track in the list.
        plan.message = "\"" + typedFileName + "\" is already the name of "
                       + (plan.newFile.exists() ? "a file in that folder" : "a track in the list")
                       + ". The name below is free; change it or press Split.";
        plan.proposedName = getFreeSplitName (session, folder, safeName, extension);
        return plan;
    }

    // Both new paths must pass: the second half and the kept original.
    if (! isPathLengthAcceptable (plan.newFile) || ! isPathLengthAcceptable (plan.movedFile))
    {
        plan.message = "That name makes the path too long for this system.";
        return plan;
    }

    // The track gives way to two: the list needs room for one more.
    if ((int) session.getTracks().size() >= Session::maxTracks)
    {
        plan.message = "The list already holds " + juce::String (Session::maxTracks)
                     + " tracks, the most it can, so the second half could not be added. Remove a track first.";
        return plan;
    }

    // This is the only place a plan becomes ok.
    plan.ok = true;
    return plan;
}

SplitOutcome performSplit (Session& session,
                           const SplitPlan& plan,
                           const std::function<void (const juce::File&)>& forgetWaveform,
                           const Splitter& splitter)
{
    SplitOutcome outcome;
    const auto* track = session.findTrack (plan.trackId);

    // A plan that is not ok, or a track gone since planning, returns an outcome with no title, so
    // no box is shown.
    if (! plan.ok || track == nullptr)
        return outcome;

    // The cue's settings are copied before the track is removed, so they can be given back once
    // the halves are imported.
    Cue savedCue;
    const auto* cue = session.findCue (track->cueKey);
    const auto hasCue = cue != nullptr;

    if (hasCue)
        savedCue = *cue;

    // The original is renamed first, which frees its path for the first half; an existing file at
    // the kept name gets its own message.
    if (const auto failure = moveWithoutReplacing (plan.source, plan.movedFile); failure != 0)
    {
        outcome.title = splitRefusedTitle;
        outcome.message = failure == EEXIST ? "The original could not be renamed: there is already a file called '" + plan.movedFile.getFileName() + "'."
                                            : "The original could not be renamed: " + describeFileSystemError (failure) + ".";
        return outcome;
    }

    // The splitter reads the renamed original and writes both halves, with a crossfade of
    // splitCrossfadeMs between them.
    const auto result = splitter ({ plan.movedFile, plan.seconds, plan.source, plan.newFile, splitCrossfadeMs });

    if (! result.ok)
    {
        outcome.title = splitRefusedTitle;
        outcome.message = result.error;

        // The rename is undone on failure; if even that fails, the message tells where the
        // original now is.
        if (moveWithoutReplacing (plan.movedFile, plan.source) != 0)
            outcome.message << "\n\nThe original could not be given its name back. It is kept as '"
                            << plan.movedFile.getFullPathName() << "'.";

        return outcome;
    }

    // Cached waveforms for all three paths are forgotten, since the original path now holds only
    // the first half.
    if (forgetWaveform)
    {
        forgetWaveform (plan.source);
        forgetWaveform (plan.newFile);
        forgetWaveform (plan.movedFile);
    }

    // The old track is removed before importing, so the slot checked in planSplit is free for the
    // two halves.
    session.removeTracks ({ plan.trackId });
    const auto summary = session.importFiles ({ plan.source, plan.newFile }, false);

    if (hasCue)
        (void) session.restoreCueSettings (savedCue);

    outcome.split = true;

    // The import's own box replaces the empty title only when it has something to show; otherwise
    // the split is reported with no box.
    if (const auto box = describeImportSummary (summary); box.show)
    {
        outcome.warning = box.warning;
        outcome.title = box.title;
        outcome.message = box.message;
    }

    return outcome;
}

} // namespace dunmoor::ui
