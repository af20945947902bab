/*
 * Converts between a stem and the texts its editor fields show, and works out which fields clash
 * with other stems. StemFieldTexts::of renders a stem. applyStemFieldEdits writes back only the
 * members whose text differs from that rendering, through assignIfDifferent, so an equal value
 * does not count as a change. Rules are reparsed with rulesKeepingNotes, and exclusions are split
 * with parseExclusionText. markStemClashes turns findStemClashes into per-field flags and one
 * short line per clash.
 */
#include "StemFieldEdits.h"

#include "core/model/Validation.h"
#include "core/session/KeywordText.h"

namespace dunmoor::ui
{

namespace
{
    bool sameRuleButNote (const KeywordRule& a, const KeywordRule& b)
    {
        // Every member but the note, so a retyped rule can be matched to the old one whose note it
        // should inherit.
        return a.pattern == b.pattern && a.mode == b.mode && a.priority == b.priority && a.excludes == b.excludes;
    }

    /** The rules typed, each taking the note of an unused old rule that reads the same: the
        text shows no notes, so an untouched rule must not lose one. */
    std::vector<KeywordRule> rulesKeepingNotes (const juce::String& text, const std::vector<KeywordRule>& old)
    {
        // Matching is greedy and each old rule lends its note once: with old "boom" (note A) and
        // "boom" (note B), typing "boom, boom, riser" gives A, then B, and no note for riser.
        auto rules = parseKeywordText (text);
        std::vector<bool> used (old.size(), false);

        for (auto& rule : rules)
        {
            for (size_t i = 0; i < old.size(); ++i)
            {
                if (! used[i] && sameRuleButNote (rule, old[i]))
                {
                    rule.note = old[i].note;
                    used[i] = true;
                    break;
                }
            }
        }

        return rules;
    }

    template <typename Value>
    bool assignIfDifferent (Value& member, const Value& value)
    {
        // Returns false on an equal value, so an edit that ends where the stem already is does not
        // count as a change.
        if (member == value)
            return false;

        member = value;
        return true;
    }
} // namespace

StemFieldTexts StemFieldTexts::of (const Stem& stem)
{
    // The priority is clamped for display only: a stored 250 shows as 100, and since the slider
    // still reads 100 when committed, the stem keeps 250.
    return { stem.displayName,
             stem.shortCode,
             stem.fileNameToken,
             juce::jlimit (minShownPriority, maxShownPriority, stem.priority),
             formatKeywordText (stem.rules),
             stem.excludeKeywords.joinIntoString (", ") };
}

bool StemFieldTexts::operator== (const StemFieldTexts& o) const
{
    return name == o.name && shortCode == o.shortCode && token == o.token && priority == o.priority
        && rules == o.rules && exclusions == o.exclusions;
}

juce::StringArray parseExclusionText (const juce::String& text)
{
    juce::StringArray entries;
    // Empty quote characters mean no quoting; commas and line breaks always split.
    entries.addTokens (text, ",\r\n", {});
    entries.trim();
    entries.removeEmptyStrings();

    // Keeps the first maxStemExclusions entries; with fewer entries nothing is removed.
    entries.removeRange (maxStemExclusions, entries.size());

    for (auto& entry : entries)
        entry = entry.substring (0, maxFieldCharacters);

    return entries;
}

StemFieldMarks markStemClashes (const Preset& preset, const Stem& typed)
{
    const auto clashes = findStemClashes (preset, typed);
    const auto hasOwnToken = typed.fileNameToken.trim().isNotEmpty();
    // One short line per field, for the narrow room beside the colour button: whose it is by
    // the other stem's name alone ("'Drums'"), or the full mix.
    const auto usedBy = [] (const juce::String& what, const juce::String& other)
    { return what + " used by " + (other.startsWith ("stem ") ? other.substring (5) : other); };

    StemFieldMarks marks;
    // Files named alike mark the name when there is no token of its own, because the files are
    // then named after the name.
    marks.name = clashes.sameName.isNotEmpty() || (clashes.sameToken.isNotEmpty() && ! hasOwnToken);
    marks.shortCode = clashes.sameShortCode.isNotEmpty();
    marks.token = clashes.sameToken.isNotEmpty() && hasOwnToken;

    juce::StringArray lines;

    if (clashes.sameName.isNotEmpty())
        lines.add (usedBy ("Name", clashes.sameName));

    // Named after the same name as the stem just said, its files are named alike: said once.
    if (clashes.sameToken.isNotEmpty() && (hasOwnToken || clashes.sameToken != clashes.sameName))
        lines.add (usedBy (hasOwnToken ? "Token" : "File names", clashes.sameToken));

    if (clashes.sameShortCode.isNotEmpty())
        lines.add (usedBy ("Code", clashes.sameShortCode));

    marks.note = lines.joinIntoString ("\n");
    return marks;
}

bool applyStemFieldEdits (Stem& stem, const StemFieldTexts& shown, const StemFieldTexts& now)
{
    bool changed = false;

    // A name that is blank after trimming is never written; "Kick " against a stored "Kick" trims
    // to the same value and changes nothing.
    if (now.name != shown.name && now.name.trim().isNotEmpty())
        changed |= assignIfDifferent (stem.displayName, now.name.trim());

    if (now.shortCode != shown.shortCode)
        changed |= assignIfDifferent (stem.shortCode, now.shortCode.trim());

    if (now.token != shown.token)
        changed |= assignIfDifferent (stem.fileNameToken, now.token.trim());

    if (now.priority != shown.priority)
        changed |= assignIfDifferent (stem.priority, now.priority);

    if (now.rules != shown.rules)
        changed |= assignIfDifferent (stem.rules, rulesKeepingNotes (now.rules, stem.rules));

    if (now.exclusions != shown.exclusions)
        changed |= assignIfDifferent (stem.excludeKeywords, parseExclusionText (now.exclusions));

    return changed;
}

ProjectFieldTexts ProjectFieldTexts::of (const PresetMetadata& metadata)
{
    return { metadata.publisher, metadata.project, metadata.composer, metadata.version };
}

bool applyProjectFieldEdits (PresetMetadata& metadata, const ProjectFieldTexts& shown, const ProjectFieldTexts& now)
{
    bool changed = false;

    // Same baseline rule as the stem fields: only a field whose text moved from what was shown is
    // trimmed and written.
    const auto apply = [&changed] (juce::String& member, const juce::String& was, const juce::String& is)
    {
        if (is != was)
            changed |= assignIfDifferent (member, is.trim());
    };

    apply (metadata.publisher, shown.publisher, now.publisher);
    apply (metadata.project, shown.project, now.project);
    apply (metadata.composer, shown.composer, now.composer);
    apply (metadata.version, shown.version, now.version);
    return changed;
}

} // namespace dunmoor::ui
