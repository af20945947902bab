/*
 * Builds the popup menu that assigns selected tracks to a stem and turns a chosen item id back
 * into an action. Stem items carry the stem's schema position and template items their list index,
 * so decoding works whatever order the menu shows. The pure functions (menu building, decoding,
 * making stems and templates) take the schema and template lists as arguments. The AppState
 * overloads read those from the session and template store, then run the chosen action or open a
 * prompt. Those prompts answer asynchronously and then create, assign or rename through the
 * session.
 */
#include "AssignMenu.h"

#include <algorithm>

#include "core/preset/PresetReader.h"

namespace dunmoor::ui
{

namespace
{
    const juce::String blankGroup ("Blank");

    // User template ids sit below the built-in ones, so an id in this range indexes the user list
    // and any higher new-stem id indexes the built-in catalogue.
    bool isUserTemplateId (int itemId)
    {
        return itemId >= AssignMenuIds::firstUserTemplate && itemId < AssignMenuIds::firstBuiltInTemplate;
    }

    // Pads to at least two digits without cutting: 7 gives "07", 123 stays "123".
    juce::String twoDigits (int number)
    {
        return juce::String (number).paddedLeft ('0', 2);
    }
} // namespace

bool hasRoomForNewStem (const StemSchema& schema)
{
    return (int) schema.stems.size() < maxStems;
}

juce::String getStemItemText (const Stem& stem)
{
    return twoDigits (stem.index) + "  " + stem.displayName;
}

// Returns schema positions, not stems: entry i is the position of the stem shown i-th, so item ids
// can stay tied to positions while the visible order changes.
std::vector<int> getStemMenuOrder (const StemSchema& schema, bool alphabetical)
{
    std::vector<int> order ((size_t) schema.stems.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;

    if (alphabetical)
    {
        // Upper-cased once, compared code point by code point: the case-blind order of names.
        std::vector<juce::String> keys;
        keys.reserve (schema.stems.size());

        for (const auto& stem : schema.stems)
            keys.push_back (stem.displayName.toUpperCase());

        // Stable, so equal keys keep schema order: names "bass", "Drums", "Bass" give keys BASS,
        // DRUMS, BASS and the order 0, 2, 1.
        std::stable_sort (order.begin(), order.end(), [&keys] (int a, int b)
                          { return keys[(size_t) a].compare (keys[(size_t) b]) < 0; });
    }

    return order;
}

void addNewStemSubmenu (juce::PopupMenu& menu, const StemSchema& schema, const std::vector<StemTemplate>& userTemplates)
{
    // When the schema is full, every new-stem entry is still listed but greyed out, so the user
    // sees why nothing can be added.
    const auto room = hasRoomForNewStem (schema);
    menu.addSeparator();

    if (! userTemplates.empty())
    {
        juce::PopupMenu user;

        for (size_t i = 0; i < userTemplates.size(); ++i)
            user.addItem (AssignMenuIds::firstUserTemplate + (int) i, userTemplates[i].displayName, room);

        menu.addSubMenu ("New stem from user template", user, room);
    }

    const auto& catalogue = getBuiltInTemplates();
    juce::PopupMenu builtIn;

    for (const auto& group : getBuiltInTemplateGroups())
    {
        // The "Blank" group is left out of the template submenu; a blank stem is offered by the
        // plain "New stem" item added below.
        if (group == blankGroup)
            continue;

        juce::PopupMenu groupMenu;

        // The id uses the template's index in the whole catalogue, not within its group, so
        // decoding can index the catalogue directly.
        for (size_t i = 0; i < catalogue.size(); ++i)
            if (catalogue[i].group == group)
                groupMenu.addItem (AssignMenuIds::firstBuiltInTemplate + (int) i, catalogue[i].displayName, room);

        // Group submenus are always enabled; their items and the outer submenu carry the room
        // check instead.
        builtIn.addSubMenu (group, groupMenu, true);
    }

    menu.addSubMenu ("New stem from template", builtIn, room);
    menu.addItem (AssignMenuIds::newStem, "New stem", room);
}

juce::PopupMenu buildAssignMenu (const StemSchema& schema,
                                 const std::vector<StemTemplate>& userTemplates,
                                 const AssignMenuSettings& settings)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (juce::String (settings.numSelected) + " track(s) selected");
    menu.addItem (AssignMenuIds::unassigned, "Unassigned");
    menu.addSeparator();

    // Ids are firstStem plus schema position, so the same id means the same stem in sorted and
    // unsorted menus.
    for (const auto position : getStemMenuOrder (schema, settings.alphabetical))
        menu.addItem (AssignMenuIds::firstStem + position, getStemItemText (schema.stems[(size_t) position]));

    // The no-stems line is disabled and only informs; its id is never returned as a choice.
    if (settings.showNoStemsItem && schema.stems.empty())
        menu.addItem (AssignMenuIds::noStems, "This preset has no stems", false);

    addNewStemSubmenu (menu, schema, userTemplates);

    menu.addSeparator();
    // Renaming works on one file, so the item is enabled only when exactly one track is selected.
    menu.addItem (AssignMenuIds::renameFile, "Rename file", settings.numSelected == 1);
    // The fourth argument ticks the item while alphabetical order is on; choosing it toggles that
    // setting.
    menu.addItem (AssignMenuIds::sortAlphabetically, "Sort stems alphabetically", true, settings.alphabetical);
    return menu;
}

bool isNewStemMenuItem (int itemId)
{
    return itemId >= AssignMenuIds::newStem && itemId < AssignMenuIds::newStemRangeEnd;
}

AssignMenuChoice decodeAssignMenuItem (int itemId,
                                       const StemSchema& schema,
                                       const std::vector<StemTemplate>& userTemplates,
                                       int numTracks)
{
    using Kind = AssignMenuChoice::Kind;
    AssignMenuChoice choice;

    // Zero or a negative id means the menu closed without a choice; the default choice is returned
    // unchanged.
    if (itemId <= 0)
        return choice;

    if (isNewStemMenuItem (itemId))
    {
        // Swallowed unless the id names something the schema has room for.
        choice.kind = Kind::refusedNewStem;

        // No tracks to assign or a full schema refuses any new-stem item, whatever it names.
        if (numTracks <= 0 || ! hasRoomForNewStem (schema))
            return choice;

        if (itemId == AssignMenuIds::newStem)
        {
            choice.kind = Kind::newStemPrompt;
        }
        else if (itemId >= AssignMenuIds::firstUserTemplate)
        {
            const auto user = isUserTemplateId (itemId);
            const auto& list = user ? userTemplates : getBuiltInTemplates();
            // k is never negative: a user id is at least firstUserTemplate, and any other id
            // reaching here is at least firstBuiltInTemplate.
            const auto k = itemId - (user ? AssignMenuIds::firstUserTemplate : AssignMenuIds::firstBuiltInTemplate);

            // An index past the current list, for example when the template store changed after
            // the menu was built, leaves the choice refused.
            if (k < (int) list.size())
                choice = { Kind::fromTemplate, {}, list[(size_t) k] };
        }

        return choice;
    }

    if (itemId == AssignMenuIds::sortAlphabetically)
    {
        choice.kind = Kind::toggleAlphabetical;
    }
    else if (itemId == AssignMenuIds::renameFile)
    {
        choice.kind = Kind::renameFile;
    }
    else if (itemId == AssignMenuIds::unassigned)
    {
        choice.kind = Kind::unassign;
    }
    else
    {
        const auto position = itemId - AssignMenuIds::firstStem;

        // An id outside the stem positions, such as a stem removed since the menu was built,
        // leaves the default choice.
        if (position >= 0 && position < (int) schema.stems.size())
        {
            choice.kind = Kind::assignToStem;
            choice.stemId = schema.stems[(size_t) position].id;
        }
    }

    return choice;
}

//==============================================================================
Stem makeStemFromTypedName (const juce::String& typedName, const StemSchema& schema)
{
    const auto name = typedName.trim();

    Stem stem;
    stem.displayName = name;
    stem.fileNameToken = name;
    // The colour comes from the current stem count, which is the position the new stem will take.
    stem.colour = automaticStemColour ((int) schema.stems.size());

    KeywordRule rule;
    rule.pattern = name;
    // A name with a space is matched as a phrase, a single word as a token: "Lead Vox" gives
    // phrase, "Kick" gives token.
    rule.mode = name.containsChar (' ') ? MatchMode::phrase : MatchMode::token;
    stem.rules.push_back (rule);
    return stem;
}

StemTemplate makeUserTemplateFromStem (const Stem& stem)
{
    StemTemplate result;
    result.group = "User";
    result.displayName = stem.displayName.trim();
    result.shortCode = stem.shortCode;
    result.colourARGB = stem.colour;

    // Only each rule's pattern becomes a keyword; the rule's match mode is not carried into the
    // template.
    for (const auto& rule : stem.rules)
        result.keywords.add (rule.pattern);

    result.excludeKeywords = stem.excludeKeywords;
    return result;
}

juce::String addStemAndAssign (Session& session, Stem stem, const juce::StringArray& trackIds)
{
    // Works on a copy of the preset and hands it back whole, so the session sees one update that
    // already holds the new stem.
    auto preset = session.getPreset();
    const auto stemId = preset.schema.addStem (std::move (stem)).id; // read before the list changes again
    session.updatePreset (std::move (preset));
    // Assigning after updatePreset, so the stem id already exists in the session's schema when the
    // tracks are moved to it.
    session.assignTracks (trackIds, stemId, false);
    return stemId;
}

void assignToStemFromTemplate (Session& session, const StemTemplate& stemTemplate, const juce::StringArray& trackIds)
{
    // A stem already named like the template is reused instead of adding a duplicate.
    if (const auto* existing = session.getPreset().schema.findStemWithSameName (stemTemplate.displayName, {}))
    {
        session.assignTracks (trackIds, existing->id, false);
        return;
    }

    (void) addStemAndAssign (session, stemTemplate.createStem(), trackIds);
}

bool keepStemAsTemplate (TemplateStore& store, const Stem& stem)
{
    // A store whose load failed is left untouched and nothing is kept.
    if (store.hasLoadFailed())
        return false;

    const auto name = stem.displayName.trim();

    // Names are compared trimmed and case-blind, so " drums" matches a template called "Drums".
    auto sameName = [&name] (const StemTemplate& t) { return t.displayName.trim().equalsIgnoreCase (name); };

    if (std::any_of (store.getTemplates().begin(), store.getTemplates().end(), sameName))
        return false;

    if (std::any_of (getBuiltInTemplates().begin(), getBuiltInTemplates().end(), sameName))
        return false;

    juce::String error;
    // The store's error text is dropped; only success or failure is returned.
    return store.addOrReplace (makeUserTemplateFromStem (stem), error);
}

NewStemOutcome createStemFromTypedName (Session& session,
                                        TemplateStore& store,
                                        const juce::String& typedName,
                                        const juce::StringArray& trackIds)
{
    NewStemOutcome outcome;
    const auto name = typedName.trim();
    const auto& schema = session.getPreset().schema;

    // Empty name, no tracks or a full schema returns the default outcome with no message to show.
    if (name.isEmpty() || trackIds.isEmpty() || ! hasRoomForNewStem (schema))
        return outcome;

    if (const auto* clash = schema.findStemWithSameName (name, {}))
    {
        outcome.kind = NewStemOutcome::Kind::refused;
        outcome.title = "That name is already taken";
        outcome.message = "Stem " + twoDigits (clash->index) + " is already called '" + clash->displayName
                        + "'. Assign these tracks to it instead, or pick another name.";
        return outcome;
    }

    // The name is stored as the stem's name, token and rule; a longer text makes the project
    // and preset files that hold it unreadable.
    if (name.length() > maxJsonTextLength)
    {
        outcome.kind = NewStemOutcome::Kind::refused;
        outcome.title = "That name is too long";
        outcome.message = "A stem name can have at most " + juce::String (maxJsonTextLength)
                        + " characters. Pick a shorter name.";
        return outcome;
    }

    const auto stem = makeStemFromTypedName (name, schema);
    outcome.kind = NewStemOutcome::Kind::created;
    // The stem is passed by copy so it can still be kept as a template on the next line.
    outcome.stemId = addStemAndAssign (session, stem, trackIds);
    (void) keepStemAsTemplate (store, stem);
    return outcome;
}

//==============================================================================
void addNewStemSubmenu (juce::PopupMenu& menu, AppState& app)
{
    addNewStemSubmenu (menu, app.session.getPreset().schema, app.templateStore.getTemplates());
}

juce::PopupMenu buildAssignMenu (AppState& app, int numSelected, bool showNoStemsItem)
{
    return buildAssignMenu (app.session.getPreset().schema,
                            app.templateStore.getTemplates(),
                            { numSelected, app.isStemsAlphabetical(), showNoStemsItem });
}

bool handleNewStemMenuItem (int itemId, AppState& app, juce::Component* page, const juce::StringArray& trackIds)
{
    if (! isNewStemMenuItem (itemId))
        return false;

    // The track count is passed so that an empty selection is refused by decoding.
    const auto choice = decodeAssignMenuItem (itemId, app.session.getPreset().schema, app.templateStore.getTemplates(), trackIds.size());

    if (choice.kind == AssignMenuChoice::Kind::newStemPrompt)
        askForNewStemName (app, page, trackIds);
    else if (choice.kind == AssignMenuChoice::Kind::fromTemplate)
        assignToStemFromTemplate (app.session, choice.stemTemplate, trackIds);

    // True for every new-stem id, refused ones included, so handleAssignMenuItem does not decode
    // it again.
    return true;
}

void handleAssignMenuItem (int itemId,
                           AppState& app,
                           juce::Component* page,
                           const juce::StringArray& trackIds,
                           const std::function<void()>& toggleAlphabetical)
{
    using Kind = AssignMenuChoice::Kind;

    if (itemId <= 0 || handleNewStemMenuItem (itemId, app, page, trackIds))
        return;

    const auto choice = decodeAssignMenuItem (itemId, app.session.getPreset().schema, app.templateStore.getTemplates(), trackIds.size());

    switch (choice.kind)
    {
        case Kind::toggleAlphabetical:
            // The toggle callback may be empty; then choosing the sort item does nothing.
            if (toggleAlphabetical)
                toggleAlphabetical();
            break;
        case Kind::renameFile:
            // Rename takes the first selected track; the menu enables it only for a single
            // selection.
            if (! trackIds.isEmpty())
                askToRenameTrackFile (app, page, trackIds[0]);
            break;
        case Kind::unassign:
            // An empty stem id unassigns the tracks.
            app.session.assignTracks (trackIds, {}, false);
            break;
        case Kind::assignToStem:
            app.session.assignTracks (trackIds, choice.stemId, false);
            break;
        case Kind::nothing:
        // These kinds are dealt with by handleNewStemMenuItem before decoding here, so they only
        // complete the switch.
        case Kind::newStemPrompt:
        case Kind::fromTemplate:
        case Kind::refusedNewStem:
            break;
    }
}

void askForNewStemName (AppState& app, juce::Component* page, const juce::StringArray& trackIds)
{
    TextPromptRequest request;
    request.title = "New stem";
    request.message = juce::String (trackIds.size()) + " track(s) will be put in it, and it will be kept as a template for next time.";
    request.fields.push_back ({ "name", "Name", {} });
    request.okText = "Create";
    request.associatedComponent = page;

    // The prompt answers later; the safe pointer turns into null if the page has gone, and the
    // warning is shown without it.
    juce::Component::SafePointer<juce::Component> safePage (page);

    app.seams->askForText (request, [&app, safePage, trackIds] (bool confirmed, const juce::StringArray& texts)
                           {
                               if (! confirmed)
                                   return;

                               // texts[0] is the single "name" field; trimming, length and clash
                               // checks happen in createStemFromTypedName.
                               const auto outcome = createStemFromTypedName (app.session, app.templateStore, texts[0], trackIds);

                               if (outcome.kind == NewStemOutcome::Kind::refused)
                                   app.seams->showWarning (outcome.title, outcome.message, safePage.getComponent());
                           });
}

void askToRenameTrackFile (AppState& app, juce::Component* page, const juce::String& trackId)
{
    const auto* track = app.session.findTrack (trackId);

    if (track == nullptr)
        return;

    // The file must not be held open by the audition while it is moved.
    app.previewEngine.stop();

    TextPromptRequest request;
    request.title = "Rename this file";
    request.message = "It is renamed on disk, in this folder:\n" + track->file.getParentDirectory().getFullPathName();
    // Prefilled with the current name without extension, so only the name part is edited.
    request.fields.push_back ({ "name", {}, track->file.getFileNameWithoutExtension() });
    request.okText = "Rename";
    request.associatedComponent = page;

    juce::Component::SafePointer<juce::Component> safePage (page);

    app.seams->askForText (request, [&app, safePage, trackId] (bool confirmed, const juce::StringArray& texts)
                           {
                               const auto name = texts[0].trim();

                               // A cancelled prompt or a blank name does nothing.
                               if (! confirmed || name.isEmpty())
                                   return;

                               juce::String error, notice;

                               if (! app.session.renameTrackFile (trackId, name, error, &notice))
                                   app.seams->showWarning ("The file was not renamed", error, safePage.getComponent());
                               else if (notice.isNotEmpty())
                                   app.seams->showWarning ("The file was renamed", notice, safePage.getComponent());
                           });
}

} // namespace dunmoor::ui
