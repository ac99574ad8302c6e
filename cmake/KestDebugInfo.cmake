# kest_split_debug_info(<target>...)
# The optimised Windows build ships its binaries stripped, with the debug information kept
# beside each as "<file name>.debug" (KestCamera.dll.debug) and named in the binary by a GNU
# debug link, so that a crash can still be symbolised. The release packaging relies on that
# name. Each target is also recorded in the global property KEST_SHIPPED_TARGETS, the list
# the checks of the shipped binaries read. The information comes from kest_target_settings,
# which compiles every project source with -g on MinGW, optimised or not.
function(kest_split_debug_info)
    foreach(target IN LISTS ARGN)
        set_property(GLOBAL APPEND PROPERTY KEST_SHIPPED_TARGETS ${target})
        if(NOT MINGW OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
            continue()
        endif()
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE_NAME:${target}>"
                    "$<TARGET_FILE_NAME:${target}>.debug"
            COMMAND "${CMAKE_OBJCOPY}" --strip-unneeded "$<TARGET_FILE_NAME:${target}>"
            COMMAND "${CMAKE_OBJCOPY}"
                    "--add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug"
                    "$<TARGET_FILE_NAME:${target}>"
            WORKING_DIRECTORY "$<TARGET_FILE_DIR:${target}>"
            COMMENT "Keeping the debug information of $<TARGET_FILE_NAME:${target}> beside it"
            VERBATIM)
    endforeach()
endfunction()
