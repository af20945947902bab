#include <gtest/gtest.h>

#include "RawBytesNames.h"
#include "TestFolder.h"
#include "core/files/FolderListing.h"
#include "core/files/PathRules.h"

using namespace dunmoor;
using dunmoor::testing::stringOfRawBytes;
using dunmoor::testing::TemporaryFolder;

TEST (PathRules, IsPathInsideFolder)
{
    const juce::File out ("/tmp/deliveries/out");

    EXPECT_TRUE (isPathInsideFolder (out, out));
    EXPECT_TRUE (isPathInsideFolder (out, juce::File ("/tmp/deliveries/OUT")));
    EXPECT_TRUE (isPathInsideFolder (out, juce::File ("/tmp/deliveries/Out/cue 1/a.wav")));
    EXPECT_TRUE (isPathInsideFolder (juce::File ("/tmp/deliveries/out/"), out.getChildFile ("a.wav")));

    // A sibling whose name merely starts with the folder's name lies outside.
    EXPECT_FALSE (isPathInsideFolder (out, juce::File ("/tmp/deliveries/out2")));
    EXPECT_FALSE (isPathInsideFolder (out, juce::File ("/tmp/deliveries/out2/a.wav")));
    EXPECT_FALSE (isPathInsideFolder (out, juce::File ("/tmp/deliveries")));

    // The root holds everything; its separator must not be doubled.
    EXPECT_TRUE (isPathInsideFolder (juce::File ("/"), juce::File ("/tmp/a.wav")));
    EXPECT_TRUE (isPathInsideFolder (juce::File ("/"), juce::File ("/")));

    EXPECT_FALSE (isPathInsideFolder (juce::File(), out));
    EXPECT_FALSE (isPathInsideFolder (out, juce::File()));
}

// Two folders that differ only in letter case are two folders on Linux: taking one for the other
// would keep a stale output folder or drop a recent entry that names another file.
TEST (PathRules, IsSamePathFollowsTheFileSystemsRuleForLetterCase)
{
    const bool caseSensitive = juce::File::areFileNamesCaseSensitive();

    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        { "/tmp/Deliveries/Mix", "/tmp/Deliveries/Mix", true },
        { "/tmp/Deliveries/Mix", "/tmp/Deliveries/mix", ! caseSensitive },
        { "/tmp/Deliveries/Mix", "/tmp/Deliveries/Mix2", false },
        { "/tmp/Deliveries/Mix", "", false },
        { "", "", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isSamePath (c.a, c.b), c.same) << c.a << " | " << c.b;
        EXPECT_EQ (isSamePath (c.b, c.a), c.same) << c.b << " | " << c.a;
    }
}

TEST (PathRules, PathLengthLimitCountsCharactersNotBytes)
{
    const auto withLength = [] (int length, juce::juce_wchar filler)
    {
        return juce::File ("/" + juce::String::repeatedString (juce::String::charToString (filler), length - 1));
    };

    EXPECT_TRUE (isPathLengthAcceptable (withLength (240, 'a')));
    EXPECT_FALSE (isPathLengthAcceptable (withLength (241, 'a')));
    EXPECT_TRUE (isPathLengthAcceptable (withLength (240, 0x00e9))); // two bytes each in UTF-8
}

TEST (PathRules, SanitiseFileName)
{
    const juce::String eAcute = juce::String::charToString (0x00e9);
    const auto longStem = juce::String::repeatedString ("Strings", 40);

    const struct
    {
        juce::String name, replacement, fallback;
        int maxLength;
        juce::String expected;
    } cases[] = {
        { "Cue 1: Main", "-", "untitled", 0, "Cue 1- Main" },
        { "a/b\\c|d?e*f<g>h\"i", "-", "x", 0, "a-b-c-d-e-f-g-h-i" },
        { " . .Main Title. . ", "-", "x", 0, "Main Title" },
        { "..hidden", "-", "x", 0, "hidden" },
        { "- _ . -", "-", "untitled", 0, "untitled" },
        { "", "-", "stem", 0, "stem" },
        { "???", "-", "report", 0, "report" },
        { "Why?Not", "", "x", 0, "WhyNot" },
        { "a:b", "*", "x", 0, "a-b" },
        { "tab\there\nlf" + juce::String::charToString (127) + "del", "_", "x", 0, "tab_here_lf_del" },
        // A control character in the replacement must not reach the name.
        { "a:b", "\t", "x", 0, "a-b" },
        // The cut point lands on a space, then on a full stop: both go.
        { "abcd efgh", "-", "x", 5, "abcd" },
        { "abc. defgh", "-", "x", 5, "abc" },
        { juce::String::repeatedString ("x", 130), "-", "x", 120, juce::String::repeatedString ("x", 120) },
        { "caf" + eAcute + eAcute + eAcute, "-", "x", 5, "caf" + eAcute + eAcute },
        // Reserved device names, checked after the other steps.
        { "NUL", "-", "x", 0, "NUL_" },
        { "  aux  ", "-", "x", 0, "aux_" },
        { "con", "-", "x", 0, "con_" },
        // The device is the part before the first dot, so the underscore goes there.
        { "con.txt", "-", "x", 0, "con_.txt" },
        { "Com1.tar.gz", "-", "x", 0, "Com1_.tar.gz" },
        { "lpt9", "-", "x", 0, "lpt9_" },
        { "COM10", "-", "x", 0, "COM10" },
        { "CONSOLE", "-", "x", 0, "CONSOLE" },
        // The underscore used to come after the cut and end one over the limit: 109 of 108
        // characters, 121 of 120, 201 of 200 bytes.
        { "con." + longStem, "-", "x", 108, "con_." + longStem.substring (0, 103) },
        { "con." + longStem, "-", "x", 120, "con_." + longStem.substring (0, 115) },
        { "con." + longStem, "-", "x", 0, "con_." + longStem.substring (0, 195) },
        // A cut that shortens the device part itself leaves an ordinary name.
        { "con", "-", "x", 3, "co" },
        // The fallback is taken as it is.
        { "", "-", "a:b", 0, "a:b" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sanitiseFileName (c.name, c.replacement, c.fallback, c.maxLength), c.expected)
            << "name: " << c.name << " replacement: " << c.replacement;
}

// A name cut to its limits lost its end without a word: the cut tells what it left out.
TEST (PathRules, SanitiseFileNameTellsWhatItsCutLeftOut)
{
    const auto kana = juce::String::charToString (0x30b9);
    const auto longStem = juce::String::repeatedString ("Strings", 40);

    const struct
    {
        juce::String name;
        int maxLength;
        juce::String expectedNote;
    } cases[] = {
        { "abcd efgh", 5, "shortened to 4 characters: 'efgh' was left out" },
        { juce::String::repeatedString ("x", 130), 120, "shortened to 120 characters: 'xxxxxxxxxx' was left out" },
        { juce::String::repeatedString (kana, 70), 120, "shortened to 66 characters: '" + kana + kana + kana + kana + "' was left out" },
        { "con." + longStem, 108, "shortened to 108 characters: '" + longStem.substring (103) + "' was left out" },
        { "con", 0, "" },
        { "Main Title", 10, "" },
        { "???", 2, "" },   // the fallback, not a cut
    };

    for (const auto& c : cases)
    {
        NameShortening shortening;
        (void) sanitiseFileName (c.name, "-", "x", c.maxLength, &shortening);
        EXPECT_EQ (shortening.describe(), c.expectedNote) << c.name;
    }
}

// On a text whose last character is cut short, stepping by the lead byte jumped over the
// terminating zero and read on past the end of the string (the sanitizer build reports it).
TEST (PathRules, SanitiseFileNameStopsAtTheEndOfATextCutInsideACharacter)
{
    const struct
    {
        const char* name;
        const char* replacement;
        juce::String expected;
    } cases[] = {
        { "Voil\xc3", "-", "Voil-" },        // the lead byte of a-grave alone reads as a control character
        { "Cello \xf0", "-", "Cello" },      // a four-byte lead alone reads as the end
        { "Horn\xe0\x80", "-", "Horn" },     // cut after two of three bytes
        { "Harp\xf0\x80\x80", "-", "Harp" }, // cut after three of four bytes
        { "a:b", "\xc3", "a-b" },            // the replacement is walked as well
    };

    for (const auto& c : cases)
    {
        const auto name = stringOfRawBytes (c.name);
        const auto replacement = stringOfRawBytes (c.replacement);
        EXPECT_EQ (sanitiseFileName (name, replacement, "x", 108), c.expected) << c.expected;
    }
}

// 120 characters of three or four bytes each made names too long for Linux, so files under
// them could never be written.
TEST (PathRules, SanitisedNamesStayWithinTheBytesLinuxAllows)
{
    const auto kana = juce::String::charToString (0x30b9);     // three bytes in UTF-8
    const auto emoji = juce::String::charToString (0x1f3bb);   // four bytes

    const struct
    {
        juce::String name;
        int maxLength;
        juce::String expected;
    } cases[] = {
        { juce::String::repeatedString (kana, 120), 120, juce::String::repeatedString (kana, 66) },
        { juce::String::repeatedString (emoji, 120), 120, juce::String::repeatedString (emoji, 50) },
        // The cut lands inside the second emoji: only whole characters stay.
        { juce::String::repeatedString ("x", 197) + emoji + emoji, 0, juce::String::repeatedString ("x", 197) },
        { juce::String::repeatedString ("x", 120), 120, juce::String::repeatedString ("x", 120) },
    };

    TemporaryFolder temp;

    for (const auto& c : cases)
    {
        const auto name = sanitiseFileName (c.name, "-", "x", c.maxLength);
        EXPECT_EQ (name, c.expected);

        // The hidden temporary name a writer puts beside the file must fit as well.
        juce::TemporaryFile hidden (temp.file (name + ".wav"), juce::TemporaryFile::useHiddenFile);
        EXPECT_TRUE (hidden.getFile().replaceWithText ("x")) << hidden.getFile().getFileName().getNumBytesAsUTF8();
    }
}

// A cut counted code points: "e" and its combining accent were parted, so the name lost the
// accent and the note started with it alone, and an emoji sequence or a flag was split in two.
TEST (PathRules, ACutKeepsWholeCharactersAndRoomForWhatFollows)
{
    auto text = [] (std::initializer_list<juce::juce_wchar> codePoints)
    {
        juce::String result;

        for (auto c : codePoints)
            result += juce::String::charToString (c);

        return result;
    };

    const auto accent = text ({ 'e', 0x301 });                                // "é" as a letter and its accent
    const auto family = text ({ 0x1f468, 0x200d, 0x1f469, 0x200d, 0x1f467 });  // one emoji of three joined
    const auto thumb = text ({ 0x1f44d, 0x1f3fd });                            // with a skin tone
    const auto flags = text ({ 0x1f1eb, 0x1f1f7, 0x1f1e9, 0x1f1ea });           // two flags
    const auto jamo = text ({ 0x1112, 0x1161, 0x11ab });                       // a Korean syllable in three parts
    const auto kana = juce::String::charToString (0x30b9);

    const struct
    {
        juce::String name;
        int maxLength;
        juce::String following;
        juce::String expected;
        juce::String expectedNote;
    } cases[] = {
        { "Caf" + accent + " Noir", 4, {}, "Caf", "shortened to 3 characters: '" + accent + " Noir' was left out" },
        { "Caf" + accent + " Noir", 5, {}, "Caf" + accent, "shortened to 5 characters: 'Noir' was left out" },
        { "ab" + family, 6, {}, "ab", "shortened to 2 characters: '" + family + "' was left out" },
        { "x" + thumb + "y", 2, {}, "x", "shortened to 1 characters: '" + thumb + "y' was left out" },
        { flags, 3, {}, text ({ 0x1f1eb, 0x1f1f7 }), "shortened to 2 characters: '" + text ({ 0x1f1e9, 0x1f1ea }) + "' was left out" },
        { jamo + jamo, 5, {}, jamo, "shortened to 3 characters: '" + jamo + "' was left out" },
        // The bytes of what follows the name count: 66 kana and ".wav" are 202 bytes.
        { juce::String::repeatedString (kana, 66), 120, {}, juce::String::repeatedString (kana, 66), "" },
        { juce::String::repeatedString (kana, 66), 120, ".wav", juce::String::repeatedString (kana, 65),
          "shortened to 65 characters: '" + kana + "' was left out" },
        { juce::String::repeatedString ("x", 197) + accent, 0, {}, juce::String::repeatedString ("x", 197) + accent, "" },
        { juce::String::repeatedString ("x", 197) + accent, 0, ".wav", juce::String::repeatedString ("x", 196),
          "shortened to 196 characters: 'x" + accent + "' was left out" },
        // A reserved name's underscore comes before what follows, and within the bytes too.
        { "con." + juce::String::repeatedString ("x", 200), 0, ".wav", "con_." + juce::String::repeatedString ("x", 191),
          "shortened to 196 characters: 'xxxxxxxxx' was left out" },
        // An accent on a leading space or full stop goes with it.
        { ". " + text ({ 0x301 }) + "Harp", 0, {}, "Harp", "" },
    };

    for (const auto& c : cases)
    {
        NameShortening shortening;
        const auto name = sanitiseFileName (c.name, "-", "x", c.maxLength, &shortening, c.following);
        EXPECT_EQ (name, c.expected) << c.name;
        EXPECT_EQ (shortening.describe(), c.expectedNote) << c.name;
        EXPECT_TRUE (isNameWithinLimits (name + c.following)) << c.name;
    }

    EXPECT_TRUE (isNameWithinLimits (juce::String::repeatedString ("x", maxFileNameBytes)));
    EXPECT_FALSE (isNameWithinLimits (juce::String::repeatedString ("x", maxFileNameBytes - 1) + accent));
}

// A report named for a project of 200 bytes came out 205 bytes long once numbered " (2)", past
// what a name may hold: the number takes its room from the name, between whole characters.
TEST (PathRules, ANumberedNameStaysWithinWhatANameMayHold)
{
    const juce::File folder ("/tmp/reports");
    const auto thai = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe0\xb8\x99\xe0\xb9\x89\xe0\xb8\xb3")), 21);  // 189 bytes

    for (const auto& base : { juce::String::repeatedString ("x", maxFileNameBytes - 5), thai })
    {
        for (const int number : { 1, 2, 100 })
        {
            const auto name = getNumberedChildFile (folder, base, number, ".html").getFileName();
            SCOPED_TRACE (name);
            EXPECT_TRUE (isNameWithinLimits (name));
            EXPECT_TRUE (name.endsWith ((number > 1 ? " (" + juce::String (number) + ")" : juce::String()) + ".html"));
            EXPECT_TRUE (base.startsWith (name.upToLastOccurrenceOf (number > 1 ? " (" : ".html", false, false)));
            EXPECT_EQ (name.upToLastOccurrenceOf (number > 1 ? " (" : ".html", false, false).length() % (base == thai ? 3 : 1), 0);
        }
    }
}

TEST (PathRules, ValidateOutputFolderRefusals)
{
    TemporaryFolder temp;
    juce::String error;

    EXPECT_FALSE (validateOutputFolder (juce::File(), error));
    EXPECT_EQ (error, "No output folder has been chosen.");

    EXPECT_FALSE (validateOutputFolder (juce::String(), error));
    EXPECT_EQ (error, "No output folder has been chosen.");

    for (const auto* relative : { "deliveries/out", "~1M1", "~/out" })
    {
        EXPECT_FALSE (validateOutputFolder (juce::String (relative), error)) << relative;
        EXPECT_EQ (error, "The output folder must be an absolute path.");
    }

    EXPECT_FALSE (validateOutputFolder (juce::File ("/"), error));
    EXPECT_EQ (error, "Writing a delivery to the root of a volume is not allowed.");

    const auto file = temp.folder.getChildFile ("notes.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_FALSE (validateOutputFolder (file, error));
    EXPECT_EQ (error, "The output folder is an existing file.");

    // A folder can't be made under a regular file, even when running as root.
    EXPECT_FALSE (validateOutputFolder (file.getChildFile ("out"), error));
    EXPECT_TRUE (error.startsWith ("The output folder could not be created: ") && error.length() > 42) << error;
}

TEST (PathRules, ValidateOutputFolderCreatesMissingFolders)
{
    TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("a/b/out");
    juce::String error { "stale" };

    EXPECT_TRUE (validateOutputFolder (target, error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_TRUE (target.isDirectory());

    EXPECT_TRUE (validateOutputFolder (target.getFullPathName(), error));
    EXPECT_TRUE (error.isEmpty());
}

// Planning a run must not leave folders behind when the run is cancelled or never confirmed.
TEST (PathRules, CheckOutputFolderCreatesNothing)
{
    TemporaryFolder temp;
    const auto file = temp.make ("notes.txt");
    juce::String error;

    struct Case
    {
        juce::File folder;
        bool ok;
        juce::String errorStart;
    } cases[] = {
        { juce::File(), false, "No output folder has been chosen." },
        { juce::File ("/"), false, "Writing a delivery to the root of a volume is not allowed." },
        { file, false, "The output folder is an existing file." },
        { file.getChildFile ("out/deeper"), false, "The output folder could not be created: " },
        { temp.folder, true, {} },
        { temp.file ("a/b/out"), true, {} },
    };

    for (const auto& c : cases)
    {
        error = "stale";
        EXPECT_EQ (checkOutputFolder (c.folder, error), c.ok) << c.folder.getFullPathName();
        EXPECT_TRUE (c.ok ? error.isEmpty() : error.startsWith (c.errorStart)) << error;
    }

    EXPECT_EQ (TemporaryFolder::listing (temp.folder), juce::StringArray ("notes.txt"));
}

// The framework takes any text starting with "~" for a full path, and its File reads it as a
// home folder ("~", "~/x", "~bob") or leaves it relative to the working folder ("~Score"): an
// output folder or a typed name "~…" went to the home folder or the working folder.
TEST (PathRules, TextsStartingWithATildeAreNoFullPaths)
{
    const struct
    {
        const char* text;
        bool fullPath;
    } texts[] = {
        { "/srv/deliveries", true },
        { "/~Score", true },
        { "~", false },
        { "~/Deliveries", false },
        { "~root", false },
        { "~Deliveries", false },
        { "Deliveries", false },
        { "", false },
    };

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.text);
        EXPECT_EQ (isFullPathText (t.text), t.fullPath);

        if (t.fullPath || juce::String (t.text).isEmpty())
            continue;

        juce::String error;
        EXPECT_FALSE (validateOutputFolder (juce::String (t.text), error));
        EXPECT_EQ (error, "The output folder must be an absolute path.");
    }

    // A File made from "~Deliveries" is relative to the working folder; it is no output folder.
    juce::String error;
    EXPECT_FALSE (checkOutputFolder (juce::File ("~Deliveries"), error));
    EXPECT_EQ (error, "The output folder must be an absolute path.");

    // A typed relative path starting with "~" stays below its folder.
    TemporaryFolder temp;
    EXPECT_EQ (getChildFileNamed (temp.folder, "~root/x").getFullPathName(), temp.folder.getFullPathName() + "/~root/x");

    // A drop hands over full paths; any other text is refused, never read as a home folder.
    juce::StringArray refusals;
    EXPECT_TRUE (filesFromPathTexts ({ "~", "~/Music" }, refusals).isEmpty());
    EXPECT_EQ (refusals, juce::StringArray ("'~' was not imported: it is not a full path.", "'~/Music' was not imported: it is not a full path."));
}

namespace
{
    /** A full path of that many characters: "/ooo...". */
    juce::String folderOf (int length) { return "/" + juce::String::repeatedString ("o", length - 1); }

    /** The start and then "x" up to that many characters. */
    juce::String longWord (const char* start, int length) { return start + juce::String::repeatedString ("x", length - (int) strlen (start)); }

    GeneratedPath partsOf (const juce::String& outputFolder, const juce::String& cueFolder, const juce::String& subFolder, const juce::String& fileName,
                           const std::function<void (GeneratedPath&)>& more = {})
    {
        GeneratedPath path;
        path.outputFolder = outputFolder;
        path.cueFolder = cueFolder;
        path.subFolder = subFolder;
        path.fileName = fileName;

        if (more != nullptr)
            more (path);

        return path;
    }
} // namespace

// A path too long was refused without a word of which part made it so. The part named is the one
// whose shortening frees the most; where none frees enough alone, the ones that together do, each
// with its share. A file name or a cue's folder name already shortened to fit frees nothing: a
// shorter template or cue name leaves it as long, and advice to shorten it was followed in vain.
TEST (PathRules, APathTooLongNamesThePartToShorten)
{
    const auto capped = longWord ("Mix_", 108) + ".wav";

    const struct
    {
        const char* name;
        GeneratedPath path;
        juce::String advice;    // what follows the path
    } cases[] = {
        { "the output folder, the longest", partsOf (folderOf (215), "Cue1", "STEMS", "Proj_Cue1_01_Drums.wav"),
          "Shorten the output folder's path by at least 9 characters." },
        { "the cue's folders, mirrored from the source", partsOf (folderOf (50), longWord ("Reel 1/", 180), "STEMS", "Mix.wav"),
          "Shorten the cue's folders '" + longWord ("Reel 1/", 180) + "' by at least 5 characters." },
        { "the sub-folder", partsOf (folderOf (50), "Cue1", longWord ("WAV/", 177), "Mix.wav"),
          "Shorten the sub-folder '" + longWord ("WAV/", 177) + "' by at least 1 character." },
        { "the template, with its extension kept", partsOf (folderOf (100), "Cue1", "STEMS", longWord ("Mix_", 130) + ".wav"),
          "Shorten the naming template (it makes '" + longWord ("Mix_", 130) + ".wav') by at least 6 characters." },
        { "no part can make the room alone", partsOf (folderOf (80), longWord ("C", 80), longWord ("S", 80), longWord ("F", 76) + ".wav"),
          "Shorten the sub-folder '" + longWord ("S", 80) + "' by at least 79 characters and the cue's folder name '" + longWord ("C", 80)
              + "' by at least 4 characters." },
        { "what a link leads to", partsOf (folderOf (236), {}, {}, "a.wav", [] (GeneratedPath& p) { p.throughLink = true; }),
          "Shorten the path of the folder the link leads to by at least 2 characters." },
        // The staging folder's name can't be shortened, nor can the file's name make room in it.
        { "a staging folder's longer path", partsOf (folderOf (225), {}, {}, {}, [] (GeneratedPath& p) { p.fixedLength = 18; }),
          "Shorten the output folder's path by at least 3 characters." },
        // The output folder keeps a first folder: a delivery is never written to the root.
        { "an output folder that leaves no room", partsOf (folderOf (236), {}, longWord ("S", 240), "a.wav"),
          "Shorten the sub-folder '" + longWord ("S", 240) + "' by at least 239 characters and the output folder's path by at least 4 characters." },
        { "a name at its limits", partsOf (folderOf (120), "Cue1", "STEMS", capped, [] (GeneratedPath& p) { p.fileNameCut = true; }),
          "'" + capped + "' is already shortened to fit a name, so a shorter naming template leaves it as long. "
          "Shorten the output folder's path by at least 4 characters." },
        { "a cue's folder name at its limits", partsOf (folderOf (50), longWord ("C", 120), "STEMS", longWord ("F", 60) + ".wav",
                                                         [] (GeneratedPath& p) { p.cueFolderCut = true; }),
          "Shorten the naming template (it makes '" + longWord ("F", 60) + ".wav') by at least 2 characters." },
        { "more than every part can give", partsOf (folderOf (3), {}, {}, {}, [] (GeneratedPath& p) { p.fixedLength = 300; }),
          "The path has 63 characters too many, more than its parts can give up." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (describePathTooLong ("<path>", c.path), "The generated path is too long: <path>. " + c.advice);
    }
}

// The characters to shorten were taken from the first file over the limit, not the longest:
// following the words gave a second refusal. Said of the longest, with a part that lies in every
// path over the limit, shortened by the longest's excess.
TEST (PathRules, PathsTooLongAreSaidOnceForTheLongestWithAPartOfEach)
{
    const auto withTemplate = [] (const char* nameTemplate) { return [nameTemplate] (GeneratedPath& p) { p.nameTemplate = nameTemplate; }; };
    const auto name = [] (int length) { return longWord ("Cue1_", length - 4) + ".wav"; };

    const struct
    {
        const char* name;
        std::vector<GeneratedPath> paths;
        juce::String advice;    // what follows the longest path
    } cases[] = {
        { "the longest is not the first", { partsOf (folderOf (100), "Cue1", "STEMS", name (132), withTemplate ("a")),
                                            partsOf (folderOf (100), "Cue1", "STEMS", name (137), withTemplate ("a")) },
          "Shorten the naming template (it makes '" + name (137) + "') by at least 9 characters." },
        { "names of two templates", { partsOf (folderOf (100), "Cue1", "STEMS", name (132), withTemplate ("a")),
                                      partsOf (folderOf (100), "Cue1", "STEMS", name (137), withTemplate ("b")) },
          "Shorten each of the naming templates that make '" + name (137) + "' and '" + name (132) + "' by at least 9 characters." },
        // Two sub-folders with nothing in common are no one part: the output folder is in both.
        { "paths in two sub-folders", { partsOf (folderOf (80), "Cue1", longWord ("WAV/", 150), "a.wav"),
                                        partsOf (folderOf (80), "Cue1", longWord ("MP3/", 152), "a.mp3") },
          "Shorten the output folder's path by at least 4 characters." },
        // A format's folder holds the mix, and the stems folder in it.
        { "a sub-folder in both", { partsOf (folderOf (60), "Cue1", longWord ("WAV", 170), "Mix.wav"),
                                    partsOf (folderOf (60), "Cue1", longWord ("WAV", 170) + "/STEMS", "a.wav") },
          "Shorten the sub-folder '" + longWord ("WAV", 170) + "' by at least 8 characters." },
        { "a name at its limits among them", { partsOf (folderOf (130), "Cue1", "STEMS", name (110), withTemplate ("a")),
                                               partsOf (folderOf (130), "Cue1", "STEMS", name (112), [] (GeneratedPath& p) { p.fileNameCut = true; }) },
          "'" + name (112) + "' is already shortened to fit a name, so a shorter naming template leaves it as long. "
          "Shorten the output folder's path by at least 14 characters." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::pair<juce::String, GeneratedPath>> tooLong;

        for (size_t i = 0; i < c.paths.size(); ++i)
            tooLong.emplace_back ("<path " + juce::String ((int) i + 1) + ">", c.paths[i]);

        EXPECT_EQ (describePathTooLong (tooLong), "2 generated paths are too long; the longest: <path 2>. " + c.advice);
    }
}

TEST (PathRules, AGeneratedPathIsSplitIntoTheOutputFolderTheCuesFolderAndTheSubFolder)
{
    const juce::File root ("/d/out"), cue ("/d/out/Reel 1/Cue 1");

    const struct
    {
        const char* name;
        juce::File root, cue, folder;
        const char* outputFolder;
        const char* cueFolder;
        const char* subFolder;
    } cases[] = {
        { "every part", root, cue, cue.getChildFile ("WAV/STEMS"), "/d/out", "Reel 1/Cue 1", "WAV/STEMS" },
        { "no sub-folder", root, cue, cue, "/d/out", "Reel 1/Cue 1", "" },
        { "the cue written into the output folder", root, root, root.getChildFile ("STEMS"), "/d/out", "", "STEMS" },
        { "no output folder known", {}, cue, cue.getChildFile ("STEMS"), "/d/out/Reel 1/Cue 1", "", "STEMS" },
        { "a cue's folder elsewhere", root, juce::File ("/e/Cue 1"), juce::File ("/e/Cue 1/STEMS"), "/e/Cue 1", "", "STEMS" },
        { "a folder outside the cue's", root, cue, juce::File ("/d/other"), "/d/other", "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = GeneratedPath::of (c.root, c.cue, c.folder, "a.wav");
        EXPECT_EQ (path.outputFolder, c.outputFolder);
        EXPECT_EQ (path.cueFolder, c.cueFolder);
        EXPECT_EQ (path.subFolder, c.subFolder);
        EXPECT_EQ (path.fileName, "a.wav");
    }
}

TEST (PathRules, ANameOverTheLimitsIsSaidInBytesAndCharacters)
{
    EXPECT_EQ (describeNameOverLimits (juce::String::repeatedString ("x", maxFileNameBytes)), "");

    // Sixty-seven letters with an accent each, two code points and three bytes.
    const auto accented = juce::String::repeatedString ("e" + juce::String::charToString (0x301), 67);
    EXPECT_EQ (describeNameOverLimits (accented), "'" + accented + "' is 201 bytes long (67 characters), and a name may have at most 200 bytes");
}
