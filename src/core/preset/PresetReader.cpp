/*
 * Turns preset JSON text into a Preset: loadPresetFile reads the file and hands its text to
 * readPreset, which guards against memory exhaustion and runs readPresetDocument. That function
 * parses and version-checks the document, migrates older schema versions, then fills each part of
 * the Preset through the record readers (stems, keyword rules, output formats, export settings and
 * their nested sections). Every reader adds a message naming the value's dotted path to one shared
 * error list and keeps reading, so a single pass reports all problems. Validation runs only when
 * that list stays empty, and the result's flags tell read failures from validation failures.
 */
#include "PresetReader.h"

#include "PresetJson.h"
#include "core/files/JsonText.h"
#include "core/files/WholeFileReader.h"

#include <cmath>
#include <limits>

namespace dunmoor
{

namespace
{
    using detail::findJsonKey;

    juce::String indexed (const juce::String& path, const char* list, int i)
    {
        // Builds the dotted path used in messages for a list element, e.g. path "preset.schema",
        // list "stems", i 2 gives "preset.schema.stems[2]".
        return path + "." + list + "[" + juce::String (i) + "]";
    }

    juce::String newIdIfBlank (const juce::String& id)
    {
        // An id of only spaces counts as blank, so it too is replaced by a fresh UUID rather than
        // kept.
        return id.trim().isEmpty() ? newUuidString() : id;
    }

    void readHeadroom (HeadroomSettings& h, const juce::var& v, juce::StringArray& errors, const juce::String& path)
    {
        h.targetDb = readJsonNumber (errors, v, "targetDb", path, -3.0, -120.0, 0.0);
        h.peakMode = readJsonEnum (errors, v, "peakMode", path, PeakMode::truePeak, peakModeFromString);
        h.gainMode = readJsonEnum (errors, v, "gainMode", path, GainMode::alwaysReachTarget, gainModeFromString);
        h.truePeakOversampling = readJsonInt (errors, v, "truePeakOversampling", path, 4, 1, 16);
        h.submixesReachTargetIndependently = readJsonBool (errors, v, "submixesReachTargetIndependently", path, false);
        h.verifyLevelAfterGain = readJsonBool (errors, v, "verifyLevelAfterGain", path, false);
    }

    void readNaming (NamingSettings& n, const juce::var& v, juce::StringArray& errors, const juce::String& path)
    {
        n.stemTemplate = readJsonString (errors, v, "stemTemplate", path, "{project}_{cue}_{stemIndex}_{stemName}");
        n.mixTemplate = readJsonString (errors, v, "mixTemplate", path, "{project}_{cue}_{stemName}");
        n.indexPadding = readJsonInt (errors, v, "indexPadding", path, 2, 1, 6);
        n.numbering = readJsonEnum (errors, v, "numbering", path, NumberingMode::schemaIndex, numberingModeFromString);
        n.numberMixesFirst = readJsonBool (errors, v, "numberMixesFirst", path, false);
        n.collisionPolicy = readJsonEnum (errors, v, "collisionPolicy", path, CollisionPolicy::incrementVersion, collisionPolicyFromString);
        n.replacementChar = readJsonString (errors, v, "replacementChar", path, "-");
        n.separator = readJsonString (errors, v, "separator", path, "_");
    }

    void readBatch (BatchSettings& b, const juce::var& v, juce::StringArray& errors, const juce::String& path)
    {
        b.folderNameTarget = readJsonEnum (errors, v, "folderNameTarget", path, FolderNameTarget::cue, folderNameTargetFromString);
        b.gainMode = readJsonEnum (errors, v, "gainMode", path, BatchGainMode::perTrack, batchGainModeFromString);
        b.mirrorFolderStructure = readJsonBool (errors, v, "mirrorFolderStructure", path, true);
        b.folderPerCue = readJsonBool (errors, v, "folderPerCue", path, true);
    }

    void readSilenceGate (SilenceGateSettings& g, const juce::var& v, juce::StringArray& errors, const juce::String& path)
    {
        g.enabled = readJsonBool (errors, v, "enabled", path, false);
        g.thresholdDb = readJsonNumber (errors, v, "thresholdDb", path, -90.0, -140.0, 0.0);
        g.minimumSeconds = readJsonNumber (errors, v, "minimumSeconds", path, 1.0, 0.0, 600.0);

        // Older files hold one fade for both directions; it is the default of each.
        const auto fade = readJsonNumber (errors, v, "fadeSeconds", path, 0.15, 0.0, 10.0);
        // When "fadeSeconds" is 0.3 and "fadeOutSeconds" is absent, the fade-out becomes 0.3. When
        // all three keys are absent, both fades fall back to 0.15.
        g.fadeOutSeconds = readJsonNumber (errors, v, "fadeOutSeconds", path, fade, 0.0, 10.0);
        g.fadeInSeconds = readJsonNumber (errors, v, "fadeInSeconds", path, fade, 0.0, 10.0);
        g.floorDb = readJsonNumber (errors, v, "floorDb", path, -400.0, -400.0, 0.0);
    }

    void readFullMix (FullMixSettings& m, const juce::var& v, juce::StringArray& errors, const juce::String& path)
    {
        m.exportMix = readJsonBool (errors, v, "export", path, true);
        m.exportSubmixes = readJsonBool (errors, v, "exportSubmixes", path, true);
        m.name = readJsonString (errors, v, "name", path, "Full Mix");
        m.code = readJsonString (errors, v, "code", path, "MIX");
        // The key accepts 0 without an error, but jmax lifts 0 to 1, so the stored index is always
        // between 1 and 256.
        m.index = juce::jmax (1, readJsonInt (errors, v, "index", path, 1, 0, 256));
    }

    AlternativeMix readAlternativeMix (const juce::var& v, juce::StringArray& errors, const juce::String& path)
    {
        AlternativeMix mix;

        // A non-object entry still yields a mix, holding only a fresh id and no error, so each
        // list element produces exactly one mix.
        if (! isJsonObject (v))
        {
            mix.id = newUuidString();
            return mix;
        }

        mix.id = readJsonString (errors, v, "id", path, {});
        mix.name = readJsonString (errors, v, "name", path, "Submix");
        mix.shortCode = readJsonString (errors, v, "shortCode", path, {});

        // Also covers an "id" that is present but empty, so every mix leaves with a non-empty id.
        if (mix.id.isEmpty())
            mix.id = newUuidString();

        for (const auto& entry : readJsonArray (errors, v, "stems", path, maxStems))
        {
            const auto id = entry.toString();

            // Empty ids and repeats are skipped, so ["a","","a","b"] gives the members a, b in
            // first-seen order.
            if (id.isNotEmpty() && ! mix.stemIds.contains (id))
                mix.stemIds.add (id);
        }

        return mix;
    }

    void readSchemaObject (StemSchema& schema, const juce::var& v, juce::StringArray& errors)
    {
        const juce::String path ("preset.schema");

        schema.matchPlurals = readJsonBool (errors, v, "matchPlurals", path, false);
        schema.publisher = readJsonString (errors, v, "publisher", path, {});
        schema.name = readJsonString (errors, v, "name", path, {});
        schema.description = readJsonString (errors, v, "description", path, {});

        // The readJsonArray limit caps how many stem entries are taken. Each element's messages
        // carry its own indexed path.
        const auto stems = readJsonArray (errors, v, "stems", path, maxStems);

        for (int i = 0; i < stems.size(); ++i)
            schema.stems.push_back (readStem (stems.getReference (i), errors, indexed (path, "stems", i)));

        // Runs after every stem is read and before any submix is read.
        schema.renumberStems();

        const auto mixes = readJsonArray (errors, v, "submixes", path, maxAlternativeMixes);

        for (int i = 0; i < mixes.size(); ++i)
            schema.alternativeMixes.push_back (readAlternativeMix (mixes.getReference (i), errors, indexed (path, "submixes", i)));

        // Runs only after both the stems and the submixes are in place, since it works across the
        // two lists.
        schema.dropUnknownMixMembers();
    }

    PresetReadResult readPresetDocument (const juce::String& text)
    {
        PresetReadResult result;
        juce::StringArray errors;

        // Every early exit goes through this lambda, so the collected errors reach the result
        // while ok stays false and preset stays default-constructed.
        const auto finish = [&result, &errors]() -> PresetReadResult
        {
            result.messages.errors.addArray (errors);
            return result;
        };

        juce::var root;
        const auto parsed = parseJsonDocument (text, root);

        if (parsed.failed())
        {
            errors.add ("This is not valid JSON: " + parsed.getErrorMessage());
            return finish();
        }

        if (! isJsonObject (root))
        {
            errors.add ("The preset file must contain a JSON object.");
            return finish();
        }

        const auto version = readSchemaVersion (root);
        // Recorded before the version checks, so a refused document still reports the version it
        // declared.
        result.sourceSchemaVersion = version;

        // A missing or non-numeric version is taken to read as 0 or below, so the document is
        // refused before any migration is tried.
        if (version <= 0)
        {
            errors.add ("The preset file does not declare a schema version.");
            return finish();
        }

        if (version > currentPresetSchemaVersion)
        {
            errors.add ("This preset was written by a newer version of Brackenfold (schema version " + juce::String (version)
                        + ", this build understands up to " + juce::String (currentPresetSchemaVersion) + ").");
            return finish();
        }

        if (version < currentPresetSchemaVersion)
        {
            // Migration rewrites root in place to the current layout, and the body below is read
            // from that rewritten tree. A failed migration leaves its own messages in errors.
            if (! migratePreset (root, version, currentPresetSchemaVersion, errors))
                return finish();

            result.migrated = true;
        }

        const auto body = root.getProperty ("preset", {});

        if (! isJsonObject (body))
        {
            errors.add ("The 'preset' object is missing.");
            return finish();
        }

        Preset preset;
        const juce::String path ("preset");

        // Field readers only record problems and return defaults, so reading continues past a bad
        // value and every problem in the body is collected in one pass.
        preset.id = readJsonString (errors, body, "id", path, {});
        preset.name = readRequiredJsonString (errors, body, "name", path);
        preset.description = readJsonString (errors, body, "description", path, {});
        preset.kind = readJsonEnum (errors, body, "kind", path, PresetKind::publisher, presetKindFromString);
        preset.basedOnPresetId = readJsonString (errors, body, "basedOnPresetId", path, {});
        preset.basedOnPresetName = readJsonString (errors, body, "basedOnPresetName", path, {});
        preset.isBuiltIn = readJsonBool (errors, body, "isBuiltIn", path, false);
        preset.modifiedUtcMs = readJsonTime (errors, body, "modifiedUtcMs", path, 0);
        // Applied after the whole body is read, so a blank or missing id still gives the preset a
        // fresh UUID.
        preset.id = newIdIfBlank (preset.id);

        // Metadata is optional: without the key, preset.metadata keeps its defaults and no error
        // is added. The "v1" default applies only when the object exists but lacks "version".
        if (const auto* metadata = findJsonKey (body, "metadata"))
        {
            const juce::String metaPath ("preset.metadata");
            auto& m = preset.metadata;
            m.publisher = readJsonString (errors, *metadata, "publisher", metaPath, {});
            m.project = readJsonString (errors, *metadata, "project", metaPath, {});
            m.cue = readJsonString (errors, *metadata, "cue", metaPath, {});
            m.composer = readJsonString (errors, *metadata, "composer", metaPath, {});
            m.version = readJsonString (errors, *metadata, "version", metaPath, "v1");
        }

        const auto schema = body.getProperty ("schema", {});

        if (! isJsonObject (schema))
        {
            errors.add ("The 'preset.schema' object is missing.");
            return finish();
        }

        readSchemaObject (preset.schema, schema, errors);
        preset.exportSettings = readExportSettings (body.getProperty ("export", {}), errors, "preset.export");

        // Any read error stops here, before validation, so a partly read preset is never returned.
        // This is why preset stays default when ok is false.
        if (! errors.isEmpty())
            return finish();

        // Validation messages, warnings included, come only from this step. onlyValidationFailed
        // marks a preset that was fully read and is kept, even though ok is false.
        result.messages.merge (validatePreset (preset), {});
        result.ok = result.messages.errors.isEmpty();
        result.onlyValidationFailed = ! result.ok;
        result.preset = std::move (preset);
        return result;
    }

    /** The value under key when it is a number; nullptr when it is absent, or when it is
        something else, which is then an error. */
} // namespace

//==============================================================================
KeywordRule readKeywordRule (const juce::var& value, juce::StringArray& errors, const juce::String& path)
{
    KeywordRule rule;

    // A bare string is shorthand for a rule holding just a pattern, with the mode derived from
    // that pattern and the other fields at their defaults.
    if (value.isString())
    {
        // The same limit as the object form: the rule is written back as an object, and an
        // over-long pattern would then make the stored preset unreadable.
        const auto pattern = value.toString();

        if (pattern.length() > maxJsonTextLength)
        {
            errors.add (path + " is longer than the " + juce::String (maxJsonTextLength) + " character limit.");
            return rule;
        }

        rule.pattern = pattern;
        rule.mode = defaultMatchModeFor (rule.pattern);
        return rule;
    }

    if (! isJsonObject (value))
    {
        errors.add (path + " must be a string or an object.");
        return rule;
    }

    // The pattern must be read before the mode, because the mode's default comes from
    // defaultMatchModeFor on that pattern.
    rule.pattern = readRequiredJsonString (errors, value, "pattern", path);
    rule.mode = readJsonEnum (errors, value, "mode", path, defaultMatchModeFor (rule.pattern), matchModeFromString);
    rule.priority = readJsonInt (errors, value, "priority", path, 0, -1000, 1000);
    rule.note = readJsonString (errors, value, "note", path, {});
    rule.excludes = readJsonStringArray (errors, value, "excludes", path, 256);
    return rule;
}

Stem readStem (const juce::var& value, juce::StringArray& errors, const juce::String& path)
{
    Stem stem;

    if (! isJsonObject (value))
    {
        errors.add (path + " must be an object.");
        return stem;
    }

    stem.id = readJsonString (errors, value, "id", path, {});
    // Missing index defaults to 1. The range allows 0 up to maxStems.
    stem.index = readJsonInt (errors, value, "index", path, 1, 0, maxStems);
    stem.displayName = readRequiredJsonString (errors, value, "displayName", path);
    stem.shortCode = readJsonString (errors, value, "shortCode", path, {});
    stem.fileNameToken = readJsonString (errors, value, "fileNameToken", path, {});
    stem.required = readJsonBool (errors, value, "required", path, false);
    stem.priority = readJsonInt (errors, value, "priority", path, 0, -1000, 1000);
    stem.namingTemplate = readJsonString (errors, value, "namingTemplate", path, {});

    // The colour is read as text first, then parsed. The text default and the numeric fallback
    // name the same colour, so a missing key and an unparsable one end up alike.
    const auto colourText = readJsonString (errors, value, "colour", path, "ff8a8a8a");
    stem.colour = readJsonColour (errors, colourText, path, 0xff8a8a8a);

    // A key that is absent or holds a void value leaves emptyPolicy at its default and
    // hasEmptyPolicy false. Only a present value sets the flag, even when that value reads back as
    // the skip default.
    if (const auto* policy = findJsonKey (value, "emptyPolicy"); policy != nullptr && ! policy->isVoid())
    {
        stem.emptyPolicy = readJsonEnum (errors, value, "emptyPolicy", path, EmptyStemPolicy::skip, emptyStemPolicyFromString);
        stem.hasEmptyPolicy = true;
    }

    stem.excludeKeywords = readJsonStringArray (errors, value, "excludeKeywords", path, 256);

    // Up to 2000 rules are taken. Each is read through readKeywordRule with a path such as
    // "preset.schema.stems[0].rules[3]".
    const auto rules = readJsonArray (errors, value, "rules", path, 2000);

    for (int j = 0; j < rules.size(); ++j)
        stem.rules.push_back (readKeywordRule (rules.getReference (j), errors, indexed (path, "rules", j)));

    // Done last, like the preset id, so a stem with a blank id still gets a fresh UUID.
    stem.id = newIdIfBlank (stem.id);
    return stem;
}

OutputFormat readOutputFormat (const juce::var& value, juce::StringArray& errors, const juce::String& path)
{
    OutputFormat format;

    if (! isJsonObject (value))
    {
        errors.add (path + " must be an object.");
        return format;
    }

    format.enabled = readJsonBool (errors, value, "enabled", path, true);
    format.codec = readJsonEnum (errors, value, "codec", path, Codec::wav, codecFromString);
    format.sampleFormat = readJsonEnum (errors, value, "sampleFormat", path, SampleFormat::pcm24, sampleFormatFromString);
    // The default of 0.0 sits inside the allowed range, so a format may carry no rate of its own.
    format.sampleRate = readJsonNumber (errors, value, "sampleRate", path, 0.0, 0.0, 768000.0);
    format.mp3Bitrate = readJsonInt (errors, value, "mp3Bitrate", path, 320, 8, 640);
    format.dither = readJsonEnum (errors, value, "dither", path, DitherKind::tpdf, ditherKindFromString);
    format.subFolder = readJsonString (errors, value, "subFolder", path, {});
    return format;
}

ExportSettings readExportSettings (const juce::var& value, juce::StringArray& errors, const juce::String& path)
{
    ExportSettings settings;

    if (! isJsonObject (value))
    {
        errors.add (path + " must be an object.");
        return settings;
    }

    settings.masterSampleRate = readJsonNumber (errors, value, "masterSampleRate", path, 48000.0, 8000.0, 768000.0);

    // Cleared so that any formats a default ExportSettings holds are not mixed with the file's
    // list.
    settings.formats.clear();
    const auto formats = readJsonArray (errors, value, "formats", path, 32);

    for (int i = 0; i < formats.size(); ++i)
        settings.formats.push_back (readOutputFormat (formats.getReference (i), errors, indexed (path, "formats", i)));

    // An empty or missing "formats" list still leaves one default-constructed format, so settings
    // never hold zero formats.
    if (settings.formats.empty())
        settings.formats.emplace_back();

    // Each nested section is read only when its key exists. Otherwise that section keeps its
    // ExportSettings defaults and no error is added.
    if (const auto* v = findJsonKey (value, "headroom"))
        readHeadroom (settings.headroom, *v, errors, path + ".headroom");

    if (const auto* v = findJsonKey (value, "naming"))
        readNaming (settings.naming, *v, errors, path + ".naming");

    if (const auto* v = findJsonKey (value, "batch"))
        readBatch (settings.batch, *v, errors, path + ".batch");

    settings.emptyStemPolicy = readJsonEnum (errors, value, "emptyStemPolicy", path, EmptyStemPolicy::skip, emptyStemPolicyFromString);

    if (const auto* v = findJsonKey (value, "silenceGate"))
        readSilenceGate (settings.silenceGate, *v, errors, path + ".silenceGate");

    if (const auto* v = findJsonKey (value, "fullMix"))
        readFullMix (settings.fullMix, *v, errors, path + ".fullMix");

    // This field belongs to fullMix but sits at the export level of the document. It is read after
    // readFullMix, which does not touch it.
    settings.fullMix.stemsSubFolder = readJsonString (errors, value, "stemsSubFolder", path, {});
    settings.requireDecisionOnUnassigned = readJsonBool (errors, value, "requireDecisionOnUnassigned", path, true);

    // Kept for older files: checked so a broken value is reported, then discarded.
    if (const auto* v = findJsonKey (value, "reconstructionCheck"))
    {
        const auto checkPath = path + ".reconstructionCheck";
        // Both values go through the normal readers, so a wrong type or range is still added to
        // errors and can fail the load, but neither is stored.
        juce::ignoreUnused (readJsonBool (errors, *v, "enabled", checkPath, true),
                            readJsonNumber (errors, *v, "toleranceDb", checkPath, -100.0, -300.0, 0.0));
    }

    return settings;
}

PresetReadResult readPreset (const juce::String& documentText)
{
    try
    {
        // Any std::bad_alloc thrown while parsing, migrating, reading or validating is turned into
        // a single error result, with ok false and a default preset.
        return readPresetDocument (documentText);
    }
    catch (const std::bad_alloc&)
    {
        PresetReadResult result;
        result.messages.errors.add ("There is not enough memory to read the preset.");
        return result;
    }
}

PresetReadResult loadPresetFile (const juce::File& file)
{
    PresetReadResult result;

    try
    {
        // The size limit is handed to readWholeFile, so an over-large file is refused by the file
        // reader itself.
        const auto read = readWholeFile (file, maxPresetFileBytes);

        // The checks run in order: missing, too large, any other read failure (reported with the
        // reader's own message), then empty. Only a successful read of at least one byte is
        // parsed.
        if (read.failure == WholeFileFailure::missing)
            result.messages.errors.add ("The preset file does not exist: " + file.getFullPathName());
        else if (read.failure == WholeFileFailure::tooLarge)
            result.messages.errors.add ("The preset file is larger than the " + juce::String (maxPresetFileBytes / 1024) + " kB limit.");
        else if (! read.ok())
            result.messages.errors.add (read.error);
        else if (read.bytes.isEmpty())
            result.messages.errors.add ("The preset file is empty.");
        else
            return readPreset (read.getText());
    }
    catch (const std::bad_alloc&)
    {
        // Catches std::bad_alloc from reading the file and building its text. readPreset handles
        // the same failure on its own.
        result.messages.errors.add ("There is not enough memory to read the preset.");
    }

    return result;
}

} // namespace dunmoor
