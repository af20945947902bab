#pragma once

#include "CueRender.h"
#include "core/delivery/CueStaging.h"
#include "core/files/DiskSpace.h"

namespace dunmoor
{

/** What a cue's render surely adds at once to the disk of its output folder: every file it
    stages (each at the most its encoder may write, the cut at the head left out; a FLAC file,
    whose size depends on its audio, at the least it can take) and, for alternative mixes
    brought to the target on their own while the mix is summed a window at a time, the windows
    held until they are measured. The earlier files the cue replaces are not taken off:
    they keep their room until the staged files have been moved into place. 0 for a request that
    writes nothing. */
juce::int64 bytesNeededToStage (const RenderRequest& request);

/** The folder the files of a format entry of a kind (a stem, or a mix) go into: the output
    folder, or the entry's sub-folder and, for a stem, the stems sub-folder below it. False with
    the reason when that is no valid relative path. */
bool findOutputSubFolder (const RenderRequest& request, const OutputFormat& entry, int kind, juce::File& folder, juce::String& error);

class CueRenderState;

/** Readies the cue's output folder before anything of the cue is written (a request that only
    measures is left alone): takes the folder's lock (refusing the cue while another render
    writes there), removes what renders of ours that never finished left there (refusing the
    cue when one of them has to be kept as it is; a recovery the cue's cancel stops leaves the
    rest for the next render), makes the folders the files go into and readies the cue's
    staging in them (refusing a setup that can't take the delivery, with what to do), checks
    the place of each of the cue's files, links resolved (refusing a path too long there, or two
    folders that lead to one given a file of one name), then refuses the cue, with the reason in
    the report's errors, when a disk surely has not the room for what it takes (freeSpace
    answers for a folder's disk; empty asks the system). True when the cue may go on. */
[[nodiscard]] bool prepareToStage (CueRenderState& state, const FreeSpaceQuery& freeSpace);

} // namespace dunmoor
