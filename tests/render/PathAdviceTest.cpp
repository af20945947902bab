#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "RenderTestSupport.h"
#include "TestFolder.h"
#include "core/render/RenderJob.h"

// What a render says of a path too long is followed here as a user would follow it: the part it
// names is shortened by the characters it says, once, and the render goes through.

namespace dunmoor
{
namespace
{
    using namespace dunmoor::testing;

    /** What a user sets that the paths are made of: the output folder, the cue's name, the
        format's sub-folder and the stems folder in it, and the literal word each naming
        template starts with. */
    struct Delivery
    {
        juce::String outputFolder;
        juce::String cueName { "Cue1" };
        juce::String formatFolder;
        juce::String stemsFolder { "STEMS" };
        juce::String stemWord { "Stem" };
        juce::String stemRest { "_{cue}_{stemIndex}_{stemName}" };
        juce::String mixWord { "Mix" };
        juce::String mixRest { "_{cue}_{stemName}" };
        bool mix = false;
    };

    /** A cue of two stems, Drums and Strings and Brass, rendered as the user set it. */
    CueReport render (const TemporaryFolder& temp, const Delivery& delivery)
    {
        auto preset = makeRenderPreset ({ "Drums", "Strings and Brass" });
        auto& settings = preset.exportSettings;
        settings.naming.stemTemplate = delivery.stemWord + delivery.stemRest;
        settings.naming.mixTemplate = delivery.mixWord + delivery.mixRest;
        settings.fullMix.exportMix = delivery.mix;
        settings.fullMix.stemsSubFolder = delivery.stemsFolder;
        settings.formats.front().subFolder = delivery.formatFolder;

        std::vector<Track> tracks;

        for (const auto& stem : preset.schema.stems)
        {
            Track track;
            track.file = temp.file ("in/" + stem.displayName + ".wav");

            if (! track.file.existsAsFile())
                writeTone (track.file, 2, 4800, 48000.0, 220.0, 0.25);

            track.cueKey = "c1";
            track.stemId = stem.id;
            (void) probeAudioFile (track.file, track.info, track.error);
            tracks.push_back (track);
        }

        auto plan = buildBatchPlan (preset, tracks, { makeCue ("c1", delivery.cueName) }, juce::File (delivery.outputFolder), false);
        std::vector<RenderRequest> requests;

        for (auto& cue : plan.cues)
            requests.push_back (std::move (cue.request));

        auto report = runQueue (std::move (requests), {}, {});
        return report.cues.empty() ? CueReport() : report.cues.front();
    }

    /** Shortens the part the words name by the characters they say, as a user would: the word a
        template starts with, the folder a sub-folder ends in (the stems folder or the format's),
        the cue's name or the output folder's last folder, by that many characters from their
        end. False when the words name no part, or a part this delivery can't shorten that far. */
    bool follow (const juce::String& words, Delivery& delivery)
    {
        static const std::regex share (R"((the naming template \(it makes '[^']*'\)|each of the naming templates that make .*?|)"
                                       R"(the sub-folder '[^']*'|the cue's folder name '[^']*'|the output folder's path) by at least (\d+) characters?)");

        const auto text = words.toStdString();
        bool followed = false;

        for (auto it = std::sregex_iterator (text.begin(), text.end(), share); it != std::sregex_iterator(); ++it)
        {
            const juce::String part ((*it)[1].str());
            const auto by = std::stoi ((*it)[2].str());

            auto shorten = [by] (juce::String& value)
            {
                if (value.length() <= by)
                    return false;

                value = value.dropLastCharacters (by);
                return true;
            };

            bool done = false;

            if (part.contains ("naming template"))
            {
                // Each name shows the template that makes it: the mix's carries the mix's name.
                const auto quoted = juce::StringArray::fromTokens (part, "'", {});
                bool mix = false, stems = false;

                for (int i = 1; i < quoted.size(); i += 2)
                    (quoted[i].contains ("Full Mix") ? mix : stems) = true;

                done = (mix || stems) && (! mix || shorten (delivery.mixWord)) && (! stems || shorten (delivery.stemWord));
            }
            else if (part.startsWith ("the sub-folder"))
                done = shorten (part.endsWith (delivery.stemsFolder + "'") ? delivery.stemsFolder : delivery.formatFolder);
            else if (part.startsWith ("the cue's folder name"))
                done = shorten (delivery.cueName);
            else if (part == "the output folder's path")
                done = shorten (delivery.outputFolder);

            if (! done)
                return false;

            followed = true;
        }

        return followed;
    }

    /** An output folder whose path has that many characters. */
    juce::String outputFolderOf (const TemporaryFolder& temp, int length)
    {
        const auto start = temp.folder.getFullPathName() + "/out";
        return start + juce::String::repeatedString ("o", length - start.length());
    }
} // namespace

// The characters to shorten were counted from the first file over the limit, not the longest, and
// following the words gave a second refusal; a name already cut to its 108 characters was to be
// shortened through its template, which can't make it shorter, round after round. Each delivery
// here is refused once, its advice is followed once, and the render goes through.
TEST (PathAdvice, FollowingTheAdviceOnceGivesARenderThatGoesThrough)
{
    // A cue's name of 80 characters, left out of the stems' names.
    const auto longCue = [] (Delivery& d, int length)
    {
        d.cueName = "The Long Goodbye " + juce::String::repeatedString ("a", length - 17);
        d.stemRest = "_{stemIndex}_{stemName}";
    };

    const struct
    {
        const char* name;
        std::function<Delivery (const TemporaryFolder&)> make;
        const char* partNamed;
    } cases[] = {
        // Drums' path is 1 character too long, Strings and Brass's 13.
        { "the longest is not the first", [&] (const TemporaryFolder& temp)
          {
              Delivery d;
              longCue (d, 80);
              d.stemWord = "Stem" + juce::String::repeatedString ("w", 76);
              d.outputFolder = outputFolderOf (temp, 241 - ("/" + d.cueName + "/STEMS/" + d.stemWord + "_01_Drums.wav").length());
              return d;
          },
          "the naming template" },
        // The stems are 3 characters too long, the mix, of its own template, 14.
        { "names of two templates", [&] (const TemporaryFolder& temp)
          {
              Delivery d;
              longCue (d, 80);
              d.stemWord = "Stem" + juce::String::repeatedString ("w", 66);
              d.mixWord = "Mix" + juce::String::repeatedString ("w", 96);
              d.mixRest = "_{stemName}";
              d.mix = true;
              d.outputFolder = outputFolderOf (temp, 60);
              return d;
          },
          "each of the naming templates" },
        // Every name is cut to 108 characters, the longest part: a shorter template leaves it as long.
        { "names at their limits", [] (const TemporaryFolder& temp)
          {
              Delivery d;
              d.stemWord = "Stem" + juce::String::repeatedString ("w", 96);
              d.stemsFolder = "STEMS" + juce::String::repeatedString ("s", 70);
              d.outputFolder = outputFolderOf (temp, 60);
              return d;
          },
          "the sub-folder" },
        // A cue's name longer than a folder's may be is cut to 120 characters for its folder.
        { "a cue's folder name at its limits", [&] (const TemporaryFolder& temp)
          {
              Delivery d;
              longCue (d, 130);
              d.outputFolder = outputFolderOf (temp, 100);
              return d;
          },
          "the output folder's path" },
        { "the cue's folder, the longest part", [&] (const TemporaryFolder& temp)
          {
              Delivery d;
              longCue (d, 117);
              d.outputFolder = outputFolderOf (temp, 100);
              return d;
          },
          "the cue's folder name" },
        { "the stems folder, the longest part", [] (const TemporaryFolder& temp)
          {
              Delivery d;
              d.stemsFolder = "STEMS" + juce::String::repeatedString ("s", 150);
              d.mix = true;
              d.outputFolder = outputFolderOf (temp, 70);
              return d;
          },
          "the sub-folder" },
        // The mix goes into the format's folder, the stems into the stems folder in it.
        { "the format's folder, the longest part", [] (const TemporaryFolder& temp)
          {
              Delivery d;
              d.formatFolder = "Masters" + juce::String::repeatedString ("m", 140);
              d.mix = true;
              d.outputFolder = outputFolderOf (temp, 80);
              return d;
          },
          "the sub-folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder temp;
        auto delivery = c.make (temp);

        const auto refused = render (temp, delivery);
        ASSERT_FALSE (refused.ok);
        ASSERT_EQ (refused.errors.size(), 1) << refused.errors.joinIntoString (" | ");
        const auto advice = refused.errors[0];
        EXPECT_TRUE (advice.contains ("Shorten " + juce::String (c.partNamed))) << advice;
        ASSERT_TRUE (follow (advice, delivery)) << advice;

        const auto delivered = render (temp, delivery);
        EXPECT_TRUE (delivered.ok) << advice << "\nfollowed, and then: " << delivered.errors.joinIntoString (" | ");
        EXPECT_EQ (delivered.files.size(), delivery.mix ? 3u : 2u);
    }
}

} // namespace dunmoor
