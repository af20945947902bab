#include "SettingsFile.h"

#include "core/files/AtomicFileWriter.h"

namespace dunmoor::ui
{

namespace
{
    // The framework's own saving is switched off; this class saves instead.
    juce::PropertiesFile::Options withoutOwnSaving (juce::PropertiesFile::Options options)
    {
        options.doNotSave = true;
        options.millisecondsBeforeSaving = -1;
        return options;
    }
} // namespace

SettingsFile::SettingsFile (const juce::File& fileToUse, const Options& optionsToUse)
    : juce::PropertiesFile (fileToUse, withoutOwnSaving (optionsToUse))
    , saveDelayMs (optionsToUse.millisecondsBeforeSaving)
    , savingSwitchedOff (optionsToUse.doNotSave)
{
    jassert (optionsToUse.storageFormat == storeAsXML);
}

SettingsFile::~SettingsFile()
{
    delayedSave.stopTimer();
    juce::ignoreUnused (saveIfNeeded());
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock held (getLock());
    return ! needsToBeSaved() || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock held (getLock());
    delayedSave.stopTimer();

    if (savingSwitchedOff || getFile() == juce::File())
    {
        saveError = "Saving the settings is switched off.";
        return false;
    }

    // The framework's own layout, so that it reads the file as ever. Every value is kept as an
    // attribute: the framework also reads those back exactly, while a value it took for XML
    // would come back reformatted.
    juce::XmlElement document ("PROPERTIES");
    const auto& values = getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", values.getAllKeys()[i]);
        entry->setAttribute ("val", values.getAllValues()[i]);
    }

    if (! writeTextFileAtomically (getFile(), document.toString(), saveError, LineEndings::keepCrLf))
        return false;

    setNeedsToBeSaved (false);
    return true;
}

void SettingsFile::propertyChanged()
{
    // Sends the change message and marks the file as needing a save; its own timer is off.
    juce::PropertiesFile::propertyChanged();

    if (saveDelayMs > 0)
        delayedSave.startTimer (saveDelayMs);
    else if (saveDelayMs == 0)
        juce::ignoreUnused (saveIfNeeded());
}

} // namespace dunmoor::ui
