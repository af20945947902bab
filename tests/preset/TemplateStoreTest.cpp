/*
 * Tests of TemplateStore, which keeps user stem templates in one JSON file: each test builds a
 * store on a file in a TemporaryFolder, changes it through addOrReplace and remove, then reads the
 * file back, either as text or as a fresh store. Templates come from the two helpers below, and
 * comparisons go by the store's display-name order. The cases cover the round trip, replacement by
 * a name that differs only in case and spaces, the refusals, the count limit, damaged or foreign
 * files (which block writes until they read again), and merging each change with what the file
 * holds now.
 */
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "RawBytesNames.h"
#include "core/files/JsonText.h"
#include "core/preset/TemplateStore.h"

using namespace dunmoor;
using dunmoor::test::TemporaryFolder;

namespace
{
    // Group "Anything", code "C", colour 0xff112233 and no exclude keywords; the default keyword
    // "word" lets the template pass the needs-a-keyword rule.
    StemTemplate userTemplate (const juce::String& name, juce::StringArray keywords = { "word" })
    {
        return makeTemplate ("Anything", name, "C", 0xff112233, keywords, {});
    }

    // Names in the store's own order, which the expectations show is case-insensitive alphabetical
    // ("brass", "Choir", "strings").
    juce::StringArray namesOf (const TemplateStore& store)
    {
        juce::StringArray names;

        for (const auto& t : store.getTemplates())
            names.add (t.displayName);

        return names;
    }
} // namespace

TEST (TemplateStore, FileRoundTrip)
{
    TemporaryFolder temp;
    // The "app" folder does not exist yet.
    const auto file = temp.folder.getChildFile ("app/StemTemplates.json");   // the folder is made on save

    TemplateStore store (file);
    EXPECT_TRUE (store.getTemplates().empty());
    EXPECT_FALSE (store.hasLoadFailed());

    // The emoji name checks that UTF-8 survives. The code and keywords carry spaces the store
    // trims, and the blank keyword "  " is dropped (see below). The colour has a zero alpha byte.
    auto t = makeTemplate ("Combined", juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8 Gitarren")), " GTR ", 0x00fe0000,
                           { "guitar", " nylon ", "  ", "steel string" }, { "bass guitar" });

    juce::String error;
    ASSERT_TRUE (store.addOrReplace (t, error)) << error;
    ASSERT_TRUE (store.addOrReplace (userTemplate ("alpha"), error)) << error;

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\"format\": \"brackenfold.stemtemplates\"")) << text;
    // 0x00fe0000 = 254 * 65536 = 16646144, written as an integer and not as a hex string.
    EXPECT_TRUE (text.contains ("\"colourARGB\": 16646144,")) << "colours are written as integers";
    // 0xff112233 = 4278190080 + 1122867 = 4279312947.
    EXPECT_TRUE (text.contains ("\"colourARGB\": 4279312947,")) << text;
    // The group is not written, so a reload cannot keep "Combined".
    EXPECT_FALSE (text.contains ("group"));

    TemplateStore reloaded (file);
    EXPECT_FALSE (reloaded.hasLoadFailed());
    ASSERT_EQ (reloaded.getTemplates().size(), 2u);

    // Both stores hold the same order, so entries can be paired by index.
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& a = reloaded.getTemplates()[i];
        const auto& b = store.getTemplates()[i];
        // Every template read from the file is in group "User".
        EXPECT_EQ (a.group, "User");
        EXPECT_EQ (a.displayName, b.displayName);
        EXPECT_EQ (a.shortCode, b.shortCode);
        EXPECT_EQ (a.colourARGB, b.colourARGB);
        EXPECT_EQ (a.keywords, b.keywords);
        EXPECT_EQ (a.excludeKeywords, b.excludeKeywords);
    }

    // "alpha" sorts before the emoji name, so index 1 is the guitar template.
    EXPECT_EQ (namesOf (reloaded), juce::StringArray ("alpha", t.displayName));
    EXPECT_EQ (reloaded.getTemplates()[1].keywords, juce::StringArray ("guitar", "nylon", "steel string"));
    EXPECT_EQ (reloaded.getTemplates()[1].shortCode, "GTR");
}

TEST (TemplateStore, ReplaceRemoveAndRefusals)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("StemTemplates.json");
    TemplateStore store (file);
    juce::String error;

    for (auto name : { "Strings", "brass", "Choir" })
        ASSERT_TRUE (store.addOrReplace (userTemplate (name), error)) << error;

    // Names match after trimming and ignoring case, so this replaces "Strings" in place and the
    // stored name becomes "strings".
    ASSERT_TRUE (store.addOrReplace (userTemplate ("  strings  ", { "violin" }), error)) << error;
    EXPECT_EQ (namesOf (store), juce::StringArray ("brass", "Choir", "strings"));
    EXPECT_EQ (store.getTemplates()[2].keywords, juce::StringArray ("violin"));

    struct Case
    {
        StemTemplate t;
        juce::String message;
    };

    const Case cases[] = {
        { userTemplate (" "), "A template needs a name." },
        { userTemplate ("Empty", {}), "A template needs at least one keyword, or it would match nothing." },
        // Blank keywords alone were saved and then dropped at the next load.
        { userTemplate ("Blank", { " ", "" }), "A template needs at least one keyword, or it would match nothing." },
    };

    // Captured so each refusal can be shown to leave the file byte-for-byte unchanged.
    const auto before = file.loadFileAsString();

    for (const auto& c : cases)
    {
        error = {};
        EXPECT_FALSE (store.addOrReplace (c.t, error));
        EXPECT_EQ (error, c.message);
        EXPECT_EQ (store.getTemplates().size(), 3u);
        EXPECT_EQ (file.loadFileAsString(), before);
    }

    // Removing a name that is not stored does not rewrite the file.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (2001, 0, 1, 0, 0)));
    // Removing an absent name still reports success; the old modification time set above would
    // change if the file were rewritten.
    EXPECT_TRUE (store.remove ("Organ", error));
    EXPECT_EQ (file.getLastModificationTime(), juce::Time (2001, 0, 1, 0, 0));

    EXPECT_TRUE (store.remove ("Choir", error));
    // A fresh store reads the file, so this proves the removal was saved.
    EXPECT_EQ (namesOf (TemplateStore (file)), juce::StringArray ("brass", "strings"));
}

TEST (TemplateStore, HoldsAtMostItsLimit)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("StemTemplates.json");

    // A file with one more than the store keeps: only the first ones load.
    juce::StringArray entries;

    // The loop runs maxTemplates + 1 times. Names are zero-padded to three digits so that sorted
    // order equals index order, and "T499" being last implies 500 kept.
    for (int i = 0; i <= TemplateStore::maxTemplates; ++i)
        entries.add ("{ \"displayName\": \"T" + juce::String (i).paddedLeft ('0', 3) + "\", \"keywords\": [\"w\"] }");

    ASSERT_TRUE (file.replaceWithText ("{ \"templates\": [" + entries.joinIntoString (",") + "] }"));

    TemplateStore store (file);
    ASSERT_EQ ((int) store.getTemplates().size(), TemplateStore::maxTemplates);
    EXPECT_EQ (store.getTemplates().back().displayName, "T499");

    juce::String error;
    EXPECT_FALSE (store.addOrReplace (userTemplate ("One too many"), error));
    EXPECT_EQ (error, "That is as many templates as you can keep.");
    // "t123" matches "T123" ignoring case, so replacing is allowed at the limit while adding a new
    // name is not.
    EXPECT_TRUE (store.addOrReplace (userTemplate ("t123", { "changed" }), error)) << error;
    EXPECT_EQ ((int) store.getTemplates().size(), TemplateStore::maxTemplates);
    // Thanks to the padding, index 123 holds T123 after the reload.
    EXPECT_EQ (TemplateStore (file).getTemplates()[123].keywords, juce::StringArray ("changed"));
}

TEST (TemplateStore, DamagedAndForeignFiles)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("StemTemplates.json");

    struct Case
    {
        juce::String text;
        bool loadFailed;
        juce::StringArray names;
    };

    // The first four fail the whole load (bad syntax, a root array, "templates" not an array,
    // nesting 50000 deep). Bad entries inside a good array are skipped and the load still
    // succeeds.
    const Case cases[] = {
        { "{ not json", true, {} },
        { "[1, 2]", true, {} },
        { "{ \"templates\": 5 }", true, {} },
        { juce::String::repeatedString ("[", 50000), true, {} },
        { "{ \"templates\": [ { \"displayName\": \"No keywords\" }, 7, { \"displayName\": \" \", \"keywords\": [\"x\"] } ] }", false, {} },
        { "{ \"templates\": [ { \"displayName\": \" Kept \", \"keywords\": [\" a \", \"\", 3], \"colourARGB\": 0 } ] }", false, { "Kept" } },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        TemplateStore store (file);
        // Only the first 40 characters go into the failure message, since one case is 50000
        // characters long.
        EXPECT_EQ (store.hasLoadFailed(), c.loadFailed) << c.text.substring (0, 40);
        EXPECT_EQ (namesOf (store), c.names) << c.text.substring (0, 40);
    }

    // The file still holds the last case, the "Kept" one.
    TemplateStore store (file);
    // Keywords are trimmed, the empty one is dropped and the number 3 becomes the text "3".
    EXPECT_EQ (store.getTemplates()[0].keywords, juce::StringArray ("a", "3"));
    EXPECT_EQ (store.getTemplates()[0].colourARGB, 0xff8a8f94u);   // a stored 0 reads as the default

    for (auto colour : { "1e300", "-5", "\"red\"", "4294967296" })
    {
        ASSERT_TRUE (file.replaceWithText ("{ \"templates\": [ { \"displayName\": \"C\", \"keywords\": [\"a\"], \"colourARGB\": " + juce::String (colour) + " } ] }"));
        TemplateStore coloured (file);
        ASSERT_EQ (coloured.getTemplates().size(), 1u) << colour;
        // -5 read as a 32-bit value wraps to 4294967291 = 0xfffffffb. A huge, fractional-exponent,
        // out-of-range (2^32) or text colour falls back to the default.
        EXPECT_EQ (coloured.getTemplates()[0].colourARGB, juce::String (colour) == "-5" ? 0xfffffffbu : 0xff8a8f94u) << colour;
    }

    // A damaged file whose reading wrote past a heap block.
    const juce::String kept ("{ \"templates\": [ { \"displayName\": \"Kept\", \"keywords\": [\"a\"] } ] }");
    ASSERT_TRUE (dunmoor::testing::writeRawBytes (file, dunmoor::testing::withOverlongTextAfterAHugeNumber (kept)));
    EXPECT_TRUE (TemplateStore (file).hasLoadFailed());

    // A damaged file used to be replaced by the next add, losing every template it held: it is
    // left alone, and the message names it, until it reads again or is gone.
    ASSERT_TRUE (file.replaceWithText ("{ not json"));
    // A store whose load failed refuses both changes, names the file in the error and leaves the
    // damaged text in place.
    TemplateStore damaged (file);
    juce::String error;
    EXPECT_FALSE (damaged.addOrReplace (userTemplate ("Fresh"), error));
    EXPECT_TRUE (error.contains (file.getFullPathName())) << error;
    EXPECT_FALSE (damaged.remove ("Fresh", error));
    EXPECT_EQ (file.loadFileAsString(), "{ not json");
    EXPECT_TRUE (damaged.getTemplates().empty());

    // Once the file reads again, the same store's next add merges with it: "Mended" from the file
    // plus "Fresh".
    ASSERT_TRUE (file.replaceWithText ("{ \"templates\": [ { \"displayName\": \"Mended\", \"keywords\": [\"m\"] } ] }"));
    ASSERT_TRUE (damaged.addOrReplace (userTemplate ("Fresh"), error)) << error;
    EXPECT_EQ (namesOf (damaged), juce::StringArray ("Fresh", "Mended"));

    ASSERT_TRUE (file.replaceWithText ("{ not json"));
    TemplateStore removed (file);
    ASSERT_TRUE (file.deleteFile());
    // With the damaged file gone, the add writes a new file holding only "Fresh".
    ASSERT_TRUE (removed.addOrReplace (userTemplate ("Fresh"), error)) << error;
    TemplateStore again (file);
    EXPECT_FALSE (again.hasLoadFailed());
    EXPECT_EQ (namesOf (again), juce::StringArray ("Fresh"));

    // A folder where the file should be is a failed load too: refused before anything changes.
    const auto folderInTheWay = temp.folder.getChildFile ("Dir.json");
    ASSERT_TRUE (folderInTheWay.createDirectory());
    ASSERT_TRUE (folderInTheWay.getChildFile ("content").replaceWithText ("x"));
    // A directory at the file's path counts as a failed load, so the store refuses writes there.
    TemplateStore blocked (folderInTheWay);
    EXPECT_TRUE (blocked.hasLoadFailed());
    EXPECT_FALSE (blocked.addOrReplace (userTemplate ("X"), error));
    EXPECT_TRUE (error.contains (folderInTheWay.getFullPathName())) << error;
    EXPECT_TRUE (blocked.getTemplates().empty());

    // A write that fails after a good load keeps the change in the list.
    ASSERT_TRUE (temp.folder.getChildFile ("Blocker").replaceWithText ("not a folder"));
    // "Blocker" is a regular file, so its child path can never be created: the load finds nothing
    // and succeeds, but every write fails.
    TemplateStore writable (temp.folder.getChildFile ("Blocker/Later.json"));
    EXPECT_FALSE (writable.hasLoadFailed());
    EXPECT_FALSE (writable.addOrReplace (userTemplate ("Y"), error));
    EXPECT_FALSE (error.isEmpty());
    // The failed save still leaves "Y" in the in-memory list.
    EXPECT_EQ (writable.getTemplates().size(), 1u);
}

// Each store wrote its own list whole: a template saved in one window was lost at the next
// change in another, entries this version passes over were dropped, and removing "strings" took
// "Strings" with it.
TEST (TemplateStore, ChangesMergeWithTheFileAndKeepWhatTheyPassOver)
{
    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("StemTemplates.json");
    // The loader skips these three entries, yet they must come back in the file unchanged.
    const juce::StringArray passedOver { R"({"displayName": "No keywords"})", "7", R"({"displayName": " ", "keywords": ["x"]})" };
    // An unknown top-level field, an unknown per-template field and two names that differ only in
    // case all have to survive a rewrite.
    ASSERT_TRUE (file.replaceWithText (R"({ "format": "brackenfold.stemtemplates", "schemaVersion": 1, "from": "a newer version", "templates": [ )"
                                       R"({ "displayName": "Strings", "keywords": ["violin"], "matchMode": "fuzzy" }, )"
                                       R"({ "displayName": "strings", "keywords": ["viola"] }, )"
                                       + passedOver.joinIntoString (", ") + " ] }"));

    // Two stores on one file: each change rereads the file, so B's list includes A's "Brass".
    TemplateStore windowA (file), windowB (file);
    juce::String error;
    ASSERT_TRUE (windowA.addOrReplace (userTemplate ("Brass"), error)) << error;
    ASSERT_TRUE (windowB.addOrReplace (userTemplate ("Choir"), error)) << error;
    EXPECT_EQ (namesOf (windowB), juce::StringArray ("Brass", "Choir", "Strings", "strings"));

    // Removal takes only the exactly-cased "strings" and keeps "Strings".
    ASSERT_TRUE (windowA.remove ("strings", error)) << error;
    EXPECT_EQ (namesOf (TemplateStore (file)), juce::StringArray ("Brass", "Choir", "Strings"));

    juce::var root;
    ASSERT_TRUE (parseJsonDocument (file.loadFileAsString(), root).wasOk());
    EXPECT_EQ (root["from"].toString(), "a newer version");
    const auto* entries = root["templates"].getArray();
    ASSERT_NE (entries, nullptr);
    // Three known templates (Brass, Choir, Strings) plus the three skipped entries, which follow
    // them.
    ASSERT_EQ (entries->size(), 6);
    EXPECT_EQ ((*entries)[2]["matchMode"].toString(), "fuzzy");   // a field this version does not know

    for (int i = 0; i < passedOver.size(); ++i)
        EXPECT_EQ (juce::JSON::toString ((*entries)[3 + i], true), juce::JSON::toString (juce::JSON::fromString (passedOver[i]), true));

    // A replaced template keeps the fields this version does not know, and takes the new values.
    ASSERT_TRUE (windowB.addOrReplace (userTemplate ("STRINGS", { "cello" }), error)) << error;
    ASSERT_TRUE (parseJsonDocument (file.loadFileAsString(), root).wasOk());
    EXPECT_EQ (root["templates"][2]["matchMode"].toString(), "fuzzy");
    EXPECT_EQ (root["templates"][2]["displayName"].toString(), "STRINGS");
    EXPECT_EQ (TemplateStore (file).getTemplates()[2].keywords, juce::StringArray ("cello"));
}
