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

# kest_add_test(<target> [RESOURCE_LOCK <names...>])
# Portable: every test case is its own ctest entry. Windows: one entry per program,
# since each start of Wine costs a noticeable fraction of a second.
function(kest_add_test target)
    cmake_parse_arguments(ARG "" "" "RESOURCE_LOCK" ${ARGN})
    if(WIN32)
        add_test(NAME ${target} COMMAND ${target})
        set_tests_properties(${target} PROPERTIES
            FIXTURES_REQUIRED wine
            ENVIRONMENT "KEST_WINEPREFIX=${KEST_WINEPREFIX}"
            TIMEOUT 600)
        if(ARG_RESOURCE_LOCK)
            set_tests_properties(${target} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
        endif()
    else()
        if(ARG_RESOURCE_LOCK)
            gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                PROPERTIES TIMEOUT 600 RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
        else()
            gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
        endif()
    endif()
endfunction()
