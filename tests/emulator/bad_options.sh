#!/bin/sh
# printer-emulator's command line: every bad option or value is refused at
# once with its own message on standard error and status 2, before any line
# is opened; --help shows the usage and ends with 0.
# Usage: bad_options.sh PRINTER_EMULATOR
set -u
emulator=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/checks.sh"

# ARGUMENTS|STATUS|A LINE OF STANDARD ERROR (a fixed string)
while IFS='|' read -r arguments expected message; do
    status=0
    # An emulator that took the arguments would serve a line until killed.
    # shellcheck disable=SC2086
    timeout 10 "$emulator" $arguments >"$work/out" 2>"$work/err" </dev/null || status=$?
    check_refusal "$arguments" "$status" "$expected" "$message" "$work/out" "$work/err"
done <<'CASES'
--frobnicate|2|printer-emulator: unknown option --frobnicate
-x|2|printer-emulator: unknown option -x
--link|2|printer-emulator: --link needs a value
--fail|2|printer-emulator: --fail needs a value
--baud 9600 --nak-rate|2|printer-emulator: --nak-rate needs a value
--baud 0|2|printer-emulator: bad value for --baud: 0
--baud fast|2|printer-emulator: bad value for --baud: fast
--baud 1234|2|printer-emulator: --baud 1234: the line cannot be set to this speed
--pace 0|2|printer-emulator: bad value for --pace: 0
--pace -9600|2|printer-emulator: bad value for --pace: -9600
--pace of|2|printer-emulator: bad value for --pace: of
--pace OFF|2|printer-emulator: bad value for --pace: OFF
--delay -1|2|printer-emulator: bad value for --delay: -1
--delay 10ms|2|printer-emulator: bad value for --delay: 10ms
--delay 60001|2|printer-emulator: --delay 60001: at most 60000 milliseconds
--delay 2147483647|2|printer-emulator: --delay 2147483647: at most 60000 milliseconds
--seed 99999999999|2|printer-emulator: bad value for --seed: 99999999999
--nak-rate 1.5|2|printer-emulator: bad value for --nak-rate: 1.5
--silent-rate -0.1|2|printer-emulator: bad value for --silent-rate: -0.1
--corrupt-rate half|2|printer-emulator: bad value for --corrupt-rate: half
--garbage-rate 2|2|printer-emulator: bad value for --garbage-rate: 2
--fail 6|2|printer-emulator: bad value for --fail: 6
--fail 6=0|2|printer-emulator: bad value for --fail: 6=0
--fail 256=4|2|printer-emulator: bad value for --fail: 256=4
--replay-speed 0|2|printer-emulator: bad value for --replay-speed: 0
--replay-speed 2000000|2|printer-emulator: --replay-speed 2000000: from 0.001 to 1000000
--replay-speed 0.0009|2|printer-emulator: --replay-speed 0.0009: from 0.001 to 1000000
--replay-speed 1e-300|2|printer-emulator: --replay-speed 1e-300: from 0.001 to 1000000
--replay-speed inf|2|printer-emulator: --replay-speed inf: from 0.001 to 1000000
--replay-speed nan|2|printer-emulator: bad value for --replay-speed: nan
--replay-speed 2|2|printer-emulator: --replay-speed needs --replay
--replay t.trace --nak-rate 0.1|2|printer-emulator: --replay answers as the trace says; it cannot be combined with --nak-rate, --silent-rate, --corrupt-rate, --garbage-rate, --fail, --pace, --delay or --control
--replay t.trace --control c|2|printer-emulator: --replay answers as the trace says; it cannot be combined with --nak-rate, --silent-rate, --corrupt-rate, --garbage-rate, --fail, --pace, --delay or --control
--state t.state --replay t.trace|2|printer-emulator: --state keeps the memory of the emulated printer; a replay has none (not with --replay)
--state|2|printer-emulator: --state needs a value
--listen|2|printer-emulator: --listen needs a value
--listen 127.0.0.1|2|printer-emulator: --listen 127.0.0.1: not HOST:PORT, nor a port alone
--listen localhost|2|printer-emulator: --listen localhost: not HOST:PORT, nor a port alone
--listen 127.0.0.1:|2|printer-emulator: --listen 127.0.0.1:: the port is missing: HOST:PORT
--listen 127.0.0.1:65536|2|printer-emulator: --listen 127.0.0.1:65536: the port is a whole number 0 to 65535 (0: a free one)
--listen 127.0.0.1:-1|2|printer-emulator: --listen 127.0.0.1:-1: the port is a whole number 0 to 65535 (0: a free one)
--listen 127.0.0.1:9100x|2|printer-emulator: --listen 127.0.0.1:9100x: the port is a whole number 0 to 65535 (0: a free one)
--listen 99999999999|2|printer-emulator: --listen 99999999999: the port is a whole number 0 to 65535 (0: a free one)
--listen printer.local:9100|2|printer-emulator: --listen printer.local:9100: the host is a numeric IPv4 address, a bracketed IPv6 address or localhost (names are not looked up)
--listen 127.1:9100|2|printer-emulator: --listen 127.1:9100: the host is a numeric IPv4 address, a bracketed IPv6 address or localhost (names are not looked up)
--listen :9100|2|printer-emulator: --listen :9100: the host is a numeric IPv4 address, a bracketed IPv6 address or localhost (names are not looked up)
--listen ::1:9100|2|printer-emulator: --listen ::1:9100: an IPv6 address is written in brackets: [::1]:PORT
--listen [::1:9100|2|printer-emulator: --listen [::1:9100: an IPv6 address without its closing bracket
--listen [::1]|2|printer-emulator: --listen [::1]: the port is missing: [IPv6]:PORT
--listen [::1]9100|2|printer-emulator: --listen [::1]9100: the port is missing: [IPv6]:PORT
--listen [127.0.0.1]:9100|2|printer-emulator: --listen [127.0.0.1]:9100: not an IPv6 address
--listen 0.0.0.0:0|2|printer-emulator: --listen 0.0.0.0:0: a wildcard address lets anyone on the network print; add --listen-anywhere to mean it
--listen [::]:0|2|printer-emulator: --listen [::]:0: a wildcard address lets anyone on the network print; add --listen-anywhere to mean it
--listen [::ffff:0.0.0.0]:0|2|printer-emulator: --listen [::ffff:0.0.0.0]:0: a wildcard address lets anyone on the network print; add --listen-anywhere to mean it
--listen-anywhere|2|printer-emulator: --listen-anywhere needs --listen
--bench --listen 0|2|printer-emulator: --bench picks its own port and control pipe; it cannot be combined with --listen, --device, --link, --control or --replay
--bench --control x|2|printer-emulator: --bench picks its own port and control pipe; it cannot be combined with --listen, --device, --link, --control or --replay
--bench|1|printer-emulator: --bench is for Windows; here scripts/run.sh starts the emulator, its panel and the bench
--listen-anywhere --link x|2|printer-emulator: --listen-anywhere needs --listen
--listen 0 --device /dev/null|2|printer-emulator: --listen serves the printer on a TCP port; it cannot be combined with --device or --link
--link x --listen 0|2|printer-emulator: --listen serves the printer on a TCP port; it cannot be combined with --device or --link
--replay t.trace --listen 0 --baud 9600|2|printer-emulator: --replay answers as the trace says; with --listen, --baud paces the line and cannot be combined with it
--listen 0 --baud 1234|2|printer-emulator: --baud 1234: the line cannot be set to this speed
--help|0|  --garbage-rate R     share 0..1 of replies preceded by 1..16 bytes of noise
--help|0|  --listen-anywhere    let --listen take 0.0.0.0 or [::]: anyone on the
-h|0|  --link PATH          also make a symbolic link PATH to the pseudo-terminal
CASES

# Values given as one argument each, so that they can be empty or carry
# blanks: an empty value is never taken for "not given", and no number takes
# a blank before or after it.
# OPTION|VALUE|A LINE OF STANDARD ERROR (a fixed string); status 2 for all
while IFS='|' read -r option value message; do
    status=0
    timeout 10 "$emulator" "$option" "$value" >"$work/out" 2>"$work/err" </dev/null || status=$?
    check_refusal "$option '$value'" "$status" 2 "$message" "$work/out" "$work/err"
done <<'CASES'
--link||printer-emulator: --link: the value is empty
--device||printer-emulator: --device: the value is empty
--control||printer-emulator: --control: the value is empty
--replay||printer-emulator: --replay: the value is empty
--listen||printer-emulator: --listen: the value is empty
--baud||printer-emulator: --baud: the value is empty
--nak-rate||printer-emulator: --nak-rate: the value is empty
--fail||printer-emulator: --fail: the value is empty
--replay-speed||printer-emulator: --replay-speed: the value is empty
--nak-rate| 0.5|printer-emulator: bad value for --nak-rate:  0.5
--nak-rate|0.5 |printer-emulator: bad value for --nak-rate: 0.5 
--silent-rate|	0.5|printer-emulator: bad value for --silent-rate: 	0.5
--corrupt-rate| 1|printer-emulator: bad value for --corrupt-rate:  1
--garbage-rate|0 |printer-emulator: bad value for --garbage-rate: 0 
--replay-speed| 2|printer-emulator: bad value for --replay-speed:  2
--replay-speed|2 |printer-emulator: bad value for --replay-speed: 2 
--baud| 9600|printer-emulator: bad value for --baud:  9600
--baud|9600 |printer-emulator: bad value for --baud: 9600 
--pace| 9600|printer-emulator: bad value for --pace:  9600
--delay|10 |printer-emulator: bad value for --delay: 10 
--seed| 7|printer-emulator: bad value for --seed:  7
--fail| 6=4|printer-emulator: bad value for --fail:  6=4
--fail|6= 4|printer-emulator: bad value for --fail: 6= 4
--fail|6=4 |printer-emulator: bad value for --fail: 6=4 
--listen| 9100|printer-emulator: --listen  9100: not HOST:PORT, nor a port alone
--listen|127.0.0.1: 9100|printer-emulator: --listen 127.0.0.1: 9100: the port is a whole number 0 to 65535 (0: a free one)
CASES

verdict
