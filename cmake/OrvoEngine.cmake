# The engine library: model files and their catalogue, the generator, the
# pattern snapshot, bank and state, step rendering, the step clock and playback,
# MIDI export and atomic file writing. The release and the sanitizer builds
# both compile exactly this list, against whichever orvo_juce they define.
set(ORVO_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
set(ORVO_ENGINE_SOURCES
    ${ORVO_SOURCE_DIR}/engine/AtomicFile.cpp
    ${ORVO_SOURCE_DIR}/engine/FastPower.cpp
    ${ORVO_SOURCE_DIR}/engine/FeelTable.cpp
    ${ORVO_SOURCE_DIR}/engine/Generation.cpp
    ${ORVO_SOURCE_DIR}/engine/MidiExport.cpp
    ${ORVO_SOURCE_DIR}/engine/ModelCatalogue.cpp
    ${ORVO_SOURCE_DIR}/engine/ModelCheck.cpp
    ${ORVO_SOURCE_DIR}/engine/ModelFile.cpp
    ${ORVO_SOURCE_DIR}/engine/ModelIndex.cpp
    ${ORVO_SOURCE_DIR}/engine/ModelReader.cpp
    ${ORVO_SOURCE_DIR}/engine/ModelWriter.cpp
    ${ORVO_SOURCE_DIR}/engine/PatternBank.cpp
    ${ORVO_SOURCE_DIR}/engine/PatternEdit.cpp
    ${ORVO_SOURCE_DIR}/engine/PatternFeel.cpp
    ${ORVO_SOURCE_DIR}/engine/PatternState.cpp
    ${ORVO_SOURCE_DIR}/engine/PatternSnapshot.cpp
    ${ORVO_SOURCE_DIR}/engine/PortablePower.cpp
    ${ORVO_SOURCE_DIR}/engine/Playback.cpp
    ${ORVO_SOURCE_DIR}/engine/RegularFile.cpp
    ${ORVO_SOURCE_DIR}/engine/StateBlock.cpp
    ${ORVO_SOURCE_DIR}/engine/StepClock.cpp
    ${ORVO_SOURCE_DIR}/engine/StepRenderer.cpp
    ${ORVO_SOURCE_DIR}/engine/VariationGenerator.cpp
    ${ORVO_SOURCE_DIR}/engine/VelocityDraws.cpp
    ${ORVO_SOURCE_DIR}/engine/VelocityTables.cpp
    ${ORVO_SOURCE_DIR}/engine/WeightSampler.cpp
    ${ORVO_SOURCE_DIR}/engine/XmlSafety.cpp
    ${ORVO_SOURCE_DIR}/quodl_midi/quodl_midi_events.cpp)

# The engine sees four framework modules and nothing else: a folder of
# forwarding headers for juce_core, juce_events (which juce_data_structures
# needs), juce_data_structures and juce_audio_basics is its only way into the
# framework, so an engine file that includes plug-in or GUI code fails to build.
set(ORVO_ENGINE_JUCE_MODULES juce_core juce_events juce_data_structures juce_audio_basics)
get_target_property(orvo_juce_modules_dir juce_core INTERFACE_JUCE_MODULE_PATH)
set(ORVO_ENGINE_JUCE_INCLUDE ${CMAKE_BINARY_DIR}/engine-juce-modules)
foreach(module IN LISTS ORVO_ENGINE_JUCE_MODULES)
    file(CONFIGURE OUTPUT ${ORVO_ENGINE_JUCE_INCLUDE}/${module}/${module}.h
        CONTENT "#pragma once\n#include \"${orvo_juce_modules_dir}/${module}/${module}.h\"\n")
endforeach()

# The framework's definitions and options as orvo_juce hands them on, without
# its headers. The engine compiles against these; orvo_juce itself (code and
# all headers) passes only to what links the engine.
add_library(orvo_engine_juce INTERFACE)
target_include_directories(orvo_engine_juce INTERFACE ${ORVO_ENGINE_JUCE_INCLUDE})
target_compile_definitions(orvo_engine_juce INTERFACE $<TARGET_PROPERTY:orvo_juce,INTERFACE_COMPILE_DEFINITIONS>)
target_compile_options(orvo_engine_juce INTERFACE $<TARGET_PROPERTY:orvo_juce,INTERFACE_COMPILE_OPTIONS>)
target_link_options(orvo_engine_juce INTERFACE $<TARGET_PROPERTY:orvo_juce,INTERFACE_LINK_OPTIONS>)

add_library(orvo_engine STATIC ${ORVO_ENGINE_SOURCES})

# The generator's decisions come out the same on every machine only while
# the compiler fuses no multiply and add of its own accord (on processors
# that have the instruction, it would by default).
set_source_files_properties(
    ${ORVO_SOURCE_DIR}/engine/PortablePower.cpp
    ${ORVO_SOURCE_DIR}/engine/VariationGenerator.cpp
    ${ORVO_SOURCE_DIR}/engine/WeightSampler.cpp
    PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
target_include_directories(orvo_engine PUBLIC ${ORVO_SOURCE_DIR}/engine ${ORVO_SOURCE_DIR}/quodl_midi)
target_link_libraries(orvo_engine PUBLIC orvo_engine_juce INTERFACE orvo_juce)
set_target_properties(orvo_engine PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden)
