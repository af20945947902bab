#pragma once

#include "core/preset/PresetLibrary.h"

namespace dunmoor::ui
{

/**
    What the library panel tells of files the library lists in a way of its own: files that hold
    another preset's id (a copy made in a file manager), each listed under an id of its own, and
    files left unread once the library was full. The panel shows the summary beside its heading;
    choosing it shows the title and message, with the folder to open.
*/
struct LibraryNotes
{
    juce::String summary;   // empty when there is nothing to tell
    juce::String title;
    juce::String message;
    juce::File folder;      // where the first of the files named lies

    static constexpr int maxFilesNamed = 10;

    static LibraryNotes describe (const std::vector<PresetLibraryEntry>& entries,
                                  const std::vector<PresetFilesNotRead>& notRead);

    /** The text in a row's kind column: "built-in", "copy" for a file listed under an id of its
        own, else the preset's kind. */
    static juce::String rowTag (const PresetLibraryEntry& entry);

    /** A copy's row: which file or built-in keeps the id it holds, and what Save does; any other
        row: where its file is, which tells two presets of one name apart. */
    static juce::String rowTooltip (const PresetLibraryEntry& entry, const std::vector<PresetLibraryEntry>& entries);
};

} // namespace dunmoor::ui
