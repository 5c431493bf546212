# Sanitizer builds of the whole engine library, against the four framework
# modules it uses, compiled here with the same sanitizer:
#   ORVO_SANITIZER=thread  ThreadSanitizer over the engine's own tests, a quick
#                          local check (CI runs every unit test under it)
#   ORVO_SANITIZER=fuzz    libFuzzer with AddressSanitizer over model bytes,
#                          over saved state blocks, over feel files, and over the byte stream
#                          a web view helper sends (clang)
if(ORVO_SANITIZER STREQUAL "thread")
    set(sanitizer_flags -fsanitize=thread -g -O1)
elseif(ORVO_SANITIZER STREQUAL "fuzz")
    set(sanitizer_flags -fsanitize=fuzzer-no-link,address,undefined -g -O1)
else()
    message(FATAL_ERROR "ORVO_SANITIZER must be thread or fuzz")
endif()

add_library(orvo_juce STATIC)
target_link_libraries(orvo_juce
    PRIVATE juce::juce_audio_basics juce::juce_data_structures juce::juce_events juce::juce_core
    PUBLIC juce::juce_recommended_config_flags)
target_compile_definitions(orvo_juce PUBLIC JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0 JUCE_STANDALONE_APPLICATION=1)
target_compile_options(orvo_juce PUBLIC ${sanitizer_flags})
target_link_options(orvo_juce PUBLIC ${sanitizer_flags})
target_compile_definitions(orvo_juce INTERFACE $<TARGET_PROPERTY:orvo_juce,COMPILE_DEFINITIONS>)

include(${CMAKE_CURRENT_LIST_DIR}/OrvoEngine.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/engine/EngineTests.cmake)

enable_testing()
if(ORVO_SANITIZER STREQUAL "thread")
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_executable(orvo_engine_tests ${ORVO_ENGINE_TEST_SOURCES})
    target_include_directories(orvo_engine_tests PRIVATE ${ORVO_ENGINE_TEST_INCLUDES})
    target_link_libraries(orvo_engine_tests PRIVATE orvo_engine GTest::gtest)
    target_compile_definitions(orvo_engine_tests PRIVATE ${ORVO_ENGINE_TEST_DEFINITIONS})
    add_test(NAME tsan_engine_tests COMMAND orvo_engine_tests)
    set_tests_properties(tsan_engine_tests PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
else()
    add_executable(orvo_model_fuzzer ${ORVO_SOURCE_DIR}/fuzz/ModelFuzzer.cpp)
    add_executable(orvo_state_fuzzer ${ORVO_SOURCE_DIR}/fuzz/StateFuzzer.cpp)
    add_executable(orvo_feel_fuzzer ${ORVO_SOURCE_DIR}/fuzz/FeelFuzzer.cpp)
    # The helper link's frame decoding and checks need the core module only:
    # their sources are compiled into the fuzzer, not the web layer's library.
    add_executable(orvo_helper_link_fuzzer ${ORVO_SOURCE_DIR}/fuzz/HelperLinkFuzzer.cpp)
    target_include_directories(orvo_helper_link_fuzzer PRIVATE ${ORVO_SOURCE_DIR}/quodl_web)
    foreach(fuzzer orvo_model_fuzzer orvo_state_fuzzer orvo_feel_fuzzer orvo_helper_link_fuzzer)
        target_link_libraries(${fuzzer} PRIVATE orvo_engine)
        target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()
