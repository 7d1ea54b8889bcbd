# shellcheck shell=bash
# Sourced by the scripts that install the game in a system and check that the player's folder
# outlives what apt does to the package (arm64.sh, test_release.sh).

# folder_state FOLDER: the folder, file by file: its type, its link's target or its bytes' hash.
folder_state() {
    (cd "$1" && find . -printf '%y %p %l\n' | sort && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

# same_folder BEFORE FOLDER WHAT: whether FOLDER is as BEFORE (its folder_state) says, after WHAT;
# the difference printed when it is not.
same_folder() {
    local after
    after=$(folder_state "$2")
    if [ "$1" != "$after" ]; then
        echo "$3 changed the player's folder:"
        diff <(echo "$1") <(echo "$after") || true
        return 1
    fi
    echo "$3 left the player's folder as it was: $(echo "$after" | grep -c '^[a-z] ') entries"
}
