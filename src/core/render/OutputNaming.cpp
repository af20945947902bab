#include "OutputNaming.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/model/CodecCapabilities.h"
#include "core/files/FolderListing.h"
#include "core/files/PathRules.h"
#include "core/files/WholeCharacters.h"

namespace dunmoor
{

namespace
{
    constexpr int maxFileNameLength = 108;
    constexpr int maxVersionTries = 999;

    bool isSeparatorCharacter (juce::juce_wchar c)
    {
        return getSeparatorCharacters().containsChar (c);
    }

    juce::String formatSampleRateToken (double rate)
    {
        if (rate <= 0.0)
            return {};

        const auto kHz = rate / 1000.0;

        if (std::abs (kHz - std::trunc (kHz)) < 0.05)
            return juce::String (std::llround (kHz)) + "k";

        return juce::String (kHz, 1) + "k";
    }

    juce::String formatBitDepthToken (const NamingContext& context)
    {
        if (isLossyCodec (context.codec))
            return juce::String (context.mp3Kbps) + "k";

        if (context.sampleFormat == SampleFormat::float32)
            return "32f";

        return juce::String (bitsPerSample (context.sampleFormat));
    }

    /** The value of a known token, or false for an unknown one. Exact and case-sensitive. */
    bool tokenValue (const juce::String& token, const NamingContext& context, juce::String& value)
    {
        if (token == "{publisher}")        value = context.publisher;
        else if (token == "{project}")     value = context.project;
        else if (token == "{pubcode}")     value = context.project;
        else if (token == "{cue}")         value = context.cue;
        else if (token == "{composer}")    value = context.composer;
        else if (token == "{version}")     value = context.version;
        else if (token == "{stemIndex}")   value = formatStemNumber (context.stemIndex, context.indexPadding);
        else if (token == "{stemName}")    value = context.stemName;
        else if (token == "{stemCode}")    value = context.stemCode;
        else if (token == "{sampleRate}")  value = formatSampleRateToken (context.sampleRate);
        else if (token == "{bitDepth}")    value = formatBitDepthToken (context);
        else if (token == "{format}")      value = codecToString (context.codec).toLowerCase();
        else return false;

        return true;
    }

    /** Runs of separator characters become one naming separator when they hold it, and
        otherwise stay as they are; leading and trailing runs go. */
    juce::String collapseSeparators (const juce::String& name, const juce::String& separator)
    {
        juce::String result, run;
        result.preallocateBytes (name.getNumBytesAsUTF8() + 1);

        // getAndAdvance stops at the end even when the last character is cut short, where
        // stepping by the lead byte would jump over the terminating zero.
        for (auto p = name.getCharPointer();;)
        {
            const auto c = p.getAndAdvance();

            if (c == 0)
                break;

            if (isSeparatorCharacter (c))
            {
                if (result.isNotEmpty())
                    run += juce::String::charToString (c);

                continue;
            }

            if (run.isNotEmpty())
            {
                result += (separator.isNotEmpty() && run.contains (separator)) ? separator : run;
                run.clear();
            }

            result += juce::String::charToString (c);
        }

        return result;
    }

    /** Whether a path is taken: something exists there, a name in its folder matches it
        ignoring case (a case-sensitive disk would otherwise let two names coexist that
        clash on the delivery's target systems), or the run has written it already. */
    class TakenNames
    {
    public:
        TakenNames (const juce::File& folder, const juce::StringArray& writtenPathsToUse)
            : writtenPaths (writtenPathsToUse)
        {
            // Names that are not valid UTF-8 are left out: every name written here is valid
            // UTF-8, so none of them can clash with one.
            for (const auto& entry : listFolder (folder).entries)
                existingNames.insert (entry.file.getFileName().toLowerCase());
        }

        bool wasWritten (const juce::File& path) const
        {
            const auto full = path.getFullPathName();

            for (const auto& written : writtenPaths)
                if (written.equalsIgnoreCase (full))
                    return true;

            return false;
        }

        bool isTaken (const juce::File& path) const
        {
            return path.exists()
                || existingNames.count (path.getFileName().toLowerCase()) > 0
                || wasWritten (path);
        }

    private:
        const juce::StringArray& writtenPaths;
        std::set<juce::String> existingNames;
    };

    bool isAsciiDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    /** "009" -> "010", "9" -> "10": the value plus one, padded to the former width. */
    juce::String incrementDigits (const juce::String& digits)
    {
        juce::String result;
        auto carry = true;

        for (int i = digits.length(); --i >= 0;)
        {
            auto d = (int) (digits[i] - '0');

            if (carry)
            {
                d += 1;
                carry = d == 10;
                d %= 10;
            }

            result = juce::String::charToString ((juce::juce_wchar) ('0' + d)) + result;
        }

        return carry ? "1" + result : result;
    }

    /** Mix_v01 -> Mix_v02, Take V9 -> Take V10; false when the base has no trailing version. */
    bool nextVersionOf (const juce::String& base, juce::String& next)
    {
        auto digitsStart = base.length();

        while (digitsStart > 0 && isAsciiDigit (base[digitsStart - 1]))
            --digitsStart;

        if (digitsStart == base.length() || digitsStart == 0)
            return false;

        const auto marker = base[digitsStart - 1];

        if (marker != 'v' && marker != 'V')
            return false;

        next = base.substring (0, digitsStart) + incrementDigits (base.substring (digitsStart));
        return true;
    }

    bool isPaletteToken (const juce::String& text)
    {
        return getNamingTokenPalette().contains (text);
    }

    /** Walks a template in order, handing over the literal text between tokens and each
        "{...}" token with its braces. A "{" without a closing "}" is literal text. */
    template <typename TextCallback, typename TokenCallback>
    void scanNamingTemplate (const juce::String& nameTemplate, TextCallback&& onText, TokenCallback&& onToken)
    {
        int i = 0;

        for (;;)
        {
            const auto open = nameTemplate.indexOfChar (i, '{');

            if (open < 0)
            {
                onText (nameTemplate.substring (i));
                return;
            }

            onText (nameTemplate.substring (i, open));
            const auto close = nameTemplate.indexOfChar (open + 1, '}');

            if (close < 0)
            {
                onText (nameTemplate.substring (open));
                return;
            }

            onToken (nameTemplate.substring (open, close + 1));
            i = close + 1;
        }
    }
} // namespace

namespace
{
    void appendTokenValue (juce::String& result, const juce::String& token, const NamingContext& context, juce::StringArray* unknownTokens)
    {
        juce::String value;

        if (tokenValue (token, context, value))
            result += value;
        else if (unknownTokens != nullptr)
            unknownTokens->addIfNotAlreadyThere (token);
    }

    /** The template expanded piece by piece, the pieces being what the template's own text
        parts with the separator (values are never split). A piece that comes out empty, or
        holding only separator characters, goes with its separator: an empty PubCode leaves no
        stray "/" or "~" in front of a name, as it leaves no "_". */
    juce::String expandPieces (const juce::String& nameTemplate,
                               const NamingContext& context,
                               const juce::String& separator,
                               juce::StringArray* unknownTokens)
    {
        if (separator.isEmpty())
            return expandNamingTokens (nameTemplate, context, unknownTokens);

        juce::StringArray pieces;
        juce::String piece;

        scanNamingTemplate (
            nameTemplate,
            [&] (const juce::String& text)
            {
                auto start = 0;

                for (auto at = text.indexOf (separator); at >= 0; at = text.indexOf (start, separator))
                {
                    pieces.add (piece + text.substring (start, at));
                    piece.clear();
                    start = at + separator.length();
                }

                piece += text.substring (start);
            },
            [&] (const juce::String& token) { appendTokenValue (piece, token, context, unknownTokens); });

        pieces.add (piece);

        juce::StringArray kept;

        for (const auto& each : pieces)
            if (each.trimCharactersAtStart (getSeparatorCharacters()).isNotEmpty())
                kept.add (each);

        return kept.joinIntoString (separator);
    }
} // namespace

namespace
{
    /** The name the template gives, sanitised and cut at its end to the limits with room for
        the mark and the extension after it (what the cut left out goes to cut); the stem's name,
        or "stem", when it comes out empty. */
    juce::String assembleName (const juce::String& nameTemplate,
                               const NamingContext& context,
                               const NamingSettings& naming,
                               const juce::String& mark,
                               juce::StringArray* unknownTokens,
                               NameShortening& cut)
    {
        const auto expanded = expandPieces (nameTemplate, context, naming.separator, unknownTokens);
        const auto collapsed = collapseSeparators (expanded, naming.separator);
        const auto room = maxFileNameLength - mark.length();
        const auto following = mark + codecFileExtension (context.codec);
        const auto name = sanitiseFileName (collapsed, naming.replacementChar, {}, room, &cut, following);

        if (name.isNotEmpty())
            return name;

        // The fallback goes through the same sanitiser: a stem called "Hi/Lo" must not turn
        // into a sub-folder when the template yields nothing.
        return sanitiseFileName (context.stemName.trim(), naming.replacementChar, "stem", room, &cut, following);
    }

    /** A value of the context that a name too long may lose the end of, and its token. */
    struct CuttableValue
    {
        juce::String NamingContext::*field;
        const char* token;
        const char* otherSpelling;  // a second token with the same value, or null
        bool sameForEveryFile;      // shared by every file of a cue, so it tells none of them apart
    };

    const CuttableValue cuttableValues[] = {
        { &NamingContext::publisher, "{publisher}", nullptr, true },
        { &NamingContext::project, "{project}", "{pubcode}", true },
        { &NamingContext::cue, "{cue}", nullptr, true },
        { &NamingContext::composer, "{composer}", nullptr, true },
        { &NamingContext::version, "{version}", nullptr, true },
        { &NamingContext::stemName, "{stemName}", nullptr, false },
        { &NamingContext::stemCode, "{stemCode}", nullptr, false },
    };

    /** The value's token as the template spells it. */
    juce::String spellingIn (const juce::String& nameTemplate, const CuttableValue& value)
    {
        return nameTemplate.contains (value.token) || value.otherSpelling == nullptr ? value.token : value.otherSpelling;
    }

    /** The values the template puts in the name, in the order it first does. */
    std::vector<const CuttableValue*> cuttableValuesIn (const juce::String& nameTemplate)
    {
        juce::StringArray tokens;
        scanNamingTemplate (
            nameTemplate,
            [] (const juce::String&) {},
            [&tokens] (const juce::String& token) { tokens.addIfNotAlreadyThere (token); });

        std::vector<std::pair<int, const CuttableValue*>> found;

        for (const auto& value : cuttableValues)
        {
            auto at = tokens.indexOf (value.token);

            if (value.otherSpelling != nullptr && tokens.contains (value.otherSpelling))
                at = at < 0 ? tokens.indexOf (value.otherSpelling) : std::min (at, tokens.indexOf (value.otherSpelling));

            if (at >= 0)
                found.emplace_back (at, &value);
        }

        std::sort (found.begin(), found.end());
        std::vector<const CuttableValue*> values;

        for (const auto& each : found)
            values.push_back (each.second);

        return values;
    }

    /** Cuts the longest of the values, all to one length, as little as the name needs to keep
        within the limits whole; the length is found by halving (a shorter value never makes a
        longer name). On success name and cut hold the result; false, and both unchanged, when
        even values of one character leave the name too long. */
    bool fitByCuttingValues (const juce::String& nameTemplate,
                             const NamingContext& context,
                             const NamingSettings& naming,
                             const juce::String& mark,
                             const std::vector<const CuttableValue*>& values,
                             juce::String& name,
                             NameShortening& cut)
    {
        int longest = 0;

        for (const auto* value : values)
            longest = std::max (longest, (context.*(value->field)).length());

        // A value keeps whole characters only: an accent stays with its letter.
        auto cutValue = [] (const juce::String& value, int length) { return startOfWholeCharacters (value, length, -1); };

        auto attempt = [&] (int length, juce::String& result)
        {
            auto shorter = context;

            for (const auto* value : values)
                shorter.*(value->field) = cutValue (context.*(value->field), length);

            NameShortening endCut;
            result = assembleName (nameTemplate, shorter, naming, mark, nullptr, endCut);
            return ! endCut.wasShortened();
        };

        juce::String fitted;

        if (longest <= 1 || ! attempt (1, fitted))
            return false;

        int low = 1, high = longest - 1;    // a length that fits, and the most worth trying

        while (low < high)
        {
            const auto middle = (low + high + 1) / 2;
            juce::String candidate;

            if (attempt (middle, candidate))
            {
                low = middle;
                fitted = candidate;
            }
            else
            {
                high = middle - 1;
            }
        }

        name = fitted;
        cut = {};
        cut.keptLength = fitted.length();

        for (const auto* value : values)
            if (const auto& whole = context.*(value->field); whole.length() > low)
                if (const auto lost = whole.substring (cutValue (whole, low).length()).trim(); lost.isNotEmpty())
                    cut.leftOut.push_back ({ lost, spellingIn (nameTemplate, *value) });

        return true;
    }
} // namespace

juce::String expandNamingTokens (const juce::String& nameTemplate,
                                 const NamingContext& context,
                                 juce::StringArray* unknownTokens)
{
    juce::String result;
    result.preallocateBytes ((size_t) nameTemplate.getNumBytesAsUTF8() * 2 + 64);

    scanNamingTemplate (
        nameTemplate,
        [&] (const juce::String& text) { result += text; },
        [&] (const juce::String& token) { appendTokenValue (result, token, context, unknownTokens); });

    return result;
}

juce::String buildOutputFileName (const juce::String& nameTemplate,
                                  const NamingContext& context,
                                  const NamingSettings& naming,
                                  juce::StringArray* unknownTokens,
                                  NameShortening* shortening,
                                  const juce::String& mark)
{
    NameShortening cut;
    auto name = assembleName (nameTemplate, context, naming, mark, unknownTokens, cut);

    if (cut.wasShortened())
    {
        const auto used = cuttableValuesIn (nameTemplate);
        std::vector<const CuttableValue*> shared;

        for (const auto* value : used)
            if (value->sameForEveryFile)
                shared.push_back (value);

        if (! fitByCuttingValues (nameTemplate, context, naming, mark, shared, name, cut) && shared.size() < used.size())
            (void) fitByCuttingValues (nameTemplate, context, naming, mark, used, name, cut);
    }

    if (shortening != nullptr)
        *shortening = cut;

    return name + mark + codecFileExtension (context.codec);
}

bool resolveNameCollision (juce::File& path,
                           CollisionPolicy policy,
                           const juce::StringArray& writtenPaths,
                           juce::String& error,
                           const NameWithMark& nameWithMark,
                           NameShortening* shortening)
{
    const auto folder = path.getParentDirectory();
    const TakenNames taken (folder, writtenPaths);

    if (! taken.isTaken (path))
        return true;

    if (policy == CollisionPolicy::overwrite)
    {
        // Files from earlier runs are replaced as asked, but two outputs of this run that
        // come out with one name would lose the first file without a word.
        if (taken.wasWritten (path))
        {
            error = "'" + path.getFileName() + "' was already written in this run; two outputs cannot share one name.";
            return false;
        }

        return true;
    }

    if (policy == CollisionPolicy::abort)
    {
        error = "'" + path.getFileName() + "' already exists.";
        return false;
    }

    const auto base = path.getFileNameWithoutExtension();
    const auto extension = path.getFileExtension();
    const auto given = shortening != nullptr ? *shortening : NameShortening();

    // A trailing version ("v9") counts up; every other name gets "-2", "-3", ...
    juce::String beforeVersion, version;

    if (juce::String next; nextVersionOf (base, next))
    {
        const auto versionStart = next.lastIndexOfIgnoreCase ("v");
        beforeVersion = base.substring (0, versionStart);
        version = base.substring (versionStart);
    }

    // The text before the number keeps to the limits with the number after it; what that cut
    // leaves out is said too. It comes from the end of the name as it was given.
    auto fitBefore = [&] (const juce::String& text, const juce::String& number, NameShortening& cut)
    {
        cut = given;
        const auto kept = cutNameToLimits (text, maxFileNameLength - number.length(), number + extension);

        if (const auto lost = text.substring (kept.length()).trim(); lost.isNotEmpty())
            cut.leftOut.push_back ({ lost, {} });

        return kept + number + extension;
    };

    for (int attempt = 0; attempt < maxVersionTries; ++attempt)
    {
        juce::String candidateName;
        NameShortening cut;

        if (version.isNotEmpty())
        {
            (void) nextVersionOf (version, version);
            candidateName = fitBefore (beforeVersion, version, cut);
        }
        else
        {
            const auto number = "-" + juce::String (attempt + 2);
            candidateName = nameWithMark != nullptr ? nameWithMark (number, cut) : fitBefore (base, number, cut);
        }

        const auto candidate = getChildFileNamed (folder, candidateName);

        if (! taken.isTaken (candidate))
        {
            path = candidate;

            if (shortening != nullptr)
            {
                *shortening = cut;
                shortening->keptLength = candidate.getFileNameWithoutExtension().length();
            }

            return true;
        }
    }

    error = "Could not find a free name for '" + path.getFileName() + "'.";
    return false;
}

bool buildSubFolderPath (const juce::File& root, const juce::String& relativePath, juce::File& result, juce::String* why)
{
    if (why != nullptr)
        why->clear();

    if (root == juce::File())
        return false;

    const auto relative = relativePath.trim();

    if (relative.isEmpty())
    {
        result = root;
        return true;
    }

    // Absolute on any of the systems a delivery goes to: a leading slash or backslash, or a
    // drive letter. A leading "~" is an ordinary folder name; parts are joined literally.
    if (relative.startsWithChar ('/') || relative.startsWithChar ('\\') || relative[1] == ':')
        return false;

    auto folder = root;

    for (auto part : juce::StringArray::fromTokens (relative, "/\\", {}))
    {
        part = part.trim();

        if (part.isEmpty() || part == ".")
            continue;

        if (part == "..")
            return false;

        // A folder the preset names is made as named or not at all: cut short, it would lose its
        // end unsaid, and a name over the limits is refused by the preset's check already.
        if (! isNameWithinLimits (part))
        {
            if (why != nullptr)
                *why = describeNameOverLimits (part);

            return false;
        }

        const auto name = sanitiseFileName (part, "-", "untitled", 0);

        if (name.isEmpty())
            return false;

        folder = getChildFileNamed (folder, name);
    }

    if (! isPathInsideFolder (root, folder))
        return false;

    result = folder;
    return true;
}

juce::String formatStemNumber (int number, int indexPadding)
{
    return juce::String (std::max (0, number)).paddedLeft ('0', juce::jlimit (1, 6, indexPadding));
}

std::vector<int> numberStems (const ExportSettings& settings,
                              int alternativeMixCount,
                              const std::vector<int>& presetIndices,
                              const std::vector<bool>& written)
{
    if (settings.naming.numbering == NumberingMode::schemaIndex)
        return presetIndices;

    std::vector<int> numbers;
    int counter = 1;

    if (settings.naming.numberMixesFirst && settings.fullMix.exportMix)
    {
        counter = settings.fullMix.index + 1;

        if (settings.fullMix.exportSubmixes)
            counter += alternativeMixCount;
    }

    for (size_t i = 0; i < presetIndices.size(); ++i)
        numbers.push_back (i < written.size() && written[i] ? counter++ : 0);

    return numbers;
}

juce::String getNamingTokenCaption (const juce::String& token)
{
    if (token == "{project}" || token == "{pubcode}")
        return "PubCode";

    const auto name = token.removeCharacters ("{}");
    juce::String caption;

    for (int i = 0; i < name.length(); ++i)
    {
        const auto c = name[i];

        if (i == 0)
            caption += juce::CharacterFunctions::toUpperCase (c);
        else if (c >= 'A' && c <= 'Z')
            caption << " " << juce::CharacterFunctions::toLowerCase (c);
        else
            caption += c;
    }

    return caption;
}

juce::String describeNameCut (const NameShortening& shortening)
{
    return shortening.describe (getNamingTokenCaption);
}

juce::StringArray getNamingTokenPalette()
{
    return { "{publisher}", "{project}", "{cue}", "{composer}", "{version}", "{stemIndex}",
             "{stemName}", "{stemCode}", "{sampleRate}", "{bitDepth}", "{format}" };
}

const juce::String& getSeparatorCharacters()
{
    static const juce::String separators { "_- ." };
    return separators;
}

std::vector<TemplateSegment> splitNamingTemplate (const juce::String& nameTemplate,
                                                  juce::String* separatorOut,
                                                  const juce::String& currentSeparator)
{
    std::vector<TemplateSegment> segments;
    juce::StringArray foundSeparators;
    juce::String pending;

    const auto& separators = getSeparatorCharacters();

    auto flushPending = [&]
    {
        auto text = pending;
        pending.clear();

        if (text.isEmpty())
            return;

        if (currentSeparator.isNotEmpty())
        {
            auto removed = false;

            while (text.startsWith (currentSeparator))
            {
                text = text.substring (currentSeparator.length());
                removed = true;
            }

            while (text.endsWith (currentSeparator))
            {
                text = text.dropLastCharacters (currentSeparator.length());
                removed = true;
            }

            if (removed)
                foundSeparators.addIfNotAlreadyThere (currentSeparator);

            if (text.isEmpty())
                return;
        }

        const auto core = text.trimCharactersAtStart (separators).trimCharactersAtEnd (separators);

        if (core.isEmpty())
        {
            foundSeparators.addIfNotAlreadyThere (text);
            return;
        }

        const auto leading = text.initialSectionContainingOnly (separators);
        const auto trailing = text.substring (text.trimCharactersAtEnd (separators).length());

        if (leading.isNotEmpty())
            foundSeparators.addIfNotAlreadyThere (leading);
        else if (trailing.isNotEmpty())
            foundSeparators.addIfNotAlreadyThere (trailing);

        segments.push_back ({ false, core });
    };

    scanNamingTemplate (
        nameTemplate,
        [&] (const juce::String& text) { pending += text; },
        [&] (const juce::String& braced)
        {
            flushPending();

            if (isPaletteToken (braced))
            {
                segments.push_back ({ true, braced });
            }
            else if (braced == "{pubcode}")
            {
                // The older spelling of the project code: the editor offers it as "{project}",
                // which expands to the same value.
                segments.push_back ({ true, "{project}" });
            }
            else
            {
                const auto word = braced.removeCharacters ("{}").trim();

                if (word.isNotEmpty())
                    segments.push_back ({ false, word });
            }
        });

    flushPending();

    if (separatorOut != nullptr)
    {
        if (! foundSeparators.isEmpty())
            *separatorOut = foundSeparators[0];
        else if (segments.size() >= 2)
            separatorOut->clear();
    }

    return segments;
}

juce::String joinTemplateSegments (const std::vector<TemplateSegment>& segments, const juce::String& separator)
{
    juce::StringArray texts;

    for (const auto& segment : segments)
        if (segment.text.isNotEmpty())
            texts.add (segment.text);

    return texts.joinIntoString (separator);
}

} // namespace dunmoor
