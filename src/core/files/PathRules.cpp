#include "PathRules.h"

#include <algorithm>
#include <limits>

#include "FileSystem.h"
#include "WholeCharacters.h"

namespace dunmoor
{

namespace
{
    // The characters no file name on the target file systems may hold.
    const juce::String forbiddenCharacters { "<>:\"/\\|?*" };

    const char* const reservedDeviceNames[] = {
        "CON", "PRN", "AUX", "NUL",
        "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
        "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"
    };

    bool isUnusableInName (juce::juce_wchar c)
    {
        return c < 32 || c == 127 || c == '/' || c == '\\' || forbiddenCharacters.containsChar (c);
    }

    bool isReservedDeviceName (const juce::String& upperCaseName)
    {
        for (auto* reserved : reservedDeviceNames)
            if (upperCaseName == reserved)
                return true;

        return false;
    }

    bool endsWithDotOrSpace (const juce::String& s)
    {
        const auto last = s.getLastCharacter();
        return last == '.' || last == ' ';
    }

    bool startsWithDotOrSpace (const juce::String& s)
    {
        const auto first = s[0];
        return first == '.' || juce::CharacterFunctions::isWhitespace (first);
    }

    juce::String stripTrailingDotsAndSpaces (juce::String s)
    {
        while (endsWithDotOrSpace (s))
            s = s.dropLastCharacters (1).trim();

        return s;
    }

    /** The name cut to the limits, with no space or full stop left at the end by the cut. */
    juce::String cutToLimits (const juce::String& text, int maxCharacters, const juce::String& following)
    {
        const auto kept = cutNameToLimits (text, maxCharacters, following);
        return kept.length() < text.length() ? stripTrailingDotsAndSpaces (kept.trim()) : kept;
    }

    /** The part before the first full stop, without trailing spaces: what Windows opens a
        device for whatever follows it. */
    juce::String devicePartOf (const juce::String& text)
    {
        const auto firstDot = text.indexOfChar ('.');
        return (firstDot < 0 ? text : text.substring (0, firstDot)).trimEnd();
    }
} // namespace

bool isPathInsideFolder (const juce::File& folder, const juce::File& path)
{
    if (folder == juce::File() || path == juce::File())
        return false;

    const auto separator = juce::String::charToString (juce::File::getSeparatorChar());
    auto folderText = folder.getFullPathName();

    while (folderText.length() > 1 && folderText.endsWith (separator))
        folderText = folderText.dropLastCharacters (1);

    const auto pathText = path.getFullPathName();

    if (pathText.equalsIgnoreCase (folderText))
        return true;

    // The root already ends with the separator; anything else needs one added, so that a
    // sibling such as "out2" does not count as lying inside "out".
    const auto prefix = folderText.endsWith (separator) ? folderText : folderText + separator;
    return pathText.startsWithIgnoreCase (prefix);
}

bool isSamePath (const juce::String& a, const juce::String& b)
{
    return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
}

bool isPathLengthAcceptable (const juce::File& file)
{
    return file.getFullPathName().length() <= maxFullPathLength;
}

bool isNameWithinLimits (const juce::String& name)
{
    return name.getNumBytesAsUTF8() <= (size_t) maxFileNameBytes;
}

juce::String cutNameToLimits (const juce::String& text, int maxCharacters, const juce::String& following)
{
    return startOfWholeCharacters (text, maxCharacters, std::max (0, maxFileNameBytes - (int) following.getNumBytesAsUTF8()));
}

juce::String describeNameOverLimits (const juce::String& name)
{
    if (isNameWithinLimits (name))
        return {};

    // Counted as the user sees the name: a letter with its accents is one character.
    int characters = 0;

    for (auto rest = name; rest.isNotEmpty(); ++characters)
        rest = rest.substring (std::max (1, lengthOfFirstWholeCharacter (rest)));

    return "'" + name + "' is " + juce::String ((int) name.getNumBytesAsUTF8()) + " bytes long (" + juce::String (characters)
         + (characters == 1 ? " character" : " characters") + "), and a name may have at most " + juce::String (maxFileNameBytes) + " bytes";
}

namespace
{
    /** The path of inner below folder, "/"-separated (empty when it is the folder); false when
        inner does not lie in folder. */
    bool pathBelow (const juce::File& folder, const juce::File& inner, juce::String& relative)
    {
        const auto separator = juce::File::getSeparatorString();
        const auto folderPath = folder.getFullPathName();
        const auto innerPath = inner.getFullPathName();
        relative.clear();

        if (folder == juce::File() || inner == juce::File())
            return false;

        if (innerPath == folderPath)
            return true;

        const auto prefix = folderPath.endsWith (separator) ? folderPath : folderPath + separator;

        if (! innerPath.startsWith (prefix))
            return false;

        relative = innerPath.substring (prefix.length()).replace (separator, "/");
        return true;
    }
} // namespace

GeneratedPath GeneratedPath::of (const juce::File& outputRoot, const juce::File& cueFolder, const juce::File& folder, const juce::String& fileName)
{
    GeneratedPath path;
    path.fileName = fileName;

    if (! pathBelow (cueFolder, folder, path.subFolder))
    {
        path.outputFolder = folder.getFullPathName();
        return path;
    }

    path.outputFolder = pathBelow (outputRoot, cueFolder, path.cueFolder) ? outputRoot.getFullPathName() : cueFolder.getFullPathName();
    return path;
}

GeneratedPath GeneratedPath::ofFile (const juce::File& outputRoot, const juce::File& cueFolder, const juce::File& file)
{
    return of (outputRoot, cueFolder, file.getParentDirectory(), file.getFileName());
}

juce::String describePathTooLong (const juce::String& shownPath, const GeneratedPath& path)
{
    return describePathTooLong ({ { shownPath, path } });
}

namespace
{
    int lengthOf (const GeneratedPath& path)
    {
        const auto lengthWithSeparator = [] (const juce::String& part) { return part.isEmpty() ? 0 : part.length() + 1; };
        return path.outputFolder.length() + lengthWithSeparator (path.cueFolder) + lengthWithSeparator (path.subFolder)
             + lengthWithSeparator (path.fileName) + path.fixedLength;
    }

    /** A part of the paths that one setting shortens, and the most it can give up in each. */
    struct PathPart
    {
        juce::String words;
        int canGive = 0;
    };

    /** A folder part named alike in every path (same text), which gives up all but keep characters; nothing where it differs or is empty. */
    PathPart folderPart (const std::vector<std::pair<juce::String, GeneratedPath>>& paths, juce::String GeneratedPath::*field,
                         const juce::String& words, int keep)
    {
        const auto& text = paths.front().second.*field;

        for (const auto& each : paths)
            if (each.second.*field != text)
                return {};

        return { words, std::max (0, text.length() - keep) };
    }

    /** The sub-folders' leading folders that every path has ("WAV" of "WAV/STEMS" and "WAV"):
        what shortens them shortens every path. */
    juce::String sharedSubFolder (const std::vector<std::pair<juce::String, GeneratedPath>>& paths)
    {
        auto shared = juce::StringArray::fromTokens (paths.front().second.subFolder, "/", {});

        for (const auto& each : paths)
        {
            const auto folders = juce::StringArray::fromTokens (each.second.subFolder, "/", {});
            int same = 0;

            while (same < shared.size() && same < folders.size() && shared[same] == folders[same])
                ++same;

            shared.removeRange (same, shared.size());
        }

        return shared.joinIntoString ("/");
    }

    /** The file names, one part whatever templates make them: each can give up all but one
        character of its base (the extension stays). Nothing where one is already shortened to
        fit a name, or where a path has no file name. */
    PathPart fileNamePart (const std::vector<std::pair<juce::String, GeneratedPath>>& paths)
    {
        juce::StringArray templates, names;    // one example name for each template, the longest path's
        int canGive = std::numeric_limits<int>::max();

        for (const auto& [shown, path] : paths)
        {
            const auto extensionAt = path.fileName.lastIndexOfChar ('.');
            canGive = std::min (canGive, (path.fileNameCut ? 0 : extensionAt > 0 ? extensionAt : path.fileName.length()) - 1);

            if (! templates.contains (path.nameTemplate))
            {
                templates.add (path.nameTemplate);
                names.add ("'" + path.fileName + "'");
            }
        }

        if (names.size() == 1)
            return { "the naming template (it makes " + names[0] + ")", std::max (0, canGive) };

        const auto last = names[names.size() - 1];
        names.remove (names.size() - 1);
        return { "each of the naming templates that make " + names.joinIntoString (", ") + " and " + last, std::max (0, canGive) };
    }
} // namespace

juce::String describePathTooLong (const std::vector<std::pair<juce::String, GeneratedPath>>& tooLong)
{
    if (tooLong.empty())
        return {};

    // The longest first: it is the one shown, and its excess is what the others need at most.
    auto paths = tooLong;
    std::stable_sort (paths.begin(), paths.end(), [] (const auto& a, const auto& b) { return lengthOf (a.second) > lengthOf (b.second); });
    const auto& longest = paths.front().second;
    const auto over = std::max (1, lengthOf (longest) - maxFullPathLength);

    const auto subFolder = sharedSubFolder (paths);
    const auto cueFolderWords = (longest.cueFolder.containsChar ('/') ? "the cue's folders '" : "the cue's folder name '") + longest.cueFolder + "'";
    const auto cueFolderCut = std::any_of (paths.begin(), paths.end(), [] (const auto& each) { return each.second.cueFolderCut; });

    // In order of preference where two free alike. The output folder keeps a first folder: a
    // delivery is never written to the root.
    std::vector<PathPart> parts {
        fileNamePart (paths),
        { "the sub-folder '" + subFolder + "'", std::max (0, subFolder.length() - 1) },
        cueFolderCut ? PathPart() : folderPart (paths, &GeneratedPath::cueFolder, cueFolderWords, 1),
        folderPart (paths, &GeneratedPath::outputFolder,
                    longest.throughLink ? "the path of the folder the link leads to" : "the output folder's path", 2),
    };

    // The part that frees the most; where it can't free enough alone, the next with it.
    std::stable_sort (parts.begin(), parts.end(), [] (const PathPart& a, const PathPart& b) { return a.canGive > b.canGive; });

    const auto characters = [] (int count) { return juce::String (count) + (count == 1 ? " character" : " characters"); };
    juce::StringArray shares;
    int left = over;

    for (const auto& part : parts)
    {
        if (left <= 0 || part.canGive <= 0)
            break;

        const auto share = std::min (left, part.canGive);
        shares.add (part.words + " by at least " + characters (share));
        left -= share;
    }

    auto text = (paths.size() == 1 ? "The generated path is too long: " : juce::String (paths.size()) + " generated paths are too long; the longest: ")
              + paths.front().first + ". ";

    // A name already at its limits is what a user shortens first, to no avail: said why not.
    for (const auto& [shown, path] : paths)
    {
        if (path.fileNameCut)
        {
            text << "'" << path.fileName << "' is already shortened to fit a name, so a shorter naming template leaves it as long. ";
            break;
        }
    }

    if (left > 0)
        return text + "The path has " + characters (over) + " too many, more than its parts can give up.";

    const auto last = shares[shares.size() - 1];
    shares.remove (shares.size() - 1);
    return text + "Shorten " + (shares.isEmpty() ? last : shares.joinIntoString (", ") + " and " + last) + ".";
}

juce::String describeFolderTooLong (const juce::File& outputFolder, const juce::File& folder)
{
    const auto path = GeneratedPath::of ({}, outputFolder, folder, {});

    for (const auto& name : juce::StringArray::fromTokens (path.subFolder, "/", {}))
        if (const auto why = describeNameOverLimits (name); why.isNotEmpty())
            return "The folder '" + folder.getFullPathName() + "' can't be made: " + why + ".";

    return describePathTooLong (folder.getFullPathName(), path);
}

juce::String NameShortening::describe (const std::function<juce::String (const juce::String& token)>& wordsFor) const
{
    if (leftOut.empty())
        return {};

    auto quoted = [] (const LeftOut& each) { return "'" + each.text + "'"; };
    auto ofToken = [&wordsFor] (const LeftOut& each)
    {
        return each.token.isEmpty() ? juce::String() : " of " + (wordsFor != nullptr ? wordsFor (each.token) : each.token);
    };

    juce::String text ("shortened to " + juce::String (keptLength) + " characters: ");

    if (leftOut.size() == 1)
        return text + quoted (leftOut.front()) + " was left out" + ofToken (leftOut.front());

    for (size_t i = 0; i < leftOut.size(); ++i)
    {
        if (i > 0)
            text << (i + 1 == leftOut.size() ? " and " : ", ");

        text << quoted (leftOut[i]) << ofToken (leftOut[i]);
    }

    return text + " were left out";
}

juce::String sanitiseFileName (const juce::String& name,
                               const juce::String& replacement,
                               const juce::String& fallback,
                               int maxLength,
                               NameShortening* shortening,
                               const juce::String& following)
{
    if (shortening != nullptr)
        *shortening = {};

    // A replacement that could itself break the name (a forbidden or control character)
    // is never used as it stands.
    auto settledReplacement = replacement;

    // Every walk steps with getAndAdvance, which stops at the end even when the last character
    // is cut short; stepping by the lead byte would jump over the terminating zero.
    for (auto p = replacement.getCharPointer();;)
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
            break;

        if (isUnusableInName (c))
        {
            settledReplacement = "-";
            break;
        }
    }

    juce::String text;
    text.preallocateBytes (name.getNumBytesAsUTF8() + 1);

    for (auto p = name.getCharPointer();;)
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
            break;

        if (isUnusableInName (c))
            text << settledReplacement;
        else
            text << juce::String::charToString (c);
    }

    text = stripTrailingDotsAndSpaces (text.trimEnd());

    // A mark after a leading space or full stop goes with it: a name never starts with a lone accent.
    while (startsWithDotOrSpace (text))
        text = text.substring (lengthOfFirstWholeCharacter (text));

    const auto whole = text;
    text = cutToLimits (text, maxLength, following);

    if (text.isEmpty() || text.containsOnly ("-_. "))
        return fallback;

    // What a cut kept is the start of the whole; the rest was left out (the whole never ends in a
    // space or a full stop, so there is always something to name).
    auto noteCut = [&whole, shortening] (const juce::String& kept, int finalLength)
    {
        if (shortening != nullptr && kept.length() < whole.length())
        {
            shortening->keptLength = finalLength;
            shortening->leftOut.push_back ({ whole.substring (kept.length()).trim(), {} });
        }
    };

    if (! isReservedDeviceName (devicePartOf (text).toUpperCase()))
    {
        noteCut (text, text.length());
        return text;
    }

    // The underscore must fit within the limits too, so it gets its room before it is added.
    text = cutToLimits (text, maxLength > 0 ? maxLength - 1 : 0, "_" + following);
    const auto kept = text;

    // Windows opens a device for the part before the first dot whatever follows it, so the
    // underscore goes right after that part: "con.txt" becomes "con_.txt". The cut may have
    // shortened that part itself into an ordinary name.
    const auto devicePart = devicePartOf (text);

    if (isReservedDeviceName (devicePart.toUpperCase()))
        text = devicePart + "_" + text.substring (devicePart.length());

    noteCut (kept, text.length());
    return text;
}

bool isFullPathText (const juce::String& text)
{
   #if JUCE_WINDOWS
    return juce::File::isAbsolutePath (text);
   #else
    return text.startsWithChar ('/');
   #endif
}

juce::File getChildFileNamed (const juce::File& folder, const juce::String& name)
{
    if (! name.startsWithChar ('~'))
        return folder.getChildFile (name);

    const auto separator = juce::File::getSeparatorString();
    auto folderPath = folder.getFullPathName();

    if (! folderPath.endsWith (separator))
        folderPath += separator;

    return juce::File (folderPath + name);
}

juce::File getNumberedChildFile (const juce::File& folder, const juce::String& base, int number, const juce::String& extension)
{
    // The number takes its room from the base, as every cut of a name does.
    const auto following = (number <= 1 ? juce::String() : " (" + juce::String (number) + ")") + extension;
    return getChildFileNamed (folder, cutNameToLimits (base, 0, following) + following);
}

namespace
{
    /** The checks that need nothing on disk to exist. */
    bool checkOutputFolderPath (const juce::File& folder, juce::String& error)
    {
        if (folder == juce::File())
        {
            error = "No output folder has been chosen.";
            return false;
        }

        if (! isFullPathText (folder.getFullPathName()))
        {
            error = "The output folder must be an absolute path.";
            return false;
        }

        if (folder.isRoot())
        {
            error = "Writing a delivery to the root of a volume is not allowed.";
            return false;
        }

        if (folder.existsAsFile())
        {
            error = "The output folder is an existing file.";
            return false;
        }

        return true;
    }
} // namespace

bool checkOutputFolder (const juce::File& folder, juce::String& error)
{
    if (! checkOutputFolderPath (folder, error))
        return false;

    auto existing = folder;

    while (! existing.exists() && ! existing.isRoot() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    if (! existing.isDirectory())
    {
        error = "The output folder could not be created: " + existing.getFullPathName() + " is not a folder.";
        return false;
    }

    if (! existing.hasWriteAccess())
    {
        error = "The output folder is not writable.";
        return false;
    }

    error.clear();
    return true;
}

bool validateOutputFolder (const juce::File& folder, juce::String& error)
{
    if (! checkOutputFolderPath (folder, error))
        return false;

    if (juce::String why, reason; ! createFolder (folder, why, &reason))
    {
        error = "The output folder could not be created: " + reason;
        return false;
    }

    if (! folder.hasWriteAccess())
    {
        error = "The output folder is not writable.";
        return false;
    }

    error.clear();
    return true;
}

bool validateOutputFolder (const juce::String& path, juce::String& error)
{
    if (path.isEmpty())
        return validateOutputFolder (juce::File(), error);

    // A juce::File made from a relative text would silently resolve it against the
    // working directory, so the text is checked before it becomes a File.
    if (! isFullPathText (path))
    {
        error = "The output folder must be an absolute path.";
        return false;
    }

    return validateOutputFolder (juce::File (path), error);
}

} // namespace dunmoor
