#pragma once

#include "../model/StemTemplate.h"

#include <vector>

namespace dunmoor
{

/** The user's own stem templates, kept in "StemTemplates.json". At most maxTemplates, sorted by
    name ignoring case; names are unique ignoring case.

    Another window (or program) may write the same file, so every change reads the file again,
    is made by name on what the file holds then, and is written back at once. What the reader passes over
    (entries without a name or keywords, entries past maxTemplates, fields it does not know) is
    written back exactly as it was read. Message thread only. */
class TemplateStore
{
public:
    static constexpr int maxTemplates = 500;
    static constexpr int maxListEntries = 2000;   // keywords, and exclusions, per template

    /** "StemTemplates.json" in the user's configuration folder (getUserConfigFolder). */
    static juce::File getDefaultFile();

    /** Keeps the file and loads it. */
    explicit TemplateStore (const juce::File& file);

    /** Replaces the list with the file's templates, read whole (readWholeFile), never blocking
        on a pipe or reading a device without end. A missing file gives an empty list; a file
        that holds no readable template list, or something that is no file, gives an empty list
        with hasLoadFailed() set. */
    void load();

    /** Reads the file again, stores the template under the "User" group, replacing one of the
        same name (ignoring case; fields this version does not know are kept), then writes the
        file. Refuses a blank name, a template without a non-blank keyword and a new template
        beyond maxTemplates. A refusal changes nothing on disk; when only the write fails, the
        list keeps the change until the next change reads the file again.

        A file that could not be read is never written over: the change is refused, naming the
        file, while it still cannot be read. */
    [[nodiscard]] bool addOrReplace (StemTemplate newTemplate, juce::String& error);

    /** Reads the file again and removes the template of exactly that name (letter case counts),
        then writes the file; true without writing when no template has that name. */
    [[nodiscard]] bool remove (const juce::String& displayName, juce::String& error);

    const juce::File& getFile() const noexcept { return file; }
    const std::vector<StemTemplate>& getTemplates() const noexcept { return templates; }
    bool hasLoadFailed() const noexcept { return loadFailed; }

    /** When the last load found something other than a file at its place (a folder, a pipe, a
        device, itself or where its links lead), a sentence naming it; empty otherwise. */
    const juce::String& getNotAFileReason() const noexcept { return notAFileReason; }

private:
    /** Reads the file again; true, with the user's message, when it exists but cannot be read. */
    bool refuseUnreadableFile (juce::String& error);

    /** Writes the list, and what the reader passed over, atomically. */
    [[nodiscard]] bool save (juce::String& error);

    juce::File file;
    std::vector<StemTemplate> templates;
    std::vector<juce::var> storedEntries;   // per template, the object written for it: as read, or as made by a change
    std::vector<juce::var> passedOver;      // entries of the file that are no template of this version, as read
    juce::var storedRoot;                   // the file's root object as read: its other keys are written back
    bool loadFailed = false;
    juce::String notAFileReason;
};

} // namespace dunmoor
