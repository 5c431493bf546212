#include "SettingsStore.h"

#include <quodl_web.h>

#include <cmath>

SettingsStore::SettingsStore()
    : SettingsStore (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory))
{
}

SettingsStore::SettingsStore (const juce::File& applicationDataFolder)
    : folder (applicationDataFolder.getChildFile (companyFolderName).getChildFile (productFolderName))
{
}

juce::File SettingsStore::getFile() const
{
    return folder.getChildFile (fileName);
}

bool SettingsStore::load (const juce::String& name, juce::var& value) const
{
    try
    {
        const auto object = readObject();
        const auto* settings = object.getDynamicObject();
        if (settings == nullptr || ! settings->hasProperty (name))
            return false;

        const auto& found = settings->getProperty (name);
        if (found.isMethod())
            return false;

        value = found;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool SettingsStore::store (const juce::String& name, const juce::var& value) const
{
    try
    {
        // Refused before anything is touched: written, it could not be read back.
        if (name.isEmpty() || ! isStorable (value, 2))
            return false;

        if (! folder.exists())
            folder.createDirectory(); // a failure shows when the file is written

        auto object = readObject();
        if (object.getDynamicObject() == nullptr)
            object = new juce::DynamicObject();

        object.getDynamicObject()->setProperty (name, value);

        // The framework's multi-line layout already ends its lines with CR LF.
        const auto text = juce::JSON::toString (object, false, 15);
        return writeReplacing (getFile(), text);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

juce::var SettingsStore::readObject() const
{
    const auto file = getFile();
    if (! file.existsAsFile())
        return {};

    // Read with a limit: the size a file reports need not be what it gives.
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};

    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock (bytes, maxFileBytes + 1) > static_cast<size_t> (maxFileBytes) || in.getStatus().failed())
        return {};

    // The framework's text functions trust that UTF-8 is valid; a damaged
    // file must not lead them past its end.
    auto* data = static_cast<const char*> (bytes.getData());
    auto size = static_cast<int> (bytes.getSize());
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }
    if (! juce::CharPointer_UTF8::isValidString (data, size))
        return {};

    const auto text = juce::String::fromUTF8 (data, size);
    if (quodl::JsonText::nestsTooDeep (text))
        return {};

    juce::var parsed;
    if (juce::JSON::parse (text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return {};

    return parsed;
}

// What the framework writes as valid JSON and reads back as the same value:
// null, booleans, numbers, text, and arrays and objects of these, an array or
// object at depth counting as that level of nesting in the file.
bool SettingsStore::isStorable (const juce::var& value, int depth)
{
    if (value.isDouble())
        return std::isfinite (static_cast<double> (value)); // the framework writes the others as null

    if (value.isVoid() || value.isBool() || value.isInt() || value.isInt64() || value.isString())
        return true;

    if ((value.isArray() || value.isObject()) && depth > maxDepth)
        return false;

    if (const auto* array = value.getArray())
    {
        for (const auto& element : *array)
            if (! isStorable (element, depth + 1))
                return false;
        return true;
    }

    if (value.isObject())
    {
        auto* object = value.getDynamicObject();
        if (object == nullptr)
            return false;

        for (const auto& property : object->getProperties())
            if (property.name.toString().isEmpty() || ! isStorable (property.value, depth + 1))
                return false;
        return true;
    }

    return false; // undefined, methods and binary data have no JSON form
}

// As the framework's replace-with-text (UTF-8 without a byte-order mark, CR LF,
// a temporary file in the same folder renamed over the target), except that a
// short write is detected: the framework's own version would put a truncated
// file in place and report success.
bool SettingsStore::writeReplacing (const juce::File& target, const juce::String& text)
{
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;

        if (! out.writeText (text, false, false, "\r\n"))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // Renaming over the target is atomic; a folder in its place makes it fail.
    return temporary.getFile().replaceFileIn (target);
}
