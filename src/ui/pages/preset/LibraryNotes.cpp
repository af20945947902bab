/*
 * Builds the preset library page's notes: one combined report on preset files left unread because
 * of the library's limit and on files holding an id copied from another preset, plus a tag and
 * tooltip for each row. The unread note takes the summary, title and folder when both kinds are
 * present, and the two texts are joined with a blank line. Copies are found by a non-empty
 * idInFile and named after the entry whose id they hold.
 */
#include "LibraryNotes.h"

namespace dunmoor::ui
{

namespace
{
    /** A count with its thousands marked: "4,096". */
    juce::String countText (int count)
    {
        auto digits = juce::String (count);

        // Commas go in from the right so earlier positions stay valid: 1234567 becomes "1234,567"
        // and then "1,234,567".
        for (int i = digits.length() - 3; i > 0; i -= 3)
            digits = digits.substring (0, i) + "," + digits.substring (i);

        return digits;
    }

    juce::String filesText (int count)
    {
        return countText (count) + (count == 1 ? " file" : " files");
    }

    /** Whose id a copy holds: the built-in's, or the file's that keeps it. */
    juce::String keeperText (const PresetLibraryEntry& copy, const std::vector<PresetLibraryEntry>& entries)
    {
        // The first entry whose id matches is named: a built-in by its preset name, any other by
        // its file name.
        for (const auto& e : entries)
        {
            if (e.id != copy.idInFile)
                continue;

            return e.isBuiltIn ? "the id of the built-in preset '" + e.name + "'"
                               : "the id of '" + e.file.getFileName() + "'";
        }

        return "the id of another preset file";
    }
} // namespace

LibraryNotes LibraryNotes::describe (const std::vector<PresetLibraryEntry>& entries, const std::vector<PresetFilesNotRead>& notRead)
{
    LibraryNotes notes;
    juce::StringArray parts;

    int unread = 0;

    for (const auto& left : notRead)
        unread += left.count;

    if (unread > 0)
    {
        notes.summary = filesText (unread) + " not read";
        notes.title = "Some preset files were not read";
        // notRead cannot be empty here, since the sum of its counts is above zero.
        notes.folder = notRead.front().folder;

        juce::String text = "The library lists at most " + countText (PresetLibrary::maxEntries) + " presets, so "
                          + filesText (unread) + (unread == 1 ? " was" : " were") + " not read:\n";

        for (const auto& left : notRead)
        {
            if (left.count == 1)
                text << "\n- '" << left.firstFileName << "' in " << left.folder.getFullPathName();
            else
                text << "\n- " << filesText (left.count) << " in " << left.folder.getFullPathName() << ", from '"
                     << left.firstFileName << "' on, by name";
        }

        text << "\n\nTo have them listed, move presets you no longer need out of the library's folders. "
                "The list is read again when you come back to this page.";
        parts.add (text);
    }

    std::vector<const PresetLibraryEntry*> copies;

    // Copies are the entries whose file holds an id of another preset.
    for (const auto& e : entries)
        if (e.idInFile.isNotEmpty())
            copies.push_back (&e);

    if (! copies.empty())
    {
        const auto count = (int) copies.size();

        // The copies fill summary, title and folder only when no unread files did.
        if (notes.summary.isEmpty())
        {
            notes.summary = filesText (count) + (count == 1 ? " shares an id" : " share an id");
            notes.title = "Some preset files share an id";
            notes.folder = copies.front()->file.getParentDirectory();
        }

        juce::String text = count == 1 ? "This preset file holds" : "These preset files hold";
        text << " an id that another file keeps, as a copy made in a file manager does. "
             << (count == 1 ? "It is" : "Each is") << " listed as a preset of its own, marked \"copy\": saving "
             << (count == 1 ? "it" : "one") << " gives its file an id of its own, and the other file is not touched.\n";

        // At most maxFilesNamed copies are named; the rest are counted in one line.
        for (int i = 0; i < juce::jmin (count, maxFilesNamed); ++i)
            text << "\n- '" << copies[(size_t) i]->file.getFileName() << "' holds " << keeperText (*copies[(size_t) i], entries);

        if (count > maxFilesNamed)
            text << "\n- and " << filesText (count - maxFilesNamed) << " more";

        parts.add (text);
    }

    // Empty when there is neither kind of note.
    notes.message = parts.joinIntoString ("\n\n");
    return notes;
}

juce::String LibraryNotes::rowTag (const PresetLibraryEntry& entry)
{
    // "copy" comes first, so a copy of a built-in preset is not tagged as built-in.
    if (entry.idInFile.isNotEmpty())
        return "copy";

    return entry.isBuiltIn ? juce::String ("built-in") : presetKindToString (entry.kind);
}

juce::String LibraryNotes::rowTooltip (const PresetLibraryEntry& entry, const std::vector<PresetLibraryEntry>& entries)
{
    // An entry that is not a copy just shows its full path.
    if (entry.idInFile.isEmpty())
        return entry.file.getFullPathName();

    return "'" + entry.file.getFileName() + "' holds " + keeperText (entry, entries)
         + ", so it is listed as a preset of its own. Saving it gives its file an id of its own; the other file is not touched.";
}

} // namespace dunmoor::ui
