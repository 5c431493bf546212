#pragma once

#include "FakeBackend.h"

#include <gtest/gtest.h>

namespace web_test
{
    // Runs node_page.mjs: the page library and the component's scripts in
    // Node, without WebKit. Empty when Node is not installed.
    class NodePage
    {
    public:
        static juce::File findNode()
        {
            for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", ""))
                if (const auto node = juce::File (folder).getChildFile ("node"); node.existsAsFile())
                    return node;
            return {};
        }

        // The page's view of things, or void when Node failed.
        static juce::var run (const juce::var& input)
        {
            const auto node = findNode();
            const juce::TemporaryFile inputFile (".json");
            inputFile.getFile().replaceWithText (juce::JSON::toString (input, true));

            juce::ChildProcess process;
            if (! process.start (juce::StringArray { node.getFullPathName(), QUODL_WEB_NODE_PAGE, QUODL_WEB_PAGE_LIBRARY_DIR, inputFile.getFile().getFullPathName() },
                                 juce::ChildProcess::wantStdOut))
                return {};

            const auto output = process.readAllProcessOutput();
            if (process.getExitCode() != 0)
            {
                ADD_FAILURE() << "node: " << output;
                return {};
            }
            // The result is the last line; the page library may have logged before it.
            const auto lines = juce::StringArray::fromLines (output.trim());
            return juce::JSON::fromString (lines[lines.size() - 1]);
        }
    };
}
