#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <sys/stat.h>

#include "TestFolder.h"
#include "core/files/DamagedCopy.h"
#include "core/files/FileSystem.h"

using namespace dunmoor;
using namespace dunmoor::testing;

namespace
{
    bool isLinkAt (const juce::File& place)
    {
        struct stat info {};
        return ::lstat (place.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    }
} // namespace

// The set-aside went through the framework's move, which removes what is at the copy's name
// (an empty folder included) and then renames over whatever is there by then. Only an older copy
// goes now: a folder there stays, and with it the file at its place; a link goes as the link.
TEST (DamagedCopy, ReplacesAnOlderCopyAndNothingElse)
{
    struct Case
    {
        const char* what;
        std::function<void (const TemporaryFolder&, const juce::File& copy)> putAtCopy;
        int result;
    };

    const Case cases[] = {
        { "nothing", [] (const TemporaryFolder&, const juce::File&) {}, 0 },
        { "an older copy", [] (const TemporaryFolder&, const juce::File& copy) { ASSERT_TRUE (copy.replaceWithText ("older")); }, 0 },
        { "a link to a file of the user's",
          [] (const TemporaryFolder& temp, const juce::File& copy) { ASSERT_TRUE (juce::File::createSymbolicLink (copy, temp.file ("mine/notes.txt").getFullPathName(), false)); },
          0 },
        { "a link to a folder of the user's",
          [] (const TemporaryFolder& temp, const juce::File& copy) { ASSERT_TRUE (juce::File::createSymbolicLink (copy, temp.file ("mine").getFullPathName(), false)); },
          0 },
        { "a link to nothing", [] (const TemporaryFolder& temp, const juce::File& copy) { ASSERT_TRUE (juce::File::createSymbolicLink (copy, temp.file ("gone").getFullPathName(), false)); }, 0 },
        { "an empty folder", [] (const TemporaryFolder&, const juce::File& copy) { ASSERT_TRUE (copy.createDirectory().wasOk()); }, EEXIST },
        { "a folder with a file", [] (const TemporaryFolder&, const juce::File& copy) { ASSERT_TRUE (copy.getChildFile ("kept").create().wasOk()); }, EEXIST },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryFolder temp;
        ASSERT_TRUE (temp.file ("mine").createDirectory().wasOk());
        const auto mine = temp.make ("mine/notes.txt", "the user's");
        const auto file = temp.make ("Brackenfold.settings", "<PROPERTIES>");
        const auto copy = getDamagedCopyOf (file);
        EXPECT_EQ (copy, temp.file ("Brackenfold.settings.damaged"));
        c.putAtCopy (temp, copy);

        EXPECT_EQ (setAsideAsDamaged (file), c.result);
        EXPECT_EQ (mine.loadFileAsString(), "the user's");
        EXPECT_EQ (TemporaryFolder::listing (temp.file ("mine")), juce::StringArray ("notes.txt"));

        if (c.result == 0)
        {
            EXPECT_FALSE (file.exists() || isLinkAt (file));
            EXPECT_TRUE (copy.existsAsFile() && ! isLinkAt (copy));
            EXPECT_EQ (copy.loadFileAsString(), "<PROPERTIES>");
        }
        else
        {
            EXPECT_EQ (file.loadFileAsString(), "<PROPERTIES>");
            EXPECT_TRUE (copy.isDirectory());
        }
    }
}

// What is set aside is the entry itself: a link moves as the link, and what it names stays.
TEST (DamagedCopy, SetsALinkAsideAsTheLink)
{
    TemporaryFolder temp;
    const auto mine = temp.make ("notes.txt", "the user's");
    const auto file = temp.file ("StemTemplates.json");
    ASSERT_TRUE (juce::File::createSymbolicLink (file, mine.getFullPathName(), false));
    ASSERT_TRUE (getDamagedCopyOf (file).replaceWithText ("older"));

    EXPECT_EQ (setAsideAsDamaged (file), 0);
    EXPECT_TRUE (isLinkAt (getDamagedCopyOf (file)));
    EXPECT_EQ (getDamagedCopyOf (file).getLinkedTarget(), mine);
    EXPECT_EQ (mine.loadFileAsString(), "the user's");
    EXPECT_EQ (TemporaryFolder::listing (temp.folder), juce::StringArray ("StemTemplates.json.damaged", "notes.txt"));
}

// The older copy goes only as the entry looked at, and the move never replaces: a damaged copy
// that another start of the program (or the user) puts at the copy's name between the look and
// the move stays, on every kind of disk the move meets, and so does the file at its place.
TEST (DamagedCopy, ACopyPutThereMeanwhileStays)
{
    struct Disk
    {
        const char* what;
        int noReplaceRename, secondName;
        bool overTheReservation;    // put there over the reservation of the name, before the rename
    };

    const Disk disks[] = {
        { "a disk that renames to a free name", 0, 0, false },
        { "one that moves by a second name", EINVAL, 0, false },
        { "one that moves over a reservation", EINVAL, EPERM, false },
        { "one that moves over a reservation, put there over it", EINVAL, EPERM, true },
    };

    for (const auto& disk : disks)
    {
        for (const bool olderCopy : { false, true })
        {
            SCOPED_TRACE (juce::String (disk.what) + (olderCopy ? ", an older copy there" : ", nothing there"));
            TemporaryFolder temp;
            const auto file = temp.make ("Brackenfold.settings", "<PROPERTIES>");
            const auto copy = getDamagedCopyOf (file);
            ASSERT_TRUE (! olderCopy || copy.replaceWithText ("older"));

            int saves = 0;
            const auto save = [&]
            {
                if (saves++ == 0)
                {
                    EXPECT_TRUE (copy.replaceWithText ("put there meanwhile"));
                }
            };

            DiskForMoves moves;
            moves.noReplaceRename = disk.noReplaceRename;
            moves.secondName = disk.secondName;

            if (disk.overTheReservation)
                moves.afterReserving = [&] (int, const char*) { save(); };
            else
                moves.beforeMove = [&] (int, const char* to) { if (juce::String (to) == copy.getFileName()) save(); };

            setDiskForMoves (moves);
            const auto result = setAsideAsDamaged (file);
            setDiskForMoves ({});

            EXPECT_EQ (saves, 1);
            EXPECT_EQ (result, EEXIST);
            EXPECT_EQ (copy.loadFileAsString(), "put there meanwhile");
            EXPECT_EQ (file.loadFileAsString(), "<PROPERTIES>");
            EXPECT_EQ (TemporaryFolder::listing (temp.folder), juce::StringArray ("Brackenfold.settings", "Brackenfold.settings.damaged"));
        }
    }

    // Put there after the older copy was found and before it goes: the removal by name took it
    // too. The older copy goes only while it is still the entry looked at.
    TemporaryFolder temp;
    const auto file = temp.make ("Brackenfold.settings", "<PROPERTIES>");
    const auto copy = getDamagedCopyOf (file);
    ASSERT_TRUE (copy.replaceWithText ("older"));
    int saves = 0;
    const auto saveAnother = [&] { ++saves; EXPECT_TRUE (copy.replaceWithText ("put there meanwhile")); };

    EXPECT_EQ (setAsideAsDamaged (file, saveAnother), EEXIST);
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (copy.loadFileAsString(), "put there meanwhile");
    EXPECT_EQ (file.loadFileAsString(), "<PROPERTIES>");
}
