# Project-wide compile settings for the project's own targets (not for GoogleTest).
function(kest_target_settings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    if(WIN32)
        target_compile_definitions(${target} PUBLIC
            UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
    endif()
endfunction()
