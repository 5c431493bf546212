#pragma once

#include <juce_core/juce_core.h>

// The one way the project writes a file: exports, the saved copy of an
// export, settings, models and the tools' outputs.
namespace AtomicFile
{
    // Any thread but the audio thread. Replaces target with exactly these
    // bytes: they go to a temporary file created under a fresh name in the
    // target's folder (made when missing), are flushed to disk, and the
    // temporary file is then renamed over the target. A reader opening the
    // target meanwhile finds the old file or the new one, whole, never no
    // file. On failure, false, the target as it was and no temporary file
    // left. A file replaced keeps its permissions; a new one gets the
    // process's default. A link in the target's place is replaced, not
    // followed; a folder there makes the write fail.
    bool write (const void* data, size_t size, const juce::File& target);
    bool write (const juce::MemoryBlock& bytes, const juce::File& target);
}
