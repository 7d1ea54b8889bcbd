# Gives the data package's script SCRIPT the hash of its data file DATA as the package's identifier,
# in place of the random one Emscripten's file packager writes, so that the script has the same bytes
# from every build of the same data.
file(READ "${SCRIPT}" text)
file(SHA256 "${DATA}" hash)
string(REGEX REPLACE "\"package_uuid\": *\"[^\"]*\"" "\"package_uuid\": \"sha256-${hash}\"" fixed "${text}")
if(fixed STREQUAL text)
    message(FATAL_ERROR "${SCRIPT} names no package_uuid to fix")
endif()
file(WRITE "${SCRIPT}" "${fixed}")
