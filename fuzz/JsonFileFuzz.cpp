// Any bytes, as a file on disk, through every reader of the JSON files a user can hand us: as a
// project, as a preset, as a file found in a preset library folder and as the stem template
// store. Each input must end in a document or a refusal, never a crash, a hang or a huge
// allocation. The same bytes also go through the parser that reads lists of moves from their
// bytes, which is stricter: what it accepts, the text parser must accept, with the same value.
//
//     JsonFileFuzz --write-seeds <folder>
//
// writes the starting corpus with the system's own writers (a project, a preset, a template
// store) and exits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "FuzzInputFile.h"
#include "core/files/FolderListing.h"
#include "core/files/JsonText.h"
#include "core/model/BuiltInPresets.h"
#include "core/preset/PresetJson.h"
#include "core/preset/PresetLibrary.h"
#include "core/preset/TemplateStore.h"
#include "core/session/ProjectFile.h"
#include "core/session/Session.h"

namespace
{
    // One folder per process, so that parallel fuzzing jobs never share one; in memory where the
    // system has a folder for that, since the input is rewritten hundreds of times a second.
    const juce::File& workFolder()
    {
        static const juce::File folder = [] {
            const juce::File shm ("/dev/shm");
            const auto parent = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
            return parent.getChildFile ("brackenfold-json-fuzz-" + juce::String ((int) getpid()));
        }();
        // Gone when the run ends normally; after a crash the fuzzer keeps the input itself.
        static const bool removedAtExit = std::atexit ([] { folder.deleteRecursively(); }) == 0;
        juce::ignoreUnused (removedAtExit);
        return folder;
    }

    bool writeSilentWav (const juce::File& file)
    {
        auto out = file.createOutputStream();

        if (out == nullptr)
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), 48000.0, 2, 16, {}, 0));

        if (writer == nullptr)
            return false;

        out.release();   // the writer owns the stream now
        juce::AudioBuffer<float> silence (2, 16);
        silence.clear();
        return writer->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
    }

    /** A project of two cues with named tracks, the example preset, and a template store. */
    bool writeSeeds (const juce::File& folder)
    {
        using namespace dunmoor;

        if (! folder.createDirectory())
            return false;

        const auto preset = makeHybridOrchestraExamplePreset();

        if (! folder.getChildFile ("preset.json").replaceWithText (writePreset (preset)))
            return false;

        // The project names its sources by their full paths; they are made beside the seeds.
        const auto sources = folder.getChildFile ("sources");

        for (const auto* name : { "Cue1/violins hi.wav", "Cue1/kick.wav", "Cue1/mystery.wav", "Cue2/horns.wav" })
        {
            const auto file = sources.getChildFile (name);

            if (! file.getParentDirectory().createDirectory() || ! writeSilentWav (file))
                return false;
        }

        Session session;
        session.setPreset (preset);
        (void) session.importFiles ({ sources }, true);
        const auto project = writeProjectDocument (session, folder.getChildFile ("Delivery").getFullPathName(), true);

        if (! folder.getChildFile ("project.bkfp").replaceWithText (project))
            return false;

        TemplateStore templates (folder.getChildFile ("templates.json"));
        juce::String error;
        return templates.addOrReplace (makeTemplate ("User", "Low Brass", "LBR", 0xff336699, { "tuba", "bass trombone" }, { "high" }), error)
            && templates.addOrReplace (makeTemplate ("User", "Choir", "CHR", 0xff884422, { "choir" }, {}), error);
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    dunmoor::fuzz::writeSeedsIfAsked (*argc, *argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace dunmoor;

    // The input lies in a preset library folder, where a scan finds it as the user's file.
    const auto root = workFolder().getChildFile ("Presets");
    const auto file = root.getChildFile ("Publisher Presets").getChildFile ("input.json");

    if (! file.getParentDirectory().createDirectory() || ! fuzz::writeInput (file, data, size))
        return 0;

    (void) loadProjectFile (file);
    (void) loadPresetFile (file);

    // A new library each time: an existing one would pass over a file whose stamp looks unchanged.
    const PresetLibrary library (root, DesktopTrash (workFolder().getChildFile ("Trash")));

    for (const auto& entry : library.getEntries())
        (void) library.loadPreset (entry.id);

    const TemplateStore templates (file);
    (void) templates.getTemplates().size();

    // Compared on well-formed UTF-8 only: both refuse anything else, and the framework's String
    // of such bytes is not the text they hold.
    const auto* bytes = reinterpret_cast<const char*> (data);

    if (isWellFormedBytes (bytes, size))
    {
        juce::var byText, byBytes, skipped;
        const std::vector<juce::Identifier> noKeys;
        const bool textRead = parseJsonDocument (juce::String::fromUTF8 (bytes, (int) size), byText).wasOk();
        const bool bytesRead = parseJsonBytes (bytes, size, byBytes).wasOk();
        const bool skippedRead = parseJsonBytes (bytes, size, skipped, &noKeys).wasOk();

        if (bytesRead != skippedRead || (bytesRead && (! textRead || juce::JSON::toString (byText, true) != juce::JSON::toString (byBytes, true))))
            __builtin_trap();
    }

    return 0;
}
