# Read by cpack for each generator: one version, two file names.
if(CPACK_GENERATOR STREQUAL "NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-setup")
else()
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-win64")
    # The ZIP unpacks into a folder of its own name.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
