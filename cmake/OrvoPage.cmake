# The window's page, embedded in the plug-in. This list is the only place that
# names its files: each is served flat under its file name with the MIME type
# of its extension (plugin/PageResources.cpp), so adding a page file is one
# line here. The files from npm (the interop library and the font) are put
# into node_modules by scripts/install-deps.sh.
set(ORVO_PAGE_FILES
    web/index.html
    web/orvo.css
    web/inter.css
    web/orvo.js
    web/common.js
    web/toggle.js
    web/button.js
    web/dropdown.js
    web/slider.js
    web/range-slider.js
    web/knob.js
    web/radio-group.js
    web/note-input.js
    web/pattern-grid.js
    web/dialogs.js
    web/kadenzo.js
    web/kadenzo-pattern.js
    node_modules/juce-framework-frontend-mirror/index.js
    node_modules/juce-framework-frontend-mirror/check_native_interop.js
    node_modules/inter-ui/variable/InterVariable.woff2)

set(ORVO_PAGE_SOURCES)
set(ORVO_PAGE_NAMES)
set(ORVO_PAGE_MANIFEST_FILES)
foreach(file IN LISTS ORVO_PAGE_FILES)
    set(source ${CMAKE_SOURCE_DIR}/${file})
    if(NOT EXISTS ${source})
        if(file MATCHES "^node_modules/")
            message(FATAL_ERROR "The window's page needs ${file} from npm: run `npm ci` "
                                "in ${CMAKE_SOURCE_DIR} (or `bash scripts/install-deps.sh`), then configure again.")
        endif()
        message(FATAL_ERROR "The window's page lists ${file}, which does not exist.")
    endif()
    # Served flat: two files of one name would shadow each other.
    get_filename_component(name ${file} NAME)
    if(name IN_LIST ORVO_PAGE_NAMES)
        message(FATAL_ERROR "The window's page lists two files named ${name}; the page is served flat.")
    endif()
    list(APPEND ORVO_PAGE_NAMES ${name})
    list(APPEND ORVO_PAGE_SOURCES ${source})
    list(APPEND ORVO_PAGE_MANIFEST_FILES "\"${name}\": \"${source}\"")
endforeach()

juce_add_binary_data(orvo_page_data NAMESPACE PageData HEADER_NAME PageData.h SOURCES ${ORVO_PAGE_SOURCES})
# The framework's rule depends on the list of files only: a changed file is embedded again too.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_orvo_page_data/JuceLibraryCode/BinaryData1.cpp
    APPEND DEPENDS ${ORVO_PAGE_SOURCES})
set_target_properties(orvo_page_data PROPERTIES POSITION_INDEPENDENT_CODE ON)

# What the tests serve the page from, as the plug-in does, and the version the
# plug-in reports: the project's, the only place that states it.
list(JOIN ORVO_PAGE_MANIFEST_FILES ",\n    " ORVO_PAGE_MANIFEST_FILES)
set(ORVO_PAGE_MANIFEST ${CMAKE_BINARY_DIR}/page-manifest.json)
file(CONFIGURE OUTPUT ${ORVO_PAGE_MANIFEST} CONTENT
"{
  \"version\": \"${PROJECT_VERSION}\",
  \"files\": {
    ${ORVO_PAGE_MANIFEST_FILES}
  }
}
" @ONLY)
