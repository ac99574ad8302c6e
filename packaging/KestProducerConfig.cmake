# The Kest Camera producer SDK of a Windows release, for find_package(KestProducer CONFIG):
#   KestProducer::kest_producer         kest_producer.dll through its import library
#   KestProducer::kest_producer_static  the same SDK as one static library (GCC-compatible
#                                       toolchains: it is built with MinGW-w64's g++)
# The release's folder is three levels up from this file's (lib/cmake/KestProducer/).
include(CMakeFindDependencyMacro)
get_filename_component(_kest_producer_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET KestProducer::kest_producer)
    add_library(KestProducer::kest_producer SHARED IMPORTED)
    set_target_properties(KestProducer::kest_producer PROPERTIES
        IMPORTED_LOCATION "${_kest_producer_root}/kest_producer.dll"
        IMPORTED_IMPLIB "${_kest_producer_root}/lib/libkest_producer.dll.a"
        INTERFACE_INCLUDE_DIRECTORIES "${_kest_producer_root}/include")
endif()

if(NOT MSVC AND NOT TARGET KestProducer::kest_producer_static)
    # The library's threads come from MinGW-w64's winpthreads, which the default win32-threads
    # runtime does not link by itself; its C++ needs the C++ runtime even in a C program. One
    # picks the static library to ship one file: -static links that runtime and winpthreads
    # in as well, so that the program needs no MinGW DLL beside it.
    set(THREADS_PREFER_PTHREAD_FLAG ON)
    find_dependency(Threads)
    add_library(KestProducer::kest_producer_static STATIC IMPORTED)
    set_target_properties(KestProducer::kest_producer_static PROPERTIES
        IMPORTED_LOCATION "${_kest_producer_root}/lib/libkest_producer.a"
        IMPORTED_LINK_INTERFACE_LANGUAGES CXX
        INTERFACE_INCLUDE_DIRECTORIES "${_kest_producer_root}/include"
        INTERFACE_LINK_LIBRARIES "Threads::Threads"
        INTERFACE_LINK_OPTIONS "-static")
endif()
unset(_kest_producer_root)
