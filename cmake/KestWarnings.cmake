# Project-wide compile settings for the project's own targets (not for GoogleTest).
function(kest_target_settings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /WX /permissive- /utf-8)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
        # Shipped files name sources relative to the tree, never the build machine's folders;
        # the build folder's map comes last, so that it wins inside the source tree.
        target_compile_options(${target} PRIVATE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
            "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=")
    endif()
    if(MINGW)
        # Release flags carry none: the stripped binaries keep theirs in separate files
        # (KestDebugInfo.cmake).
        target_compile_options(${target} PRIVATE -g)
    endif()
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    if(WIN32)
        target_compile_definitions(${target} PUBLIC
            UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
    endif()
endfunction()

# kest_subsystem_library(<name> [DEPENDS <targets...>])
# A static library of every source in the calling folder. Files ending in _windows.cpp
# or _portable.cpp build only on that target; all others on both.
function(kest_subsystem_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_portable\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
    endif()
    if(NOT sources)
        # A folder whose sources have not landed yet still gives a target to link.
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE kest_platform ${ARG_DEPENDS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
    kest_target_settings(${name})
    target_link_libraries(${name} PUBLIC kest_platform ${ARG_DEPENDS})
endfunction()
