# The engine's own tests link the engine library alone, so the sanitizer
# configuration builds them as well as the default one.
set(ORVO_ENGINE_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../support/TestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AtomicFileTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConcurrencyTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FeelPlaybackTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FeelTableTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GeneratorFixtureTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GeneratorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MidiExportTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelCatalogueTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ModelCheckTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatternBankTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatternEditTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatternFeelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlaybackEngineTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlaybackTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PortablePowerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StepRendererTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlSafetyTests.cpp)
set(ORVO_ENGINE_TEST_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/../support)
set(ORVO_ENGINE_TEST_DEFINITIONS
    ORVO_MODELS_DIR="${CMAKE_CURRENT_LIST_DIR}/../../models"
    ORVO_GENERATOR_FIXTURE="${CMAKE_CURRENT_LIST_DIR}/../fixtures/generator-outputs.txt")
