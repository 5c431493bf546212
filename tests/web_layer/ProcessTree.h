#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>
#include <vector>

namespace web_test
{
    // A process and everything below it, from /proc.
    inline std::vector<pid_t> processTree (pid_t root)
    {
        std::vector<pid_t> tree { root };
        const auto all = juce::File ("/proc").findChildFiles (juce::File::findDirectories, false);
        for (std::size_t i = 0; i < tree.size(); ++i)
        {
            for (const auto& entry : all)
            {
                const auto pid = entry.getFileName().getIntValue();
                if (pid <= 0)
                    continue;
                const auto status = entry.getChildFile ("status").loadFileAsString();
                if (status.fromFirstOccurrenceOf ("PPid:", false, false).trim().getIntValue() == tree[i])
                    tree.push_back (pid);
            }
        }
        return tree;
    }

    // Running, as opposed to gone or a zombie waiting for init to reap it.
    inline bool isRunning (pid_t pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        return stat.isNotEmpty() && ! stat.fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z");
    }

    // A field of /proc/<pid>/<file> in kB, such as "VmRSS:" of status or "Pss:" of smaps_rollup.
    inline juce::int64 memoryKiB (pid_t pid, const char* file, const char* field)
    {
        const auto text = juce::File ("/proc/" + juce::String (pid) + "/" + file).loadFileAsString();
        return text.fromFirstOccurrenceOf (field, false, false).trim().getLargeIntValue();
    }
}
