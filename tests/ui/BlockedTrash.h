#pragma once

#include <gtest/gtest.h>

#include "core/files/DesktopTrash.h"

namespace dunmoor::testing
{

/** A file where the desktop's trash folder should be, for its lifetime: nothing can be moved to
    the trash. Whatever earlier tests put there waits aside and comes back however the test ends. */
struct BlockedTrash
{
    BlockedTrash()
    {
        EXPECT_TRUE (! root.exists() || root.moveFileTo (aside));
        EXPECT_TRUE (root.replaceWithText ("not a folder"));
    }

    ~BlockedTrash()
    {
        EXPECT_TRUE (root.deleteFile());
        EXPECT_TRUE (! aside.exists() || aside.moveFileTo (root));
    }

    juce::File root = DesktopTrash::getDefaultRoot();
    juce::File aside = root.getSiblingFile ("Trash-aside-" + juce::Uuid().toString());
};

} // namespace dunmoor::testing
