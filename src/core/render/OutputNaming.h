#pragma once

#include <functional>
#include <vector>

#include "core/files/PathRules.h"
#include "core/model/Preset.h"

namespace dunmoor
{

/** The values of one file to be named; the defaults are where a render starts from. */
struct NamingContext
{
    juce::String publisher;
    juce::String project;
    juce::String cue;
    juce::String composer;
    juce::String version { "v1" };
    juce::String stemName;          // stem: its file-name token; mixes: their names
    juce::String stemCode;
    int stemIndex = 1;
    int indexPadding = 2;
    double sampleRate = 48000.0;    // Hz, the rate the file is written at
    Codec codec = Codec::wav;
    SampleFormat sampleFormat = SampleFormat::pcm24;
    int mp3Kbps = 320;
};

/** One piece of a template in the template editor: a palette token (braces included) or a
    literal word. A template is a sequence of segments joined by one separator text. */
struct TemplateSegment
{
    bool isToken = false;
    juce::String text;

    bool operator== (const TemplateSegment& other) const { return isToken == other.isToken && text == other.text; }
    bool operator!= (const TemplateSegment& other) const { return ! operator== (other); }
};

/** The template with every known token replaced by its value (values are not scanned again).
    Unknown tokens vanish from the result and are added once each to unknownTokens when given.
    A "{" without a closing "}" stays as text. */
juce::String expandNamingTokens (const juce::String& nameTemplate,
                                 const NamingContext& context,
                                 juce::StringArray* unknownTokens);

/** A complete, safe file name with the codec's extension: tokens expanded, a piece of the
    template (what its text parts with the naming separator) that comes out empty dropped with
    its separator, whatever the separator is, runs of separator characters collapsed to the naming separator and trimmed from the ends, then sanitised
    with the naming replacement, kept to 108 characters (the extension not counted) and, the
    extension included, to what a name may hold (isNameWithinLimits). A cut never splits a
    character from its accents (cutNameToLimits).
    A name that comes out empty falls back to the stem's name (itself sanitised), or "stem".

    A name too long is shortened by its longest token values, so that the parts that tell the
    files of a cue apart (the stem's number, name and code, the template's own words) stay:
    first the values every file of the cue shares (publisher, project, cue, composer, version),
    the longest cut first and all cut to one length; when those cannot make room, the stem's
    name and code with them. Only when no cut of the values does, the name is cut at its end.
    When given, shortening learns what was left out.

    A mark ("-2") that tells the name from a taken one goes at the end of the name, before the
    extension, and counts towards the limits: the name is cut to leave room for it. */
juce::String buildOutputFileName (const juce::String& nameTemplate,
                                  const NamingContext& context,
                                  const NamingSettings& naming,
                                  juce::StringArray* unknownTokens,
                                  NameShortening* shortening = nullptr,
                                  const juce::String& mark = {});

/** Makes the whole file name (extension included) that ends its name with the mark ("-2"),
    within the limits with room for the mark; cut learns what that name left out. */
using NameWithMark = std::function<juce::String (const juce::String& mark, NameShortening& cut)>;

/** Decides whether the path may be written, changing it under incrementVersion.

    A path is taken when something exists there (on a case-sensitive disk also when a name in
    the folder differs only in letter case) or when it is one of writtenPaths (compared
    ignoring case). overwrite accepts a taken path, except one written earlier in the same
    run, which would silently replace that file: that is an error. abort refuses a taken path;
    incrementVersion counts a trailing "v<digits>" up or appends "-2", "-3", ... (999 tries).
    On false, error says why and the path is unchanged.

    Every name tried keeps within the limits of buildOutputFileName: a number that would not
    fit takes room from the end of the text before it. nameWithMark, when given, makes the
    names with "-2", "-3", ... instead (the render names them again from their template, so
    that the same values give way). When given, shortening holds what the name passed in left
    out, and learns what the name taken leaves out. */
[[nodiscard]] bool resolveNameCollision (juce::File& path,
                                         CollisionPolicy policy,
                                         const juce::StringArray& writtenPaths,
                                         juce::String& error,
                                         const NameWithMark& nameWithMark = {},
                                         NameShortening* shortening = nullptr);

/** The folder for a relative sub-folder text ("/" and "\" both separate; "." parts and empty
    parts are skipped; each part is sanitised, never cut). False for an empty root, an absolute
    path, a ".." part, a part longer than a name may be (why, when given, then says so:
    describeNameOverLimits) or a result outside root. Nothing is created. */
[[nodiscard]] bool buildSubFolderPath (const juce::File& root, const juce::String& relativePath, juce::File& result, juce::String* why = nullptr);

/** A stem number as {stemIndex} writes it: at least indexPadding digits (1..6), never negative. */
juce::String formatStemNumber (int number, int indexPadding);

/** The {stemIndex} of each stem of a cue, given each one's position in the preset and whether
    the render writes a file for it: the preset position when numbering by the preset, else
    1, 2, ... over the written stems only (after the full and alternative mixes when the mixes
    are numbered first), with 0 for a stem that writes nothing. The render names its files and
    the reports print their numbers from this one count, so the two cannot disagree. */
std::vector<int> numberStems (const ExportSettings& settings,
                              int alternativeMixCount,
                              const std::vector<int>& presetIndices,
                              const std::vector<bool>& written);

/** The eleven tokens the template editor offers, in order ("{pubcode}" still expands but is not offered). */
juce::StringArray getNamingTokenPalette();

/** The words the template editor's chip shows for a naming token, and every text that tells
    the user of a token says: "{project}" and its older spelling "{pubcode}" are "PubCode"; another
    token loses its braces, gets a capital first letter and a space before each later capital
    ("{stemName}" gives "Stem name"). */
juce::String getNamingTokenCaption (const juce::String& token);

/** What a name's cut left out, each value named by its chip's words ("shortened to 108
    characters: 'Two' was left out of Cue"). Empty when nothing was cut. */
juce::String describeNameCut (const NameShortening& shortening);

/** The separator characters "_- ." (built once, thread-safe). */
const juce::String& getSeparatorCharacters();

/** The editor's view of a template: token segments for palette tokens ("{pubcode}" becomes
    "{project}", which has the same value), literal segments for the words between them (an
    unknown token becomes the literal word inside its braces).
    The separator found between the pieces goes to separatorOut when given: the first one
    found, the empty text when none was found between two or more segments, else unchanged. */
std::vector<TemplateSegment> splitNamingTemplate (const juce::String& nameTemplate,
                                                  juce::String* separatorOut,
                                                  const juce::String& currentSeparator);

/** The non-empty segment texts joined with the separator. */
juce::String joinTemplateSegments (const std::vector<TemplateSegment>& segments, const juce::String& separator);

} // namespace dunmoor
