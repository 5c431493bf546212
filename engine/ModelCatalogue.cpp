/*
 * Finds the model files in the bundle's resource folder and in the user's data folder, orders
 * them, and names them. Folders are read through POSIX calls, so raw byte names can be checked as
 * UTF-8 before any becomes a juce::File. numericValue turns a canonical decimal base name into the
 * index of the built-in name and style tables. entries lists the bundle first so those positions
 * do not shift with the user's files.
 */
#include "ModelCatalogue.h"
#include "Utf8Text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace
{
    // Indexed by the numeric base name of a shipped file, 0 to 19. Any other name is shown as its
    // base name.
    constexpr std::array<const char*, 20> builtInNames {
        "Iron Kite", "Quiet Ember", "Wolf Den", "Pale Rivet", "Dune Relay",
        "Frost Ledge", "Moss Piper", "Jade Orb", "Twig Fog", "Coral Drift",
        "Salt Vane", "Ash Heron", "Tin Comet", "Palm Echo", "Cinder Gulf",
        "Lunar Moth", "Opal Sprig", "Rust Lantern", "Hazel Brook", "Nova Elm"
    };

    // What the shipped models were trained on, by number.
    constexpr std::array<const char*, 16> builtInStyles {
        "all styles", "rock", "funk", "hip-hop", "jazz", "Latin", "Afro-Cuban", "punk",
        "New Orleans", "soul", "country and blues", "pop", "reggae", "Afrobeat and highlife",
        "beats of all styles", "fills of all styles"
    };

    // The "*.bin" names directly inside folder, as the file system holds them,
    // with those that name a folder left out (a broken link stays: its index
    // is kept for when it leads somewhere again). The framework's own listing
    // would decode each name unchecked.
    std::vector<std::string> binNames (const juce::File& folder)
    {
        std::vector<std::string> names;
        const auto path = folder.getFullPathName().toStdString();
        auto* dir = ::opendir (path.c_str());
        if (dir == nullptr)
            return names;

        while (const auto* entry = ::readdir (dir))
        {
            const std::string name (entry->d_name);
            // The suffix test is case-sensitive and also drops the "." and ".." entries.
            if (name.size() < 4 || name.compare (name.size() - 4, 4, ".bin") != 0)
                continue;

            struct stat info
            {};
            // stat follows links, so a link to a folder is dropped. A link that cannot be resolved
            // makes stat fail and is kept.
            if (::stat ((path + "/" + name).c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
                names.push_back (name);
        }
        ::closedir (dir);
        return names;
    }

    bool textBefore (const juce::File& a, const juce::File& b)
    {
        // Compares base names only. listModels uses it both to sort the non-numeric names and to
        // interleave them with the numeric ones.
        return a.getFileNameWithoutExtension().compare (b.getFileNameWithoutExtension()) < 0;
    }
}

std::optional<int> ModelCatalogue::numericValue (const juce::String& baseName)
{
    const auto text = baseName.toStdString();
    std::size_t i = 0;
    const auto negative = ! text.empty() && text[0] == '-';
    if (negative)
        ++i;

    // Empty text, a lone '-' and more than ten digits are rejected before any digit is read, so
    // the int64 accumulator cannot overflow.
    if (i >= text.size() || text.size() - i > 10)
        return std::nullopt;

    // Canonical form only: "0" is accepted, but "00", "07" and "-0" are not, so each value has one
    // spelling.
    if (text[i] == '0' && (text.size() - i > 1 || negative))
        return std::nullopt;

    std::int64_t value = 0;
    for (; i < text.size(); ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }

    value = negative ? -value : value;
    // Ten digits can still exceed int. "-2147483648" is accepted; "2147483648" and "9999999999"
    // are not.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;

    return static_cast<int> (value);
}

juce::Array<juce::File> ModelCatalogue::listModels (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    juce::Array<juce::File> found;
    for (const auto& name : binNames (folder))
        if (Utf8Text::isValid (name))
            found.add (folder.getChildFile (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()))));

    // Numeric and other names are each sorted by their own rule, then merged by
    // text: a total order even though the pairwise rule is not transitive.
    std::vector<std::pair<int, juce::File>> numeric;
    std::vector<juce::File> named;

    for (const auto& file : found)
    {
        if (const auto value = numericValue (file.getFileNameWithoutExtension()))
            numeric.emplace_back (*value, file);
        else
            named.push_back (file);
    }

    std::stable_sort (numeric.begin(), numeric.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort (named.begin(), named.end(), textBefore);

    juce::Array<juce::File> result;
    std::size_t n = 0, t = 0;
    while (n < numeric.size() || t < named.size())
    {
        // A numeric file is taken whenever the next named file does not sort before it by text, so
        // ties go to the numeric one. Example: 10.bin, 2.bin and a.bin give numeric [2, 10] and
        // named [a]. "a" is before neither "2" nor "10", so the order is 2, 10, a.
        if (t >= named.size() || (n < numeric.size() && ! textBefore (named[t], numeric[n].second)))
            result.add (numeric[n++].second);
        else
            result.add (named[t++]);
    }

    return result;
}

std::vector<std::string> ModelCatalogue::namesNotUtf8 (const juce::File& folder)
{
    auto names = binNames (folder);
    // Keeps only the names that fail the UTF-8 check, sorted bytewise.
    names.erase (std::remove_if (names.begin(), names.end(), [] (const auto& name) { return Utf8Text::isValid (name); }), names.end());
    std::sort (names.begin(), names.end());
    return names;
}

juce::String ModelCatalogue::displayName (const juce::File& modelFile)
{
    return displayName (modelFile.getFileName(), false);
}

juce::String ModelCatalogue::displayName (const juce::String& fileName, bool usersOwn)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    const auto baseName = dot > 0 ? fileName.substring (0, dot) : fileName; // as File::getFileNameWithoutExtension

    // The table applies only to bundle files whose number is 0 to 19. Negative or larger numbers,
    // and non-numeric names, show their base name.
    if (const auto value = numericValue (baseName); ! usersOwn && value && *value >= 0 && *value < static_cast<int> (builtInNames.size()))
        return builtInNames[static_cast<std::size_t> (*value)];

    return baseName;
}

juce::String ModelCatalogue::builtInStyle (const juce::File& modelFile)
{
    // There are sixteen styles against twenty names, so files 16 to 19 get a built-in name but an
    // empty style.
    if (const auto value = numericValue (modelFile.getFileNameWithoutExtension()); value && *value >= 0 && *value < static_cast<int> (builtInStyles.size()))
        return builtInStyles[static_cast<std::size_t> (*value)];

    return {};
}

std::vector<ModelCatalogue::Entry> ModelCatalogue::entries (const juce::File& bundleFolder, const juce::File& userFolder)
{
    std::vector<Entry> result;
    for (const auto& file : listModels (bundleFolder))
        result.push_back ({ file, displayName (file), builtInStyle (file), false });

    // A user's 3.bin is not the shipped Pale Rivet: their models keep their own names.
    if (userFolder != juce::File() && userFolder != bundleFolder)
        for (const auto& file : listModels (userFolder))
            result.push_back ({ file, displayName (file.getFileName(), true), {}, true });

    return result;
}

juce::File ModelCatalogue::userModelFolder()
{
    // The XDG rule: a relative XDG_DATA_HOME is ignored.
    const auto* xdg = std::getenv ("XDG_DATA_HOME");
    // Falls back to ~/.local/share when the variable is unset, relative or not valid UTF-8.
    const auto dataHome = xdg != nullptr && xdg[0] == '/' && Utf8Text::isValid (xdg)
                            ? juce::File (juce::String::fromUTF8 (xdg))
                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return dataHome.getChildFile ("orvo-vuded").getChildFile ("models");
}

juce::File ModelCatalogue::resourceFolderForBinary (const juce::File& binary)
{
    const auto parent = binary.getParentDirectory();
    auto bundle = parent;

    // Example: for X.vst3/Contents/<arch>/X.so the parent's parent is Contents, so the bundle is
    // X.vst3 and the result is X.vst3/Contents/Resources. Otherwise the binary's own folder is
    // taken as the bundle.
    if (parent.getParentDirectory().getFileName() == "Contents")
        bundle = parent.getParentDirectory().getParentDirectory(); // <name>.vst3/Contents/<arch>/<name>.so

    return bundle.getChildFile ("Contents").getChildFile ("Resources");
}

juce::File ModelCatalogue::bundleResourceFolder()
{
    return resourceFolderForBinary (juce::File::getSpecialLocation (juce::File::currentApplicationFile));
}
