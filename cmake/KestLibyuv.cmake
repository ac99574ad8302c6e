# libyuv, which scales and converts producers' pictures (producer/), as the imported target
# kest_libyuv. Portable: Debian's libyuv-dev. Windows: the same version of Debian's source
# package, cross-built once with this build's MinGW toolchain into a static library and kept
# under build/, so that kest_producer.dll and the tools need no libyuv DLL beside them.
# The camera library never links it: its own conversion is byte-exact by design.
include_guard(GLOBAL)

if(NOT WIN32)
    find_library(KEST_LIBYUV_LIBRARY yuv)
    find_path(KEST_LIBYUV_INCLUDE_DIR libyuv.h)
    if(NOT KEST_LIBYUV_LIBRARY OR NOT KEST_LIBYUV_INCLUDE_DIR)
        message(FATAL_ERROR "libyuv not found: install Debian's libyuv-dev (scripts/setup.sh)")
    endif()
    add_library(kest_libyuv UNKNOWN IMPORTED GLOBAL)
    set_target_properties(kest_libyuv PROPERTIES
        IMPORTED_LOCATION "${KEST_LIBYUV_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${KEST_LIBYUV_INCLUDE_DIR}")
    return()
endif()

# The version the portable target builds against, so that both targets scale alike.
execute_process(COMMAND dpkg-query -W "-f=\${Version}" libyuv-dev
    OUTPUT_VARIABLE KEST_LIBYUV_VERSION RESULT_VARIABLE version_result
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT version_result EQUAL 0 OR KEST_LIBYUV_VERSION STREQUAL "")
    message(FATAL_ERROR "libyuv-dev is not installed (scripts/setup.sh): the windows target "
        "builds the same version of libyuv from Debian's source package")
endif()
string(REGEX REPLACE "[^A-Za-z0-9.+-]" "_" version_folder "${KEST_LIBYUV_VERSION}")
set(KEST_LIBYUV_CACHE "${PROJECT_SOURCE_DIR}/build/libyuv-mingw/${version_folder}")
set(KEST_LIBYUV_LIBRARY "${KEST_LIBYUV_CACHE}/lib/libyuv.a")
set(KEST_LIBYUV_INCLUDE_DIR "${KEST_LIBYUV_CACHE}/include")

function(kest_run_step description)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "libyuv for MinGW: ${description} failed (${result}):\n${output}")
    endif()
endfunction()

file(MAKE_DIRECTORY "${KEST_LIBYUV_CACHE}")
# Two configures at once (two build folders) build it only once.
file(LOCK "${KEST_LIBYUV_CACHE}/.lock" GUARD FILE TIMEOUT 900)
if(NOT EXISTS "${KEST_LIBYUV_CACHE}/complete")
    message(STATUS "libyuv ${KEST_LIBYUV_VERSION} for MinGW: building from Debian's source package")
    set(work "${KEST_LIBYUV_CACHE}/work")
    file(REMOVE_RECURSE "${work}" "${KEST_LIBYUV_CACHE}/lib" "${KEST_LIBYUV_CACHE}/include")
    file(MAKE_DIRECTORY "${work}")
    # apt checks the files against the archive's signed index; dpkg-source unpacks them.
    kest_run_step("apt-get source (it needs a source entry for Debian's archive, which scripts/setup.sh writes)"
        ${CMAKE_COMMAND} -E chdir "${work}"
        apt-get source -q --only-source "libyuv=${KEST_LIBYUV_VERSION}")
    file(GLOB source_lists "${work}/libyuv-*/CMakeLists.txt")
    list(LENGTH source_lists source_count)
    if(NOT source_count EQUAL 1)
        message(FATAL_ERROR "libyuv for MinGW: no single unpacked source tree in ${work}")
    endif()
    get_filename_component(source_dir "${source_lists}" DIRECTORY)
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
    if(cores GREATER 8)
        set(cores 8)
    endif()
    kest_run_step("configuring"
        ${CMAKE_COMMAND} -S "${source_dir}" -B "${work}/build" -G "${CMAKE_GENERATOR}"
        "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON)
    kest_run_step("building" ${CMAKE_COMMAND} --build "${work}/build" --target yuv -j ${cores})
    file(MAKE_DIRECTORY "${KEST_LIBYUV_CACHE}/lib")
    file(COPY "${work}/build/libyuv.a" DESTINATION "${KEST_LIBYUV_CACHE}/lib")
    file(COPY "${source_dir}/include/" DESTINATION "${KEST_LIBYUV_INCLUDE_DIR}")
    file(REMOVE_RECURSE "${work}")
    file(WRITE "${KEST_LIBYUV_CACHE}/complete" "${KEST_LIBYUV_VERSION}\n")
endif()
file(LOCK "${KEST_LIBYUV_CACHE}/.lock" RELEASE)

add_library(kest_libyuv STATIC IMPORTED GLOBAL)
set_target_properties(kest_libyuv PROPERTIES
    IMPORTED_LOCATION "${KEST_LIBYUV_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${KEST_LIBYUV_INCLUDE_DIR}")
