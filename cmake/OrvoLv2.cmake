# The LV2 plug-in: a wrapper of the project's own around the processor (plugin/lv2/),
# so that every parameter is a control port hosts show and automate. The
# bundle keeps the name, the URI, the binary's name and the state the
# framework's wrapper had, so that saved projects reopen as they were.
add_library(orvo_lv2 STATIC
    plugin/lv2/ControlPortFollower.cpp
    plugin/lv2/HostControlFeed.cpp
    plugin/lv2/Lv2MessageLoop.cpp
    plugin/lv2/Lv2Plugin.cpp
    plugin/lv2/Lv2Turtle.cpp
    plugin/lv2/Lv2Uris.cpp
    plugin/lv2/PositionPlayHead.cpp
    plugin/lv2/StateText.cpp)
target_include_directories(orvo_lv2 PUBLIC plugin/lv2)
target_link_libraries(orvo_lv2 PUBLIC orvo_plugin)
target_compile_definitions(orvo_lv2 PUBLIC ORVO_LV2_URI="${ORVO_LV2_URI}")
set_target_properties(orvo_lv2 PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden)

# The binary: the plug-in's and the window's entry points.
add_library(OrvoVuded_LV2 MODULE plugin/lv2/Lv2Entry.cpp plugin/lv2/Lv2Ui.cpp)
target_link_libraries(OrvoVuded_LV2 PRIVATE orvo_lv2)
set_target_properties(OrvoVuded_LV2 PROPERTIES
    PREFIX ""
    OUTPUT_NAME OrvoVuded
    LIBRARY_OUTPUT_DIRECTORY ${ORVO_PRODUCTS_DIR}/LV2/OrvoVuded.lv2
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden)

# The bundle's data, written from the parameter table once the binary and the
# models are in place.
add_executable(orvo-lv2-data tools/orvo-lv2-data/Main.cpp)
target_link_libraries(orvo-lv2-data PRIVATE orvo_lv2)
target_compile_definitions(orvo-lv2-data PRIVATE
    ORVO_LV2_BINARY="OrvoVuded${CMAKE_SHARED_MODULE_SUFFIX}"
    ORVO_LICENSE_URI="${ORVO_LICENSE_URI}")
add_dependencies(OrvoVuded_LV2 orvo-lv2-data)
add_custom_command(TARGET OrvoVuded_LV2 POST_BUILD
    COMMAND orvo-lv2-data $<TARGET_FILE_DIR:OrvoVuded_LV2>
    VERBATIM)
set_property(TARGET OrvoVuded_LV2 APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:orvo-lv2-data>)
