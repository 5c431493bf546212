# The engine's boundary: an engine source compiles against the engine's four
# framework modules, and one that includes plug-in or GUI code does not.
#   cmake -DCOMPILER=... -DFLAGS_FILE=... -DPROBES=... -P CheckEngineBoundary.cmake
set(WHO "an engine source")
set(ALLOWED EngineSource.cpp)
set(REFUSED
    "GuiHeader.cpp|juce_gui_basics/juce_gui_basics.h"
    "PluginHeader.cpp|juce_audio_processors/juce_audio_processors.h"
    "ProcessorHeader.cpp|PluginProcessor.h")
include(${CMAKE_CURRENT_LIST_DIR}/CheckBuildBoundary.cmake)
