# The decks' menu entries, from assets/decks/SOURCES, where tools/make_decks.py writes each deck's
# "Menu-Entry:" beside its name: the one place that names them, for the desktop entry's actions and
# the Windows Start menu's shortcuts alike.
#
#   starquill_deck_menu_entries(<names> <entries>)
#
# sets <names> to the decks' names in SOURCES' order (their names' order) and <entries> to their
# menu entries' names, one for each. A deck that SOURCES gives no menu entry stops the configure.
function(starquill_deck_menu_entries names_out entries_out)
    set(sources "${STARQUILL_ASSETS_DIR}/decks/SOURCES")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${sources}")
    file(STRINGS "${sources}" lines ENCODING UTF-8 REGEX "^(Deck|Menu-Entry): ")
    set(names "")
    set(entries "")
    set(deck "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^Deck: ([a-z0-9-]+)$")
            if(deck)
                message(FATAL_ERROR "${sources}: the deck ${deck} has no Menu-Entry")
            endif()
            set(deck "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^Menu-Entry: (.+)$" AND deck)
            list(APPEND names "${deck}")
            list(APPEND entries "${CMAKE_MATCH_1}")
            set(deck "")
        else()
            message(FATAL_ERROR "${sources}: a line out of place: ${line}")
        endif()
    endforeach()
    if(deck)
        message(FATAL_ERROR "${sources}: the deck ${deck} has no Menu-Entry")
    endif()
    set(${names_out} "${names}" PARENT_SCOPE)
    set(${entries_out} "${entries}" PARENT_SCOPE)
endfunction()
