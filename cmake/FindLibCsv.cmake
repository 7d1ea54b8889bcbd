# Finds libcsv, the CSV reader of Debian's libcsv-dev, which ships no CMake or pkg-config file of
# its own. Gives the imported target LibCsv::LibCsv.
find_path(LibCsv_INCLUDE_DIR NAMES csv.h)
find_library(LibCsv_LIBRARY NAMES csv)

if(LibCsv_INCLUDE_DIR AND EXISTS "${LibCsv_INCLUDE_DIR}/csv.h")
    file(STRINGS "${LibCsv_INCLUDE_DIR}/csv.h" version_lines REGEX "^#define CSV_(MAJOR|MINOR|RELEASE) ")
    foreach(part MAJOR MINOR RELEASE)
        string(REGEX REPLACE ".*#define CSV_${part} ([0-9]+).*" "\\1" LibCsv_${part} "${version_lines}")
    endforeach()
    set(LibCsv_VERSION "${LibCsv_MAJOR}.${LibCsv_MINOR}.${LibCsv_RELEASE}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(LibCsv
    REQUIRED_VARS LibCsv_LIBRARY LibCsv_INCLUDE_DIR
    VERSION_VAR LibCsv_VERSION)

if(LibCsv_FOUND AND NOT TARGET LibCsv::LibCsv)
    add_library(LibCsv::LibCsv UNKNOWN IMPORTED)
    set_target_properties(LibCsv::LibCsv PROPERTIES
        IMPORTED_LOCATION "${LibCsv_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${LibCsv_INCLUDE_DIR}")
endif()
mark_as_advanced(LibCsv_INCLUDE_DIR LibCsv_LIBRARY)
