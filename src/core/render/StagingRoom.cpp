#include "StagingRoom.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "AlternativeMixSums.h"
#include "CueRenderStages.h"
#include "core/delivery/CueStaging.h"
#include "core/render/OutputNaming.h"
#include "core/audio/Resampler.h"
#include "core/codec/JuceFileEncoder.h"
#include "core/files/FileSystem.h"
#include "core/files/PathRules.h"
#include "core/model/CodecCapabilities.h"

namespace dunmoor
{

namespace
{
    constexpr int maxWrittenFormatEntries = 2;

    /** What a file of this many bytes takes on a disk: whole allocation units (up to 64 KiB on a
        large disk) and the file system's own records of where its blocks are. */
    juce::int64 roomForFile (juce::int64 bytes)
    {
        return bytes + bytes / 256 + 65536;
    }

    /** True when the alternative mix is written: one of its members is a stem with files. */
    bool isMixWritten (const RenderRequest& request, const AlternativeMix& mix)
    {
        return std::any_of (request.stems.begin(), request.stems.end(), [&mix] (const StemPlan& plan)
                            { return writesStem (plan) && mix.stemIds.contains (plan.id); });
    }

    /** "106.3 MB" or "2.4 GB", rounded up or down to the figure shown. */
    juce::String describeBytes (juce::int64 bytes, bool roundUp)
    {
        constexpr double megabyte = 1048576.0;
        const auto inGigabytes = (double) bytes >= 1024.0 * megabyte;
        const auto tenths = (double) bytes / (inGigabytes ? 1024.0 * megabyte : megabyte) * 10.0;
        const auto shown = (roundUp ? std::ceil (tenths - 1.0e-9) : std::floor (tenths + 1.0e-9)) / 10.0;
        return juce::String (shown, 1) + (inGigabytes ? " GB" : " MB");
    }
} // namespace

bool findOutputSubFolder (const RenderRequest& request, const OutputFormat& entry, int kind, juce::File& folder, juce::String& error)
{
    juce::StringArray parts;

    if (entry.subFolder.trim().isNotEmpty())
        parts.add (entry.subFolder.trim());

    const auto stemsFolder = request.preset.exportSettings.fullMix.stemsSubFolder.trim();

    if (kind == WrittenFile::stemKind && stemsFolder.isNotEmpty())
        parts.add (stemsFolder);

    if (parts.isEmpty())
    {
        folder = request.outputFolder;
        return true;
    }

    const auto joined = parts.joinIntoString ("/");

    if (juce::String why; ! buildSubFolderPath (request.outputFolder, joined, folder, &why))
    {
        error = "The sub-folder '" + joined + (why.isNotEmpty() ? "' can't be made: " + why + "." : "' is not a valid relative path.");
        return false;
    }

    return true;
}

namespace
{
    /** What the cue stages, by the folder its files go into: every item in every format entry
        that writes it (see bytesNeededToStage); an alternative mix's held windows count in the
        output folder, where they wait. */
    struct StagedBytes
    {
        std::vector<std::pair<juce::File, juce::int64>> byFolder;
        std::vector<std::pair<juce::File, juce::int64>> mixFileBytes;   // each entry's mix folder and the bytes of one mix there
        juce::int64 heldPerMix = 0;     // for each alternative mix with a member, when held
        int heldMixes = 0;

        /** What the held windows take beyond the mix files they become, on the disk of the
            folders that mixFolderIsThere picks: each held mix takes the larger of the two. */
        juce::int64 heldBeyondFiles (const std::function<bool (const juce::File&)>& mixFolderIsThere) const
        {
            juce::int64 mixFiles = 0;

            for (const auto& [folder, bytes] : mixFileBytes)
                if (mixFolderIsThere (folder))
                    mixFiles += bytes;

            return heldMixes * std::max<juce::int64> (0, heldPerMix - mixFiles);
        }
    };

    StagedBytes stagedBytesByFolder (const RenderRequest& request)
    {
        StagedBytes staged;
        const auto& settings = request.preset.exportSettings;
        const auto frames = std::max<juce::int64> (0, request.lengthInFrames);
        const auto channels = request.numChannels;

        if (request.measureOnly)
            return staged;

        int stems = 0;

        for (const auto& plan : request.stems)
            if (writesStem (plan))
                ++stems;

        int mixes = settings.fullMix.exportMix ? 1 : 0;
        const bool alternatives = writesAlternativeMixes (request.preset);

        if (alternatives)
        {
            for (const auto& mix : request.preset.schema.alternativeMixes)
                if (isMixWritten (request, mix))
                    ++staged.heldMixes;

            mixes += staged.heldMixes;
        }

        // A mix at its own target summed a window at a time is held whole before it is written; as
        // it is written, each held window goes once it has been read back, so the mix's files take
        // the place of what it held.
        const bool held = alternatives && settings.headroom.submixesReachTargetIndependently && sumsInWindows (request);
        staged.heldPerMix = held ? roomForFile (frames * channels * (juce::int64) sizeof (double)) : 0;

        if (! held)
            staged.heldMixes = 0;

        for (size_t e = 0; e < std::min<size_t> (maxWrittenFormatEntries, settings.formats.size()); ++e)
        {
            const auto& entry = settings.formats[e];

            if (! entry.enabled)
                continue;

            const auto rate = bestOutputSampleRate (entry.codec, entry.sampleRate > 0.0 ? entry.sampleRate : request.sampleRate);
            const auto written = getResampledLength (frames, request.sampleRate, rate);
            // A FLAC file of quiet or simple audio is a small part of its samples: only what it
            // surely takes is counted, and a disk that fills part-way is found as it fills.
            const auto itemBytes = entry.codec == Codec::flac ? leastEncodedFileBytes (entry.codec, entry.sampleFormat, channels, written)
                                                              : roomForFile (maxEncodedFileBytes (entry.codec, entry.sampleFormat, channels, written));

            for (const auto& [kind, count] : { std::pair<int, int> { WrittenFile::stemKind, stems }, std::pair<int, int> { WrittenFile::fullMixKind, mixes } })
            {
                juce::File folder;
                juce::String ignored;

                if (count == 0)
                    continue;

                if (! findOutputSubFolder (request, entry, kind, folder, ignored))
                    folder = request.outputFolder;

                staged.byFolder.emplace_back (folder, itemBytes * count);

                if (kind == WrittenFile::fullMixKind)
                    staged.mixFileBytes.emplace_back (folder, itemBytes);
            }
        }

        return staged;
    }

    /** Every file the cue writes, in writing order, as the render names it in the folder it goes
        to (see OutputWriter): the stems with files, the full mix and the alternative mixes that
        are written, each in every enabled entry of the two written. A name the render gives again
        in one folder is listed once: which file takes it, or the number the next one is given, is
        the naming's collision policy's to decide as the files are written. A folder that is no
        valid path is left to the item's turn, which says so. */
    /** A file the cue will write, with what its path is made of. */
    struct PlannedFile
    {
        juce::File file;
        GeneratedPath parts;
    };

    std::vector<PlannedFile> plannedFiles (CueRenderState& state)
    {
        const auto& request = state.request;
        const auto& settings = request.preset.exportSettings;
        std::vector<OutputItem> items;
        numberStemPlans (state);

        for (size_t i = 0; i < request.stems.size(); ++i)
            if (writesStem (request.stems[i]))
                items.push_back (makeStemItem (state, i));

        if (settings.fullMix.exportMix)
            items.push_back (makeFullMixItem (settings));

        if (writesAlternativeMixes (request.preset))
        {
            int written = 0;

            for (const auto& mix : request.preset.schema.alternativeMixes)
                if (isMixWritten (request, mix))
                    items.push_back (makeAlternativeMixItem (settings, mix, written++));
        }

        std::vector<PlannedFile> files;
        std::set<juce::String> named;   // the render tells paths apart ignoring letter case

        for (const auto& item : items)
        {
            for (size_t e = 0; e < std::min<size_t> (maxWrittenFormatEntries, settings.formats.size()); ++e)
            {
                const auto& entry = settings.formats[e];
                juce::File folder;
                juce::String ignored;

                if (! entry.enabled || ! findOutputSubFolder (request, entry, item.kind, folder, ignored))
                    continue;

                NameShortening cut;
                const auto name = buildOutputFileName (item.namingTemplate, makeNamingContext (request, item, entry), settings.naming, nullptr, &cut);
                const auto file = juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);    // literally, as the render joins it

                if (named.insert (file.getFullPathName().toLowerCase()).second)
                    files.push_back ({ file, generatedPathOf (request, file, item.namingTemplate, cut.wasShortened()) });
            }
        }

        return files;
    }

    /** What the user is told of what renders that stopped had left in a folder (the errors of
        what was kept are told by the caller). */
    void tellLeftovers (const juce::File& folder, const CueStaging::Leftovers& leftovers, CueReport& report)
    {
        const auto folderName = "'" + folder.getFullPathName() + "'";

        if (leftovers.movesFinished > 0)
            report.warnings.add ("A render into " + folderName + " had stopped while it moved its files into place; its move was finished, so the folder holds that delivery whole.");

        if (leftovers.movesFoundComplete > 0)
            report.warnings.add ("A render into " + folderName + " had moved every file into place but left its hidden staging folder behind; "
                                 "that folder was removed, and the folder holds that delivery whole.");

        if (leftovers.movesUndone > 0)
            report.warnings.add ("A render into " + folderName + " had stopped while it moved its files into place; its move was undone, so the folder holds the files it had before.");

        if (leftovers.stoppedBeforeMoving > 0)
            report.warnings.add ("A render into " + folderName + " had stopped before it moved the files of a cue into place; what it had written for that cue was "
                                 "removed, and what it had delivered before it stopped stands.");

        report.warnings.addArray (leftovers.notes);
    }

    /** The disk a folder is on (0 when it can't be told). */
    juce::uint64 diskOf (const juce::File& folder)
    {
        const auto handle = FolderHandle::open (folder);
        return handle.isOpen() ? (juce::uint64) lookAtOpen (handle.get()).info.st_dev : 0;
    }
} // namespace

juce::int64 bytesNeededToStage (const RenderRequest& request)
{
    const auto staged = stagedBytesByFolder (request);
    juce::int64 need = 0;

    for (const auto& [folder, bytes] : staged.byFolder)
        need += bytes;

    return need + staged.heldBeyondFiles ([] (const juce::File&) { return true; });
}

namespace
{
    /** Takes the output folder's lock and takes up what renders that stopped left there: false,
        with the reason in the report (none when cancelled), when the cue can't go on. */
    bool takeOutputFolder (CueRenderState& state, const std::function<bool()>& cancelled)
    {
        const auto& request = state.request;
        auto& report = state.report;
        juce::String error;

        if (! state.folderLock.take (request.outputFolder, error))
        {
            report.errors.add (error);
            return false;
        }

        // Their room counts as free for this cue. A recovery the user cancels leaves its list for
        // the next render.
        const auto leftovers = CueStaging::removeLeftovers (request.outputFolder, cancelled);

        if (leftovers.cancelled)
            return false;

        tellLeftovers (request.outputFolder, leftovers, report);

        // Nothing is delivered over a folder whose earlier files are not all where they belong.
        report.errors.addArray (leftovers.kept);
        return leftovers.kept.isEmpty();
    }

    /** Makes every folder the files go into, each with the folder that holds it on the disk:
        false, with the reason in the report, when one can't be. */
    bool makeFolders (CueRenderState& state, const StagedBytes& staged, std::vector<juce::File>& folders)
    {
        auto& report = state.report;

        for (const auto& [folder, bytes] : staged.byFolder)
        {
            if (std::find (folders.begin(), folders.end(), folder) != folders.end())
                continue;

            state.noteFoldersToCreate (folder);

            if (juce::String why; ! createFolder (folder, why))
            {
                report.errors.add (why);
                return false;
            }

            folders.push_back (folder);
        }

        // A delivery into a folder the disk may lose is not one to go ahead with.
        for (const auto& made : state.createdFolders)
        {
            if (! syncFolderAt (made.getParentDirectory()))
            {
                const auto failure = errno;
                report.errors.add ("The cue was not written: the disk did not take the folder '" + made.getFullPathName() + "' that was made for it ("
                                   + describeFileSystemError (failure) + ").");
                return false;
            }
        }

        return true;
    }

    /** Asks each disk for the room its folders take: false, with both figures in the report,
        when one surely has not the room. */
    bool isRoomEnough (const RenderRequest& request, const StagedBytes& staged, const FreeSpaceQuery& freeSpace, CueReport& report)
    {
        std::map<juce::uint64, std::pair<juce::File, juce::int64>> needs;
        const auto outputDisk = diskOf (request.outputFolder);
        needs[outputDisk] = { request.outputFolder, 0 };

        for (const auto& [folder, bytes] : staged.byFolder)
        {
            auto& need = needs.try_emplace (diskOf (folder), folder, 0).first->second;
            need.second += bytes;
        }

        // The held windows wait in the output folder's disk.
        needs[outputDisk].second += staged.heldBeyondFiles ([outputDisk] (const juce::File& folder) { return diskOf (folder) == outputDisk; });

        for (const auto& [disk, need] : needs)
        {
            const auto& [folder, bytes] = need;
            const auto free = freeSpace != nullptr ? freeSpace (folder) : freeBytesOnDiskOf (folder);

            // Where the system can't tell, the cue goes ahead, and a disk that fills says so then.
            if (free >= 0 && bytes > free)
            {
                report.errors.add ("The cue was not written, for lack of room: while it is written it needs " + describeBytes (bytes, true) + "; "
                                   + describeBytes (free, false) + " are free on the disk of '" + folder.getFullPathName() + "'.");
                return false;
            }
        }

        return true;
    }
} // namespace

bool prepareToStage (CueRenderState& state, const FreeSpaceQuery& freeSpace)
{
    const auto& request = state.request;
    auto& report = state.report;
    const auto cancelled = [&state] { return state.isCancelled(); };

    if (request.measureOnly)
        return true;

    if (! takeOutputFolder (state, cancelled))
        return false;

    // A path too long is said, with the part of it to shorten, before anything is made for it
    // (and before a folder too long to hold a file is taken for one outside the output folder).
    // Said once for all of them: shortened as said, the longest and every other fit.
    std::vector<juce::File> planned;
    std::vector<std::pair<juce::String, GeneratedPath>> tooLong;

    for (const auto& [file, parts] : plannedFiles (state))
    {
        planned.push_back (file);

        if (! isPathLengthAcceptable (file))
            tooLong.emplace_back (file.getFullPathName(), parts);
    }

    if (! tooLong.empty())
    {
        report.errors.add (describePathTooLong (tooLong));
        return false;
    }

    // Every folder the files go into, made now and followed through its links once, so that a
    // setup that can't take the delivery is said before anything is rendered.
    const auto staged = stagedBytesByFolder (request);
    std::vector<juce::File> folders;
    juce::String error;

    if (! makeFolders (state, staged, folders))
        return false;

    const bool prepared = state.staging.prepare (folders, error, cancelled);

    for (const auto& [folder, found] : state.staging.getLeftoversFound())
        tellLeftovers (folder, found, report);

    // Where each file goes, links resolved: a place the delivery can't take is said now, not
    // once the cue has been summed and partly written.
    if (! prepared || ! state.staging.checkPlaces (planned, error))
    {
        if (error.isNotEmpty())
            report.errors.add (error);

        return false;
    }

    return isRoomEnough (request, staged, freeSpace, report);
}

} // namespace dunmoor
