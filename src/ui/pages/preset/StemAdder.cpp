/*
 * Drives the Add stem and Add N stems menus: it shows popup menus and prompts, copies the
 * session's preset and adds stems to the copy through StemAdditions. It hands the edited copy and
 * the new stem's id to onStemsAdded and never writes to the session itself. Every path that adds
 * checks for room through refuseWhenFull, and paths that wait on a question check again against a
 * fresh copy once it is answered. Menu callbacks are guarded by a SafePointer to the owner, and
 * the optional confirmName lets the owner vet a template's name before the stem is added.
 */
#include "StemAdder.h"

#include "StemAdditions.h"
#include "StemFieldEdits.h"
#include "StemTemplateMenu.h"
#include "core/model/BuiltInPresets.h"

namespace dunmoor::ui
{

StemAdder::StemAdder (PresetPageContext& contextToUse, juce::Component& ownerToUse)
    : context (contextToUse),
      session (contextToUse.session),
      templateStore (contextToUse.appState.templateStore),
      owner (ownerToUse)
{
}

void StemAdder::added (const Preset& edited, const juce::String& addedStemId)
{
    // Without onStemsAdded, the edited copy is built and then dropped.
    if (onStemsAdded != nullptr)
        onStemsAdded (edited, addedStemId);
}

void StemAdder::askAboutName (const juce::String& name, std::function<void()> add)
{
    // With confirmName set, it alone decides whether and when add runs; without it, add runs at
    // once.
    if (confirmName != nullptr)
        confirmName (name, std::move (add));
    else
        add();
}

bool StemAdder::refuseWhenFull (const StemSchema& schema)
{
    // A schema over the limit could be neither saved nor opened again in a project.
    if (StemAdditions::room (schema) > 0)
        return false;

    // Reports the refusal over the page through the shared context.
    context.showFailure (StemAdditions::noRoomTitle, StemAdditions::noRoomMessage());
    return true;
}

void StemAdder::showTemplateMenu (juce::Component& button)
{
    // The menu is told whether any room is left; built is captured by value so that decode reads
    // the same menu that was shown.
    const auto built = StemTemplateMenu::build (templateStore.getTemplates(), getBuiltInTemplates(),
                                                StemAdditions::room (session.getPreset().schema) > 0);

    context.seams.showPopupMenu (built.menu, popupMenuOptionsFor (&owner).withTargetComponent (&button),
                                 [safe = juce::Component::SafePointer<juce::Component> (&owner), this, built] (int result)
                                 {
                                     if (safe == nullptr)
                                         return;

                                     using Kind = StemTemplateMenu::Choice::Kind;
                                     const auto choice = built.decode (result);

                                     switch (choice.kind)
                                     {
                                         case Kind::newTemplate: showTemplateEditor(); break;
                                         case Kind::forgetUserTemplate: confirmForgetTemplate (choice.index); break;
                                         case Kind::userTemplate: addFromUserTemplate (choice.index); break;
                                         case Kind::builtInTemplate:
                                         {
                                             const auto index = choice.index;
                                             // The built-in template's name is vetted before
                                             // adding; addStemFromTemplate checks the captured
                                             // index's range again.
                                             askAboutName (getBuiltInTemplates()[(size_t) index].displayName, [safe, this, index]
                                             {
                                                 if (safe != nullptr)
                                                     addStemFromTemplate (index);
                                             });
                                             break;
                                         }
                                         case Kind::nothing: break;
                                     }
                                 });
}

void StemAdder::addStemFromTemplate (int catalogueIndex)
{
    const auto& catalogue = getBuiltInTemplates();

    if (catalogueIndex < 0 || catalogueIndex >= (int) catalogue.size())
        return;

    // The addition works on a copy; the session's preset is left as it was.
    auto copy = session.getPreset();

    if (refuseWhenFull (copy.schema))
        return;

    const auto id = StemAdditions::addFromTemplate (copy.schema, catalogue[(size_t) catalogueIndex]);
    added (copy, id);
}

void StemAdder::addFromUserTemplate (int index)
{
    const auto& templates = templateStore.getTemplates();

    if (index < 0 || index >= (int) templates.size())
        return;

    // Refuses before the name question, so a full schema is never asked about a name.
    if (refuseWhenFull (session.getPreset().schema))
        return;

    // The template is copied so that the callback holds its own, even if the store changes while
    // the question is open.
    const auto stemTemplate = templates[(size_t) index];

    askAboutName (stemTemplate.displayName, [this, stemTemplate]
    {
        auto copy = session.getPreset();

        // Checks again because the preset may have changed while the question was open.
        if (refuseWhenFull (copy.schema))
            return;

        // The code is numbered as a built-in one is: a taken code would fail validation.
        const auto id = StemAdditions::addFromTemplate (copy.schema, stemTemplate);
        added (copy, id);
    });
}

void StemAdder::showCountMenu (juce::Component& button)
{
    const int room = StemAdditions::room (session.getPreset().schema);

    // Refuses early, so the count menu is built only when room is above zero.
    if (refuseWhenFull (session.getPreset().schema))
        return;

    context.seams.showPopupMenu (StemAdditions::buildCountMenu (room), popupMenuOptionsFor (&owner).withTargetComponent (&button),
                                 [safe = juce::Component::SafePointer<juce::Component> (&owner), this] (int result)
                                 {
                                     // A result of zero or below means the menu was dismissed
                                     // without a choice.
                                     if (safe == nullptr || result <= 0)
                                         return;

                                     if (result == StemAdditions::askForCountId)
                                         askForStemCount();
                                     else
                                         addPlainStems (result);
                                 });
}

void StemAdder::askForStemCount()
{
    // Reuses the name prompt for a number, starting at "24"; askForName hands on only trimmed,
    // non-empty text.
    context.askForName ("Add several stems", "How many?", "24", [this] (const juce::String& text)
    {
        const int count = StemAdditions::parseCount (text);

        // Anything parseCount turns into zero or less is reported as not a number.
        if (count > 0)
            addPlainStems (count);
        else
            context.showFailure ("That is not a number of stems", "Type how many to add, as a figure.");
    });
}

void StemAdder::addPlainStems (int count)
{
    if (count <= 0)
        return;

    auto copy = session.getPreset();

    if (refuseWhenFull (copy.schema))
        return;

    const auto plain = StemAdditions::addPlainStems (copy.schema, count);
    added (copy, plain.lastId);

    // Any shortfall is reported after the stems that did fit have been handed on.
    if (plain.added < count)
        context.showFailure ("Not all of them fitted", StemAdditions::notAllFittedMessage (plain.added, count));
}

void StemAdder::showTemplateEditor()
{
    TextPromptRequest request;
    request.title = "New stem template";
    request.message = "A name, and the words that find it. Keywords are separated by commas.";
    request.fields = { { "name", "Name", {}, maxFieldCharacters },
                       { "code", "Short code", {}, maxFieldCharacters },
                       { "keywords", "Keywords", {}, maxFieldCharacters },
                       { "excludes", "Never match", {}, maxFieldCharacters } };
    request.okText = "Save";

    context.askForTexts (request, [this] (const juce::StringArray& texts)
    {
        // The texts are read by position, in the order of the four fields above.
        const auto made = makeTemplateFromForm (texts[0], texts[1], texts[2], texts[3], (int) templateStore.getTemplates().size());
        juce::String error;

        // A store whose file could not be read refuses, naming the file: nothing is added then.
        if (! templateStore.addOrReplace (made, error))
        {
            // Nothing is added when the store refuses; its error text is shown as it is.
            context.showFailure ("The template was not saved", error);
            return;
        }

        // Finds the saved template by display name and adds a stem from it, so saving a template
        // also adds a stem; when no name matches, nothing is added.
        const auto& templates = templateStore.getTemplates();

        for (size_t i = 0; i < templates.size(); ++i)
        {
            if (templates[i].displayName == made.displayName)
            {
                addFromUserTemplate ((int) i);
                return;
            }
        }
    });
}

void StemAdder::confirmForgetTemplate (int index)
{
    const auto& templates = templateStore.getTemplates();

    if (index < 0 || index >= (int) templates.size())
        return;

    // The name is copied before the question, because the removal afterwards goes by name, not by
    // index.
    const auto name = templates[(size_t) index].displayName;

    context.askBeforeDestroying (juce::MessageBoxIconType::QuestionIcon, "Forget this template?",
                                 "'" + name + "' is removed from the Add stem menu.\n\nStems already made from it are not touched: a template is a "
                                              "starting point, and once a stem exists it is its own.",
                                 "Forget", [this, name] (bool confirmed)
    {
        if (! confirmed)
            return;

        juce::String error;

        if (! templateStore.remove (name, error))
            context.showFailure ("The template was not forgotten", error);
    });
}

} // namespace dunmoor::ui
