# Sourced after scripts/lib/processes.sh: the ordinary user the test command runs
# the line tests and the installed programs as, so that a fault of permissions
# or of exclusive access cannot hide behind root.
#
#   test_user_setup     as root: make the user parag-test if it is missing (a
#                       system user with a group of its own, no home, no login
#                       shell) and check that it is an ordinary one; then give
#                       it a private, empty home for this run. As anyone else:
#                       nothing (the script runs as an ordinary user already).
#   $as_test_user CMD...
#                       run CMD as that user (as root), with the private home
#                       and runtime dir and a clean environment; as anyone
#                       else, as the caller (unquoted: a command prefix, empty
#                       when the caller is an ordinary user)
#   test_user_owns PATH hand PATH over to that user (as root)

test_user=parag-test
test_user_home=""
# A command prefix rather than a function: $as_test_user PROGRAM & makes $!
# the program's own process id (setpriv and env exec it).
as_test_user=""

test_user_setup() {
    [ "$(id -u)" -eq 0 ] || return 0
    if ! id -u "$test_user" >/dev/null 2>&1; then
        useradd --system --user-group --no-create-home --home-dir /nonexistent \
            --shell /usr/sbin/nologin "$test_user"
    fi
    if [ "$(id -u "$test_user")" -eq 0 ]; then
        echo "$(basename "$0"): the user $test_user is root, not an ordinary user" >&2
        return 1
    fi
    # Terminals belong to the group tty: an ordinary user is not in it.
    for _group in $(id -Gn "$test_user"); do
        case $_group in root | tty)
            echo "$(basename "$0"): the user $test_user is in the group $_group" >&2
            return 1
            ;;
        esac
    done
    temp_dir test_user_home
    # Qt keeps its runtime files there (private, as it requires), not in /tmp.
    mkdir -m 700 "$test_user_home/runtime"
    test_user_owns "$test_user_home"
    # A clean environment: nothing of root's (its PATH, ccache settings,
    # display) reaches the user's programs.
    as_test_user="setpriv --reuid=$test_user --regid=$test_user --clear-groups -- env -i"
    as_test_user="$as_test_user PATH=/usr/local/bin:/usr/bin:/bin LANG=${LANG:-C.UTF-8}"
    as_test_user="$as_test_user HOME=$test_user_home XDG_RUNTIME_DIR=$test_user_home/runtime"
    as_test_user="$as_test_user USER=$test_user LOGNAME=$test_user"
}

test_user_owns() {
    [ "$(id -u)" -ne 0 ] || chown -R "$test_user:$test_user" "$1"
}
