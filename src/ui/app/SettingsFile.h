#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace dunmoor::ui
{

/**
    The settings file: the framework's properties file in its XML form, saved through the
    program's atomic writer rather than the framework's own save, which puts a new file of mode
    0644 at the path whatever was there. So a link at the path keeps pointing at the file it
    names, which is the one rewritten; the file keeps its permissions and group; and a file made
    read-only is left as it is (getSaveError says so).

    save and saveIfNeeded hide the framework's functions of those names: call them through this
    type. The framework's own saving is switched off (its timer and its destructor write
    nothing); a change is saved after the options' millisecondsBeforeSaving by a timer of this
    class (at once for 0, never by itself below 0), and unsaved changes are saved when it goes.
    Message thread only.
*/
class SettingsFile : public juce::PropertiesFile
{
public:
    SettingsFile (const juce::File& fileToUse, const Options& optionsToUse);
    ~SettingsFile() override;

    /** Writes every value now. False, with the reason in getSaveError, when saving is switched
        off in the options or the file could not be written. */
    bool save();

    /** save when something changed since the last save; true when nothing had to be written. */
    bool saveIfNeeded();

    /** Why the last save failed; empty after a save that worked. */
    const juce::String& getSaveError() const noexcept { return saveError; }

protected:
    void propertyChanged() override;

private:
    struct DelayedSave : juce::Timer
    {
        explicit DelayedSave (SettingsFile& owner) : settings (owner) {}

        void timerCallback() override
        {
            stopTimer();
            juce::ignoreUnused (settings.saveIfNeeded());
        }

        SettingsFile& settings;
    };

    const int saveDelayMs;
    const bool savingSwitchedOff;
    DelayedSave delayedSave { *this };
    juce::String saveError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

} // namespace dunmoor::ui
