/*
 * Turns cue folders into stable keys, relative names and delivery folders. stableIdFromText hashes
 * a folder path into a key. relativeCueNameOf cuts the import root off a folder's path, and
 * sanitiseRelativeCueName makes each remaining part a safe folder name. getOutputFolderName later
 * rebuilds that relative tree below an output root, with the cue's own name in place of its last
 * folder. Both '/' and the platform separator count as separators, so split paths never keep
 * either.
 */
#include "Cue.h"

#include "core/files/PathRules.h"
#include "core/model/CaseFolding.h"

namespace dunmoor
{

namespace
{
    bool isSeparator (juce::juce_wchar c)
    {
        return c == '/' || c == juce::File::getSeparatorChar();
    }

    juce::String withoutTrailingSeparators (juce::String path)
    {
        while (path.isNotEmpty() && isSeparator (path.getLastCharacter()))
            path = path.dropLastCharacters (1);

        return path;
    }
} // namespace

// Multiplies by 101 for each character of the lower-cased text, wrapping modulo 2^64 as uint64_t
// does, then prints the result in hex. Worked example for "ab": h = 97, then 97 * 101 + 98 = 9895
// = 0x26a7, so the key is "26a7".
juce::String stableIdFromText (const juce::String& text)
{
    uint64_t h = 0;
    const auto lower = toLowerCaseFixed (text);

    for (auto p = lower.getCharPointer(); ! p.isEmpty();)
        h = h * 101u + (uint64_t) p.getAndAdvance();

    if (h == 0)
        return "0";

    const char* const digits = "0123456789abcdef";
    // Sixteen hex digits at most fit a 64-bit value, so writing backwards from index 16 always
    // leaves buffer[16] as the terminating zero.
    char buffer[17] = {};
    int start = 16;

    while (h != 0)
    {
        buffer[--start] = digits[h & 15u];
        h >>= 4;
    }

    return juce::String (buffer + start);
}

juce::String sanitiseRelativeCueName (const juce::String& rest)
{
    juce::StringArray parts;
    juce::String part;

    // A part that is only whitespace is dropped, but a kept part goes to sanitiseFileName
    // untrimmed; for example "a// /b" gives "a/b".
    auto addPart = [&parts, &part]
    {
        if (part.trim().isNotEmpty())
            parts.add (sanitiseFileName (part, "-", "untitled", 120));

        part.clear();
    };

    for (auto p = rest.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (isSeparator (c))
            addPart();
        else
            part += juce::String::charToString (c);
    }

    // Flushes the text after the last separator, which the loop never reaches.
    addPart();
    return parts.joinIntoString ("/");
}

juce::String relativeCueNameOf (const juce::File& folder, const juce::File& importRoot)
{
    const auto folderPath = folder.getFullPathName();
    const auto rootPath = importRoot.getFullPathName();

    // The comparison ignores letter case, so "/Music" counts as the root "/music" and gives an
    // empty name.
    if (folderPath.equalsIgnoreCase (rootPath))
        return {};

    // A volume root's path already ends in a separator; without stripping it the prefix
    // below would hold two separators and never match.
    const auto prefix = withoutTrailingSeparators (rootPath) + juce::File::getSeparatorString();

    // The prefix ends in a separator, so a sibling such as "/musicals/x" under the root "/music"
    // does not match and gives an empty name.
    if (! folderPath.startsWithIgnoreCase (prefix))
        return {};

    return sanitiseRelativeCueName (folderPath.substring (prefix.length()));
}

bool isUsableCueName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > 4096)
        return false;

    // ".." is refused anywhere in the name, so "a..b" is refused too.
    if (name.containsChar ('/') || name.containsChar ('\\') || name.contains (".."))
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c < 32 || c == 127)
            return false;
    }

    return true;
}


juce::StringArray Cue::getAlternativeMixStems (const AlternativeMix& mix) const
{
    const auto entry = mixOverrides.find (mix.id);
    // An override is used even when its list is empty, which gives the mix no members for this
    // cue.
    return entry != mixOverrides.end() ? entry->second : mix.stemIds;
}

juce::String describeFolderNameCut (const FolderNameCut& cut)
{
    return (cut.isCuesOwn ? "The cue's folder '" : "The folder '") + cut.name + "' was " + cut.shortening.describe() + ".";
}

juce::File Cue::getOutputFolderName (const juce::File& root, bool mirrorFolderStructure, bool folderPerCue,
                                     std::vector<FolderNameCut>* cuts) const
{
    if (cuts != nullptr)
        cuts->clear();

    auto legal = [cuts] (const juce::String& part, bool isCuesOwn)
    {
        NameShortening shortening;
        const auto made = sanitiseFileName (part, "-", "untitled", 120, &shortening);

        // Only names that sanitiseFileName reports as shortened are recorded, in the order the
        // folders are built, from the top.
        if (cuts != nullptr && shortening.wasShortened())
            cuts->push_back ({ made, shortening, isCuesOwn });

        return made;
    };

    // Joined literally: a part such as "~x" must stay a folder of that name.
    auto below = [] (const juce::File& parent, const juce::String& part)
    {
        return juce::File (parent.getFullPathName() + juce::File::getSeparatorString() + part);
    };

    if (mirrorFolderStructure && relativeName.trim().isNotEmpty())
    {
        juce::StringArray parts;
        parts.addTokens (relativeName, "/", {});
        parts.removeEmptyStrings (false);

        if (! parts.isEmpty())
        {
            // The last relative part is the cue's source folder itself; it is replaced by the
            // cue's name, so relativeName "A/B" with the name "Cue 1" gives root/A/Cue 1.
            parts.set (parts.size() - 1, name.trim());
            auto result = root;

            for (int i = 0; i < parts.size(); ++i)
                result = below (result, legal (parts[i], i == parts.size() - 1));

            return result;
        }
    }

    // Also reached when relativeName holds only slashes, because then no parts remain after the
    // empty ones are removed.
    return folderPerCue ? below (root, legal (name.trim(), true)) : root;
}

} // namespace dunmoor
