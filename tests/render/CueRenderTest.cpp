#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ExfatDisk.h"
#include "MovesWithoutSafeRenames.h"
#include "PrivateMounts.h"
#include "RenderTestSupport.h"
#include "audio/BufferLimit.h"
#include "core/audio/LevelMeter.h"
#include "core/codec/JuceFileEncoder.h"
#include "core/render/CueRender.h"
#include "core/delivery/CueStaging.h"
#include "core/delivery/StagedMoves.h"
#include "core/files/FileSystem.h"
#include "core/files/PathRules.h"
#include "core/render/StagingRoom.h"
#include "core/render/TextReport.h"

namespace dunmoor
{
namespace
{
    using namespace dunmoor::testing;

    constexpr double rate = 48000.0;

    CueReport render (const RenderRequest& request, RenderCancelCheck cancel = {}, RenderProgressCallback progress = {}, int workers = -1)
    {
        CueRenderContext context (request, std::move (cancel), std::move (progress));
        context.workerThreads = workers;
        return renderCue (context);
    }

    const WrittenFile* findWritten (const CueReport& report, const juce::String& fileName)
    {
        for (const auto& f : report.files)
            if (f.file.getFileName() == fileName)
                return &f;

        return nullptr;
    }

    /** Every file and folder below the folder, hidden ones included, with a hash of its bytes
        (of a regular file's: a pipe is never read). */
    juce::StringArray snapshot (const juce::File& folder)
    {
        juce::StringArray lines;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        {
            juce::MemoryBlock bytes;
            struct stat info {};

            if (::stat (entry.getFile().getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
                (void) entry.getFile().loadFileAsData (bytes);

            lines.add (entry.getFile().getRelativePathFrom (folder) + " " + juce::String (juce::String (bytes.toBase64Encoding()).hashCode64()));
        }

        lines.sort (false);
        return lines;
    }

    juce::String describe (const CueReport& report)
    {
        return "errors: " + report.errors.joinIntoString (" | ") + "\nwarnings: " + report.warnings.joinIntoString (" | ")
             + "\nreconstruction: " + report.reconstruction.detail;
    }

    /** Three stems with tracks (one of them two tracks, one mono), one empty stem. */
    struct SmallCue
    {
        SmallCue()
        {
            const int frames = 9600;
            drums = writeTone (temp.file ("in/kick.wav"), 2, frames, rate, 60.0, 0.5);
            bass = writeTone (temp.file ("in/bass.wav"), 1, frames, rate, 110.0, 0.4);
            strings1 = writeTone (temp.file ("in/violins.wav"), 2, frames, rate, 440.0, 0.2);
            strings2 = writeTone (temp.file ("in/celli.wav"), 2, frames / 2, rate, 220.0, 0.3);
            preset = makeRenderPreset ({ "Drums", "Bass", "Strings", "Choir" });
        }

        RenderRequest request() const
        {
            return makeRequest (preset, temp.file ("out"), { { drums }, { bass }, { strings1, strings2 }, {} });
        }

        TemporaryFolder temp;
        juce::File drums, bass, strings1, strings2;
        Preset preset;
    };

    /** Copies the folder as `cp -a` does (hidden files, times), to a folder that is not there yet. */
    bool copyAsItIs (const juce::File& folder, const juce::File& copy, juce::String& error)
    {
        const auto cp = testing::findProgram ("cp");
        error = cp.isEmpty() ? "cp is not installed" : juce::String();
        return cp.isNotEmpty() && testing::runProgram (juce::StringArray (cp, "-a", folder.getFullPathName(), copy.getFullPathName()), error);
    }

    /** Leads the cue folder's STEMS link to the folder given, in place of where it led. */
    bool pointStemsAt (const juce::File& out, const juce::File& folder)
    {
        (void) out.getChildFile ("STEMS").deleteFile();
        return folder.createSymbolicLink (out.getChildFile ("STEMS"), false);
    }

    /** Two renders of SmallCue that differ in every file (4 of them: 3 stems in STEMS and the
        full mix), and the second killed in a folder after it moved 2 of them into place. */
    struct CutShortMove
    {
        explicit CutShortMove (bool tildeNames)
        {
            auto& naming = cue.preset.exportSettings.naming;
            naming.collisionPolicy = CollisionPolicy::overwrite;

            // The cue's name first, as templates often put it.
            if (tildeNames)
            {
                cue.preset.metadata.cue = "~1M1";
                naming.stemTemplate = "{cue}_{stemIndex}_{stemName}";
                naming.mixTemplate = "{cue}_{stemName}";
            }

            earlier = cue.request();
            later = cue.request();
            later.preset.exportSettings.headroom.targetDb -= 6.0;
        }

        /** Joined literally: the framework reads a name starting with "~" as a home folder. */
        juce::File folder (const juce::String& name) const
        {
            return juce::File (cue.temp.folder.getFullPathName() + "/" + cue.preset.metadata.cue + " " + name);
        }

        static CueReport renderInto (RenderRequest request, const juce::File& folder, juce::int64 freeBytes = -1,
                                     std::function<void (int)> afterFileMoved = {})
        {
            request.outputFolder = folder;
            CueRenderContext context (request, {}, {});
            context.freeSpace = [freeBytes] (const juce::File&) { return freeBytes; };
            context.afterFileMovedIntoPlace = std::move (afterFileMoved);
            return renderCue (context);
        }

        /** Renders into the folder in a process of its own, killed once that many files are in
            place: true when it was killed (for a test already in a process of its own, where a
            death test can't be had). */
        static bool renderKilledAfter (const RenderRequest& request, const juce::File& folder, int killedAfter)
        {
            const auto child = ::fork();

            if (child == 0)
            {
                (void) renderInto (request, folder, -1, [killedAfter] (int moved)
                                   {
                                       if (moved == killedAfter)
                                           ::kill (::getpid(), SIGKILL);
                                   });
                std::_Exit (0);
            }

            int status = 0;
            return child > 0 && ::waitpid (child, &status, 0) == child && WIFSIGNALED (status);
        }

        /** What a clean render of "earlier" or "later" writes. */
        juce::StringArray clean (const juce::String& which) const
        {
            const auto into = folder ("clean " + which);

            if (! into.exists())
            {
                const auto report = renderInto (which == "earlier" ? earlier : later, into);
                EXPECT_TRUE (report.ok && report.files.size() == 4) << describe (report);
            }

            return snapshot (into);
        }

        void killLaterRender (const juce::File& into, bool overEarlier) const
        {
            if (overEarlier)
            {
                ASSERT_TRUE (renderInto (earlier, into).ok);
            }

            EXPECT_EXIT (
                {
                    (void) renderInto (later, into, -1, [] (int moved)
                                       {
                                           if (moved == 2)
                                               ::kill (::getpid(), SIGKILL);
                                       });
                    std::_Exit (0);
                },
                ::testing::KilledBySignal (SIGKILL), "");

            ASSERT_TRUE (into.getChildFile (".bf-staging/moves").existsAsFile());
        }

        juce::File lastStagedFile (const juce::File& into) const
        {
            return into.getChildFile (".bf-staging/4.wav");
        }

        /** The list as the version before wrote it: [staged name, target] pairs alone. */
        static void rewriteListAsBefore (const juce::File& into)
        {
            const auto list = into.getChildFile (".bf-staging/moves");
            const auto parsed = juce::JSON::parse (list);
            const auto moves = parsed.getProperty ("moves", {});
            const auto folders = parsed.getProperty ("folders", {});
            ASSERT_TRUE (moves.isArray() && folders.isArray());
            juce::Array<juce::var> pairs;

            for (const auto& entry : *moves.getArray())
            {
                const auto below = folders[(int) entry["folder"]]["below"].toString();
                const auto target = (below.isEmpty() ? juce::String() : below + "/") + entry["name"].toString();
                pairs.add (juce::Array<juce::var> { entry["staged"], target });
            }

            ASSERT_TRUE (list.replaceWithText (juce::JSON::toString (pairs, true)));
        }

        SmallCue cue;
        RenderRequest earlier, later;
    };
} // namespace

TEST (CueRenderTest, WritesStemsFullMixAndAlternativeMixWithLevelsAndAPassingCheck)
{
    SmallCue cue;
    const auto mixId = cue.preset.schema.addAlternativeMix ("Instrumental");
    ASSERT_TRUE (cue.preset.schema.setAlternativeMixMember (mixId, cue.preset.schema.stems[0].id, false));
    cue.preset.schema.findAlternativeMix (mixId)->shortCode = "INST";

    std::vector<std::pair<double, juce::String>> steps;
    const auto report = render (cue.request(), {}, [&] (double x, const juce::String& text, RenderJob::Phase) { steps.push_back ({ x, text }); });

    ASSERT_TRUE (report.ok) << describe (report);
    EXPECT_FALSE (report.cancelled);

    const auto out = cue.temp.file ("out");
    EXPECT_EQ (listFilesBelow (out), juce::StringArray ({ "Proj_Cue1_Full Mix.wav",
                                                          "Proj_Cue1_Instrumental.wav",
                                                          "STEMS/Proj_Cue1_01_Drums.wav",
                                                          "STEMS/Proj_Cue1_02_Bass.wav",
                                                          "STEMS/Proj_Cue1_03_Strings.wav" }));

    ASSERT_EQ (report.files.size(), 5u);
    EXPECT_EQ (report.files[3].kind, WrittenFile::fullMixKind);
    EXPECT_EQ (report.files[4].kind, WrittenFile::alternativeMixKind);
    EXPECT_EQ (report.files[4].displayName, "Instrumental");
    EXPECT_TRUE (report.files[4].ownGain);
    EXPECT_EQ (report.files[0].settingsDescription, "WAV 24bit 48kHz 2ch");

    for (const auto& f : report.files)
    {
        EXPECT_EQ (f.fileSize, f.file.getSize());
        EXPECT_EQ (f.overview.getNumBuckets(), 1400);
    }

    // The mix and the alternative mix each peak at the target, read back from disk.
    for (const auto* name : { "Proj_Cue1_Full Mix.wav", "Proj_Cue1_Instrumental.wav" })
    {
        const auto audio = readBack (out.getChildFile (name));
        ASSERT_EQ (audio.getNumSamples(), 9600) << name;
        const auto peakDb = gainToDecibels (measureSamplePeak (audio));
        EXPECT_NEAR (peakDb, -3.0, 0.01) << name;
        EXPECT_NEAR (findWritten (report, name)->peakDb, -3.0, 1e-9) << name;
    }

    ASSERT_EQ (report.stems.size(), 4u);
    EXPECT_TRUE (report.stems[3].isEmpty);
    EXPECT_TRUE (report.stems[3].skipped);
    EXPECT_TRUE (report.stems[3].isDigitalSilence);
    EXPECT_NEAR (report.stems[0].peakDb, gainToDecibels (0.5), 1e-3);
    EXPECT_NEAR (report.stems[0].peakAfterDb, report.stems[0].peakDb + report.gain.gainDb, 1e-12);
    EXPECT_EQ (report.stems[2].trackCount, 2);
    EXPECT_NEAR (gainToDecibels (report.afterSamplePeak), -3.0, 1e-9);

    // A stem's files name it by id, since stem names may repeat and a mix may share one; the
    // mixes carry no stem.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (report.stems[i].id.isEmpty());
        EXPECT_EQ (report.files[i].stemId, report.stems[i].id) << report.files[i].file.getFileName();
    }

    EXPECT_TRUE (report.files[3].stemId.isEmpty());
    EXPECT_TRUE (report.files[4].stemId.isEmpty());

    EXPECT_EQ (report.reconstruction.state, ReconstructionState::passed) << report.reconstruction.detail;
    EXPECT_EQ (report.reconstruction.stemsCompared, 3);

    // Progress moves forward through the stages and ends "Finished.".
    ASSERT_FALSE (steps.empty());
    EXPECT_EQ (steps.front().second, "Summing Drums...");
    EXPECT_EQ (steps.back().second, "Finished.");
    EXPECT_EQ (steps.back().first, 1.0);

    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE (steps[i].first, steps[i - 1].first) << steps[i].second;

    // Choir has no track in this cue and is skipped: the progress never names it.
    const juce::StringArray expected { "Summing Drums...", "Summing Bass...", "Summing Strings...",
                                       "Measuring the mix...", "Writing Drums...", "Writing Bass...", "Writing Strings...",
                                       "Writing the full mix...", "Writing Instrumental...",
                                       "Verifying that the stems reconstruct the mix...", "Verification finished.", "Finished." };
    juce::StringArray seen;

    for (const auto& step : steps)
        seen.add (step.second);

    EXPECT_EQ (seen, expected);
}

// A project name of 61 kana, 50 emoji or 100 Cyrillic letters gave names of 201 to 216 bytes with
// their extension, and every cue failed after its render with "The generated path is too long".
// A name cut between a letter and its combining accent lost the accent; one cut inside a Thai
// syllable kept it without its vowel AM (and the note of what was cut started with the vowel on
// its own), one inside a Devanagari conjunct kept half of it.
TEST (CueRenderTest, ProjectNamesInScriptsOfSeveralBytesACharacterAreDeliveredAndTheCutIsSaid)
{
    const auto accented = "e" + juce::String::charToString (0x301);
    const auto unitOf = [] (std::initializer_list<juce::juce_wchar> codePoints)
    {
        juce::String unit;

        for (auto c : codePoints)
            unit += juce::String::charToString (c);

        return unit;
    };

    const struct
    {
        juce::String unit;  // the project is this, repeated
        int repeats;
        juce::String lead = {};  // and this before it
    } cases[] = {
        { juce::String::charToString (0x3042), 61 },   // three bytes each
        { juce::String::charToString (0x1f3bb), 50 },  // four bytes each
        { juce::String::charToString (0x416), 100 },   // two bytes each
        { accented, 60 },                              // two code points each, one letter
        // Four bytes of Latin before them put the byte limit inside one of these for some stems.
        { unitOf ({ 0xe19, 0xe49, 0xe33 }), 40, "OST " },  // "น้ำ": a letter, a tone mark and the vowel AM
        { unitOf ({ 0xe01, 0xe33 }), 60, "OST " },         // "กำ": a letter and the vowel AM
        { unitOf ({ 0x915, 0x94d, 0x937 }), 40, "OST " },  // "क्ष": a Devanagari conjunct
    };

    for (const auto& c : cases)
    {
        SmallCue cue;
        const auto project = c.lead + juce::String::repeatedString (c.unit, c.repeats);
        cue.preset.metadata.project = project;

        const auto report = render (cue.request());
        ASSERT_TRUE (report.ok) << describe (report);
        ASSERT_EQ (report.files.size(), 4u);
        const auto text = formatCueReportText (report);
        int shortened = 0;

        for (const auto& file : report.files)
        {
            const auto name = file.file.getFileName();
            EXPECT_TRUE (file.file.existsAsFile()) << name;
            EXPECT_TRUE (isNameWithinLimits (name)) << name.getNumBytesAsUTF8() << " bytes: " << name;

            // The project gives way by whole characters, up to where the cue follows it.
            const auto kept = name.upToFirstOccurrenceOf ("_Cue1_", false, false);
            ASSERT_TRUE (project.startsWith (kept)) << name;
            EXPECT_EQ (kept, c.lead + juce::String::repeatedString (c.unit, (kept.length() - c.lead.length()) / c.unit.length())) << name;

            if (kept != project)
            {
                ++shortened;
                const auto leftOut = project.substring (kept.length());
                EXPECT_TRUE (leftOut.startsWith (c.unit)) << name;
                const auto note = "'" + name + "' was shortened to " + juce::String (file.file.getFileNameWithoutExtension().length())
                                + " characters: '" + leftOut + "' was left out of PubCode.";
                EXPECT_TRUE (report.warnings.contains (note)) << note << "\n" << describe (report);
                EXPECT_TRUE (text.contains (note)) << note;
            }
        }

        EXPECT_GE (shortened, 3) << project;
    }
}

TEST (CueRenderTest, OutputIsBitIdenticalBetweenRunsAndWithoutWorkerThreads)
{
    SmallCue cue;
    cue.preset.exportSettings.headroom.peakMode = PeakMode::truePeak;
    cue.preset.exportSettings.formats.front().dither = DitherKind::tpdfShaped;
    const auto mixId = cue.preset.schema.addAlternativeMix ("No Bass");
    ASSERT_TRUE (cue.preset.schema.setAlternativeMixMember (mixId, cue.preset.schema.stems[1].id, false));

    // A track at 44.1 kHz is converted, on worker threads channel by channel.
    const auto converted = writeTone (cue.temp.file ("in/harp.wav"), 2, 8820, 44100.0, 330.0, 0.3);
    auto request = cue.request();
    request.stems[2].tracks.push_back (converted);

    std::vector<juce::MemoryBlock> firstRun;

    for (int workers : { -1, 0, 3 })
    {
        cue.temp.file ("out").deleteRecursively();
        const auto report = render (request, {}, {}, workers);
        ASSERT_TRUE (report.ok) << describe (report);

        std::vector<juce::MemoryBlock> contents;

        for (const auto& f : report.files)
        {
            juce::MemoryBlock block;
            ASSERT_TRUE (f.file.loadFileAsData (block));
            contents.push_back (block);
        }

        if (firstRun.empty())
            firstRun = contents;
        else
            EXPECT_TRUE (contents == firstRun) << "workers " << workers;
    }
}

TEST (CueRenderTest, ReconstructionPassesForEveryBitDepthAndDither)
{
    SmallCue cue;

    for (auto format : { SampleFormat::pcm16, SampleFormat::pcm24, SampleFormat::float32 })
    {
        for (auto dither : { DitherKind::none, DitherKind::tpdf, DitherKind::tpdfShaped, DitherKind::tpdfContinuous, DitherKind::tpdfShapedContinuous })
        {
            auto preset = cue.preset;
            preset.exportSettings.formats.front().sampleFormat = format;
            preset.exportSettings.formats.front().dither = dither;

            const auto out = cue.temp.file ("out-" + sampleFormatToString (format) + "-" + ditherKindToString (dither));
            auto request = makeRequest (preset, out, { { cue.drums }, { cue.bass }, { cue.strings1, cue.strings2 } });
            const auto report = render (request);

            EXPECT_TRUE (report.ok) << describe (report);
            EXPECT_EQ (report.reconstruction.state, ReconstructionState::passed)
                << sampleFormatToString (format) << " " << ditherKindToString (dither) << ": " << report.reconstruction.detail;
        }
    }
}

TEST (CueRenderTest, SixteenStemsAtSixteenBitWithoutDitherPassOverTenMillionFrames)
{
    TemporaryFolder temp;
    constexpr int frames = 10000000;
    juce::StringArray names;
    std::vector<std::vector<juce::File>> tracks;
    juce::AudioBuffer<float> audio (1, frames);
    ASSERT_TRUE (temp.file ("in").createDirectory());

    for (int s = 0; s < 16; ++s)
    {
        names.add (juce::String::charToString ((juce::juce_wchar) ('A' + s)) + " stem");

        // Noise-like content that is not on any quantisation grid.
        juce::Random random (1000 + s);

        for (int i = 0; i < frames; ++i)
            audio.setSample (0, i, (random.nextFloat() - 0.5f) * 0.08f);

        const auto file = temp.file ("in/stem" + juce::String (s + 1) + ".wav");
        ASSERT_TRUE (writeAudioFile (file, "wav", audio, rate, 32));
        tracks.push_back ({ file });
    }

    auto preset = makeRenderPreset (names);
    preset.exportSettings.formats.front().sampleFormat = SampleFormat::pcm16;
    preset.exportSettings.formats.front().dither = DitherKind::none;

    const auto report = render (makeRequest (preset, temp.file ("out"), tracks, 1));

    ASSERT_TRUE (report.ok) << describe (report);
    EXPECT_EQ (report.reconstruction.state, ReconstructionState::passed) << report.reconstruction.detail;
    EXPECT_EQ (report.reconstruction.stemsCompared, 16);
    EXPECT_EQ (report.reconstruction.framesCompared, frames);
}

// The check took the largest bit depth of both entries while comparing the first entry's
// files, so 16-bit FLAC first and 24-bit WAV second failed good files.
TEST (CueRenderTest, CheckUsesTheBitDepthOfTheComparedEntry)
{
    SmallCue cue;
    auto& formats = cue.preset.exportSettings.formats;
    formats.front().codec = Codec::flac;
    formats.front().sampleFormat = SampleFormat::pcm16;
    formats.front().dither = DitherKind::tpdfShaped;
    formats.front().subFolder = "FLAC";
    OutputFormat wav;
    wav.sampleFormat = SampleFormat::pcm24;
    wav.subFolder = "WAV";
    formats.push_back (wav);

    const auto report = render (cue.request());

    ASSERT_TRUE (report.ok) << describe (report);
    EXPECT_EQ (report.reconstruction.state, ReconstructionState::passed);
    EXPECT_NEAR (report.reconstruction.toleranceDb, reconstructionTolerance (16, 3, (int) DitherKind::tpdfShaped), 1e-9);
    EXPECT_EQ (report.files.size(), 8u);
    EXPECT_TRUE (cue.temp.file ("out/FLAC/STEMS/Proj_Cue1_01_Drums.flac").existsAsFile());
    EXPECT_TRUE (cue.temp.file ("out/WAV/STEMS/Proj_Cue1_01_Drums.wav").existsAsFile());
}

// A format's sub-folder chosen two levels down was refused by the settings check; the render
// writes into the nested folder it names.
TEST (CueRenderTest, WritesIntoANestedFormatSubFolder)
{
    SmallCue cue;
    cue.preset.exportSettings.formats.front().subFolder = "Masters/WAV";

    const auto report = render (cue.request());

    ASSERT_TRUE (report.ok) << describe (report);
    EXPECT_EQ (report.reconstruction.state, ReconstructionState::passed);
    EXPECT_TRUE (cue.temp.file ("out/Masters/WAV/STEMS/Proj_Cue1_01_Drums.wav").existsAsFile());
    EXPECT_TRUE (cue.temp.file ("out/Masters/WAV/Proj_Cue1_Full Mix.wav").existsAsFile());
}

// A stems folder name of 210 bytes (70 kana) was accepted, and every cue was then refused as if it
// wrote outside the export folder. The render refuses it before it starts, for what it is; so
// does the lookup of the folder, for a request whose preset was never checked.
TEST (CueRenderTest, ASubFolderNameTooLongIsRefusedForWhatItIs)
{
    SmallCue cue;
    const auto kana = juce::String::repeatedString (juce::String::charToString (0x3042), 70);
    cue.preset.exportSettings.fullMix.stemsSubFolder = kana;
    const auto request = cue.request();
    const auto why = "'" + kana + "' is 210 bytes long (70 characters), and a name may have at most 200 bytes.";

    const auto report = render (request);
    EXPECT_FALSE (report.ok);
    EXPECT_EQ (report.errors, juce::StringArray ("Export settings: The stems folder name is too long: " + why));

    juce::File folder;
    juce::String error;
    EXPECT_FALSE (findOutputSubFolder (request, request.preset.exportSettings.formats.front(), WrittenFile::stemKind, folder, error));
    EXPECT_EQ (error, "The sub-folder '" + kana + "' can't be made: " + why);
}

// A path too long was refused without a word of what made it so, and sub-folders whose names
// each fit but whose path was too long were refused as lying outside the export folder. The
// refusal names the part whose shortening frees the most, and by how much, before anything is
// summed or a folder made for the files.
TEST (CueRenderTest, APathTooLongNamesThePartToShorten)
{
    SmallCue cue;
    const auto kana = juce::String::repeatedString (juce::String::charToString (0x3042), 66);     // 198 bytes: a name that fits
    const auto stem = juce::String ("Proj_Cue1_03_Strings.wav");      // the longest of the cue's paths

    // A folder in the temporary folder whose path has this many characters.
    const auto folderOfLength = [&cue] (const juce::String& start, int length)
    {
        const auto path = cue.temp.file (start).getFullPathName();
        return juce::File (path + juce::String::repeatedString ("x", length - path.length()));
    };

    struct Case
    {
        const char* name;
        juce::File root;            // the folder the user chose
        juce::String cueFolder;     // the cue's folder below it
        std::function<void (RenderRequest&)> set;
        juce::String below;         // the longest stem's path below the cue's folder
        juce::String shorten;       // what the refusal says to shorten
    };

    const auto longWord = juce::String::repeatedString ("x", 85);   // names of up to 106 characters: nothing of them is cut

    const Case cases[] = {
        { "the output folder", folderOfLength ("output folder ", 215), "Cue1", [] (RenderRequest&) {}, "STEMS/" + stem,
          "the output folder's path" },
        { "the cue's folder", folderOfLength ("cue folder ", 100), juce::String::repeatedString ("c", 120), [] (RenderRequest&) {}, "STEMS/" + stem,
          "the cue's folder name '" + juce::String::repeatedString ("c", 120) + "'" },
        { "the sub-folder", cue.temp.file ("sub-folder"), "Cue1",
          [&kana] (RenderRequest& r) { r.preset.exportSettings.formats.front().subFolder = kana + "/" + kana + "/" + kana; },
          kana + "/" + kana + "/" + kana + "/STEMS/" + stem, "the sub-folder '" + kana + "/" + kana + "/" + kana + "'" },    // the mix's too
        { "the template", folderOfLength ("template ", 100), "Cue 1 Main Title",
          [&longWord] (RenderRequest& r)
          {
              r.preset.exportSettings.formats.front().subFolder = "Masters 24 bit";
              r.preset.exportSettings.naming.stemTemplate = "{project}_{cue}_{stemIndex}_{stemName}_" + longWord;

              for (auto& plan : r.stems)
                  plan.namingTemplate = r.preset.exportSettings.naming.stemTemplate;
          },
          "Masters 24 bit/STEMS/Proj_Cue1_03_Strings_" + longWord + ".wav", "the naming template (it makes 'Proj_Cue1_03_Strings_" + longWord + ".wav')" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto request = cue.request();
        request.outputRoot = c.root;
        request.outputFolder = c.root.getChildFile (c.cueFolder);
        c.set (request);
        ASSERT_TRUE (validatePreset (request.preset).isClean()) << validatePreset (request.preset).toText();

        std::set<RenderJob::Phase> phases;
        const auto report = render (request, {}, [&phases] (double, const juce::String&, RenderJob::Phase phase) { phases.insert (phase); });

        const auto path = request.outputFolder.getFullPathName() + "/" + c.below;
        ASSERT_GT (path.length(), maxFullPathLength);
        EXPECT_FALSE (report.ok);
        ASSERT_EQ (report.errors.size(), 1) << describe (report);
        // Said once for every path too long, of the longest, so that one shortening brings all within the limit.
        EXPECT_TRUE (report.errors[0].contains (" generated paths are too long; the longest: ")) << report.errors[0];
        EXPECT_EQ (report.errors[0].fromFirstOccurrenceOf (" the longest: ", false, false),
                   path + ". Shorten " + c.shorten + " by at least " + juce::String (path.length() - maxFullPathLength) + " characters.");

        EXPECT_EQ (phases, std::set<RenderJob::Phase> { RenderJob::Phase::finished });
        EXPECT_TRUE (report.files.empty());
        EXPECT_EQ (TemporaryFolder::listing (request.outputFolder), juce::StringArray());
    }
}

// Stems were picked for the check by display name, so two stems sharing one dropped out and
// a good delivery failed.
TEST (CueRenderTest, CheckKeysStemsByIdWhenDisplayNamesRepeat)
{
    SmallCue cue;
    cue.preset.schema.stems[2].displayName = "Bass";
    cue.preset.schema.stems[2].fileNameToken = "Bass-2";

    const auto report = render (cue.request());

    ASSERT_TRUE (report.ok) << describe (report);
    EXPECT_EQ (report.reconstruction.state, ReconstructionState::passed);
    EXPECT_EQ (report.reconstruction.stemsCompared, 3);
}

TEST (CueRenderTest, MeasureOnlyFillsLevelsAndWritesNothing)
{
    SmallCue cue;
    cue.preset.exportSettings.silenceGate.enabled = true;
    auto request = cue.request();
    request.measureOnly = true;
    request.outputFolder = cue.temp.file ("never-created");

    const auto report = render (request);

    ASSERT_TRUE (report.ok) << describe (report);
    EXPECT_FALSE (request.outputFolder.exists());
    EXPECT_TRUE (report.files.empty());
    EXPECT_EQ (report.reconstruction.state, ReconstructionState::notRun);
    EXPECT_TRUE (report.levelsMeasured);
    EXPECT_GT (report.mixSamplePeak, 0.0);
    EXPECT_NEAR (report.gain.predictedPeakDb, -3.0, 1e-9);
    EXPECT_EQ (report.stems.size(), 4u);
    EXPECT_EQ (report.gatedTracks.size(), 4u);
}

TEST (CueRenderTest, GatedTracksAreReportedAndSilentTracksWarned)
{
    TemporaryFolder temp;
    const int frames = 48000;
    // Half a second of tone, then half a second of near-silence.
    const auto tone = writeTrack (temp.file ("in/tone.wav"), 2, frames, rate, [] (int, int i)
                                  { return i < 24000 ? (float) (0.5 * std::sin (i * 0.05)) : 1.0e-6f; });
    const auto hiss = writeTrack (temp.file ("in/hiss.wav"), 1, frames, rate, [] (int, int i) { return (i & 1) ? 1.0e-6f : -1.0e-6f; });

    auto preset = makeRenderPreset ({ "Synth", "Noise" });
    auto& gate = preset.exportSettings.silenceGate;
    gate.enabled = true;
    gate.thresholdDb = -80.0;
    gate.minimumSeconds = 0.25;
    gate.fadeOutSeconds = 0.01;
    gate.fadeInSeconds = 0.01;

    const auto report = render (makeRequest (preset, temp.file ("out"), { { tone }, { hiss } }));

    ASSERT_TRUE (report.ok) << describe (report);
    ASSERT_EQ (report.gatedTracks.size(), 2u);

    const auto& first = report.gatedTracks[0];
    EXPECT_EQ (first.fileName, "tone.wav");
    EXPECT_EQ (first.sourceFile, tone.getFullPathName());
    EXPECT_EQ (first.stemName, "Synth");
    EXPECT_EQ (first.regionCount, 1);
    EXPECT_NEAR (first.gatedSeconds, 0.5, 1e-3);
    EXPECT_DOUBLE_EQ (first.lengthSeconds, 1.0);
    EXPECT_FALSE (first.wholeFileSilent);
    EXPECT_EQ (first.overview.getNumBuckets(), 3000);

    EXPECT_TRUE (report.gatedTracks[1].wholeFileSilent);
    EXPECT_TRUE (report.warnings.contains ("'hiss.wav' was below the silence threshold from start to finish and is now digital silence."));
    EXPECT_TRUE (report.warnings.contains ("Stem 'Noise' has tracks assigned but is digital silence."));
    EXPECT_TRUE (report.stems[1].isDigitalSilence);
    EXPECT_EQ (report.stems[1].peakDb, -400.0);
    EXPECT_EQ (report.stems[1].peakAfterDb, -400.0);
}

TEST (CueRenderTest, LeadingCutAppliesToEveryOutput)
{
    TemporaryFolder temp;
    const int frames = 48000;

    // Silence for a quarter second, then 100 Hz tones whose zero crossings fall between frames
    // 240k + 2 and 240k + 3: the crossing nearest to 0.5 s is 3 frames later, at 24,003.
    auto tone = [] (double amplitude)
    {
        return [amplitude] (int, int i)
        {
            return i < 12000 ? 0.0f : (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * (i - 2.5) / rate));
        };
    };

    const auto a = writeTrack (temp.file ("in/a.wav"), 2, frames, rate, tone (0.5));
    const auto b = writeTrack (temp.file ("in/b.wav"), 1, frames, rate, tone (0.25));

    auto preset = makeRenderPreset ({ "A", "B", "C" });
    preset.exportSettings.formats.front().dither = DitherKind::none;
    preset.exportSettings.emptyStemPolicy = EmptyStemPolicy::exportSilence;
    auto request = makeRequest (preset, temp.file ("out"), { { a }, { b } });
    request.headTrimSeconds = 0.5;

    const auto report = render (request);

    ASSERT_TRUE (report.ok) << describe (report);
    EXPECT_TRUE (report.leadingSilenceMeasured);
    EXPECT_NEAR (report.leadingSilenceSeconds, 12000 / rate, 0.001);
    EXPECT_DOUBLE_EQ (report.appliedCutSeconds, 24003.0 / rate);
    EXPECT_EQ (report.lengthInFrames, frames - 24003);
    ASSERT_EQ (report.files.size(), 4u);

    for (const auto& f : report.files)
    {
        const auto audio = readBack (f.file);
        ASSERT_EQ (audio.getNumSamples(), frames - 24003) << f.file.getFileName();

        // The 5 ms fade-in starts from exactly 0 in every output.
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            EXPECT_EQ (audio.getSample (ch, 0), 0.0) << f.file.getFileName();
    }

    // Stem A after the cut: the tone at frame 24,003 onwards, faded in over 240 frames.
    const auto stemA = readBack (report.files[0].file);
    const double gain = report.gain.gainLinear;
    const double expected = gain * 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * (24003 + 400 - 2.5) / rate);
    EXPECT_NEAR (stemA.getSample (0, 400), expected, 1.0e-6);

    EXPECT_EQ (report.reconstruction.state, ReconstructionState::passed);
}

TEST (CueRenderTest, EmptyStemPoliciesAndNumbering)
{
    SmallCue cue;
    // Choir (empty) exports silence; a fifth stem, also empty, is skipped.
    cue.preset.schema.stems[3].hasEmptyPolicy = true;
    cue.preset.schema.stems[3].emptyPolicy = EmptyStemPolicy::exportSilence;
    Stem fx;
    fx.displayName = "FX";
    fx.shortCode = "FX";
    (void) cue.preset.schema.addStem (fx);

    const auto report = render (cue.request());

    ASSERT_TRUE (report.ok) << describe (report);
    const auto silent = cue.temp.file ("out/STEMS/Proj_Cue1_04_Choir.wav");
    ASSERT_TRUE (silent.existsAsFile());
    const auto audio = readBack (silent);
    EXPECT_EQ (audio.getNumSamples(), 9600);
    EXPECT_LE (measureSamplePeak (audio), std::ldexp (1.0, -22));   // dither only
    EXPECT_TRUE (report.stems[4].skipped);
    EXPECT_FALSE (report.stems[3].skipped);
    EXPECT_EQ (report.reconstruction.state, ReconstructionState::passed);

    // Under schema numbering the stems keep their index, gaps included.
    cue.preset.exportSettings.naming.numbering = NumberingMode::schemaIndex;
    cue.preset.schema.stems[1].hasEmptyPolicy = false;
    auto request = makeRequest (cue.preset, cue.temp.file ("out2"), { { cue.drums }, {}, { cue.bass } });
    ASSERT_TRUE (render (request).ok);
    EXPECT_TRUE (cue.temp.file ("out2/STEMS/Proj_Cue1_03_Strings.wav").existsAsFile());
    EXPECT_FALSE (cue.temp.file ("out2/STEMS/Proj_Cue1_02_Bass.wav").existsAsFile());
}

TEST (CueRenderTest, MixesFirstNumberingAndAMixOfOnlySkippedStems)
{
    SmallCue cue;
    auto& settings = cue.preset.exportSettings;
    settings.naming.numberMixesFirst = true;
    settings.naming.mixTemplate = "{stemIndex}_{stemName}";
    settings.naming.stemTemplate = "{stemIndex}_{stemName}";
    settings.fullMix.stemsSubFolder = {};
    auto& schema = cue.preset.schema;
    const auto onlyChoir = schema.addAlternativeMix ("Choir Only");
    const auto noDrums = schema.addAlternativeMix ("No Drums");

    for (const auto& stem : schema.stems)
    {
        (void) schema.setAlternativeMixMember (onlyChoir, stem.id, stem.displayName == "Choir");
        (void) schema.setAlternativeMixMember (noDrums, stem.id, stem.displayName != "Drums");
    }

    const auto report = render (cue.request());

    ASSERT_TRUE (report.ok) << describe (report);
    EXPECT_EQ (listFilesBelow (cue.temp.file ("out")),
               juce::StringArray ({ "01_Full Mix.wav", "02_No Drums.wav", "04_Drums.wav", "05_Bass.wav", "06_Strings.wav" }));
    EXPECT_TRUE (report.warnings.contains ("Alternative mix 'Choir Only' has no stems with audio in them and was not written."));
}

// The alternative mix is summed while its members are written; members listed out of schema
// order must still be added in list order, exactly as a sum made at the end would.
TEST (CueRenderTest, AlternativeMixMatchesTheSumOfItsWrittenMembers)
{
    SmallCue cue;
    cue.preset.exportSettings.formats.front().sampleFormat = SampleFormat::float32;
    cue.preset.exportSettings.headroom.submixesReachTargetIndependently = false;
    auto& schema = cue.preset.schema;
    const auto mixId = schema.addAlternativeMix ("Reversed");
    auto* mix = schema.findAlternativeMix (mixId);
    mix->stemIds = { schema.stems[2].id, schema.stems[0].id, schema.stems[1].id };

    const auto report = render (cue.request());
    ASSERT_TRUE (report.ok) << describe (report);

    juce::AudioBuffer<double> expected (2, 9600);
    expected.clear();

    for (const auto* name : { "STEMS/Proj_Cue1_03_Strings.wav", "STEMS/Proj_Cue1_01_Drums.wav", "STEMS/Proj_Cue1_02_Bass.wav" })
    {
        const auto stem = readBack (cue.temp.file ("out").getChildFile (name));
        ASSERT_EQ (stem.getNumSamples(), 9600) << name;
        addBufferTo (expected, stem);
    }

    const auto written = readBack (cue.temp.file ("out/Proj_Cue1_Reversed.wav"));
    ASSERT_EQ (written.getNumSamples(), 9600);

    // The stems were written as floats, so their sum is within float rounding of the mix.
    double worst = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 9600; ++i)
            worst = std::max (worst, std::abs (written.getSample (ch, i) - expected.getSample (ch, i)));

    EXPECT_LT (worst, 1.0e-7);
}

TEST (CueRenderTest, FormatsAtOtherRatesCollisionsAndFailures)
{
    // Files are written by worker threads, several at once, or one after another on the render
    // thread; what ends up on disk and in the report must be the same.
    for (int workers : { 0, -1 })
    {
        SCOPED_TRACE (workers == 0 ? "render thread only" : "worker threads");
        SmallCue cue;
        auto render = [workers] (const RenderRequest& request) { return dunmoor::render (request, {}, {}, workers); };

        {
            // A 44.1 kHz entry is resampled; nothing is written at the project rate, so no check.
            auto preset = cue.preset;
            preset.exportSettings.formats.front().sampleRate = 44100.0;
            const auto report = render (makeRequest (preset, cue.temp.file ("a"), { { cue.drums } }));

            ASSERT_TRUE (report.ok) << describe (report);
            ASSERT_EQ (report.files.size(), 2u);
            EXPECT_EQ (report.files[0].sampleRate, 44100.0);
            EXPECT_EQ (report.files[0].overview.sampleRate, rate);
            EXPECT_EQ (readBack (report.files[0].file).getNumSamples(), 8820);
            EXPECT_EQ (report.reconstruction.state, ReconstructionState::skipped);
            EXPECT_EQ (report.reconstruction.detail, "No lossless full mix was written at the project sample rate.");
        }

        {
            // Two equal entries meet the abort policy at the second file.
            auto preset = cue.preset;
            preset.exportSettings.formats.push_back (preset.exportSettings.formats.front());
            preset.exportSettings.naming.collisionPolicy = CollisionPolicy::abort;
            const auto report = render (makeRequest (preset, cue.temp.file ("b"), { { cue.drums }, { cue.bass } }));

            EXPECT_FALSE (report.ok);
            ASSERT_EQ (report.errors.size(), 1);
            EXPECT_TRUE (report.files.empty());
            EXPECT_EQ (listFilesBelow (cue.temp.file ("b")), juce::StringArray());
        }

        {
            // A stem whose target is a folder fails; nothing of the cue is delivered, and the
            // report says so, without speaking of earlier files: there were none.
            cue.temp.file ("c/STEMS/Proj_Cue1_02_Bass.wav").createDirectory();
            auto preset = cue.preset;
            preset.exportSettings.naming.collisionPolicy = CollisionPolicy::overwrite;
            const auto report = render (makeRequest (preset, cue.temp.file ("c"), { { cue.drums }, { cue.bass }, { cue.strings1 } }));

            EXPECT_FALSE (report.ok);
            ASSERT_EQ (report.errors.size(), 1);
            EXPECT_TRUE (report.errors[0].startsWith ("Bass -> Proj_Cue1_02_Bass.wav: ")) << report.errors[0];
            EXPECT_TRUE (report.files.empty());
            EXPECT_TRUE (report.warnings.contains ("No file of this cue was delivered.")) << describe (report);
            EXPECT_EQ (listFilesBelow (cue.temp.file ("c")), juce::StringArray());
            EXPECT_EQ (report.reconstruction.state, ReconstructionState::notRun);
        }

        {
            // An unreadable track stops the cue with the stem's and the file's names.
            const auto junk = cue.temp.file ("in/junk.wav");
            ASSERT_TRUE (junk.replaceWithText ("not audio"));
            const auto report = render (makeRequest (cue.preset, cue.temp.file ("d"), { { cue.drums }, { cue.bass, junk } }));

            EXPECT_FALSE (report.ok);
            ASSERT_EQ (report.errors.size(), 1);
            EXPECT_TRUE (report.errors[0].startsWith ("Bass: junk.wav: ")) << report.errors[0];
            ASSERT_EQ (report.stems.size(), 4u);    // every stem of the plan, read or not
            EXPECT_EQ (report.stems[1].errors.size(), 1);
            EXPECT_EQ (report.stoppedAt, "Bass");
            EXPECT_FALSE (cue.temp.file ("d").exists() && ! listFilesBelow (cue.temp.file ("d")).isEmpty());
        }
    }
}

TEST (CueRenderTest, OnlyTheFirstTwoEntriesAreWrittenAndEachSeedsItsDitherByItsPlace)
{
    SmallCue cue;

    auto entry = [] (SampleFormat format, DitherKind dither, const char* subFolder, bool enabled)
    {
        OutputFormat f;
        f.enabled = enabled;
        f.sampleFormat = format;
        f.dither = dither;
        f.subFolder = subFolder;
        return f;
    };

    auto renderWith = [&] (const char* out, std::vector<OutputFormat> formats)
    {
        auto preset = cue.preset;
        preset.exportSettings.formats = std::move (formats);
        return render (makeRequest (preset, cue.temp.file (out), { { cue.drums } }));
    };

    const auto pcm16 = entry (SampleFormat::pcm16, DitherKind::tpdf, "B", true);
    const auto third = entry (SampleFormat::pcm24, DitherKind::none, "C", true);

    // A disabled first entry keeps its place: the second one's files are seeded as the second's.
    const auto afterDisabled = renderWith ("a", { entry (SampleFormat::pcm24, DitherKind::none, "A", false), pcm16, third });
    const auto afterEnabled = renderWith ("b", { entry (SampleFormat::pcm24, DitherKind::none, "A", true), pcm16, third });
    const auto inFirstPlace = renderWith ("c", { pcm16 });

    for (const auto* report : { &afterDisabled, &afterEnabled, &inFirstPlace })
        ASSERT_TRUE (report->ok) << describe (*report);

    EXPECT_EQ (listFilesBelow (cue.temp.file ("a")), juce::StringArray ({ "B/Proj_Cue1_Full Mix.wav", "B/STEMS/Proj_Cue1_01_Drums.wav" }));
    EXPECT_FALSE (cue.temp.file ("b/C").exists());

    const juce::String stem ("B/STEMS/Proj_Cue1_01_Drums.wav");
    const auto bytes = [&] (const char* out)
    {
        juce::MemoryBlock data;
        EXPECT_TRUE (cue.temp.file (out).getChildFile (stem).loadFileAsData (data)) << out;
        return data;
    };

    EXPECT_EQ (bytes ("a"), bytes ("b"));
    EXPECT_NE (bytes ("a"), bytes ("c"));
}

// An alternative mix whose name came out as the full mix's file replaced the full mix without a word.
TEST (CueRenderTest, AnOutputNamedLikeOneWrittenBeforeIsAnErrorNamingBoth)
{
    SmallCue cue;
    const auto mixId = cue.preset.schema.addAlternativeMix ("full mix");
    ASSERT_TRUE (cue.preset.schema.setAlternativeMixMember (mixId, cue.preset.schema.stems[0].id, false));
    cue.preset.exportSettings.naming.collisionPolicy = CollisionPolicy::overwrite;

    const auto report = render (cue.request());

    EXPECT_FALSE (report.ok);
    ASSERT_EQ (report.errors.size(), 1);
    EXPECT_EQ (report.errors[0], "full mix (alternative mix) and Full Mix (full mix): 'Proj_Cue1_full mix.wav' was already "
                                 "written in this run; two outputs cannot share one name.");

    // Nothing of the cue is delivered.
    EXPECT_TRUE (report.files.empty());
    EXPECT_EQ (listFilesBelow (cue.temp.file ("out")), juce::StringArray());
}

// With an earlier delivery imported as tracks and the overwrite policy, the new stem replaced
// the very track it was still to be read from.
TEST (CueRenderTest, AnOutputNeverReplacesASourceTrack)
{
    SmallCue cue;
    cue.preset.exportSettings.naming.collisionPolicy = CollisionPolicy::overwrite;
    const auto earlier = writeTone (cue.temp.file ("out/STEMS/Proj_Cue1_01_Drums.wav"), 2, 9600, rate, 60.0, 0.5);

    juce::MemoryBlock before;
    ASSERT_TRUE (earlier.loadFileAsData (before));

    auto request = cue.request();
    request.stems[0].tracks = { earlier };

    for (const int workers : { 0, -1 })
    {
        const auto report = render (request, {}, {}, workers);

        EXPECT_FALSE (report.ok);
        ASSERT_EQ (report.errors.size(), 1);
        EXPECT_EQ (report.errors[0], "Refusing to overwrite a source track: " + earlier.getFullPathName());

        juce::MemoryBlock after;
        ASSERT_TRUE (earlier.loadFileAsData (after));
        EXPECT_EQ (after, before);
    }
}

// With writes under way on worker threads, a skipped stem and an alternative mix without
// members went into the report ahead of the writes before them: warnings came out of order, and
// after a failed write the report held decisions a one-by-one render never reached.
TEST (CueRenderTest, ReportReadsTheSameWithAndWithoutWorkerThreads)
{
    auto summary = [] (const CueReport& report)
    {
        juce::StringArray lines;
        lines.add ("ok " + juce::String ((int) report.ok));
        lines.add ("warnings: " + report.warnings.joinIntoString (" | ").replace (report.outputFolder.getFullPathName(), "<out>"));
        lines.add ("errors: " + report.errors.joinIntoString (" | ").replace (report.outputFolder.getFullPathName(), "<out>"));

        for (const auto& stem : report.stems)
            lines.add (stem.name + " skipped " + juce::String ((int) stem.skipped) + " errors " + stem.errors.joinIntoString (" | "));

        for (const auto& f : report.files)
            lines.add (f.file.getRelativePathFrom (report.outputFolder) + " " + f.displayName + " " + juce::String (f.fileSize));

        lines.add ("check " + juce::String ((int) report.reconstruction.state));
        return lines.joinIntoString ("\n");
    };

    for (const bool failingBass : { false, true })
    {
        SCOPED_TRACE (failingBass ? "a stem fails" : "every file written");
        SmallCue cue;
        auto& settings = cue.preset.exportSettings;
        settings.naming.mixTemplate = "{project}_{cue}_{foo}_{stemName}";
        settings.naming.collisionPolicy = CollisionPolicy::overwrite;
        auto& schema = cue.preset.schema;
        const auto onlyChoir = schema.addAlternativeMix ("Choir Only");

        for (const auto& stem : schema.stems)
            (void) schema.setAlternativeMixMember (onlyChoir, stem.id, stem.displayName == "Choir");

        juce::String first;

        for (int workers : { 0, -1 })
        {
            const auto out = cue.temp.file ("out" + juce::String (workers + 1));

            if (failingBass)
            {
                ASSERT_TRUE (out.getChildFile ("STEMS/Proj_Cue1_02_Bass.wav").createDirectory());
            }

            auto request = cue.request();
            request.outputFolder = out;
            const auto text = summary (render (request, {}, {}, workers));

            if (workers == 0)
                first = text;
            else
                EXPECT_EQ (text, first);
        }

        EXPECT_EQ (first.contains ("ok 1"), ! failingBass) << first;
    }
}

// A float track holding a finite sample far beyond full scale gave a gain of -400 dB or less,
// which is exactly 0: every file was written silent and the cue reported as completed.
TEST (CueRenderTest, APeakNoGainCanBringToTheTargetIsACueError)
{
    TemporaryFolder temp;
    const auto damaged = writeTrack (temp.file ("in/damaged.wav"), 2, 4800, rate, [] (int, int i)
                                     { return i == 100 ? 1.0e30f : (float) (0.5 * std::sin (i * 0.05)); });
    const auto preset = makeRenderPreset ({ "Music" });

    for (const bool sharedGain : { false, true })
    {
        SCOPED_TRACE (sharedGain ? "shared gain" : "own gain");
        const auto out = temp.file (sharedGain ? "out-shared" : "out-own");
        auto request = makeRequest (preset, out, { { damaged } });
        request.useFixedGain = sharedGain;
        request.fixedGainDb = -3.0;

        const auto report = render (request);

        EXPECT_FALSE (report.ok);
        ASSERT_EQ (report.errors.size(), 1) << describe (report);
        EXPECT_EQ (report.errors[0], "The audio peaks at 600.00 dB, so far beyond full scale that no gain can bring it to the target.");
        EXPECT_TRUE (report.files.empty());
        EXPECT_TRUE (! out.exists() || listFilesBelow (out).isEmpty());
    }
}

// Memory the framework cannot give must end the cue with a message, never an exception.
TEST (CueRenderTest, ABufferThatCannotBeAllocatedIsACueError)
{
    const ScopedRenderBufferLimit limit (1 << 30);
    SmallCue cue;
    auto request = cue.request();
    request.headTrimSeconds = 0.01;     // the mix summed whole
    request.numChannels = 64;
    request.lengthInFrames = 1000000000;

    int finished = 0;
    CueRenderContext context (request, {}, [&] (double, const juce::String& text, RenderJob::Phase) { finished += text == "Finished." ? 1 : 0; });
    context.freeSpace = [] (const juce::File&) { return (juce::int64) -1; };    // no disk takes such a cue: not asked
    const auto report = renderCue (context);

    EXPECT_FALSE (report.ok);
    ASSERT_EQ (report.errors.size(), 1);
    EXPECT_TRUE (report.errors[0].startsWith ("Not enough memory")) << report.errors[0];
    EXPECT_EQ (finished, 1);
}

TEST (CueRenderTest, CancelInTheMiddleLeavesOnlyFinishedFiles)
{
    SmallCue cue;
    const auto mixId = cue.preset.schema.addAlternativeMix ("Instrumental");
    juce::ignoreUnused (mixId);

    for (int workers : { 0, -1 })
    for (const auto* stage : { "Summing Bass...", "Writing Drums...", "Writing Strings...", "Writing the full mix...",
                               "Writing Instrumental...", "Verifying that the stems reconstruct the mix..." })
    {
        SCOPED_TRACE (workers);
        const auto out = cue.temp.file ("out-" + juce::String (workers + 1) + juce::String (stage).retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
        auto request = cue.request();
        request.outputFolder = out;

        std::atomic<bool> cancel { false };
        juce::String last;
        int endings = 0;

        const auto report = render (
            request,
            [&] { return cancel.load(); },
            [&] (double, const juce::String& text, RenderJob::Phase phase)
            {
                cancel = cancel || text == stage;
                endings += phase == RenderJob::Phase::finished ? 1 : 0;
                last = text;
            },
            workers);

        EXPECT_TRUE (report.cancelled) << stage;
        EXPECT_FALSE (report.ok) << stage;
        EXPECT_EQ (last, "Cancelled.") << stage;
        EXPECT_EQ (endings, 1) << stage;

        // A cancel while summing leaves the mix unmeasured; once writing began, its levels hold.
        const bool whileSumming = juce::String (stage).startsWith ("Summing");
        EXPECT_EQ (report.levelsMeasured, ! whileSumming) << stage;
        EXPECT_EQ (formatCueReportText (report).contains ("\r\n  not measured: the render was cancelled\r\n"), whileSumming) << stage;

        // Nothing on disk but the files the report lists: no temporary or partial file.
        juce::StringArray listed;

        for (const auto& f : report.files)
            listed.add (f.file.getRelativePathFrom (out));

        listed.sort (false);
        EXPECT_EQ (listFilesBelow (out), listed) << stage;
    }
}

// A render over an earlier delivery that failed part-way left the new files written so far
// beside the earlier ones: stems that no longer summed to the mix beside them.
TEST (CueRenderTest, AFailedRenderOverAnEarlierDeliveryLeavesItByteIdentical)
{
    for (int workers : { 0, -1 })
    {
        SCOPED_TRACE (workers == 0 ? "render thread only" : "worker threads");
        SmallCue cue;
        cue.preset.exportSettings.naming.collisionPolicy = CollisionPolicy::overwrite;
        const auto out = cue.temp.file ("out");

        const auto first = render (cue.request(), {}, {}, workers);
        ASSERT_TRUE (first.ok) << describe (first);
        ASSERT_GE (first.files.size(), 4u);

        // The third file of the next render can't be written: a folder took its place.
        const auto third = first.files[2].file;
        ASSERT_TRUE (third.deleteFile());
        ASSERT_TRUE (third.createDirectory().wasOk());
        const auto before = snapshot (out);

        // Another gain: every file of the second render differs from the first's.
        auto request = cue.request();
        request.preset.exportSettings.headroom.targetDb -= 6.0;
        const auto second = render (request, {}, {}, workers);

        EXPECT_FALSE (second.ok);
        EXPECT_TRUE (second.files.empty());
        EXPECT_TRUE (second.errors[0].contains (third.getFileName())) << describe (second);
        EXPECT_TRUE (second.warnings.contains ("No file of this cue was delivered; the files already in '" + out.getFullPathName() + "' were left untouched."))
            << describe (second);
        EXPECT_EQ (snapshot (out), before);     // no staged file either
    }
}

// A render killed while it moved its files into place over an earlier delivery left some new
// files among the earlier ones, every name present and the stems no longer adding up to the
// mix; the next render, which failed, then deleted the earlier files it had set aside. A cue
// whose names start with "~" had its list of moves thrown away as naming the home folder, and
// stayed half old, half new. The next render finishes the move (or undoes it when a staged
// file is missing), good or failing itself: the folder holds one whole delivery, byte for byte.
TEST (CueRenderTest, AMoveIntoPlaceCutShortIsFinishedOrUndoneByTheNextRender)
{
    struct Case
    {
        const char* name;
        bool tilde;                 // cue and file names start with "~"
        bool overEarlier;           // the killed render replaced an earlier delivery
        bool loseAStagedFile;       // the move can't be finished
        bool oldList;               // the list as the version before wrote it, without what each place held
        bool nextFails;
        const char* wholeDelivery;  // the clean render the folder ends up like ("" empty)
        const char* warning;
    };

    const Case cases[] = {
        { "finished, next fails", false, true, false, false, true, "later", "its move was finished" },
        { "undone, next fails", false, true, true, false, true, "earlier", "its move was undone" },
        { "~ finished, next fails", true, true, false, false, true, "later", "its move was finished" },
        { "~ undone, next fails", true, true, true, false, true, "earlier", "its move was undone" },
        { "~ finished, next good", true, true, false, false, false, "later", "its move was finished" },
        { "~ undone, next good", true, true, true, false, false, "later", "its move was undone" },
        { "~ into an empty folder, undone", true, false, true, false, true, "", "its move was undone" },
        // Moves into empty places take nothing from the folder: safe without the places' states.
        { "~ old list into an empty folder, finished", true, false, false, true, true, "later", "its move was finished" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const CutShortMove move (c.tilde);
        const auto out = move.folder (c.name);
        move.killLaterRender (out, c.overEarlier);

        if (c.loseAStagedFile)
        {
            ASSERT_TRUE (move.lastStagedFile (out).deleteFile());
        }

        if (c.oldList)
            move.rewriteListAsBefore (out);

        const auto next = move.renderInto (move.later, out, c.nextFails ? 0 : -1);
        EXPECT_EQ (next.ok, ! c.nextFails) << describe (next);
        EXPECT_TRUE (next.warnings.joinIntoString ("\n").contains (c.warning)) << describe (next);

        // Undone into a folder that was empty, it holds no file (the sub-folders the render made stay).
        if (juce::String (c.wholeDelivery).isEmpty())
            EXPECT_EQ (listFilesBelow (out), juce::StringArray());
        else
            EXPECT_EQ (snapshot (out).joinIntoString ("\n"), move.clean (c.wholeDelivery).joinIntoString ("\n"));
    }
}

// Where no lock can be taken (a network disk whose lock service is away), a staging folder was
// left unmarked: a render killed while it moved its files left new stems beside old ones and the
// earlier files hidden for good, and no later render took it up or said a word. There the mark
// names the render that holds the folder; once that render is gone, the next one takes it up.
TEST (CueRenderTest, ARenderKilledOnADiskWithoutLocksIsTakenUpByTheNextRender)
{
    const CutShortMove move (false);
    const auto out = move.folder ("without locks");
    ASSERT_TRUE (CutShortMove::renderInto (move.earlier, out).ok);

    EXPECT_EXIT (
        {
            const testing::DiskWithoutLocks noLocks;
            (void) CutShortMove::renderInto (move.later, out, -1, [] (int moved) { if (moved == 2) ::kill (::getpid(), SIGKILL); });
            std::_Exit (0);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    // The holder beside the mark names the render that was killed: this computer, this start of
    // it, and a process that is gone.
    ASSERT_TRUE (out.getChildFile (".bf-staging/moves").existsAsFile());
    const auto holder = out.getChildFile (".bf-staging/.brackenfold-holder").loadFileAsString().trim();
    const auto self = juce::StringArray::fromTokens (juce::String (describeThisProcess()), " ", "");
    const auto named = juce::StringArray::fromTokens (holder, " ", "");
    ASSERT_EQ (named.size(), 4) << holder;
    EXPECT_EQ (named[0], self[0]) << "not this computer: " << holder;
    EXPECT_EQ (named[1], self[1]) << "not this start of it: " << holder;
    EXPECT_NE (named[2], self[2]) << holder;
    EXPECT_TRUE (isProcessGone (holder.toStdString())) << holder;

    // A render still running holds its folder: a mark naming this process is left alone.
    {
        const testing::DiskWithoutLocks noLocks;
        CueStaging running (move.folder ("running"));
        juce::String error;
        ASSERT_TRUE (running.stage (move.folder ("running").getChildFile ("a.wav"), error).replaceWithText ("a")) << error;
        EXPECT_TRUE (CueStaging::removeLeftovers (move.folder ("running")).kept.isEmpty());
        EXPECT_TRUE (move.folder ("running").getChildFile (".bf-staging/1.wav").existsAsFile());
    }

    const testing::DiskWithoutLocks noLocks;
    const auto next = CutShortMove::renderInto (move.later, out, 0);
    EXPECT_TRUE (next.warnings.joinIntoString ("\n").contains ("its move was finished")) << describe (next);
    EXPECT_EQ (snapshot (out).joinIntoString ("\n"), move.clean ("later").joinIntoString ("\n"));
}

// Finishing a move cut short set aside and then deleted a file the user had put at a name not
// yet moved, and undoing it did the same to a file at a finished name; a damaged or empty list
// was passed over for an old way of putting files back that left the folder mixed; and a link
// in the staging folder or the cue folder led the recovery outside. Whatever is not as the list
// expects keeps the folder as it is, delivers nothing over it and says what to do.
TEST (CueRenderTest, AMoveCutShortThatCantBeEndedSafelyIsKeptAsItIs)
{
    struct Case
    {
        const char* name;
        bool overEarlier;
        std::function<void (const juce::File& out, const juce::File& staging, const juce::File& outside)> change;
        const char* said;           // in the error, after the folder's path
    };

    const auto tilde = juce::String ("~1M1_");
    const auto userFile = [] (const juce::File& folder, const juce::String& name)
    {
        ASSERT_TRUE (juce::File (folder.getFullPathName() + "/" + name).replaceWithText ("the user's own"));
    };

    const std::vector<Case> cases = {
        { "a user's file at a name not yet moved", false, [&] (auto& out, auto&, auto&)
          { userFile (out, tilde + "Full Mix.wav"); }, "is not what was there when that render planned its moves" },
        { "a user's file at a finished name, a staged file missing", true, [&] (auto& out, auto& staging, auto&)
          {
              ASSERT_TRUE (staging.getChildFile ("4.wav").deleteFile());
              userFile (out, "STEMS/" + tilde + "01_Drums.wav");
          }, "is in the way of the earlier file it had set aside" },
        { "a damaged list", true, [&] (auto&, auto& staging, auto&)
          { ASSERT_TRUE (staging.getChildFile ("moves").replaceWithText ("[[")); }, "can't be read: it is damaged" },
        { "an old list over an earlier delivery", true, [&] (auto& out, auto&, auto&)
          { CutShortMove::rewriteListAsBefore (out); }, "may be a file of yours" },
        // Followed, the link would bring files from outside into the cue folder.
        { "the set-aside folder a link", true, [&] (auto&, auto& staging, auto& outside)
          {
              ASSERT_TRUE (staging.getChildFile ("4.wav").deleteFile());
              ASSERT_TRUE (staging.getChildFile ("previous").moveFileTo (outside));
              ASSERT_TRUE (outside.createSymbolicLink (staging.getChildFile ("previous"), false));
          }, "previous' is a link" },
        // Followed, the link would move files into another folder than the one the list names
        // and delete its earlier files.
        { "a sub-folder a link to a copy", true, [&] (auto& out, auto&, auto& outside)
          {
              // Joined literally: the framework reads a name starting with "~" as a home folder.
              ASSERT_TRUE (outside.createDirectory().wasOk());

              for (const auto& name : listFilesBelow (out.getChildFile ("STEMS")))
                  ASSERT_TRUE (juce::File (out.getFullPathName() + "/STEMS/" + name).copyFileTo (juce::File (outside.getFullPathName() + "/" + name)));

              ASSERT_TRUE (out.getChildFile ("STEMS").deleteRecursively());
              ASSERT_TRUE (outside.createSymbolicLink (out.getChildFile ("STEMS"), false));
          }, "STEMS' is no longer the folder" },
        // Renamed into a folder that was gone, every move failed, and the next render said so for ever.
        { "a sub-folder removed", true, [&] (auto& out, auto&, auto&)
          { ASSERT_TRUE (out.getChildFile ("STEMS").deleteRecursively()); }, "STEMS' that its files were going into is gone" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const CutShortMove move (true);
        const auto out = move.folder (c.name);
        const auto outside = move.folder (juce::String (c.name) + " outside");
        const auto staging = out.getChildFile (".bf-staging");
        move.killLaterRender (out, c.overEarlier);
        c.change (out, staging, outside);

        const auto inside = snapshot (out);
        const auto besides = outside.exists() ? snapshot (outside) : juce::StringArray();

        for (const bool nextFails : { true, false })
        {
            const auto next = move.renderInto (move.later, out, nextFails ? 0 : -1);
            EXPECT_FALSE (next.ok);
            EXPECT_TRUE (next.files.empty());
            EXPECT_FALSE (next.errors.isEmpty());
            EXPECT_TRUE (next.errors[0].startsWith ("The cue was not delivered: a render into '" + out.getFullPathName() + "' stopped while it moved")) << describe (next);
            EXPECT_TRUE (next.errors[0].contains (c.said)) << describe (next);
            EXPECT_TRUE (next.errors[0].contains ("render again")) << describe (next);

            EXPECT_EQ (snapshot (out), inside);
            EXPECT_EQ (outside.exists() ? snapshot (outside) : juce::StringArray(), besides);
        }
    }
}

// A new cue folder (or any folder the render made) was never named on the disk of the folder
// that holds it: after a power cut the whole new delivery could be gone. Every folder the render
// makes reaches the disk with the one that holds it, up to the folder that was there.
TEST (CueRenderTest, EveryFolderTheRenderMakesIsSyncedWithTheFolderThatHoldsIt)
{
    SmallCue cue;
    const auto root = cue.temp.file ("deliveries");
    ASSERT_TRUE (root.createDirectory().wasOk());
    auto request = cue.request();
    request.outputFolder = root.getChildFile ("1M1 new");

    std::mutex lock;
    std::set<std::pair<dev_t, ino_t>> synced;
    setFolderSyncObserver ([&] (const struct stat& folder)
                           {
                               const std::lock_guard<std::mutex> guard (lock);
                               synced.emplace (folder.st_dev, folder.st_ino);
                           });
    const auto report = render (request);
    setFolderSyncObserver ({});
    ASSERT_TRUE (report.ok) << describe (report);

    for (const auto& folder : { root, request.outputFolder, request.outputFolder.getChildFile ("STEMS") })
    {
        struct stat info {};
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (synced.count ({ info.st_dev, info.st_ino }), 1u) << folder.getFullPathName();
    }
}

// A leftover whose list the user had to wait for kept the render busy with no way to stop it;
// Cancel now stops the recovery between two moves, and leaves the folder as the next render can
// take it up: as it was, list and all.
TEST (CueRenderTest, CancelReachesTheRecoveryOfAMoveCutShort)
{
    const CutShortMove move (false);
    const auto out = move.folder ("cancelled");
    move.killLaterRender (out, true);
    const auto before = snapshot (out);

    auto request = move.later;
    request.outputFolder = out;
    const auto cancelled = render (request, [] { return true; });
    EXPECT_TRUE (cancelled.cancelled);
    EXPECT_FALSE (cancelled.ok);
    EXPECT_TRUE (cancelled.errors.isEmpty()) << describe (cancelled);
    EXPECT_EQ (snapshot (out), before);

    const auto next = CutShortMove::renderInto (move.later, out, 0);
    EXPECT_TRUE (next.warnings.joinIntoString ("\n").contains ("its move was finished")) << describe (next);
    EXPECT_EQ (snapshot (out).joinIntoString ("\n"), move.clean ("later").joinIntoString ("\n"));
}

// A render into a folder that a link below the output folder leads to, killed while it moved its
// files, was recovered by the next render through the link with no way to cancel it, and what the
// recovery did was never told. Cancel reaches it, and the report says what became of the move.
TEST (CueRenderTest, TheRecoveryInALinkedFolderCanBeCancelledAndIsTold)
{
    const CutShortMove move (false);
    const auto linked = move.folder ("linked");
    move.killLaterRender (linked, true);
    const auto before = snapshot (linked);

    const auto out = move.folder ("out");
    ASSERT_TRUE (out.createDirectory().wasOk() && linked.createSymbolicLink (out.getChildFile ("STEMS"), false));
    auto request = move.later;
    request.outputFolder = out;

    const auto cancelled = render (request, [] { return true; });
    EXPECT_TRUE (cancelled.cancelled);
    EXPECT_TRUE (cancelled.errors.isEmpty()) << describe (cancelled);
    EXPECT_EQ (snapshot (linked), before);

    const auto next = CutShortMove::renderInto (move.later, out, 0);
    EXPECT_TRUE (next.warnings.contains ("A render into '" + out.getChildFile ("STEMS").getFullPathName()
                                         + "' had stopped while it moved its files into place; its move was finished, so the folder holds that delivery whole."))
        << describe (next);
    EXPECT_EQ (snapshot (linked).joinIntoString ("\n"), move.clean ("later").joinIntoString ("\n"));
}

// A set-aside folder nested deeper than 64 levels was never removed, and nothing was said: the
// hidden folder stayed, and every later render finished the same move again. It goes, down to
// far deeper than any list reaches; deeper still, the render says so.
TEST (CueRenderTest, ADeeplyNestedSetAsideFolderIsRemovedOrSaid)
{
    // Anywhere in the staging folder: a tree there that could not be removed was left behind with no word.
    for (const auto* inside : { "previous", "held" })
    {
        for (const int depth : { 100, 300 })
        {
            SCOPED_TRACE (juce::String (inside) + " " + juce::String (depth));
            const CutShortMove move (false);
            const auto out = move.folder ("nested " + juce::String (inside) + " " + juce::String (depth));
            move.killLaterRender (out, true);
            auto deep = out.getChildFile (".bf-staging").getChildFile (inside);

            for (int level = 0; level < depth; ++level)
                deep = deep.getChildFile ("d");

            ASSERT_TRUE (deep.getChildFile ("x.txt").create().wasOk());

            const auto next = CutShortMove::renderInto (move.later, out, 0);
            EXPECT_TRUE (next.warnings.joinIntoString ("\n").contains ("its move was finished")) << describe (next);

            if (depth <= StagedMoves::maxRemovedDepth)
            {
                EXPECT_FALSE (out.getChildFile (".bf-staging").exists());
                EXPECT_EQ (snapshot (out).joinIntoString ("\n"), move.clean ("later").joinIntoString ("\n"));
            }
            else
            {
                EXPECT_TRUE (next.warnings.joinIntoString ("\n").contains ("'" + out.getChildFile (".bf-staging").getFullPathName()
                                                                          + "', left by a render that stopped, could not be removed: '"
                                                                          + out.getChildFile (".bf-staging").getChildFile (inside).getFullPathName()
                                                                          + "' could not be removed whole"))
                    << describe (next);

                // The list of moves goes only once no earlier file is left without it.
                EXPECT_EQ (out.getChildFile (".bf-staging/moves").existsAsFile(), juce::String (inside) == "previous");
            }
        }
    }
}

// A STEMS folder that is a link, to a folder on the same disk or on another one (a user who
// keeps the stems on a larger disk), failed every render, and only once the whole cue had been
// rendered. The cue is delivered through it whole, over an earlier delivery, and a render killed
// after any of its moves is finished by the next render, or undone when a file it still had to
// move is gone: both folders hold one whole delivery.
TEST (CueRenderTest, AStemsFolderLinkedElsewhereOrOnAnotherDiskIsDeliveredAndRecoveredWhole)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    // In a process of its own, which has the second disk.
    const auto deliverAndKill = []
    {
        testing::ChildChecks check;
        const CutShortMove move (false);
        const auto disk = move.cue.temp.file ("second disk");
        check.expect (testing::enterPrivateMounts() && testing::mountMemoryDisk (disk), "No second disk could be mounted.");
        int layouts = 0;

        for (const bool otherDisk : { false, true })
        {
            // Each render into a cue folder of its own, whose STEMS folder is a link.
            auto layout = [&]
            {
                const auto name = juce::String (otherDisk ? "other disk " : "same disk ") + juce::String (++layouts);
                const auto out = move.folder (name);
                const auto stems = (otherDisk ? disk : move.cue.temp.folder).getChildFile ("stems of " + name);
                (void) out.createDirectory();
                (void) stems.createDirectory();
                check.expect (stems.createSymbolicLink (out.getChildFile ("STEMS"), false), "No link could be made.");
                return out;
            };

            auto delivers = [&] (const RenderRequest& request, const juce::File& out)
            {
                const auto report = CutShortMove::renderInto (request, out);
                check.expect (report.ok && report.files.size() == 4, (otherDisk ? "other disk: " : "same disk: ") + describe (report));
            };

            auto expectWhole = [&] (const juce::File& out, const juce::StringArray& whole, const juce::String& what)
            {
                const auto found = snapshot (out);
                check.expect (found == whole, what + ", " + (otherDisk ? "other disk" : "same disk") + ":\n" + found.joinIntoString ("\n")
                                                  + "\nexpected:\n" + whole.joinIntoString ("\n"));
            };

            const auto earlierOut = layout();
            delivers (move.earlier, earlierOut);
            const auto earlier = snapshot (earlierOut);
            const auto laterOut = layout();
            delivers (move.later, laterOut);
            const auto later = snapshot (laterOut);

            const auto over = layout();
            delivers (move.earlier, over);
            delivers (move.later, over);
            expectWhole (over, later, "over an earlier delivery");
            check.expect (over.getChildFile ("STEMS").isSymbolicLink(), "The link was replaced.");

            for (int killedAfter = 1; killedAfter <= 4; ++killedAfter)
            {
                for (const bool loseAFile : { false, true })
                {
                    if (loseAFile && killedAfter == 4)
                        continue;

                    const auto out = layout();
                    delivers (move.earlier, out);
                    check.expect (CutShortMove::renderKilledAfter (move.later, out, killedAfter), "The render was not killed.");

                    // The stems waited on their own disk, beside the folder they go to.
                    const auto list = juce::JSON::parse (out.getChildFile (".bf-staging/moves"));
                    const auto* rooms = list["rooms"].getArray();
                    const auto* moves = list["moves"].getArray();
                    check.expect (rooms != nullptr && moves != nullptr && moves->size() == 4, "No list of moves was left.");
                    check.expect (rooms != nullptr && rooms->size() == (otherDisk ? 2 : 1), "Staged in " + juce::String (list["rooms"].size()) + " folders.");

                    // The next file still to move, wherever it waits, goes.
                    if (loseAFile && rooms != nullptr && moves != nullptr && killedAfter < moves->size())
                    {
                        const auto& next = moves->getReference (killedAfter);
                        const auto& room = (*rooms)[(int) next["room"]];
                        const auto folder = room.hasProperty ("in") ? list["folders"][(int) room["in"]]["path"].toString() + "/" + room["name"].toString()
                                                                    : out.getChildFile (".bf-staging").getFullPathName();
                        const auto staged = juce::File (folder).getChildFile (next["staged"].toString());
                        check.expect (staged.deleteFile(), "No staged file to lose at " + staged.getFullPathName());
                    }

                    // The next render brings the move to an end before it finds no room for itself
                    // (killed after its last move, it had only its folders left to remove).
                    const auto next = CutShortMove::renderInto (move.later, out, 0);
                    const auto said = loseAFile ? "its move was undone" : killedAfter == 4 ? "had moved every file into place" : "its move was finished";
                    check.expect (! next.ok && next.warnings.joinIntoString ("\n").contains (said), describe (next));
                    expectWhole (out, loseAFile ? earlier : later, "killed after move " + juce::String (killedAfter) + (loseAFile ? ", a file lost" : ""));
                }
            }
        }

        check.end();
    };

    EXPECT_EXIT (deliverAndKill(), ::testing::ExitedWithCode (0), "");
}

// A render killed while it moved its files into place, and the next render into the same folder
// by another path: the folder renamed since (as a disk that comes back under another mount point
// gives it another path), or reached through a link where the killed render took its own path, or
// the other way round. The recovery looked for its folders at the paths it had recorded, found
// nothing, took the move for one that had never begun, and deleted the earlier files it had set
// aside. Killed before each step of the moves and after the last, the next render finishes the
// move whole, or finds it never begun, whatever path leads to the folder now.
TEST (CueRenderTest, AMoveCutShortIsEndedWholeWhicheverPathLeadsToTheFolder)
{
    enum class Way
    {
        renamed,
        throughALinkThenItsOwnPath,
        itsOwnPathThenThroughALink
    };

    // The moves of a render of the 4 files over an earlier delivery: each earlier file set
    // aside, then the new one moved in.
    constexpr int steps = 8;

    for (const auto way : { Way::renamed, Way::throughALinkThenItsOwnPath, Way::itsOwnPathThenThroughALink })
    {
        for (int killedBefore = 1; killedBefore <= steps + 1; ++killedBefore)
        {
            const auto what = juce::String (way == Way::renamed ? "renamed" : way == Way::throughALinkThenItsOwnPath ? "link, then own path" : "own path, then link")
                            + ", killed before step " + juce::String (killedBefore);
            SCOPED_TRACE (what);
            const CutShortMove move (false);
            const auto real = move.folder (what);
            const auto link = move.folder (what + " link");
            ASSERT_TRUE (real.createDirectory().wasOk() && real.createSymbolicLink (link, false));
            const auto killedIn = way == Way::throughALinkThenItsOwnPath ? link : real;
            ASSERT_TRUE (CutShortMove::renderInto (move.earlier, killedIn).ok);

            EXPECT_EXIT (
                {
                    int moves = 0;
                    DiskForMoves disk;
                    disk.beforeMove = [&] (int, const char* to)
                    {
                        if (juce::String (to).startsWith ("Proj_") && ++moves == killedBefore)
                            ::kill (::getpid(), SIGKILL);
                    };

                    setDiskForMoves (disk);
                    (void) CutShortMove::renderInto (move.later, killedIn, -1, [] (int moved)
                                                     {
                                                         if (moved == 4)
                                                             ::kill (::getpid(), SIGKILL);
                                                     });
                    std::_Exit (0);
                },
                ::testing::KilledBySignal (SIGKILL), "");

            auto next = way == Way::throughALinkThenItsOwnPath ? real : link;

            if (way == Way::renamed)
            {
                next = move.folder (what + " renamed");
                ASSERT_TRUE (real.moveFileTo (next));
            }

            const auto report = CutShortMove::renderInto (move.later, next, 0);
            const auto said = killedBefore == 1 ? "" : killedBefore > steps ? "had moved every file into place" : "its move was finished";
            EXPECT_TRUE (report.errors.joinIntoString ("\n").contains ("for lack of room")) << describe (report);
            EXPECT_TRUE (report.warnings.joinIntoString ("\n").contains (said)) << describe (report);
            EXPECT_EQ (snapshot (next).joinIntoString ("\n"), move.clean (killedBefore == 1 ? "earlier" : "later").joinIntoString ("\n"));
        }
    }
}

// A STEMS folder on another disk, away when the next render came: the recovery saw nothing begun,
// threw the list of moves away and removed its staging folder, and once the disk was back the cue
// folder held the old mix beside new stems, and every later render was refused. While the disk is
// away, everything is kept and the render says which folder to bring back; once it is back, the
// move is finished whole.
TEST (CueRenderTest, AMoveCutShortIsKeptWhileTheDiskOfAFolderIsAwayAndFinishedOnceItIsBack)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    // In a process of its own, which has the second disk.
    const auto run = []
    {
        testing::ChildChecks check;
        const CutShortMove move (false);
        const auto held = move.cue.temp.file ("second disk");
        const auto disk = move.cue.temp.file ("disk");
        check.expect (testing::enterPrivateMounts() && testing::mountMemoryDisk (held) && testing::bindMount (held, disk), "No second disk could be mounted.");

        for (const int killedAfter : { 1, 2 })
        {
            const auto what = "killed after move " + juce::String (killedAfter) + ": ";
            const auto out = move.folder ("away " + juce::String (killedAfter));
            const auto stems = disk.getChildFile ("stems " + juce::String (killedAfter));
            check.expect (out.createDirectory().wasOk() && stems.createDirectory().wasOk() && stems.createSymbolicLink (out.getChildFile ("STEMS"), false),
                          what + "no link");
            check.expect (CutShortMove::renderInto (move.earlier, out).ok, what + "the earlier render failed");
            check.expect (CutShortMove::renderKilledAfter (move.later, out, killedAfter), what + "the render was not killed");

            // The disk away: the folder is kept as it is, and the render says what to bring back.
            check.expect (testing::unmount (disk), what + "the disk could not be taken away");
            const auto before = snapshot (out);
            const auto away = CutShortMove::renderInto (move.later, out);
            check.expect (! away.ok && away.files.empty() && away.errors.joinIntoString ("\n").contains ("Bring back '" + stems.getFullPathName() + "'"),
                          what + "with the disk away: " + describe (away));
            check.expect (snapshot (out) == before, what + "the folder changed while the disk was away");

            // Back: the move is finished, and both folders hold the later delivery whole.
            check.expect (testing::bindMount (held, disk), what + "the disk could not be brought back");
            const auto back = CutShortMove::renderInto (move.later, out, 0);
            check.expect (back.warnings.joinIntoString ("\n").contains ("its move was finished"), what + "with the disk back: " + describe (back));
            check.expect (snapshot (out) == move.clean ("later"), what + "not whole:\n" + snapshot (out).joinIntoString ("\n"));
        }

        // Killed while it made its staging folder on that disk, before it wrote its list: nothing
        // was moved, and with the disk away the staging folder there can't be removed with the
        // one in the output folder; back, both go.
        {
            const auto out = move.folder ("away while staging");
            const auto stems = disk.getChildFile ("stems while staging");
            check.expect (out.createDirectory().wasOk() && stems.createDirectory().wasOk() && stems.createSymbolicLink (out.getChildFile ("STEMS"), false),
                          "no link");
            check.expect (CutShortMove::renderInto (move.earlier, out).ok, "the earlier render failed");
            const auto earlier = snapshot (out);
            const auto child = ::fork();

            if (child == 0)
            {
                testing::killAtTheSecondStagingFolder();
                (void) CutShortMove::renderInto (move.later, out);
                std::_Exit (0);
            }

            int status = 0;
            check.expect (::waitpid (child, &status, 0) == child && WIFSIGNALED (status), "the render was not killed while it made its staging folders");
            check.expect (testing::unmount (disk), "the disk could not be taken away");
            const auto away = CutShortMove::renderInto (move.later, out);
            check.expect (! away.ok && away.errors.joinIntoString ("\n").contains ("it stopped before it moved any file")
                              && away.errors.joinIntoString ("\n").contains ("Bring back '" + stems.getFullPathName() + "'"),
                          "while staging, with the disk away: " + describe (away));

            check.expect (testing::bindMount (held, disk), "the disk could not be brought back");
            const auto back = CutShortMove::renderInto (move.later, out, 0);
            check.expect (back.warnings.isEmpty() && snapshot (out) == earlier, "while staging, with the disk back: " + describe (back) + "\n" + snapshot (out).joinIntoString ("\n"));
        }

        check.end();
    };

    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

// A project moved to another disk after a render was killed while it moved its files into place,
// its STEMS link still leading to a folder on the first: every move between the staging folder,
// now on the second disk, and that folder failed with "Invalid cross-device link", and every render
// said the next one would take it up. Such a move is made as mv makes it (copied, put on the disk,
// the source removed), so the recovery ends the move whole by itself, finished or, with a staged
// file lost, undone.
TEST (CueRenderTest, AMoveCutShortInAProjectMovedToAnotherDiskIsEndedWhole)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    const auto run = []
    {
        testing::ChildChecks check;
        const CutShortMove move (false);
        const auto first = move.cue.temp.file ("first disk"), second = move.cue.temp.file ("second disk");
        check.expect (testing::enterPrivateMounts() && testing::mountMemoryDisk (first) && testing::mountMemoryDisk (second), "No disks could be mounted.");

        for (const bool lost : { false, true })
        {
            const auto what = juce::String (lost ? "a staged file lost: " : "");
            const auto name = juce::String (lost ? "lost" : "whole");
            const auto out = first.getChildFile ("project " + name + "/Cue1"), stems = first.getChildFile ("stems " + name);
            const auto moved = second.getChildFile ("project " + name);
            check.expect (out.createDirectory().wasOk() && stems.createDirectory().wasOk() && stems.createSymbolicLink (out.getChildFile ("STEMS"), false), what + "no link");
            check.expect (CutShortMove::renderInto (move.earlier, out).ok, what + "the earlier render failed");
            check.expect (CutShortMove::renderKilledAfter (move.later, out, 2), what + "the render was not killed");

            if (lost)
                check.expect (move.lastStagedFile (out).deleteFile(), what + "no staged file to lose");

            // The project moved as mv moves it between disks: copied whole, then removed.
            juce::String copyError;
            check.expect (copyAsItIs (out.getParentDirectory(), moved, copyError) && out.getParentDirectory().deleteRecursively(), what + "the project could not be moved");

            const auto movedOut = moved.getChildFile ("Cue1");
            const auto next = CutShortMove::renderInto (move.later, movedOut);
            const auto warnings = next.warnings.joinIntoString ("\n");
            check.expect (next.ok && warnings.contains (lost ? "its move was undone" : "its move was finished"), what + describe (next));
            check.expect (snapshot (movedOut) == move.clean ("later"), what + "not whole:\n" + snapshot (movedOut).joinIntoString ("\n"));
            check.expect (! movedOut.getChildFile (".bf-staging").exists() && ! stems.getChildFile (".bf-moving").exists(), what + "something of the move was left");
        }

        check.end();
    };

    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

// A render into a STEMS folder on another disk, killed while it moved its files into place; the
// folder then copied with everything in it and the link led to the copy. The copy's staging folder
// carries the same mark, and was taken for the render's own: the moves were finished inside the
// copy, and once the link led back the real folder held new files beside earlier ones, refused by
// every render. A copy of a staging folder is not the folder: until the link leads back nothing
// is moved, and then the real one is ended whole.
TEST (CueRenderTest, AMoveCutShortIsNeverEndedInACopyOfTheStemsFolderItWentTo)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    const auto run = []
    {
        testing::ChildChecks check;
        const CutShortMove move (false);
        const auto disk = move.cue.temp.file ("second disk");
        check.expect (testing::enterPrivateMounts() && testing::mountMemoryDisk (disk), "No second disk could be mounted.");

        const auto out = move.folder ("copied");
        const auto stems = disk.getChildFile ("STEMS");
        const auto copy = disk.getChildFile ("STEMS copy");
        check.expect (out.createDirectory().wasOk() && stems.createDirectory().wasOk() && pointStemsAt (out, stems), "no link");
        check.expect (CutShortMove::renderInto (move.earlier, out).ok, "the earlier render failed");
        check.expect (CutShortMove::renderKilledAfter (move.later, out, 2), "the render was not killed");

        juce::String copyError;
        check.expect (copyAsItIs (stems, copy, copyError) && pointStemsAt (out, copy), "the folder could not be copied");

        const auto inOut = snapshot (out), inStems = snapshot (stems), inCopy = snapshot (copy);
        const auto intoCopy = CutShortMove::renderInto (move.later, out);
        const auto said = intoCopy.errors.joinIntoString ("\n");
        check.expect (! intoCopy.ok && said.contains ("Bring back '" + stems.getFullPathName() + "'"), "into the copy: " + describe (intoCopy));
        check.expect (snapshot (out) == inOut && snapshot (stems) == inStems && snapshot (copy) == inCopy, "something was moved while the link led to the copy");

        // Led back: the move is ended whole in the real folder.
        check.expect (pointStemsAt (out, stems), "the link could not be led back");
        const auto back = CutShortMove::renderInto (move.later, out);
        check.expect (back.ok && back.warnings.joinIntoString ("\n").contains ("its move was finished"), "led back: " + describe (back));
        check.expect (! stems.getChildFile (".bf-staging").exists(), "the staging folder is still on the second disk");
        check.expect (snapshot (out) == move.clean ("later"), "not whole:\n" + snapshot (out).joinIntoString ("\n"));
        check.end();
    };

    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

// A STEMS folder on another disk, pointed at a copy of itself (hidden files too) after a render
// was killed while it made its staging folders or while it cleaned up: the copy's staging folder
// went as the render's own, the one on the first disk was left for good, and every later render
// said that the next render into the cue folder would take it up, which never happened. Once the
// link leads back, the next render into the cue folder takes it up.
TEST (CueRenderTest, AStagingFolderOnADiskTheStemsLinkLeftIsTakenUpOnceItLeadsBack)
{
    if (! testing::canMountPrivately())
        GTEST_SKIP() << "This system gives no process mounts of its own, so the test can't make a second disk.";

    const auto run = []
    {
        testing::ChildChecks check;
        const CutShortMove move (false);
        const auto disk = move.cue.temp.file ("second disk");
        check.expect (testing::enterPrivateMounts() && testing::mountMemoryDisk (disk), "No second disk could be mounted.");

        for (const bool whileStaging : { true, false })
        {
            const auto what = juce::String (whileStaging ? "killed while staging" : "killed while cleaning up") + ": ";
            const auto out = move.folder (whileStaging ? "staging" : "cleaning up");
            const auto stems = disk.getChildFile (out.getFileName());
            const auto copy = disk.getChildFile (out.getFileName() + " copy");
            check.expect (out.createDirectory().wasOk() && stems.createDirectory().wasOk() && pointStemsAt (out, stems), what + "no link");
            check.expect (CutShortMove::renderInto (move.earlier, out).ok, what + "the earlier render failed");
            const auto child = ::fork();

            if (child == 0)
            {
                int syncs = 0;
                bool moved = false;

                if (whileStaging)
                    testing::killAtTheSecondStagingFolder();

                // The second sync on that disk once every file is in place: its staging folder's, emptied.
                const auto diskDevice = testing::deviceOf (disk);
                setFolderSyncObserver ([&] (const struct stat& folder) { if (moved && folder.st_dev == diskDevice && ++syncs == 2) ::kill (::getpid(), SIGKILL); });
                (void) CutShortMove::renderInto (move.later, out, -1, [&] (int count) { moved = count == 4; });
                std::_Exit (0);
            }

            int status = 0;
            check.expect (::waitpid (child, &status, 0) == child && WIFSIGNALED (status), what + "the render was not killed");
            check.expect (stems.getChildFile (".bf-staging/.brackenfold-staging").existsAsFile(), what + "no staging folder was left on the disk");

            juce::String copyError;
            check.expect (copyAsItIs (stems, copy, copyError) && pointStemsAt (out, copy), what + "the folder could not be copied");

            // Into the copy: whatever that says, it promises no render that never comes. Killed in
            // its clean-up, the render had its list of moves, whose staging folder on the disk is the
            // one it made, never the copy's: the link is to be led back first.
            const auto intoCopy = CutShortMove::renderInto (move.later, out);
            check.expect (whileStaging ? intoCopy.ok && ! intoCopy.warnings.joinIntoString ("\n").contains ("takes it up")
                                       : ! intoCopy.ok && intoCopy.errors.joinIntoString ("\n").contains ("Bring back '" + stems.getFullPathName() + "'"),
                          what + "into the copy: " + describe (intoCopy));
            check.expect (stems.getChildFile (".bf-staging").isDirectory(), what + "the staging folder on the first disk went with the copy's");

            // The link leads back: the staging folder left there goes, and the delivery is whole.
            check.expect (pointStemsAt (out, stems), what + "the link could not be led back");
            const auto back = CutShortMove::renderInto (move.later, out);
            check.expect (back.ok && back.warnings.joinIntoString ("\n").contains (whileStaging ? "held no earlier file and was removed" : "had moved every file into place"),
                          what + "led back: " + describe (back));
            check.expect (! stems.getChildFile (".bf-staging").exists(), what + "the staging folder is still on the first disk");
            check.expect (snapshot (out) == move.clean ("later"), what + "not whole:\n" + snapshot (out).joinIntoString ("\n"));
        }

        check.end();
    };

    EXPECT_EXIT (run(), ::testing::ExitedWithCode (0), "");
}

// A track rewritten on disk between the summing and the writing pass gave stems that no longer
// add up to the mix: the check failed naming no file, leaving the user nothing to look at.
TEST (CueRenderTest, AFailedCheckNamesTheTracksThatChangedWhileTheCueWasRendered)
{
    struct Case
    {
        const char* name;
        int frames;             // of the rewritten track; the cue's tracks have 9600
        double headTrimSeconds; // a head cut keeps the mix whole, so the check sees the change;
                                // without one the stems and the mix come from the same reads
        const char* error;      // how the error starts
    };

    const Case cases[] = {
        { "the same size", 9600, 0.01, "Reconstruction check failed: Residual peak " },
        { "a longer file", 12000, 0.01, "Reconstruction check failed: Residual peak " },
        { "the same size, the mix in windows", 9600, 0.0, "The levels were measured on audio that is no longer there." },
        { "a longer file, the mix in windows", 12000, 0.0, "The levels were measured on audio that is no longer there." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SmallCue cue;
        auto request = cue.request();
        request.headTrimSeconds = c.headTrimSeconds;
        bool rewritten = false;

        // Once the stems are being written, the violins come back louder.
        const auto report = render (
            request,
            {},
            [&] (double, const juce::String& text, RenderJob::Phase)
            {
                if (text == "Writing Drums..." && ! rewritten)
                    rewritten = writeTone (cue.strings1, 2, c.frames, rate, 440.0, 0.6).existsAsFile();
            },
            0);

        ASSERT_TRUE (rewritten);
        EXPECT_FALSE (report.ok);
        EXPECT_TRUE (report.files.empty());
        ASSERT_EQ (report.errors.size(), 1) << describe (report);
        EXPECT_TRUE (report.errors[0].startsWith (c.error)) << report.errors[0];
        EXPECT_TRUE (report.errors[0].endsWith (" These tracks changed on disk while the cue was rendered: violins.wav.")) << report.errors[0];
    }
}

// A cancel waited for the end of a long read or encode: they took no cancel check.
TEST (CueRenderTest, CancelStopsALongReadAndALongEncodeInTheMiddle)
{
    TemporaryFolder temp;
    const int frames = 1500000;    // many blocks of every operation
    auto sine = [] (int ch, int i) { return (float) (0.5 * std::sin (0.01 * i + 0.3 * ch)); };
    const auto clean = writeTrack (temp.file ("in/music.wav"), 2, frames, rate, sine);

    // A sample that is not a number near the end: a read that gets there fails on it.
    const auto damaged = writeTrack (temp.file ("in/damaged.wav"), 2, frames, rate, [&] (int ch, int i)
                                     { return i == frames - 100 ? std::numeric_limits<float>::quiet_NaN() : sine (ch, i); });

    const auto preset = makeRenderPreset ({ "Music" });

    {
        SCOPED_TRACE ("read");
        const auto out = temp.file ("out-read");
        int pollsSinceSumming = -1;

        // Poll 1 is the check before the track; the read polls from poll 2 on.
        const auto report = render (
            makeRequest (preset, out, { { damaged } }),
            [&] { return pollsSinceSumming >= 0 && ++pollsSinceSumming >= 5; },
            [&] (double, const juce::String& text, RenderJob::Phase) { pollsSinceSumming = text == "Summing Music..." ? 0 : pollsSinceSumming; },
            0);

        EXPECT_TRUE (report.cancelled);
        EXPECT_EQ (pollsSinceSumming, 5);
        EXPECT_TRUE (report.errors.isEmpty()) << describe (report);    // the read stopped long before the bad sample
        EXPECT_TRUE (listFilesBelow (out).isEmpty());
    }

    {
        SCOPED_TRACE ("encode");
        const auto out = temp.file ("out-encode");
        int pollsWhileEncoding = 0;

        auto encoding = [&]
        {
            for (const auto& path : listFilesBelow (out))
                if (path.contains ("_temp"))
                    return true;

            return false;
        };

        // Yes at the second poll of the stem's encode: one of its blocks is written.
        const auto report = render (
            makeRequest (preset, out, { { clean } }),
            [&] { return encoding() && ++pollsWhileEncoding >= 2; },
            {},
            0);

        EXPECT_TRUE (report.cancelled);
        EXPECT_EQ (pollsWhileEncoding, 2);
        EXPECT_TRUE (report.errors.isEmpty()) << describe (report);
        EXPECT_TRUE (report.files.empty());
        EXPECT_TRUE (listFilesBelow (out).isEmpty()) << listFilesBelow (out).joinIntoString (", ");
    }
}


// On a disk that can neither rename only to a free name nor give a file a second name (exFAT or
// NTFS through FUSE), every cue was refused before it was rendered. A delivery over an earlier
// one is now whole and leaves no staging folder; a disk where not even a name reserved first can
// be moved onto is still refused before anything is written.
TEST (CueRenderTest, ADiskWithoutSafeRenamesTakesADeliveryOverAnEarlierOne)
{
    const CutShortMove move (false);
    const auto delivered = move.clean ("later");
    const auto out = move.folder ("over earlier");

    {
        const MovesWithoutSafeRenames disk;
        const auto earlier = CutShortMove::renderInto (move.earlier, out);
        ASSERT_TRUE (earlier.ok) << describe (earlier);
        const auto later = CutShortMove::renderInto (move.later, out);
        EXPECT_TRUE (later.ok) << describe (later);
    }

    EXPECT_EQ (snapshot (out).joinIntoString ("\n"), delivered.joinIntoString ("\n"));

    DiskForMoves simulated;
    simulated.renameOverReservation = EEXIST;
    const MovesWithoutSafeRenames disk (simulated);
    const auto refused = CutShortMove::renderInto (move.earlier, out);

    EXPECT_FALSE (refused.ok);
    ASSERT_EQ (refused.errors.size(), 1) << describe (refused);
    EXPECT_EQ (refused.errors[0], "The cue was not written: the disk of '" + out.getFullPathName() + "' can't move a file into place without the risk "
                                  "of replacing another one put there meanwhile (it can neither rename a file only to a free name, nor give a file a "
                                  "second name, nor rename a file over a file made in its place). Choose an output folder on another disk, or "
                                  "mount this one so that a rename can replace a file.");
    EXPECT_EQ (snapshot (out).joinIntoString ("\n"), delivered.joinIntoString ("\n"));
}

// A cue refused before it wrote anything left the empty folders the render had made for it.
TEST (CueRenderTest, ARefusedCueLeavesNoFolderItCreated)
{
    TemporaryFolder temp;
    const auto preset = makeRenderPreset ({ "Music" });
    const auto clean = writeTone (temp.file ("in/music.wav"), 2, 4800, rate, 220.0, 0.5);
    const auto damaged = writeTrack (temp.file ("in/damaged.wav"), 2, 4800, rate, [] (int, int i)
                                     { return i == 100 ? std::numeric_limits<float>::quiet_NaN() : 0.1f; });

    // Long enough that the stem's path is refused as too long, once its STEMS folder is made.
    const auto longFolder = "long/" + juce::String::repeatedString ("x", 220 - temp.file ("long/").getFullPathName().length());

    struct Case
    {
        const char* name;
        juce::String folder;        // the cue's output folder, below the temporary folder
        juce::String existing;      // made before the render (empty: none)
        juce::File track;
        const char* error;          // the start of the refusal
    };

    const Case cases[] = {
        { "a sample that is not a number", "new/Cue1", {}, damaged, "Music: damaged.wav: " },
        { "the same, into a folder that was there", "there/Cue1", "there/Cue1", damaged, "Music: damaged.wav: " },
        { "a path refused after its STEMS folder was made", longFolder, {}, clean, "2 generated paths are too long; the longest: " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.existing.isNotEmpty())
        {
            ASSERT_TRUE (temp.file (c.existing).createDirectory().wasOk());
        }

        const auto out = temp.file (c.folder);
        const auto report = render (makeRequest (preset, out, { { c.track } }));

        EXPECT_FALSE (report.ok);
        ASSERT_EQ (report.errors.size(), 1) << describe (report);
        EXPECT_TRUE (report.errors[0].startsWith (c.error)) << report.errors[0];
        EXPECT_TRUE (report.files.empty());

        // Only what existed before stays, and it is left as it was.
        const auto topFolder = temp.file (c.folder.upToFirstOccurrenceOf ("/", false, false));

        if (c.existing.isEmpty())
            EXPECT_FALSE (topFolder.exists());
        else
        {
            EXPECT_TRUE (out.isDirectory());
            EXPECT_EQ (TemporaryFolder::listing (out), juce::StringArray());
        }
    }
}

// A render killed while it wrote a cue left its staged audio hidden in the cue's folder, and
// every later render delivered beside it: the folder sent to the publisher grew with each crash.
TEST (CueRenderTest, ARenderKilledWhileStagingLeavesNothingBehindTheNextRender)
{
    SmallCue cue;
    const auto out = cue.temp.file ("out");
    const auto elsewhere = cue.temp.file ("elsewhere");
    juce::String error;

    // Not ours, though named like our folder and mark.
    ASSERT_TRUE (out.getChildFile (".bf-staging").createDirectory().wasOk());
    cue.temp.make ("out/.bf-staging/1.wav", "someone's audio");
    cue.temp.make (juce::String ("out/.bf-staging/") + CueStaging::markName, "someone's notes");

    // A render killed while it stages files, here and in another folder.
    EXPECT_EXIT (
        {
            std::vector<std::unique_ptr<CueStaging>> stagings;

            for (const auto& folder : { out, elsewhere })
            {
                stagings.push_back (std::make_unique<CueStaging> (folder));

                for (const auto* name : { "a.wav", "STEMS/b.wav" })
                    (void) stagings.back()->stage (folder.getChildFile (name), error).replaceWithText ("staged");
            }

            ::kill (::getpid(), SIGKILL);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    const auto leftover = out.getChildFile (".bf-staging2");
    ASSERT_EQ (listFilesBelow (leftover), juce::StringArray ({ CueStaging::markName, "1.wav", "2.wav" }));

    // A link to the other folder's leftover is never followed.
    const auto link = out.getChildFile (".shortcut");
    ASSERT_TRUE (elsewhere.getChildFile (".bf-staging").createSymbolicLink (link, false));

    // A render still running beside this one holds its staging folder.
    CueStaging running (out);
    ASSERT_TRUE (running.stage (out.getChildFile ("other.wav"), error).replaceWithText ("staged")) << error;
    const auto runningFolder = running.getFolder (error);

    const auto report = render (cue.request());
    ASSERT_TRUE (report.ok) << describe (report);

    // What it had written goes, and the user learns that what it delivered before it stopped stands.
    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (report.warnings.joinIntoString ("\n").contains ("had stopped before it moved the files of a cue into place; what it had written for that cue "
                                                                 "was removed, and what it had delivered before it stopped stands."))
        << describe (report);
    EXPECT_EQ (out.getChildFile (".bf-staging/1.wav").loadFileAsString(), "someone's audio");
    EXPECT_EQ (listFilesBelow (elsewhere), juce::StringArray (juce::String (".bf-staging/") + CueStaging::markName, ".bf-staging/1.wav", ".bf-staging/2.wav"));
    EXPECT_EQ (listFilesBelow (runningFolder).size(), 2);
    EXPECT_TRUE (link.isSymbolicLink());

    // Apart from them, the folder holds exactly the delivery.
    running.discard();
    ASSERT_TRUE (link.deleteFile());
    juce::StringArray expected (juce::String (".bf-staging/") + CueStaging::markName, ".bf-staging/1.wav");

    for (const auto& f : report.files)
        expected.add (f.file.getRelativePathFrom (out));

    expected.sort (false);
    EXPECT_EQ (listFilesBelow (out), expected);
}

// A render killed between making its staging folder and naming its mark left the folder empty
// or holding only the unfinished mark; no later render took it away, and they staged beside it.
TEST (CueRenderTest, AStagingFolderKilledWhileBeingMadeIsRemovedByTheNextRender)
{
    SmallCue cue;
    const auto out = cue.temp.file ("out");
    juce::String error;

    // Our mark's text, as a render writes it.
    juce::String markText;
    {
        CueStaging staging (cue.temp.file ("scratch"));
        markText = staging.getFolder (error).getChildFile (CueStaging::markName).loadFileAsString();
    }
    ASSERT_TRUE (markText.isNotEmpty()) << error;

    const auto pendingMark = juce::String (CueStaging::markName) + ".new";
    struct Folder
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::String>> files;
        bool ours;
    };

    const std::vector<Folder> folders = {
        { ".bf-staging", {}, true },
        { ".bf-staging2", { { pendingMark, {} } }, true },
        { ".bf-staging3", { { pendingMark, markText.substring (0, 40) } }, true },
        { ".bf-staging4", { { pendingMark, markText } }, true },
        { ".bf-staging5", { { pendingMark, "someone's notes" } }, false },
        { ".bf-staging6", { { pendingMark, markText }, { "1.wav", "someone's audio" } }, false },
        { ".bf-staging-old", {}, false },
    };

    for (const auto& folder : folders)
    {
        ASSERT_TRUE (out.getChildFile (folder.name).createDirectory().wasOk());

        for (const auto& [name, text] : folder.files)
            ASSERT_TRUE (out.getChildFile (folder.name).getChildFile (name).replaceWithText (text, false, false, nullptr));
    }

    auto request = cue.request();
    request.outputFolder = out;
    const auto report = render (request);
    ASSERT_TRUE (report.ok) << describe (report);

    for (const auto& folder : folders)
        EXPECT_EQ (out.getChildFile (folder.name).isDirectory(), ! folder.ours) << folder.name;

    EXPECT_EQ (out.getChildFile (".bf-staging6/1.wav").loadFileAsString(), "someone's audio");
}

// Two renders of one cue into one folder at the same moment both said they had written every
// file, and the folder held the files of one of them, none numbered: one had replaced the
// other's. A render into a folder that another render (of this program or another) writes
// into is refused and writes nothing.
TEST (CueRenderTest, ARenderIntoAFolderAnotherRenderIsWritingIntoIsRefused)
{
    SmallCue cue;
    const auto request = cue.request();
    const auto out = request.outputFolder;
    const juce::StringArray busy ("Another render is writing into '" + out.getFullPathName() + "'; render again when it has finished.");

    auto deliveredFiles = [&out] (const CueReport& report)
    {
        juce::StringArray paths;

        for (const auto& f : report.files)
            paths.add (f.file.getRelativePathFrom (out));

        paths.sort (false);
        return paths;
    };

    // Started while the first one writes its files.
    CueReport second;
    bool started = false;
    const auto first = render (request, {}, [&] (double, const juce::String&, RenderJob::Phase phase)
                               {
                                   if (phase == RenderJob::Phase::writing && ! std::exchange (started, true))
                                       second = render (request);
                               });

    ASSERT_TRUE (started);
    ASSERT_TRUE (first.ok) << describe (first);
    EXPECT_FALSE (second.ok);
    EXPECT_EQ (second.errors, busy);
    EXPECT_TRUE (second.files.empty());
    EXPECT_EQ (listFilesBelow (out), deliveredFiles (first));

    // Another program's render holds the folder's lock.
    const int handle = ::open (out.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (handle, 0);
    ASSERT_EQ (::flock (handle, LOCK_EX | LOCK_NB), 0);
    const auto third = render (request);
    ::close (handle);

    EXPECT_FALSE (third.ok);
    EXPECT_EQ (third.errors, busy);
    EXPECT_EQ (listFilesBelow (out), deliveredFiles (first));

    // Once they have finished, the next render numbers its names beside theirs.
    const auto fourth = render (request);
    ASSERT_TRUE (fourth.ok) << describe (fourth);
    EXPECT_EQ (listFilesBelow (out).size(), 2 * first.files.size());
}

// A cue that fitted on the disk before it was staged failed part-way through once its staged
// files and the mixes held until measured filled it: the disk's room is known before anything
// is written.
TEST (CueRenderTest, ACueTheDiskHasNoRoomForIsRefusedBeforeAnythingIsWritten)
{
    SmallCue cue;
    const auto mixId = cue.preset.schema.addAlternativeMix ("Instrumental");
    ASSERT_TRUE (cue.preset.schema.setAlternativeMixMember (mixId, cue.preset.schema.stems[0].id, false));

    // Long enough that a mix held until measured weighs more than the disk's rounding up.
    const auto drums = writeTone (cue.temp.file ("in/long-kick.wav"), 2, 4 * 48000, rate, 60.0, 0.5);
    const auto bass = writeTone (cue.temp.file ("in/long-bass.wav"), 1, 4 * 48000, rate, 110.0, 0.4);

    struct Case
    {
        const char* name;
        std::function<void (ExportSettings&)> set;
        double headTrimSeconds;     // a cut keeps the mix whole
    };

    const Case cases[] = {
        { "a mix at its own target held on the disk until measured", [] (ExportSettings& s) { s.headroom.submixesReachTargetIndependently = true; }, 0.0 },
        { "FLAC and WAV at another rate", [] (ExportSettings& s)
          {
              s.headroom.submixesReachTargetIndependently = false;
              s.formats.front().codec = Codec::flac;
              s.formats.front().sampleFormat = SampleFormat::pcm16;
              s.formats.push_back ({});
              s.formats.back().sampleRate = 44100.0;
              s.formats.back().subFolder = "44k";
          }, 0.0 },
        { "AIFF with the head cut", [] (ExportSettings& s)
          {
              s.headroom.submixesReachTargetIndependently = false;
              s.formats.front().codec = Codec::aiff;
          }, 0.01 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto request = makeRequest (cue.preset, cue.temp.file (c.name).getChildFile ("Cue1"), { { drums }, { bass } });
        c.set (request.preset.exportSettings);
        request.headTrimSeconds = c.headTrimSeconds;

        const auto need = bytesNeededToStage (request);
        juce::Array<juce::File> asked;

        auto renderWithRoom = [&] (juce::int64 free)
        {
            CueRenderContext context (request, {}, {});
            context.freeSpace = [&asked, free] (const juce::File& folder) { asked.add (folder); return free; };
            return renderCue (context);
        };

        {
            const auto refused = renderWithRoom (need - 1);

            EXPECT_FALSE (refused.ok);
            ASSERT_EQ (refused.errors.size(), 1);
            EXPECT_TRUE (refused.files.empty());
            EXPECT_FALSE (cue.temp.file (c.name).exists());

            // Both figures, rounded so that they never read as if the cue had fitted.
            const auto message = refused.errors[0];
            const auto needed = message.fromFirstOccurrenceOf ("needs ", false, false).upToFirstOccurrenceOf (" MB; ", false, false);
            const auto free = message.fromFirstOccurrenceOf (" MB; ", false, false).upToFirstOccurrenceOf (" MB are free on the disk of '"
                                                                                                            + request.outputFolder.getFullPathName() + "'", false, false);
            ASSERT_TRUE (needed.containsOnly ("0123456789.") && free.containsOnly ("0123456789.")) << message;
            EXPECT_GE (needed.getDoubleValue() * 1048576.0, (double) need) << message;
            EXPECT_LE (free.getDoubleValue() * 1048576.0, (double) (need - 1)) << message;
            EXPECT_LT (free.getDoubleValue(), needed.getDoubleValue()) << message;
        }

        const auto delivered = renderWithRoom (need);
        ASSERT_TRUE (delivered.ok) << describe (delivered);
        ASSERT_EQ (asked.size(), 2);
        EXPECT_EQ (asked[1], request.outputFolder);

        // Everything on the disk at once fitted in what the cue said it needs: its files (a
        // FLAC file counts only what it surely takes), and a mix held until measured (its
        // samples as 64-bit numbers) in place of the mix's files where that takes more.
        juce::int64 onDisk = 0, mixFiles = 0;

        for (const auto& f : delivered.files)
        {
            if (f.file.hasFileExtension ("flac"))
                continue;

            onDisk += f.file.getSize();
            mixFiles += f.kind == WrittenFile::alternativeMixKind ? f.file.getSize() : 0;
        }

        if (request.preset.exportSettings.headroom.submixesReachTargetIndependently)
            onDisk += std::max<juce::int64> (0, 8 * request.numChannels * request.lengthInFrames - mixFiles);

        EXPECT_GE (need, onDisk);
    }
}

// A FLAC delivery was refused up front at the size of its samples uncompressed, on a disk that
// had room for it several times over. Only what is sure not to fit is refused.
TEST (CueRenderTest, AFlacCueThatFitsIsDeliveredOnADiskBelowItsUncompressedSize)
{
    SmallCue cue;
    auto request = cue.request();
    auto& format = request.preset.exportSettings.formats.front();
    format.codec = Codec::flac;
    format.sampleFormat = SampleFormat::pcm24;

    juce::int64 uncompressed = 0;

    for (const auto& plan : request.stems)
        if (! plan.tracks.empty())
            uncompressed += maxEncodedFileBytes (Codec::wav, SampleFormat::pcm24, request.numChannels, request.lengthInFrames);

    uncompressed += maxEncodedFileBytes (Codec::wav, SampleFormat::pcm24, request.numChannels, request.lengthInFrames);
    const auto free = uncompressed / 2;

    CueRenderContext context (request, {}, {});
    context.freeSpace = [free] (const juce::File&) { return free; };
    const auto report = renderCue (context);

    ASSERT_TRUE (report.ok) << describe (report);
    ASSERT_EQ (report.files.size(), 4u);
    juce::int64 written = 0;

    for (const auto& f : report.files)
        written += f.file.getSize();

    EXPECT_LT (written, free);
}

// The output folder removed while the cue was written gave "the disk may be full": the user
// looked for room on a disk that had plenty. The report says the folder is gone, and never
// names the hidden folder the files waited in; when that hidden folder alone went (a cleaner of
// hidden folders), the report said the output folder was gone: it says what went.
TEST (CueRenderTest, AnOutputFolderRemovedWhileTheCueIsWrittenIsSaidToBeGone)
{
    for (const bool stagingOnly : { false, true })
    {
        for (const char* when : { "Writing Drums", "Writing Bass" })
        {
            for (int workers : { 0, -1 })
            {
                SCOPED_TRACE (juce::String (stagingOnly ? "staging folder, " : "output folder, ") + when + (workers == 0 ? ", render thread only" : ", worker threads"));
                SmallCue cue;
                const auto request = cue.request();
                const auto out = request.outputFolder;
                const auto staging = out.getChildFile (".bf-staging");
                const auto report = render (request, {}, [&] (double, const juce::String& text, RenderJob::Phase)
                                            {
                                                if (text.startsWith (when))
                                                    (stagingOnly ? staging : out).deleteRecursively();
                                            }, workers);

                EXPECT_FALSE (report.ok);
                ASSERT_FALSE (report.errors.isEmpty());
                EXPECT_EQ (report.errors[0], stagingOnly ? "The hidden folder '" + staging.getFullPathName() + "', in which the cue's files waited until the whole cue "
                                                           "was written, was removed while the cue was written; render the cue again."
                                                         : "The folder '" + out.getFullPathName() + "' is gone: it was removed while the cue was written.");

                const auto said = report.errors.joinIntoString ("\n") + report.warnings.joinIntoString ("\n");
                EXPECT_FALSE (said.contains ("disk may be full")) << said;

                if (! stagingOnly)
                {
                    EXPECT_FALSE (said.contains (".bf-staging")) << said;
                }
            }
        }
    }
}

// Two format sub-folders that are links to one folder, each given a file of one name, and a STEMS
// folder linked to a folder of a long path: the cue was summed and partly written before the
// staging of a file found that the delivery could not take it. Every place the cue's files go,
// links resolved, is checked before anything is rendered, and the message names where the links
// lead.
TEST (CueRenderTest, APlaceALinkLeadsToThatCantTakeTheDeliveryIsSaidBeforeAnythingIsRendered)
{
    SmallCue cue;
    const auto stem = juce::String ("Proj_Cue1_01_Drums.wav");

    // Where the links lead, as the staging resolves it.
    const auto real = [] (const juce::File& folder)
    {
        char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);
        const auto path = juce::String::fromUTF8 (resolved != nullptr ? resolved : "");
        std::free (resolved);
        return path;
    };

    struct Case
    {
        const char* name;
        juce::String elsewhere;     // the folder the links lead to, below the temporary folder
        std::function<void (const juce::File& out, const juce::File& elsewhere, ExportSettings&)> set;
        std::function<juce::StringArray (const juce::File& out, const juce::String& elsewhere)> said;   // what the error holds
    };

    const Case cases[] = {
        { "two format folders that lead to one", "one folder",
          [] (const juce::File& out, const juce::File& elsewhere, ExportSettings& settings)
          {
              for (const auto* name : { "WAV A", "WAV B" })
                  ASSERT_TRUE (elsewhere.createSymbolicLink (out.getChildFile (name), false));

              settings.formats.front().subFolder = "WAV A";
              settings.formats.push_back (settings.formats.front());
              settings.formats.back().subFolder = "WAV B";
          },
          [&stem] (const juce::File& out, const juce::String& elsewhere)
          {
              return juce::StringArray { stem + ": '" + out.getChildFile ("WAV A/STEMS/" + stem).getFullPathName() + "' and '"
                                             + out.getChildFile ("WAV B/STEMS/" + stem).getFullPathName() + "' are one file",
                                         "lead to one folder, '" + elsewhere + "/STEMS'" };
          } },

        // The folder itself has room for a file, its stems' names don't.
        { "a STEMS folder whose real path is long", "long/" + juce::String::repeatedString ("x", 225 - cue.temp.file ("long/").getFullPathName().length()),
          [] (const juce::File& out, const juce::File& elsewhere, ExportSettings&)
          {
              ASSERT_TRUE (elsewhere.createSymbolicLink (out.getChildFile ("STEMS"), false));
          },
          [&stem] (const juce::File& out, const juce::String& elsewhere)
          {
              const auto over = (elsewhere + "/" + stem).length() - maxFullPathLength;
              return juce::StringArray { "The generated path is too long: " + elsewhere + "/" + stem,
                                         "(where '" + out.getChildFile ("STEMS/" + stem).getFullPathName() + "' leads). Shorten the path of the "
                                         "folder the link leads to by at least " + juce::String (over) + " characters." };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = cue.temp.file (juce::String (c.name) + "/Cue1");
        const auto elsewhere = cue.temp.file (c.elsewhere);
        ASSERT_TRUE (out.createDirectory().wasOk() && elsewhere.createDirectory().wasOk());

        auto request = cue.request();
        request.outputFolder = out;
        c.set (out, elsewhere, request.preset.exportSettings);
        const auto before = snapshot (out), beforeElsewhere = snapshot (elsewhere);

        std::set<RenderJob::Phase> phases;
        const auto report = render (request, {}, [&phases] (double, const juce::String&, RenderJob::Phase phase) { phases.insert (phase); });

        EXPECT_FALSE (report.ok);
        ASSERT_EQ (report.errors.size(), 1) << describe (report);

        for (const auto& part : c.said (out, real (elsewhere)))
            EXPECT_TRUE (report.errors[0].contains (part)) << part << "\n" << report.errors[0];

        // Nothing was summed, measured or written, and nothing is left where the links lead.
        EXPECT_EQ (phases, std::set<RenderJob::Phase> { RenderJob::Phase::finished });
        EXPECT_TRUE (report.files.empty());
        EXPECT_EQ (snapshot (out), before);
        EXPECT_EQ (snapshot (elsewhere), beforeElsewhere);
        EXPECT_FALSE (out.getChildFile (".bf-staging").exists());
    }
}

// A cue whose files fitted their paths but whose copies in the staging folder (a little longer)
// did not was refused only once it had been summed and partly written.
TEST (CueRenderTest, AStagedPathTooLongIsSaidBeforeAnythingIsRendered)
{
    SmallCue cue;
    auto& naming = cue.preset.exportSettings.naming;
    naming.stemTemplate = "{stemCode}";
    naming.mixTemplate = "{stemName}";
    auto request = cue.request();

    // "STEMS/DRM.wav" and "Full Mix.wav" fit; ".bf-staging/4.wav" does not.
    const auto base = cue.temp.folder.getFullPathName() + "/";
    request.outputFolder = juce::File (base + juce::String::repeatedString ("o", 225 - base.length()));
    ASSERT_TRUE (request.outputFolder.createDirectory().wasOk());

    std::set<RenderJob::Phase> phases;
    const auto report = render (request, {}, [&phases] (double, const juce::String&, RenderJob::Phase phase) { phases.insert (phase); });

    EXPECT_FALSE (report.ok);
    ASSERT_EQ (report.errors.size(), 1) << describe (report);
    EXPECT_TRUE (report.errors[0].startsWith ("The generated path is too long: ")) << report.errors[0];
    EXPECT_EQ (phases, std::set<RenderJob::Phase> { RenderJob::Phase::finished });
    EXPECT_EQ (listFilesBelow (request.outputFolder), juce::StringArray());
}

// What is checked before rendering are the names the render writes: two files of one name in one
// folder are told apart by the collision policy as they are written, and folders that lead to one
// take files whose names differ by the rate each is written at.
TEST (CueRenderTest, FilesTheRenderNamesApartAreDeliveredIntoOneFolder)
{
    SmallCue cue;

    struct Case
    {
        const char* name;
        bool linked;                    // the entries' sub-folders are links to one folder
        juce::StringArray delivered;    // what that folder holds
    };

    const Case cases[] = {
        { "two equal entries", false,
          { "Proj_Cue1_Full Mix-2.wav", "Proj_Cue1_Full Mix.wav", "STEMS/Proj_Cue1_01_Drums-2.wav", "STEMS/Proj_Cue1_01_Drums.wav" } },
        { "folders that lead to one, named by their rates", true,
          { "Proj_Cue1_Full Mix_44.1k.wav", "Proj_Cue1_Full Mix_48k.wav", "STEMS/Proj_Cue1_01_Drums_44.1k.wav", "STEMS/Proj_Cue1_01_Drums_48k.wav" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = cue.temp.file (juce::String (c.name) + "/Cue1");
        const auto one = c.linked ? cue.temp.file (juce::String (c.name) + "/one folder") : out;
        ASSERT_TRUE (out.createDirectory().wasOk() && one.createDirectory().wasOk());

        auto preset = cue.preset;
        auto& settings = preset.exportSettings;
        settings.formats.push_back (settings.formats.front());

        if (c.linked)
        {
            settings.naming.stemTemplate = "{project}_{cue}_{stemIndex}_{stemName}_{sampleRate}";
            settings.naming.mixTemplate = "{project}_{cue}_{stemName}_{sampleRate}";
            settings.formats.back().sampleRate = 44100.0;

            for (size_t e = 0; e < settings.formats.size(); ++e)
            {
                settings.formats[e].subFolder = e == 0 ? "A" : "B";
                ASSERT_TRUE (one.createSymbolicLink (out.getChildFile (settings.formats[e].subFolder), false));
            }
        }

        const auto report = render (makeRequest (preset, out, { { cue.drums } }));

        ASSERT_TRUE (report.ok) << describe (report);
        EXPECT_EQ (report.files.size(), 4u);
        EXPECT_EQ (listFilesBelow (one), c.delivered);
    }
}

namespace
{
    /** The moves of a render of CutShortMove's 4 files over an earlier delivery: each earlier
        file set aside, then the new one moved in. */
    constexpr int movesOverAnEarlierDelivery = 8;

    /** Where a render of "later" over an earlier delivery is killed: before that step of its
        moves (one past the last: after its last move, before it removed its staging folder), or,
        on a disk that moves a file over a name it reserved first (exFAT through FUSE), right after
        it reserved the name of that step: a power cut there leaves the reservation behind. */
    struct Kill
    {
        int step = 1;
        bool afterReserving = false;

        juce::String describe() const
        {
            return afterReserving ? "killed after it reserved the name of step " + juce::String (step) + " of its moves"
                 : step == 1 ? "killed after it wrote its list, before its first move"
                 : step > movesOverAnEarlierDelivery ? "killed after its last move"
                                                     : "killed before step " + juce::String (step) + " of its moves";
        }
    };

    /** Before every step and after the last; on an exFAT disk, after a name reserved too. */
    std::vector<Kill> killsOn (bool exfat)
    {
        std::vector<Kill> kills;

        for (int step = 1; step <= movesOverAnEarlierDelivery + 1; ++step)
            kills.push_back ({ step, false });

        if (exfat)
            kills.push_back ({ 2, true });

        return kills;
    }

    /** Renders "later" into the folder in a process of its own, killed there: true when it was. */
    bool renderKilled (const CutShortMove& move, const juce::File& folder, Kill kill)
    {
        const auto child = ::fork();

        if (child == 0)
        {
            int moves = 0;
            const auto killAtTheStep = [&] (int, const char* name)
            {
                if (juce::String (name).startsWith ("Proj_") && ++moves == kill.step)
                    ::kill (::getpid(), SIGKILL);
            };

            DiskForMoves disk;
            (kill.afterReserving ? disk.afterReserving : disk.beforeMove) = killAtTheStep;
            setDiskForMoves (disk);
            (void) CutShortMove::renderInto (move.later, folder, -1, [] (int moved)
                                             {
                                                 if (moved == 4)
                                                     ::kill (::getpid(), SIGKILL);
                                             });
            std::_Exit (0);
        }

        int status = 0;
        return child > 0 && ::waitpid (child, &status, 0) == child && WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;
    }

    /** What is wrong (empty: nothing) with the folder after the next render, which had no room
        for itself, over a render killed there: the move was brought to an end, the folder holds
        one delivery whole, the earlier or the later, and the report says which; killed before its
        first move, the folder holds the earlier one. */
    juce::String wrongRecovery (const CutShortMove& move, const juce::File& folder, const CueReport& next, Kill kill)
    {
        const auto killedBefore = kill.step;
        const auto found = snapshot (folder);
        const auto warnings = next.warnings.joinIntoString ("\n");
        const bool earlier = found == move.clean ("earlier");
        const bool later = found == move.clean ("later");
        juce::String wrong;

        if (! next.errors.joinIntoString ("\n").contains ("for lack of room"))
            wrong << "The next render did not get past the move cut short. ";

        if (killedBefore == 1)
        {
            if (! earlier)
                wrong << "The folder does not hold the earlier delivery whole. ";
        }
        else if (killedBefore > movesOverAnEarlierDelivery)
        {
            if (! later || ! (warnings.contains ("had moved every file into place") || warnings.contains ("its move was finished")))
                wrong << "The folder does not hold the later delivery whole, or the report does not say so. ";
        }
        else if (! (later && warnings.contains ("its move was finished")) && ! (earlier && warnings.contains ("its move was undone")))
        {
            wrong << (later || earlier ? "The report does not say what became of the move. " : "The folder holds no delivery whole. ");
        }

        return wrong.isEmpty() ? wrong : wrong + "\n" + describe (next) + "\nfound in '" + folder.getFullPathName() + "':\n" + found.joinIntoString ("\n") + "\n";
    }

    /** Runs the checks in a process of its own (the caller's death test) that has private mounts
        and an exFAT disk mounted at "drive" in the cue's folder, the clean deliveries made; ends
        it with the count of checks that failed, everything unmounted and removed. */
    void onAnExfatDisk (const std::function<void (testing::ChildChecks&, const CutShortMove&, testing::ExfatDisk&, const juce::File& drive)>& checks)
    {
        testing::ChildChecks check;
        testing::endWithParent();

        {
            const CutShortMove move (false);
            check.expect (testing::enterPrivateMounts(), "No mounts of its own.");
            testing::ExfatDisk disk (move.cue.temp.file ("exfat.img"));
            const auto drive = move.cue.temp.file ("drive");
            check.expect (disk.mount (drive), "The disk could not be mounted: " + disk.lastError());
            (void) move.clean ("earlier");
            (void) move.clean ("later");

            if (disk.isMounted())
                checks (check, move, disk, drive);
        }

        check.end();
    }

    /** Where the render that takes up a move cut short is killed in its turn: before that move of
        its recovery (counting every move, a new file back into its room too), or, once it has made
        one move fewer than that, as it puts the folder on the disk after them (so after its last,
        before it removed the staging folder); on an exFAT disk, right after it reserved the name of
        that move instead. */
    struct RecoveryKill
    {
        int move = 1;
        bool afterReserving = false;

        juce::String describe() const
        {
            return afterReserving ? "its recovery killed after it reserved the name of its move " + juce::String (move)
                                  : "its recovery killed before its move " + juce::String (move) + " or after its last";
        }
    };

    enum class Recovery
    {
        killed,
        ranThrough,     // it made fewer moves than the kill waited for
        failed
    };

    /** Renders "later" into the folder in a process of its own, with no room for itself, so that
        every move it makes is its recovery's, and kills it there. */
    Recovery recoveryKilled (const CutShortMove& move, const juce::File& folder, RecoveryKill kill)
    {
        const auto child = ::fork();

        if (child == 0)
        {
            struct stat output {};

            if (::stat (folder.getFullPathName().toRawUTF8(), &output) != 0)
                std::_Exit (2);

            // The recovery's moves are those made while the list is there (the render's own
            // staging folder, made once the leftover is gone, tries a move too).
            const auto list = folder.getChildFile (".bf-staging/moves").getFullPathName();
            const auto recovering = [&list]
            {
                struct stat info {};
                return ::lstat (list.toRawUTF8(), &info) == 0;
            };

            int moves = 0;
            DiskForMoves disk;
            disk.beforeMove = [&] (int, const char*)
            {
                if (recovering() && ++moves == kill.move && ! kill.afterReserving)
                    ::kill (::getpid(), SIGKILL);
            };

            if (kill.afterReserving)
                disk.afterReserving = [&] (int, const char*) { if (recovering() && moves == kill.move) ::kill (::getpid(), SIGKILL); };
            else
                setFolderSyncObserver ([&] (const struct stat& synced)
                                       {
                                           if (moves == kill.move - 1 && synced.st_dev == output.st_dev && synced.st_ino == output.st_ino && recovering())
                                               ::kill (::getpid(), SIGKILL);
                                       });

            setDiskForMoves (disk);
            (void) CutShortMove::renderInto (move.later, folder, 0);
            std::_Exit (0);
        }

        int status = 0;

        if (child <= 0 || ::waitpid (child, &status, 0) != child)
            return Recovery::failed;

        return WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL ? Recovery::killed
             : WIFEXITED (status) && WEXITSTATUS (status) == 0      ? Recovery::ranThrough
                                                                    : Recovery::failed;
    }

    /** A render of "later" killed over "earlier" in the folder (with the last staged file lost
        then, when the move is to be undone), the render that takes it up killed in its turn, and
        a third render, with no room for itself: what is wrong (empty: nothing) with the folder and
        the third render's report. It holds one delivery whole, as the report says: the earlier
        where a staged file was lost (or no move had begun), the later otherwise. "between" is run
        after each kill (an exFAT disk unmounted and mounted again), false when the folder did not
        come back. */
    juce::String wrongAfterTwoKills (const CutShortMove& move, const juce::File& folder, Kill first, bool lost, RecoveryKill second, Recovery& recovery,
                                     const std::function<bool()>& between = {})
    {
        recovery = Recovery::failed;

        if (! CutShortMove::renderInto (move.earlier, folder).ok || ! renderKilled (move, folder, first))
            return "The earlier render failed, or the later one was not killed.";

        if (lost && ! move.lastStagedFile (folder).deleteFile())
            return "No staged file to lose.";

        if (between != nullptr && ! between())
            return "The folder did not come back.";

        recovery = recoveryKilled (move, folder, second);

        if (recovery != Recovery::killed)
            return recovery == Recovery::failed ? "The render that took up the move ended neither killed nor well." : "";

        if (between != nullptr && ! between())
            return "The folder did not come back.";

        const auto next = CutShortMove::renderInto (move.later, folder, 0);
        const auto found = snapshot (folder);
        const auto warnings = next.warnings.joinIntoString ("\n");
        juce::String wrong;

        if (! next.errors.joinIntoString ("\n").contains ("for lack of room"))
            wrong << "The third render did not get past the move cut short. ";

        // Killed before its first move, the render had changed nothing: its leftover goes unsaid.
        if (! lost && first.step == 1)
        {
            if (found != move.clean ("earlier"))
                wrong << "The folder does not hold the earlier delivery whole. ";
        }
        else if (lost && ! (found == move.clean ("earlier") && warnings.contains ("its move was undone")))
        {
            wrong << "The folder does not hold the earlier delivery whole, or the report does not say the move was undone. ";
        }
        else if (! lost && ! (found == move.clean ("later") && (warnings.contains ("its move was finished") || warnings.contains ("had moved every file into place"))))
        {
            wrong << "The folder does not hold the later delivery whole, or the report does not say the move was finished. ";
        }

        return wrong.isEmpty() ? wrong : wrong + "\n" + describe (next) + "\nfound in '" + folder.getFullPathName() + "':\n" + found.joinIntoString ("\n") + "\n";
    }

    /** Runs every double fault over the kills of the first render (each with and without a lost
        staged file, where one is still staged) and every kill of its recovery, from its first
        move on until the recovery runs through: returns the count of runs where both were killed,
        with what was wrong in each run in "wrong". On an exFAT disk the recovery is killed after
        it reserved each name: killed before a move, it leaves what a render killed at another
        step leaves, which the tests of a single kill go through. */
    int runEveryDoubleFault (const CutShortMove& move, const juce::File& into, bool exfat, juce::StringArray& wrong,
                             const std::function<bool()>& between = {}, const std::function<bool (const Kill&)>& firstKills = {})
    {
        int runs = 0;

        for (const auto first : killsOn (exfat))
        {
            if (firstKills != nullptr && ! firstKills (first))
                continue;

            for (const bool lost : { false, true })
            {
                if (lost && first.step > movesOverAnEarlierDelivery)
                    continue;

                // The recovery of 4 files moves each at most twice: one that moves on is told.
                for (int step = 1;; ++step)
                {
                    if (step > movesOverAnEarlierDelivery + 2)
                    {
                        wrong.add (first.describe() + ": its recovery made more moves than a render of 4 files does");
                        break;
                    }

                    const RecoveryKill second { step, exfat };
                    const auto name = first.describe() + (lost ? ", a staged file lost, " : ", ") + second.describe();
                    auto recovery = Recovery::failed;
                    const auto what = wrongAfterTwoKills (move, into.getChildFile (name), first, lost, second, recovery, between);

                    if (what.isNotEmpty())
                        wrong.add (name + ": " + what);

                    if (recovery != Recovery::killed)
                        break;

                    ++runs;
                }
            }
        }

        return runs;
    }
} // namespace

// A render killed while it moved its files into place was taken up by the next render, killed in
// its turn while it finished or undid that move: the third render, at whichever steps the two
// were killed, brings the move to an end, and the folder holds one delivery whole, the earlier
// where the move could only be undone, the later otherwise, with no hidden folder left, as its
// report says.
TEST (CueRenderTest, AMoveCutShortWhoseRecoveryIsCutShortTooIsEndedWholeByTheNextRender)
{
    const CutShortMove move (false);
    (void) move.clean ("earlier");
    (void) move.clean ("later");
    juce::StringArray wrong;
    const auto runs = runEveryDoubleFault (move, move.folder ("twice"), false, wrong);

    EXPECT_EQ (wrong.joinIntoString ("\n"), "");

    // Killed before step k of its 8 moves, the render leaves 9 - k to finish (k = 2..9) or k - 1
    // to undo (k = 2..8; at k = 1 nothing had begun, a staged file lost or not), and its recovery
    // is killed before each and after the last: 36 + 35 runs, the recovery making no move it did
    // not need.
    EXPECT_EQ (runs, 71);
}

// A delivery drive is most often an exFAT disk, here through FUSE: it hands out inode numbers
// anew at every mount and keeps times to the second. A render killed while it moved its files into
// place there, before any step of its moves or after the last, and the disk left mounted, or
// unmounted and mounted again, at the same folder or at another (where the output folder has
// another path): the next render brings the move to an end, and the folder holds one delivery
// whole, the earlier or the later, as the report says.
TEST (CueRenderTest, AMoveCutShortOnAnExfatDiskIsEndedWholeOnceTheDiskIsMountedAgain)
{
    if (const auto why = testing::whyNoExfatDisk(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // In a process of its own, which has the disk.
    const auto checks = [] (testing::ChildChecks& check, const CutShortMove& move, testing::ExfatDisk& disk, const juce::File& drive)
    {
        const auto elsewhere = move.cue.temp.file ("drive elsewhere");

        // On that disk, a render over an earlier delivery moves as the steps below count, and
        // delivers whole.
        {
            const auto out = drive.getChildFile ("over earlier");
            check.expect (CutShortMove::renderInto (move.earlier, out).ok, "The earlier render failed.");
            int moves = 0;
            DiskForMoves counted;
            counted.beforeMove = [&moves] (int, const char* to) { moves += juce::String (to).startsWith ("Proj_") ? 1 : 0; };
            setDiskForMoves (counted);
            const auto later = CutShortMove::renderInto (move.later, out);
            setDiskForMoves ({});
            check.expect (later.ok && moves == movesOverAnEarlierDelivery && snapshot (out) == move.clean ("later"),
                          "Over an earlier delivery, " + juce::String (moves) + " moves: " + describe (later));
        }

        enum class Way
        {
            leftMounted,
            mountedAgain,
            mountedElsewhere
        };

        for (const auto way : { Way::leftMounted, Way::mountedAgain, Way::mountedElsewhere })
        {
            for (const auto kill : killsOn (true))
            {
                if (! disk.isMounted())
                    break;

                const auto name = juce::String (way == Way::leftMounted ? "left mounted, " : way == Way::mountedAgain ? "mounted again, " : "mounted elsewhere, ")
                                + kill.describe();
                const auto what = name + ": ";
                const auto at = disk.getMountPoint();
                const auto out = at.getChildFile (name);
                check.expect (CutShortMove::renderInto (move.earlier, out).ok, what + "the earlier render failed");
                check.expect (renderKilled (move, out, kill), what + "the render was not killed");
                check.expect (out.getChildFile (".bf-staging/moves").existsAsFile(), what + "no list of moves was left");
                const auto left = snapshot (out);

                const auto again = way == Way::mountedElsewhere ? (at == drive ? elsewhere : drive) : at;
                const bool back = way == Way::leftMounted || (disk.unmount() && disk.mount (again));
                check.expect (back, what + "the disk could not be mounted again: " + disk.lastError());

                if (! back)
                    break;

                const auto next = again.getChildFile (name);
                check.expect (snapshot (next) == left, what + "the disk came back with other files");
                const auto report = CutShortMove::renderInto (move.later, next, 0);
                const auto wrong = wrongRecovery (move, next, report, kill);
                check.expect (wrong.isEmpty(), what + wrong);
            }
        }
    };

    EXPECT_EXIT (onAnExfatDisk (checks), ::testing::ExitedWithCode (0), "");
}

// The project folder copied elsewhere after a render was killed while it moved its files into
// place, as a person copies it (hidden files and times kept, every file with another inode number,
// and onto an exFAT disk, times to the second): the next render into the copy brings the move
// to an end there, whole, and leaves the folder it was copied from as it was.
TEST (CueRenderTest, AMoveCutShortIsEndedWholeInACopyOfTheProjectFolderOnOrOffAnExfatDisk)
{
    if (const auto why = testing::whyNoExfatDisk(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // In a process of its own, which has the disk.
    const auto checks = [] (testing::ChildChecks& check, const CutShortMove& move, testing::ExfatDisk&, const juce::File& drive)
    {
        const struct
        {
            const char* name;
            bool killedOnTheDisk, copiedOntoTheDisk;
        } copies[] = {
            { "copied on the exFAT disk", true, true },
            { "copied off the exFAT disk", true, false },
            { "copied onto the exFAT disk", false, true },
        };

        for (const auto& c : copies)
        {
            for (const auto kill : killsOn (c.killedOnTheDisk))
            {
                const auto name = juce::String (c.name) + ", " + kill.describe();
                const auto what = name + ": ";
                const auto project = (c.killedOnTheDisk ? drive : move.cue.temp.folder).getChildFile (name);
                const auto copy = (c.copiedOntoTheDisk ? drive : move.cue.temp.folder).getChildFile (name + " copy");
                check.expect (CutShortMove::renderInto (move.earlier, project.getChildFile ("cue")).ok, what + "the earlier render failed");
                check.expect (renderKilled (move, project.getChildFile ("cue"), kill), what + "the render was not killed");

                juce::String error;
                check.expect (copyAsItIs (project, copy, error), what + error);
                const auto original = snapshot (project);
                check.expect (snapshot (copy) == original, what + "the copy is not whole");

                const auto report = CutShortMove::renderInto (move.later, copy.getChildFile ("cue"), 0);
                const auto wrong = wrongRecovery (move, copy.getChildFile ("cue"), report, kill);
                check.expect (wrong.isEmpty(), what + wrong);
                check.expect (snapshot (project) == original, what + "the folder copied from changed:\n" + snapshot (project).joinIntoString ("\n"));
            }
        }
    };

    EXPECT_EXIT (onAnExfatDisk (checks), ::testing::ExitedWithCode (0), "");
}

// A STEMS folder on an exFAT disk (a link to it in the output folder on another disk), and a
// render killed while it moved its files into place. With the disk away, the next render keeps
// everything as it is and says which folder to bring back; with the disk mounted again at the
// same folder, with other inode numbers, or through another loop device, with another device
// number too, the next render brings the move to an end, whole.
TEST (CueRenderTest, AMoveCutShortIntoAStemsFolderOnAnExfatDiskIsKeptWhileItIsAwayAndEndedWholeOnceItIsBack)
{
    if (const auto why = testing::whyNoExfatDisk(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // In a process of its own, which has the disk.
    const auto checks = [] (testing::ChildChecks& check, const CutShortMove& move, testing::ExfatDisk& disk, const juce::File& drive)
    {
        for (const bool anotherDevice : { false, true })
        {
            for (const auto kill : killsOn (true))
            {
                if (! disk.isMounted())
                    break;

                const auto name = juce::String (anotherDevice ? "through another device, " : "mounted again, ") + kill.describe();
                const auto what = name + ": ";
                const auto out = move.folder (name);
                const auto stems = drive.getChildFile ("stems, " + name);
                check.expect (out.createDirectory().wasOk() && stems.createDirectory().wasOk() && stems.createSymbolicLink (out.getChildFile ("STEMS"), false),
                              what + "no link");
                check.expect (CutShortMove::renderInto (move.earlier, out).ok, what + "the earlier render failed");
                check.expect (renderKilled (move, out, kill), what + "the render was not killed");
                const auto onTheDisk = snapshot (stems);
                const auto device = disk.getDevice();

                // Away: the folder is kept as it is, and the render says what to bring back.
                check.expect (disk.unmount(), what + "the disk could not be taken away: " + disk.lastError());
                const auto before = snapshot (out);
                const auto away = CutShortMove::renderInto (move.later, out);
                check.expect (! away.ok && away.files.empty() && away.errors.joinIntoString ("\n").contains ("Bring back '" + stems.getFullPathName() + "'"),
                              what + "with the disk away: " + describe (away));
                check.expect (snapshot (out) == before, what + "the folder changed while the disk was away");

                // Back: the move is brought to an end, whole.
                const bool back = anotherDevice ? disk.mountThroughAnotherDevice (drive) : disk.mount (drive);
                check.expect (back, what + "the disk could not be mounted again: " + disk.lastError());

                if (! back)
                    break;

                check.expect (! anotherDevice || disk.getDevice() != device, what + "the disk came back under the same device number");
                check.expect (snapshot (stems) == onTheDisk, what + "the disk came back with other files");
                const auto report = CutShortMove::renderInto (move.later, out, 0);
                const auto wrong = wrongRecovery (move, out, report, kill);
                check.expect (wrong.isEmpty(), what + wrong);
            }
        }
    };

    EXPECT_EXIT (onAnExfatDisk (checks), ::testing::ExitedWithCode (0), "");
}

// The same on an exFAT disk, unmounted and mounted again after each kill, so that every file comes
// back with another inode number, and the recovery killed right after it reserved the name of
// each of its moves (where a power cut leaves the reservation, in the user's folder or, as it
// undoes, in its room): the third render ends the move whole.
namespace
{
    /** The first kills of the double faults on an exFAT disk, in three groups, each a test of its
        own: together they take minutes, and a slow machine must not turn the whole proof into one
        timeout. */
    struct FirstKills
    {
        const char* name;
        int from, to;               // the steps of the first kill
        bool afterReserving;        // the kill after the first render reserved the name of its second move too
        int runs;                   // where both renders were killed
    };

    class ExfatDoubleFault : public ::testing::TestWithParam<FirstKills>
    {
    };
} // namespace

// A recovery that makes m moves is killed after each reservation: of the render killed before step
// k of its 8 moves, 9 - k moves to finish (k = 2..9) and k - 1 to undo (k = 2..8; at k = 1 nothing
// had begun), 28 + 28 runs as on any disk (72, less the kills after the last move), and 7 + 1 after
// the render was killed once it reserved the name of its second move, which leaves 7 moves to
// finish or 1 to undo: 64 runs in all.
TEST_P (ExfatDoubleFault, IsEndedWholeOnceTheDiskIsMountedAgain)
{
    if (const auto why = testing::whyNoExfatDisk(); why.isNotEmpty())
        GTEST_SKIP() << why;

    const auto group = GetParam();

    // In a process of its own, which has the disk.
    const auto checks = [group] (testing::ChildChecks& check, const CutShortMove& move, testing::ExfatDisk& disk, const juce::File& drive)
    {
        const auto mountedAgain = [&] { return disk.isMounted() && disk.unmount() && disk.mount (drive); };
        juce::StringArray wrong;
        const auto runs = runEveryDoubleFault (move, drive, true, wrong, mountedAgain,
                                               [group] (const Kill& kill) { return kill.afterReserving ? group.afterReserving : kill.step >= group.from && kill.step <= group.to; });
        check.expect (wrong.isEmpty(), wrong.joinIntoString ("\n"));
        check.expect (runs == group.runs, juce::String (runs) + " runs where both renders were killed, not " + juce::String (group.runs));
    };

    EXPECT_EXIT (onAnExfatDisk (checks), ::testing::ExitedWithCode (0), "");
}

INSTANTIATE_TEST_SUITE_P (CueRenderTest, ExfatDoubleFault,
                          ::testing::Values (FirstKills { "FirstKilledAtSteps1To3", 1, 3, true, 8 + 7 + 6 + 1 + 2 },
                                             FirstKills { "FirstKilledAtSteps4To6", 4, 6, false, 5 + 4 + 3 + 3 + 4 + 5 },
                                             FirstKills { "FirstKilledAtSteps7To9", 7, 9, false, 2 + 1 + 6 + 7 }),
                          [] (const auto& each) { return std::string (each.param.name); });

} // namespace dunmoor
