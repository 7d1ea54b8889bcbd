# Run by the install before it writes any file into the game's data folder: refuses a folder that
# is a player's, whose acronyms.txt and highscores.db the install would write over or mix with the
# installed files. The launcher keeps each player's list and scores in $XDG_DATA_HOME/starquill
# (else ~/.local/share/starquill); an XDG_DATA_HOME, a prefix or a link can make that folder the
# install's. Cheap signs, then: a highscores.db (only the game writes one) or an acronyms.txt.bak
# (only starquill-list use does) in the folder, or the folder being the installing player's own.
#   STARQUILL_DATA_DESTINATION  the data folder as this install writes it (DESTDIR included)
set(folder "${STARQUILL_DATA_DESTINATION}")
foreach(sign IN ITEMS highscores.db acronyms.txt.bak)
    if(EXISTS "${folder}/${sign}" OR IS_SYMLINK "${folder}/${sign}")
        message(FATAL_ERROR "${folder} holds ${sign}, so it is a player's folder of the game, not one "
                            "to install into: the install would write over that player's list. "
                            "Install with another prefix.")
    endif()
endforeach()

# The installing player's folder, by the launcher's rule: an unset, empty or relative XDG_DATA_HOME
# means ~/.local/share.
set(data_home "$ENV{XDG_DATA_HOME}")
if(NOT IS_ABSOLUTE "${data_home}")
    set(data_home "")
    if(NOT "$ENV{HOME}" STREQUAL "")
        set(data_home "$ENV{HOME}/.local/share")
    endif()
endif()
if(data_home)
    file(REAL_PATH "${data_home}/starquill" players)
    file(REAL_PATH "${folder}" destination)
    if(players STREQUAL destination)
        message(FATAL_ERROR "${folder} is your own folder of the game, where your list and scores "
                            "are kept: the install would write over them. Install with another "
                            "prefix, or set XDG_DATA_HOME to another folder.")
    endif()
endif()
