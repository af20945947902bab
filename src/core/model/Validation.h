#pragma once

#include "Preset.h"

namespace dunmoor
{

/** Every problem found in a preset, in the order found. Errors block (the preset is not
    saved, loaded or rendered); warnings only inform. */
struct ValidationResult
{
    juce::StringArray errors;
    juce::StringArray warnings;

    /** True when there are no errors; warnings don't count. */
    bool isClean() const { return errors.isEmpty(); }

    /** Appends the other result's errors and warnings, each prefixed by section + ": "
        when section is not empty. */
    void merge (const ValidationResult& other, const juce::String& section);

    /** "ERROR   " lines, then "WARNING " lines, joined by CR LF, no line end after the last. */
    juce::String toText() const;
};

/** The preset's id and name, its schema (section "Stem schema"), its export settings
    (section "Export settings") and clashes between stems and the full mix. */
ValidationResult validatePreset (const Preset&);

ValidationResult validateSchema (const StemSchema&);

/** What a stem's name, short code and file-name token have in common with the preset's other
    stems and its full mix, by the rules the two checks above apply: each names the first that
    has the same (another stem as "stem 'Drums'", or "the full mix"), empty when none has. The
    stem is taken as given, whatever the preset holds under its id. */
struct StemClashes
{
    juce::String sameName;          // a name that another stem has too (only a warning to the checks)
    juce::String sameShortCode;     // refused
    juce::String sameToken;         // files named alike: refused

    bool any() const noexcept { return sameName.isNotEmpty() || sameShortCode.isNotEmpty() || sameToken.isNotEmpty(); }
};

StemClashes findStemClashes (const Preset& preset, const Stem& stem);

ValidationResult validateExportSettings (const ExportSettings&);

/** Why a format's sub-folder is refused, naming what of it is not allowed and then the rest of
    the rule ("'..' cannot be used in a sub-folder; nor can : * ? ..."); empty when it may be used. */
juce::String describeSubFolderProblem (const juce::String& path);

} // namespace dunmoor
