# GoogleTest for both targets, and one way to register a test program.
if(WIN32)
    # MinGW has no prebuilt GoogleTest; Debian ships the sources.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

    # Wine's named objects and its registry belong to one wineserver. The programs that meet
    # the real names take turns on a few prefixes, each with a server of its own, and lock
    # only their own prefix's names: the first prefix keeps the plain lock names.
    set(KEST_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
    set(KEST_WINE_PREFIX_COUNT 3)
    set_property(GLOBAL PROPERTY KEST_WINE_PREFIX_TURN 0)
    foreach(index RANGE 1 ${KEST_WINE_PREFIX_COUNT})
        if(index EQUAL 1)
            set(suffix "")
        else()
            set(suffix "-${index}")
        endif()
        add_test(NAME wine_server_start${suffix}
                 COMMAND "${PROJECT_SOURCE_DIR}/cmake/wine-server.sh" start)
        add_test(NAME wine_server_stop${suffix}
                 COMMAND "${PROJECT_SOURCE_DIR}/cmake/wine-server.sh" stop)
        set_tests_properties(wine_server_start${suffix} PROPERTIES FIXTURES_SETUP wine${suffix}
            ENVIRONMENT "KEST_WINEPREFIX=${KEST_WINEPREFIX}${suffix}")
        set_tests_properties(wine_server_stop${suffix} PROPERTIES FIXTURES_CLEANUP wine${suffix}
            ENVIRONMENT "KEST_WINEPREFIX=${KEST_WINEPREFIX}${suffix}")
    endforeach()
else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

# kest_add_test(<target> [THREAD_SANITIZER] [FIGURES] [RESOURCE_LOCK <names...>]
#               [WINDOWS_RESOURCE_LOCK <names...>])
# Portable: every test case is its own ctest entry. Windows: one entry per program,
# since each start of Wine costs a noticeable fraction of a second.
# WINDOWS_RESOURCE_LOCK is for programs whose every case names its objects in a private
# namespace (tests/support/object_names.h): that exists on the portable target only, so on
# windows they meet the real names and take the lock.
# THREAD_SANITIZER puts the program in the concurrency suite that the portable-tsan
# preset builds (target kest_tsan_tests) and runs (label tsan).
# FIGURES marks a program whose long counts (of samples, of calls) are proven where they cost
# least, in the optimised portable-release build (label figures); the sanitizer builds run
# it with short counts of its own.
function(kest_add_test target)
    cmake_parse_arguments(ARG "THREAD_SANITIZER;FIGURES" "" "RESOURCE_LOCK;WINDOWS_RESOURCE_LOCK" ${ARGN})
    if(WIN32)
        list(APPEND ARG_RESOURCE_LOCK ${ARG_WINDOWS_RESOURCE_LOCK})
        set(suffix "")
        if(ARG_RESOURCE_LOCK)
            get_property(turn GLOBAL PROPERTY KEST_WINE_PREFIX_TURN)
            math(EXPR next "(${turn} + 1) % ${KEST_WINE_PREFIX_COUNT}")
            set_property(GLOBAL PROPERTY KEST_WINE_PREFIX_TURN ${next})
            if(turn GREATER 0)
                math(EXPR index "${turn} + 1")
                set(suffix "-${index}")
                list(TRANSFORM ARG_RESOURCE_LOCK APPEND "@${index}")
            endif()
        endif()
        add_test(NAME ${target} COMMAND ${target})
        # A program that crashes under Wine while other threads are alive can still exit
        # with code 0: only GoogleTest's own verdict, and no crash report, count as a pass.
        set_tests_properties(${target} PROPERTIES
            FIXTURES_REQUIRED wine${suffix}
            ENVIRONMENT "KEST_WINEPREFIX=${KEST_WINEPREFIX}${suffix}"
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
    set(labels "")
    if(ARG_THREAD_SANITIZER)
        list(APPEND labels tsan)
        set_property(GLOBAL APPEND PROPERTY KEST_TSAN_TARGETS ${target})
    endif()
    if(ARG_FIGURES)
        list(APPEND labels figures)
    endif()
    if(labels)
        # One label: this CMake's test discovery splits a list of them. ctest's -L takes a
        # regular expression, so "tsan-figures" is found by -L tsan and by -L figures.
        list(JOIN labels "-" labels)
        list(APPEND properties LABELS "${labels}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
