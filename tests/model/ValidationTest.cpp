/*
 * Checks the validation of presets. validateSchema, validateExportSettings and validatePreset each
 * return a ValidationResult, which holds lists of error and warning texts. The tests join each
 * list with newlines and compare it whole, so both the wording and the order of the messages are
 * fixed. validatePreset passes the schema's messages through merge under "Stem schema" and adds
 * its own checks against the full mix. findStemClashes, which the stem editor uses, is held to
 * agree with what validatePreset refuses. The helpers build stems, schemas and output formats with
 * only the fields a case needs set.
 */
#include <gtest/gtest.h>

#include "core/model/BuiltInPresets.h"
#include "core/model/Validation.h"
#include "core/files/PathRules.h"

using namespace dunmoor;

namespace
{
    // Only the id, display name and short code are set; every other field keeps Stem's defaults.
    Stem stem (const juce::String& id, const juce::String& name, const juce::String& code = {})
    {
        Stem s;
        s.id = id;
        s.displayName = name;
        s.shortCode = code;
        return s;
    }

    // The schema is renumbered once, after every stem is in and before any check reads it.
    StemSchema schemaOf (std::vector<Stem> stems)
    {
        StemSchema schema;

        for (auto& s : stems)
            schema.stems.push_back (s);

        schema.renumberStems();
        return schema;
    }

    // Bitrate, sample rate, dither and sub-folder keep OutputFormat's defaults, which the cases
    // below change one at a time.
    OutputFormat format (Codec codec, SampleFormat sampleFormat, bool enabled = true)
    {
        OutputFormat f;
        f.codec = codec;
        f.sampleFormat = sampleFormat;
        f.enabled = enabled;
        return f;
    }

    // An empty list joins to an empty string, so "" in a case means no message at all.
    juce::String joined (const juce::StringArray& texts) { return texts.joinIntoString ("\n"); }
} // namespace

TEST (Validation, MergeAndToText)
{
    ValidationResult inner;
    inner.errors.add ("bad");
    inner.warnings.add ("odd");

    ValidationResult result;
    result.errors.add ("first");
    // With a section name, each message is prefixed with "Section: "; with an empty name it is
    // added unchanged. Both go after the entries already held.
    result.merge (inner, "Section");
    result.merge (inner, {});

    EXPECT_EQ (joined (result.errors), "first\nSection: bad\nbad");
    EXPECT_EQ (joined (result.warnings), "Section: odd\nodd");
    EXPECT_FALSE (result.isClean());

    // The labels are padded to one width ("ERROR" plus three spaces, "WARNING" plus one), and the
    // lines are joined by "\r\n" with no break after the last.
    EXPECT_EQ (inner.toText(), "ERROR   bad\r\nWARNING odd");
    EXPECT_TRUE (ValidationResult().toText().isEmpty());
    EXPECT_TRUE (ValidationResult().isClean());
}

TEST (Validation, DefaultPreset)
{
    // A default preset fails only on its missing id and name; its empty schema gives a warning,
    // not an error.
    const auto result = validatePreset (Preset());

    EXPECT_EQ (joined (result.errors), "The preset has no id.\nThe preset has no name.");
    EXPECT_EQ (joined (result.warnings), "Stem schema: The schema contains no stems yet.");
}

TEST (Validation, BuiltInPresets)
{
    const auto example = validatePreset (makeHybridOrchestraExamplePreset());
    EXPECT_TRUE (example.errors.isEmpty()) << example.toText();
    EXPECT_TRUE (example.warnings.isEmpty()) << example.toText();

    const auto empty = validatePreset (makeEmptyPreset());
    EXPECT_TRUE (empty.errors.isEmpty()) << empty.toText();
    EXPECT_EQ (joined (empty.warnings), "Stem schema: The schema contains no stems yet.");
}

TEST (Validation, SchemaStemMessages)
{
    // In the first case, "strings " and "Strings" differ only in case and a trailing space, which
    // is a warning for the name and an error for the token 'strings'. In the second, "Strings Hi"
    // and "Strings-Hi" differ only in punctuation, which is a warning only. In the third, short
    // codes are compared the same way, and an empty name gives two errors labelled by position. In
    // the fourth, a blank id counts as missing.
    const struct
    {
        StemSchema schema;
        const char* errors;
        const char* warnings;
    } cases[] = {
        { schemaOf ({ stem ("1", "Strings"), stem ("2", "strings ") }),
          "strings : another stem produces the same file name token 'strings'.",
          "strings : another stem uses the same display name." },
        { schemaOf ({ stem ("1", "Strings Hi"), stem ("2", "Strings-Hi") }),
          "",
          "Strings-Hi: another stem has the same name apart from spacing or punctuation. Both will be written, as two files." },
        { schemaOf ({ stem ("1", "Drums", "DRM"), stem ("2", "Kit", "drm "), stem ("3", "") }),
          "Kit: duplicate short code 'drm '.\n"
          "stem #3: display name is empty.\n"
          "stem #3: nothing to expand {stemName} to.",
          "" },
        { schemaOf ({ stem ("  ", "A"), stem ("x", "B"), stem ("x", "C") }),
          "A: missing id.\nC: duplicate id 'x'.",
          "" },
    };

    for (const auto& c : cases)
    {
        // Each message names the later stem of a clashing pair, never the one that holds the value
        // first.
        const auto result = validateSchema (c.schema);
        EXPECT_EQ (joined (result.errors), c.errors);
        EXPECT_EQ (joined (result.warnings), c.warnings);
    }
}

TEST (Validation, SchemaRulesAndAlternativeMixes)
{
    auto schema = schemaOf ({ stem ("b", "Brass"), stem ("s", "Strings") });
    // This token replaces the brass stem's name in file names, so the submix called "horns"
    // clashes with it despite the case and spaces.
    schema.stems[0].fileNameToken = " Horns ";
    // A pattern of spaces and an empty pattern both count as empty, and each gives its own error;
    // "violin" passes.
    schema.stems[1].rules.push_back ({ "  ", MatchMode::token, 0, {}, {} });
    schema.stems[1].rules.push_back ({ "violin", MatchMode::token, 0, {}, {} });
    schema.stems[1].rules.push_back ({ "", MatchMode::token, 0, {}, {} });

    // m2 selects no stems, which is only a warning. m3's name matches m2's apart from case and a
    // space, and each of its two unknown ids gives an error while "s" passes. m4's name of one
    // space counts as no name.
    schema.alternativeMixes.push_back ({ "m1", "horns", {}, juce::StringArray { "b" } });
    schema.alternativeMixes.push_back ({ "m2", "Quiet", {}, {} });
    schema.alternativeMixes.push_back ({ "m3", " quiet", {}, juce::StringArray { "gone", "s", "gone2" } });
    schema.alternativeMixes.push_back ({ "m4", " ", {}, juce::StringArray { "s" } });

    const auto result = validateSchema (schema);

    EXPECT_EQ (joined (result.errors),
               "Strings: a keyword rule has an empty pattern.\n"
               "Strings: a keyword rule has an empty pattern.\n"
               "Submix 'horns': a stem already produces this file name.\n"
               "Submix ' quiet': another alternative mix has the same name.\n"
               "Submix ' quiet': refers to a stem that is not in the schema.\n"
               "Submix ' quiet': refers to a stem that is not in the schema.\n"
               "An alternative mix has no name.");
    EXPECT_EQ (joined (result.warnings), "Submix 'Quiet': no stems selected, it would be silent and is skipped.");

    auto crowded = schemaOf ({ stem ("a", "A") });

    // Eleven mixes, one over the limit of 10. Their names and stems are valid, so the count is the
    // only error.
    for (int i = 0; i < 11; ++i)
        crowded.alternativeMixes.push_back ({ "m" + juce::String (i), "Mix " + juce::String (i), {}, juce::StringArray { "a" } });

    EXPECT_EQ (joined (validateSchema (crowded).errors), "A schema may define at most 10 alternative mixes.");
}

TEST (Validation, ExportSettingsMessages)
{
    const auto check = [] (const ExportSettings& settings, const char* errors, const char* warnings)
    {
        const auto result = validateExportSettings (settings);
        EXPECT_EQ (joined (result.errors), errors);
        EXPECT_EQ (joined (result.warnings), warnings);
    };

    // Default export settings give neither errors nor warnings, which every later block relies on
    // by changing only a few fields.
    check (ExportSettings(), "", "");

    {
        ExportSettings s;
        // MP3 is refused for both entries, each labelled with its bitrate: 320 by default, and 200
        // for the second. The third entry, a WAV, brings the count warning, and 200 kbps brings a
        // warning that it will be clamped to 192.
        s.formats = { format (Codec::mp3, SampleFormat::pcm16), format (Codec::mp3, SampleFormat::pcm16), format (Codec::wav, SampleFormat::pcm24) };
        s.formats[1].mp3Bitrate = 200;
        check (s,
               "MP3 320 kbps: MP3 is not an export format in this build; Brackenfold delivers lossless only. Choose WAV, AIFF or FLAC.\n"
               "MP3 200 kbps: MP3 is not an export format in this build; Brackenfold delivers lossless only. Choose WAV, AIFF or FLAC.",
               "This preset lists 3 output formats; only the first 2 will be written.\n"
               "MP3 200 kbps: bitrate will be clamped to 192 kbps.");
    }

    {
        ExportSettings s;
        s.formats = { format (Codec::wav, SampleFormat::float32), format (Codec::flac, SampleFormat::pcm24), format (Codec::aiff, SampleFormat::float32) };
        // Dither on float32 output is only warned about. A rate of 22050 is shown as "22.1 kHz"
        // and warned about for FLAC. AIFF cannot hold float32, which is an error even though AIFF
        // is the third, unwritten format; its dither is none, so it gets no dither warning.
        s.formats[0].sampleRate = 96000.0;
        s.formats[0].dither = DitherKind::tpdf;
        s.formats[1].sampleRate = 22050.0;
        s.formats[2].dither = DitherKind::none;
        check (s,
               "AIFF 32-bit float: AIFF cannot store float32.",
               "This preset lists 3 output formats; only the first 2 will be written.\n"
               "WAV 32-bit float @ 96.0 kHz: dither is meaningless for a floating point output and will be skipped.\n"
               "FLAC 24-bit @ 22.1 kHz: 22.1 kHz is not valid for this codec, it will be resampled to 44.1 kHz.");
    }

    {
        ExportSettings s;
        // Clearing the formats gives both the no-format and the all-disabled errors, and the two
        // reconstruction warnings follow from having no lossless format and no full mix.
        s.masterSampleRate = 22050.0;
        s.formats.clear();
        s.fullMix.exportMix = false;
        s.naming.mixTemplate = " ";   // not checked without a full mix
        check (s,
               "Unsupported project sample rate: 22050\n"
               "No output format is configured.\n"
               "Every output format is disabled, nothing would be written.",
               "The reconstruction check needs at least one lossless format and will be skipped.\n"
               "The reconstruction check needs the full mix and will be skipped.");
    }

    {
        ExportSettings s;
        // A ".." step is refused inside a path as well as alone. A target of 0.5 dB is above 0,
        // oversampling of 1 is out of range, a blank stem template gives both the empty and the
        // missing-placeholder errors, and a padding of 7 exceeds 6.
        s.formats[0].subFolder = "a/../b";
        s.fullMix.stemsSubFolder = "..";
        s.headroom.targetDb = 0.5;
        s.headroom.truePeakOversampling = 1;
        s.naming.stemTemplate = "  ";
        s.naming.mixTemplate = "";
        s.naming.indexPadding = 7;
        check (s,
               "WAV 24-bit: the sub-folder name contains characters that are not allowed.\n"
               "The stems folder name contains characters that are not allowed.\n"
               "The headroom target must be 0 dB or lower.\n"
               "True peak oversampling must be 2, 4 or 8.\n"
               "The stem naming template is empty.\n"
               "The stem naming template must contain {stemName} or {stemCode}, otherwise every stem would produce the same file name.\n"
               "The full mix naming template is empty.\n"
               "Index padding must be between 1 and 6 digits.",
               "");
    }

    {
        ExportSettings s;
        // A target of -61 dB lies past -60, so it is only warned about.
        s.headroom.targetDb = -61.0;
        s.headroom.truePeakOversampling = 3;   // the range is checked, not the powers of two
        s.naming.stemTemplate = "{cue}_{stemCode}";
        s.naming.indexPadding = 6;
        check (s, "", "A headroom target below -60 dB is unusual.");

        s.headroom.truePeakOversampling = 16;
        s.naming.indexPadding = 0;
        // "{StemName}" with a capital S does not count as the placeholder, so the match is
        // case-sensitive.
        s.naming.stemTemplate = "{cue}_{StemName}";
        check (s,
               "True peak oversampling must be 2, 4 or 8.\n"
               "The stem naming template must contain {stemName} or {stemCode}, otherwise every stem would produce the same file name.\n"
               "Index padding must be between 1 and 6 digits.",
               "A headroom target below -60 dB is unusual.");
    }
}

TEST (Validation, OnlyTheFirstTwoFormatsCountAsEnabled)
{
    // An enabled third format is never written, so it must not hide that nothing will be.
    ExportSettings s;
    // The two formats that are written are both disabled; only the third, which is never written,
    // is enabled.
    s.formats = { format (Codec::wav, SampleFormat::pcm24, false), format (Codec::flac, SampleFormat::pcm24, false), format (Codec::wav, SampleFormat::pcm24) };

    const auto result = validateExportSettings (s);
    EXPECT_TRUE (result.errors.contains ("Every output format is disabled, nothing would be written."));

    s.formats[1].enabled = true;
    EXPECT_TRUE (validateExportSettings (s).isClean());
}

// A sub-folder picked two levels down ("Masters/WAV") was refused for its slash, although the
// render writes it as the nested folder it names.
TEST (Validation, FormatSubFolderMayBeANestedRelativePath)
{
    struct Case
    {
        const char* subFolder;
        bool accepted;
    };

    // Relative paths with either kind of slash, and with spaces around them, pass. A leading slash
    // or backslash, a drive letter, any ".." step and the characters * and ? are refused.
    const Case cases[] { { "", true },
                         { "WAV", true },
                         { "Masters/WAV", true },
                         { "Masters\\WAV 24 bit", true },
                         { " Masters/WAV/ ", true },
                         { "/Masters", false },
                         { "\\Masters", false },
                         { "C:/Masters", false },
                         { "Masters/../..", false },
                         { "..", false },
                         { "Masters/W*V", false },
                         { "Mas?ters", false } };

    for (const auto& c : cases)
    {
        ExportSettings s;
        s.formats[0].subFolder = c.subFolder;
        // Only this exact error is looked for, so other messages in the result cannot change a
        // case's outcome.
        const auto refused = validateExportSettings (s).errors.contains ("WAV 24-bit: the sub-folder name contains characters that are not allowed.");
        EXPECT_EQ (! refused, c.accepted) << c.subFolder;
    }

    // The stems folder stays a single name.
    ExportSettings s;
    // Unlike a format's sub-folder, the stems folder is refused for any slash.
    s.fullMix.stemsSubFolder = "A/B";
    EXPECT_TRUE (validateExportSettings (s).errors.contains ("The stems folder name contains characters that are not allowed."));
}

// A sub-folder name of 201 to 255 bytes (70 kana) passed the check, and every cue was then
// refused at render as if it wrote outside the export folder. Each name of a sub-folder is held
// to the bytes a name may have, in whatever script it is written.
TEST (Validation, SubFolderNamesAreHeldToTheBytesANameMayHave)
{
    // charactersAt201 is the count the error gives for the 201-byte name, in whole characters.
    // Two-byte units give 100 units plus one "a", which is 101. Sixty-seven "e"+accent pairs are
    // 201 bytes and 134 code points, but only 67 characters.
    const struct
    {
        juce::String unit;      // repeated, then made up to the bytes with ASCII letters
        int charactersAt201;
    } scripts[] = {
        { juce::String::charToString (0x416), 101 },                // two bytes each
        { juce::String::charToString (0x3042), 67 },                // three
        { juce::String::charToString (0x1f3bb), 51 },               // four
        { "e" + juce::String::charToString (0x301), 67 },           // a letter and its accent, three
    };

    for (const auto& script : scripts)
    {
        for (const int bytes : { 199, 200, 201 })
        {
            // Whole units are used first, then ASCII letters make up the rest: 199 bytes of
            // two-byte units is 99 units (198 bytes) plus one "a".
            auto name = juce::String::repeatedString (script.unit, bytes / (int) script.unit.getNumBytesAsUTF8());
            name += juce::String::repeatedString ("a", bytes - (int) name.getNumBytesAsUTF8());
            SCOPED_TRACE (juce::String (bytes) + " bytes: " + name);
            ASSERT_EQ ((int) name.getNumBytesAsUTF8(), bytes);

            ExportSettings s;
            s.formats[0].subFolder = "Masters/" + name + "/WAV";
            // The error names the name without these spaces and counts 201 bytes, so the spaces
            // are trimmed before the length is measured.
            s.fullMix.stemsSubFolder = " " + name + " ";
            const auto errors = validateExportSettings (s).errors;

            // maxFileNameBytes is 200 by the error text, so names of 199 and 200 bytes must pass
            // with no error at all.
            if (bytes <= maxFileNameBytes)
            {
                EXPECT_EQ (errors, juce::StringArray());
                continue;
            }

            const auto why = "'" + name + "' is 201 bytes long (" + juce::String (script.charactersAt201) + " characters), and a name may have at most 200 bytes.";
            // Both errors carry the same reason, and the format's error comes before the stems
            // folder's.
            EXPECT_EQ (errors, juce::StringArray ("WAV 24-bit: the sub-folder name is too long: " + why, "The stems folder name is too long: " + why));
        }
    }
}

TEST (Validation, PresetClashesWithTheFullMix)
{
    auto preset = makeEmptyPreset();
    // By the expected texts, the first stem matches the full mix's file name token and short code,
    // and the second stem's token " Full Mix " matches both the first stem and the full mix once
    // trimmed and compared without case.
    preset.schema = schemaOf ({ stem ("1", "full mix", "mix"), stem ("2", "Strings", "STR") });
    preset.schema.stems[1].fileNameToken = " Full Mix ";

    const auto expectedFullMixErrors = "Stem 'full mix' has the same file name token as the full mix.\n"
                                       "Stem 'full mix' has the same short code as the full mix.\n"
                                       "Stem 'Strings' has the same file name token as the full mix.";

    const auto result = validatePreset (preset);
    EXPECT_EQ (joined (result.errors),
               juce::String ("Stem schema: Strings: another stem produces the same file name token 'Full Mix'.\n") + expectedFullMixErrors);

    // Once the full mix is no longer exported, only the clash between the two stems is left.
    preset.exportSettings.fullMix.exportMix = false;
    EXPECT_EQ (joined (validatePreset (preset).errors),
               "Stem schema: Strings: another stem produces the same file name token 'Full Mix'.");
}

// The stem editor marks a clash as it is typed, by the rules the checks above refuse it by.
TEST (Validation, StemClashesAreFoundByTheRulesOfTheChecks)
{
    auto preset = makeEmptyPreset();
    preset.schema = schemaOf ({ stem ("1", "Drums", "DRM"), stem ("2", "Strings", "STR") });
    preset.schema.stems[1].fileNameToken = "Violins";
    preset.exportSettings.fullMix.exportMix = true;
    // The full mix's name and code are set here, so that a typed stem can clash with them and the
    // clash can be named as "the full mix".
    preset.exportSettings.fullMix.name = "Full Mix";
    preset.exportSettings.fullMix.code = "MIX";

    struct Case
    {
        const char* name;
        const char* code;
        const char* token;
        const char* sameName;
        const char* sameShortCode;
        const char* sameToken;
    };

    // Case and outer spaces are ignored. A token set on the typed stem takes its name's place in
    // file names, so "Strings" with "Cellos" clashes by name alone; the last case clashes with the
    // full mix rather than a stem.
    const Case cases[] {
        { "Bass", "BAS", "", "", "", "" },
        { " drums ", "", "", "stem 'Drums'", "", "stem 'Drums'" },
        { "Bass", "str ", "", "", "stem 'Strings'", "" },
        { "Bass", "", "violins", "", "", "stem 'Strings'" },
        { "Strings", "", "Cellos", "stem 'Strings'", "", "" },     // named alike, files apart: only the name
        { "full mix", "mix", "", "", "the full mix", "the full mix" },
    };

    // The stem itself is never its own clash.
    EXPECT_FALSE (findStemClashes (preset, preset.schema.stems[0]).any());

    for (const auto& c : cases)
    {
        auto typed = stem ("3", c.name, c.code);
        typed.fileNameToken = c.token;
        // Each field holds a description of the other party, such as "stem 'Drums'" or "the full
        // mix", or an empty string when there is no clash.
        const auto clashes = findStemClashes (preset, typed);
        EXPECT_EQ (clashes.sameName, c.sameName) << c.name << " " << c.code << " " << c.token;
        EXPECT_EQ (clashes.sameShortCode, c.sameShortCode) << c.name << " " << c.code << " " << c.token;
        EXPECT_EQ (clashes.sameToken, c.sameToken) << c.name << " " << c.code << " " << c.token;

        // What is found here is what the checks refuse, or warn of for a name.
        auto withTyped = preset;
        withTyped.schema.stems.push_back (typed);
        // A clash of names only warns, so whether the preset stays clean depends on the short-code
        // and token clashes alone.
        EXPECT_EQ (validatePreset (withTyped).isClean(), juce::String (c.sameShortCode).isEmpty() && juce::String (c.sameToken).isEmpty())
            << c.name << " " << c.code << " " << c.token;
    }
}
