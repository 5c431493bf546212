# Compiles small sources with the engine library's include paths and
# definitions: one that uses only what the engine may use must compile, and
# each that includes plug-in or GUI code must fail for want of that header.
#   cmake -DCOMPILER=... -DFLAGS_FILE=... -DPROBES=... -P CheckEngineBoundary.cmake
file(STRINGS "${FLAGS_FILE}" flags)

function(compile probe result_var output_var)
    execute_process(
        COMMAND "${COMPILER}" -std=c++20 -fsyntax-only ${flags} "${PROBES}/${probe}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    set(${result_var} "${result}" PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

compile(EngineSource.cpp result output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "an engine source that uses only the engine's modules does not compile:\n${output}")
endif()
message(STATUS "EngineSource.cpp compiles")

foreach(case IN ITEMS
        "GuiHeader.cpp|juce_gui_basics/juce_gui_basics.h"
        "PluginHeader.cpp|juce_audio_processors/juce_audio_processors.h"
        "ProcessorHeader.cpp|PluginProcessor.h")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 probe)
    list(GET parts 1 header)
    compile(${probe} result output)
    if(result EQUAL 0)
        message(FATAL_ERROR "${probe}: an engine source including ${header} compiled")
    endif()
    string(FIND "${output}" "${header}" at)
    if(at EQUAL -1 OR NOT output MATCHES "No such file|not found")
        message(FATAL_ERROR "${probe} failed, but not for want of ${header}:\n${output}")
    endif()
    message(STATUS "${probe} fails: ${header} is out of the engine's reach")
endforeach()
