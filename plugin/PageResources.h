#pragma once

#include <quodl_web.h>

#include <functional>
#include <vector>

// The window's page and its files, embedded in the plug-in and served flat
// under the web view's resource root: every file the build embeds (the list
// in cmake/OrvoPage.cmake), by its file name matched exactly, with the MIME
// type of its extension, and nothing else. Every answer is a fresh copy; the
// page gets the colour theme written over its placeholder, at its own length.
class PageResources
{
public:
    struct Served
    {
        const char* name;
        const char* mimeType;
        const char* data;
        int size;
    };

    static constexpr const char* pageName = "index.html";
    static constexpr const char* themePlaceholder = "_theme_";
    static constexpr const char* darkThemeText = "dark   ";
    static constexpr const char* lightThemeText = "light  ";

    using SettingLoader = std::function<bool (const juce::String& name, juce::var& value)>;

    // Any thread: every embedded file by its served name, with its MIME type
    // and its bytes, in the build's order.
    static const std::vector<Served>& files();

    // Any thread: the MIME type of a served name, by its extension; empty for
    // an extension the page has no file of.
    static const char* mimeTypeFor (const juce::String& name) noexcept;

    // Any thread: the name a request path asks for. "/" asks for the page;
    // otherwise what follows the first "/", or the whole path when nothing does.
    static juce::String nameFor (const juce::String& path);

    // Message thread (the web view asks there): the answer for a request path.
    // A name outside the table gets the empty answer, no bytes and no MIME
    // type. isDark is asked only when the page itself is served.
    static quodl::WebResource serve (const juce::String& path, const std::function<bool()>& isDark);

    // Any thread: overwrites the first placeholder with the theme's text, the
    // length unchanged; false, and the page untouched, when it has none.
    static bool writeTheme (std::vector<std::byte>& page, bool dark);

    // Message thread: a stored "theme" decides (exactly "dark" is dark, any
    // other value light); without one, or when reading it fails, the desktop.
    static bool isDarkTheme (const SettingLoader& loadSetting, const std::function<bool()>& desktopIsDark);

    // Any thread: the page's background in a theme (orvo.css, --bg-primary),
    // for what the window shows before the page has painted.
    static juce::Colour backgroundColour (bool dark) noexcept { return juce::Colour (dark ? 0xff282828 : 0xfff0f0f0); }
};
