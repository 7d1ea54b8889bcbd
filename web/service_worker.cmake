# cmake -DDIR=<folder> [-DFILES=<a|b|c>] [-DLATER=<a|b>] -DTEMPLATE=<sw.js.in> -P service_worker.cmake
# Writes DIR/sw.js from the template, with each file's SHA-256 and the version they make together:
# the hash of the list of names and hashes and of the template's, so that any change to any file or
# to the worker is a new version.
# Without FILES, every file in DIR but sw.js, in the order of their names. LATER names those of
# them that the worker fetches only when they are asked for, not at its install. The file is
# rewritten only when it changes.

foreach(variable IN ITEMS DIR TEMPLATE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "service_worker.cmake: -D${variable}= is needed")
    endif()
endforeach()

if(FILES)
    string(REPLACE "|" ";" files "${FILES}")
else()
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIR}" "${DIR}/*")
    list(REMOVE_ITEM files sw.js)
    list(SORT files)
endif()
string(REPLACE "|" ";" later_files "${LATER}")
set(entries "")
set(listing "")
foreach(name IN LISTS files)
    if(NOT EXISTS "${DIR}/${name}")
        message(FATAL_ERROR "service_worker.cmake: ${DIR}/${name} is missing")
    endif()
    file(SHA256 "${DIR}/${name}" sha256)
    # Names are the build's own (no quote or backslash); written as JSON strings all the same.
    string(REPLACE "\\" "\\\\" quoted "${name}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    set(later "")
    list(FIND later_files "${name}" at)
    if(at GREATER_EQUAL 0)
        set(later ", \"later\": true")
    endif()
    list(APPEND entries "{ \"name\": \"${quoted}\", \"sha256\": \"${sha256}\"${later} }")
    string(APPEND listing "${sha256}  ${name}\n")
endforeach()
# The worker's own template too: a change to the worker alone is a new version, whose cache is
# its own, rather than a new install that deletes the cache of the worker still at work.
file(SHA256 "${TEMPLATE}" template_sha256)
string(APPEND listing "${template_sha256}  sw.js.in\n")
string(SHA256 version "${listing}")
string(SUBSTRING "${version}" 0 16 STARQUILL_WEB_VERSION)
list(JOIN entries ",\n    " joined)
set(STARQUILL_WEB_FILES "[\n    ${joined}\n]")
configure_file("${TEMPLATE}" "${DIR}/sw.js" @ONLY)
