// Over 800 lines on purpose: the window's commands (keys, menu, page switching, projects,
// close while rendering, settings) all act on the one state, the shown page and the seams held
// here, and each is short. The title row, step bar, footer and settings dialog are their own
// components beside this file.

#include "ui/shell/MainComponent.h"

#include "core/files/PathRules.h"
#include "ui/shell/AppInfo.h"
#include "ui/look/BrandImages.h"
#include "ui/shell/FooterTexts.h"
#include "ui/app/OpenFolder.h"
#include "ui/app/ProgramFolder.h"
#include "ui/look/AppLookAndFeel.h"
#include "ui/look/Theme.h"

namespace dunmoor::ui
{

namespace
{
    // The same string titles the question in makeRenderQuestion and is what timerCallback hands to
    // withdrawQuestion to take that question back once the render has ended, so both uses must
    // stay one constant.
    const char* const renderQuestionTitle = "A render is still running";

    // Ids of the Menu button's items. handleMenuResult reads 0 as a menu closed without a choice,
    // so no item may use 0. Recent projects take firstRecentId plus their index in the list (100,
    // 101, ...), so the fixed ids must stay below firstRecentId or the switch would catch a recent
    // entry.
    enum MenuIds
    {
        settingsId = 1,
        manualId = 2,
        newProjectId = 3,
        openProjectId = 4,
        saveProjectId = 5,
        saveProjectAsId = 6,
        clearRecentId = 7,
        resetLayoutId = 8,
        undoId = 9,
        redoId = 10,
        firstRecentId = 100
    };

    /** "Folder / Name" for a recent project, or only the name when the folder has none. */
    juce::String recentProjectText (const juce::File& file)
    {
        // For a project saved as Scores/Finale plus the project extension this gives "Scores /
        // Finale". A file whose parent has an empty name, such as one at a root, shows only
        // "Finale".
        const auto folderName = file.getParentDirectory().getFileName();
        const auto name = file.getFileNameWithoutExtension();
        return folderName.isEmpty() ? name : folderName + " / " + name;
    }
} // namespace

// The pages, the footer and the menu all work through appState, so it is built first from the
// seams and the locations. Every later step of the constructor relies on it.
MainComponent::MainComponent (std::unique_ptr<Seams> seams, const AppState::Locations& where)
    : appState (std::move (seams), where)
{
    // Keyboard focus lets the step keys, Space and the arrows reach keyPressed. The listener is
    // added with true so that it also covers every child, which lets mouseDown see clicks on any
    // control and end a text edit.
    setWantsKeyboardFocus (true);
    addMouseListener (this, true);

    // The click goes through the seams with the folder as it is at click time, so a later change
    // of output folder is followed without rewiring the footer.
    footer.onFolderClick = [this] { openFolderInFileBrowser (*appState.seams, appState.outputFolder, this); };
    footer.setTooltip ("Open the output folder");
    addAllAndMakeVisible (*this, { &titleBanner, &presetLabel, &stepBar, &footer, &companyMark, &menuButton });

    menuButton.onClick = [this] { showMenu(); };
    menuButton.setTitle ("Menu");
    menuButton.setTooltip ("Undo and redo, projects, settings and the manual");

    // The version label ignores the mouse so that clicks pass through to the banner beneath it.
    // Its width is measured from this text in resized.
    versionLabel.setText (productVersion, juce::dontSendNotification);
    versionLabel.setFont (fontPlain12_5());
    versionLabel.setJustificationType (juce::Justification::bottomLeft);
    versionLabel.setBorderSize ({});
    versionLabel.setInterceptsMouseClicks (false, false);
    setLabelTone (versionLabel, LabelTone::disabled);
    addAndMakeVisible (versionLabel);

    projectLabel.setJustificationType (juce::Justification::centredLeft);
    projectLabel.setTitle ("Project");
    projectLabel.setInterceptsMouseClicks (false, false);
    setLabelTone (projectLabel, LabelTone::secondary);
    addAndMakeVisible (projectLabel);

    // The preset label was already added and made visible above. Only its alignment, title and
    // tone are set here.
    presetLabel.setJustificationType (juce::Justification::centredRight);
    presetLabel.setTitle ("Preset in use");
    setLabelTone (presetLabel, LabelTone::secondary);

    companyMark.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    companyMark.setTooltip (juce::String ("Tessaloomery") + " - " + makerWebAddress);
    // The web page opens asynchronously, so the answer may arrive after the window is gone. The
    // SafePointer is checked before any warning is shown, and a successful open shows nothing.
    companyMark.onClick = [this]
    {
        juce::Component::SafePointer<MainComponent> safe (this);
        appState.seams->openUrl (makerWebAddress, [safe] (const OpenResult& result)
                                 {
                                     if (! result.ok && safe != nullptr)
                                         safe->appState.seams->showWarning ("The web site was not opened", result.error, safe.getComponent());
                                 });
    };

    // All five pages share the one appState. They are added hidden, and showPage makes one of them
    // visible at a time.
    importPage = std::make_unique<ImportPage> (appState);
    presetPage = std::make_unique<PresetPage> (appState);
    reviewPage = std::make_unique<ReviewPage> (appState);
    exportPage = std::make_unique<ExportPage> (appState);
    reportPage = std::make_unique<ReportPage> (appState);
    addAllHidden (*this, { importPage.get(), presetPage.get(), reviewPage.get(), exportPage.get(), reportPage.get() });

    // A finished export moves straight to the Report page, which then takes the keyboard focus if
    // none is held (see showPage).
    exportPage->onExportFinished = [this] { showPage (Page::report); };
    // The pointer shows busy over the whole window for as long as a request to open the manual is
    // still waiting for the desktop.
    manualOpens.setOnChange ([this] { setBusyPointer (*this, manualOpens.isUnderWay()); });
    stepBar.onStepClicked = [this] (Page page) { showPage (page); };

    // Changes broadcast by appState refresh the footer at once. The desktop focus listener feeds
    // globalFocusChanged, which returns the keys to this window when another window closes.
    appState.addChangeListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    fieldKeys.watchAllFields();

    // A palette is applied only when the stored choice is not the default one. The interface scale
    // falls back to 100 percent when no value is stored.
    const auto choice = readPaletteChoice (*appState.settings);
    if (choice != PaletteChoice::defaultColours)
        applyPalette (paletteForChoice (choice, *appState.settings));
    applyUiScale (appState.settings->getIntValue ("uiScalePercent", 100));
    applyLabelTones (*this);

    // The import page is shown before setSize. The first resized call from showPage lays out at
    // the current size, and setSize lays everything out again at the default size.
    showPage (Page::import);

    // Four ticks a second refresh the footer, and they also notice when a render has ended while
    // the close question is still open.
    startTimerHz (4);
    setSize (defaultWidth, defaultHeight);

    // Told once, as soon as the window is there: what could not be read at start, and what
    // became of it.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)]
                                     {
                                         // The notices wait for the message loop so that the
                                         // window is on screen before the warning appears over it.
                                         if (safe != nullptr)
                                             safe->tellStartupNotices();
                                     });
}

// The notices are joined with blank lines between them into one warning, and the list is cleared
// first, so they are shown at most once.
void MainComponent::tellStartupNotices()
{
    if (appState.startupNotices.isEmpty())
        return;

    const auto message = appState.startupNotices.joinIntoString ("\n\n");
    appState.startupNotices.clear();
    appState.seams->showWarning ("Not everything could be read at start", message, this);
}

// The listeners are removed before the members go, so no change or focus message can reach a
// half-destroyed component.
MainComponent::~MainComponent()
{
    removeMouseListener (this);
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    appState.removeChangeListener (this);

    // The dialog's callbacks write through this component's settings.
    if (auto* window = settingsWindow.getComponent())
        delete window;
}

//==============================================================================
juce::Component* MainComponent::pageFor (Page page) const
{
    // Any value outside the five pages gives null, and showPage then leaves everything as it is.
    switch (page)
    {
        case Page::import:
            return importPage.get();
        case Page::preset:
            return presetPage.get();
        case Page::review:
            return reviewPage.get();
        case Page::levelsAndExport:
            return exportPage.get();
        case Page::report:
            return reportPage.get();
        default:
            return nullptr;
    }
}

// Showing the page that is already current hides nothing and keeps it visible. toFront(false)
// raises the page without taking the keyboard focus; that is decided at the end by
// takeLostKeyboardFocus.
void MainComponent::showPage (Page page)
{
    auto* component = pageFor (page);
    if (component == nullptr)
        return;

    if (currentPage != nullptr && currentPage != component)
        currentPage->setVisible (false);

    currentPage = component;
    currentPageIndex = page;
    component->setVisible (true);
    component->toFront (false);

    // The step bar's index is the Page value itself, so the order of the steps must match the
    // order of the Page values.
    stepBar.setCurrentStep ((int) page);
    // resized places every page in the middle area. refreshFooter runs next because the footer
    // shows the import page's shown-track count only while that page is current.
    resized();
    refreshFooter();

    // A page shown by the program itself (the Report page after a render) leaves the keys
    // where a page shown by a key leaves them.
    takeLostKeyboardFocus();
}

// Four checks run in turn. A focused component that is still showing keeps the focus. The window's
// peer must be the focused window, this component must be showing, and no modal box may block it.
// The focus is taken only when nothing holds it or when the holder belongs to this same top-level
// window.
void MainComponent::takeLostKeyboardFocus()
{
    // Only focus that has nowhere to go in this window is taken: never from another window of
    // ours, from a box that blocks this one, or from a window of another program.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && focused->isShowing())
        return;

    auto* peer = getPeer();

    if (peer == nullptr || ! peer->isFocused() || ! isShowing() || isCurrentlyBlockedByAnotherModalComponent())
        return;

    if (focused == nullptr || focused->getTopLevelComponent() == getTopLevelComponent())
        grabKeyboardFocus();
}

// refreshFooter runs on every change and on every timer tick, so it must stay cheap and must leave
// unchanged labels alone.
void MainComponent::refreshFooter()
{
    const auto& session = appState.session;

    // The preset label shows the current preset and whether it has been changed.
    presetLabel.setText (presetLabelText (session.getPreset(), appState.isPresetModified()), juce::dontSendNotification);

    // The project label is set, and the row laid out again, only when its text differs. That keeps
    // the four ticks a second from re-laying the title row each time.
    const auto projectText = projectLabelText (appState.projectFile, ! session.getTracks().empty(), appState.isChangedSinceSaved());
    if (projectText != projectLabel.getText())
    {
        projectLabel.setText (projectText, juce::dontSendNotification);
        projectLabel.setTooltip (appState.projectFile.getFullPathName());
        resized();
    }

    // -1 tells the footer that no track count is shown. Only the import page reports how many
    // tracks it shows.
    const auto shown = currentPageIndex == Page::import && importPage != nullptr ? importPage->getShownTrackCount() : -1;
    footer.setSegments (makeFooterSegments (session, appState.outputFolder, shown));

    // Review and Levels & export need at least one track. Report needs a report from a finished
    // render, so an empty session leaves only the first two steps open.
    const auto hasTracks = ! session.getTracks().empty();
    stepBar.setStepEnabled ((int) Page::review, hasTracks);
    stepBar.setStepEnabled ((int) Page::levelsAndExport, hasTracks);
    stepBar.setStepEnabled ((int) Page::report, appState.hasLastReport);
}

// Any change announced by appState (session, project file, preset) only refreshes the footer here;
// each page listens for itself.
void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshFooter();
}

// Besides the refresh, this checks about every 250 ms whether a render that the close question
// asked about has ended.
void MainComponent::timerCallback()
{
    refreshFooter();

    // The question asked about cancelling a render has nothing left to ask once it has ended.
    if (renderQuestionOpen && (exportPage == nullptr || ! exportPage->isRendering()))
    {
        // The flag is cleared and the continuation is moved out and nulled before anything else
        // runs. If the withdrawn question's own callback still arrives, it finds
        // renderQuestionOpen false and does nothing, so the close cannot run twice.
        renderQuestionOpen = false;
        auto continuation = std::move (closeAfterRender);
        closeAfterRender = nullptr;
        appState.seams->withdrawQuestion (renderQuestionTitle);
        saveSettingsThen (std::move (continuation));
    }
}

// A focus change to a component records whether that component's top-level window is another one,
// and remembers that window so a later loss of focus can tell whether it has closed.
void MainComponent::globalFocusChanged (juce::Component* focusedComponent)
{
    if (focusedComponent != nullptr)
    {
        auto* window = focusedComponent->getTopLevelComponent();
        focusInOtherWindow = window != getTopLevelComponent();
        otherFocusedWindow = focusInOtherWindow ? window : nullptr;
        return;
    }

    // Nothing has the keyboard focus. When it was last in another window of ours that has closed
    // since, it comes back here, so the step keys work without a click. A window manager would
    // activate the main window again; without one, nothing else would.
    const auto otherWindowClosed = focusInOtherWindow && (otherFocusedWindow == nullptr || ! otherFocusedWindow->isShowing());
    // Both records are reset whatever happens next, so one closed window hands the focus back only
    // once.
    focusInOtherWindow = false;
    otherFocusedWindow = nullptr;

    if (otherWindowClosed && isShowing() && ! isCurrentlyBlockedByAnotherModalComponent())
    {
        grabKeyboardFocus();
        return;
    }

    // A control of this window gave the focus away (a button disabled while a render runs, a
    // field left with Return): the window's keys come back to it.
    takeLostKeyboardFocus();
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    // The footer band is at most 44 pixels high and never taller than the window. The one-pixel
    // outline is drawn on the band's top edge.
    const auto p = currentPalette();
    g.fillAll (p.windowBackground);

    const auto footerHeight = juce::jmin (44, getHeight());
    g.setColour (p.panelBackground);
    g.fillRect (0, getHeight() - footerHeight, getWidth(), footerHeight);

    g.setColour (p.subtleOutline);
    g.fillRect (0, getHeight() - 44, getWidth(), 1);
}

// Each part of the title row takes at most what `remaining` still holds, so `remaining` never
// drops below zero. With a width of 1024, contentWidth is 1000. A 44-pixel row gives logoHeight
// (44 - 6) * 3 / 4 - 9 = 28 - 9 = 19.
void MainComponent::resized()
{
    auto bounds = getLocalBounds();
    const auto contentLeft = 12;
    const auto contentWidth = juce::jmax (0, getWidth() - 24);

    // Title row: banner, version, preset label, Menu button.
    const auto top = bounds.removeFromTop (juce::jmin (44, bounds.getHeight()));
    const auto rowHeight = top.getHeight();
    const auto logoHeight = juce::jmax (0, (rowHeight - 6) * 3 / 4 - 9);

    // The logo is scaled down to logoHeight but never enlarged (the factor is capped at 1.0).
    // Without a usable image, the product name's width in bold 24 is used instead. The banner
    // takes at most half the content width.
    const auto productLogo = getBrandImage (productLogoFile);
    const auto naturalBannerWidth = productLogo.isValid() && productLogo.getHeight() > 0
                                        ? juce::roundToInt (productLogo.getWidth() * juce::jmin ((double) logoHeight / productLogo.getHeight(), 1.0))
                                        : measureTextWidthCeil (fontBold24(), productName);
    const auto bannerWidth = juce::jmin (naturalBannerWidth, contentWidth / 2);
    titleBanner.setBounds (contentLeft, top.getY() + (rowHeight - logoHeight) / 2, bannerWidth, logoHeight);
    auto remaining = contentWidth - bannerWidth;

    const auto versionGap = juce::jmin (8, remaining);
    remaining -= versionGap;
    const auto versionFont = versionLabel.getFont();
    // The 2 extra pixels keep the measured version text from being cut off at its last letter. The
    // label reaches a font height below the banner so that its bottom-left text sits under the
    // logo's baseline.
    const auto versionWidth = juce::jmin (remaining, measureTextWidthCeil (versionFont, versionLabel.getText()) + 2);
    const auto versionX = titleBanner.getRight() + versionGap;
    versionLabel.setBounds (versionX, titleBanner.getY(), versionWidth, juce::jmax (0, titleBanner.getHeight() + juce::roundToInt (versionFont.getHeight()) - 1));
    remaining -= versionWidth;

    // freeLeft is where the space after the version begins; the project and preset labels start
    // from it.
    const auto freeLeft = versionX + versionWidth;
    const auto menuY = top.getY() + (rowHeight - 30) / 2;
    // With 86 pixels or more left, the Menu button sits at the right edge. With less, it is
    // centred over what is left and reaches beyond it on both sides.
    if (remaining >= 86)
        menuButton.setBounds (contentLeft + contentWidth - 86, menuY, 86, 30);
    else
        menuButton.setBounds (freeLeft + (remaining - 86) / 2, menuY, 86, 30);
    // The button's 86 pixels and a 12-pixel gap are taken from what the project and preset labels
    // may share.
    remaining -= juce::jmin (86, remaining);
    remaining -= juce::jmin (12, remaining);

    // The project's name follows the version; the preset label keeps the rest, right-aligned.
    const auto projectGap = projectLabel.getText().isEmpty() ? 0 : juce::jmin (16, remaining);
    remaining -= projectGap;
    // The project label gets at most half of what is left, so the right-aligned preset label
    // always keeps at least the other half.
    const auto projectWidth = projectLabel.getText().isEmpty() ? 0 : juce::jmin (remaining / 2, measureTextWidthCeil (projectLabel.getFont(), projectLabel.getText()) + projectLabel.getBorderSize().getLeftAndRight());
    projectLabel.setBounds (freeLeft + projectGap, top.getY(), projectWidth, rowHeight);
    remaining -= projectWidth;

    // The preset label starts at the project label's right edge and takes all that is left.
    presetLabel.setBounds (projectLabel.getRight(), top.getY(), remaining, rowHeight);

    // The step bar takes up to 60 pixels below the title row; the footer and then the pages share
    // what remains.
    stepBar.setBounds (bounds.removeFromTop (juce::jmin (60, bounds.getHeight())));

    // Footer row: summary, maker's mark.
    const auto footerRow = bounds.removeFromBottom (juce::jmin (44, bounds.getHeight()));
    const auto footerHeight = footerRow.getHeight();
    const auto markHeight = juce::jmax (0, footerHeight - 12);

    const auto makerLogo = getBrandImage (makerLogoFile);
    const auto naturalMarkWidth = makerLogo.isValid() && makerLogo.getHeight() > 0
                                      ? juce::roundToInt (makerLogo.getWidth() * juce::jmin ((double) markHeight / makerLogo.getHeight(), 1.0))
                                      : measureTextWidthCeil (fontPlain13(), "Tessaloomery");
    const auto markWidth = juce::jmin (naturalMarkWidth, contentWidth / 4);
    companyMark.setBounds (contentLeft + contentWidth - markWidth, footerRow.getY() + 6, markWidth, markHeight);

    // The footer's summary gets the width left of the mark, less a 12-pixel gap (or less whatever
    // width there is, when under 12).
    auto footerRemaining = contentWidth - markWidth;
    footerRemaining -= juce::jmin (12, footerRemaining);
    footer.setBounds (contentLeft, footerRow.getY(), footerRemaining, footerHeight);

    // All five pages share the middle area; only the visible one is seen.
    setAllBounds ({ importPage.get(), presetPage.get(), reviewPage.get(), exportPage.get(), reportPage.get() }, bounds);
}

//==============================================================================
bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // Window keys are tried first. Whether a text field has the focus is passed on, so that
    // findWindowKey can leave typing keys to the field.
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if (takeWindowKey (key, isTextField (juce::Component::getCurrentlyFocusedComponent())))
        return true;

    // Space and the arrows count only without Shift, Ctrl or Alt, so modified presses go on to
    // other handlers.
    const auto plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();

    // Space plays or stops on each page, except on Review, where it auditions the selection. A
    // missing page returns false so that the key is not swallowed.
    if (plain && code == juce::KeyPress::spaceKey)
    {
        switch (currentPageIndex)
        {
            case Page::import:
                if (importPage == nullptr)
                    return false;
                importPage->togglePlayback();
                return true;
            case Page::preset:
                if (presetPage == nullptr)
                    return false;
                presetPage->togglePlayback();
                return true;
            case Page::review:
                if (reviewPage == nullptr)
                    return false;
                reviewPage->auditionSelection();
                return true;
            case Page::levelsAndExport:
                if (exportPage == nullptr)
                    return false;
                exportPage->togglePlayback();
                return true;
            case Page::report:
                if (reportPage == nullptr)
                    return false;
                reportPage->togglePlayback();
                return true;
            default:
                return false;
        }
    }

    // On the Levels & export page, Left and Right go to handleCleanupKey (true for Right).
    // Whatever it returns decides whether the key counts as used.
    if (plain && currentPageIndex == Page::levelsAndExport && exportPage != nullptr
        && (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey))
        return exportPage->handleCleanupKey (code == juce::KeyPress::rightKey);

    return false;
}

// fieldsOwn is reported as taken without any action here. That stops keyPressed from treating the
// key as Space or an arrow while a text field should have it.
bool MainComponent::takeWindowKey (const juce::KeyPress& key, bool inTextField)
{
    const auto windowKey = findWindowKey (key, inTextField);

    switch (windowKey.action)
    {
        case WindowKey::Action::showPage:
            showPage (windowKey.page);
            return true;
        case WindowKey::Action::undo:
            // The undo and redo keys act on the session directly. The session broadcasts the
            // change, and the listeners redraw from it.
            appState.session.undo();
            return true;
        case WindowKey::Action::redo:
            appState.session.redo();
            return true;
        case WindowKey::Action::fieldsOwn:
            return true;
        case WindowKey::Action::none:
        default:
            return false;
    }
}

// The listener on every child lets clicks on any control arrive here. The editor's bounds are
// compared in screen coordinates because the event's own position is relative to the component
// that was clicked. Taking the focus makes the editor lose it, which ends its edit.
void MainComponent::mouseDown (const juce::MouseEvent& e)
{
    // A click anywhere else ends the edit of the text field that has the keyboard focus.
    if (auto* editor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
        if (! editor->getScreenBounds().contains (e.getScreenPosition()))
            grabKeyboardFocus();
}

//==============================================================================
juce::PopupMenu MainComponent::buildMenu (juce::StringArray& recentPaths)
{
    // recentPaths is filled as an out-value so that the menu's answer, which arrives later, maps
    // ids back to the very list that was shown, even if the stored list changes in between.
    const auto& session = appState.session;
    recentPaths = appState.getRecentProjects();

    juce::PopupMenu menu;
    juce::PopupMenu::Item undo ("Undo");
    // Undo is offered when the undo index is above 0. Redo is offered when another state follows:
    // with 3 states, index 2 disables Redo and index 0 disables Undo.
    undo.setID (undoId).setEnabled (session.getUndoIndex() > 0);
    undo.shortcutKeyDescription = "Ctrl+Z";
    menu.addItem (undo);

    juce::PopupMenu::Item redo ("Redo");
    redo.setID (redoId).setEnabled (session.getUndoIndex() + 1 < session.getNumUndoStates());
    redo.shortcutKeyDescription = "Ctrl+Y";
    menu.addItem (redo);

    menu.addSeparator();
    menu.addItem (newProjectId, "New project");
    menu.addItem (openProjectId, "Open project");

    juce::PopupMenu recent;
    // At most maxRecentProjects entries are listed. A file that no longer exists is still listed,
    // but disabled.
    for (int i = 0; i < recentPaths.size() && i < AppState::maxRecentProjects; ++i)
    {
        const juce::File file (recentPaths[i]);
        recent.addItem (firstRecentId + i, recentProjectText (file), file.existsAsFile());
    }
    // The separator and "Clear the list" appear only when there is something to clear. An empty
    // list disables the whole submenu.
    if (! recentPaths.isEmpty())
    {
        recent.addSeparator();
        recent.addItem (clearRecentId, "Clear the list");
    }
    menu.addSubMenu ("Open recent", recent, ! recentPaths.isEmpty());

    menu.addItem (saveProjectId, "Save project");
    // "Save project as" is offered only once the project has a file. Before that, "Save project"
    // already asks for a name.
    menu.addItem (saveProjectAsId, "Save project as", appState.projectFile != juce::File());
    menu.addSeparator();
    menu.addItem (resetLayoutId, "Reset the layout of step 4");
    menu.addItem (settingsId, "Settings");
    // While the desktop looks for a browser, the item says so rather than start a second one.
    if (manualOpens.isUnderWay())
        menu.addItem (manualId, "Opening the manual...", false);
    else
        menu.addItem (manualId, "Manual");

    return menu;
}

// The menu takes this component's look and feel so that it matches the window. recentPaths is
// captured by value, so the answer refers to the list that was shown.
void MainComponent::showMenu()
{
    juce::StringArray recentPaths;
    auto menu = buildMenu (recentPaths);
    menu.setLookAndFeel (&getLookAndFeel());

    juce::Component::SafePointer<MainComponent> safe (this);
    appState.seams->showPopupMenu (menu,
                                   popupMenuOptionsFor (&menuButton).withTargetComponent (&menuButton),
                                   [safe, recentPaths] (int result)
                                   {
                                       if (safe != nullptr)
                                           safe->handleMenuResult (result, recentPaths);
                                   });
}

// 0 means the menu closed without a choice. Any id the switch does not name is treated as a recent
// project.
void MainComponent::handleMenuResult (int result, const juce::StringArray& recentPaths)
{
    switch (result)
    {
        case 0:
            return;
        case undoId:
            appState.session.undo();
            return;
        case redoId:
            appState.session.redo();
            return;
        case newProjectId:
            newProject();
            return;
        case openProjectId:
            openProject();
            return;
        case saveProjectId:
            saveProject (false);
            return;
        case saveProjectAsId:
            saveProject (true);
            return;
        case clearRecentId:
            appState.clearRecentProjects();
            return;
        case resetLayoutId:
            if (exportPage != nullptr)
                exportPage->resetLayout();
            return;
        case settingsId:
            showSettingsDialog();
            return;
        case manualId:
            openManual();
            return;
        default:
            break;
    }

    // A result of 102 opens recentPaths[2]. An index past the captured list is ignored.
    const auto index = result - firstRecentId;
    if (result >= firstRecentId && index < recentPaths.size())
        openRecentProject (juce::File (recentPaths[index]));
}

//==============================================================================
void MainComponent::openProject()
{
    // The file chooser opens only after unsaved changes have been dealt with. A Cancel in that
    // question never reaches the chooser.
    juce::Component::SafePointer<MainComponent> safe (this);
    askToKeepChanges ("Opening another project", [safe]
    {
        if (safe != nullptr)
            safe->chooseProjectToOpen();
    });
}

// The recent file is captured by value and opened after any unsaved changes are dealt with. A file
// deleted in between fails in openProjectFile with a warning.
void MainComponent::openRecentProject (const juce::File& file)
{
    juce::Component::SafePointer<MainComponent> safe (this);
    askToKeepChanges ("Opening another project", [safe, file]
    {
        if (safe != nullptr)
            safe->openProjectFile (file);
    });
}

// Passing true makes askToKeepChangesNow skip askToKeepPresetEdits, since the preset's edits stay
// in the new project.
void MainComponent::newProject()
{
    juce::Component::SafePointer<MainComponent> safe (this);
    askToKeepChanges ("Starting a new project", [safe]
    {
        if (safe == nullptr)
            return;

        safe->appState.newProject();
        safe->showPage (Page::import);
    }, true); // the new project keeps the preset
}

// The chooser starts in the current project's folder, or in the user's documents folder before the
// project has a file.
void MainComponent::chooseProjectToOpen()
{
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::openFile;
    request.title = "Open a project";
    request.initialLocation = appState.projectFile != juce::File() ? appState.projectFile.getParentDirectory()
                                                                   : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    request.filePatterns = juce::String ("*") + projectExtension;

    juce::Component::SafePointer<MainComponent> safe (this);
    appState.seams->showFileChooser (request, [safe] (const juce::Array<juce::File>& chosen)
                                     {
                                         // A cancelled chooser gives an empty array, and then
                                         // nothing is opened.
                                         if (safe != nullptr && ! chosen.isEmpty())
                                             safe->openProjectFile (chosen.getFirst());
                                     });
}

// missing collects the sources that could not be found. The project opens without them, and they
// are listed afterwards.
void MainComponent::openProjectFile (const juce::File& file)
{
    juce::String error;
    juce::StringArray missing;

    // A failed open leaves the current session, the page and the footer as they were, and only
    // warns.
    if (! appState.openProject (file, error, missing))
    {
        appState.seams->showWarning ("The project was not opened", error, this);
        return;
    }

    // The footer and the import page are refreshed before the notice, so the box appears over the
    // restored project.
    refreshFooter();
    showPage (Page::import);

    if (! missing.isEmpty())
    {
        MessageBoxRequest request;
        request.icon = juce::MessageBoxIconType::InfoIcon;
        request.title = "Some sources were not found";
        request.message = "Everything else was restored. These are not where the project says they are:\n\n" + missing.joinIntoString ("\n");
        request.associatedComponent = this;
        // The notice needs no answer, so it gets an empty callback.
        appState.seams->showMessageBox (request, {});
    }
}

// "Mix" becomes "Mix" plus the project extension in the same folder. A name that already ends with
// the extension is returned unchanged.
juce::File MainComponent::withProjectExtension (const juce::File& chosen)
{
    if (chosen.hasFileExtension (projectExtension))
        return chosen;

    return getChildFileNamed (chosen.getParentDirectory(), chosen.getFileName() + projectExtension);
}

// afterSaved is handed on to writeProject, which runs it only after a successful write. A
// cancelled chooser therefore never runs it.
void MainComponent::saveProject (bool saveAs, std::function<void()> afterSaved)
{
    if (! saveAs && appState.projectFile != juce::File())
        writeProject (appState.projectFile, std::move (afterSaved));
    else
        chooseProjectToSave (std::move (afterSaved));
}

// The chooser starts on the current project file. Before there is one, it suggests a name in the
// documents folder built from the preset metadata's project name, trimmed and sanitised, with
// "Untitled" as the fallback.
void MainComponent::chooseProjectToSave (std::function<void()> afterSaved)
{
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::saveFile;
    request.title = "Save the project";
    request.filePatterns = juce::String ("*") + projectExtension;
    request.warnAboutOverwriting = true;

    if (appState.projectFile != juce::File())
    {
        request.initialLocation = appState.projectFile;
    }
    else
    {
        const auto name = sanitiseFileName (appState.session.getPreset().metadata.project.trim(), "-", "Untitled", 120);
        request.initialLocation = getChildFileNamed (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), name + projectExtension);
    }

    juce::Component::SafePointer<MainComponent> safe (this);
    appState.seams->showFileChooser (request, [safe, afterSaved] (const juce::Array<juce::File>& chosen)
                                     {
                                         if (safe == nullptr || chosen.isEmpty())
                                             return;

                                         // withProjectExtension adds the extension to a name typed
                                         // without it.
                                         const auto target = withProjectExtension (chosen.getFirst());

                                         // The chooser only asked about the name as typed; the
                                         // extension may lead to another file that exists.
                                         if (target == chosen.getFirst() || ! target.exists())
                                         {
                                             safe->writeProject (target, afterSaved);
                                             return;
                                         }

                                         // The Replace question destroys (`destroys = yes`), and
                                         // only a confirmed answer writes. Cancel drops the save
                                         // together with afterSaved, so whatever waited on the
                                         // save does not go on.
                                         MessageBoxRequest question;
                                         question.icon = juce::MessageBoxIconType::QuestionIcon;
                                         question.title = "The project file already exists";
                                         question.message = "\"" + target.getFileName() + "\" is already in that folder. Replace it with this project?";
                                         question.okText = "Replace";
                                         question.destroys = MessageBoxRequest::Destroys::yes;
                                         question.associatedComponent = safe.getComponent();

                                         safe->appState.seams->askOkCancel (question, [safe, target, afterSaved] (bool confirmed)
                                                                            {
                                                                                if (confirmed && safe != nullptr)
                                                                                    safe->writeProject (target, afterSaved);
                                                                            });
                                     });
}

// The footer is refreshed whether or not the write succeeded, since the project name and its
// changed mark depend on it. afterSaved runs only after a successful save, so a failed save halts
// the open or close that was waiting on it.
void MainComponent::writeProject (const juce::File& file, std::function<void()> afterSaved)
{
    juce::String error;
    const auto saved = appState.saveProject (file, error);

    if (! saved)
        appState.seams->showWarning ("The project was not saved", error, this);

    refreshFooter();

    if (saved && afterSaved != nullptr)
        afterSaved();
}

//==============================================================================
juce::File MainComponent::findManual (const juce::File& startFolder)
{
    // At each folder the three places are tried in this order. The search then moves up to the
    // parent and stops at the root, where the parent equals the folder, or at an empty path. It
    // returns an empty File when nothing is found.
    static const char* const candidates[] = { "manual/index.html", "Resources/manual/index.html", "docs/manual/index.html" };

    auto folder = startFolder;
    while (folder.getFullPathName().isNotEmpty())
    {
        for (const auto* candidate : candidates)
        {
            const auto file = folder.getChildFile (candidate);
            if (file.existsAsFile())
                return file;
        }

        const auto parent = folder.getParentDirectory();
        if (parent == folder)
            break;
        folder = parent;
    }

    return {};
}

// The program folder is the one taken at start-up in Main, before any chooser could change the
// working folder.
void MainComponent::openManual()
{
    openManualFrom (getProgramFolder());
}

void MainComponent::openManualFrom (const juce::File& programFolder)
{
    // The manual ships beside the program; there is no copy on the web to fall back on.
    const auto manual = findManual (programFolder);

    if (manual == juce::File())
    {
        appState.seams->showWarning ("The manual was not opened",
                                     "There is no manual/index.html in " + programFolder.getFullPathName()
                                         + " or any folder above it. Reinstalling the program brings it back.",
                                     this);
        return;
    }

    // A second request while the desktop still handles the first is dropped. The menu shows the
    // item disabled meanwhile.
    if (manualOpens.isUnderWay())
        return;

    // The pointer shows busy over the window until the desktop answers, which can take seconds.
    juce::Component::SafePointer<MainComponent> safe (this);
    appState.seams->openFile (manual, manualOpens.begin ([safe, manual] (const OpenResult& result)
                              {
                                  // The desktop opener's own message already names the page; once is enough.
                                  const auto path = manual.getFullPathName();
                                  if (! result.ok && safe != nullptr)
                                      safe->appState.seams->showWarning ("The manual was not opened",
                                                                         result.error.contains (path) ? result.error : "Could not open " + path + ": " + result.error,
                                                                         safe.getComponent());
                              }));
}

//==============================================================================
void MainComponent::askToKeepChanges (const juce::String& leaving, std::function<void()> proceed, bool presetStays)
{
    // The flag is set at once, even when the question itself waits for a message. That way
    // requestClose sees a question on its way and does not start a second one.
    askingToKeepChanges = true;

    // A field keeps what is typed into it until it loses the keyboard focus, and a close from the
    // window manager's title bar moves no focus: the field is left first, and the question waits
    // for what it commits, which comes by a message of its own.
    if (leaveFieldBeingEdited())
    {
        juce::Component::SafePointer<MainComponent> safe (this);
        // proceed is moved into the message, so the only copy travels with it. The SafePointer
        // covers a window closed before the message arrives.
        juce::MessageManager::callAsync ([safe, leaving, presetStays, proceed = std::move (proceed)]() mutable
                                         {
                                             if (safe != nullptr)
                                                 safe->askToKeepChangesNow (leaving, std::move (proceed), presetStays);
                                         });
        return;
    }

    askToKeepChangesNow (leaving, std::move (proceed), presetStays);
}

// Only a focus held by a component inside this window, other than the window itself, counts as a
// field being edited. It returns true once that focus has been given away.
bool MainComponent::leaveFieldBeingEdited()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused == nullptr || focused == this || ! isParentOf (focused))
        return false;

    focused->giveAwayKeyboardFocus();
    return true;
}

// Unsaved project work comes first. Without it, unsaved preset edits are asked about unless
// presetStays is set. With neither, the flag is cleared and proceed runs at once.
void MainComponent::askToKeepChangesNow (const juce::String& leaving, std::function<void()> proceed, bool presetStays)
{
    if (! appState.hasUnsavedWork())
    {
        if (! presetStays && appState.hasUnsavedPresetEdits())
        {
            askToKeepPresetEdits (leaving, std::move (proceed));
            return;
        }

        askingToKeepChanges = false;

        if (proceed != nullptr)
            proceed();
        return;
    }

    // A saved project is named in quotes after its file. An unsaved one is called "This project".
    const auto name = appState.projectFile != juce::File() ? "'" + appState.projectFile.getFileNameWithoutExtension() + "'"
                                                           : juce::String ("This project");

    juce::Component::SafePointer<MainComponent> safe (this);
    // Saving passes proceed on as the after-save step, so the open, new or close goes on only once
    // the project is written.
    askSaveOrNot ("Save the changes to the project?", name + " has changes that are not saved. " + leaving + " without saving loses them.", "Save",
                  std::move (proceed), [safe] (std::function<void()> saved)
                  {
                      if (safe != nullptr)
                          safe->saveProject (false, std::move (saved));
                  });
}

// The library panel's save is given proceed. A built-in preset gets "Save as", which stores a
// preset of its own.
void MainComponent::askToKeepPresetEdits (const juce::String& leaving, std::function<void()> proceed)
{
    // With no project to save, the preset is what is saved: into the library, as a preset of
    // its own when it is a built-in one. The close goes on only once it is stored: a cancelled
    // name or a failed save (which says why) stays.
    const auto& preset = appState.session.getPreset();
    const auto saveAs = preset.isBuiltIn;

    juce::Component::SafePointer<MainComponent> safe (this);
    askSaveOrNot ("Save the changes to the preset?",
                  "'" + preset.name + "' has changes that are not saved, and no project keeps them. "
                      + (saveAs ? juce::String ("It is built in: Save as keeps them as a preset of its own. ") : juce::String())
                      + leaving + " without saving loses them.",
                  saveAs ? "Save as" : "Save",
                  std::move (proceed),
                  [safe, saveAs] (std::function<void()> saved)
                  {
                      if (safe == nullptr)
                          return;

                      auto& library = safe->presetPage->getLibraryPanel();

                      if (saveAs)
                          library.savePresetAs (std::move (saved));
                      else
                          library.savePreset (std::move (saved));
                  });
}

// Every answer clears askingToKeepChanges. Cancel does nothing more. "Don't save" runs proceed at
// once. Save hands proceed to `save`, which must run it only once the work is stored. The box does
// not destroy (`destroys = no`).
void MainComponent::askSaveOrNot (const juce::String& title,
                                  const juce::String& message,
                                  const juce::String& saveText,
                                  std::function<void()> proceed,
                                  std::function<void (std::function<void()> saved)> save)
{
    MessageBoxRequest question;
    question.icon = juce::MessageBoxIconType::QuestionIcon;
    question.title = title;
    question.message = message;
    question.okText = saveText;
    question.noText = "Don't save";
    question.cancelText = "Cancel";
    question.destroys = MessageBoxRequest::Destroys::no;
    question.associatedComponent = this;

    juce::Component::SafePointer<MainComponent> safe (this);
    appState.seams->askYesNoCancel (question, [safe, proceed = std::move (proceed), save = std::move (save)] (Seams::Answer answer)
                                    {
                                        if (safe == nullptr)
                                            return;

                                        safe->askingToKeepChanges = false;

                                        if (answer == Seams::Answer::cancel)
                                            return;

                                        if (answer == Seams::Answer::no)
                                        {
                                            if (proceed != nullptr)
                                                proceed();
                                            return;
                                        }

                                        save (proceed);
                                    });
}

// An open question or box takes the request: it is brought to front and this request ends, without
// calling the continuation.
void MainComponent::requestClose (std::function<void()> continuation)
{
    // A menu left open would stay over the question, still offering its choices.
    juce::PopupMenu::dismissAllActiveMenus();

    // A question already open is the one to answer, and so is a box still open on the way (the
    // name a preset is saved under, a notice): the close goes on from there.
    auto* open = juce::Component::getCurrentlyModalComponent();
    // Alert and dialog windows count as open boxes. Other modal components do not stop the close
    // here.
    const auto boxOpen = dynamic_cast<juce::AlertWindow*> (open) != nullptr || dynamic_cast<juce::DialogWindow*> (open) != nullptr;

    if (askingToKeepChanges || renderQuestionOpen || settingsNoticeOpen || boxOpen)
    {
        if (open != nullptr)
            open->toFront (true);

        return;
    }

    // Once unsaved work is dealt with, a running render is asked about before the settings are
    // saved and the continuation runs.
    juce::Component::SafePointer<MainComponent> safe (this);
    askToKeepChanges ("Closing", [safe, continuation = std::move (continuation)]
    {
        if (safe != nullptr)
            safe->closeUnlessRendering (continuation);
    });
}

// An empty failure text means the settings were saved, and the continuation runs at once.
// Otherwise a notice explains the loss, and the continuation runs when it is dismissed, so the
// close still happens.
void MainComponent::saveSettingsThen (std::function<void()> continuation)
{
    // Settings the disk refused are lost with the program: the user hears of it before it goes.
    const auto failure = appState.saveSettings();

    if (failure.isEmpty())
    {
        if (continuation)
            continuation();
        return;
    }

    MessageBoxRequest notice;
    notice.icon = juce::MessageBoxIconType::WarningIcon;
    notice.title = "The settings could not be saved";
    notice.message = "What was changed in the settings during this session is not kept. " + failure;
    notice.associatedComponent = this;
    // While the notice is open, requestClose treats it as a question already being asked and does
    // not start another.
    settingsNoticeOpen = true;

    juce::Component::SafePointer<MainComponent> safe (this);
    appState.seams->showMessageBox (notice, [safe, continuation = std::move (continuation)]
                                    {
                                        if (safe != nullptr)
                                            safe->settingsNoticeOpen = false;

                                        if (continuation)
                                            continuation();
                                    });
}

// OK stops the render and closes; Cancel keeps rendering. The caller adds the associated
// component.
MessageBoxRequest MainComponent::makeRenderQuestion()
{
    MessageBoxRequest question;
    question.icon = juce::MessageBoxIconType::QuestionIcon;
    question.title = renderQuestionTitle;
    question.message = "Closing now cancels it. Files already written stay where they are; nothing is left half-written.";
    question.okText = "Stop and close";
    question.cancelText = "Keep rendering";
    question.destroys = MessageBoxRequest::Destroys::yes;
    return question;
}

// Without a running render, the settings are saved and the continuation runs. Otherwise the
// continuation is held in closeAfterRender until the question is answered or the timer sees the
// render end.
void MainComponent::closeUnlessRendering (std::function<void()> continuation)
{
    if (exportPage == nullptr || ! exportPage->isRendering())
    {
        saveSettingsThen (std::move (continuation));
        return;
    }

    auto question = makeRenderQuestion();
    question.associatedComponent = this;

    renderQuestionOpen = true;
    closeAfterRender = std::move (continuation);

    juce::Component::SafePointer<MainComponent> safe (this);
    // The callback checks renderQuestionOpen because the timer may already have withdrawn the
    // question and gone on with the close.
    appState.seams->askOkCancel (question, [safe] (bool confirmed)
                                 {
                                     // A question taken back after the render ended has already
                                     // let the close go ahead.
                                     if (safe == nullptr || ! safe->renderQuestionOpen)
                                         return;

                                     // The held continuation is moved out whatever the answer, so
                                     // "Keep rendering" drops it and a later close has to be asked
                                     // for again.
                                     safe->renderQuestionOpen = false;
                                     auto close = std::move (safe->closeAfterRender);
                                     safe->closeAfterRender = nullptr;

                                     if (! confirmed)
                                         return;

                                     safe->saveSettingsThen (std::move (close));
                                 });
}

//==============================================================================
void MainComponent::showSettingsDialog()
{
    // Only one settings window exists at a time; asking again brings that window to front.
    if (auto* window = settingsWindow.getComponent())
    {
        window->toFront (true);
        return;
    }

    juce::Component::SafePointer<MainComponent> safe (this);
    SettingsDialog::Callbacks callbacks;

    // Each setting is written and flushed to disk as soon as it changes, then applied. The dialog
    // and the window therefore never disagree, even if the program ends without closing the
    // dialog.
    callbacks.interfaceSizeChanged = [safe] (int percent)
    {
        if (safe == nullptr)
            return;
        auto& settings = *safe->appState.settings;
        settings.setValue ("uiScalePercent", percent);
        juce::ignoreUnused (settings.saveIfNeeded());
        applyUiScale (percent);
    };

    callbacks.paletteChoiceChanged = [safe] (PaletteChoice choice)
    {
        if (safe == nullptr)
            return;
        auto& settings = *safe->appState.settings;
        settings.setValue ("paletteChoice", (int) choice);
        juce::ignoreUnused (settings.saveIfNeeded());
        applyPalette (paletteForChoice (choice, settings));
    };

    // The custom palette's text is stored in the settings. It is applied through
    // paletteChoiceChanged when that palette is the chosen one.
    callbacks.customPaletteChanged = [safe] (const Palette& palette)
    {
        if (safe == nullptr)
            return;
        auto& settings = *safe->appState.settings;
        settings.setValue ("customPalette", formatCustomPalette (palette));
        juce::ignoreUnused (settings.saveIfNeeded());
    };

    const auto& settings = *appState.settings;
    juce::DialogWindow::LaunchOptions options;
    // The dialog starts from the stored scale (100 when unset) and palette choice. The window owns
    // the content and deletes it with itself.
    options.content.setOwned (new SettingsDialog (settings.getIntValue ("uiScalePercent", 100), readPaletteChoice (settings), std::move (callbacks)));
    options.dialogTitle = juce::String (productName) + " settings";
    options.dialogBackgroundColour = currentPalette().windowBackground;
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // settingsWindow is a SafePointer, so it reads null once the window has closed itself, and a
    // later request opens a new one.
    settingsWindow = options.launchAsync();
}

// Returns null when no settings window is open or its content is not a SettingsDialog.
SettingsDialog* MainComponent::getSettingsDialog() const
{
    if (auto* window = settingsWindow.getComponent())
        return dynamic_cast<SettingsDialog*> (window->getContentComponent());

    return nullptr;
}

} // namespace dunmoor::ui
