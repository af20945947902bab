#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "core/render/CueRender.h"

namespace dunmoor
{
using namespace dunmoor::testing;

// The progress said "Summing Percussion High..." and "Writing Percussion High..." for a cue that
// had no track of that stem: it names a stem only for what the cue has of it, in every way a cue
// is summed and written (a window at a time, or whole stems for a head cut and a second rate).
TEST (StemProgressTest, TheProgressNamesOnlyTheStemsTheCueHas)
{
    struct Case
    {
        const char* name;
        double headTrimSeconds;
        bool secondRate;
    };

    const Case cases[] = {
        { "in windows", 0.0, false },
        { "whole stems", 0.05, true },
    };

    for (const auto& c : cases)
    {
        for (int workers : { 0, -1 })
        {
            SCOPED_TRACE (juce::String (c.name) + (workers == 0 ? ", render thread only" : ", worker threads"));
            TemporaryFolder temp;

            // Percussion High has no track and is left out; Choir has none and is written as silence.
            auto preset = makeRenderPreset ({ "Drums", "Percussion High", "Strings", "Choir" });
            preset.schema.stems[3].hasEmptyPolicy = true;
            preset.schema.stems[3].emptyPolicy = EmptyStemPolicy::exportSilence;

            if (c.secondRate)
            {
                auto second = preset.exportSettings.formats.front();
                second.sampleRate = 44100.0;
                second.subFolder = "44k";
                preset.exportSettings.formats.push_back (second);
            }

            auto request = makeRequest (preset, temp.file ("out"), { { writeTone (temp.file ("in/kick.wav"), 2, 9600, 48000.0, 60.0, 0.5, 1200) },
                                                                      {},
                                                                      { writeTone (temp.file ("in/violins.wav"), 2, 9600, 48000.0, 440.0, 0.3, 1200) } });
            request.headTrimSeconds = c.headTrimSeconds;

            juce::StringArray said;
            CueRenderContext context (request, {}, [&] (double, const juce::String& text, RenderJob::Phase) { said.addIfNotAlreadyThere (text); });
            context.workerThreads = workers;
            const auto report = renderCue (context);
            ASSERT_TRUE (report.ok) << report.errors.joinIntoString (" | ");

            for (const auto* expected : { "Summing Drums...", "Summing Strings...", "Writing Drums...", "Writing Strings...", "Writing Choir..." })
                EXPECT_TRUE (said.contains (expected)) << expected << " in\n" << said.joinIntoString ("\n");

            for (const auto& text : said)
            {
                EXPECT_FALSE (text.contains ("Percussion High")) << text;
                EXPECT_NE (text, "Summing Choir...") << "it has no track to sum";
            }
        }
    }
}

} // namespace dunmoor
