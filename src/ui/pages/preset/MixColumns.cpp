/*
 * Runs the alternative-mix columns of the preset page: a heading strip that names each mix and
 * takes clicks, an add button and a cue chooser. Schema edits are made on a copy and handed out
 * through onPresetEdited, then columnsChanged repaints the heading and calls onColumnsChanged.
 * With a cue chosen, a tick becomes an exception stored on that cue through the session, and
 * audition zones appear in the columns. Tick membership is cached in a MixTicks that is rebuilt
 * lazily whenever mixTicksStale is set by preset, track or scope changes. Column geometry comes
 * from StemRowLayout, using the owner's scroll offset and a width fitted to the widest mix name.
 */
#include "MixColumns.h"

#include "PresetAudition.h"
#include "StemFieldEdits.h"
#include "ui/look/PaintedText.h"
#include "ui/look/ShortenedText.h"

namespace dunmoor::ui
{

/** The strip above the stem rows that names the alternative-mix columns: a double-click
    renames, the cross removes, the zone on the left of a column auditions it for the chosen cue. */
class MixColumns::Heading : public juce::Component,
                            public juce::TooltipClient,
                            public PaintsTexts
{
public:
    // Holds only a reference to the owner and reads the schema, cue and layout through it on every
    // event, so it never keeps a stale list of mixes.
    explicit Heading (MixColumns& c) : columns (c) {}

    // The hovered column is recorded only for getTooltip and causes no repaint; only a change of
    // the cross under the mouse repaints, so the cross highlight follows the pointer.
    void mouseMove (const juce::MouseEvent& e) override
    {
        hoveredColumn = TickColumns::columnAt (layout(), e.x);
        const int cross = TickColumns::crossAt (layout(), e.x);

        if (cross != hoveredCross)
        {
            hoveredCross = cross;
            repaint();
        }
    }

    void mouseExit (const juce::MouseEvent&) override
    {
        hoveredColumn = -1;

        if (hoveredCross != -1)
        {
            hoveredCross = -1;
            repaint();
        }
    }

    // Hit tests run in a fixed order: the cross wins, then the audition zone (only when a cue is
    // chosen), then the popup menu. A plain left-click on a name does nothing, because renaming is
    // on double-click. Clicks that fall outside an existing mix column return early.
    void mouseDown (const juce::MouseEvent& e) override
    {
        const auto l = layout();
        const int column = TickColumns::columnAt (l, e.x);
        const auto& mixes = columns.session.getPreset().schema.alternativeMixes;

        if (column < 0 || column >= (int) mixes.size())
            return;

        const auto mix = mixes[(size_t) column];
        const bool hasCue = columns.hasCue();

        if (TickColumns::crossAt (l, e.x) == column)
        {
            columns.removeSubmix (mix.id);
        }
        else if (hasCue && TickColumns::isInAuditionZone (l, column, e.x, hasCue))
        {
            columns.audition.auditionMix (mix, columns.selectedCueKey);
        }
        else if (e.mods.isPopupMenu())
        {
            juce::PopupMenu menu;
            menu.addItem (1, "Rename...");
            menu.addItem (2, "Remove this alternative mix");

            // The menu result arrives later, so the callback captures a SafePointer and the mix id
            // rather than the mix. If MixColumns is gone by then the result is dropped, and both
            // actions look the mix up again by id.
            columns.context.seams.showPopupMenu (menu, popupMenuOptionsFor (this).withTargetComponent (this),
                                                 [safe = juce::Component::SafePointer<MixColumns> (&columns), mixId = mix.id] (int result)
                                                 {
                                                     if (safe == nullptr)
                                                         return;

                                                     if (result == 1)
                                                         safe->renameSubmix (mixId);
                                                     else if (result == 2)
                                                         safe->removeSubmix (mixId);
                                                 });
        }
    }

    // A double-click on a column's cross does not rename, so a fast double-click there only leads
    // to removal.
    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        const auto l = layout();
        const int column = TickColumns::columnAt (l, e.x);
        const auto& mixes = columns.session.getPreset().schema.alternativeMixes;

        if (column >= 0 && column < (int) mixes.size() && TickColumns::crossAt (l, e.x) != column)
            columns.renameSubmix (mixes[(size_t) column].id);
    }

    /** "Stem" over the names, then each alternative mix's name in its column, beside its
        audition zone and before its cross; a name too long for its column is shortened at the
        end, and the tooltip over the column gives it whole. */
    std::vector<PaintedText> getPaintedTexts() const override
    {
        const auto l = layout();
        const auto textColour = getLookAndFeel().findColour (juce::TableHeaderComponent::textColourId);
        const auto& nameArea = l.nameArea;
        // The "Stem" text is always at index 0, and paint and getTooltip rely on mix i's name
        // being at index i + 1.
        std::vector<PaintedText> texts { { "Stem",
                                           juce::Rectangle<int> (nameArea.getX() + 12, nameArea.getY(), juce::jmax (0, nameArea.getWidth() - 12), nameArea.getHeight()).toFloat(),
                                           fontBold14(), textColour } };

        const auto& mixes = columns.session.getPreset().schema.alternativeMixes;

        // The loop is bounded by both the layout's columns and the schema's mixes, so a layout
        // computed for another count never indexes past either one.
        for (size_t i = 0; i < l.columns.size() && i < mixes.size(); ++i)
        {
            const auto column = l.columns[i];
            // The name runs from the column's left edge to the cross; with a cue chosen it starts
            // after the audition zone instead.
            auto nameZone = column.withRight (TickColumns::crossZone (column).getX());

            if (columns.hasCue())
                nameZone.setLeft (TickColumns::auditionZone (column, true).getRight());

            // The columns scroll sideways under the tick area, which is all of them that shows.
            const juce::Rectangle<int> area (nameZone.getX() + 4, nameZone.getY(), juce::jmax (0, nameZone.getWidth() - 8), nameZone.getHeight());
            // The shortened text is compared with the full name below to decide whether the column
            // gets a tooltip.
            PaintedText name { shortenToFit (mixes[i].name, fontBold14(), (float) area.getWidth(), Shortening::atEnd), area.toFloat(), fontBold14(),
                               textColour, juce::Justification::centred };
            name.mayBeShortened = true;
            name.scrollsSideways = true;

            // Over a column whose name is shortened, the whole name comes first.
            if (name.text != mixes[i].name)
                name.tooltip = mixes[i].name + "\n\n" + hint;

            texts.push_back (name);
        }

        return texts;
    }

    void paint (juce::Graphics& g) override
    {
        auto& lf = getLookAndFeel();
        const auto bounds = getLocalBounds();
        g.setGradientFill (subtleGradient (lf.findColour (juce::TableHeaderComponent::backgroundColourId), bounds.toFloat()));
        g.fillRect (bounds.withTrimmedBottom (1));
        g.setColour (lf.findColour (juce::TableHeaderComponent::outlineColourId));
        g.fillRect (bounds.withTop (bounds.getBottom() - 1));

        const auto l = layout();
        const auto texts = getPaintedTexts();
        // "Stem" is drawn before the clip is set because it lies in the name area, outside the
        // tick area. The mix names are drawn inside the clip, so columns scrolled past either edge
        // are cut off.
        drawPaintedText (g, texts[0]);

        const auto& schema = columns.session.getPreset().schema;
        const bool hasCue = columns.hasCue();
        const auto palette = currentPalette();

        // Restores the clip region when the scope ends.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (l.tickArea);

        for (size_t i = 0; i < l.columns.size() && i < schema.alternativeMixes.size(); ++i)
        {
            const auto& mix = schema.alternativeMixes[i];
            const auto column = l.columns[i];
            drawDividerLine (g, column.getX(), column.getY(), juce::jmax (0, column.getHeight() - 1));

            const auto cross = TickColumns::crossZone (column);

            if (hasCue)
            {
                const auto zone = TickColumns::auditionZone (column, true);
                const auto id = PresetAudition::mixSourceId (columns.selectedCueKey, mix.id);
                PresetAudition::drawButton (g, zone, columns.audition.isSourcePlaying (id), true, palette.accent, palette.textSecondary);
            }

            drawPaintedText (g, texts[i + 1]);

            // Each cross is two 1.4-pixel diagonals in a 9 x 9 box, centred in the cross zone
            // across and in the column up and down. For example, a cross zone at x 200 that is 20
            // wide gives cx = 200 + 11 / 2 = 205.5.
            const float cx = (float) cross.getX() + (float) (cross.getWidth() - 9) / 2.0f;
            const float cy = (float) column.getY() + (float) (column.getHeight() - 9) / 2.0f;
            g.setColour ((int) i == hoveredCross ? palette.textPrimary : palette.textSecondary);
            g.drawLine (cx, cy, cx + 9.0f, cy + 9.0f, 1.4f);
            g.drawLine (cx, cy + 9.0f, cx + 9.0f, cy, 1.4f);
        }
    }

    // hoveredColumn maps to text index hoveredColumn + 1. The hint is returned when the mouse is
    // outside any column, past the last name, or over a name that was not shortened.
    juce::String getTooltip() override
    {
        const auto texts = getPaintedTexts();

        if (hoveredColumn < 0 || hoveredColumn + 1 >= (int) texts.size() || texts[(size_t) hoveredColumn + 1].tooltip.isEmpty())
            return hint;

        return texts[(size_t) hoveredColumn + 1].tooltip;
    }

private:
    static constexpr const char* hint = "Double-click a heading to rename it. The cross removes that alternative mix.";

    // Uses the owner's rowLayout on the heading's own bounds, so it shares the owner's scroll
    // offset and column width.
    StemRowLayout layout() const { return columns.rowLayout (getLocalBounds()); }

    MixColumns& columns;
    // -1 means there is no cross or column under the mouse.
    int hoveredCross = -1;
    int hoveredColumn = -1;
};

//==============================================================================
MixColumns::MixColumns (PresetPageContext& contextToUse, PresetAuditionStrip& auditionToUse)
    : context (contextToUse),
      session (contextToUse.session),
      audition (auditionToUse)
{
    setTitle ("Alternative mix scope");
    // Only its controls and the heading take the mouse; the gap between them is the page's.
    setInterceptsMouseClicks (false, true);

    // Heading is defined only in this file; the destructor below is defaulted here so that the
    // unique_ptr sees the complete type.
    heading = std::make_unique<Heading> (*this);
    heading->setTitle ("Alternative mixes");

    addMixButton.setTitle (addMixButton.getButtonText());
    addMixButton.setTooltip ("An extra file built from the stems you tick in its column, such as an instrumental. The full mix still contains every stem.");

    setUpLabel (cueLabel, "Cue", LabelTone::secondary, juce::Justification::centredRight);
    cueLabel.setBorderSize ({ 1, 0, 1, 5 }); // the row's left edge needs no margin of the label's own
    cueChoice.setTitle ("Cue");
    cueChoice.setTooltip ("Which cue these ticks are about. With All cues you are editing the preset; with one cue you are making an exception for that cue, kept in the project.");
    cueChoice.addItem ("All cues", 1);
    // Selected without notification so that construction does not run cueChoiceChanged, which
    // would stop the preview engine.
    cueChoice.setSelectedId (1, juce::dontSendNotification);

    addAllAndMakeVisible (*this, { heading.get(), &addMixButton, &cueLabel, &cueChoice });

    addMixButton.onClick = [this] { addSubmix(); };
    cueChoice.onChange = [this] { cueChoiceChanged(); };

    // The index must exist before refreshCueChoices, which builds the choices from it.
    rebuildCueStemIndex();
    refreshCueChoices();
}

MixColumns::~MixColumns() = default;

void MixColumns::columnsChanged()
{
    repaintHeading();

    if (onColumnsChanged != nullptr)
        onColumnsChanged();
}

void MixColumns::repaintHeading()
{
    heading->repaint();
}

//==============================================================================
void MixColumns::addSubmix()
{
    // The limit is checked before asking for a name, so the user is not prompted for a mix that
    // cannot be added.
    if ((int) session.getPreset().schema.alternativeMixes.size() >= maxAlternativeMixes)
    {
        context.showMessage (juce::MessageBoxIconType::InfoIcon, "That is as many as you can have",
                             "A schema can define up to " + juce::String (maxAlternativeMixes)
                                 + " alternative mixes. Each one is a whole extra render of the project.");
        return;
    }

    // The schema copy is taken when the name arrives, not at click time. An empty id returned by
    // addAlternativeMix leaves the preset untouched.
    context.askForName ("New alternative mix", "Name:", "Instrumental", [this] (const juce::String& name)
    {
        auto copy = session.getPreset().schema;

        if (copy.addAlternativeMix (name).isNotEmpty())
            commitSubmixTicks (copy);
    });
}

void MixColumns::renameSubmix (const juce::String& mixId)
{
    const auto* mix = session.getPreset().schema.findAlternativeMix (mixId);

    if (mix == nullptr)
        return;

    TextPromptRequest request;
    request.title = "Rename the alternative mix";
    request.message = "This name is what the file is called.";
    request.fields = { { "name", "Name", mix->name, maxFieldCharacters },
                       { "code", "Short code (optional)", mix->shortCode, maxFieldCharacters } };
    request.okText = "Rename";

    context.askForTexts (request, [this, mixId] (const juce::StringArray& texts)
    {
        // The name is cut to maxFieldCharacters and then trimmed; an empty name cancels the
        // rename. An empty short code is accepted and replaces the old one.
        const auto name = texts[0].substring (0, maxFieldCharacters).trim();

        if (name.isEmpty())
            return;

        // The mix is found again by id in a fresh copy because it may have been removed while the
        // prompt was open; if it is gone, nothing changes.
        auto copy = session.getPreset().schema;
        auto* target = copy.findAlternativeMix (mixId);

        if (target == nullptr)
            return;

        target->name = name;
        target->shortCode = texts[1].substring (0, maxFieldCharacters).trim();
        commitSubmixTicks (copy);
    });
}

void MixColumns::removeSubmix (const juce::String& mixId)
{
    const auto* mix = session.getPreset().schema.findAlternativeMix (mixId);

    if (mix == nullptr)
        return;

    context.askBeforeDestroying (juce::MessageBoxIconType::QuestionIcon, "Remove this alternative mix?",
                                 "\"" + mix->name + "\" will no longer be written. The stems themselves are not affected.", "Remove",
                                 [this, mixId] (bool confirmed)
    {
        if (! confirmed)
            return;

        auto copy = session.getPreset().schema;

        if (copy.removeAlternativeMix (mixId))
            commitSubmixTicks (copy);
    });
}

// Every preset-level mix edit passes through here. The schema is set on a copy of the whole preset
// and offered through onPresetEdited. Without a handler the edit goes nowhere, but the heading
// still repaints.
void MixColumns::commitSubmixTicks (const StemSchema& schema)
{
    auto copy = session.getPreset();
    copy.schema = schema;

    // The page lays itself out again, so the columns follow the names.
    if (onPresetEdited != nullptr)
        onPresetEdited (copy);

    columnsChanged();
}

// Out-of-range columns are ignored. With a cue chosen, the toggle flips the cue-aware membership
// that the tick shows; at preset level it flips the mix's own stemIds.
void MixColumns::tickClicked (const Stem& stem, int column)
{
    const auto& schema = session.getPreset().schema;

    if (column < 0 || column >= (int) schema.alternativeMixes.size())
        return;

    const auto mix = schema.alternativeMixes[(size_t) column];
    const bool member = isStemInMix (column, stem.id);

    if (hasCue())
    {
        // An exception for this cue, kept in the project; the preset is not touched.
        session.setCueMixMember (selectedCueKey, mix, stem.id, ! member);
        columnsChanged();
        return;
    }

    auto copy = schema;

    if (copy.setAlternativeMixMember (mix.id, stem.id, ! mix.stemIds.contains (stem.id)))
        commitSubmixTicks (copy);
}

//==============================================================================
const MixTicks& MixColumns::currentMixTicks()
{
    // Rebuilt only when stale. It gets the chosen cue, or null for preset ticks or a key that no
    // longer finds a cue.
    if (mixTicksStale)
    {
        mixTicks = MixTicks (session.getPreset().schema, hasCue() ? session.findCue (selectedCueKey) : nullptr);
        mixTicksStale = false;
    }

    return mixTicks;
}

bool MixColumns::isStemInMix (int mixIndex, const juce::String& stemId)
{
    return currentMixTicks().isMember (mixIndex, stemId);
}

bool MixColumns::cueHasTracks (const juce::String& stemId) const
{
    return cueStemIndex.hasTracks (selectedCueKey, stemId);
}

void MixColumns::rebuildCueStemIndex()
{
    cueStemIndex = CueStemIndex (session.getTracks());
}

void MixColumns::tracksChanged()
{
    // Cue exceptions live with the cues, so the ticks may have changed too.
    mixTicksStale = true;
    rebuildCueStemIndex();
    refreshCueChoices();
}

void MixColumns::assignmentsChanged()
{
    rebuildCueStemIndex();
    refreshCueChoices();
}

// Only marks the ticks stale; the next currentMixTicks call rebuilds them.
void MixColumns::presetChanged()
{
    mixTicksStale = true;
}

void MixColumns::refreshCueChoices()
{
    // The combo holds one "All cues" entry plus one per choice, hence the + 1 in the count check.
    // Choice i is added with id i + 2.
    auto choices = CueChoices::build (session.getCuesWithTracks(), cueStemIndex);

    // Refilled only when a text changed, so a notification that changed nothing costs nothing.
    if (choices != cueChoices || cueChoice.getNumItems() != (int) choices.items.size() + 1)
    {
        cueChoices = std::move (choices);
        cueChoice.clear (juce::dontSendNotification);
        cueChoice.addItem (CueChoices::allCuesText, CueChoices::allCuesId);

        for (size_t i = 0; i < cueChoices.items.size(); ++i)
            cueChoice.addItem (cueChoices.items[i].text, (int) i + 2);
    }

    // The selection is set again even when nothing was refilled, so it always matches
    // selectedCueKey. The combo is disabled when there is no cue to choose. Getting the all-cues
    // id back while a cue key is held is taken to mean the cue has gone.
    const int id = cueChoices.idForKey (selectedCueKey);
    cueChoice.setSelectedId (id, juce::dontSendNotification);
    cueChoice.setEnabled (! cueChoices.items.empty());

    if (id == CueChoices::allCuesId && hasCue())
    {
        // The cue has gone: back to the preset's own ticks.
        selectedCueKey = {};
        mixTicksStale = true;

        // Stops the engine only when it is playing this page's source, so other previews keep
        // playing.
        if (audition.isAuditioning())
            context.appState.previewEngine.stop();

        if (onScopeChanged != nullptr)
            onScopeChanged();
    }
}

void MixColumns::cueChoiceChanged()
{
    const auto key = cueChoices.keyForId (cueChoice.getSelectedId());
    // Every scope change stops the preview, since audition ids carry the cue key and the audition
    // cells come or go.
    context.appState.previewEngine.stop();

    selectedCueKey = key;
    mixTicksStale = true;

    // The audition cell comes or goes, and with it the room for the columns.
    if (onScopeChanged != nullptr)
        onScopeChanged();
}

//==============================================================================
StemRowLayout MixColumns::rowLayout (juce::Rectangle<int> row) const
{
    return StemRowLayout::compute (row, (int) session.getPreset().schema.alternativeMixes.size(), tickScrollOffset, hasCue(),
                                   tickColumnWidth);
}

void MixColumns::updateColumnWidth()
{
    int widest = 0;

    for (const auto& mix : session.getPreset().schema.alternativeMixes)
        widest = juce::jmax (widest, measureTextWidthCeil (fontPlain14_5(), mix.name));

    // The width is based on the widest name in the plain 14.5 font; the heading draws names in
    // bold 14 and shortens any that do not fit.
    tickColumnWidth = TickColumns::columnWidthFor (widest);
}

TickColumns MixColumns::fitColumns (int tickAreaWidth) const
{
    return TickColumns::fit (tickAreaWidth, (int) session.getPreset().schema.alternativeMixes.size(), tickColumnWidth,
                             tickScrollOffset);
}

// Only stores the offset and repaints; rowLayout and fitColumns read it on their next call.
void MixColumns::setScrollOffset (int offset)
{
    tickScrollOffset = offset;
    columnsChanged();
}

void MixColumns::layOut (const PresetPageLayout& l)
{
    setBounds (l.mixPanel);
    // PresetPageLayout rectangles are in the parent's coordinates, so each one is shifted by this
    // component's position. For example, a panel at (200, 50) and a cue label at (210, 60) give
    // the label local (10, 10).
    const auto local = [this] (juce::Rectangle<int> r) { return r - getPosition(); };

    cueLabel.setBounds (local (l.cueLabel));
    cueChoice.setBounds (local (l.cueChoice));
    addMixButton.setBounds (local (l.addMixButton));
    heading->setBounds (local (l.mixHeader));
}

} // namespace dunmoor::ui
