# How a command that needs root is run here: as it is for root, through sudo
# where sudo is installed, otherwise through su (which asks for root's
# password), so that a hint never names a program the machine lacks.
#   as_root_command CMD...  prints the command line to type
#   as_root CMD...          runs it so
as_root_command() {
    if [ "$(id -u)" -eq 0 ]; then
        echo "$*"
    elif command -v sudo >/dev/null 2>&1; then
        echo "sudo $*"
    else
        echo "su -c '$*'"
    fi
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        su -c "$*"
    fi
}
