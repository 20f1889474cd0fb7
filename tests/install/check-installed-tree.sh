#!/bin/sh
# Installs the build into a temporary prefix and checks the installed tree:
# the executable runs, the desktop entry and the AppStream metadata validate,
# the icon, completion and manual page are where a desktop looks for them.
# Usage: check-installed-tree.sh BUILD-DIR APP-ID VERSION
set -eu
build=$1
id=$2
version=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kx-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "check-installed-tree: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

out=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/korvix4100tools" --version)
[ "$out" = "korvix4100tools $version" ] || fail "--version printed '$out'"

desktop="$prefix/share/applications/$id.desktop"
[ -f "$desktop" ] || fail "no desktop entry $desktop"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry names another icon"
grep -qx "Exec=korvix4100tools" "$desktop" || fail "the desktop entry starts another program"

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream metadata $metainfo"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "the AppStream metadata does not validate"

[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"
png="$prefix/share/icons/hicolor/48x48/apps/$id.png"
[ -f "$png" ] || fail "no 48 px icon"
# PNG signature, then the IHDR width and height: 48 x 48.
[ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "0000003000000030" ] || fail "the 48 px icon is not 48 x 48"

completion="$prefix/share/bash-completion/completions/korvix4100tools"
[ -f "$completion" ] || fail "no bash completion"
if command -v bash >/dev/null; then
    # The completion offers the program's commands and a command's options.
    words=$(PATH="$prefix/bin:$PATH" QT_QPA_PLATFORM=offscreen bash -c '
        . "$1"
        COMP_WORDS=(korvix4100tools ""); COMP_CWORD=1; _korvix4100tools; echo "${COMPREPLY[*]}"
        COMP_WORDS=(korvix4100tools combine --d); COMP_CWORD=2; _korvix4100tools; echo "${COMPREPLY[*]}"
    ' sh "$completion")
    echo "$words" | head -1 | grep -qw adjust-load || fail "the completion does not offer the commands: $words"
    echo "$words" | tail -1 | grep -qx -- "--dry-run" || fail "the completion does not offer combine's options: $words"
fi

page="$prefix/share/man/man1/korvix4100tools.1.gz"
[ -f "$page" ] || fail "no manual page"
text=$(MANWIDTH=80 man -l "$page" 2>&1) || fail "man cannot render the manual page: $text"
for section in SYNOPSIS "COMMAND CPK" "COMMAND ADJUST-LOAD" "COMMAND COMBINE" "COMMAND TESTPLAN" \
               "COMMAND SQL" "COMMAND DEMO" ENVIRONMENT; do
    echo "$text" | grep -qx "$section" || fail "the manual page has no section $section"
done
echo "$text" | grep -q -- "--sample-size" || fail "the manual page lacks the options of cpk"
echo "installed tree OK"
