#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "audio/AudioTestFiles.h"
#include "core/model/BuiltInPresets.h"
#include "core/session/ProjectFile.h"
#include "ui/FakeSeams.h"
#include "ui/FreshLocations.h"
#include "ui/UiTestSupport.h"
#include "ui/app/AppState.h"
#include "ui/app/ChildProcesses.h"
#include "ui/app/DesktopOpener.h"
#include "ui/app/JuceSeams.h"

namespace dunmoor::testing
{
namespace
{
    /** Counts the change messages of a broadcaster (they arrive while the loop is pumped). */
    struct ChangeCounter : juce::ChangeListener
    {
        explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
        ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

        /** Lets pending messages arrive, then says how many came. */
        int settle()
        {
            pumpMessages (50);
            return count;
        }

        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };

    juce::PropertiesFile::Options legacyOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Dunmoor";
        options.folderName = "Dunmoor";
        options.filenameSuffix = "settings";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        return options;
    }

    /** Every test starts with no settings, no legacy settings, no presets and no templates:
        its states keep them in a folder of the test's own. */
    class AppStateTest : public ::testing::Test
    {
    protected:
        std::unique_ptr<ui::AppState> makeState() const
        {
            return std::make_unique<ui::AppState> (std::make_unique<FakeSeams>(), locations);
        }

        /** The settings as they are on disk now. */
        std::unique_ptr<juce::PropertiesFile> readSettingsFromDisk() const
        {
            auto options = legacyOptions();
            options.doNotSave = true;
            return std::make_unique<juce::PropertiesFile> (locations.settingsFile, options);
        }

        TemporaryFolder temp;
        const ui::AppState::Locations locations = freshLocations();
    };

    /** Sets environment variables for its lifetime and puts back what was there before. */
    struct ScopedEnvironment
    {
        void set (const char* name, const juce::String& value)
        {
            if (saved.count (name) == 0)
                saved[name] = std::getenv (name) != nullptr ? std::optional<std::string> (std::getenv (name)) : std::nullopt;

            ::setenv (name, value.toRawUTF8(), 1);
        }

        ~ScopedEnvironment()
        {
            for (const auto& [name, value] : saved)
            {
                if (value.has_value())
                    ::setenv (name.c_str(), value->c_str(), 1);
                else
                    ::unsetenv (name.c_str());
            }
        }

        std::map<std::string, std::optional<std::string>> saved;
    };

    // The settings, presets and stem templates went to ~/.config whatever $XDG_CONFIG_HOME said.
    TEST (AppStateLocations, TheConfigurationHomeHoldsEverythingAndALibraryUnderTheHomeIsStillFound)
    {
        TemporaryFolder temp;
        const auto home = temp.file ("home");
        const auto configHome = temp.file ("config");
        const auto homeFolder = home.getChildFile (".config/Brackenfold");
        ASSERT_TRUE (home.createDirectory().wasOk());

        ScopedEnvironment environment;
        environment.set ("HOME", home.getFullPathName());
        environment.set ("XDG_CONFIG_HOME", configHome.getFullPathName());

        const auto folder = configHome.getChildFile ("Brackenfold");
        const auto standard = ui::AppState::Locations::standard();
        EXPECT_EQ (standard.settingsFile, folder.getChildFile ("Brackenfold.settings"));
        EXPECT_EQ (standard.presetFolder, PresetLibrary::getDefaultRootFolder());
        EXPECT_EQ (standard.templateFile, TemplateStore::getDefaultFile());

        {
            ui::AppState app (std::make_unique<FakeSeams>(), standard);
            app.addRecentImportFolder (temp.folder);
            EXPECT_EQ (app.presetLibrary->getRootFolder(), folder.getChildFile ("Presets"));
            EXPECT_EQ (app.templateStore.getFile(), folder.getChildFile ("StemTemplates.json"));
        }

        EXPECT_TRUE (folder.getChildFile ("Brackenfold.settings").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("Presets/Publisher Presets").isDirectory()) << "the built-ins are installed there";
        EXPECT_FALSE (home.getChildFile (".config").exists()) << "nothing is written under the home's .config";

        // Only an absolute path counts; a relative one, or one the shell did not expand, leaves
        // the home's .config.
        for (const auto* notAbsolute : { "config", "~/config" })
        {
            environment.set ("XDG_CONFIG_HOME", notAbsolute);
            EXPECT_EQ (ui::AppState::Locations::standard().settingsFile, homeFolder.getChildFile ("Brackenfold.settings")) << notAbsolute;
        }

        // A library kept under the home's .config before the variable was set stays in use while
        // the configuration home holds none, so its presets and settings are still there.
        juce::String presetId, error;
        {
            ui::AppState older (std::make_unique<FakeSeams>(), ui::AppState::Locations::standard());
            ASSERT_TRUE (older.presetLibrary->saveAsNewPreset (makeHybridOrchestraExamplePreset(), "Mine", PresetKind::project, presetId, error)) << error;
            older.addRecentImportFolder (temp.folder);
        }

        const auto newConfigHome = temp.file ("new-config");
        environment.set ("XDG_CONFIG_HOME", newConfigHome.getFullPathName());
        const auto found = ui::AppState::Locations::standard();
        EXPECT_EQ (found.settingsFile, homeFolder.getChildFile ("Brackenfold.settings"));
        EXPECT_EQ (PresetLibrary::getDefaultRootFolder(), homeFolder.getChildFile ("Presets"));
        EXPECT_EQ (TemplateStore::getDefaultFile(), homeFolder.getChildFile ("StemTemplates.json"));
        {
            ui::AppState app (std::make_unique<FakeSeams>(), found);
            EXPECT_NE (app.presetLibrary->findEntry (presetId), nullptr);
            EXPECT_EQ (app.getRecentImportFolders(), juce::StringArray (temp.folder.getFullPathName()));
        }
        EXPECT_FALSE (newConfigHome.exists());

        // Once the configuration home holds a library of its own, that one is used.
        ASSERT_TRUE (newConfigHome.getChildFile ("Brackenfold").createDirectory().wasOk());
        newConfigHome.getChildFile ("Brackenfold/Brackenfold.settings").replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES/>");
        EXPECT_EQ (ui::AppState::Locations::standard().settingsFile, newConfigHome.getChildFile ("Brackenfold/Brackenfold.settings"));
    }

    TEST_F (AppStateTest, FirstStartHasDefaultsAndTheEmptyPreset)
    {
        auto app = makeState();

        // The program's own: beside the presets and the templates, at explicit paths, not in a
        // folder of the home directory.
        const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
        const auto standard = ui::AppState::Locations::standard();
        EXPECT_EQ (standard.settingsFile, appData.getChildFile ("Brackenfold/Brackenfold.settings"));
        EXPECT_EQ (standard.legacySettingsFile, appData.getChildFile ("Dunmoor/Dunmoor.settings"));
        EXPECT_EQ (standard.presetFolder, PresetLibrary::getDefaultRootFolder());
        EXPECT_EQ (standard.templateFile, TemplateStore::getDefaultFile());

        // A state given other locations keeps everything there.
        EXPECT_EQ (app->presetLibrary->getRootFolder(), locations.presetFolder);
        ASSERT_NE (app->presetLibrary->findEntry (builtInEmptyPresetId), nullptr);
        EXPECT_TRUE (app->presetLibrary->findEntry (builtInEmptyPresetId)->file.isAChildOf (locations.presetFolder)) << "the built-ins are installed there";
        EXPECT_EQ (app->templateStore.getFile(), locations.templateFile);

        EXPECT_EQ (app->outputFolder, juce::File());
        EXPECT_EQ (app->presetId, builtInEmptyPresetId);
        EXPECT_FALSE (app->isPresetModified());
        EXPECT_TRUE (app->getRecentProjects().isEmpty());
        EXPECT_TRUE (app->getRecentImportFolders().isEmpty());
        EXPECT_FALSE (app->isStemsAlphabetical());
        EXPECT_FALSE (app->hasLastReport);

        // The fake seams bring no audio device: auditions are refused with a reason.
        EXPECT_FALSE (app->previewEngine.isAudioAvailable());
        EXPECT_EQ (app->previewEngine.getDeviceErrorText(), "No audio output device could be opened.");

        app.reset();
        EXPECT_EQ (readSettingsFromDisk()->getValue ("presetId"), builtInEmptyPresetId);
        EXPECT_FALSE (readSettingsFromDisk()->containsKey ("outputFolder"));
    }

    TEST_F (AppStateTest, LegacySettingsMigrateOnceAndOnlyIntoAnEmptyFile)
    {
        const auto kept = temp.folder.getChildFile ("Deliveries");
        ASSERT_TRUE (kept.createDirectory());

        {
            juce::PropertiesFile legacy (locations.legacySettingsFile, legacyOptions());
            legacy.setValue ("outputFolder", kept.getFullPathName());
            legacy.setValue ("uiScalePercent", 110);
            legacy.setValue ("reviewAlphabeticalStems", true);
            ASSERT_TRUE (legacy.save());
        }

        const auto legacyText = locations.legacySettingsFile.loadFileAsString();

        {
            auto app = makeState();

            // Written at once, not by a delayed save.
            auto onDisk = readSettingsFromDisk();
            EXPECT_EQ (onDisk->getIntValue ("uiScalePercent"), 110);
            EXPECT_EQ (onDisk->getValue ("outputFolder"), kept.getFullPathName());
            EXPECT_EQ (app->outputFolder, kept);
            EXPECT_TRUE (app->isStemsAlphabetical()) << "the legacy key is the default of the new one";

            app->setStemsAlphabetical (false);
            EXPECT_FALSE (app->isStemsAlphabetical());
        }

        EXPECT_EQ (locations.legacySettingsFile.loadFileAsString(), legacyText) << "the former file is left alone";

        // A second start finds keys in the new file and migrates nothing.
        {
            juce::PropertiesFile legacy (locations.legacySettingsFile, legacyOptions());
            legacy.setValue ("uiScalePercent", 90);
            ASSERT_TRUE (legacy.save());
        }

        auto app = makeState();
        EXPECT_EQ (app->settings->getIntValue ("uiScalePercent"), 110);
    }

    // The former file went to the XML parser unchecked, which reads past text that is not UTF-8
    // and took an overlong form (U+C311 in four bytes) into the settings.
    TEST_F (AppStateTest, LegacySettingsThatAreNotUtf8AreLeftUnread)
    {
        const char* text = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"uiScalePercent\" val=\"110\"/>"
                           "<VALUE name=\"outputFolder\" val=\"/Voil\xf0\x8c\x8c\x91\"/></PROPERTIES>";
        ASSERT_TRUE (locations.legacySettingsFile.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (locations.legacySettingsFile.replaceWithData (text, std::strlen (text)));

        auto app = makeState();
        EXPECT_FALSE (app->settings->containsKey ("uiScalePercent"));
        EXPECT_TRUE (app->startupNotices.isEmpty()) << "the former file is no damage of the program's";
    }

    TEST_F (AppStateTest, OutputFolderIsSavedLaterAndByTheDestructor)
    {
        const auto mix = temp.folder.getChildFile ("Mix");
        ASSERT_TRUE (mix.createDirectory());

        {
            auto app = makeState();
            ChangeCounter changes (*app);

            app->setOutputFolder (mix);
            EXPECT_EQ (changes.settle(), 1);
            EXPECT_FALSE (readSettingsFromDisk()->containsKey ("outputFolder")) << "the delayed save has not run yet";

            app->setOutputFolder (mix);
            EXPECT_EQ (changes.settle(), 1) << "the same folder changes nothing";

            // Two folders where the disk tells letter case apart.
            const auto lower = temp.folder.getChildFile ("mix");
            app->setOutputFolder (lower);
            EXPECT_EQ (changes.settle(), juce::File::areFileNamesCaseSensitive() ? 2 : 1);
            app->setOutputFolder (mix);
        }

        EXPECT_EQ (readSettingsFromDisk()->getValue ("outputFolder"), mix.getFullPathName());

        // A saved folder that is gone is ignored at start and not rewritten.
        ASSERT_TRUE (mix.deleteRecursively());
        {
            auto app = makeState();
            EXPECT_EQ (app->outputFolder, juce::File());
        }
        EXPECT_EQ (readSettingsFromDisk()->getValue ("outputFolder"), mix.getFullPathName());
    }

    // A damaged settings file was reset and overwritten on exit without a word.
    TEST_F (AppStateTest, ADamagedSettingsFileIsKeptBesideItAndToldOnce)
    {
        const auto file = locations.settingsFile;
        const auto copy = locations.getDamagedSettingsFile();
        EXPECT_EQ (copy, file.getSiblingFile ("Brackenfold.settings.damaged"));

        const char* contents[] = {
            "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"uiScalePercent\" val=\"110\"/>",   // cut short
            "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"outputFolder\" val=\"/Voil\xe0\"/></PROPERTIES>",
            // Text after a processing instruction, on which the XML parser loops for ever: every
            // start froze.
            "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"uiScalePercent\" val=\"110\"/><?b?>c</PROPERTIES>",
            // Ending inside a character reference, on which the parser read past the file's text
            // (seen under the sanitizers); an end tag that is not its element's, which it took.
            "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"uiScalePercent\" val=\"110\"/>&#x",
            "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"uiScalePercent\" val=\"110\"/></PROPERTIEZ>",
        };

        for (const auto* text : contents)
        {
            SCOPED_TRACE (text);
            ASSERT_TRUE (copy.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (copy.replaceWithText ("an older copy"));
            ASSERT_TRUE (file.replaceWithData (text, std::strlen (text)));

            {
                auto app = makeState();
                ASSERT_EQ (app->startupNotices.size(), 1);
                EXPECT_TRUE (app->startupNotices[0].contains (copy.getFullPathName())) << app->startupNotices[0];
                EXPECT_FALSE (app->settings->containsKey ("uiScalePercent"));
                EXPECT_EQ (app->outputFolder, juce::File());
            }

            juce::MemoryBlock kept;
            ASSERT_TRUE (copy.loadFileAsData (kept));
            EXPECT_EQ (kept.getSize(), std::strlen (text));
            EXPECT_EQ (std::memcmp (kept.getData(), text, kept.getSize()), 0);

            // The fresh file reads: nothing more to tell.
            auto again = makeState();
            EXPECT_TRUE (again->startupNotices.isEmpty());
        }
    }

    // The framework's writer keeps a control character (in a file's name) or U+FFFE as a
    // character reference; a settings file holding one was refused as damaged and every setting
    // lost, and a value saved with one came back changed. Two names that differ only in case
    // were read as one.
    TEST_F (AppStateTest, ValuesWithControlCharactersReadBackExactly)
    {
        const auto odd = juce::String ("/tmp/a") + juce::String::charToString (1) + "b" + juce::String::charToString (0xfffe) + ".bkfp";
        {
            auto options = legacyOptions();
            options.millisecondsBeforeSaving = -1;
            ASSERT_TRUE (locations.settingsFile.getParentDirectory().createDirectory().wasOk());
            juce::PropertiesFile written (locations.settingsFile, options);
            written.setValue ("uiScalePercent", 110);
            written.setValue ("oddValue", odd);
            written.setValue ("OddValue", "another name, told apart by case");
            ASSERT_TRUE (written.save());
        }
        ASSERT_TRUE (locations.settingsFile.loadFileAsString().contains ("&#1;"));

        {
            auto app = makeState();
            EXPECT_TRUE (app->startupNotices.isEmpty()) << app->startupNotices.joinIntoString ("\n");
            EXPECT_EQ (app->settings->getIntValue ("uiScalePercent"), 110);
            EXPECT_EQ (app->settings->getValue ("oddValue"), odd);
            EXPECT_EQ (app->settings->getValue ("OddValue"), "another name, told apart by case");
            app->settings->setValue ("savedValue", odd + "2");
        }

        auto again = makeState();
        EXPECT_EQ (again->settings->getValue ("oddValue"), odd);
        EXPECT_EQ (again->settings->getValue ("savedValue"), odd + "2");
    }

    // A settings or template file that was a named pipe froze every start (the window never
    // appeared), and one that was a link to a device was read until memory ran out. Either is
    // set aside as a damaged file is, the reason told, and the program starts.
    TEST_F (AppStateTest, SettingsAndTemplatesThatAreNoFilesAreSetAsideAtStart)
    {
        const auto settingsCopy = locations.getDamagedSettingsFile();
        const auto templatesCopy = locations.templateFile.getSiblingFile ("StemTemplates.json.damaged");

        for (const bool pipe : { true, false })
        {
            SCOPED_TRACE (pipe ? "pipe" : "device");
            ASSERT_TRUE (locations.settingsFile.getParentDirectory().createDirectory().wasOk());

            for (const auto& file : { locations.settingsFile, locations.templateFile })
                ASSERT_TRUE (pipe ? makeNamedPipe (file) : juce::File::createSymbolicLink (file, "/dev/zero", false));

            const auto what = [pipe] (const juce::File& file)
            {
                return file.getFullPathName() + (pipe ? " is a named pipe, not a file." : " is a link to /dev/zero, which is a device, not a file.");
            };

            {
                auto app = makeState();
                ASSERT_EQ (app->startupNotices.size(), 2) << app->startupNotices.joinIntoString ("\n");
                EXPECT_EQ (app->startupNotices[0], "The settings file could not be read, so the settings start from their defaults. "
                                                       + what (locations.settingsFile) + " The file was kept as " + settingsCopy.getFullPathName() + ".");
                EXPECT_EQ (app->startupNotices[1], "The stem template file could not be read, so no templates of your own are offered. "
                                                       + what (locations.templateFile) + " The file was kept as " + templatesCopy.getFullPathName() + ".");
                EXPECT_EQ (app->presetId, builtInEmptyPresetId);

                // What was set aside is the thing itself, not a copy of what it gave.
                for (const auto& copy : { settingsCopy, templatesCopy })
                {
                    struct stat status {};
                    ASSERT_EQ (::lstat (copy.getFullPathName().toRawUTF8(), &status), 0);
                    EXPECT_TRUE (pipe ? S_ISFIFO (status.st_mode) : S_ISLNK (status.st_mode));
                }

                // Both places take fresh files again.
                juce::String error;
                EXPECT_TRUE (app->templateStore.addOrReplace (makeTemplate ("User", "Choir", "CHR", 0xff884422, { "choir" }, {}), error)) << error;
                app->settings->setValue ("uiScalePercent", 110);
            }

            auto again = makeState();
            EXPECT_TRUE (again->startupNotices.isEmpty()) << again->startupNotices.joinIntoString ("\n");
            EXPECT_EQ (again->settings->getIntValue ("uiScalePercent"), 110);
            EXPECT_EQ (again->templateStore.getTemplates().size(), 1u);
            again.reset();

            ASSERT_TRUE (locations.settingsFile.deleteFile() && locations.templateFile.deleteFile());
        }

        // Where it can't be set aside, it stays, and is never said to be replaced.
        ASSERT_TRUE (settingsCopy.deleteFile() && settingsCopy.getChildFile ("in the way").create().wasOk());
        ASSERT_TRUE (makeNamedPipe (locations.settingsFile));
        auto blocked = makeState();
        ASSERT_EQ (blocked->startupNotices.size(), 1) << blocked->startupNotices.joinIntoString ("\n");
        EXPECT_TRUE (blocked->startupNotices[0].endsWith ("The file could not be kept: " + locations.settingsFile.getFullPathName()
                                                          + " stays in the way: no setting can be saved until it is removed."))
            << blocked->startupNotices[0];
        blocked->settings->setValue ("uiScalePercent", 120);
        EXPECT_TRUE (blocked->saveSettings().contains ("It is a named pipe, not a file."));
    }

    TEST_F (AppStateTest, RecentListsKeepTheNewestDistinctEntries)
    {
        auto app = makeState();

        for (int i = 1; i <= 21; ++i)
            app->addRecentProject (temp.file ("Project " + juce::String (i) + ".bkfp"));

        auto projects = app->getRecentProjects();
        ASSERT_EQ (projects.size(), 20);
        EXPECT_EQ (projects[0], temp.file ("Project 21.bkfp").getFullPathName());
        EXPECT_EQ (projects[19], temp.file ("Project 2.bkfp").getFullPathName());

        // The same path moves to the front; another letter case is another file on Linux.
        app->addRecentProject (temp.file ("Project 5.bkfp"));
        app->addRecentProject (temp.file ("project 6.bkfp"));
        projects = app->getRecentProjects();
        EXPECT_EQ (projects[0], temp.file ("project 6.bkfp").getFullPathName());
        EXPECT_EQ (projects[1], temp.file ("Project 5.bkfp").getFullPathName());
        EXPECT_EQ (projects.size(), 20);
        EXPECT_EQ (projects.contains (temp.file ("Project 6.bkfp").getFullPathName()), juce::File::areFileNamesCaseSensitive());
        EXPECT_EQ (readSettingsFromDisk()->getValue ("recentProjects"), projects.joinIntoString ("\n")) << "saved at once";

        app->clearRecentProjects();
        EXPECT_TRUE (app->getRecentProjects().isEmpty());
        EXPECT_FALSE (readSettingsFromDisk()->containsKey ("recentProjects"));

        // Import folders: existing folders only, at most 15.
        app->addRecentImportFolder (temp.make ("a file.wav"));
        app->addRecentImportFolder (temp.file ("missing"));
        app->addRecentImportFolder ({});
        EXPECT_TRUE (app->getRecentImportFolders().isEmpty());

        for (int i = 1; i <= 16; ++i)
        {
            const auto folder = temp.file ("Cue " + juce::String (i));
            ASSERT_TRUE (folder.createDirectory());
            app->addRecentImportFolder (folder);
        }

        const auto folders = app->getRecentImportFolders();
        ASSERT_EQ (folders.size(), 15);
        EXPECT_EQ (folders[0], temp.file ("Cue 16").getFullPathName());
        EXPECT_EQ (folders[14], temp.file ("Cue 2").getFullPathName());
    }

    TEST_F (AppStateTest, ProjectsSaveOpenAndRefuseWithoutChangingAnything)
    {
        const auto cue = temp.file ("1M01");
        ASSERT_TRUE (cue.createDirectory());
        juce::AudioBuffer<float> tone (2, 4800);
        tone.clear();
        ASSERT_TRUE (writeAudioFile (cue.getChildFile ("Violins.wav"), "wav", tone, 48000.0, 24));
        ASSERT_TRUE (writeAudioFile (cue.getChildFile ("Bass.wav"), "wav", tone, 48000.0, 24));

        const auto project = temp.file ("Show.bkfp");
        const auto deliveries = temp.file ("Deliveries");
        {
            auto app = makeState();
            juce::ignoreUnused (app->session.importFiles ({ cue }, true));
            ASSERT_EQ (app->session.getTracks().size(), 2u);
            app->setOutputFolder (deliveries);

            juce::String error;
            ASSERT_TRUE (app->saveProject (project, error)) << error;
            EXPECT_EQ (app->projectFile, project);
            EXPECT_EQ (app->getRecentProjects()[0], project.getFullPathName());
        }

        ASSERT_TRUE (cue.getChildFile ("Bass.wav").deleteFile());

        auto app = makeState();
        ChangeCounter changes (*app);
        juce::String error;
        juce::StringArray missing;

        // Refusals: each leaves the session, the preset, the folder and the lists as they were.
        const auto garbage = temp.make ("garbage.bkfp", "not a project");
        const auto pipe = temp.file ("pipe.bkfp");
        const auto zero = temp.file ("zero.bkfp");
        ASSERT_TRUE (makeNamedPipe (pipe));
        ASSERT_TRUE (juce::File::createSymbolicLink (zero, "/dev/zero", false));
        const auto huge = temp.file ("huge.bkfp");
        {
            juce::FileOutputStream out (huge);
            out.writeRepeatedByte (' ', (size_t) maxProjectFileBytes + 1);
        }

        struct Refusal
        {
            juce::File file;
            juce::String error;
        };

        const Refusal refusals[] = {
            { temp.file ("nowhere.bkfp"), "There is no file at " + temp.file ("nowhere.bkfp").getFullPathName() + "." },
            { huge, "That project file is far larger than any project should be." },
            // A pipe blocked Open project for good; a link to a device was read until memory ran out.
            { pipe, pipe.getFullPathName() + " is a named pipe, not a file." },
            { zero, zero.getFullPathName() + " is a link to /dev/zero, which is a device, not a file." },
            { garbage, {} },
        };

        for (const auto& refusal : refusals)
        {
            SCOPED_TRACE (refusal.file.getFileName());
            error.clear();
            EXPECT_FALSE (app->openProject (refusal.file, error, missing));

            if (refusal.error.isNotEmpty())
            {
                EXPECT_EQ (error, refusal.error);
            }
            else
            {
                EXPECT_TRUE (error.startsWith ("ERROR   ")) << error;
            }

            EXPECT_TRUE (app->session.getTracks().empty());
            EXPECT_EQ (app->presetId, builtInEmptyPresetId);
            EXPECT_EQ (app->outputFolder, juce::File());
            EXPECT_EQ (app->projectFile, juce::File());
            EXPECT_EQ (app->getRecentProjects().size(), 1);
        }

        EXPECT_EQ (changes.settle(), 0);

        // At the limit a project is still read: the document padded with spaces to exactly 32 MiB.
        {
            auto text = project.loadFileAsString();
            juce::FileOutputStream out (huge);
            ASSERT_TRUE (out.setPosition (0) && out.truncate().wasOk());
            out.writeText (text, false, false, nullptr);
            out.writeRepeatedByte (' ', (size_t) (maxProjectFileBytes - out.getPosition()));
        }
        ASSERT_EQ (huge.getSize(), maxProjectFileBytes);

        ASSERT_TRUE (app->openProject (huge, error, missing)) << error;
        EXPECT_EQ (app->session.getTracks().size(), 1u);
        EXPECT_EQ (missing, juce::StringArray (cue.getChildFile ("Bass.wav").getFullPathName()));
        EXPECT_EQ (app->outputFolder, deliveries) << "taken although it does not exist";
        EXPECT_EQ (app->presetId, builtInEmptyPresetId) << "linked to the library's preset of the same id";
        EXPECT_FALSE (app->isPresetModified());
        EXPECT_EQ (app->projectFile, huge);
        EXPECT_EQ (app->getRecentProjects()[0], huge.getFullPathName());
        EXPECT_GE (changes.settle(), 1);
    }

    // The example preset was written anew at every start (its stems got new ids), opening a
    // project blanked the preset in use, and the next start came up on "Empty".
    TEST_F (AppStateTest, TheChosenPresetOutlivesProjectsAndRestarts)
    {
        const auto cue = temp.file ("1M01");
        ASSERT_TRUE (cue.createDirectory());
        juce::AudioBuffer<float> tone (1, 4800);
        tone.clear();
        ASSERT_TRUE (writeAudioFile (cue.getChildFile ("Violins.wav"), "wav", tone, 48000.0, 24));
        const auto project = temp.file ("Show.bkfp");
        const juce::Time old (2001, 0, 1, 0, 0);
        juce::File exampleFile;

        {
            auto app = makeState();
            exampleFile = app->presetLibrary->findEntry (builtInExamplePresetId)->file;
            app->presetId = builtInExamplePresetId;
            app->session.setPreset (app->presetLibrary->loadPreset (builtInExamplePresetId).preset);
            app->saveSettings();
            juce::ignoreUnused (app->session.importFiles ({ cue }, false));

            juce::String error;
            ASSERT_TRUE (app->saveProject (project, error)) << error;
        }

        // Two starts in a row leave the built-in file as it was.
        ASSERT_TRUE (exampleFile.setLastModificationTime (old));
        const auto exampleBytes = exampleFile.loadFileAsString();
        const auto projectBytes = project.loadFileAsString();
        makeState().reset();
        auto app = makeState();
        EXPECT_EQ (exampleFile.getLastModificationTime(), old);
        EXPECT_EQ (exampleFile.loadFileAsString(), exampleBytes);

        // The project opens unmodified, linked to the library's example preset.
        juce::String error;
        juce::StringArray missing;
        ASSERT_TRUE (app->openProject (project, error, missing)) << error;
        EXPECT_EQ (app->presetId, builtInExamplePresetId);
        EXPECT_FALSE (app->isPresetModified());
        EXPECT_FALSE (app->isChangedSinceSaved());
        EXPECT_EQ (project.loadFileAsString(), projectBytes);

        // A project whose preset the library does not hold has none in use, but the choice stored
        // in the settings stays for the next start.
        auto foreign = app->session.getPreset();
        foreign.id = "not-in-the-library";
        foreign.isBuiltIn = false;
        app->session.setPreset (foreign);
        const auto foreignProject = temp.file ("Foreign.bkfp");
        ASSERT_TRUE (app->saveProject (foreignProject, error)) << error;
        ASSERT_TRUE (app->openProject (foreignProject, error, missing)) << error;
        EXPECT_TRUE (app->presetId.isEmpty());
        EXPECT_TRUE (app->isPresetModified());

        app.reset();
        app = makeState();
        EXPECT_EQ (app->presetId, builtInExamplePresetId);
        EXPECT_EQ (app->session.getPreset().schema.stems.size(), 16u);
    }

    TEST_F (AppStateTest, ChangesSinceSavingAreTrackedAndNewProjectsStartEmpty)
    {
        const auto cue = temp.file ("1M01");
        ASSERT_TRUE (cue.createDirectory());
        juce::AudioBuffer<float> tone (1, 4800);
        tone.clear();
        ASSERT_TRUE (writeAudioFile (cue.getChildFile ("Violins.wav"), "wav", tone, 48000.0, 24));

        auto app = makeState();
        EXPECT_FALSE (app->isChangedSinceSaved()) << "taking up the stored preset is no change";
        EXPECT_FALSE (app->hasUnsavedWork());

        auto edited = app->session.getPreset();
        edited.description = "Edited";
        app->session.updatePreset (edited);
        EXPECT_TRUE (app->isChangedSinceSaved());
        EXPECT_FALSE (app->hasUnsavedWork()) << "nothing imported: nothing to lose";

        juce::ignoreUnused (app->session.importFiles ({ cue }, false));
        EXPECT_TRUE (app->hasUnsavedWork());

        juce::String error;
        ASSERT_TRUE (app->saveProject (temp.file ("Show.bkfp"), error)) << error;
        EXPECT_FALSE (app->hasUnsavedWork());

        // An import that adds nothing changes nothing: a folder already in the list, one without audio.
        ASSERT_TRUE (temp.file ("Empty").createDirectory());
        juce::ignoreUnused (app->session.importFiles ({ cue, temp.file ("Empty") }, false));
        EXPECT_FALSE (app->isChangedSinceSaved());

        app->session.setCueIncluded (app->session.getCues()[0].key, false);
        EXPECT_TRUE (app->hasUnsavedWork());

        // What the project file keeps beside the session counts too, and so does a saved
        // project emptied of its tracks: both were left behind without a question.
        ASSERT_TRUE (app->saveProject (temp.file ("Show.bkfp"), error)) << error;
        app->setOutputFolder (temp.file ("Deliveries"));
        EXPECT_TRUE (app->hasUnsavedWork()) << "another output folder";
        ASSERT_TRUE (app->saveProject (temp.file ("Show.bkfp"), error)) << error;
        app->session.clear();
        EXPECT_TRUE (app->hasUnsavedWork()) << "every track removed";

        // A directory where the project goes makes the save fail: the changes stay unsaved.
        ASSERT_TRUE (temp.file ("Blocked.bkfp").createDirectory());
        EXPECT_FALSE (app->saveProject (temp.file ("Blocked.bkfp"), error));
        EXPECT_TRUE (app->hasUnsavedWork());

        app->newProject();
        EXPECT_TRUE (app->session.getTracks().empty());
        EXPECT_EQ (app->projectFile, juce::File());
        EXPECT_FALSE (app->isChangedSinceSaved());
        EXPECT_EQ (app->session.getPreset().description, "Edited") << "the preset stays";
    }

    // The framework's absolute-path test takes "~…" for a full path: settings naming the output
    // folder "~" made the home folder the place of the delivery, and "~" as the last import
    // opened the choosers at the home folder.
    TEST_F (AppStateTest, SettingsPathsStartingWithATildeAreNoPaths)
    {
        const auto project = temp.file ("Show.bkfp").getFullPathName();
        {
            juce::PropertiesFile stored (locations.settingsFile, legacyOptions());
            stored.setValue ("outputFolder", "~");
            stored.setValue ("recentProjects", "~/Show.bkfp\n~Show.bkfp\n" + project);
            stored.setValue ("recentImportFolders", "~");
            stored.setValue ("importLocation", "~");
            ASSERT_TRUE (stored.save());
        }

        auto app = makeState();
        EXPECT_EQ (app->outputFolder, juce::File());
        EXPECT_EQ (app->getRecentProjects(), juce::StringArray (project));
        EXPECT_TRUE (app->getRecentImportFolders().isEmpty());

        const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
        EXPECT_EQ (app->getImportBrowseFolder (ui::AppState::ImportChooser::files), music);
        EXPECT_EQ (app->getImportBrowseFolder (ui::AppState::ImportChooser::folders), music);
    }

    // A save put a plain file in place of a link there (the linked file kept the old text) and
    // gave every file the mode 0644: a private project became readable by all, a read-only one
    // was replaced. The same held for the settings file, saved by the framework.
    TEST_F (AppStateTest, SavesWriteThroughLinksAndKeepPermissions)
    {
        const auto synced = temp.file ("Synced");
        ASSERT_TRUE (synced.createDirectory());
        ASSERT_TRUE (locations.settingsFile.getParentDirectory().createDirectory());

        struct Kind
        {
            const char* what;
            juce::File path;
            juce::String before; // what the file holds before the save
            std::function<bool (ui::AppState&, juce::String&)> save;
            const char* saved;  // a text only the save writes
        };

        const Kind kinds[] = {
            { "project", temp.file ("Show.bkfp"), "the earlier project",
              [this] (ui::AppState& app, juce::String& error) { return app.saveProject (temp.file ("Show.bkfp"), error); },
              "brackenfold.project" },
            { "settings", locations.settingsFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n",
              [] (ui::AppState& app, juce::String& error)
              {
                  app.settings->setValue ("uiScalePercent", 110);
                  const auto ok = app.settings->save();
                  error = app.settings->getSaveError();
                  return ok;
              },
              "uiScalePercent" },
        };

        struct Case
        {
            bool throughLink;
            mode_t mode;
        };

        const Case cases[] = { { true, 0644 }, { false, 0600 }, { false, 0640 }, { false, 0664 }, { false, 0444 } };

        for (const auto& kind : kinds)
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (kind.what) + (c.throughLink ? juce::String (" through a link") : juce::String::formatted (" of mode %o", (unsigned) c.mode)));
                const auto real = c.throughLink ? synced.getChildFile (kind.path.getFileName()) : kind.path;
                ASSERT_TRUE (! kind.path.exists() || kind.path.deleteFile()); // the settings an earlier state wrote
                ASSERT_TRUE (real.replaceWithText (kind.before));
                ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), c.mode), 0);

                if (c.throughLink)
                    std::filesystem::create_symlink (real.getFullPathName().toStdString(), kind.path.getFullPathName().toStdString());

                const auto readOnly = (c.mode & S_IWUSR) == 0;
                juce::String error;
                {
                    auto app = makeState();
                    EXPECT_EQ (kind.save (*app, error), ! readOnly);
                }

                struct stat info {};
                ASSERT_EQ (::stat (real.getFullPathName().toRawUTF8(), &info), 0);
                EXPECT_EQ (info.st_mode & 07777, c.mode);
                EXPECT_EQ (kind.path.isSymbolicLink(), c.throughLink);
                EXPECT_EQ (real.loadFileAsString().contains (kind.saved), ! readOnly);
                EXPECT_EQ (error, readOnly ? "'" + real.getFullPathName() + "' is read-only, so it was left as it is. Allow writing to it, or save under another name." : juce::String());

                ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0644), 0);
                EXPECT_TRUE (kind.path.deleteFile() && (! c.throughLink || real.deleteFile()));
            }
        }
    }

    TEST_F (AppStateTest, ChoosersOpenWhereTheUserLastWas)
    {
        using Chooser = ui::AppState::ImportChooser;
        auto app = makeState();
        const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
        EXPECT_EQ (app->getImportBrowseFolder (Chooser::files), music);
        EXPECT_EQ (app->getImportBrowseFolder (Chooser::folders), music);
        EXPECT_EQ (app->getOutputBrowseFolder(), music);

        // Settings that know only the recent folders: the folder chooser opens beside the last one.
        const auto cues = temp.file ("Cues");
        ASSERT_TRUE (cues.getChildFile ("1M01").createDirectory());
        app->addRecentImportFolder (cues.getChildFile ("1M01"));
        app->setOutputFolder (temp.file ("Out"));
        EXPECT_EQ (app->getImportBrowseFolder (Chooser::files), cues.getChildFile ("1M01"));
        EXPECT_EQ (app->getImportBrowseFolder (Chooser::folders), cues);
        EXPECT_EQ (app->getOutputBrowseFolder(), temp.folder) << "the folder above one that is not there yet";

        ASSERT_TRUE (temp.file ("Out").createDirectory());
        ASSERT_TRUE (cues.getChildFile ("1M01").deleteRecursively());
        EXPECT_EQ (app->getOutputBrowseFolder(), temp.file ("Out"));
        EXPECT_EQ (app->getImportBrowseFolder (Chooser::files), cues);
        EXPECT_EQ (app->getImportBrowseFolder (Chooser::folders), cues);

        // The remembered location outlives the program.
        ASSERT_TRUE (temp.file ("Stems/2M01").createDirectory());
        const auto stems = temp.make ("Stems/2M01/Bass.wav");
        app->rememberImportLocation ({ stems });
        app.reset();
        app = makeState();
        EXPECT_EQ (app->getImportBrowseFolder (Chooser::folders), stems.getParentDirectory());
    }

    TEST_F (AppStateTest, LastReportCountsRunsAndRenamesItsFiles)
    {
        auto app = makeState();
        ChangeCounter changes (*app);
        const auto bass = temp.make ("Bass.wav", "bass");

        BatchReport report;
        report.cues.resize (1);
        report.cues[0].files.resize (1);
        report.cues[0].files[0].file = bass;
        app->setLastReport (std::move (report));
        EXPECT_TRUE (app->hasLastReport);
        EXPECT_EQ (app->lastReportRun, 1);
        EXPECT_EQ (changes.settle(), 1);

        // A change of letter case alone is a real rename on a disk that tells case apart.
        juce::String error;
        ASSERT_TRUE (app->renameWrittenFile (bass, "bass", error)) << error;
        const auto renamed = temp.file ("bass.wav");
        EXPECT_EQ (renamed.loadFileAsString(), "bass");
        EXPECT_EQ (app->lastReport.cues[0].files[0].file.getFullPathName(), renamed.getFullPathName());

        if (juce::File::areFileNamesCaseSensitive())
        {
            EXPECT_FALSE (temp.file ("Bass.wav").exists());
        }

        EXPECT_EQ (changes.settle(), 2);
        EXPECT_EQ (app->lastReportRun, 1) << "a rename is not a new run";

        EXPECT_FALSE (app->renameWrittenFile (temp.file ("gone.wav"), "x", error));
        EXPECT_FALSE (error.isEmpty());
        EXPECT_EQ (changes.settle(), 2);

        app->setLastReport (BatchReport());
        EXPECT_EQ (app->lastReportRun, 2);
    }

    TEST_F (AppStateTest, PresetModifiedFollowsTheWorkingCopyAndTheLibrary)
    {
        auto app = makeState();
        ASSERT_FALSE (app->isPresetModified());

        auto edited = app->session.getPreset();
        edited.description = "Edited";
        app->session.updatePreset (edited);
        EXPECT_TRUE (app->isPresetModified());

        // Edits the built-in comparison of presets ignores are still edits the user would lose.
        app->session.updatePreset (app->presetLibrary->loadPreset (app->presetId).preset);
        ASSERT_FALSE (app->isPresetModified());

        auto plurals = app->session.getPreset();
        plurals.schema.matchPlurals = ! plurals.schema.matchPlurals;
        app->session.updatePreset (plurals);
        EXPECT_TRUE (app->isPresetModified());

        auto mixes = app->presetLibrary->loadPreset (app->presetId).preset;
        ASSERT_TRUE (mixes.schema.addAlternativeMix ("Instrumental").isNotEmpty());
        app->session.updatePreset (mixes);
        EXPECT_TRUE (app->isPresetModified());

        app->presetId = "no-such-preset";
        EXPECT_TRUE (app->isPresetModified());

        // The id in use is restored at the next start only while the library knows it.
        app->saveSettings();
        app.reset();
        app = makeState();
        EXPECT_EQ (app->presetId, builtInEmptyPresetId);
    }

    // Every page that loads, saves, duplicates or deletes a library preset goes through this: a
    // choice kept only in memory would be lost if the program ended before the window closed, and
    // a choice not announced would leave the footer and the Report page on the old preset.
    TEST_F (AppStateTest, AdoptingALibraryPresetIsStoredAtOnceAndAnnounced)
    {
        auto app = makeState();
        ChangeCounter changes (*app);

        app->adoptLibraryPreset (builtInExamplePresetId);
        EXPECT_EQ (app->presetId, builtInExamplePresetId);
        EXPECT_EQ (readSettingsFromDisk()->getValue ("presetId"), builtInExamplePresetId);
        EXPECT_EQ (changes.settle(), 1);

        // No library preset at all (the last one was deleted) is stored and announced as well.
        app->adoptLibraryPreset ({});
        EXPECT_TRUE (app->presetId.isEmpty());
        EXPECT_EQ (readSettingsFromDisk()->getValue ("presetId", "unchanged"), "");
        EXPECT_EQ (changes.settle(), 2);
    }

    // The last preset used, unreadable at start, fell back to the empty preset without a word.
    TEST_F (AppStateTest, ALastPresetThatCannotBeReadIsToldOnceWithItsReason)
    {
        juce::File file;

        {
            auto app = makeState();
            juce::String id, error;
            ASSERT_TRUE (app->presetLibrary->saveAsNewPreset (makeEmptyPreset(), "Trailer House", PresetKind::publisher, id, error)) << error;
            app->adoptLibraryPreset (id);
            file = app->presetLibrary->findEntry (id)->file;
        }

        ASSERT_TRUE (file.replaceWithText ("{ \"dunmoor\": "));

        {
            auto app = makeState();
            EXPECT_EQ (app->presetId, builtInEmptyPresetId);
            ASSERT_EQ (app->startupNotices.size(), 1);
            EXPECT_TRUE (app->startupNotices[0].startsWith ("The preset last used could not be read")) << app->startupNotices[0];
            EXPECT_TRUE (app->startupNotices[0].contains (file.getFullPathName())) << app->startupNotices[0];
            EXPECT_EQ (file.loadFileAsString(), "{ \"dunmoor\": ");
        }
    }

    // Opening a folder or a page hands the name to the program as one argument: no shell runs
    // "$(...)" in a cue's name, and a handler that fails is reported, not taken for success.
    TEST (DesktopOpener, PassesTheTargetAsOneArgumentAndReportsFailures)
    {
        TemporaryFolder temp;
        const auto record = temp.file ("argument.txt");
        const auto planted = temp.file ("pwned");
        const auto target = temp.folder.getFullPathName() + "/Cue $(touch " + planted.getFullPathName() + ") `id`";

        struct Case
        {
            juce::StringArray command;
            bool ok;
            juce::String error;
        };

        const Case cases[] = {
            { { "/bin/sh", "-c", "printf '%s' \"$1\" > '" + record.getFullPathName() + "'", "opener" }, true, {} },
            { { "/bin/sh", "-c", "exit 4", "opener" }, false, "/bin/sh reported a failure (exit status 4) opening \"" + target + "\"." },
            { { "/nonexistent/opener" }, false, "/nonexistent/opener could not be started to open \"" + target + "\". Check that it is installed." },
            { { "/nonexistent/xdg-open" }, false, "/nonexistent/xdg-open could not be started to open \"" + target + "\". Check that it is installed (it comes with the xdg-utils package)." },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.command[0] + " " + c.command[2]);
            ui::DesktopOpener opener (c.command);
            std::optional<ui::OpenResult> result;
            opener.open (target, [&result] (const ui::OpenResult& r) { result = r; });

            ASSERT_TRUE (pumpUntil ([&] { return result.has_value(); }));
            EXPECT_EQ (result->ok, c.ok);
            EXPECT_EQ (result->error, c.error);
        }

        EXPECT_EQ (record.loadFileAsString(), target);
        EXPECT_FALSE (planted.exists());
    }

    // A handler still looking for a browser when it counted as started, that then found none,
    // was taken for a success: the page never came and nothing said so.
    TEST (DesktopOpener, AFailureAfterTheHandlerCountedAsStartedIsStillReported)
    {
        const std::pair<const char*, std::vector<bool>> cases[] = {
            { "exit 3", { true, false } }, // started, then failed after all
            { "exit 0", { true } },        // started, and that was all
        };

        for (const auto& [ending, expected] : cases)
        {
            SCOPED_TRACE (ending);
            // The handler looks until the test lets it end (or for a minute), however long a
            // busy machine takes to count it as started.
            TemporaryFolder temp;
            const auto script = juce::String ("i=0; while [ ! -e \"$0/go\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i + 1)); done; ") + ending;
            ui::DesktopOpener opener ({ "/bin/sh", "-c", script, temp.folder.getFullPathName() }, 100.0);
            std::vector<ui::OpenResult> answers;
            opener.open ("page.html", [&answers] (const ui::OpenResult& r) { answers.push_back (r); });

            ASSERT_TRUE (pumpUntil ([&] { return ! answers.empty(); }));
            ASSERT_TRUE (temp.make ("go").existsAsFile());
            ASSERT_TRUE (pumpUntil ([&] { return answers.size() >= expected.size(); }));
            pumpMessages (1000); // the handler ends, and is reaped: nothing more is said
            ASSERT_EQ (answers.size(), expected.size());

            for (size_t i = 0; i < answers.size(); ++i)
                EXPECT_EQ (answers[i].ok, expected[i]) << answers[i].error;

            if (! expected.back())
            {
                EXPECT_EQ (answers.back().error, "/bin/sh reported a failure (exit status 3) opening \"page.html\".");
            }
        }
    }

    TEST (JuceSeams, AuditionUsesTheAlsaOutput)
    {
        ui::JuceSeams seams;
        const auto type = seams.createAudioDeviceType();
        ASSERT_NE (type, nullptr);
        EXPECT_EQ (type->getTypeName(), "ALSA");
    }

    // A name longer than a preset file may hold could be typed, and then never saved.
    TEST (JuceSeams, PromptFieldsStopAtTheirLimit)
    {
        ui::JuceSeams seams;
        ui::TextPromptRequest request;
        request.title = "Name it";
        request.fields.push_back ({ "name", {}, "start", 4096 });

        juce::String answer;
        bool answered = false;
        seams.askForText (request, [&] (bool, const juce::StringArray& texts)
        {
            answer = texts[0];
            answered = true;
        });

        auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (window, nullptr);
        auto* editor = window->getTextEditor ("name");
        ASSERT_NE (editor, nullptr);
        pumpMessages (50); // the field settles on its initial text before the user types
        editor->setCaretPosition (editor->getTotalNumChars());
        editor->insertTextAtCaret (juce::String::repeatedString ("x", 5000));

        window->exitModalState (1);
        ASSERT_TRUE (pumpUntil ([&] { return answered; }));
        EXPECT_EQ (answer.length(), 4096);
        EXPECT_TRUE (answer.startsWith ("startxxx"));
    }

    // Replacing an open desktop chooser killed its program and never waited for it: one defunct
    // process stayed per chooser replaced, until the program ended.
    TEST (JuceSeams, AReplacedDesktopChooserLeavesNoDefunctProcess)
    {
        if (! juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "no desktop chooser (zenity) here";

        // Only the children started from here on count: the framework asks a settings program
        // for the display's scale and waits 200 ms for it, so on a busy machine it leaves one
        // of its own defunct that no chooser has anything to do with.
        const auto childrenBefore = ui::listChildProcesses();
        const auto defunct = [&childrenBefore] {
            int count = 0;
            for (const auto& child : ui::listChildProcesses())
                count += child.ended && std::none_of (childrenBefore.begin(), childrenBefore.end(), [&child] (const auto& c) { return c.id == child.id; }) ? 1 : 0;
            return count;
        };

        TemporaryFolder temp;
        {
            ui::JuceSeams seams;
            ui::FileChooserRequest request;
            request.mode = ui::FileChooserRequest::Mode::openFolders;
            request.title = "Add a folder of audio files";
            request.initialLocation = temp.folder;

            for (int i = 0; i < 3; ++i)
            {
                seams.showFileChooser (request, [] (const juce::Array<juce::File>&) {});
                pumpMessages (200); // its program is up
            }

            EXPECT_TRUE (pumpUntil ([&] { return defunct() == 0; })) << defunct() << " left by the two replaced";
        }

        EXPECT_EQ (defunct(), 0) << "the last one, closed with the seams";
    }

    // A question whose subject went away is taken off the screen by its title, answered as Cancel;
    // another open box stays.
    TEST (JuceSeams, AQuestionIsWithdrawnByItsTitle)
    {
        ui::JuceSeams seams;
        ui::MessageBoxRequest question;
        question.title = "A render is still running";
        int answers = 0;
        bool confirmed = true;
        seams.askOkCancel (question, [&] (bool ok) { ++answers; confirmed = ok; });
        ASSERT_NE (dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()), nullptr);

        seams.withdrawQuestion ("Another title");
        pumpMessages (20);
        EXPECT_EQ (answers, 0);

        seams.withdrawQuestion (question.title);
        ASSERT_TRUE (pumpUntil ([&] { return answers > 0; }));
        EXPECT_EQ (answers, 1);
        EXPECT_FALSE (confirmed);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
} // namespace
} // namespace dunmoor::testing
