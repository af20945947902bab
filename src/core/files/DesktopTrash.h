#pragma once

#include <juce_core/juce_core.h>

namespace dunmoor
{

/** What a delete promised to go to the trash does when the trash cannot take the file. */
enum class WhenTrashFails
{
    keepTheFile,  // nothing is deleted; the caller learns why, and may ask the user
    deleteForGood // the user was told that the trash cannot be used and chose this
};

/** Moves files into the desktop's trash so a deleted file can still be recovered.

    On Linux the framework only moves a file when a trash folder already exists, and never
    records where the file came from; this writes the freedesktop.org trash itself: the file
    goes to <root>/files under a free name, and <root>/info/<name>.trashinfo records its
    original path and the deletion time, so file managers can list and restore it. Both
    folders are created when missing. A name too long for its record's name to fit is
    shortened in the trash; the record keeps the whole path. Elsewhere the system's recycle bin
    is used, unless a root is given explicitly (tests do that on every platform).
*/
class DesktopTrash
{
public:
    /** The desktop's own trash. */
    DesktopTrash();

    /** A freedesktop-layout trash rooted at the given folder. */
    explicit DesktopTrash (const juce::File& root);

    /** "Trash" in the user's data home ($XDG_DATA_HOME when it is an absolute path, otherwise
        ~/.local/share). Not created. */
    static juce::File getDefaultRoot();

    /** The folder in use, or the empty file when the system's recycle bin is used. */
    const juce::File& getRoot() const noexcept { return root; }

    /** Moves the file into the trash. On failure returns false with the reason in error and
        leaves the file where it was. */
    [[nodiscard]] bool moveToTrash (const juce::File& file, juce::String& error) const;

    /** How many names moveToTrash passes over (taken before it began, or by another program
        meanwhile) before it gives up: far more than a trash holds of one name. */
    static constexpr int maxNamesTried = 10000;

    /** The text of a .trashinfo record for a file deleted at the given time. */
    static juce::String makeTrashInfo (const juce::File& original, juce::Time deletionTime);

private:
    juce::File root;
};

} // namespace dunmoor
