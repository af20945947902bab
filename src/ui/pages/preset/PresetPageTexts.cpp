/*
 * Builds the Preset & Stems page's user-facing strings from preset data, decides which library
 * buttons act on the current entry, and renames stems. Each function reads only its arguments and
 * returns a value, except renameStem, which changes only the stem it is given. NameClash::find
 * looks for an exact clash before a near one, and fills in the matching question texts.
 */
#include "PresetPageTexts.h"

#include "core/files/PathRules.h"

namespace dunmoor::ui
{

LibraryButtonStates LibraryButtonStates::forEntry (const PresetLibraryEntry* entry)
{
    // A preset with no library entry can be saved, but not renamed or deleted.
    if (entry == nullptr)
        return { true, false, false };

    // A built-in entry disables Save, Rename and Delete together; a user entry enables all three.
    const bool user = ! entry->isBuiltIn;
    return { user, user, user };
}

NameClash NameClash::find (const StemSchema& schema, const juce::String& name, const juce::String& excludedStemId)
{
    NameClash clash;
    // Stem numbers appear as two digits, so index 7 reads "07".
    const auto number = [] (const Stem& stem) { return juce::String (stem.index).paddedLeft ('0', 2); };

    // The exact-name check comes first, so a name matching both ways is reported as the same,
    // never as similar.
    if (const auto* other = schema.findStemWithSameName (name, excludedStemId))
    {
        clash.kind = Kind::same;
        clash.title = "That name is already taken";
        clash.message = "Stem " + number (*other) + " is already called '" + other->displayName + "'.\n\n"
                      + "Both would be written as '" + other->getFileNameToken()
                      + "', so they would produce the same file name and the second would overwrite the first.\n\n"
                      + "Use the name anyway?";
    }
    else if (const auto* similar = schema.findStemWithSimilarName (name, excludedStemId))
    {
        clash.kind = Kind::similar;
        clash.title = "Another stem is nearly called that";
        clash.message = "Stem " + number (*similar) + " is called '" + similar->displayName
                      + "', which is the same name apart from spacing.\n\n"
                      + "These are two different stems and both will be written, as '" + similar->getFileNameToken()
                      + "' and '" + name.trim() + "'.\n\n" + "Is that what you want?";
    }

    // When nothing clashes, kind stays none and both texts stay empty.
    return clash;
}

juce::String PresetPageTexts::statusText (bool presetModified)
{
    return presetModified ? juce::String (unsavedChanges) : juce::String();
}

juce::String PresetPageTexts::exportFileName (const juce::String& presetName)
{
    // The double extension is appended after sanitising, so it is never cut or changed.
    return sanitiseFileName (presetName, "-", "preset", 80) + ".dunmoor.json";
}

juce::String PresetPageTexts::describeExportWithoutEdits (const juce::String& storedName, const juce::File& file)
{
    return "'" + file.getFileName() + "' holds '" + storedName + "' as it was last saved in the library. The changes made in this "
           "session are not in it: save the preset, then export it again to have them in the file.";
}

juce::String PresetPageTexts::deleteStemsTitle (const StemSchema& schema, const juce::StringArray& stemIds)
{
    if (stemIds.size() == 1)
    {
        // An id that is no longer in the schema gives empty quotes rather than failing.
        const auto* stem = schema.findStem (stemIds[0]);
        return "Delete the stem '" + (stem != nullptr ? stem->displayName : juce::String()) + "'?";
    }

    juce::StringArray names;

    // Missing ids still count towards the number shown but are left out of the names.
    for (const auto& id : stemIds)
        if (const auto* stem = schema.findStem (id))
            names.add (stem->displayName);

    return "Delete " + juce::String (stemIds.size()) + " stems?  " + names.joinIntoString (", ");
}

juce::String PresetPageTexts::deleteStemsMessage (int stemCount)
{
    return juce::String ("Any track assigned to ") + (stemCount == 1 ? "it" : "them") + " becomes unassigned.";
}

juce::String PresetPageTexts::deleteAllStemsMessage (int stemCount)
{
    return "This removes all " + juce::String (stemCount)
         + " stems from this preset, with their keyword rules and their colours.\n\n"
           "The preset keeps its name, its publisher fields and its export settings, and nothing is written to the "
           "library until you save it.";
}

juce::String PresetPageTexts::deleteMenuItem (int selectedCount)
{
    // A count of 0 or 1 both give plain "Delete".
    return selectedCount >= 2 ? "Delete " + juce::String (selectedCount) + " stems" : juce::String ("Delete");
}

void renameStem (Stem& stem, const juce::String& newName)
{
    // The token follows only when it matched the old name exactly. "Bass" with the token "Bass",
    // renamed to "Sub", gives both "Sub"; with the token "BS" it keeps "BS".
    if (stem.fileNameToken == stem.displayName)
        stem.fileNameToken = newName;

    // The name changes after the comparison, which has to see the old name.
    stem.displayName = newName;
}

} // namespace dunmoor::ui
