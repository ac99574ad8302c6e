# cpack's pre-build script for the older release (make_older_packages.sh): relabels the
# staged files before each generator packs them.
execute_process(
    COMMAND "${KEST_PYTHON3}" "${KEST_RELABEL_SCRIPT}" "${CPACK_TEMPORARY_DIRECTORY}"
            "${KEST_RELEASE_VERSION}" "${CPACK_PACKAGE_VERSION}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "relabelling the staged release as ${CPACK_PACKAGE_VERSION} failed")
endif()
