#include <gtest/gtest.h>

#include "TestFolder.h"
#include "render/RenderTestSupport.h"
#include "ui/pages/export/NamingPreview.h"
#include "ui/pages/export/NamingVocabulary.h"
#include "ui/widgets/SeparatorRules.h"

namespace dunmoor::ui
{

TEST (SeparatorRules, ChoicesAndRefusals)
{
    const std::pair<juce::String, int> ids[] {
        { "_", 1 }, { "-", 2 }, { " - ", 3 }, { " ", 4 }, { ".", 5 }, { "", 6 }, { "--", 100 }, { "+", 100 },
    };

    for (const auto& [separator, id] : ids)
        EXPECT_EQ (SeparatorRules::idForSeparator (separator), id) << separator;

    EXPECT_EQ (SeparatorRules::separatorForId (3), " - ");
    EXPECT_EQ (SeparatorRules::separatorForId (0), "_");

    // "{" used to make "{project}{{cue}", in which {cue} vanished.
    juce::String reason;

    for (auto bad : { "{", "}", "a{b", "\t", "\n" })
    {
        EXPECT_FALSE (SeparatorRules::isUsable (bad, reason)) << bad;
        EXPECT_TRUE (reason.isNotEmpty());
    }

    for (auto good : { "", " ~ ", "--", "+" })
        EXPECT_TRUE (SeparatorRules::isUsable (good, reason)) << good;
}

TEST (NamingVocabulary, LimitsAndCase)
{
    juce::StringArray lines;

    for (int i = 0; i < 70; ++i)
        lines.add ("word" + juce::String (i));

    lines.insert (3, "WORD1");                                    // a repeat in another case
    lines.insert (5, "  ");
    lines.insert (7, juce::String::repeatedString ("x", 65));    // too long

    NamingVocabulary vocabulary;
    vocabulary.load (lines.joinIntoString ("\n"));
    ASSERT_EQ (vocabulary.getWords().size(), 60);
    EXPECT_EQ (vocabulary.getWords()[0], "word0");
    EXPECT_EQ (vocabulary.getWords()[59], "word59");

    EXPECT_FALSE (vocabulary.add ("Word3"));
    EXPECT_FALSE (vocabulary.add ("   "));
    // Over-long words used to be refused only when read back from the settings.
    EXPECT_FALSE (vocabulary.add (juce::String::repeatedString ("y", 65)));

    EXPECT_TRUE (vocabulary.add (" Final "));
    EXPECT_EQ (vocabulary.getWords().size(), 60);
    EXPECT_EQ (vocabulary.getWords()[0], "word1");
    EXPECT_EQ (vocabulary.getWords()[59], "Final");

    EXPECT_TRUE (vocabulary.remove ("FINAL"));
    EXPECT_FALSE (vocabulary.remove ("FINAL"));
    EXPECT_EQ (vocabulary.toText().upToFirstOccurrenceOf ("\n", false, false), "word1");
}

namespace
{
    /** Project "PRJ", cue "Cue1", and the stems Drums, Bass, Keys and Strings (codes DRU, BAS, ...). */
    Preset makeFourStemPreset()
    {
        Preset preset;
        preset.metadata = { "Pub", "PRJ", "Cue1", "Comp", "v1" };

        for (auto name : { "Drums", "Bass", "Keys", "Strings" })
        {
            Stem stem;
            stem.displayName = name;
            stem.shortCode = juce::String (name).substring (0, 3).toUpperCase();
            (void) preset.schema.addStem (stem);
        }

        return preset;
    }
} // namespace

TEST (NamingPreview, ExamplesAndUnknownTokens)
{
    auto preset = makeFourStemPreset();

    preset.schema.stems[1].namingTemplate = "{stemCode}_{Take}";
    preset.schema.alternativeMixes = { { "m1", "No Drums", "ND", {} }, { "m2", "Instrumental", "", {} }, { "m3", "Alt", "", {} } };

    auto& settings = preset.exportSettings;
    settings.naming.stemTemplate = "{project}_{cue}_{stemIndex}_{stemName}_{Take}";
    settings.naming.numbering = NumberingMode::schemaIndex;
    settings.formats.front().enabled = false;
    settings.formats.push_back ({});
    settings.formats.back().codec = Codec::flac;

    Cue cue;
    cue.name = "1M01";

    EXPECT_EQ (buildNamingPreview (preset, { cue }, {}),
               "PRJ_1M01_01_Drums.flac\n"
               "BAS.flac\n"
               "PRJ_1M01_03_Keys.flac\n"
               "PRJ_1M01_Full Mix.flac\n"
               "PRJ_1M01_No Drums.flac\n"
               "PRJ_1M01_Instrumental.flac\n"
               "... and 1 more alternative mix(es)\n"
               "unknown token(s): {Take}");

    // Mixes first: the stems start after the full mix and the alternative mixes.
    settings.naming.numbering = NumberingMode::consecutiveExported;
    settings.naming.numberMixesFirst = true;
    settings.fullMix.exportSubmixes = false;
    settings.batch.folderNameTarget = FolderNameTarget::none;
    settings.naming.stemTemplate = "{cue}_{stemIndex}";
    EXPECT_EQ (buildNamingPreview (preset, { cue }, {}), "Cue1_02.flac\nBAS.flac\nCue1_04.flac\nPRJ_Cue1_Full Mix.flac\nunknown token(s): {Take}");

    // An empty PubCode with "/" between the pieces (written as "-") started every name with "-":
    // the preview drops the empty piece's separator, as the render does.
    preset.metadata.project.clear();
    preset.schema.stems[1].namingTemplate.clear();
    settings.naming.separator = "/";
    settings.naming.stemTemplate = "{project}/{cue}/{stemIndex}";
    settings.naming.mixTemplate = "{project}/{cue}/{stemName}";
    EXPECT_EQ (buildNamingPreview (preset, { cue }, {}), "Cue1-02.flac\nCue1-03.flac\nCue1-04.flac\nCue1-Full Mix.flac");
}

// The preview listed the preset's first stems whether or not the cue had anything for them,
// numbered as if all were written: names no render of that cue would produce.
TEST (NamingPreview, ListsOnlyWhatTheShownCueWrites)
{
    auto preset = makeFourStemPreset();

    auto& settings = preset.exportSettings;
    settings.naming.stemTemplate = "{cue}_{stemIndex}_{stemName}";
    settings.naming.numbering = NumberingMode::consecutiveExported;
    const auto& stems = preset.schema.stems;

    Cue first, second;
    first.key = "a";
    first.name = "1M01";
    second.key = "b";
    second.name = "1M02";

    auto trackOf = [] (const juce::String& cueKey, const juce::String& stemId, bool readable = true)
    {
        Track track;
        track.cueKey = cueKey;
        track.stemId = stemId;
        track.info.lengthInSamples = readable ? 48000 : 0;
        return track;
    };

    // The render leaves out what it cannot read, so a stem with only such a track writes nothing.
    const std::vector<Track> tracks { trackOf ("a", stems[1].id), trackOf ("a", stems[3].id), trackOf ("b", stems[0].id),
                                      trackOf ("a", {}), trackOf ("a", stems[0].id, false) };

    EXPECT_EQ (buildNamingPreview (preset, { first, second }, tracks),
               "1M01_01_Bass.wav\n1M01_02_Strings.wav\nPRJ_1M01_Full Mix.wav");

    // A stem that writes silence when empty is written, and counted, too.
    preset.schema.stems[2].hasEmptyPolicy = true;
    preset.schema.stems[2].emptyPolicy = EmptyStemPolicy::exportSilence;
    EXPECT_EQ (buildNamingPreview (preset, { first, second }, tracks),
               "1M01_01_Bass.wav\n1M01_02_Keys.wav\n1M01_03_Strings.wav\nPRJ_1M01_Full Mix.wav");

    // By the preset's numbers the places stay as they are.
    settings.naming.numbering = NumberingMode::schemaIndex;
    EXPECT_EQ (buildNamingPreview (preset, { first, second }, tracks),
               "1M01_02_Bass.wav\n1M01_03_Keys.wav\n1M01_04_Strings.wav\nPRJ_1M01_Full Mix.wav");
}

// A long token cut the example names at their end, the stem's number and name with it, and the
// preview said nothing of it.
TEST (NamingPreview, SaysWhatALongTokenLeftOutOfEachName)
{
    auto preset = makeFourStemPreset();
    const auto project = juce::String::repeatedString ("Harbour", 20);
    preset.metadata.project = project;
    preset.exportSettings.naming.stemTemplate = "{project}_{cue}_{stemIndex}_{stemName}_{stemCode}";
    preset.exportSettings.naming.mixTemplate = "{cue}_{stemName}";

    // Each name loses as much of the project as it must, so the notes differ by the stem.
    auto stemLines = [&project] (const juce::String& rest)
    {
        const auto kept = 108 - rest.length();
        return project.substring (0, kept) + rest + ".wav\n  shortened to 108 characters: '" + project.substring (kept) + "' was left out of PubCode\n";
    };

    EXPECT_EQ (buildNamingPreview (preset, {}, {}),
               stemLines ("_Cue1_01_Drums_DRU") + stemLines ("_Cue1_02_Bass_BAS") + stemLines ("_Cue1_03_Keys_KEY")
                   + "Cue1_Full Mix.wav\n  also shortened: Strings");

    // The older spelling of the token is named as its chip shows it too.
    preset.exportSettings.naming.stemTemplate = "{pubcode}_{stemName}";
    preset.exportSettings.fullMix.exportMix = false;
    EXPECT_TRUE (buildNamingPreview (preset, {}, {}).contains ("' was left out of PubCode\n")) << buildNamingPreview (preset, {}, {});

    EXPECT_EQ (shorteningOfPreviewLine ("PRJ_Cue1_01_Drums.wav"), Shortening::inMiddle);
    EXPECT_EQ (shorteningOfPreviewLine ("  shortened to 108 characters: 'x' was left out of {project}"), Shortening::atEnd);
    EXPECT_EQ (shorteningOfPreviewLine ("unknown token(s): {Take}"), Shortening::atEnd);
}

// Stems 4 and 5 with file-name tokens of 250 characters: the render cut their names in every
// cue, and the preview, which shows three stems, said nothing of it.
TEST (NamingPreview, SaysEveryNameItShortensWhetherOrNotItIsShown)
{
    auto preset = makeFourStemPreset();
    Stem choir;
    choir.displayName = "Choir";
    choir.shortCode = "CHO";
    (void) preset.schema.addStem (choir);
    preset.schema.stems[3].fileNameToken = juce::String::repeatedString ("s", 250);
    preset.schema.stems[4].fileNameToken = juce::String::repeatedString ("c", 250);
    preset.schema.alternativeMixes = { { "m1", "No Drums", "ND", {} }, { "m2", "Instrumental", "", {} },
                                       { "m3", juce::String::repeatedString ("Alt", 40), "", {} } };
    preset.exportSettings.naming.stemTemplate = "{cue}_{stemIndex}_{stemName}";
    preset.exportSettings.naming.mixTemplate = "{cue}_{stemName}";

    EXPECT_EQ (buildNamingPreview (preset, {}, {}),
               "Cue1_01_Drums.wav\n"
               "Cue1_02_Bass.wav\n"
               "Cue1_03_Keys.wav\n"
               "Cue1_Full Mix.wav\n"
               "Cue1_No Drums.wav\n"
               "Cue1_Instrumental.wav\n"
               "... and 1 more alternative mix(es)\n"
               "  also shortened: Strings, Choir, " + preset.schema.alternativeMixes[2].name);

    // Nothing cut out of sight, nothing said.
    preset.schema.stems[3].fileNameToken = "Strings";
    preset.schema.stems[4].fileNameToken = "Choir";
    preset.schema.alternativeMixes.pop_back();
    EXPECT_FALSE (buildNamingPreview (preset, {}, {}).contains ("also shortened"));
}

// The examples show the first cue, and the note of shortened names looked at that cue alone:
// Bass, with a long file-name token and tracks only in the second cue, was cut there by the
// render while the preview said nothing. Every cue the render delivers is looked at and named.
TEST (NamingPreview, SaysWhichCuesShortenNamesItDoesNotShow)
{
    auto preset = makeFourStemPreset();
    auto& stems = preset.schema.stems;
    stems[1].fileNameToken = juce::String::repeatedString ("b", 120);
    preset.exportSettings.naming.stemTemplate = "{cue}_{stemIndex}_{stemName}";
    preset.exportSettings.naming.mixTemplate = "{cue}_{stemName}";

    std::vector<Cue> cues (4);
    const char* names[] = { "1M01", "1M02", "1M03", "1M04" };

    for (size_t i = 0; i < cues.size(); ++i)
    {
        cues[i].key = juce::String ((int) i);
        cues[i].name = names[i];
    }

    auto trackOf = [] (const Cue& cue, const Stem& stem)
    {
        Track track;
        track.cueKey = cue.key;
        track.stemId = stem.id;
        track.info.lengthInSamples = 48000;
        return track;
    };

    const std::vector<Track> tracks { trackOf (cues[0], stems[0]), trackOf (cues[1], stems[1]), trackOf (cues[2], stems[2]) };
    const auto examples = "1M01_01_Drums.wav\n1M01_Full Mix.wav";

    EXPECT_EQ (buildNamingPreview (preset, { cues[0], cues[1] }, tracks), examples + juce::String ("\n  also shortened in 1M02: Bass"));

    // Cues that cut the same names share a line; a cue that cuts none, or that is not ticked for
    // the render, is not named.
    auto unticked = cues[3];
    unticked.included = false;
    auto moreTracks = tracks;
    moreTracks.push_back (trackOf (cues[3], stems[1]));
    moreTracks.push_back (trackOf (cues[0], stems[1]));
    moreTracks.push_back (trackOf (cues[2], stems[1]));
    stems[3].fileNameToken = juce::String::repeatedString ("s", 120);
    moreTracks.push_back (trackOf (cues[0], stems[3]));
    moreTracks.push_back (trackOf (cues[0], stems[2]));

    // The first cue shows three stems; its fourth, cut, is said of it by name.
    EXPECT_EQ (buildNamingPreview (preset, { cues[0], cues[1], cues[2], unticked }, moreTracks),
               "1M01_01_Drums.wav\n"
               "1M01_02_" + stems[1].fileNameToken.substring (0, 100) + ".wav\n"
               "  shortened to 108 characters: '" + stems[1].fileNameToken.substring (100) + "' was left out of Stem name\n"
               "1M01_03_Keys.wav\n"
               "1M01_Full Mix.wav\n"
               "  also shortened in 1M01: Strings\n"
               "  also shortened in 1M02, 1M03: Bass");

    moreTracks.push_back (trackOf (cues[2], stems[3]));
    EXPECT_TRUE (buildNamingPreview (preset, { cues[0], cues[1], cues[2] }, moreTracks)
                     .endsWith ("  also shortened in 1M02: Bass\n  also shortened in 1M03: Bass, Strings"));

    // A cue whose own name cuts the names, as the cue folder's name is the {cue} of its files.
    stems[1].fileNameToken = "Bass";
    stems[3].fileNameToken = "Strings";
    cues[2].name = juce::String::repeatedString ("Long", 30);
    EXPECT_EQ (buildNamingPreview (preset, { cues[0], cues[1], cues[2] }, moreTracks).fromLastOccurrenceOf ("\n", false, false),
               "  also shortened in " + cues[2].name + ": Bass, Keys, Strings, Full Mix");
}

// A cue folder's own name of 241 bytes was shortened to fit a name in the delivery without a
// word anywhere. The preview says it among the cut names of the cues that cut it, and the render
// says it of the same cues in their reports, as it says a file's name shortened.
TEST (NamingPreview, SaysTheCueFoldersThatAreShortenedAsTheRenderDoes)
{
    using namespace dunmoor::testing;
    const TemporaryFolder temp;

    auto preset = makeRenderPreset ({ "Drums" });
    preset.exportSettings.naming.stemTemplate = "{stemIndex}_{stemName}";
    preset.exportSettings.naming.mixTemplate = "{stemName}";

    const auto letters = [] (juce::juce_wchar c, int count) { return juce::String::repeatedString (juce::String::charToString (c), count); };
    const auto chase = "1M02 The Chase " + letters (0xe9, 113);       // 241 bytes: 15, and 113 letters of 2 each
    const auto reel = "Reel " + letters ('r', 130);                     // a source folder above a cue, mirrored
    const std::vector<Cue> cues { makeCue ("a", "1M01"), makeCue ("b", chase), makeCue ("c", "1M03", reel + "/1M03") };

    std::vector<Track> tracks;

    for (const auto& cue : cues)
    {
        Track track;
        track.file = writeTone (temp.file ("in/" + cue.key + ".wav"), 2, 4800, 48000.0, 220.0, 0.25);
        track.cueKey = cue.key;
        track.stemId = preset.schema.stems[0].id;
        (void) probeAudioFile (track.file, track.info, track.error);
        tracks.push_back (track);
    }

    EXPECT_EQ (buildNamingPreview (preset, cues, tracks),
               "01_Drums.wav\nFull Mix.wav\n"
               "  also shortened in " + chase + ": the cue's folder\n"
               "  also shortened in 1M03: the folder '" + reel.substring (0, 120) + "'");

    auto plan = buildBatchPlan (preset, tracks, cues, temp.file ("out"), false);
    ASSERT_TRUE (plan.allCuesOk) << plan.errors.joinIntoString (" | ");
    std::vector<RenderRequest> requests;

    for (auto& cue : plan.cues)
        requests.push_back (std::move (cue.request));

    const auto report = runQueue (std::move (requests), {}, {});
    ASSERT_EQ (report.cues.size(), 3u);

    const juce::StringArray said[] = {
        {},
        { "The cue's folder '" + chase.substring (0, 107) + "' was shortened to 107 characters: '" + letters (0xe9, 21) + "' was left out." },
        { "The folder '" + reel.substring (0, 120) + "' was shortened to 120 characters: '" + letters ('r', 15) + "' was left out." },
    };

    for (size_t i = 0; i < report.cues.size(); ++i)
    {
        const auto& cue = report.cues[i];
        EXPECT_TRUE (cue.ok) << cue.errors.joinIntoString (" | ");

        juce::StringArray cuts;

        for (const auto& warning : cue.warnings)
            if (warning.contains ("was shortened"))
                cuts.add (warning);

        EXPECT_EQ (cuts, said[i]) << cue.cueName;
    }

    EXPECT_EQ (report.cues[1].outputFolder.getFileName().getNumBytesAsUTF8(), 199u);
}

// A preview that grows keeps the room it has while the page is in sight: what does not fit goes
// on its last line, whole in that line's tooltip.
TEST (NamingPreview, ATextLongerThanItsRoomEndsOnOneLineWithTheRest)
{
    const struct
    {
        juce::String text;
        int lines;
        juce::String expected;
    } cases[] = {
        { "a.wav\nb.wav", 4, "a.wav\nb.wav" },
        { "a.wav\nb.wav\nc.wav\nd.wav", 4, "a.wav\nb.wav\nc.wav\nd.wav" },
        { "a.wav\n  shortened\nb.wav\nc.wav\nunknown token(s): {x}", 4, "a.wav\n  shortened\nb.wav\n  more: c.wav  |  unknown token(s): {x}" },
        { "a.wav\nb.wav\nc.wav", 1, "  more: a.wav  |  b.wav  |  c.wav" },
    };

    for (const auto& c : cases)
    {
        const auto fitted = fitNamingPreview (c.text, c.lines);
        EXPECT_EQ (fitted, c.expected);
        EXPECT_LE (juce::StringArray::fromLines (fitted).size(), c.lines);
    }

    EXPECT_EQ (shorteningOfPreviewLine ("  more: c.wav  |  unknown token(s): {x}"), Shortening::atEnd);
}

} // namespace dunmoor::ui
