# GoogleTest for both targets, and one way to register a test program.
if(WIN32)
    # MinGW has no prebuilt GoogleTest; Debian ships the sources.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

    set(KEST_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
    add_test(NAME wine_server_start
             COMMAND "${PROJECT_SOURCE_DIR}/cmake/wine-server.sh" start)
    add_test(NAME wine_server_stop
             COMMAND "${PROJECT_SOURCE_DIR}/cmake/wine-server.sh" stop)
    set_tests_properties(wine_server_start PROPERTIES
        FIXTURES_SETUP wine ENVIRONMENT "KEST_WINEPREFIX=${KEST_WINEPREFIX}")
    set_tests_properties(wine_server_stop PROPERTIES
        FIXTURES_CLEANUP wine ENVIRONMENT "KEST_WINEPREFIX=${KEST_WINEPREFIX}")
else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

# kest_add_test(<target> [THREAD_SANITIZER] [RESOURCE_LOCK <names...>])
# Portable: every test case is its own ctest entry. Windows: one entry per program,
# since each start of Wine costs a noticeable fraction of a second.
# THREAD_SANITIZER puts the program in the concurrency suite that the portable-tsan
# preset builds (target kest_tsan_tests) and runs (label tsan).
function(kest_add_test target)
    cmake_parse_arguments(ARG "THREAD_SANITIZER" "" "RESOURCE_LOCK" ${ARGN})
    if(WIN32)
        add_test(NAME ${target} COMMAND ${target})
        # A program that crashes under Wine while other threads are alive can still exit
        # with code 0: only GoogleTest's own verdict, and no crash report, count as a pass.
        set_tests_properties(${target} PROPERTIES
            FIXTURES_REQUIRED wine
            ENVIRONMENT "KEST_WINEPREFIX=${KEST_WINEPREFIX}"
            PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ test"
            FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]|Unhandled exception|Unhandled page fault"
            TIMEOUT 600)
        if(ARG_RESOURCE_LOCK)
            set_tests_properties(${target} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
        endif()
        return()
    endif()
    set(properties TIMEOUT 600)
    if(ARG_RESOURCE_LOCK)
        list(APPEND properties RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    if(ARG_THREAD_SANITIZER)
        list(APPEND properties LABELS tsan)
        set_property(GLOBAL APPEND PROPERTY KEST_TSAN_TARGETS ${target})
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
