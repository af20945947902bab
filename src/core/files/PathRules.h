#pragma once

#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

namespace dunmoor
{

/** The longest full path, in characters (code points), that the system will write. */
constexpr int maxFullPathLength = 240;

/** The most UTF-8 bytes a file or folder name may have, its extension included. Linux allows 255
    bytes per name, and the hidden temporary names the writers use beside a file add up to about
    30 to it: a name of 120 characters in a script of three or four bytes each could otherwise
    never be written. Plain ASCII names never come near it. */
constexpr int maxFileNameBytes = 200;

/** True when a whole file or folder name (its extension included) is within what a name may
    hold: at most maxFileNameBytes bytes of UTF-8. Every name the program makes passes, so a
    reader of what it wrote takes exactly the names that pass. */
bool isNameWithinLimits (const juce::String& name);

/** Why a name is over what a name may hold, for a message: "'…' is 210 bytes long (70
    characters), and a name may have at most 200 bytes". Empty when the name is within it. */
juce::String describeNameOverLimits (const juce::String& name);

/** The longest start of the text that ends at a whole character (a letter with its accents, an
    emoji sequence: WholeCharacters.h), has at most maxCharacters characters (no cap when 0 or
    less), and leaves room for what will follow it in the name (an extension, a number): the two
    together pass isNameWithinLimits. */
juce::String cutNameToLimits (const juce::String& text, int maxCharacters, const juce::String& following = {});

/** True when the text is a full path as the system reads it: on Linux, one that starts with "/".
    The framework's own test also takes a text starting with "~", which its File reads as a
    home folder ("~", "~/x", "~bob") or leaves relative to the working folder ("~Score"); a
    name or a stored path starting with "~" must never turn into either. */
bool isFullPathText (const juce::String& text);

/** True when path is the folder itself or lies anywhere below it. Letter case is ignored;
    nothing is resolved (no "..", no links). An empty folder or path is never inside. */
bool isPathInsideFolder (const juce::File& folder, const juce::File& path);

/** True when the two full paths name one file by the file system's own rule: exactly where the
    disk tells letter case apart ("Mix" and "mix" are two folders on Linux), ignoring case where
    it does not. Nothing is resolved (no "..", no links). */
bool isSamePath (const juce::String& a, const juce::String& b);

/** True when the file's full path has at most maxFullPathLength characters. */
bool isPathLengthAcceptable (const juce::File& file);

/** The parts a path the render writes to is made of, from the top, for telling the user which
    one to shorten when the path is too long. */
struct GeneratedPath
{
    juce::String outputFolder;  // the folder the user chose, a full path (see throughLink)
    juce::String cueFolder;     // the cue's folder below it, "/"-separated; empty when the cue writes into the output folder
    juce::String subFolder;     // below the cue's folder (a format's sub-folder, the stems folder); empty when none
    juce::String fileName;      // made from the naming template; empty for a folder's own path
    int fixedLength = 0;        // characters the write adds that no setting shortens (the name of a staging folder)
    bool throughLink = false;   // outputFolder is the folder a link below the output folder leads to
    juce::String nameTemplate;  // the naming template that made fileName, telling one template's names from another's
    bool fileNameCut = false;   // fileName is already shortened to fit a name: a shorter template leaves it as it is
    bool cueFolderCut = false;  // a name in cueFolder is already shortened to fit: a shorter cue name leaves it as it is

    /** The parts of the path of a file named fileName in folder (of the folder itself when
        fileName is empty): below outputRoot (the folder the user chose) lies the cue's folder,
        below that the folder. A cue's folder that is not below outputRoot (an empty outputRoot
        included) is taken as the output folder itself; a folder that is not below the cue's
        folder, as an output folder of its own. */
    static GeneratedPath of (const juce::File& outputRoot, const juce::File& cueFolder, const juce::File& folder, const juce::String& fileName);

    /** The same for a file. */
    static GeneratedPath ofFile (const juce::File& outputRoot, const juce::File& cueFolder, const juce::File& file);
};

/** "The generated path is too long: " + shownPath, then which part of the path to shorten and by
    how much: the part whose shortening frees the most (the longest; the file name keeps its
    extension, the output folder a first folder), or, when no part can free enough alone, the
    parts that together do, each with its share. A file name already shortened to fit a name
    (fileNameCut) gives nothing, since a shorter template leaves it as it is, and the words say
    so; nor does a cue's folder name so shortened. */
juce::String describePathTooLong (const juce::String& shownPath, const GeneratedPath& path);

/** The same for every path of a cue that is too long (shown path, parts), said once: the part
    named lies in each of them and the amount is the longest's excess, so that one shortening as
    said brings all within the limit. Of the sub-folders, only the leading folders that every
    path has count ("WAV" of "WAV/STEMS" and "WAV"); another folder part counts where it is the
    same in every path. The file names count as one part, named by the templates that make them
    ("each of the naming templates that make 'a.wav' and 'b.wav'"). */
juce::String describePathTooLong (const std::vector<std::pair<juce::String, GeneratedPath>>& tooLong);

/** Why a folder below the output folder can't take a delivery when what is too long is in its
    own path: "The folder '…' can't be made: " and describeNameOverLimits for a name over the
    limits, else describePathTooLong of the folder. */
juce::String describeFolderTooLong (const juce::File& outputFolder, const juce::File& folder);

/** What a name lost to the limits on a file name, for saying so: a name that is shortened
    silently turns up in a delivery or a folder without the part the user gave it for. */
struct NameShortening
{
    /** One text left out of the name. */
    struct LeftOut
    {
        juce::String text;
        juce::String token;     // the naming token whose value lost it ("{cue}"); empty: the name's end
    };

    int keptLength = 0;             // characters the shortened name kept (an extension not counted)
    std::vector<LeftOut> leftOut;   // in the order of the name; empty when nothing was cut

    bool wasShortened() const noexcept { return ! leftOut.empty(); }

    /** "shortened to 108 characters: 'Two' was left out of {cue}"; the texts are quoted whole.
        Empty when nothing was cut. wordsFor, when given, names each token in the words the user
        sees for it ("Cue" where a chip shows it). */
    juce::String describe (const std::function<juce::String (const juce::String& token)>& wordsFor = {}) const;
};

/** Turns any text into a single legal file or folder name.

    Forbidden and control characters become the replacement (an empty replacement drops
    them; a replacement that is itself unusable becomes "-"), surrounding spaces and full
    stops go, the result is cut (cutNameToLimits) to maxLength characters when maxLength > 0
    and always to what a name may hold with following (the extension that the caller puts
    after it) added, a name left empty or made only of "-", "_", "." and spaces gives the
    fallback (taken as it is), and a reserved device name such as "con" or "con.txt" gets "_"
    after the device part ("con_", "con_.txt"). When given, shortening learns what the cut
    left out of the name's end (nothing when the fallback was taken).
*/
juce::String sanitiseFileName (const juce::String& name,
                               const juce::String& replacement,
                               const juce::String& fallback,
                               int maxLength,
                               NameShortening* shortening = nullptr,
                               const juce::String& following = {});

/** The file of exactly this name in the folder. A name is joined as it stands: the framework's
    getChildFile would read a name starting with "~" as a home folder on Linux and leave the
    folder altogether. The name is a single component (a sanitised name is), or a relative path
    below the folder whose parts are joined with "/" ("." and ".." are taken as usual). */
juce::File getChildFileNamed (const juce::File& folder, const juce::String& name);

/** The names a file takes in turn while the one before is taken: number 1 is base + extension,
    then "base (2)" + extension, "base (3)" + extension ... (getChildFileNamed), the base cut
    where the whole name would pass what a name may hold (see cutNameToLimits). */
juce::File getNumberedChildFile (const juce::File& folder, const juce::String& base, int number, const juce::String& extension);

/** Checks that a delivery may be written into the folder, creating it (with any missing
    parents) when it does not exist. On failure returns false with the reason in error;
    on success clears error. Created folders stay even if a later check fails. */
[[nodiscard]] bool validateOutputFolder (const juce::File& folder, juce::String& error);

/** The same check for a path typed by the user: an empty text has no folder chosen, and a
    relative one is refused before it could be resolved against the working directory. */
[[nodiscard]] bool validateOutputFolder (const juce::String& path, juce::String& error);

/** The checks of validateOutputFolder, with the same texts, for planning a run: nothing is
    created. A missing folder passes when its nearest existing parent is a writable folder;
    a file in its way fails as "could not be created". */
[[nodiscard]] bool checkOutputFolder (const juce::File& folder, juce::String& error);

} // namespace dunmoor
