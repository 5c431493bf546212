/*
 * Serves the embedded page files by exact name from a table built once from PageData, with a MIME
 * type chosen by extension, and writes the colour theme into each copy of the page. serve looks
 * the name up and copies the bytes, so writeTheme changes only that answer. It asks isDark only
 * for the page; isDarkTheme decides dark from a stored setting or else the desktop.
 */
#include "PageResources.h"

#include "PageData.h"

#include <algorithm>
#include <cstring>
#include <string>

// The page keeps its length: each theme's text covers the placeholder exactly.
static_assert (std::char_traits<char>::length (PageResources::darkThemeText) == std::char_traits<char>::length (PageResources::themePlaceholder));
static_assert (std::char_traits<char>::length (PageResources::lightThemeText) == std::char_traits<char>::length (PageResources::themePlaceholder));

const std::vector<PageResources::Served>& PageResources::files()
{
    // Built on the first call, and C++ runs this initialisation once even across threads.
    // PageData's lists run in parallel, so a name pairs with its bytes by index.
    static const auto embedded = [] {
        std::vector<Served> list;
        for (int i = 0; i < PageData::namedResourceListSize; ++i)
        {
            int size = 0;
            const auto* data = PageData::getNamedResource (PageData::namedResourceList[i], size);
            const auto* name = PageData::originalFilenames[i];
            list.push_back ({ name, mimeTypeFor (name), data, size });
        }
        return list;
    }();
    return embedded;
}

const char* PageResources::mimeTypeFor (const juce::String& name) noexcept
{
    struct Type
    {
        const char* extension;
        const char* mimeType;
    };
    static constexpr Type types[] {
        { ".html", "text/html" },
        { ".css", "text/css" },
        { ".js", "application/javascript" },
        { ".woff2", "font/woff2" },
    };
    // Suffixes match case-sensitively, so "x.CSS" or "x.png" gets "".
    for (const auto& type : types)
        if (name.endsWith (type.extension))
            return type.mimeType;
    return "";
}

juce::String PageResources::nameFor (const juce::String& path)
{
    if (path == "/")
        return pageName;

    // "/orvo.css" gives "orvo.css", while "/fonts/a.woff2" gives "fonts/a.woff2", which matches
    // only a file embedded under that name.
    const auto afterSlash = path.fromFirstOccurrenceOf ("/", false, false);
    return afterSlash.isNotEmpty() ? afterSlash : path;
}

quodl::WebResource PageResources::serve (const juce::String& path, const std::function<bool()>& isDark)
{
    const auto name = nameFor (path);
    const auto& served = files();
    const auto entry = std::find_if (served.begin(), served.end(), [&] (const Served& s) { return name == s.name; });
    if (entry == served.end())
        return {};

    const auto* first = reinterpret_cast<const std::byte*> (entry->data);
    quodl::WebResource resource { { first, first + entry->size }, entry->mimeType };

    if (name == pageName)
        writeTheme (resource.data, isDark != nullptr && isDark());

    return resource;
}

bool PageResources::writeTheme (std::vector<std::byte>& page, bool dark)
{
    const auto placeholderLength = std::strlen (themePlaceholder);
    const auto* placeholder = reinterpret_cast<const std::byte*> (themePlaceholder);
    const auto found = std::search (page.begin(), page.end(), placeholder, placeholder + placeholderLength);
    if (found == page.end())
        return false;

    const auto* text = reinterpret_cast<const std::byte*> (dark ? darkThemeText : lightThemeText);
    // Both texts are exactly the placeholder's length, as the static_asserts check, so only those
    // bytes change.
    std::copy (text, text + placeholderLength, found);
    return true;
}

bool PageResources::isDarkTheme (const SettingLoader& loadSetting, const std::function<bool()>& desktopIsDark)
{
    try
    {
        juce::var stored;
        // The comparison is exact, so a stored "Dark" means light, and a loader answering false
        // leaves the choice to the desktop.
        if (loadSetting != nullptr && loadSetting ("theme", stored))
            return stored.toString() == "dark";
    }
    catch (const std::exception&)
    {
        // An unreadable setting is no setting: the page is served all the same.
    }

    return desktopIsDark != nullptr && desktopIsDark();
}
