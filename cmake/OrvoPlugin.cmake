# The host keys go to the host's window over a connection of the editor's own.
pkg_check_modules(ORVO_XCB REQUIRED IMPORTED_TARGET xcb)

# The plug-in side: the processor, its parameters, listeners and state, on
# top of the engine, and its editor on the web view layer with the page's
# native functions and the settings file. The plug-in
# formats, the tests, the benchmarks and the command-line generator link it.
add_library(orvo_plugin STATIC
    plugin/ModelStatus.cpp
    plugin/ModelStatusEvents.cpp
    plugin/Parameters.cpp
    plugin/ParameterReader.cpp
    plugin/PluginProcessor.cpp
    plugin/HostValueAnnouncer.cpp
    plugin/ExportFolder.cpp
    plugin/ParameterRandomizer.cpp
    plugin/SaveLocation.cpp
    plugin/SettingsStore.cpp
    plugin/NativeFunctions.cpp
    plugin/PatternGrid.cpp
    plugin/PatternGridBridge.cpp
    plugin/PluginEditor.cpp
    plugin/ParameterRelays.cpp
    plugin/PageResources.cpp
    plugin/FixedWebBrowserComponent.cpp
    plugin/HostKeyForwarder.cpp
    plugin/PageKeyPress.cpp
    quodl_midi/quodl_midi.cpp)
target_include_directories(orvo_plugin PUBLIC plugin quodl_midi)
target_link_libraries(orvo_plugin PUBLIC orvo_engine orvo_juce quodl_events quodl_web PRIVATE orvo_page_data PkgConfig::ORVO_XCB)
# The project's version, for the page's product information and the tests.
target_compile_definitions(orvo_plugin PUBLIC ORVO_VERSION="${PROJECT_VERSION}")
set_target_properties(orvo_plugin PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden)

set(ORVO_LV2_URI "https://orvo.invalid/plugins/vuded")
# The licence the LV2 data names: the maker's own terms (the project is not
# published under an open licence), on the maker's .invalid domain.
set(ORVO_LICENSE_URI "https://orvo.invalid/plugins/vuded/licence")

juce_add_plugin(OrvoVuded
    PRODUCT_NAME "OrvoVuded"
    PLUGIN_NAME "Orvo Vuded"
    COMPANY_NAME "Orvo"
    # Hosts show these as the maker's; LV2 needs them as URIs (empty ones point
    # at the bundle's own data file). The .invalid domain of the LV2 URI.
    COMPANY_WEBSITE "https://orvo.invalid/"
    COMPANY_EMAIL "mailto:plugins@orvo.invalid"
    BUNDLE_ID "org.orvo.vuded"
    PLUGIN_MANUFACTURER_CODE Orvo
    PLUGIN_CODE Vudd
    DESCRIPTION "Drum patterns from trained Markov models, played as MIDI"
    # The LV2 plug-in is the project's own (cmake/OrvoLv2.cmake).
    FORMATS VST3 Standalone
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Instrument Generator
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(OrvoVuded PRIVATE plugin/PluginEntry.cpp)
target_link_libraries(OrvoVuded PUBLIC orvo_plugin)

set(ORVO_PRODUCTS_DIR ${CMAKE_CURRENT_BINARY_DIR}/OrvoVuded_artefacts/$<CONFIG>)
include(cmake/OrvoLv2.cmake)

# Each plug-in binary exports its entry points and nothing else: everything
# compiled in has hidden visibility, and a version script makes local what the
# standard library's headers mark for export (its template instances).
foreach(format VST3 LV2)
    string(TOLOWER ${format} map)
    set(map ${CMAKE_CURRENT_SOURCE_DIR}/cmake/exports-${map}.map)
    target_link_options(OrvoVuded_${format} PRIVATE -Wl,--version-script=${map})
    set_property(TARGET OrvoVuded_${format} APPEND PROPERTY LINK_DEPENDS ${map})
endforeach()

# Neither plug-in binary leaves the host's memory once loaded: its window puts
# an X error handler in place for the whole process, and a host's toolkit that
# saved it (GDK's error traps) puts it back later, also after the host has
# unloaded the plug-in, whose handler must then still be there to be called.
foreach(format VST3 LV2)
    target_link_options(OrvoVuded_${format} PRIVATE -Wl,-z,nodelete)
endforeach()

# Models live in <bundle>/Contents/Resources for every format. They are in
# place before the formats link, because the LV2 data step makes the
# processor, which lists its models.
add_custom_target(orvo_models ALL
    COMMAND ${CMAKE_COMMAND}
        -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/models
        "-DDESTINATIONS=${ORVO_PRODUCTS_DIR}/VST3/OrvoVuded.vst3/Contents/Resources|${ORVO_PRODUCTS_DIR}/LV2/OrvoVuded.lv2/Contents/Resources|${ORVO_PRODUCTS_DIR}/Standalone/Contents/Resources"
        -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CopyModels.cmake
    VERBATIM)
foreach(format VST3 LV2 Standalone)
    add_dependencies(OrvoVuded_${format} orvo_models)
endforeach()

# The LV2 data lists the models' names: a changed model set relinks the LV2
# plug-in, whose post-build step writes the data again.
file(GLOB ORVO_MODEL_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/models/*.bin)
set_property(TARGET OrvoVuded_LV2 APPEND PROPERTY LINK_DEPENDS ${ORVO_MODEL_FILES})

# Every bundle carries the web view helper beside the plug-in binary.
foreach(format VST3 LV2 Standalone)
    orvo_copy_web_helper(OrvoVuded_${format})
endforeach()
