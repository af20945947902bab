/*
 * Reads a settings file into name/value pairs and keeps a property set saved back to that file.
 * Static read treats a missing file as ok and empty, and gives a problem sentence for an
 * unreadable file or a document that is not a PROPERTIES element. An instance marks itself dirty
 * on each change and saves by timer, at once, or on saveIfNeeded and destruction, depending on its
 * delay. Each save writes every value.
 */
#include "SettingsFile.h"

#include "core/files/AtomicFileWriter.h"
#include "core/files/WholeFileReader.h"
#include "core/files/XmlTextGate.h"

namespace dunmoor::ui
{

namespace
{
    const char* const fileTag = "PROPERTIES";
    const char* const valueTag = "VALUE";
    const char* const nameAttribute = "name";
    const char* const valueAttribute = "val";
} // namespace

SettingsFile::Contents SettingsFile::read (const juce::File& file)
{
    Contents contents;
    const auto whole = readWholeFile (file, maxFileBytes);

    if (whole.failure == WholeFileFailure::missing)
    {
        contents.ok = true;
        return contents;
    }

    if (! whole.ok())
    {
        contents.problem = whole.error;
        return contents;
    }

    juce::String problem;
    const auto xml = parseGatedXml (whole.bytes.getData(), whole.bytes.getSize(), problem);

    if (xml == nullptr)
    {
        contents.problem = "It " + problem + ".";
        return contents;
    }

    if (! xml->hasTagName (fileTag))
    {
        contents.problem = "It holds no settings.";
        return contents;
    }

    // Earlier versions stored a value that was itself XML as the element's content.
    for (const auto* e : xml->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);

        // Elements without a name are skipped, and a later element with the same name replaces the
        // earlier value through set.
        if (name.isNotEmpty())
            contents.values.set (name, e->getFirstChildElement() != nullptr
                                           ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                           : e->getStringAttribute (valueAttribute));
    }

    contents.ok = true;
    return contents;
}

SettingsFile::SettingsFile (const juce::File& fileToUse, const juce::StringPairArray& values, int millisecondsBeforeSaving)
    : juce::PropertySet (false)
    , file (fileToUse)
    , delayMs (millisecondsBeforeSaving)
{
    // The values go straight into the underlying array rather than through setValue, so
    // propertyChanged never fires and nothing counts as unsaved yet.
    getAllProperties().addArray (values);
}

SettingsFile::~SettingsFile()
{
    juce::ignoreUnused (saveIfNeeded());
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    // Stopping the timer drops any delayed save, since this one writes everything anyway.
    stopTimer();

    juce::XmlElement document (fileTag);
    const auto& values = getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = document.createNewChildElement (valueTag);
        // The framework's writer keeps a control character (a file's name may hold one) as a
        // character reference, which the reader takes back exactly.
        e->setAttribute (nameAttribute, values.getAllKeys()[i]);
        e->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    // On failure needsWriting stays true and saveError keeps the reason, so a later saveIfNeeded
    // tries again.
    if (! writeTextFileAtomically (file, document.toString(), saveError, LineEndings::keepCrLf))
        return false;

    saveError.clear();
    needsWriting = false;
    return true;
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;

    // A negative delay saves neither by timer nor at once; the value is written only by
    // saveIfNeeded, save or the destructor.
    if (delayMs > 0)
        startTimer (delayMs);
    else if (delayMs == 0)
        juce::ignoreUnused (saveIfNeeded());
}

void SettingsFile::timerCallback()
{
    juce::ignoreUnused (saveIfNeeded());
}

} // namespace dunmoor::ui
