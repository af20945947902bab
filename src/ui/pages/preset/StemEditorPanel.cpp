/*
 * Edits one stem of the session's preset through five text fields, a priority slider and a colour
 * button. Every edit is written into a copy of the preset, which is handed back with
 * session.updatePreset. Typing sets pending and restarts the commit timer. The timer, focus loss,
 * Return or Escape and the pointer leaving all lead to commitStemFields, which compares the fields
 * with shownStem (what fill last wrote), not with the stored stem. A colour pick comes from a
 * call-out ColourSelector, whose change messages ColourCommitTimer throttles into applyStemColour.
 * Inside a ScopedFilling of the context, text changes and commits do nothing, so neither fill nor
 * the panel's own updatePreset writes back.
 */
#include "StemEditorPanel.h"

#include "FocusBlockTraverser.h"
#include "ui/look/ShortenedText.h"

namespace dunmoor::ui
{

namespace
{
    // The rules field's tooltip: each line pairs an example of the rule syntax with what it means.
    const char* const rulesTooltip =
        "Rules separated by commas; a new line works too.\n"
        "  boom, riser           two whole-word rules\n"
        "  sound design          a space inside a rule means a phrase\n"
        "  riser @50             rule priority\n"
        "  waterphone !choir     does not fire when 'choir' is present\n"
        "  brass !low !soft      one '!' per exclusion\n"
        "  ~piano                the whole file name must be exactly this\n"
        "  ?strings              approximate (only when fuzzy matching is on)";

    // Used only for the rules and exclusions fields; word wrap is on and the mono font keeps rule
    // columns aligned.
    void setUpMultiLineField (juce::TextEditor& editor, const juce::String& title, const juce::String& placeholder,
                              const juce::String& tooltip)
    {
        editor.setMultiLine (true, true);
        // Return inserts a line break here, so only Escape finishes these two fields from the
        // keyboard (see the onReturnKey loop, which skips them).
        editor.setReturnKeyStartsNewLine (true);
        editor.setFont (fontMono12());
        editor.setLineSpacing (1.25f);
        editor.setTitle (title);
        editor.setTooltip (tooltip);
        setPlaceholder (editor, placeholder);
    }
} // namespace

//==============================================================================
/** Lands the last colour of a drag in the colour space at most every 50 ms. */
class StemEditorPanel::ColourCommitTimer : public juce::Timer
{
public:
    explicit ColourCommitTimer (StemEditorPanel& p) : panel (p) {}

    // The first colour of a burst is applied at once and starts the timer; later ones only replace
    // waiting. For example, colours at 0, 10 and 30 ms: the 0 ms one lands at once, the 30 ms one
    // at the 50 ms tick, and the 10 ms one never lands, while the last one always does.
    void colourChanged (juce::Colour colour)
    {
        if (isTimerRunning())
        {
            waiting = colour;
            hasWaiting = true;
            return;
        }

        panel.applyStemColour (colour);
        startTimer (colourCommitIntervalMs);
    }

    // The timer keeps ticking while colours arrive; a tick with nothing waiting stops it, so the
    // next change again applies at once.
    void timerCallback() override
    {
        if (! hasWaiting)
        {
            stopTimer();
            return;
        }

        hasWaiting = false;
        panel.applyStemColour (waiting);
    }

    // Drops any waiting colour so that nothing reaches the panel after the destructor has run.
    void forget()
    {
        hasWaiting = false;
        stopTimer();
    }

private:
    StemEditorPanel& panel;
    juce::Colour waiting;
    bool hasWaiting = false;
};

//==============================================================================
StemEditorPanel::StemEditorPanel (PresetPageContext& contextToUse)
    : context (contextToUse),
      session (contextToUse.session)
{
    setTitle ("Stem editor");

    const std::pair<juce::Label*, const char*> editorLabels[] = {
        { &nameLabel, "Name" }, { &codeLabel, "Short code" }, { &tokenLabel, "File name token" }, { &priorityLabel, "Stem priority" }
    };

    for (const auto& [label, text] : editorLabels)
        setUpLabel (*label, text, LabelTone::secondary, juce::Justification::centredLeft);

    nameField.setTitle ("Name");
    codeField.setTitle ("Short code");
    tokenField.setTitle ("File name token");

    // Only the three single-line fields get the length cap; the exclusions are cut per entry in
    // parseExclusionText instead.
    for (auto* field : { &nameField, &codeField, &tokenField })
        field->setInputRestrictions (maxFieldCharacters);

    // Stored priorities beyond this range are clamped only for display (StemFieldTexts::of); the
    // stem keeps them unless the slider is moved.
    prioritySlider.setRange (minShownPriority, maxShownPriority, 1.0);
    prioritySlider.setTitle ("Stem priority");
    prioritySlider.setTooltip ("Used only when two stems are otherwise tied.");
    colourButton.setTitle ("Colour");
    setUpLabel (noteLabel, {}, LabelTone::warning, juce::Justification::centredLeft);
    noteLabel.setTitle ("Stem editor note");
    noteLabel.setMinimumHorizontalScale (1.0f);
    noteLabel.setFont (fontPlain13());
    noteLabel.setBorderSize ({}); // the two lines of the note fill the colour button's row

    setUpHeading (rulesLabel, "Keyword rules", fontBold14_5());
    setUpMultiLineField (rulesField, "Keyword rules", "boom, riser, sound design", rulesTooltip);
    setUpHeading (exclusionsLabel, "Stem-wide exclusions", fontBold14_5());
    setUpMultiLineField (exclusionsField, "Stem-wide exclusions", "choir, vox",
                         "Comma separated. If one of these turns up in a file name, this stem drops out of the running for it.");

    addAllAndMakeVisible (*this, { &nameLabel, &codeLabel, &tokenLabel, &priorityLabel, &nameField, &codeField, &tokenField,
                                   &prioritySlider, &colourButton, &noteLabel, &rulesLabel, &rulesField, &exclusionsLabel, &exclusionsField });

    colourButton.onClick = [this] { chooseStemColour(); };

    for (auto* field : { &nameField, &codeField, &tokenField, &rulesField, &exclusionsField })
    {
        // What is typed is marked at once where it clashes; a refusal said of the last edit no
        // longer holds once the next one begins.
        field->onTextChange = [this]
        {
            if (! context.isFilling())
            {
                refusalNote.clear();
                updateMarks();
            }

            // Each keystroke restarts the countdown, so the commit lands commitDelayMs after the
            // last one.
            startStemFieldTimer();
        };
        field->onFocusLost = [this]
        {
            // The commit comes before onFieldLeft, so the listener already sees the committed
            // stem.
            commitStemFields();

            if (onFieldLeft != nullptr)
                onFieldLeft();
        };
        field->onEscapeKey = [this] { finishStemFieldWithKey(); };
        // Makes the panel hear the field's mouse events, so the pointer leaving a field also lands
        // pending typing through mouseExit.
        field->addMouseListener (this, false);
    }

    for (auto* field : { &nameField, &codeField, &tokenField })
        field->onReturnKey = [this] { finishStemFieldWithKey(); };

    // The priority is committed at once rather than through the timer; fill sets the value without
    // notification, and the isFilling check covers any other programmatic change.
    prioritySlider.onValueChange = [this]
    {
        if (context.isFilling())
            return;

        refusalNote.clear();
        pending = true;
        commitStemFields();
        updateMarks();
    };

    // Created last because it keeps a reference to the panel and calls applyStemColour on it.
    colourTimer = std::make_unique<ColourCommitTimer> (*this);
}

StemEditorPanel::~StemEditorPanel()
{
    // Stops the commit timer first so that no commit can run during teardown; detaching the
    // selector stops its change messages, and forget stops the colour timer.
    stopTimer();
    detachColourSelector();
    colourTimer->forget();

    for (auto* field : { &nameField, &codeField, &tokenField, &rulesField, &exclusionsField })
        field->removeMouseListener (this);
}

void StemEditorPanel::detachColourSelector()
{
    // colourSelector is a SafePointer, so it is already null once the call-out box has deleted the
    // selector.
    if (colourSelector == nullptr)
        return;

    colourSelector->removeChangeListener (this);

    if (auto* box = colourSelector->findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();

    colourSelector = nullptr;
}

void StemEditorPanel::stemEdited()
{
    if (onStemEdited != nullptr)
        onStemEdited();
}

bool StemEditorPanel::aFieldHasFocus() const
{
    // hasKeyboardFocus (true) also counts focus held by a child of the editor.
    for (const auto* field : { &nameField, &codeField, &tokenField, &rulesField, &exclusionsField })
        if (field->hasKeyboardFocus (true))
            return true;

    return false;
}

//==============================================================================
void StemEditorPanel::fill (const Stem* stem)
{
    // While this scope lives, isFilling is true, so the setText and setValue calls below neither
    // start the timer nor commit.
    const PresetPageContext::ScopedFilling fillingScope (context);

    setAllEnabled ({ &nameField, &codeField, &tokenField, &prioritySlider, &colourButton, &rulesField, &exclusionsField },
                   stem != nullptr);

    // A refusal note survives only when the same stem is filled again, for example when the page
    // refills after a blank name was refused.
    if (stem == nullptr || stem->id != shownStemId)
        refusalNote.clear();

    if (stem != nullptr)
    {
        shownStemId = stem->id;
        // This becomes the baseline that later commits compare against.
        shownStem = StemFieldTexts::of (*stem);
        nameField.setText (shownStem.name, false);
        codeField.setText (shownStem.shortCode, false);
        tokenField.setText (shownStem.token, false);
        prioritySlider.setValue (shownStem.priority, juce::dontSendNotification);
        rulesField.setText (shownStem.rules, false);
        exclusionsField.setText (shownStem.exclusions, false);
        showColour (juce::Colour (stem->colour));
    }
    else
    {
        shownStemId = {};
        shownStem = {};

        for (auto* field : { &nameField, &codeField, &tokenField, &rulesField, &exclusionsField })
            field->setText ({}, false);

        // Removing the colours returns the button to its look-and-feel defaults.
        colourButton.removeColour (juce::TextButton::buttonColourId);
        colourButton.removeColour (juce::TextButton::textColourOffId);
    }

    // Typing not committed before this fill is dropped.
    pending = false;
    updateMarks();
}

StemFieldTexts StemEditorPanel::getTypedTexts() const
{
    // The slider's interval is 1.0, so the cast loses nothing.
    return { nameField.getText(), codeField.getText(), tokenField.getText(), (int) prioritySlider.getValue(),
             rulesField.getText(), exclusionsField.getText() };
}

void StemEditorPanel::updateMarks()
{
    StemFieldMarks marks;
    const auto& preset = session.getPreset();

    // The typed texts are applied to a copy of the stored stem, so the marks show the clashes a
    // commit would create; with no shown stem the marks stay empty.
    if (const auto* stored = preset.schema.findStem (shownStemId))
    {
        auto typed = *stored;
        (void) applyStemFieldEdits (typed, shownStem, getTypedTexts());
        marks = markStemClashes (preset, typed);
    }

    markFieldWrong (nameField, marks.name);
    markFieldWrong (codeField, marks.shortCode);
    markFieldWrong (tokenField, marks.token);

    // The refusal line comes first; removing empty strings means an empty refusalNote or marks
    // note adds no line.
    auto notes = juce::StringArray::fromLines (marks.note);
    notes.insert (0, refusalNote);
    notes.removeEmptyStrings();

    // The note has the two lines of the colour button's row beside it, as the label draws them;
    // its tooltip holds the whole of it.
    const auto& font = noteLabel.getFont();
    const auto room = noteLabel.getBorderSize().subtractedFrom (noteLabel.getLocalBounds());
    // The line count is the room's height over the font's height, at least 1; a 34 px room with a
    // 15 px font gives 2 lines.
    noteLabel.setText (fitLinesToRoom (notes, font, (float) room.getWidth(), std::max (1, (int) ((float) room.getHeight() / font.getHeight()))),
                       juce::dontSendNotification);
    noteLabel.setTooltip (notes.joinIntoString ("\n"));
}

void StemEditorPanel::showColour (juce::Colour colour)
{
    colourButton.setColour (juce::TextButton::buttonColourId, colour);
    // The text colour is chosen from the button colour so that the label stays readable.
    colourButton.setColour (juce::TextButton::textColourOffId, textColourOn (colour));
}

void StemEditorPanel::startStemFieldTimer()
{
    if (context.isFilling())
        return;

    pending = true;
    startTimer (commitDelayMs);
}

// Stopping the timer first prevents a second commit; the focus loss caused by unfocusing commits
// again, but finds the fields equal to shownStem and changes nothing.
void StemEditorPanel::finishStemFieldWithKey()
{
    stopTimer();
    commitStemFields();
    unfocusAllComponents();
}

void StemEditorPanel::timerCallback()
{
    // The timer is used as one-shot: one commit per pause in typing.
    stopTimer();

    if (pending)
        commitStemFields();
}

void StemEditorPanel::commitIfPending()
{
    if (pending)
        commitStemFields();
}

void StemEditorPanel::mouseExit (const juce::MouseEvent&)
{
    commitIfPending();
}

void StemEditorPanel::commitStemFields()
{
    // Programmatic text changes during fill or a refusal must not write back into the preset.
    if (context.isFilling())
        return;

    // Pending is cleared even when no stem is shown or nothing differs, so commitIfPending does
    // not retry.
    pending = false;
    auto copy = session.getPreset();
    auto* stem = copy.schema.findStem (shownStemId);

    if (stem == nullptr)
        return;

    auto now = getTypedTexts();

    // A stem without a name could not be told apart in the list, the menus or the file names.
    // While the user is still in the field a blank is only a step of retyping, so it is refused
    // (the field shows the stored name again, with the reason) only once the field is left.
    if (now.name.trim().isEmpty())
    {
        // The stored name stands in, so applyStemFieldEdits sees no name change. While the field
        // is focused, it keeps the blank and no note is shown.
        now.name = shownStem.name;

        if (! nameField.hasKeyboardFocus (true))
        {
            // The filling scope stops this setText from restarting the commit timer.
            const PresetPageContext::ScopedFilling fillingScope (context);
            nameField.setText (shownStem.name, false);
            refusalNote = blankNameNote;
            updateMarks();
        }
    }

    // When nothing differs, for example text typed and then typed back to the shown value,
    // shownStem is left as it was and nothing is sent.
    if (! applyStemFieldEdits (*stem, shownStem, now))
        return;

    // The new baseline; with a refused blank name this holds the old name, matching what the field
    // was reset to.
    shownStem = now;

    {
        // The fields already show what was committed; the notification only repaints the list.
        const PresetPageContext::ScopedFilling fillingScope (context);
        // The filling scope keeps the session's notification from refilling or committing this
        // panel.
        session.updatePreset (copy);
    }

    context.appState.sendChangeMessage();
    stemEdited();
}

//==============================================================================
void StemEditorPanel::chooseStemColour()
{
    const auto* stem = session.getPreset().schema.findStem (shownStemId);

    if (stem == nullptr)
        return;

    // Only one selector is open at a time; any earlier one is unhooked and its box dismissed.
    detachColourSelector();

    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showColourspace, 4, 7);
    selector->setName ("Stem colour");
    selector->setTitle ("Stem colour");
    // No notification, so opening the selector does not apply the current colour back.
    selector->setCurrentColour (juce::Colour (stem->colour), juce::dontSendNotification);
    selector->setSize (300, 320);
    selector->addChangeListener (this);

    colourSelector = selector.get();
    // Kept apart from shownStemId, so colours go to the stem the box was opened for even if
    // another stem is shown meanwhile.
    colourTargetId = stem->id;
    // Ownership of the selector passes to the call-out box; the panel keeps only the SafePointer.
    context.seams.showCallOutBox (std::move (selector), colourButton.getScreenBounds(), nullptr);
}

void StemEditorPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Ignores broadcasts from anything but the open selector, and any that come once the selector
    // is gone.
    if (colourSelector == nullptr || source != colourSelector.getComponent() || colourTargetId.isEmpty())
        return;

    colourTimer->colourChanged (colourSelector->getCurrentColour());
}

void StemEditorPanel::applyStemColour (juce::Colour colour)
{
    auto copy = session.getPreset();
    auto* stem = copy.schema.findStem (colourTargetId);

    // An unchanged colour sends nothing.
    if (stem == nullptr || stem->colour == colour.getARGB())
        return;

    stem->colour = colour.getARGB();

    // Choosing a colour counts as the next edit, so it clears a refusal shown for this stem.
    if (colourTargetId == shownStemId && refusalNote.isNotEmpty())
    {
        refusalNote.clear();
        updateMarks();
    }

    {
        const PresetPageContext::ScopedFilling fillingScope (context);
        session.updatePreset (copy);
    }

    // When the target stem is no longer shown, only the preset changes and the button keeps the
    // shown stem's colour.
    if (colourTargetId == shownStemId)
        showColour (colour);

    context.appState.sendChangeMessage();
    stemEdited();
}

//==============================================================================
void StemEditorPanel::layOut (const PresetPageLayout& l)
{
    setBounds (l.editorPanel);
    // Layout rectangles are in the parent's coordinates; with the panel at (400, 60), a rect at
    // (420, 90) becomes (20, 30).
    const auto local = [this] (juce::Rectangle<int> r) { return r - getPosition(); };

    juce::Component* labels[] = { &nameLabel, &codeLabel, &tokenLabel, &priorityLabel };
    juce::Component* fields[] = { &nameField, &codeField, &tokenField };

    // These counts match the arrays above and the layout's editorLabels and editorFields.
    for (size_t i = 0; i < 4; ++i)
        labels[i]->setBounds (local (l.editorLabels[i]));

    for (size_t i = 0; i < 3; ++i)
        fields[i]->setBounds (local (l.editorFields[i]));

    prioritySlider.setBounds (local (l.prioritySlider));
    colourButton.setBounds (local (l.colourButton));
    noteLabel.setBounds (local (l.editorNote));
    updateMarks(); // the note is fitted to its room
    rulesLabel.setBounds (local (l.rulesLabel));
    rulesField.setBounds (local (l.rulesField));
    exclusionsLabel.setBounds (local (l.exclusionsLabel));
    exclusionsField.setBounds (local (l.exclusionsField));

    // Rebuilt on each layout for paint to draw behind the rules and exclusions sections.
    sectionPanels.clear();

    for (const auto& section : l.sectionPanels)
        sectionPanels.push_back (local (section));
}

void StemEditorPanel::paint (juce::Graphics& g)
{
    // The Keyword rules and Stem-wide exclusions sections stand out from the panel.
    for (const auto& section : sectionPanels)
        drawPanel (g, section, currentPalette().raisedBackground);
}

std::unique_ptr<juce::ComponentTraverser> StemEditorPanel::createKeyboardFocusTraverser()
{
    // The colour button is not in the traversal order; Tab moves only through these six controls.
    return std::make_unique<FocusBlockTraverser> (std::vector<juce::Component*> {
        &nameField, &codeField, &tokenField, &prioritySlider, &rulesField, &exclusionsField });
}

} // namespace dunmoor::ui
