#!/bin/sh
# Writes the manual page of the executable from its own --help texts with
# help2man: the program's help, then one section per command from
# "COMMAND --help", then the fixed sections of korvix4100tools.h2m.
# Usage: make-man-page.sh EXECUTABLE FIXED-SECTIONS OUTPUT.1.gz
set -eu
exe=$1
fixed=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Commands are listed between "Commands:" and the next blank line.
commands=$("$exe" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "make-man-page.sh: $exe lists no commands" >&2; exit 1; }

for command in $commands; do
    printf '[COMMAND %s]\n' "$command"
    "$exe" "$command" --help | awk -v command="$command" '
        function roff(s) {
            gsub(/\\/, "\\e", s)
            gsub(/-/, "\\-", s)
            if (s ~ /^[.\047]/) s = "\\&" s
            return s
        }
        function flush() {
            if (term != "") { print ".TP"; print "\\fB" roff(term) "\\fR"; print roff(text) }
            term = ""; text = ""
        }
        NR == 1 { sub(/^Usage: /, ""); print ".B " roff($0); print ".PP"; next }
        /^$/ { flush(); next }
        /^[A-Z][A-Za-z ]*:$/ { flush(); section = $0; sub(/:$/, "", section); print ".SS " section; next }
        section == "" { print roff($0); next }
        /^[^ ]/ { flush(); print ".PP"; print roff($0); next }
        /^  [^ ]/ {
            flush()
            line = substr($0, 3)
            if (match(line, /   */)) { term = substr(line, 1, RSTART - 1); text = substr(line, RSTART + RLENGTH) }
            else { term = line; text = "" }
            next
        }
        { s = $0; sub(/^ */, "", s); text = text " " s }
        END { flush() }
    '
    echo
done > "$work/commands.h2m"

help2man --no-info --section=1 \
    --name="capability statistics and test-program tools for a power-supply test system" \
    --include="$work/commands.h2m" --include="$fixed" \
    --output="$work/page.1" "$exe"
gzip -9n -c "$work/page.1" > "$out"
