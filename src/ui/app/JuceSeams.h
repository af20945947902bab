#pragma once

#include "ChildProcesses.h"
#include "DesktopOpener.h"
#include "Seams.h"

namespace dunmoor::ui
{

/** The seams as the running program has them: the framework's choosers, alert windows, menus,
    call-out box and clipboard, xdg-open for folders, files and web addresses, and the ALSA
    output (which desktops route through their sound server).

    A file chooser still open when a message box or question closes is brought back in front of
    the window when the box took its place there (the window manager raised the window over it
    when the question came up), not when the user had gone back to the window before the box
    came. The program the desktop's chooser runs in is reaped when a new chooser replaces it. */
class JuceSeams final : public Seams,
                        private juce::Timer,
                        private juce::MouseListener,
                        private juce::FocusChangeListener
{
public:
    JuceSeams() = default;
    ~JuceSeams() override;

    void showFileChooser (const FileChooserRequest& request, ChooserCallback onChosen) override;
    void showMessageBox (const MessageBoxRequest& request, std::function<void()> onClosed) override;
    void askOkCancel (const MessageBoxRequest& request, std::function<void (bool confirmed)> onAnswered) override;
    void askYesNoCancel (const MessageBoxRequest& request, std::function<void (Answer answer)> onAnswered) override;
    void withdrawQuestion (const juce::String& title) override;
    void askForText (const TextPromptRequest& request,
                     std::function<void (bool confirmed, const juce::StringArray& texts)> onAnswered) override;
    void showPopupMenu (const juce::PopupMenu& menu,
                        const juce::PopupMenu::Options& options,
                        std::function<void (int chosenId)> onChosen) override;
    void showCallOutBox (std::unique_ptr<juce::Component> content,
                         juce::Rectangle<int> areaToPointTo,
                         juce::Component* parent) override;
    void copyTextToClipboard (const juce::String& text) override;
    juce::String getTextFromClipboard() override;
    void openWithDesktop (OpenKind kind, const juce::String& target, std::function<void (const OpenResult&)> onDone) override;
    std::unique_ptr<juce::AudioIODeviceType> createAudioDeviceType() override;

    using Seams::askForText;

private:
    /** A question of two or three buttons (Cancel last), none of whose keys gives the answer of
        the destroying button (-1: none). */
    void showQuestion (const MessageBoxRequest& request,
                       const juce::StringArray& buttonTexts,
                       int destroyingButton,
                       std::function<void (int result)> onResult);

    /** After a box or question, for a moment: an open chooser comes back in front whenever it is
        not, unless a box is open, until the user clicks in one of the program's windows. The
        window manager and the window take the keyboard back on their own time, after the box
        has gone. */
    void bringChooserToFront();
    void timerCallback() override;

    /** Whether a box opening now takes the place of the open chooser: the chooser has the
        keyboard, or the user has not been back in the program's windows since it had. Asked
        before the box is shown. */
    bool boxCoversChooser();

    /** Runs after the box's own answer, on a later message, when the box has gone; then brings
        the chooser back when the box covered it. */
    std::function<void (int result)> thenBringChooserToFront (bool coveredChooser, std::function<void (int result)> onResult);

    /** While a chooser is open: a click in the program's windows (no box open) means the user
        went back to them; the program losing the keyboard to the chooser, that the user went
        back to the chooser. */
    void watchTheUser (bool shouldWatch);
    void mouseDown (const juce::MouseEvent& event) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    bool isChooserActive() const;

    std::unique_ptr<juce::FileChooser> chooser; // the one open chooser; a new one replaces it
    int chooserProcess = 0; // the program the desktop's chooser runs in, while it may run
    double chooserFrontUntilMs = 0.0;
    bool userLeftChooser = false; // clicked in the program's windows since the chooser last had the keyboard
    bool watching = false;
    ChildReaper reaper;
    juce::Component::SafePointer<juce::DialogWindow> folderWindow; // the own folder chooser, when open
    DesktopOpener opener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JuceSeams)
};

} // namespace dunmoor::ui
