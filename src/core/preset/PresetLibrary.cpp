#include "PresetLibrary.h"

#include "../model/BuiltInPresets.h"
#include "core/files/ConfigFolder.h"
#include "core/files/FileStamp.h"
#include "core/files/FolderListing.h"
#include "core/files/PathRules.h"
#include "PresetJson.h"

#include <algorithm>
#include <set>

namespace dunmoor
{

namespace
{
    /** Only paths inside the preset folder and within the path length limit are written. */
    bool isWritablePresetPath (const juce::File& rootFolder, const juce::File& target, juce::String& error)
    {
        if (! isPathInsideFolder (rootFolder, target))
        {
            error = "Refusing to write a preset outside the preset folder.";
            return false;
        }

        if (! isPathLengthAcceptable (target))
        {
            error = "The preset path is too long.";
            return false;
        }

        return true;
    }

    const char* const presetFileSuffix = ".dunmoor.json";
    const char* const retiredBuiltInId = "builtin-dunmoor-default";

    bool sameFile (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().equalsIgnoreCase (b.getFullPathName());
    }

    juce::String safeBaseName (const juce::String& presetName)
    {
        return sanitiseFileName (presetName, "-", "preset", 80);
    }

    /** Every name in the folder, files and folders alike, for comparisons that ignore case.
        Names that are not valid UTF-8 are left out: no preset file name can clash with one. */
    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : listFolder (folder).entries)
            names.add (entry.file.getFileName());

        return names;
    }

    std::vector<Preset> builtInPresets()
    {
        return { makeEmptyPreset(), makeHybridOrchestraExamplePreset() };
    }

    /** Ids that start-up and "Restore defaults" treat as the program's own: a user preset
        holding one would be deleted there. */
    bool isReservedBuiltInId (const juce::String& id)
    {
        return id == builtInEmptyPresetId || id == builtInExamplePresetId || id == retiredBuiltInId;
    }

    /** The part of an id that names apart two presets whose names give one file name. */
    juce::String idDigits (const juce::String& id)
    {
        return id.retainCharacters ("0123456789abcdefABCDEF").substring (0, 8);
    }

    /** The built-in of that id (name and kind only), or nullptr. Built once: the example's
        schema is large, and scans are frequent. */
    const Preset* findBuiltIn (const juce::String& id)
    {
        static const auto presets = []
        {
            auto all = builtInPresets();

            for (auto& p : all)
                p.schema = {};

            return all;
        }();

        for (const auto& p : presets)
            if (p.id == id)
                return &p;

        return nullptr;
    }

    /** A dashed id of 32 hexadecimal digits made from the text, always the same for one text. */
    juce::String idFromText (const juce::String& text)
    {
        const auto hash = [&text] (juce::uint64 h)
        {
            for (auto* c = text.toRawUTF8(); *c != 0; ++c)
                h = (h ^ (juce::uint8) *c) * 1099511628211ull;

            return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16);
        };

        const auto digits = hash (14695981039346656037ull) + hash (0x84222325cbf29ce4ull);
        return digits.substring (0, 8) + "-" + digits.substring (8, 12) + "-" + digits.substring (12, 16) + "-"
             + digits.substring (16, 20) + "-" + digits.substring (20);
    }
} // namespace

juce::File PresetLibrary::getDefaultRootFolder()
{
    return getUserConfigFolder().getChildFile ("Presets");
}

PresetLibrary::PresetLibrary (const juce::File& root, DesktopTrash trashToUse)
    : rootFolder (root), trash (std::move (trashToUse))
{
    juce::ignoreUnused (getKindFolder (PresetKind::publisher).createDirectory(),
                        getKindFolder (PresetKind::project).createDirectory());
    rescan();
}

juce::File PresetLibrary::getKindFolder (PresetKind kind) const
{
    return rootFolder.getChildFile (kind == PresetKind::project ? "Project Presets" : "Publisher Presets");
}

bool PresetLibrary::isAtomicWriteLeftover (const juce::File& file)
{
    // The atomic writer's temporary is ".<name>_temp<hex digits><extension>", possibly with a
    // number after the hex digits when that name was taken.
    const auto name = file.getFileName();

    if (! name.startsWithChar ('.'))
        return false;

    const auto stem = file.getFileNameWithoutExtension();
    const auto marker = stem.lastIndexOf ("_temp");

    if (marker < 0)
        return false;

    const auto tail = stem.substring (marker + 5);
    return tail.isNotEmpty() && tail.containsOnly ("0123456789abcdefABCDEF_");
}

void PresetLibrary::rescan()
{
    entries.clear();
    unreadable.clear();
    notRead.clear();
    std::map<juce::String, ScannedFile> nowScanned;

    for (const auto kind : { PresetKind::publisher, PresetKind::project })
    {
        const auto folder = getKindFolder (kind);

        if (! folder.isDirectory())
            continue;

        // Listed by hand: the framework's wildcard is case-sensitive on Linux, and ".JSON" is as
        // much a preset file as ".json". A name that is not valid UTF-8 is no preset of ours and
        // is passed over.
        juce::Array<juce::File> files;

        for (const auto& entry : listFolder (folder).entries)
            if (! entry.isFolder)
                files.add (entry.file);

        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().compare (b.getFileName()) < 0; });

        PresetFilesNotRead left;
        left.folder = folder;

        for (const auto& file : files)
        {
            if (! file.getFileName().endsWithIgnoreCase (".json") || isAtomicWriteLeftover (file))
                continue;

            // Once the list is full the rest is only counted: the user is told what was left out.
            if ((int) entries.size() >= maxEntries)
            {
                if (left.count++ == 0)
                    left.firstFileName = file.getFileName();

                continue;
            }

            const auto path = file.getFullPathName();
            const auto stamp = fileStamp (file);
            auto known = scanned.find (path);
            ScannedFile result;

            // Reading every preset again on every scan costs as much as the files are large; an
            // unchanged file reads the same.
            if (known != scanned.end() && stamp.isNotEmpty() && known->second.stamp == stamp)
            {
                result = known->second;
            }
            else
            {
                const auto read = loadPresetFile (file);
                const auto& p = read.preset;
                result.stamp = stamp;
                result.ok = read.ok;

                if (read.ok)
                    result.entry = { p.id, p.name, p.schema.publisher, p.kind, p.isBuiltIn, p.modifiedUtcMs, file, {} };
                else
                    result.failure = { file, read.messages.toText(), read.onlyValidationFailed ? p.id : juce::String() };
            }

            if (result.ok)
                entries.push_back (result.entry);
            else
                unreadable.push_back (result.failure);

            nowScanned[path] = std::move (result);
        }

        if (left.count > 0)
            notRead.push_back (left);
    }

    scanned = std::move (nowScanned);
    giveSharedIdsTheirOwn();

    std::stable_sort (entries.begin(), entries.end(), [] (const PresetLibraryEntry& a, const PresetLibraryEntry& b)
                      {
                          if (a.kind != b.kind)
                              return a.kind == PresetKind::publisher;

                          const auto byName = a.name.compareIgnoreCase (b.name);

                          // Of two presets of one name, the one that keeps its id comes before a copy.
                          if (byName == 0)
                              return a.idInFile.isEmpty() && b.idInFile.isNotEmpty();

                          return byName < 0;
                      });
}

void PresetLibrary::forgetScan (const juce::File& file)
{
    scanned.erase (file.getFullPathName());
}

bool PresetLibrary::isAtItsOwnName (const juce::File& file, const juce::String& id, const juce::String& name, PresetKind kind,
                                    bool orNumbered) const
{
    if (file.getParentDirectory() != getKindFolder (kind))
        return false;

    // The names getFileFor gives, compared exactly: "Name", else "Name-<id digits>" or "Name-<id digits>-<n>".
    const auto base = safeBaseName (name);
    const auto fileName = file.getFileName();

    if (fileName == base + presetFileSuffix)
        return true;

    if (! orNumbered)
        return false;

    const auto withId = base + "-" + idDigits (id);

    if (! fileName.startsWith (withId) || ! fileName.endsWith (presetFileSuffix))
        return false;

    const auto count = fileName.substring (withId.length(), fileName.length() - juce::String (presetFileSuffix).length());
    return count.isEmpty() || (count.length() > 1 && count.startsWithChar ('-') && count.substring (1).containsOnly ("0123456789"));
}

void PresetLibrary::giveSharedIdsTheirOwn()
{
    // Each id with the entries that hold it, in the order of the scan (by folder, then file name).
    std::map<juce::String, std::vector<size_t>> holders;

    for (size_t i = 0; i < entries.size(); ++i)
        holders[entries[i].id].push_back (i);

    std::map<juce::String, std::pair<juce::String, juce::String>> nowGiven;
    std::set<juce::String> givenIds;

    const auto isTaken = [&holders, &givenIds] (const juce::String& id)
    {
        return holders.count (id) > 0 || givenIds.count (id) > 0;
    };

    const auto giveOwnId = [&] (PresetLibraryEntry& entry)
    {
        const auto path = entry.file.getFullPathName();
        const auto known = idsOfTheirOwn.find (path);
        juce::String ownId;

        if (known != idsOfTheirOwn.end() && known->second.first == entry.id && ! isTaken (known->second.second))
            ownId = known->second.second;

        // Made from the file's place, so that the settings and projects find it at the next start.
        for (int n = 0; ownId.isEmpty() || isTaken (ownId); ++n)
            ownId = idFromText (entry.id + "\n" + entry.file.getParentDirectory().getFileName() + "/" + entry.file.getFileName()
                                + (n > 0 ? "\n" + juce::String (n) : juce::String()));

        nowGiven[path] = { entry.id, ownId };
        givenIds.insert (ownId);
        entry.idInFile = entry.id;
        entry.id = ownId;
        entry.isBuiltIn = false;   // only the program's own file is a built-in
    };

    for (const auto& held : holders)
    {
        const auto& id = held.first;       // named, not bound: lambdas below capture it
        const auto& holding = held.second;

        // A file given an id of its own keeps it while it holds the same id: the page and the
        // settings know the preset by it.
        std::vector<size_t> open;

        for (const auto i : holding)
        {
            const auto known = idsOfTheirOwn.find (entries[i].file.getFullPathName());

            if (known != idsOfTheirOwn.end() && known->second.first == id)
                giveOwnId (entries[i]);
            else
                open.push_back (i);
        }

        // A built-in's id is kept by the file the program writes for it, and by no other; any
        // other id by the first file at its own name, else by the first file.
        const auto* builtIn = findBuiltIn (id);
        const auto atOwnName = [&] (bool orNumbered)
        {
            return std::find_if (open.begin(), open.end(), [&] (size_t i)
            {
                const auto& e = entries[i];
                return builtIn != nullptr ? isAtItsOwnName (e.file, id, builtIn->name, builtIn->kind, orNumbered)
                                          : isAtItsOwnName (e.file, id, e.name, e.kind, orNumbered);
            });
        };

        auto keeper = atOwnName (false);

        if (keeper == open.end())
            keeper = atOwnName (true);

        const auto kept = keeper != open.end() ? *keeper
                        : (! isReservedBuiltInId (id) && ! open.empty()) ? open.front() : entries.size();

        for (const auto i : open)
            if (i != kept)
                giveOwnId (entries[i]);
    }

    idsOfTheirOwn = std::move (nowGiven);
}

bool PresetLibrary::isIdInUse (const juce::String& id) const
{
    return std::any_of (entries.begin(), entries.end(), [&id] (const PresetLibraryEntry& e) { return e.id == id || e.idInFile == id; })
        || std::any_of (unreadable.begin(), unreadable.end(), [&id] (const UnreadablePresetFile& u) { return u.id.isNotEmpty() && u.id == id; });
}

const PresetLibraryEntry* PresetLibrary::findEntry (const juce::String& id) const
{
    for (const auto& entry : entries)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

PresetReadResult PresetLibrary::loadPreset (const juce::String& id) const
{
    if (const auto* entry = findEntry (id))
    {
        auto result = loadPresetFile (entry->file);

        // The row's preset keeps the row's id, whatever id its file holds now (a file changed
        // outside the program since the scan may hold another listed preset's): a save of it
        // goes to its own file and to no other.
        if (result.preset.id != entry->id)
        {
            result.preset.id = entry->id;
            result.preset.isBuiltIn = entry->isBuiltIn;
        }

        return result;
    }

    PresetReadResult result;
    result.messages.errors.add ("No preset with id '" + id + "' is known.");
    return result;
}

bool PresetLibrary::isForeignFile (const juce::File& candidate, const juce::String& presetId,
                                   const juce::StringArray& namesOnDisk) const
{
    bool ownFile = false;

    for (const auto& entry : entries)
    {
        if (! sameFile (entry.file, candidate))
            continue;

        if (entry.id != presetId)
            return true;

        ownFile = true;
    }

    // A file the scan did not list (damaged, from a newer version, not a preset at all) is
    // somebody else's too: writing over it would destroy it.
    return ! ownFile && namesOnDisk.contains (candidate.getFileName(), true);
}

juce::File PresetLibrary::getFileFor (const Preset& preset) const
{
    const auto folder = getKindFolder (preset.kind);
    const auto namesOnDisk = namesIn (folder);
    auto base = safeBaseName (preset.name);
    auto file = getChildFileNamed (folder, base + presetFileSuffix);

    if (! isForeignFile (file, preset.id, namesOnDisk))
        return file;

    base << "-" << idDigits (preset.id);
    file = getChildFileNamed (folder, base + presetFileSuffix);

    // Rare: the suffixed name is taken as well. Count on rather than overwrite it.
    for (int n = 2; isForeignFile (file, preset.id, namesOnDisk); ++n)
        file = getChildFileNamed (folder, base + "-" + juce::String (n) + presetFileSuffix);

    return file;
}

bool PresetLibrary::save (const Preset& preset, juce::String& savedId, juce::String& error)
{
    if (preset.isBuiltIn)
    {
        error = "'" + preset.name + "' is a built-in preset. Duplicate it before editing.";
        return false;
    }

    auto copy = preset;

    if (copy.id.trim().isEmpty())
        copy.id = newUuidString();

    copy.touch();

    // A listed preset is written over its own file, wherever the file came from and whatever
    // its name; only a new name or kind moves it.
    const auto* existing = findEntry (copy.id);
    const auto oldFile = existing != nullptr ? existing->file : juce::File();
    const bool renamed = existing == nullptr || existing->name != copy.name || existing->kind != copy.kind;
    const auto newFile = renamed ? getFileFor (copy) : oldFile;
    const bool moves = existing != nullptr && ! sameFile (newFile, oldFile);
    const auto target = (existing == nullptr || moves) ? newFile : oldFile;

    if (! isWritablePresetPath (rootFolder, target, error))
        return false;

    const auto known = scanned.find (oldFile.getFullPathName());
    const auto oldStamp = known != scanned.end() ? known->second.stamp : juce::String();
    forgetScan (target);

    if (! dunmoor::savePreset (copy, target, error))
        return false;

    // The file left behind goes to the trash. Where the trash cannot take it, it is deleted only
    // while it is as it was read: what it held is in the new file.
    if (moves)
    {
        juce::String trashError;

        if (! trash.moveToTrash (oldFile, trashError) && oldStamp.isNotEmpty() && fileStamp (oldFile) == oldStamp)
            oldFile.deleteFile();
    }

    savedId = copy.id;
    rescan();
    return true;
}

bool PresetLibrary::savePreset (const Preset& preset, juce::String& error)
{
    juce::String savedId;
    return save (preset, savedId, error);
}

bool PresetLibrary::savePreset (const Preset& preset, juce::String& savedId, juce::String& error)
{
    return save (preset, savedId, error);
}

bool PresetLibrary::saveAsNewPreset (const Preset& preset, const juce::String& newName, PresetKind kind,
                                     juce::String& newId, juce::String& error)
{
    if (newName.trim().isEmpty())
    {
        error = "A preset needs a name.";
        return false;
    }

    return save (duplicatePreset (preset, newName, kind, StemIds::keep), newId, error);
}

bool PresetLibrary::duplicate (const juce::String& id, const juce::String& newName, juce::String& newId,
                               juce::String& error)
{
    const auto loaded = loadPreset (id);

    if (! loaded.ok)
    {
        error = loaded.messages.toText();
        return false;
    }

    const auto name = newName.trim().isNotEmpty() ? newName : loaded.preset.name + " copy";

    if (name.trim().isEmpty())
    {
        error = "A preset needs a name.";
        return false;
    }

    return save (duplicatePreset (loaded.preset, name, loaded.preset.kind, StemIds::keep), newId, error);
}

bool PresetLibrary::renamePreset (const juce::String& id, const juce::String& newName, juce::String& error)
{
    if (newName.trim().isEmpty())
    {
        error = "A preset needs a name.";
        return false;
    }

    auto loaded = loadPreset (id);

    if (! loaded.ok)
    {
        error = loaded.messages.toText();
        return false;
    }

    if (loaded.preset.isBuiltIn)
    {
        error = "Built-in presets cannot be renamed.";
        return false;
    }

    loaded.preset.name = newName.trim();
    juce::String savedId;
    return save (loaded.preset, savedId, error);
}

bool PresetLibrary::deletePreset (const juce::String& id, juce::String& error, WhenTrashFails whenTrashFails, bool* trashFailed)
{
    if (trashFailed != nullptr)
        *trashFailed = false;

    const auto* entry = findEntry (id);

    if (entry == nullptr)
    {
        error = "No preset with id '" + id + "' is known.";
        return false;
    }

    if (entry->isBuiltIn)
    {
        error = "Built-in presets cannot be deleted. Use 'Restore defaults' to reset them.";
        return false;
    }

    const auto file = entry->file;

    if (! isPathInsideFolder (rootFolder, file))
    {
        error = "Refusing to delete a file outside the preset folder.";
        return false;
    }

    // The user was told the file goes to the trash: it is deleted for good only when they
    // chose that after hearing the trash cannot be used.
    juce::String trashError;

    if (! trash.moveToTrash (file, trashError))
    {
        if (whenTrashFails == WhenTrashFails::keepTheFile)
        {
            if (trashFailed != nullptr)
                *trashFailed = file.exists(); // a file gone meanwhile is no fault of the trash

            error = trashError;
            return false;
        }

        if (! file.deleteFile())
        {
            error = "Could not delete '" + file.getFullPathName() + "'.";
            return false;
        }
    }

    rescan();
    return true;
}

bool PresetLibrary::importPreset (const juce::File& file, juce::String& newId, juce::String& error)
{
    const auto read = loadPresetFile (file);

    if (! read.ok)
    {
        error = "'" + file.getFileName() + "' could not be imported:\n" + read.messages.toText();
        return false;
    }

    auto preset = read.preset;
    preset.isBuiltIn = false;

    // A built-in's id stays reserved even while its file is missing: the next start-up or
    // "Restore defaults" would otherwise delete the imported preset to put the built-in back.
    if (isIdInUse (preset.id) || isReservedBuiltInId (preset.id))
        preset = duplicatePreset (preset, preset.name + " (imported)", preset.kind);

    return save (preset, newId, error);
}

bool PresetLibrary::exportPreset (const juce::String& id, const juce::File& target, juce::String& error) const
{
    const auto loaded = loadPreset (id);

    if (! loaded.ok)
    {
        error = loaded.messages.toText();
        return false;
    }

    if (target == juce::File() || ! isFullPathText (target.getFullPathName()))
    {
        error = "The export destination is not a valid path.";
        return false;
    }

    if (! isPathLengthAcceptable (target))
    {
        error = "The export path is too long.";
        return false;
    }

    return dunmoor::savePreset (loaded.preset, target, error);
}

bool PresetLibrary::writeBuiltIn (const Preset& preset, const juce::File& target, juce::String& error) const
{
    if (! isWritablePresetPath (rootFolder, target, error))
        return false;

    return dunmoor::savePreset (preset, target, error);
}

bool PresetLibrary::restoreDefaults (juce::String& error)
{
    for (const auto& builtIn : builtInPresets())
    {
        // Only the file the program wrote for the built-in is written over (the scan lists every
        // other file holding its id under an id of its own); without one, a new file is written.
        const auto* entry = findEntry (builtIn.id);

        if (! writeBuiltIn (builtIn, entry != nullptr ? entry->file : getFileFor (builtIn), error))
            return false;
    }

    rescan();
    return true;
}

bool PresetLibrary::installBuiltIns (juce::String& error)
{
    // A file holding a retired built-in's id may be a copy the user changed and renamed: it goes
    // to the trash, and stays where the trash cannot take it.
    if (const auto* retired = findEntry (retiredBuiltInId))
    {
        juce::String trashError;

        if (trash.moveToTrash (retired->file, trashError))
            rescan();
    }

    for (const auto& builtIn : builtInPresets())
    {
        // As in restoreDefaults: only the program's own file for the built-in is rewritten.
        const auto* entry = findEntry (builtIn.id);

        if (entry != nullptr)
        {
            const auto onDisk = loadPresetFile (entry->file);

            if (onDisk.ok && onDisk.preset == builtIn)
                continue;
        }

        if (! writeBuiltIn (builtIn, entry != nullptr ? entry->file : getFileFor (builtIn), error))
            return false;

        rescan();
    }

    return true;
}

} // namespace dunmoor
