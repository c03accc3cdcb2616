# Sourced by the scripts that run Wine or hand non-ASCII file names to other
# programs: a caller without a UTF-8 locale (no LANG, as in a minimal root or a
# service's environment) gets C.UTF-8, which Debian's C library has built in.
# Under the POSIX locale Wine cannot map a non-ASCII Windows path (the trace
# under C:\users\...\Temp\ślad-…) to a Unix file name, and the call fails
# with "File not found". A UTF-8 locale the caller has chosen is kept.

use_utf8_locale() {
    # locale warns on stderr when the caller's locale is not installed; the
    # character map it prints then is ASCII's, which is what this asks.
    case $(locale charmap 2>/dev/null) in
    UTF-8) ;;
    *) export LC_ALL=C.UTF-8 ;;
    esac
}
