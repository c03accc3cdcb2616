# Sourced by the scripts that call programs outside the base system: each is
# checked before the script starts its work, so that a missing one is named
# with the package that brings it, rather than fail later in a way that hides
# the reason (a check that waits in vain for what the program would show).
#
#   require_programs PROGRAM:PACKAGE...
#       fails, listing every missing program with its Debian package and the
#       command that installs them, when any of them is not on the PATH

require_programs() {
    _missing=""
    _packages=""
    for _pair; do
        command -v "${_pair%%:*}" >/dev/null 2>&1 && continue
        _missing="$_missing ${_pair%%:*} (package ${_pair#*:})"
        case " $_packages " in *" ${_pair#*:} "*) ;; *) _packages="$_packages ${_pair#*:}" ;; esac
    done
    [ -n "$_missing" ] || return 0
    echo "$(basename "$0"): missing:$_missing" >&2
    echo "  scripts/install-deps.sh --test installs them (apt-get install$_packages)." >&2
    return 1
}
