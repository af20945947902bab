/*
 * Saves a session to a versioned JSON project document and reads it back. Writing builds one
 * DynamicObject tree from the session's preset, cues and tracks. Reading checks, in this order,
 * the format name, the schema version and the preset, and stops with an error at the first that
 * fails. It then reads the output folder, the flags and the three lists, with problems in single
 * entries kept as warnings. Warnings gathered locally are merged after the preset's own, and ok is
 * set only in finish, once the lists are read or a list proves too long.
 */
#include "ProjectFile.h"

#include <cmath>

#include "core/files/FolderListing.h"
#include "core/files/JsonText.h"
#include "core/files/PathRules.h"
#include "core/preset/PresetJson.h"
#include "core/preset/PresetReader.h"
#include "core/session/Session.h"

namespace dunmoor
{

namespace
{
    // Compared exactly on reading; any other format text is refused as not a project.
    const char* const formatName = "brackenfold.project";
    // Reading refuses a larger version and also a version of zero or none.
    constexpr int currentProjectSchemaVersion = 1;

    const char* const notAProject = "That file is not a Brackenfold project.";

    // For example entryPath ("cues", 3) gives "project.cues[3]", the path that warnings about that
    // entry start with.
    juce::String entryPath (const char* list, int index)
    {
        return juce::String ("project.") + list + "[" + juce::String (index) + "]";
    }

    /** The key's value, or nullptr when the object does not hold it. */
    const juce::var* findKey (const juce::var& object, const juce::String& key)
    {
        if (auto* o = object.getDynamicObject())
            return o->getProperties().getVarPointer (juce::Identifier (key));

        return nullptr;
    }

    // A present value that is not a boolean gets a warning and then the missing default, because
    // getBoolProperty accepts booleans only; for example "included": "yes" warns and gives true.
    bool readFlag (juce::StringArray& warnings, const juce::var& object, const juce::String& key, const juce::String& path, bool missing)
    {
        const auto* value = findKey (object, key);

        if (value != nullptr && ! value->isBool())
            warnings.add (path + "." + key + " must be true or false.");

        return getBoolProperty (object, key, missing);
    }

    /** The list under the key when it is an array; a warning for another type; nullptr when the
        key is missing or null. */
    const juce::Array<juce::var>* findList (juce::StringArray& warnings, const juce::var& root, const juce::String& key)
    {
        const auto* value = findKey (root, key);

        // A JSON null counts as no list at all and adds no warning.
        if (value == nullptr || value->isVoid())
            return nullptr;

        if (const auto* list = value->getArray())
            return list;

        warnings.add ("project." + key + " must be an array.");
        return nullptr;
    }

    // An entry that is not an object still yields a cue with default values, so the cues list
    // keeps one element per entry.
    ProjectCue readCue (juce::StringArray& warnings, const juce::var& entry, const juce::String& path)
    {
        ProjectCue cue;

        if (! isJsonObject (entry))
        {
            warnings.add (path + " must be an object.");
            return cue;
        }

        cue.folder = readJsonString (warnings, entry, "folder", path, {});
        cue.name = readJsonString (warnings, entry, "name", path, {});
        cue.included = readFlag (warnings, entry, "included", path, true);

        if (const auto* trim = findKey (entry, "trimStartSeconds"))
        {
            if (trim->isInt() || trim->isInt64() || trim->isDouble())
            {
                const auto seconds = (double) *trim;
                // Negative, NaN and infinite values become 0, keeping the never-negative trim; for
                // example -2 gives 0.
                cue.trimStartSeconds = std::isfinite (seconds) && seconds > 0.0 ? seconds : 0.0;
            }
            else
            {
                warnings.add (path + ".trimStartSeconds must be a number.");
            }
        }

        if (findKey (entry, "relativeName") != nullptr)
        {
            // hasRelativeName is set only when readJsonString added no warning, so a relativeName
            // of the wrong type counts as absent.
            const auto warningsBefore = warnings.size();
            cue.relativeName = readJsonString (warnings, entry, "relativeName", path, {});
            cue.hasRelativeName = warnings.size() == warningsBefore;
        }

        if (const auto* overrides = findKey (entry, "submixOverrides"))
        {
            if (auto* object = overrides->getDynamicObject())
            {
                for (const auto& property : object->getProperties())
                {
                    // Not read with the length limit of a single text: the list of a schema's
                    // 256 stem ids is longer than that.
                    if (! property.value.isString())
                    {
                        warnings.add (path + ".submixOverrides." + property.name.toString() + " must be a string.");
                        continue;
                    }

                    juce::StringArray members;

                    // Members are the value's lines; blank lines are dropped and other lines kept
                    // untrimmed, so "a\n\nb" gives [a, b]. An empty string still stores an
                    // override with no members.
                    for (const auto& line : juce::StringArray::fromTokens (property.value.toString(), "\n", {}))
                        if (line.trim().isNotEmpty())
                            members.add (line);

                    cue.mixOverrides[property.name.toString()] = members;
                }
            }
            else
            {
                warnings.add (path + ".submixOverrides must be an object.");
            }
        }

        return cue;
    }

    ProjectTrack readTrack (juce::StringArray& warnings, const juce::var& entry, const juce::String& path)
    {
        ProjectTrack track;

        if (! isJsonObject (entry))
        {
            warnings.add (path + " must be an object.");
            return track;
        }

        track.path = readJsonString (warnings, entry, "path", path, {});

        // A cleared path makes the caller drop the whole track.
        if (! isWellFormedText (track.path))
        {
            warnings.add (path + ".path is not valid UTF-8 text; the track was left out.");
            track.path.clear();
        }
        track.stemId = readJsonString (warnings, entry, "stemId", path, {});
        track.source = readJsonEnum (warnings, entry, "source", path, AssignmentSource::none, assignmentSourceFromString);
        track.locked = readFlag (warnings, entry, "locked", path, false);
        return track;
    }

    ProjectDocument readDocument (const juce::String& text)
    {
        ProjectDocument document;
        auto& errors = document.messages.errors;
        juce::StringArray warnings;

        juce::var root;

        // A text that does not parse and a JSON value that is not an object get the same error.
        if (parseJsonDocument (text, root).failed() || ! isJsonObject (root))
        {
            errors.add (notAProject);
            return document;
        }

        const auto* format = findKey (root, "format");

        if (format == nullptr || ! format->isString() || format->toString() != formatName)
        {
            errors.add (notAProject);
            return document;
        }

        // Read as a whole number; a missing or non-numeric version counts as 0.
        const auto* versionValue = findKey (root, "schemaVersion");
        // Only JSON numbers count; 1.9 truncates to 1, while 0.5 and a string "1" both give 0 and
        // are refused.
        const auto version = versionValue != nullptr && (versionValue->isInt() || versionValue->isInt64() || versionValue->isDouble())
                                 ? std::trunc ((double) *versionValue)
                                 : 0.0;

        // Written as a negation so that NaN, for which every comparison is false, is refused too.
        if (! (version > 0.0)) // NaN included
        {
            errors.add ("That project file does not say which version it is.");
            return document;
        }

        if (version > (double) currentProjectSchemaVersion)
        {
            errors.add ("That project was saved by a newer version of Brackenfold. Update to open it.");
            return document;
        }

        const auto* presetValue = findKey (root, "preset");

        if (presetValue == nullptr || ! isJsonObject (*presetValue))
        {
            errors.add ("That project has no preset in it.");
            return document;
        }

        // The preset is turned back into JSON text, on one line with at most 15 decimal places, so
        // that readPreset reads it as it reads a preset file.
        auto presetRead = readPreset (juce::JSON::toString (*presetValue, true, 15));

        // A preset that read completely but breaks a validation rule (two stems with one code,
        // say) is what the user had on screen when saving: the project opens with it and the
        // problems shown as warnings. The render and a library save still refuse it.
        if (presetRead.onlyValidationFailed)
            document.messages.warnings.addArray (presetRead.messages.errors);
        else
            errors.addArray (presetRead.messages.errors);

        // Preset warnings are kept in every case, whether or not the preset is used.
        document.messages.warnings.addArray (presetRead.messages.warnings);

        // Returns before finish, so ok is not set here and no lists are read.
        if (! presetRead.ok && ! presetRead.onlyValidationFailed)
            return document;

        // Also reached when only validation failed; those errors were moved to the warnings, so
        // the project can still end ok.
        document.preset = std::move (presetRead.preset);

        const auto outputFolder = readJsonString (warnings, root, "outputFolder", "project", {});

        // A path that is not well formed warns, a full path is restored, an empty text silently
        // gives no folder, and any other text warns.
        if (! isWellFormedText (outputFolder))
            warnings.add ("project.outputFolder is not valid UTF-8 text; no output folder was restored.");
        else if (isFullPathText (outputFolder))
            document.outputFolder = juce::File (outputFolder);
        else if (outputFolder.isNotEmpty())
            warnings.add ("project.outputFolder is not a full path; no output folder was restored.");

        document.recurseSubfolders = readFlag (warnings, root, "recurseSubfolders", "project", true);

        // Runs at every exit from here on; ok is true exactly when no error was added, because
        // validation problems of the preset are only warnings.
        const auto finish = [&document, &warnings]
        {
            document.messages.warnings.addArray (warnings);
            document.ok = document.messages.errors.isEmpty();
            return document;
        };

        if (const auto* folders = findList (warnings, root, "importedFolders"))
        {
            // Too many entries stop the read with an error; cues and tracks that come later are
            // not read.
            if (folders->size() > maxProjectEntries)
            {
                errors.add ("That project names more folders than Brackenfold will open.");
                return finish();
            }

            for (int i = 0; i < folders->size(); ++i)
            {
                const auto& entry = folders->getReference (i);

                if (! entry.isString())
                {
                    warnings.add (entryPath ("importedFolders", i) + " must be a string.");
                    continue;
                }

                const auto path = entry.toString();

                // Empty entries are skipped without a warning.
                if (path.isEmpty())
                    continue;

                // A well-formed path goes to importedFolders only when it is a full path to an
                // existing folder; any other well-formed path is kept as text in missingFolders.
                if (! isWellFormedText (path))
                    warnings.add (entryPath ("importedFolders", i) + " is not valid UTF-8 text.");
                else if (isFullPathText (path) && juce::File (path).isDirectory())
                    document.importedFolders.add (juce::File (path));
                else
                    document.missingFolders.add (path);
            }
        }

        if (const auto* cues = findList (warnings, root, "cues"))
        {
            if (cues->size() > maxProjectEntries)
            {
                errors.add ("That project names more cues than Brackenfold will open.");
                return finish();
            }

            document.cues.reserve ((size_t) cues->size());

            // Every entry is added, even an invalid one, as a cue with default values.
            for (int i = 0; i < cues->size(); ++i)
                document.cues.push_back (readCue (warnings, cues->getReference (i), entryPath ("cues", i)));
        }

        if (const auto* tracks = findList (warnings, root, "tracks"))
        {
            if (tracks->size() > maxProjectEntries)
            {
                errors.add ("That project names more tracks than Brackenfold will open.");
                return finish();
            }

            document.tracks.reserve ((size_t) tracks->size());

            for (int i = 0; i < tracks->size(); ++i)
            {
                auto track = readTrack (warnings, tracks->getReference (i), entryPath ("tracks", i));

                // Tracks whose path is missing, of the wrong type or not valid UTF-8 have an empty
                // path here and are left out.
                if (track.path.isNotEmpty())
                    document.tracks.push_back (std::move (track));
            }
        }

        // Only a warning: a project with nothing in it still opens.
        if (document.importedFolders.isEmpty() && document.tracks.empty())
            warnings.add ("That project has nothing in it.");

        return finish();
    }

    ProjectDocument outOfMemory()
    {
        ProjectDocument document;
        document.messages.errors.add ("There is not enough memory to read that project.");
        return document;
    }
} // namespace

//==============================================================================
bool getBoolProperty (const juce::var& value, const juce::String& key, bool defaultValue)
{
    // Only a real JSON boolean counts; a number such as 1 or a string falls back to defaultValue.
    const auto* property = findKey (value, key);
    return property != nullptr && property->isBool() ? (bool) *property : defaultValue;
}

juce::String writeProjectDocument (const Session& session, const juce::String& outputFolder, bool recurseSubfolders)
{
    auto* root = new juce::DynamicObject();
    // The var holds a reference to the root object; each child object is held by the var it is
    // stored in, so no object is deleted by hand.
    const juce::var document (root);

    root->setProperty ("format", formatName);
    root->setProperty ("schemaVersion", currentProjectSchemaVersion);
    // readDocument does not read this value back.
    root->setProperty ("savedUtc", juce::Time::getCurrentTime().toISO8601 (true));
    root->setProperty ("outputFolder", outputFolder);
    root->setProperty ("recurseSubfolders", recurseSubfolders);
    root->setProperty ("preset", writePresetDocument (session.getPreset()));

    juce::StringArray folderPaths;
    juce::Array<juce::var> cues;

    for (const auto& cue : session.getCuesWithTracks())
    {
        const auto folderPath = cue.folder.getFullPathName();
        // Paths are compared as exact strings, so one folder is listed once even when several cues
        // name it.
        folderPaths.addIfNotAlreadyThere (folderPath);

        auto* entry = new juce::DynamicObject();
        cues.add (juce::var (entry));
        entry->setProperty ("folder", folderPath);
        entry->setProperty ("name", cue.name);
        entry->setProperty ("included", cue.included);
        entry->setProperty ("trimStartSeconds", cue.trimStartSeconds);
        entry->setProperty ("relativeName", cue.relativeName);

        if (! cue.mixOverrides.empty())
        {
            auto* overrides = new juce::DynamicObject();
            entry->setProperty ("submixOverrides", juce::var (overrides));

            for (const auto& [mixId, members] : cue.mixOverrides) // ascending by id
                overrides->setProperty (mixId, members.joinIntoString ("\n"));
        }
    }

    // Folders whose paths differ only in letter case form one cue, but on a disk that tells
    // case apart they are two folders: the cue's folder alone would bring back only the tracks
    // of one of them when the project is reopened. A track's own folder is listed too, within
    // the limit the reader accepts.
    for (const auto& track : session.getTracks())
        if (folderPaths.size() < maxProjectEntries)
            folderPaths.addIfNotAlreadyThere (track.file.getParentDirectory().getFullPathName());

    juce::Array<juce::var> folders;

    for (const auto& path : folderPaths)
        folders.add (path);

    juce::Array<juce::var> tracks;
    // Reserves one slot per track, since every track gets exactly one entry.
    tracks.ensureStorageAllocated ((int) session.getTracks().size());

    for (const auto& track : session.getTracks())
    {
        auto* entry = new juce::DynamicObject();
        tracks.add (juce::var (entry));
        entry->setProperty ("path", track.file.getFullPathName());
        entry->setProperty ("stemId", track.stemId);
        entry->setProperty ("source", assignmentSourceToString (track.source));
        // Derived from the source, so a track is saved as locked exactly when its source is
        // AssignmentSource::locked.
        entry->setProperty ("locked", track.source == AssignmentSource::locked);
    }

    root->setProperty ("importedFolders", folders);
    root->setProperty ("cues", cues);
    root->setProperty ("tracks", tracks);

    return printJsonDocument (document);
}

ProjectDocument readProjectDocument (const juce::String& text)
{
    try
    {
        // Catches an allocation failure anywhere in parsing or reading and returns an error
        // document instead.
        return readDocument (text);
    }
    catch (const std::bad_alloc&)
    {
        return outOfMemory();
    }
}

ProjectDocument loadProjectFile (const juce::File& file)
{
    ProjectDocument document;

    if (! file.existsAsFile())
    {
        document.messages.errors.add ("There is no file at " + file.getFullPathName() + ".");
        return document;
    }

    // The size is checked before loadFileAsString reads the whole file into memory.
    if (file.getSize() > maxProjectFileBytes)
    {
        document.messages.errors.add ("That project file is far larger than any project should be.");
        return document;
    }

    try
    {
        return readDocument (file.loadFileAsString());
    }
    catch (const std::bad_alloc&)
    {
        return outOfMemory();
    }
}

} // namespace dunmoor
