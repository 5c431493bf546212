#include "PageResources.h"

#include "PageData.h"

#include <algorithm>
#include <cstring>
#include <string>

// The page keeps its length: each theme's text covers the placeholder exactly.
static_assert (std::char_traits<char>::length (PageResources::darkThemeText) == std::char_traits<char>::length (PageResources::themePlaceholder));
static_assert (std::char_traits<char>::length (PageResources::lightThemeText) == std::char_traits<char>::length (PageResources::themePlaceholder));

const std::array<PageResources::Served, PageResources::numServed>& PageResources::table() noexcept
{
    static const std::array<Served, numServed> served { {
        { "index.html", "text/html", PageData::index_html, PageData::index_htmlSize },
        { "orvo.css", "text/css", PageData::orvo_css, PageData::orvo_cssSize },
        { "inter.css", "text/css", PageData::inter_css, PageData::inter_cssSize },
        { "InterVariable.woff2", "font/woff2", PageData::InterVariable_woff2, PageData::InterVariable_woff2Size },
        { "orvo.js", "application/javascript", PageData::orvo_js, PageData::orvo_jsSize },
        { "kadenzo.js", "application/javascript", PageData::kadenzo_js, PageData::kadenzo_jsSize },
        { "index.js", "application/javascript", PageData::index_js, PageData::index_jsSize },
        { "check_native_interop.js", "application/javascript", PageData::check_native_interop_js, PageData::check_native_interop_jsSize },
    } };
    return served;
}

juce::String PageResources::nameFor (const juce::String& path)
{
    if (path == "/")
        return pageName;

    const auto afterSlash = path.fromFirstOccurrenceOf ("/", false, false);
    return afterSlash.isNotEmpty() ? afterSlash : path;
}

quodl::WebResource PageResources::serve (const juce::String& path, const std::function<bool()>& isDark)
{
    const auto name = nameFor (path);
    const auto& served = table();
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
    std::copy (text, text + placeholderLength, found);
    return true;
}

bool PageResources::isDarkTheme (const SettingLoader& loadSetting, const std::function<bool()>& desktopIsDark)
{
    try
    {
        juce::var stored;
        if (loadSetting != nullptr && loadSetting ("theme", stored))
            return stored.toString() == "dark";
    }
    catch (const std::exception&)
    {
        // An unreadable setting is no setting: the page is served all the same.
    }

    return desktopIsDark != nullptr && desktopIsDark();
}
