# Compiles small sources with a target's include paths and definitions: the
# one that uses only what the target may use must compile, and each that
# reaches past its boundary must fail for want of that header.
#   cmake -DCOMPILER=... -DFLAGS_FILE=... -DPROBES=... -DWHO="an engine source"
#         -DALLOWED=Source.cpp -DREFUSED="Probe.cpp|header,..." -P CheckBuildBoundary.cmake
file(STRINGS "${FLAGS_FILE}" flags)
string(REPLACE "," ";" REFUSED "${REFUSED}")

function(compile probe result_var output_var)
    execute_process(
        COMMAND "${COMPILER}" -std=c++20 -fsyntax-only ${flags} "${PROBES}/${probe}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    set(${result_var} "${result}" PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

compile(${ALLOWED} result output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ALLOWED}: ${WHO} that uses only what it may use does not compile:\n${output}")
endif()
message(STATUS "${ALLOWED} compiles")

foreach(case IN LISTS REFUSED)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 probe)
    list(GET parts 1 header)
    compile(${probe} result output)
    if(result EQUAL 0)
        message(FATAL_ERROR "${probe}: ${WHO} including ${header} compiled")
    endif()
    # The compiler must name the header itself as missing (GCC, then clang),
    # not a header that one includes.
    string(REPLACE "." "\\." pattern "${header}")
    if(NOT output MATCHES "${pattern}: No such file|'${pattern}' file not found")
        message(FATAL_ERROR "${probe} failed, but not for want of ${header}:\n${output}")
    endif()
    message(STATUS "${probe} fails: ${header} is out of reach")
endforeach()
