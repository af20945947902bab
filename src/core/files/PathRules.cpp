#include "PathRules.h"

#include <algorithm>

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
    const auto lengthWithSeparator = [] (const juce::String& part) { return part.isEmpty() ? 0 : part.length() + 1; };
    const auto total = path.outputFolder.length() + lengthWithSeparator (path.cueFolder) + lengthWithSeparator (path.subFolder)
                     + lengthWithSeparator (path.fileName) + path.fixedLength;
    const auto over = std::max (1, total - maxFullPathLength);

    // What each part can give up at most: all but one character, and a file name its extension too.
    struct Part
    {
        juce::String words;
        int canGive;
    };

    const auto extensionAt = path.fileName.lastIndexOfChar ('.');
    const auto baseLength = extensionAt > 0 ? extensionAt : path.fileName.length();

    const Part fileName { "the naming template (it makes '" + path.fileName + "')", baseLength - 1 };
    const Part subFolder { "the sub-folder '" + path.subFolder + "'", path.subFolder.length() - 1 };
    const Part cueFolder { (path.cueFolder.containsChar ('/') ? "the cue's folders '" : "the cue's folder name '") + path.cueFolder + "'",
                           path.cueFolder.length() - 1 };
    const Part outputFolder { path.throughLink ? "the path of the folder the link leads to" : "the output folder's path",
                              path.outputFolder.length() - 1 };

    // The longest part frees the most; but when the others, cut as far as they go, still leave
    // no room, only the output folder can make it.
    const auto* chosen = &outputFolder;

    if (std::max (0, fileName.canGive) + std::max (0, subFolder.canGive) + std::max (0, cueFolder.canGive) >= over)
    {
        chosen = &fileName;

        for (const auto* part : { &subFolder, &cueFolder, &outputFolder })
            if (part->canGive > chosen->canGive)
                chosen = part;
    }

    const auto characters = juce::String (over) + (over == 1 ? " character" : " characters");
    return "The generated path is too long: " + shownPath + ". Shorten " + chosen->words
         + (chosen->canGive >= over ? " by at least " + characters + "." : " and another part: the path has " + characters + " too many.");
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
