/*
 * Checks a preset before export and returns what is wrong as lists of error and warning sentences.
 * validatePreset runs validateSchema and validateExportSettings, merges their messages under a
 * section prefix, then checks each stem against the full mix, which neither of those sees. Stems
 * are compared by trimmed, lower-case keys built by the helpers below, so names, codes and tokens
 * that differ only in letter case count as equal. findStemClashes gives the same comparisons for a
 * single stem as short phrases, and describeSubFolderProblem words the reason a sub-folder path is
 * refused. No function keeps state between calls.
 */
#include "Validation.h"

#include <algorithm>
#include <cmath>

#include "CodecCapabilities.h"
#include "core/files/PathRules.h"

namespace dunmoor
{

namespace
{
    // A folder name may hold none of these, nor "..".
    constexpr const char* charactersNotInFolderNames = "\\/:*?\"<>|";

    // This is the stricter rule for the stems folder: any slash is refused, so it stays one level
    // deep, and ".." anywhere, even inside "a..b", is refused too.
    bool isUnsafeFolderName (const juce::String& name)
    {
        return name.containsAnyOf (charactersNotInFolderNames) || name.contains ("..");
    }

    // A sub-folder is unsafe exactly when describeSubFolderProblem has something to say, so
    // slashes between levels pass here.
    bool isUnsafeSubFolderPath (const juce::String& path)
    {
        return describeSubFolderProblem (path).isNotEmpty();
    }

    /** Why the first name of a sub-folder (names between "/" or a backslash) that is longer
        than a name may be is refused; empty when every name fits. */
    juce::String describeOverlongFolderName (const juce::String& path)
    {
        // The first part that fails decides the reason. For "Masters/WAV", "Masters" is checked
        // before "WAV", and each part is trimmed before its length is judged.
        for (const auto& part : juce::StringArray::fromTokens (path, "/\\", {}))
            if (const auto why = describeNameOverLimits (part.trim()); why.isNotEmpty())
                return why;

        return {};
    }

    // What makes two stems the same to the user and to the file names: their names, their short
    // codes and their file-name tokens, each trimmed and of any letter case. An empty code is
    // no code.
    juce::String nameKey (const Stem& stem)   { return stem.displayName.trim().toLowerCase(); }
    // An empty code means no code, so the clash checks require a non-empty code before they
    // compare.
    juce::String codeKey (const Stem& stem)   { return stem.shortCode.trim().toLowerCase(); }
    // The token is not trimmed here. It is whatever getFileNameToken yields, lower-cased.
    juce::String tokenKey (const Stem& stem)  { return stem.getFileNameToken().toLowerCase(); }

    // The full mix's name is compared with the stem's token, so a stem whose token is "Mix"
    // clashes with a full mix named " mix " when the mix is exported.
    bool clashesWithFullMixToken (const Stem& stem, const FullMixSettings& fullMix)
    {
        return fullMix.exportMix && tokenKey (stem) == fullMix.name.trim().toLowerCase();
    }

    // An empty stem code never clashes, even when the full mix's code is empty as well.
    bool clashesWithFullMixCode (const Stem& stem, const FullMixSettings& fullMix)
    {
        return fullMix.exportMix && codeKey (stem).isNotEmpty() && codeKey (stem) == fullMix.code.trim().toLowerCase();
    }
} // namespace

// Messages are appended in order, and errors stay errors. With section "Stem schema", the error
// "stem #2: missing id." becomes "Stem schema: stem #2: missing id."; an empty section adds no
// prefix.
void ValidationResult::merge (const ValidationResult& other, const juce::String& section)
{
    const auto prefix = section.isEmpty() ? juce::String() : section + ": ";

    for (const auto& e : other.errors)
        errors.add (prefix + e);

    for (const auto& w : other.warnings)
        warnings.add (prefix + w);
}

// All errors come before all warnings, each tagged with a label of the same width, joined by CRLF
// with no trailing break. An empty result gives an empty string.
juce::String ValidationResult::toText() const
{
    juce::StringArray lines;

    for (const auto& e : errors)
        lines.add ("ERROR   " + e);

    for (const auto& w : warnings)
        lines.add ("WARNING " + w);

    return lines.joinIntoString ("\r\n");
}

ValidationResult validatePreset (const Preset& preset)
{
    ValidationResult result;

    if (preset.id.trim().isEmpty())
        result.errors.add ("The preset has no id.");

    if (preset.name.trim().isEmpty())
        result.errors.add ("The preset has no name.");

    result.merge (validateSchema (preset.schema), "Stem schema");
    result.merge (validateExportSettings (preset.exportSettings), "Export settings");

    const auto& fullMix = preset.exportSettings.fullMix;

    // Each stem can add up to two errors: one for its token and one for its code.
    for (const auto& stem : preset.schema.stems)
    {
        if (clashesWithFullMixToken (stem, fullMix))
            result.errors.add ("Stem '" + stem.displayName + "' has the same file name token as the full mix.");

        if (clashesWithFullMixCode (stem, fullMix))
            result.errors.add ("Stem '" + stem.displayName + "' has the same short code as the full mix.");
    }

    return result;
}

// One pass over the stems collects the keys seen so far. The first stem holding a key is accepted
// and each later holder is reported, so three stems sharing one code give two errors. An empty
// schema is only a warning.
ValidationResult validateSchema (const StemSchema& schema)
{
    ValidationResult result;
    auto& errors = result.errors;
    auto& warnings = result.warnings;

    if (schema.stems.empty())
        warnings.add ("The schema contains no stems yet.");

    juce::StringArray ids, names, normalisedNames, shortCodes, tokens;

    for (const auto& stem : schema.stems)
    {
        // The label falls back to the index only when the name is truly empty. A name made only of
        // spaces is still used as the label.
        const auto label = stem.displayName.isNotEmpty() ? stem.displayName
                                                         : "stem #" + juce::String (stem.index);

        // Ids are compared exactly, with no trimming or case folding, unlike the other keys. A
        // missing id is never recorded, so it cannot cause a duplicate report.
        if (stem.id.trim().isEmpty())
            errors.add (label + ": missing id.");
        else if (ids.contains (stem.id))
            errors.add (label + ": duplicate id '" + stem.id + "'.");
        else
            ids.add (stem.id);

        const auto name = nameKey (stem);

        if (name.isEmpty())
        {
            errors.add (label + ": display name is empty.");
        }
        else if (names.contains (name))
        {
            warnings.add (label + ": another stem uses the same display name.");
        }
        else
        {
            // Names that differ as keys but match after normaliseStemName give a warning, and both
            // are still recorded.
            const auto normalised = normaliseStemName (stem.displayName);

            if (normalisedNames.contains (normalised))
                warnings.add (label + ": another stem has the same name apart from spacing or punctuation. Both will be written, as two files.");

            names.add (name);
            normalisedNames.add (normalised);
        }

        // Stems without a code are skipped, so any number of them may have no code.
        const auto code = codeKey (stem);

        if (code.isNotEmpty())
        {
            if (shortCodes.contains (code))
                errors.add (label + ": duplicate short code '" + stem.shortCode + "'.");
            else
                shortCodes.add (code);
        }

        // The message shows the token as produced, while the comparison uses its lower-case key,
        // so "Bass" and "bass" clash.
        const auto token = stem.getFileNameToken();

        if (token.isEmpty())
            errors.add (label + ": nothing to expand {stemName} to.");
        else if (tokens.contains (tokenKey (stem)))
            errors.add (label + ": another stem produces the same file name token '" + token + "'.");
        else
            tokens.add (tokenKey (stem));

        // Each empty pattern gives its own error, so a stem with two empty rules reports twice.
        for (const auto& rule : stem.rules)
            if (rule.pattern.trim().isEmpty())
                errors.add (label + ": a keyword rule has an empty pattern.");
    }

    // Going over the cap is one error. The mixes beyond it are still checked below.
    if ((int) schema.alternativeMixes.size() > maxAlternativeMixes)
        errors.add ("A schema may define at most " + juce::String (maxAlternativeMixes) + " alternative mixes.");

    juce::StringArray mixNames;

    for (const auto& mix : schema.alternativeMixes)
    {
        const auto label = "Submix '" + mix.name + "'";
        const auto mixName = mix.name.trim().toLowerCase();

        if (mixName.isEmpty())
            errors.add ("An alternative mix has no name.");
        else if (mixNames.contains (mixName))
            errors.add (label + ": another alternative mix has the same name.");
        else
            mixNames.add (mixName);

        // The tokens list holds the lower-case tokens of accepted stems, so a mix named "Drums"
        // clashes with a stem whose token is "drums".
        if (mixName.isNotEmpty() && tokens.contains (mixName))
            errors.add (label + ": a stem already produces this file name.");

        if (mix.stemIds.isEmpty())
            warnings.add (label + ": no stems selected, it would be silent and is skipped.");

        // Each member id that indexOfStem cannot find gives its own error.
        for (const auto& memberId : mix.stemIds)
            if (schema.indexOfStem (memberId) < 0)
                errors.add (label + ": refers to a stem that is not in the schema.");
    }

    return result;
}

// For each kind, only the first clash found is named. The full mix is checked first, so it takes
// precedence for code and token. Every stem with the same id as the given one is skipped, not only
// the stem itself.
StemClashes findStemClashes (const Preset& preset, const Stem& stem)
{
    StemClashes clashes;
    const auto& fullMix = preset.exportSettings.fullMix;

    if (clashesWithFullMixCode (stem, fullMix))
        clashes.sameShortCode = "the full mix";

    if (clashesWithFullMixToken (stem, fullMix))
        clashes.sameToken = "the full mix";

    for (const auto& other : preset.schema.stems)
    {
        if (other.id == stem.id)
            continue;

        const auto otherName = "stem '" + other.displayName.trim() + "'";

        if (clashes.sameName.isEmpty() && nameKey (stem).isNotEmpty() && nameKey (other) == nameKey (stem))
            clashes.sameName = otherName;

        if (clashes.sameShortCode.isEmpty() && codeKey (stem).isNotEmpty() && codeKey (other) == codeKey (stem))
            clashes.sameShortCode = otherName;

        if (clashes.sameToken.isEmpty() && tokenKey (stem).isNotEmpty() && tokenKey (other) == tokenKey (stem))
            clashes.sameToken = otherName;
    }

    return clashes;
}

juce::String describeSubFolderProblem (const juce::String& path)
{
    // A format's sub-folder may go several levels down ("Masters/WAV", either slash), each part
    // a safe folder name; it may never start at a root or climb out of the export folder.
    const auto trimmed = path.trim();
    // Parts are split on either slash, so "Masters/WAV" and "Masters\WAV" give the same parts.
    const auto parts = juce::StringArray::fromTokens (trimmed, "/\\", {});
    const auto inSomePart = [&parts] (const juce::String& text)
    { return std::any_of (parts.begin(), parts.end(), [&text] (const juce::String& part) { return part.contains (text); }); };

    // What the path holds is named; the rest of the rule follows it.
    juce::StringArray found, others;
    const auto sortOut = [&] (bool holds, const juce::String& item) { (holds ? found : others).add (item); };

    // ".." is sorted first, so it leads the named list whenever it is present.
    sortOut (inSomePart (".."), "..");

    // The slashes are left out because here they separate levels.
    for (const auto c : juce::String (charactersNotInFolderNames).removeCharacters ("/\\"))
        sortOut (inSomePart (juce::String::charToString (c)), juce::String::charToString (c));

    const auto leading = trimmed.startsWithChar ('/') || trimmed.startsWithChar ('\\');

    // An empty string means the path is acceptable.
    if (found.isEmpty() && ! leading)
        return {};

    for (auto& item : found)
        item = "'" + item + "'";

    if (leading)
        found.add ("a / or \\ at its start");

    // Two items read "'..' and ':'", three read "'..', ':' and '*'". Only the held characters get
    // quotes.
    const auto named = found.size() == 1 ? found[0] : found.joinIntoString (", ", 0, found.size() - 1) + " and " + found[found.size() - 1];
    const auto rest = others.joinIntoString (" ") + (leading ? "" : (others.isEmpty() ? "a / or \\ at its start" : " or a / or \\ at its start"));
    return named.substring (0, 1).toUpperCase() + named.substring (1) + " cannot be used in a sub-folder"
         + (rest.isNotEmpty() ? "; nor can " + rest : juce::String()) + ".";
}

ValidationResult validateExportSettings (const ExportSettings& settings)
{
    ValidationResult result;
    auto& errors = result.errors;
    auto& warnings = result.warnings;
    const auto& formats = settings.formats;

    bool isLosslessRate = false;

    // A rate within 0.5 Hz of a lossless rate counts, so 44100.2 passes as 44100.
    for (auto rate : getLosslessSampleRates())
        if (std::abs (rate - settings.masterSampleRate) < 0.5)
            isLosslessRate = true;

    if (! isLosslessRate)
        errors.add ("Unsupported project sample rate: " + juce::String (settings.masterSampleRate));

    if (formats.empty())
        errors.add ("No output format is configured.");

    // Only the first two formats are ever written, so a later enabled one doesn't count.
    constexpr size_t writtenFormats = 2;
    bool anyWrittenFormatEnabled = false;

    // Only the first two formats decide whether anything would be written.
    for (size_t i = 0; i < formats.size() && i < writtenFormats; ++i)
        anyWrittenFormatEnabled = anyWrittenFormatEnabled || formats[i].enabled;

    if (! anyWrittenFormatEnabled)
        errors.add ("Every output format is disabled, nothing would be written.");

    if (formats.size() > writtenFormats)
        warnings.add ("This preset lists " + juce::String ((int) formats.size()) + " output formats; only the first "
                      + juce::String ((int) writtenFormats) + " will be written.");

    bool anyLosslessEnabled = false;

    // Every enabled format is checked here, including any beyond the first two.
    for (const auto& format : formats)
    {
        if (! format.enabled)
            continue;

        const auto label = format.describe();

        if (! isCodecAvailable (format.codec))
            errors.add (label + ": " + describeCodecAvailability (format.codec));

        if (isLosslessCodec (format.codec))
        {
            anyLosslessEnabled = true;

            if (! supportsSampleFormat (format.codec, format.sampleFormat))
                errors.add (label + ": " + codecToString (format.codec).toUpperCase() + " cannot store "
                            + sampleFormatToString (format.sampleFormat) + ".");
        }

        // A format rate of zero or less means the format follows the project rate.
        const auto rate = format.sampleRate > 0.0 ? format.sampleRate : settings.masterSampleRate;

        if (! supportsSampleRate (format.codec, rate))
            warnings.add (label + ": " + formatKilohertzWithOneDecimal (rate) + " is not valid for this codec, it will be resampled to "
                          + formatKilohertzWithOneDecimal (bestOutputSampleRate (format.codec, rate)) + ".");

        if (isLossyCodec (format.codec))
        {
            // The bitrate matters only for lossy codecs. The warning appears when
            // nearestMp3Bitrate moves the value.
            const auto nearest = nearestMp3Bitrate (format.mp3Bitrate);

            if (nearest != format.mp3Bitrate)
                warnings.add (label + ": bitrate will be clamped to " + juce::String (nearest) + " kbps.");
        }

        if (format.sampleFormat == SampleFormat::float32 && format.dither != DitherKind::none)
            warnings.add (label + ": dither is meaningless for a floating point output and will be skipped.");

        // The safety check and the length check are separate, so one sub-folder can add both
        // errors.
        if (isUnsafeSubFolderPath (format.subFolder))
            errors.add (label + ": the sub-folder name contains characters that are not allowed.");

        if (const auto tooLong = describeOverlongFolderName (format.subFolder); tooLong.isNotEmpty())
            errors.add (label + ": the sub-folder name is too long: " + tooLong + ".");
    }

    if (! anyLosslessEnabled)
        warnings.add ("The reconstruction check needs at least one lossless format and will be skipped.");

    const auto& fullMix = settings.fullMix;

    if (! fullMix.exportMix)
        warnings.add ("The reconstruction check needs the full mix and will be skipped.");

    // The stems folder uses the single-name rule, so even "Stems/Sub" is refused.
    if (isUnsafeFolderName (fullMix.stemsSubFolder))
        errors.add ("The stems folder name contains characters that are not allowed.");

    if (const auto tooLong = describeOverlongFolderName (fullMix.stemsSubFolder); tooLong.isNotEmpty())
        errors.add ("The stems folder name is too long: " + tooLong + ".");

    const auto& headroom = settings.headroom;

    // Above 0 dB is an error, while below -60 dB is only a warning.
    if (headroom.targetDb > 0.0)
        errors.add ("The headroom target must be 0 dB or lower.");

    if (headroom.targetDb < -60.0)
        warnings.add ("A headroom target below -60 dB is unusual.");

    if (headroom.truePeakOversampling < 2 || headroom.truePeakOversampling > 8)
        errors.add ("True peak oversampling must be 2, 4 or 8.");

    const auto& naming = settings.naming;

    if (naming.stemTemplate.trim().isEmpty())
        errors.add ("The stem naming template is empty.");

    // The placeholders are matched literally and with their letter case. A template made only of
    // spaces fails both this check and the one above.
    if (! naming.stemTemplate.contains ("{stemName}") && ! naming.stemTemplate.contains ("{stemCode}"))
        errors.add ("The stem naming template must contain {stemName} or {stemCode}, otherwise every stem would produce the same file name.");

    // The mix template is required only when the full mix is exported.
    if (fullMix.exportMix && naming.mixTemplate.trim().isEmpty())
        errors.add ("The full mix naming template is empty.");

    if (naming.indexPadding < 1 || naming.indexPadding > 6)
        errors.add ("Index padding must be between 1 and 6 digits.");

    return result;
}

} // namespace dunmoor
