#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

#include "core/files/FileSystem.h"

namespace dunmoor
{

/**
    Folders below a root, each reached part by part without following a link, each opened once:
    the set-aside folders inside a staging folder, and the folders a list of an earlier version
    names below the output folder. A folder moved or replaced meanwhile takes nothing outside the
    root with it.
*/
class FolderTree
{
public:
    enum class Stop
    {
        none,
        missing,
        link,
        notAFolder,
        failed
    };

    FolderTree (FolderHandle root, const juce::String& shownRoot);

    /** Sets the root's handle (closed: nothing below it can be reached). */
    void setRoot (FolderHandle root);

    /** The node of the first count parts, added where it is new. */
    int add (const juce::StringArray& parts, int count);

    /** The node's folder open, or -1 when it can't be reached (stopOf and stoppedPath say why and
        where). Missing folders are made when create is set. */
    int reach (int node, bool create);

    Stop stopOf (int node) const { return nodes[(size_t) node].stop; }

    /** The node's path, as a text to show. */
    juce::String path (int node) const;

    /** Where the node's folder could not be reached, as a text to show. */
    juce::String stoppedPath (int node) const;

    /** Syncs every folder reached, once: false when the disk failed to take one. */
    bool syncReached() const;

private:
    struct Node
    {
        int parent = -1;
        juce::String name;
        std::map<juce::String, int> children;
        FolderHandle handle;
        bool tried = false;
        Stop stop = Stop::none;
        int stoppedAt = -1;     // the node whose folder could not be reached
    };

    bool isReached (int node, bool create) const;

    juce::String shownRoot;
    std::vector<Node> nodes;
};

/** True when the folder behind the handle was removed (it stays open, holding nothing). */
bool isRemovedFolder (int handle);

/** Removes what is at the name in the folder, a folder with all in it down to maxDepth levels,
    never following a link: true when it is gone. The folders on the way stay open, so that a
    folder moved meanwhile takes nothing outside it with it. */
bool removeWholeEntry (int folder, const char* name, int maxDepth);

} // namespace dunmoor
