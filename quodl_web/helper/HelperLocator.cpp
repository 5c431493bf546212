/*
 * Finds the web view helper beside the binary that holds this code. It takes the address of one of
 * its own functions and walks the dynamic loader's loaded objects until one has a segment holding
 * that address. That object's path is resolved to a real file, using /proc/self/exe when it is the
 * main program. locate gives an empty file when no binary is found.
 */
#include <climits>
#include <cstdlib>
#include <link.h>

#ifndef QUODL_WEB_HELPER_NAME
#error "The build names the web view helper: define QUODL_WEB_HELPER_NAME"
#endif

namespace quodl
{
    namespace
    {
        struct Search
        {
            std::uintptr_t address;
            juce::String path;
            bool found = false;
            bool isMainProgram = false;
        };

        // Callback for dl_iterate_phdr: returning 1 stops the walk at the first match, and 0 goes
        // on to the next object. Example: dlpi_addr 0x7f000000, p_vaddr 0x1000 and p_memsz 0x2000
        // cover 0x7f001000 up to, but not including, 0x7f003000.
        int visitLoadedObject (dl_phdr_info* info, std::size_t, void* data)
        {
            auto& search = *static_cast<Search*> (data);

            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD)
                    continue;

                const auto start = static_cast<std::uintptr_t> (info->dlpi_addr + segment.p_vaddr);
                if (search.address >= start && search.address < start + segment.p_memsz)
                {
                    search.found = true;
                    // The loader lists the main program with a null or empty name, so no path is
                    // kept for it.
                    search.isMainProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == 0;
                    search.path = search.isMainProgram ? juce::String() : juce::String (juce::CharPointer_UTF8 (info->dlpi_name));
                    return 1;
                }
            }
            return 0;
        }

        // Empty when realpath fails, as for a file that is gone; the buffer is PATH_MAX bytes, the
        // size realpath writes into.
        juce::File resolved (const juce::String& path)
        {
            char buffer[PATH_MAX];
            if (realpath (path.toRawUTF8(), buffer) != nullptr)
                return juce::File (juce::CharPointer_UTF8 (buffer));
            return {};
        }
    }

    juce::File HelperLocator::getContainingBinary()
    {
        Search search { reinterpret_cast<std::uintptr_t> (&HelperLocator::getContainingBinary), {} };
        dl_iterate_phdr (visitLoadedObject, &search);

        if (! search.found)
            return {};

        // The main program's name is what it was started as, maybe through a
        // link or a search of PATH; the kernel knows the real file.
        return resolved (search.isMainProgram ? juce::String ("/proc/self/exe") : search.path);
    }

    juce::String HelperLocator::getHelperName()
    {
        return QUODL_WEB_HELPER_NAME;
    }

    juce::File HelperLocator::locate()
    {
        const auto binary = getContainingBinary();
        // An empty File means the search or realpath failed; a sibling of it would name a wrong
        // path.
        if (binary == juce::File())
            return {};
        return binary.getSiblingFile (getHelperName());
    }
}
