/*
 * Shows the Review page: a tree of stem headings with their track rows built from the session, a
 * toolbar for assignment, undo, locking and keyword rules, a filter and a cue choice, the audition
 * strip and a status line. A 10 Hz timer rebuilds the tree when sessionChanged is set, refreshes
 * the status line otherwise, and then ticks the strip. rebuildTree keeps the closed headings, the
 * selection and the scroll position across rebuilds. The selected ids live in selectionCache,
 * which both rebuildTree and handleSelectionChanged drop. Popup menus and dialogs answer later, so
 * their callbacks hold a SafePointer and do nothing once the page is gone.
 */
#include "ReviewPage.h"

#include <unordered_set>

#include "ui/pages/AssignMenu.h"
#include "ui/pages/review/ReviewAudition.h"
#include "ui/pages/review/TrackDragDescription.h"
#include "ui/look/PaintedText.h"
#include "ui/look/ShortenedText.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

namespace
{
    using IdSet = std::unordered_set<juce::String>;

    /** Each channel moved toward white: 255 - (255 - c) / (1 + amount). */
    juce::Colour brightenedBy (juce::Colour colour, float amount)
    {
        // For example, channel 100 with amount 0.6 becomes 255 - 155 / 1.6 ≈ 158. An amount of 0
        // leaves the colour as it is, and alpha is always kept.
        const auto lift = [amount] (juce::uint8 c)
        { return (juce::uint8) juce::roundToInt (255.0f - (255.0f - (float) c) / (1.0f + amount)); };

        return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()), colour.getAlpha());
    }
} // namespace

//==============================================================================
class ReviewPage::RootNode : public juce::TreeViewItem
{
public:
    explicit RootNode (ReviewPage& p) : page (p) {}

    // The root always claims children, even while the tree is empty, so it can take part in drops
    // as described below.
    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "root"; }
    int getItemHeight() const override { return 20; }

    // The tree hands a drop over an open heading with tracks, or below the last track of a
    // heading left of its indent, to the root: the row under the pointer says which stem.
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        return ! getDraggedTrackIds (details.description).isEmpty();
    }

    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int) override
    {
        // The drop goes by the y position under the pointer, not by this root item.
        page.dropTracksOnRowAt (details.description, details.localPosition.y);
    }

private:
    ReviewPage& page;
};

//==============================================================================
class ReviewPage::StemNode : public juce::TreeViewItem, public PaintsItemTexts
{
public:
    StemNode (ReviewPage& p, const ReviewHeading& heading)
        : stemId (heading.stemId), page (p), title (heading.title), uniqueName (heading.getUniqueName()), count (heading.describeCount()),
          colour (juce::Colour (heading.colour))
    {
        // Every heading starts open; rebuildTree then closes the ones the user had closed.
        setOpen (true);
    }

    const juce::String stemId;

    bool mightContainSubItems() override { return getNumSubItems() > 0; }
    juce::String getUniqueName() const override { return uniqueName; }
    int getItemHeight() const override { return 34; }

    void paintItem (juce::Graphics& g, int width, int height) override
    {
        const auto& palette = currentPalette();
        const auto w = (float) width;
        const auto h = (float) height;
        // Level and peak come from the audition strip's meters for this stem. The strip's
        // onMetersMoved repaints the tree while they move.
        const auto level = page.auditionStrip.getMeterLevel (stemId);
        const auto peak = page.auditionStrip.getMeterPeak (stemId);

        const auto band = isSelected() ? selectionTint (palette.raisedBackground, false) : palette.raisedBackground;
        g.setColour (band);
        g.fillRect (0.0f, 2.0f, w, h - 4.0f);

        if (level > 0.001f)
        {
            // The level bar runs from the left edge in proportion to the level. For example, level
            // 0.5 on a 400 px row fills 200 px, with a 2 px solid edge at its end.
            const auto length = (float) juce::roundToInt (w * level);
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.06f), 0.0f, 0.0f, colour.withAlpha (0.34f), length, 0.0f, false));
            g.fillRect (0.0f, 2.0f, length, h - 4.0f);
            g.setColour (colour.withAlpha (0.85f));
            g.fillRect (length - 2.0f, 2.0f, 2.0f, h - 4.0f);
        }

        // The peak marker is drawn only when it clearly exceeds the level, so it does not sit on
        // the bar's own edge.
        if (peak > level + 0.004f)
        {
            g.setColour (brightenedBy (colour, 0.6f));
            g.fillRect (w * peak - 2.0f, 4.0f, 2.0f, h - 8.0f);
        }

        const juce::Rectangle<float> chip (0.0f, 3.0f, (float) juce::jmin (chipWidth, width), juce::jmax (0.0f, h - 6.0f));

        if (level > 0.001f)
        {
            // Three glows are drawn around the chip, the outermost widest and faintest. At full
            // level the n = 3 glow spreads 4.8 px at alpha 0.16 / 3.
            for (int n = 3; n >= 1; --n)
            {
                g.setColour (colour.withAlpha (level * 0.16f / (float) n));
                g.fillRoundedRectangle (chip.expanded (1.6f * (float) n), 3.0f);
            }
        }

        // The chip itself brightens with the level, so a silent stem keeps its plain colour.
        g.setColour (brightenedBy (colour, level * 0.9f));
        g.fillRoundedRectangle (chip, 2.0f);

        drawPaintedTexts (g, getItemTexts (width, height));
    }

    std::vector<PaintedText> getItemTexts (int width, int height) const override
    {
        const auto& palette = currentPalette();
        // The title begins 6 px past the colour chip.
        auto text = juce::Rectangle<int> (0, 0, width, height).withTrimmedLeft (juce::jmin (chipWidth, width) + 6);
        // The count takes at most 150 px from the right, and the title gets what is left.
        const auto countArea = text.removeFromRight (juce::jmin (150, text.getWidth()));

        return { { title, text.toFloat(), fontBold16(), palette.textPrimary },
                 { count, countArea.withTrimmedRight (juce::jmin (6, countArea.getWidth())).toFloat(), fontPlain13(),
                   palette.textSecondary, juce::Justification::centredRight } };
    }

    void itemClicked (const juce::MouseEvent& e) override
    {
        // Only a popup-menu click opens the stem menu; plain clicks are left to the tree's own
        // selection handling.
        if (! e.mods.isPopupMenu())
            return;

        // An unselected heading becomes the only selection before the menu opens.
        if (! isSelected())
            setSelected (true, true);

        page.showStemMenu();
    }

    // The framework's double-click opens or closes the heading; here it plays the stem.
    void itemDoubleClicked (const juce::MouseEvent&) override
    {
        setSelected (true, true);
        page.auditionSelection();
    }

    void itemSelectionChanged (bool) override { page.handleSelectionChanged(); }

    juce::String getTooltip() override
    {
        // An empty stem id marks the heading of unassigned tracks.
        if (stemId.isEmpty())
            return "Tracks the engine could not place. Drag them onto a stem.";

        return "Click to select the whole stem, then press Track to hear its tracks summed. Double-click does the same.\n"
               "Right-click for the stem order and for expanding everything at once.";
    }

    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        return ! getDraggedTrackIds (details.description).isEmpty();
    }

    void itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int) override
    {
        page.dropTracks (details.description, stemId);
    }

private:
    // The stem's colour chip at the row's left edge; the title starts beside it.
    static constexpr int chipWidth = 5;

    ReviewPage& page;
    const juce::String title;
    const juce::String uniqueName;
    const juce::String count; // the tree is rebuilt whenever what a heading holds changes
    const juce::Colour colour;
};

//==============================================================================
class ReviewPage::TrackNode : public juce::TreeViewItem, public PaintsItemTexts
{
public:
    TrackNode (ReviewPage& p, const juce::String& id) : trackId (id), page (p) {}

    const juce::String trackId;

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return "track:" + trackId; }
    int getItemHeight() const override { return 28; }

    void paintItem (juce::Graphics& g, int width, int height) override
    {
        // A row can outlive its track until the next rebuild, so a missing track draws nothing.
        const auto* track = page.session.findTrack (trackId);

        if (track == nullptr)
            return;

        const auto& palette = currentPalette();

        if (isSelected())
        {
            g.setColour (palette.accent.withAlpha (0.25f));
            g.fillAll();
        }

        // The badge tint follows the assignment confidence, as does the badge text drawn over it.
        g.setColour (colourForConfidence (track->confidence).withAlpha (0.22f));
        g.fillRoundedRectangle (badgeArea (width, height).toFloat(), 3.0f);

        drawPaintedTexts (g, getItemTexts (width, height));
    }

    std::vector<PaintedText> getItemTexts (int width, int height) const override
    {
        const auto* track = page.session.findTrack (trackId);

        if (track == nullptr)
            return {};

        const auto& palette = currentPalette();
        const auto badge = badgeArea (width, height);
        std::vector<PaintedText> texts { { assignmentBadgeText (track->source, track->confidence), badge.toFloat(), fontPlain12(),
                                           colourForConfidence (track->confidence), juce::Justification::centred } };

        auto rest = juce::Rectangle<int> (0, 0, width, height).withTrimmedLeft (badge.getRight() + 6);

        // Locked tracks get an "L" between the badge and the name.
        if (track->source == AssignmentSource::locked)
            texts.push_back ({ "L", rest.removeFromLeft (juce::jmin (18, rest.getWidth())).toFloat(), fontPlain13(), palette.accent,
                               juce::Justification::centred });

        // The keywords (or the reason a track can't be read) take the room they need, up to a
        // limit, and leave the rest to the name.
        const auto readable = track->isReadable();
        const auto note = readable ? track->matchedKeywords.joinIntoString (", ") : track->error;
        // The note area is the note's measured width plus 18 px, but no more than 280 px and no
        // more than half the remaining room.
        const auto noteArea = rest.removeFromRight (juce::jmin (rest.getWidth() / 2, 280, measureTextWidthCeil (fontPlain13(), note) + 18));
        // Several cues are on show when the cue box is visible and "All cues" is chosen, whose key
        // is empty.
        const auto severalCuesShown = page.cueChoice.isVisible() && page.cueChoice.getChosenKey().isEmpty();

        // A name too long for its room is shortened on purpose; the tooltip then starts with it whole.
        const auto whole = buildTrackRowName (page.session, *track, severalCuesShown);
        PaintedText name { fitTrackRowName (page.session, *track, severalCuesShown, fontPlain14_5(), (float) rest.getWidth()), rest.toFloat(),
                           fontPlain14_5(), readable ? palette.textPrimary : palette.bad };
        name.mayBeShortened = true;

        // The name's tooltip is set only when shortening changed the painted name.
        if (name.text != whole)
            name.tooltip = whole + "\n" + describeTrack (*track);

        texts.push_back (name);
        texts.push_back ({ note,
                           noteArea.withTrimmedRight (juce::jmin (6, noteArea.getWidth())).toFloat(), fontPlain13(), palette.textSecondary,
                           juce::Justification::centredRight });
        return texts;
    }

    void itemClicked (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            return;

        if (! isSelected())
            setSelected (true, true);

        page.buildAssignMenu (true);
    }

    // Double-click plays this one track, whatever else is selected.
    void itemDoubleClicked (const juce::MouseEvent&) override { page.auditionStrip.auditionTrack (trackId); }

    void itemSelectionChanged (bool) override { page.handleSelectionChanged(); }

    juce::String getTooltip() override
    {
        // The texts are rebuilt at the row's current width, so the tooltip matches what is painted
        // now.
        for (const auto& text : getItemTexts (getItemPosition (false).getWidth(), getItemHeight()))
            if (text.tooltip.isNotEmpty())
                return text.tooltip;

        if (const auto* track = page.session.findTrack (trackId))
            return describeTrack (*track);

        return {};
    }

    juce::var getDragSourceDescription() override
    {
        // The drag carries the track ids that trackIdsToDrag picks from this row and the current
        // selection.
        return makeTrackDragDescription (trackIdsToDrag (trackId, page.getSelectedTrackIds()));
    }

private:
    ReviewPage& page;

    static juce::String describeTrack (const Track& track) { return track.file.getFullPathName() + "\n" + track.reason; }

    static juce::Rectangle<int> badgeArea (int width, int height)
    {
        // The badge sits 6 px in from the left and 4 px down. It is at most 78 px wide, never
        // wider than the row less 12 px, and never negative.
        return { 6, 4, juce::jmax (0, juce::jmin (width - 12, 78)), juce::jmax (0, height - 8) };
    }
};

//==============================================================================
ReviewPage::ReviewPage (AppState& appState)
    : app (appState),
      session (appState.session),
      auditionStrip (appState, cueChoice, { [this] { return getSelectedTrackIds(); }, [this] { return getTrackPreviewKey(); } })
{
    setTitle ("Review");

    rerunButton.setTooltip ("Run the keyword engine again over every cue. Locked assignments are left alone; tracks you assigned by hand are replaced only after a question.");
    assignButton.setTooltip ("Move every selected track to one stem.");
    lockButton.setTooltip ("Pin the selected assignments so automatic passes cannot change them.");
    ruleButton.setTooltip ("Turn a correction into a keyword rule in this session's preset. The preset library is only changed when you save it.");
    cueBox.setTooltip ("Which cue this page is about. Each one is a separate delivery, so what you hear here is what that cue alone will contain.");

    // Each button's accessible title is its caption.
    for (auto* button : { &rerunButton, &undoButton, &redoButton, &assignButton, &lockButton, &unlockButton, &ruleButton, &expandButton, &collapseButton })
        button->setTitle (button->getButtonText());

    filterBox.setTitle ("Show");
    cueBox.setTitle ("Cue");
    statusLabel.setTitle ("Status");
    tree.setTitle ("Stems and tracks");
    filterLabel.setTitle ("Show");
    cueLabel.setTitle ("Cue");

    for (auto* label : { &filterLabel, &cueLabel })
        label->setJustificationType (juce::Justification::centredRight);

    for (auto* label : { &filterLabel, &cueLabel, &statusLabel })
        setLabelTone (*label, LabelTone::secondary);

    // These ids are the ones reviewFilterFromBoxId turns back into a filter.
    filterBox.addItem ("Everything", 1);
    filterBox.addItem ("Needs attention", 2);
    filterBox.addItem ("Unassigned only", 3);
    filterBox.addItem ("Ambiguous only", 4);
    filterBox.setSelectedId (1, juce::dontSendNotification);

    rerunButton.onClick = [this] { rerunAutoAssign(); };
    undoButton.onClick = [this] { session.undo(); };
    redoButton.onClick = [this] { session.redo(); };
    assignButton.onClick = [this] { buildAssignMenu (false); };
    lockButton.onClick = [this] { session.setTracksLocked (getSelectedTrackIds(), true); };
    unlockButton.onClick = [this] { session.setTracksLocked (getSelectedTrackIds(), false); };
    ruleButton.onClick = [this] { showRuleMenu(); };
    expandButton.onClick = [this] { setAllHeadingsOpen (true); };
    collapseButton.onClick = [this] { setAllHeadingsOpen (false); };

    // A new filter only rebuilds the tree; the selection of tracks still shown survives the
    // rebuild.
    filterBox.onChange = [this]
    {
        filter = reviewFilterFromBoxId (filterBox.getSelectedId());
        rebuildTree();
    };

    cueBox.onChange = [this]
    {
        cueChoice.choose (cueBox.getSelectedId());
        // The previous cue's audition stops, since this page plays one cue at a time.
        app.previewEngine.stop();
        rebuildTree();
        updateStatusLine();
        // The waveform is refreshed directly, as the rebuild restores the selection while
        // rebuilding is set.
        auditionStrip.refreshWaveform();
    };

    auditionStrip.onMixChosen = [this] { updateStatusLine(); };
    // Meter movement repaints the tree, since stem headings draw the levels.
    auditionStrip.onMetersMoved = [this] { tree.repaint(); };
    auditionStrip.onWarning = [this] (const juce::String& title, const juce::String& message) { app.seams->showWarning (title, message, this); };

    tree.setDefaultOpenness (true);
    tree.setMultiSelectEnabled (true);
    // The root stays hidden; its children, the stem headings, form the top level.
    tree.setRootItemVisible (false);
    tree.setIndentSize (18);
    applyTreeColours();
    // The root node must exist before rebuildTree fills it, and it stays owned by this page.
    root = std::make_unique<RootNode> (*this);
    tree.setRootItem (root.get());

    addAllAndMakeVisible (*this, { &tree, &rerunButton, &undoButton, &redoButton, &assignButton, &lockButton, &unlockButton, &ruleButton, &expandButton, &collapseButton, &filterBox, &filterLabel, &cueBox, &cueLabel, &auditionStrip, &statusLabel });

    session.addListener (this);
    rebuildTree();
    // The timer drives both the deferred rebuild and the audition strip's tick.
    startTimerHz (10);
}

ReviewPage::~ReviewPage()
{
    // The timer stops first, so no tick runs while the page is torn down.
    stopTimer();
    session.removeListener (this);
    // The tree lets go of the root before the page's own pointer deletes it, so it never holds a
    // deleted item.
    tree.setRootItem (nullptr);
}

//==============================================================================
void ReviewPage::applyTreeColours()
{
    // Rows draw their own selection; the open/close arrows must stand out from the rows.
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);
    tree.setColour (juce::TreeView::linesColourId, currentPalette().textSecondary);
}

void ReviewPage::lookAndFeelChanged()
{
    // A new look-and-feel can bring a new palette, so the tree colours are set again.
    applyTreeColours();
}

void ReviewPage::paint (juce::Graphics& g)
{
    g.fillAll (currentPalette().windowBackground);
}

void ReviewPage::resized()
{
    auto area = getLocalBounds().reduced (12);

    // The toolbar takes 30 px from the top; the 12 px margin is already removed.
    auto toolbar = area.removeFromTop (30);

    // Each control takes its width from one end of a row (cut to what is left), at its own top
    // and height within the row (the row's whole height when none is given), then a gap.
    const auto take = [] (juce::Component& c, juce::Rectangle<int>& row, bool fromLeft, int width, int gap, int top = 0, int height = -1)
    {
        // Width and gap are clamped to what is left, so late controls on a narrow page shrink to
        // zero instead of overlapping.
        auto slot = fromLeft ? row.removeFromLeft (juce::jmin (width, row.getWidth()))
                             : row.removeFromRight (juce::jmin (width, row.getWidth()));
        c.setBounds (height < 0 ? slot : slot.withTrimmedTop (top).withHeight (height));

        if (fromLeft)
            row.removeFromLeft (juce::jmin (gap, row.getWidth()));
        else
            row.removeFromRight (juce::jmin (gap, row.getWidth()));
    };

    // The left group keeps its widths while the cue choice has its room; on a narrow page its
    // buttons shrink to their captions first, so that a long cue name keeps its stem count.
    struct LeftButton
    {
        juce::TextButton& button;
        int width, gap;
    };

    const LeftButton leftGroup[] = { { rerunButton, 150, 5 }, { undoButton, 64, 5 },  { redoButton, 64, 12 }, { assignButton, 110, 5 },
                                     { lockButton, 64, 5 },   { unlockButton, 74, 5 }, { ruleButton, 130, 0 } };
    constexpr int cueWidth = 200, cueLabelWidth = 40, cueGap = 12;

    // The filter box and its label are laid out first, at the far right, so they always keep their
    // widths.
    take (filterBox, toolbar, false, 160, 0);
    take (filterLabel, toolbar, false, 46, 0);

    int leftGroupWidth = 0;
    for (const auto& b : leftGroup)
        leftGroupWidth += b.width + b.gap;

    // The full left group totals 693 px. With the cue box visible, the page goes compact when less
    // than 693 + 12 + 40 + 12 + 200 = 957 px remain.
    const auto compact = cueBox.isVisible() && toolbar.getWidth() - leftGroupWidth - cueGap - cueLabelWidth - cueGap < cueWidth;
    const auto widthOf = [compact] (const LeftButton& b)
    {
        const auto caption = (int) std::ceil (measureLineWidth (b.button.getLookAndFeel().getTextButtonFont (b.button, 30), b.button.getButtonText()));
        // A compact button shrinks to its caption plus 24 px, but never grows past its normal
        // width.
        return compact ? juce::jmin (b.width, caption + 24) : b.width;
    };

    if (compact)
    {
        leftGroupWidth = 0;
        for (const auto& b : leftGroup)
            leftGroupWidth += widthOf (b) + b.gap;
    }

    if (cueBox.isVisible())
    {
        toolbar.removeFromRight (juce::jmin (cueGap, toolbar.getWidth()));
        // The cue box gets whatever the left group, label and gap leave, up to 200 px and never
        // less than 0.
        take (cueBox, toolbar, false, juce::jlimit (0, cueWidth, toolbar.getWidth() - leftGroupWidth - cueGap - cueLabelWidth), 0);
        take (cueLabel, toolbar, false, cueLabelWidth, 0);
    }

    for (const auto& b : leftGroup)
        take (b.button, toolbar, true, widthOf (b), b.gap);

    area.removeFromTop (6);
    const auto audition = area.removeFromTop (38);

    // The strip's buttons take the left of the row first, the tree's two buttons its right end,
    // and the strip's waveform what lies between.
    auto right = audition.withTrimmedLeft (juce::jmin (ReviewAuditionStrip::buttonsWidth, audition.getWidth()));
    // The collapse and expand buttons take the audition row's right end, 4 px down and 30 px tall.
    take (collapseButton, right, false, 110, 5, 4, 30);
    take (expandButton, right, false, 100, 12, 4, 30);
    // The strip spans from the row's left edge to just before the tree buttons, so its waveform
    // fills the space between.
    auditionStrip.setBounds (audition.withRight (right.getRight()));

    area.removeFromTop (6);
    // The status line takes up to 22 px from the bottom, and the tree gets everything left.
    statusLabel.setBounds (area.removeFromBottom (juce::jmin (22, area.getHeight())));
    area.removeFromBottom (juce::jmin (6, area.getHeight()));
    tree.setBounds (area);
}

//==============================================================================
void ReviewPage::timerCallback()
{
    // A rebuild already updates the status line, so the timer does one or the other, never both.
    if (sessionChanged)
    {
        sessionChanged = false;
        rebuildTree();
    }
    else
    {
        updateStatusLine();
    }

    auditionStrip.tick();
}

//==============================================================================
void ReviewPage::rebuildTree()
{
    // While set, handleSelectionChanged does not stop auditions for the selection this rebuild
    // restores.
    const juce::ScopedValueSetter<bool> guard (rebuilding, true);
    ++rebuildCount;

    // The cue and mix choices are refreshed first, since the headings built below depend on the
    // chosen cue.
    refreshCueChoices();
    auditionStrip.refreshMixChoices();

    // What the user sees stays: closed headings, the selection (tracks by id, so a track that
    // moved to another stem stays selected; headings by stem) and the scroll position.
    IdSet closedHeadings, selectedHeadings, selectedTracks;

    for (int i = 0; i < root->getNumSubItems(); ++i)
    {
        // Every child of the root is a StemNode and every child of a heading is a TrackNode, as
        // rebuildTree builds them, so the static casts hold.
        auto* heading = static_cast<StemNode*> (root->getSubItem (i));

        if (! heading->isOpen())
            closedHeadings.insert (heading->getUniqueName());

        if (heading->isSelected())
            selectedHeadings.insert (heading->getUniqueName());

        for (int j = 0; j < heading->getNumSubItems(); ++j)
            if (auto* row = heading->getSubItem (j); row->isSelected())
                selectedTracks.insert (static_cast<TrackNode*> (row)->trackId);
    }

    // The scroll offset is read before the rows are cleared, which would reset it.
    const auto scrollY = tree.getViewport()->getViewPositionY();

    // The cached selection is dropped before its rows are.
    selectionCache.reset();
    root->clearSubItems();

    const auto headings = buildReviewHeadings (session, app.isStemsAlphabetical(), filter, cueChoice.getChosenKey(), currentPalette().bad.getARGB());

    for (const auto& heading : headings)
    {
        // Rows go under the heading before it joins the tree, so no row asks for a relayout.
        auto node = std::make_unique<StemNode> (*this, heading);

        for (const auto& id : heading.trackIds)
        {
            auto row = std::make_unique<TrackNode> (*this, id);

            // Rows are reselected without notification, so no itemSelectionChanged fires per row;
            // one handleSelectionChanged runs at the end.
            if (selectedTracks.count (id) > 0)
                row->setSelected (true, false, juce::dontSendNotification);

            node->addSubItem (row.release());
        }

        if (closedHeadings.count (node->getUniqueName()) > 0)
            node->setOpen (false);

        if (selectedHeadings.count (node->getUniqueName()) > 0)
            node->setSelected (true, false, juce::dontSendNotification);

        root->addSubItem (node.release());
    }

    // JUCE's openness format: the root is open at the old scroll position, and only the closed
    // headings are listed. With default openness on, every other heading opens.
    juce::XmlElement scroll ("OPEN");
    scroll.setAttribute ("id", "root");
    scroll.setAttribute ("scrollPos", scrollY);
    for (const auto& name : closedHeadings)
        scroll.createNewChildElement ("CLOSED")->setAttribute ("id", name);
    // false means the stored selection is not restored, because the selection was already put back
    // by id above.
    tree.restoreOpennessState (scroll, false);

    updateStatusLine();
    handleSelectionChanged();
}

void ReviewPage::refreshCueChoices()
{
    const auto change = cueChoice.refresh (session);

    // The box should hold "All cues" plus one item per entry while visible, and nothing while
    // hidden. A count mismatch also forces a refill.
    if (change.refilled || cueBox.getNumItems() != (cueChoice.isVisible() ? (int) cueChoice.getEntries().size() + 1 : 0))
    {
        cueBox.clear (juce::dontSendNotification);

        if (cueChoice.isVisible())
        {
            cueBox.addItem ("All cues", 1);
            int id = 2;
            for (const auto& entry : cueChoice.getEntries())
                cueBox.addItem (entry.text, id++);
        }
    }

    // The selection is set without notification, so onChange does not stop the engine and start
    // another rebuild.
    if (cueChoice.isVisible())
        cueBox.setSelectedId (cueChoice.getSelectedBoxId(), juce::dontSendNotification);

    if (change.visibilityChanged || cueBox.isVisible() != cueChoice.isVisible())
    {
        cueBox.setVisible (cueChoice.isVisible());
        cueLabel.setVisible (cueChoice.isVisible());
        // The toolbar layout depends on whether the cue box is visible, so a visibility change
        // relays it out.
        resized();
    }
}

void ReviewPage::updateStatusLine()
{
    const auto selected = getSelectedTrackIds();
    // The enablement depends on the undo position, the selection size and whether the chosen mix
    // has any files.
    const auto e = computeReviewEnablement (session.getUndoIndex(), session.getNumUndoStates(), selected.size(), ! auditionStrip.getMixFiles().isEmpty());

    undoButton.setEnabled (e.undo);
    redoButton.setEnabled (e.redo);
    for (auto* b : { &assignButton, &lockButton, &unlockButton, &ruleButton })
        b->setEnabled (e.selectionActions);
    auditionStrip.setButtonsEnabled (e.track, e.mix);

    const auto text = buildReviewStatusText (session, cueChoice.getChosenKey());
    // The text is set only when it changed, since this runs on every timer tick without a rebuild.
    if (statusLabel.getText() != text)
        statusLabel.setText (text, juce::dontSendNotification);
}

juce::StringArray ReviewPage::getSelectedTrackIds() const
{
    // Every selection change comes through handleSelectionChanged and every new set of rows
    // through rebuildTree, which both drop this copy; a tick with 2048 rows selected then costs
    // no walk of the tree.
    if (selectionCache.has_value())
        return selectionCache->ids;

    // A selected heading counts as all of its rows. seen keeps the first occurrence of each id, in
    // tree order.
    juce::StringArray ids;
    IdSet seen;

    for (int i = 0; i < root->getNumSubItems(); ++i)
    {
        const auto* heading = root->getSubItem (i);
        const auto whole = heading->isSelected();

        for (int j = 0; j < heading->getNumSubItems(); ++j)
            if (auto* row = heading->getSubItem (j); whole || row->isSelected())
                if (const auto& id = static_cast<TrackNode*> (row)->trackId; seen.insert (id).second)
                    ids.add (id);
    }

    // The preview key is built from the same ids, so the key and the list always describe one
    // selection.
    selectionCache = SelectionCache { ids, makeTrackPreviewKey (ids) };
    return ids;
}

void ReviewPage::handleSelectionChanged()
{
    // The cache is dropped first, so the preview key read below reflects the new selection.
    selectionCache.reset();

    // A track audition that no longer matches the selection stops; a mix plays on. While the
    // tree is rebuilt the selection is only being restored, so nothing stops then.
    auto& engine = app.previewEngine;

    if (! rebuilding)
    {
        // Only a track audition whose key no longer matches the selection is stopped; any other id
        // is left playing.
        if (engine.getRequestedSourceId().startsWith ("track:") && ! engine.isActiveFor (getTrackPreviewKey()))
            engine.stop();

        // The buttons follow the selection at once rather than at the next tick.
        updateStatusLine();
    }

    // The waveform follows the selection even during a rebuild.
    auditionStrip.refreshWaveform();
}

void ReviewPage::setAllHeadingsOpen (bool open)
{
    for (int i = 0; i < root->getNumSubItems(); ++i)
        root->getSubItem (i)->setOpen (open);
}

void ReviewPage::toggleAlphabeticalStems (bool alphabetical)
{
    // The tree is rebuilt only on a real change of order.
    if (alphabetical != app.isStemsAlphabetical())
    {
        app.setStemsAlphabetical (alphabetical);
        rebuildTree();
    }
}

void ReviewPage::dropTracksOnRowAt (const juce::var& description, int y)
{
    auto* item = tree.getItemAt (y);

    // A drop on a track row goes to that row's heading; a drop on neither kind of row does
    // nothing.
    if (auto* row = dynamic_cast<TrackNode*> (item))
        item = row->getParentItem();

    if (auto* heading = dynamic_cast<StemNode*> (item))
        dropTracks (description, heading->stemId);
}

void ReviewPage::dropTracks (const juce::var& description, const juce::String& stemId)
{
    const auto ids = getDraggedTrackIds (description);

    // An empty drag description moves nothing.
    if (! ids.isEmpty())
        session.assignTracks (ids, stemId, false);
}

//==============================================================================
juce::String ReviewPage::getTrackPreviewKey() const
{
    // getSelectedTrackIds always leaves selectionCache filled, so the cache can be read straight
    // after it.
    getSelectedTrackIds();
    return selectionCache->previewKey;
}

//==============================================================================
void ReviewPage::showInformation (const juce::String& title, const juce::String& message)
{
    MessageBoxRequest request;
    request.icon = juce::MessageBoxIconType::InfoIcon;
    request.title = title;
    request.message = message;
    request.associatedComponent = this;
    app.seams->showMessageBox (request, {});
}

void ReviewPage::rerunAutoAssign()
{
    const auto manual = session.countManualAssignments();

    // With nothing assigned by hand there is nothing to lose, so the engine runs without asking.
    if (manual == 0)
    {
        session.autoAssign();
        return;
    }

    // The one action that overwrites decisions the user made by hand says so first.
    MessageBoxRequest question;
    question.icon = juce::MessageBoxIconType::QuestionIcon;
    question.title = "Re-run auto assign";
    // For example, 1 manual track reads "It replaces 1 track … Undo brings it back."; any other
    // count uses the plural.
    question.message = "Re-run the automatic assignment? It replaces " + juce::String (manual) + (manual == 1 ? " track" : " tracks")
                       + " you assigned by hand; locked tracks stay.\n\n" + (manual == 1 ? "Undo brings it back." : "Undo brings them back.");
    question.okText = "Re-run";
    question.cancelText = "Keep";
    question.destroys = MessageBoxRequest::Destroys::yes;
    question.associatedComponent = this;

    juce::Component::SafePointer<ReviewPage> safe (this);
    // The answer arrives later, so autoAssign runs only if the page still exists and the user
    // confirmed.
    app.seams->askOkCancel (question, [safe] (bool confirmed)
    {
        if (safe != nullptr && confirmed)
            safe->session.autoAssign();
    });
}

void ReviewPage::showStemMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Sort stems alphabetically", true, app.isStemsAlphabetical());
    menu.addSeparator();
    menu.addItem (2, "Expand all");
    menu.addItem (3, "Collapse all");

    juce::Component::SafePointer<ReviewPage> safe (this);
    app.seams->showPopupMenu (menu, popupMenuOptionsFor (this).withTargetComponent (&tree), [safe] (int result)
    {
        if (safe == nullptr)
            return;

        // Item 1 flips the current order; items 2 and 3 open or close every heading. A dismissed
        // menu returns 0 and does nothing.
        if (result == 1)
            safe->toggleAlphabeticalStems (! safe->app.isStemsAlphabetical());
        else if (result == 2 || result == 3)
            safe->setAllHeadingsOpen (result == 2);
    });
}

void ReviewPage::showRuleMenu()
{
    const auto ids = getSelectedTrackIds();

    if (ids.isEmpty())
        return;

    // Only the first selected track is used to suggest a rule.
    const auto* track = session.findTrack (ids[0]);

    if (track == nullptr)
        return;

    const auto fileName = track->file.getFileName();

    // A track without a stem has no correction to turn into a rule yet.
    if (track->stemId.isEmpty())
    {
        showInformation ("Assign it first", "Assign '" + fileName + "' to a stem, then save that correction as a rule.");
        return;
    }

    const auto candidates = session.suggestRuleKeywords (*track);

    if (candidates.isEmpty())
    {
        showInformation ("Nothing new to add", "Every usable word in '" + fileName + "' is already a rule somewhere in this schema.");
        return;
    }

    const auto stemId = track->stemId;
    const auto* stem = session.getPreset().schema.findStem (stemId);
    // An unknown stem id leaves the stem name empty in the menu heading and the question.
    const auto stemName = stem != nullptr ? stem->displayName : juce::String();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Add a keyword to " + stemName);
    // Item ids start at 1, because 0 is what a dismissed menu returns.
    for (int i = 0; i < candidates.size(); ++i)
        menu.addItem (i + 1, candidates[i]);

    juce::Component::SafePointer<ReviewPage> safe (this);
    app.seams->showPopupMenu (menu, popupMenuOptionsFor (this).withTargetComponent (&ruleButton), [safe, candidates, stemId, stemName] (int result)
    {
        // Out-of-range results are ignored. candidates is captured by value, so the result maps to
        // the list that was shown.
        if (safe == nullptr || result < 1 || result > candidates.size())
            return;

        const auto keyword = candidates[result - 1];

        MessageBoxRequest question;
        question.icon = juce::MessageBoxIconType::QuestionIcon;
        question.title = "Add this rule?";
        question.message = "'" + keyword + "' will be added to " + stemName + " in the preset loaded in this session.\n\n"
                           "The preset library on disk is not changed until you save the preset on the Preset page.";
        question.associatedComponent = safe.getComponent();

        safe->app.seams->askOkCancel (question, [safe, keyword, stemId] (bool ok)
        {
            if (safe == nullptr || ! ok)
                return;

            juce::String error;

            // On failure addKeywordRule fills error, which is shown as the warning's message; on
            // success the app broadcasts a change.
            if (safe->session.addKeywordRule (stemId, keyword, error))
                safe->app.sendChangeMessage();
            else
                safe->app.seams->showWarning ("The rule was not added", error, safe.getComponent());
        });
    });
}

void ReviewPage::buildAssignMenu (bool fromTree)
{
    const auto ids = getSelectedTrackIds();

    if (ids.isEmpty())
        return;

    auto options = popupMenuOptionsFor (this);
    // A menu opened from the tree appears at the mouse; one opened from the toolbar appears at the
    // Assign button.
    options = fromTree ? options.withMousePosition() : options.withTargetComponent (&assignButton);

    // The ids are the selection when the menu opened; a change while it is open moves nothing else.
    juce::Component::SafePointer<ReviewPage> safe (this);
    // The qualified name calls the free function that builds the menu, not this member function.
    app.seams->showPopupMenu (ui::buildAssignMenu (app, ids.size(), false), options, [safe, ids] (int result)
    {
        if (safe == nullptr)
            return;

        // The sort-order item is handed back as a callback, so it can flip this page's stem order.
        handleAssignMenuItem (result, safe->app, safe.getComponent(), ids, [safe]
        {
            if (safe != nullptr)
                safe->toggleAlphabeticalStems (! safe->app.isStemsAlphabetical());
        });
    });
}

} // namespace dunmoor::ui
