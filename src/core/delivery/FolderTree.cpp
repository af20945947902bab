/*
 * Keeps a tree of folders below an open root handle and opens each one through its parent's
 * handle, part by part. `add` builds nodes from path parts. `reach` opens or makes the missing
 * folders from the nearest reached ancestor down, and records why and where a branch stopped.
 * `syncReached` flushes the folders that are held open. The free functions tell whether an open
 * folder was unlinked, and remove a whole entry through folder handles level by level.
 */
#include "FolderTree.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dunmoor
{

FolderTree::FolderTree (FolderHandle root, const juce::String& shownRootToUse)
    : shownRoot (shownRootToUse)
{
    // Node 0 is the root; `reach` relies on it always being tried.
    nodes.emplace_back();
    setRoot (std::move (root));
}

void FolderTree::setRoot (FolderHandle root)
{
    nodes[0].handle = std::move (root);
    nodes[0].tried = true;
    // Only `none` or `failed`, never `missing`, so `isReached` always holds for the root and
    // `reach` never climbs past it.
    nodes[0].stop = nodes[0].handle.isOpen() ? Stop::none : Stop::failed;
}

int FolderTree::add (const juce::StringArray& parts, int count)
{
    int at = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto found = nodes[(size_t) at].children.find (parts[i]);

        if (found != nodes[(size_t) at].children.end())
        {
            at = found->second;
            continue;
        }

        Node node;
        node.parent = at;
        node.name = parts[i];
        nodes.push_back (std::move (node));
        const auto added = (int) nodes.size() - 1;
        // Indexes `nodes` again rather than keeping a reference, since the `push_back` above may
        // have moved every node.
        nodes[(size_t) at].children.emplace (parts[i], added);
        at = added;
    }

    return at;
}

bool FolderTree::isReached (int node, bool create) const
{
    const auto& n = nodes[(size_t) node];
    // A node that stopped as missing counts as unreached when `create` is set, so a later call
    // that may create folders tries it again.
    return n.tried && ! (create && n.stop == Stop::missing);
}

int FolderTree::reach (int node, bool create)
{
    std::vector<int> chain;

    // Collects the unreached nodes from this one up to the nearest reached ancestor. For a new
    // node at "a/b" below a reached root, `chain` is {b, a} and is then opened in the order a, b.
    for (int at = node; at >= 0 && ! isReached (at, create); at = nodes[(size_t) at].parent)
        chain.push_back (at);

    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        auto& current = nodes[(size_t) *it];
        const auto& parent = nodes[(size_t) current.parent];
        current.tried = true;

        // A stopped parent passes its stop and its `stoppedAt` down, so `stoppedPath` names the
        // first folder that failed rather than this one.
        if (parent.stop != Stop::none)
        {
            current.stop = parent.stop;
            current.stoppedAt = parent.stoppedAt;
            continue;
        }

        const auto name = current.name.toStdString();
        current.handle = FolderHandle::openIn (parent.handle.get(), name.c_str());

        // `EEXIST` is accepted, because a folder made by someone else after the failed open is
        // just as good.
        if (! current.handle.isOpen() && errno == ENOENT && create
            && (::mkdirat (parent.handle.get(), name.c_str(), 0777) == 0 || errno == EEXIST))
        {
            current.handle = FolderHandle::openIn (parent.handle.get(), name.c_str());
            (void) syncFolder (parent.handle.get());
        }

        if (current.handle.isOpen())
        {
            current.stop = Stop::none;
            continue;
        }

        // Looks at what blocked the open: nothing there, a link, a folder that would not open, or
        // some other kind of entry.
        const auto kind = lookAtEntry (parent.handle.get(), name.c_str()).kind;
        current.stop = kind == Entry::Kind::nothing ? Stop::missing
                     : kind == Entry::Kind::link    ? Stop::link
                     : kind == Entry::Kind::folder  ? Stop::failed
                                                    : Stop::notAFolder;
        current.stoppedAt = *it;
    }

    return nodes[(size_t) node].handle.get();
}

juce::String FolderTree::path (int node) const
{
    juce::StringArray parts;

    // Stops before the root, whose name is empty and is replaced by `shownRoot`.
    for (int at = node; at > 0; at = nodes[(size_t) at].parent)
        parts.insert (0, nodes[(size_t) at].name);

    return parts.isEmpty() ? shownRoot : shownRoot + "/" + parts.joinIntoString ("/");
}

juce::String FolderTree::stoppedPath (int node) const
{
    return path (nodes[(size_t) node].stoppedAt >= 0 ? nodes[(size_t) node].stoppedAt : node);
}

bool FolderTree::syncReached() const
{
    bool onDisk = true;

    for (const auto& node : nodes)
        if (node.handle.isOpen())
            onDisk = syncFolder (node.handle.get()) && onDisk;

    return onDisk;
}

//==============================================================================
bool isRemovedFolder (int handle)
{
    // A folder that was removed while held open keeps a link count of 0.
    return handle >= 0 && lookAtOpen (handle).info.st_nlink == 0;
}

bool removeWholeEntry (int folder, const char* name, int maxDepth)
{
    if (::unlinkat (folder, name, 0) == 0 || errno == ENOENT)
        return true;

    // Unlinking a folder fails with `EISDIR` or `EPERM`, depending on the system, and only those
    // errors lead on to the walk below.
    if (errno != EISDIR && errno != EPERM)
        return false;

    struct Level
    {
        FolderHandle handle;
        std::string name;
        std::vector<std::string> folders;   // still to go into
    };

    std::vector<Level> levels;

    auto enter = [&levels] (int parent, const std::string& child)
    {
        Level level { FolderHandle::openIn (parent, child.c_str()), child, {} };

        for (const auto& inside : listNames (level.handle.get()))
            if (::unlinkat (level.handle.get(), inside.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM))
                level.folders.push_back (inside);

        levels.push_back (std::move (level));
    };

    enter (folder, name);

    while (! levels.empty())
    {
        auto& top = levels.back();

        // Goes down only while fewer than `maxDepth` levels are open. With `maxDepth` 1, only the
        // entries directly inside are unlinked, so removing a folder that holds subfolders fails
        // and the result is false.
        if (! top.folders.empty() && top.handle.isOpen() && levels.size() < (size_t) maxDepth)
        {
            const auto next = top.folders.back();
            top.folders.pop_back();
            enter (top.handle.get(), next);
            continue;
        }

        const auto done = top.name;
        levels.pop_back();
        (void) ::unlinkat (levels.empty() ? folder : levels.back().handle.get(), done.c_str(), AT_REMOVEDIR);
    }

    // Success is judged by what is at the name afterwards, since the removals inside the loop
    // ignore their errors.
    return lookAtEntry (folder, name).kind == Entry::Kind::nothing;
}

} // namespace dunmoor
