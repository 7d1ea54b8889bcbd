# Copies the service worker and the web app manifest into the page's folder SITE when SOURCE has
# them, then writes SITE/files.json: the version (VERSION and the hash of every file, so that any
# change makes a new one) and each file with its SHA-256, for the service worker to cache one
# version whole.
foreach(name sw.js manifest.webmanifest)
    if(EXISTS "${SOURCE}/${name}")
        file(COPY "${SOURCE}/${name}" DESTINATION "${SITE}")
    endif()
endforeach()

file(GLOB names RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM names files.json)
list(SORT names)
set(entries "")
set(all "")
foreach(name IN LISTS names)
    if(IS_DIRECTORY "${SITE}/${name}")
        continue()
    endif()
    file(SHA256 "${SITE}/${name}" hash)
    file(SIZE "${SITE}/${name}" size)
    list(APPEND entries "    {\"name\": \"${name}\", \"sha256\": \"${hash}\", \"size\": ${size}}")
    string(APPEND all "${name} ${hash}\n")
endforeach()
string(SHA256 whole "${all}")
string(SUBSTRING "${whole}" 0 12 whole)
list(JOIN entries ",\n" body)
file(WRITE "${SITE}/files.json.new" "{\n  \"version\": \"${VERSION}-${whole}\",\n  \"files\": [\n${body}\n  ]\n}\n")
file(RENAME "${SITE}/files.json.new" "${SITE}/files.json")
