#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

#include "ui/UiTestSupport.h"

namespace dunmoor::testing
{

// The harness itself: posted messages arrive while a test pumps, and a painted component can be
// written as a snapshot.
TEST (UiHarness, PumpsPostedMessagesAndWritesSnapshots)
{
    bool arrived = false;
    juce::MessageManager::callAsync ([&arrived] { arrived = true; });
    EXPECT_TRUE (pumpUntil ([&] { return arrived; }));

    juce::Label label ({}, "Brackenfold");
    label.setSize (200, 40);
    const auto file = saveSnapshot (label, "harness");
    EXPECT_GT (file.getSize(), 0);
}

// A virtual display that resets closes a connection it has just taken, and Xlib's next write on
// it ended the test process with SIGPIPE, without a word. A write to a closed connection is an
// error the writer is told of.
TEST (UiHarness, AWriteToAClosedConnectionFailsWithoutEndingTheProcess)
{
    int ends[2] = { -1, -1 };
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ::close (ends[1]);

    const char byte = 0;
    errno = 0;
    EXPECT_EQ (::write (ends[0], &byte, 1), -1);
    EXPECT_EQ (errno, EPIPE);
    ::close (ends[0]);
}

} // namespace dunmoor::testing
