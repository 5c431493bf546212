#pragma once

#include <quodl_web.h>

#include <array>
#include <functional>
#include <vector>

// The window's page and its files, embedded in the plug-in and served flat
// under the web view's resource root: eight names, matched exactly, and
// nothing else. Every answer is a fresh copy; the page gets the colour theme
// written over its placeholder, at its own length.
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

    static constexpr int numServed = 8;
    static constexpr const char* pageName = "index.html";
    static constexpr const char* themePlaceholder = "_theme_";
    static constexpr const char* darkThemeText = "dark   ";
    static constexpr const char* lightThemeText = "light  ";

    using SettingLoader = std::function<bool (const juce::String& name, juce::var& value)>;

    // Any thread: the served names with their MIME types and embedded bytes.
    static const std::array<Served, numServed>& table() noexcept;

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
};
