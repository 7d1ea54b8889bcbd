# Sourced by the scripts that make Debian systems with debootstrap (test_distros.sh, arm64.sh): what
# differs between the suites they make.

# debootstrap 1.0.128 (Debian 12) has no script of its own for suites newer than trixie.
debootstrap_script() {
    case $1 in
        bookworm | trixie) ;;
        *) echo /usr/share/debootstrap/scripts/sid ;;
    esac
}

# Testing's and unstable's Release files in this archive may be past their Valid-Until date.
is_released() { case $1 in bookworm | trixie) return 0 ;; *) return 1 ;; esac; }
