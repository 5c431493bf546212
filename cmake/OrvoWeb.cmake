# The web view layer: the quodl_web module compiled once into its own static
# library, and the helper process that runs WebKitGTK outside the host.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORVO_WEBKITGTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
find_package(X11 REQUIRED)

# The one place that names the helper; the module finds it next to its own binary.
set(ORVO_WEB_HELPER_NAME "orvo-web-helper")

add_executable(orvo_web_helper
    browser_helper/HelperMain.cpp
    browser_helper/HostLink.cpp
    browser_helper/BrowserWindow.cpp
    browser_helper/ResourceRequests.cpp)
set_target_properties(orvo_web_helper PROPERTIES OUTPUT_NAME ${ORVO_WEB_HELPER_NAME})
# Of the module the helper sees only the frame format and the bridge's names
# (quodl_web/frames); it links GTK and WebKitGTK, and Xlib (which GTK loads
# anyway) for the keyboard focus.
target_include_directories(orvo_web_helper PRIVATE quodl_web/frames)
target_link_libraries(orvo_web_helper PRIVATE PkgConfig::ORVO_WEBKITGTK X11::X11)
target_compile_options(orvo_web_helper PRIVATE -Wall -Wextra)

add_library(quodl_web STATIC quodl_web/quodl_web.cpp quodl_web/browser/FrameworkDisplay.cpp)
target_include_directories(quodl_web PUBLIC quodl_web)
# Xlib directly only for the error filter; JUCE loads it too, so nothing new is loaded.
target_link_libraries(quodl_web PUBLIC orvo_juce quodl_events PRIVATE X11::X11)
target_compile_definitions(quodl_web PRIVATE QUODL_WEB_HELPER_NAME="${ORVO_WEB_HELPER_NAME}")
set_target_properties(quodl_web PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden)

# Puts the helper next to a target's binary (a plug-in format's shared object,
# the standalone executable, a test), where the module looks for it.
function(orvo_copy_web_helper target)
    add_dependencies(${target} orvo_web_helper)
    # A new helper relinks the target, whose post-build step then copies it.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:orvo_web_helper>)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different
            $<TARGET_FILE:orvo_web_helper> $<TARGET_FILE_DIR:${target}>/${ORVO_WEB_HELPER_NAME}
        VERBATIM)
endfunction()
