#pragma once

#include <vector>

#include "core/model/Preset.h"
#include "core/session/Cue.h"
#include "core/session/Track.h"
#include "ui/look/ShortenedText.h"

namespace dunmoor::ui
{

/** Example file names for the naming block, built from the session preset and the first cue
    with tracks exactly as a render of that cue names its files: up to three of the stems it
    writes (those with readable tracks of the cue, or that export silence when empty), the full mix, up
    to two alternative mixes, then the tokens no naming rule knows. A name shortened to fit the
    limits on a file name is followed by an indented line that says what was left out, naming
    the values as the template's chips do ("PubCode"); the stems and alternative mixes not shown
    whose names are shortened are named on one line of their own. Every other cue the render
    delivers (ticked) names its files with its own values and stems: the names it shortens
    follow, a line for each set of names with the cues that cut them ("also shortened in 1M02,
    1M05: Bass"). A cue's folder whose name is shortened to fit is said among its cut names ("the
    cue's folder"), as the render's report says it. Before any track is imported, every stem
    serves as an example. Lines joined with line feeds. */
juce::String buildNamingPreview (const Preset& preset, const std::vector<Cue>& cuesWithTracks, const std::vector<Track>& tracks);

/** The preview in a room of that many lines: when it has more, the last line holds all the rest,
    joined on one line that gives way at its end with the whole in its tooltip. */
juce::String fitNamingPreview (const juce::String& text, int lines);

/** How a line of the preview too wide for its place gives way: a file name in the middle, so
    that its number and the end that tells it apart stay; a line about the names at its end. */
Shortening shorteningOfPreviewLine (const juce::String& line);

} // namespace dunmoor::ui
