/*
 * Checks how the catalogue finds and names model files: the listing and order of the .bin files in
 * a folder, their display names, the parsing of purely numeric base names, the resource folder
 * found from a plugin binary's path, and the user model folder derived from XDG_DATA_HOME.
 */
#include "EngineTestSupport.h"
#include "ModelCatalogue.h"

#include <cstdlib>

using namespace testing_support;

TEST (Catalogue, OrdersAndNamesModelFiles)
{
    TempFolder folder;
    // Only regular .bin files directly in the folder are listed: the text file, the folder named
    // x.bin and the file inside sub are all left out.
    for (auto name : { "10.bin", "2.bin", "0.bin", "19.bin", "20.bin", "007.bin", "-1.bin", "Funk.bin", "17.bin", "1.bin", "a.b.bin", "notes.txt" })
        folder.file (name).replaceWithText ("x");
    folder.file ("x.bin").createDirectory();
    folder.file ("sub").createDirectory();
    folder.file ("sub").getChildFile ("3.bin").replaceWithText ("x");

    juce::StringArray order, names;
    for (const auto& f : ModelCatalogue::listModels (folder.get()))
    {
        order.add (f.getFileName());
        names.add (ModelCatalogue::displayName (f));
    }

    EXPECT_EQ (order, juce::StringArray ({ "-1.bin", "0.bin", "007.bin", "1.bin", "2.bin", "10.bin", "17.bin", "19.bin", "20.bin", "Funk.bin", "a.b.bin" }));
    // Some numbers map to a word name; -1, 007 and 20 keep their base name, as do the other names,
    // all shown without ".bin".
    EXPECT_EQ (names, juce::StringArray ({ "-1", "Iron Kite", "007", "Quiet Ember", "Wolf Den", "Salt Vane", "Rust Lantern", "Nova Elm", "20", "Funk", "a.b" }));

    // A folder that does not exist, even a nested one, gives an empty list rather than an error.
    EXPECT_TRUE (ModelCatalogue::listModels (folder.file ("missing")).isEmpty());
    EXPECT_TRUE (ModelCatalogue::listModels (folder.file ("sub").getChildFile ("empty")).isEmpty());
}

TEST (Catalogue, NumericNamesAreCanonicalThirtyTwoBitIntegers)
{
    struct Case
    {
        const char* base;
        std::optional<int> value;
    };
    // Only canonical decimal text is accepted: no sign other than a leading '-', no leading zeros,
    // no "-0", no spaces, and values within the 32-bit int range.
    const Case cases[] {
        { "0", 0 },
        { "7", 7 },
        { "-1", -1 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "007", std::nullopt },
        { "+7", std::nullopt },
        { " 7", std::nullopt },
        { "7 ", std::nullopt },
        { "-0", std::nullopt },
        { "2147483648", std::nullopt },
        { "", std::nullopt },
        { "-", std::nullopt },
        { "1a", std::nullopt },
        { "99999999999", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.base);
        EXPECT_EQ (ModelCatalogue::numericValue (c.base), c.value);
    }
}

TEST (Catalogue, FindsTheResourceFolderOfEachBundleKind)
{
    const juce::File root ("/opt/x");
    // A VST3 binary sits in Contents/<arch>, so its resources are the sibling Resources folder.
    // For other binaries, Contents/Resources is looked for next to the binary.
    EXPECT_EQ (ModelCatalogue::resourceFolderForBinary (root.getChildFile ("OrvoVuded.vst3/Contents/x86_64-linux/OrvoVuded.so")),
               root.getChildFile ("OrvoVuded.vst3/Contents/Resources"));
    EXPECT_EQ (ModelCatalogue::resourceFolderForBinary (root.getChildFile ("OrvoVuded.lv2/OrvoVuded.so")),
               root.getChildFile ("OrvoVuded.lv2/Contents/Resources"));
    EXPECT_EQ (ModelCatalogue::resourceFolderForBinary (root.getChildFile ("Standalone/OrvoVuded")),
               root.getChildFile ("Standalone/Contents/Resources"));
}

TEST (Catalogue, TheUsersFolderIsInTheirDataFolder)
{
    const auto* before = std::getenv ("XDG_DATA_HOME");
    // The variable is saved so it can be restored at the end; otherwise later tests in the process
    // would see the changed value.
    const std::optional<std::string> saved = before != nullptr ? std::optional<std::string> (before) : std::nullopt;

    ::setenv ("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ (ModelCatalogue::userModelFolder().getFullPathName(), "/srv/data/orvo-vuded/models");
    // Relative, or not text: ignored, as the XDG rules ask.
    for (const char* ignored : { "relative/data", "/caf\xe9", "" })
    {
        ::setenv ("XDG_DATA_HOME", ignored, 1);
        // Any rejected value falls back to .local/share under the home folder.
        EXPECT_EQ (ModelCatalogue::userModelFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/orvo-vuded/models"));
    }

    if (saved.has_value())
        ::setenv ("XDG_DATA_HOME", saved->c_str(), 1);
    else
        ::unsetenv ("XDG_DATA_HOME");
}
