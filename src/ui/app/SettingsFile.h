#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace dunmoor::ui
{

/**
    The settings: named texts kept in one XML file in the framework's properties format
    (<PROPERTIES><VALUE name="..." val="..."/>...</PROPERTIES>), the format the framework's
    properties file reads and writes, so files of earlier versions read as they were.

    Unlike that class it never has the framework read the file by its name: read() takes the
    bytes through readWholeFile and hands them to the XML parser only through its gate, so a
    pipe, a device or a damaged text at the settings' place can neither freeze a start nor make
    the parser read past its memory. A change is saved after the delay given (at once for 0),
    or by saveIfNeeded; the destructor saves what is unsaved. Saves go through the program's
    atomic writer: a link at the path keeps pointing at the file it names, which is the one
    rewritten, the file keeps its permissions, and a read-only file is left as it is.
    Message thread only.
*/
class SettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    /** The largest settings file that is read. The program's own hold a few kilobytes. */
    static constexpr juce::int64 maxFileBytes = 4 << 20;

    /** What read found in a file. */
    struct Contents
    {
        bool ok = false;               // the file was read, or there is none
        juce::StringPairArray values { false }; // when ok; names told apart by case, as the store does
        juce::String problem;          // when not: sentences naming what is wrong with it
    };

    /** The values stored in the file; no file at all is ok, with none. */
    static Contents read (const juce::File& file);

    /** Holds the values given (nothing to save yet) and saves them to file from now on. */
    SettingsFile (const juce::File& file, const juce::StringPairArray& values, int millisecondsBeforeSaving);

    ~SettingsFile() override;

    /** Saves when a value changed since the last save; true when nothing needed it. */
    bool saveIfNeeded();

    /** Writes every value, replacing the file in one step. */
    bool save();

    bool needsToBeSaved() const;

    /** Why the last save failed (a read-only file is left as it is); empty after a save that worked. */
    const juce::String& getSaveError() const noexcept { return saveError; }

    const juce::File& getFile() const noexcept { return file; }

private:
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    const int delayMs;
    bool needsWriting = false;
    juce::String saveError;
};

} // namespace dunmoor::ui
