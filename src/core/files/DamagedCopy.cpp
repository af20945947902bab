/*
 * Sets an unreadable file aside under its ".damaged" sibling name. All lookups, the removal and
 * the move go through one open handle on the parent folder, so both names resolve in the same
 * folder.
 */
#include "DamagedCopy.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "FileSystem.h"

namespace dunmoor
{

juce::File getDamagedCopyOf (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".damaged");
}

int setAsideAsDamaged (const juce::File& file, const std::function<void()>& afterLook)
{
    const auto folder = FolderHandle::open (file.getParentDirectory());

    // The errno left by the failed open is returned as the reason.
    if (! folder.isOpen())
        return errno;

    const auto name = file.getFileName();
    const auto copyName = getDamagedCopyOf (file).getFileName();
    const auto older = lookAtEntry (folder.get(), copyName.toRawUTF8());

    if (older.kind == Entry::Kind::folder)
        return EEXIST;

    if (older.kind != Entry::Kind::nothing)
    {
        if (afterLook != nullptr)
            afterLook();

        // Looked at again right before it goes: what took its place meanwhile is not ours.
        if (! lookAtEntry (folder.get(), copyName.toRawUTF8()).isSameAs (older))
            return EEXIST;

        // ENOENT means the entry is already gone, which frees the name just as well.
        if (::unlinkat (folder.get(), copyName.toRawUTF8(), 0) != 0 && errno != ENOENT)
            return errno;
    }

    return moveWithoutReplacing (folder.get(), name.toRawUTF8(), folder.get(), copyName.toRawUTF8());
}

} // namespace dunmoor
