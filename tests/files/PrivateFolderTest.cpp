/*
 * Checks getPrivateFolder, which gives a folder under a parent, named from a prefix and the user's
 * id. The helpers rebuild that path and read its permission bits with lstat, which looks at the
 * path itself and never at where a link leads. The caller's own folder is made or reused, with
 * access for its owner alone. A link, a plain file or another user's folder at that path must
 * instead give an empty File and an error text.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "TestFolder.h"
#include "core/files/PrivateFolder.h"

namespace dunmoor
{
namespace
{
    // Masking with 0777 keeps only the nine permission bits, so the result compares with 0700
    // without the file-type bits that st_mode also holds.
    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        EXPECT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &info), 0);
        return info.st_mode & 0777;
    }

    // The name is the prefix, a hyphen and the numeric user id: "Report-1000" for user 1000.
    juce::File expectedFolder (const testing::TemporaryFolder& temp)
    {
        return temp.file ("Report-" + juce::String ((juce::int64) ::getuid()));
    }
} // namespace

TEST (PrivateFolder, IsMadeForTheOwnerAloneAndReusedWithItsAccessNarrowed)
{
    testing::TemporaryFolder temp;
    juce::String error;

    const auto folder = getPrivateFolder (temp.folder, "Report", error);
    ASSERT_EQ (folder, expectedFolder (temp)) << error;
    EXPECT_TRUE (folder.isDirectory());
    // 0700 gives the owner read, write and search, and gives group and others nothing.
    EXPECT_EQ (modeOf (folder), (mode_t) 0700);

    // Our own folder left open to others is used, but closed first.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    // The same File coming back shows that the opened-up folder is reused, not refused; the next
    // line shows it was closed again.
    EXPECT_EQ (getPrivateFolder (temp.folder, "Report", error), folder) << error;
    EXPECT_EQ (modeOf (folder), (mode_t) 0700);
}

// Another user who makes the folder or a link first must not get what the program writes.
TEST (PrivateFolder, ALinkOrAFileInItsPlaceIsRefused)
{
    testing::TemporaryFolder temp;
    const auto target = expectedFolder (temp);
    juce::String error;

    const auto elsewhere = temp.file ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // The link leads to a real folder, yet the call must still return an empty File. The link is
    // removed afterwards so that the plain-file case can use the same path.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (getPrivateFolder (temp.folder, "Report", error), juce::File());
    EXPECT_TRUE (error.contains ("not a folder of its own")) << error;
    ASSERT_EQ (::unlink (target.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (target.replaceWithText ("x"));
    EXPECT_EQ (getPrivateFolder (temp.folder, "Report", error), juce::File());
    ASSERT_TRUE (target.deleteFile());
}

TEST (PrivateFolder, AFolderOfAnotherUserInItsPlaceIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "Only root can hand a folder to another user, so the case can't be set up as this user.";

    testing::TemporaryFolder temp;
    const auto target = expectedFolder (temp);
    juce::String error;

    ASSERT_TRUE (target.createDirectory());
    // Run as root, this hands the folder to ids other than the caller's, so it is a folder that
    // belongs to another user.
    ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), 54321, 54321), 0);
    EXPECT_EQ (getPrivateFolder (temp.folder, "Report", error), juce::File());
    EXPECT_TRUE (error.contains ("another user")) << error;
}

} // namespace dunmoor
