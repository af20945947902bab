#pragma once

#include <memory>

#include <juce_core/juce_core.h>

namespace dunmoor
{

/** Writes a file through a hidden temporary file beside its target, and replaces the target
    in one step only once everything was written. A failed or abandoned write leaves the old
    target as it was (or absent) and no temporary file behind.

    A link at the target is followed (through a chain of at most 40 links) and the file it names
    is the one replaced, so the link stays and keeps pointing at the new content; a link that
    leads nowhere is refused. A file that is there keeps its permissions and, where the system
    allows it, its group; one whose owner may not write to it (no owner write bit; the mode
    decides, not who runs the program) is refused and left as it is. A file with several names
    (hard links) is replaced under the name written only: its other names keep the former
    content, since a replace in one step always makes a new file.

    Usage: construct, check hasTemporaryFile() (getError() says why not), write the whole
    content into getTemporaryFile() with your own stream, close the stream, then commit().
    One writer serves one target once; it is used by one thread at a time.
*/
class AtomicFileWriter
{
public:
    /** Checks the target and names the temporary file (".<name>_temp<hex><ext>" in the folder
        of the file replaced, creating the target's folder chain if needed). When a file is
        there, the temporary file is created at once, empty and readable by its owner only, so
        that no other user can read the new content before it has the file's own permissions;
        otherwise nothing else is created. */
    /** What a commit does with a file, link or anything else that is at the target. */
    enum class TargetThere
    {
        replaceIt,  // a file (or the file a link names) is replaced, as described above
        keepIt      // only a new file is written: anything at the target, even put there while
                    // the file was written, stays, and the write fails
    };

    explicit AtomicFileWriter (const juce::File& target, TargetThere whenThere = TargetThere::replaceIt);

    /** Deletes the temporary file unless it was committed. */
    ~AtomicFileWriter();

    AtomicFileWriter (const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator= (const AtomicFileWriter&) = delete;

    bool hasTemporaryFile() const noexcept { return temporaryFile != nullptr; }

    /** The file to write into, or the empty file when construction failed. */
    juce::File getTemporaryFile() const;

    /** Gives the temporary file the permissions (and group) of the file it replaces, then
        replaces that file with it. On failure sets the error and leaves the target untouched. */
    [[nodiscard]] bool commit();

    const juce::File& getTarget() const noexcept { return target; }

    /** The file replaced: the target, or the file a link there names. */
    const juce::File& getReplacedFile() const noexcept { return replaced; }
    const juce::String& getError() const noexcept { return error; }
    bool isCommitted() const noexcept { return committed; }

private:
    juce::File target;
    juce::File replaced; // the target, or the file a link there names
    std::unique_ptr<juce::TemporaryFile> temporaryFile;
    juce::String error;
    bool replaces = true;
    bool committed = false;
};

/** How writeTextFileAtomically treats carriage returns in the text. */
enum class LineEndings
{
    lf,         // every carriage return is dropped, so CR LF pairs are stored as LF
    keepCrLf    // the text's bytes are stored as given (the plain-text report wants CR LF)
};

/** Writes the text as UTF-8 without a byte-order mark through an AtomicFileWriter.
    On success clears error; on failure returns false with the reason in error, and the
    target keeps its old content (or stays absent). */
[[nodiscard]] bool writeTextFileAtomically (const juce::File& target,
                                            const juce::String& text,
                                            juce::String& error,
                                            LineEndings lineEndings = LineEndings::lf);

} // namespace dunmoor
