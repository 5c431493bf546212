# The hand-off of changes made on other threads to the message thread: one
# small module shared by the parameter listeners, the web layer's attachments
# and the processor, compiled once.
add_library(quodl_events STATIC quodl_events/quodl_events.cpp)
target_include_directories(quodl_events PUBLIC quodl_events)
target_link_libraries(quodl_events PUBLIC orvo_juce)
set_target_properties(quodl_events PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden)
