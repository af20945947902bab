#pragma once

#include <juce_core/juce_core.h>

namespace dunmoor
{

/** Why readWholeFile gave no bytes. */
enum class WholeFileFailure
{
    none,
    missing,     // nothing at the path (a link that leads nowhere included)
    notAFile,    // a folder, a named pipe, a device or a socket, itself or at the end of its links
    tooLarge,    // more bytes than the reader's limit
    unreadable   // the system refused to open or read it
};

/** What readWholeFile read. */
struct WholeFileRead
{
    juce::MemoryBlock bytes;
    WholeFileFailure failure = WholeFileFailure::none;

    /** When it failed, a sentence naming the file and what it is: "/home/a/x.bkfp is a named
        pipe, not a file.", "There is no file at /home/a/x.bkfp." */
    juce::String error;

    bool ok() const noexcept { return failure == WholeFileFailure::none; }

    /** The bytes as text, the way the framework reads a text file: a UTF-16 byte-order mark
        decides UTF-16, a UTF-8 one is dropped, anything else is taken as UTF-8. */
    juce::String getText() const;
};

/** Empty when the file is a regular file once its links are followed; otherwise what is there
    instead, as a sentence about "it" ("It is a named pipe, not a file.", "It is a link that
    leads round in a circle, not a file.", "It is a link to x.wav, which does not exist.", "The
    file does not exist."). Judged by the name, for a message before the file is opened by
    other means; a reader of its own checks the open handle (readWholeFile). */
juce::String describeWhatIsNotAFile (const juce::File& file);

/**
    Reads a file whole when it is a regular file once its links are followed, and holds at
    most maxBytes. The check is made on the open handle, not the name: the file is opened
    without waiting (a named pipe with no writer would otherwise block the open for ever),
    examined, and only a regular file is read. The limit counts the bytes actually read, not
    the size the file reports: a device such as /dev/zero reports none and never ends.
*/
[[nodiscard]] WholeFileRead readWholeFile (const juce::File& file, juce::int64 maxBytes);

} // namespace dunmoor
