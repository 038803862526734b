#!/usr/bin/env bash
# bash_completion_test.sh COMPLETION
# Completes command lines of dorlit-ctl with the packaged bash completion, loaded the way
# bash-completion loads it, and compares the candidates with a table. Exits 77 (skipped) where
# bash-completion is not installed.
set -euo pipefail
completion=$1
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "skipped: $framework not found (Debian package bash-completion)"; exit 77; }

# bash-completion's own code is not written for -e, -u or pipefail.
set +euo pipefail
# shellcheck source=/dev/null
. "$framework"
# shellcheck source=/dev/null
. "$completion"
# Two hidraw nodes, whatever this machine has.
_dorlit_ctl_nodes() { printf '%s\n' /dev/hidraw0 /dev/hidraw12; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/session.rec" "$scratch/report.c"
cd "$scratch" || exit 1

# Each case: the command line up to the cursor, words split by "|" (a trailing "|" leaves an
# empty word to complete), " => ", the candidates expected, sorted, space-separated.
cases=(
    "dorlit-ctl| => descriptor devices get leds list read record script send strings watch"
    "dorlit-ctl|w => watch"
    "dorlit-ctl|-- => --help --json --path --serial --version --wait"
    "dorlit-ctl|--json|s => script send strings"
    "dorlit-ctl|--wait|5|r => read record"
    "dorlit-ctl|--serial|watch| => descriptor devices get leds list read record script send strings watch"
    "dorlit-ctl|get|-- => --device --feature --help --input --json --length --path --raw --serial --version --wait"
    "dorlit-ctl|send|--device| => "
    "dorlit-ctl|read|--device|1234:5678|--c => --count"
    "dorlit-ctl|watch|-- => --count --decode --help --json --path --serial --timeout --version --wait"
    "dorlit-ctl|--json|strings|--r => --raw"
    "dorlit-ctl|descriptor|-- => --file --help --hex --json --path --serial --version --wait"
    "dorlit-ctl|list|--c => "
    "dorlit-ctl|--path| => /dev/hidraw0 /dev/hidraw12"
    "dorlit-ctl|leds|--path|/dev/hidraw1 => /dev/hidraw12"
    "dorlit-ctl|--path=/dev/ => /dev/hidraw0 /dev/hidraw12"
    "dorlit-ctl|--wait| => "
    "dorlit-ctl|watch|--count| => "
    "dorlit-ctl|leds|P1.18 => P1.18=off P1.18=on"
    "dorlit-ctl|--path|/dev/hidraw0|leds|P1.18=on|P1.23 => P1.23=off P1.23=on"
    "dorlit-ctl|descriptor|--file| => report.c session.rec"
    "dorlit-ctl|leds|0x04|--record|s => session.rec"
    "dorlit-ctl|record| => report.c session.rec"
)

failures=0
for case in "${cases[@]}"; do
    line=${case%% => *}
    expected=${case#* => }
    IFS='|' read -r -a COMP_WORDS <<<"$line"
    [[ $line == *"|" ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _dorlit_ctl dorlit-ctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
    got=${got% }
    if [ "$got" = "$expected" ]; then
        echo "PASS ${COMP_LINE}"
    else
        echo "FAIL ${COMP_LINE}: got '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
done
echo "$failures failed cases"
[ "$failures" -eq 0 ]
