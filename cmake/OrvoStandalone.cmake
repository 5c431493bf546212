# The standalone app: its own application class, window with the transport
# bar, transport, play head, JACK device and transport follower, and drum kit
# (standalone/), compiled into the Standalone format only. Everything but the
# application class is a library, which the standalone's tests link too.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORVO_JACK REQUIRED IMPORTED_TARGET jack)
# The drum kit's synthesizer (libfluidsynth-dev); its sound font is read at run time.
pkg_check_modules(ORVO_FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)

# The bar's typeface, from the same npm package as the page's (node_modules,
# installed by scripts/install-deps.sh).
juce_add_binary_data(orvo_standalone_fonts
    HEADER_NAME StandaloneFonts.h
    NAMESPACE StandaloneFonts
    SOURCES
        ${CMAKE_SOURCE_DIR}/node_modules/inter-ui/web/Inter-Medium.woff2
        ${CMAKE_SOURCE_DIR}/node_modules/inter-ui/web/Inter-SemiBold.woff2)
set_target_properties(orvo_standalone_fonts PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(orvo_standalone STATIC
    standalone/AppTransport.cpp
    standalone/AudioDeviceKeeper.cpp
    standalone/BarButton.cpp
    standalone/BarLookAndFeel.cpp
    standalone/BarNotice.cpp
    standalone/BarTheme.cpp
    standalone/DrumKit.cpp
    standalone/JackAudioDevice.cpp
    standalone/JackConnectionMemory.cpp
    standalone/JackTransportFollower.cpp
    standalone/MidiOutputSender.cpp
    standalone/PositionDisplay.cpp
    standalone/ProcessorRunner.cpp
    standalone/SampleClock.cpp
    standalone/StandaloneContent.cpp
    standalone/StandaloneHost.cpp
    standalone/StandaloneWindow.cpp
    standalone/StateFiles.cpp
    standalone/TempoField.cpp
    standalone/ThemeWatcher.cpp
    standalone/TransportBar.cpp
    standalone/TransportMath.cpp
    standalone/TransportSnapshot.cpp
    standalone/VolumeField.cpp)
target_include_directories(orvo_standalone PUBLIC standalone)
target_link_libraries(orvo_standalone PUBLIC orvo_plugin orvo_juce PkgConfig::ORVO_JACK PRIVATE orvo_standalone_fonts PkgConfig::ORVO_FLUIDSYNTH)
set_target_properties(orvo_standalone PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden)

target_sources(OrvoVuded_Standalone PRIVATE standalone/StandaloneApp.cpp)
target_compile_definitions(OrvoVuded_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_link_libraries(OrvoVuded_Standalone PRIVATE orvo_standalone)
