#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian,
# installs it with apt, checks that zarn, its manual page and its
# completions work from the installed files, then removes and purges it and
# checks that none of its files is left.  Needs root, dpkg-dev, lintian and
# man-db; checks the binary's hardening with hardening-check (devscripts)
# where it is installed.  The package is removed again on every way out.
#
# Usage: tests/package_check.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

fail() { echo "package check: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs the package)"
for tool in cpack dpkg-shlibdeps lintian man apt-get; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done
# installed, config-files, ...; nothing when dpkg has never heard of zarn.
package_state() { dpkg-query -W -f='${db:Status-Status}' zarn 2>/dev/null || true; }
case $(package_state) in
    '' | not-installed) ;;
    *) fail "a zarn package is on this machine already ($(package_state)); purge it first" ;;
esac

cmake --build "$build" --target zarn
rm -f "$build"/zarn_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/zarn_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single zarn_*.deb"
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
echo "== $(basename "$deb"): Depends: $depends"
# The package names ICU's library package of the version built against
# itself (zarn loads the library only when a name needs it, so
# dpkg-shlibdeps does not see it); dpkg-shlibdeps adds the C library, the
# one library the binary is linked with.  The C++ runtime is linked in, so
# nothing else, unless the build links it shared.
icu=$(sed -n 's/^ZARN_ICU_PACKAGE:INTERNAL=//p' "$build/CMakeCache.txt")
[[ $icu =~ ^libicu[0-9]+$ ]] || fail "the build names no ICU package ('$icu')"
if grep -qx 'ZARN_SHARED_RUNTIME:BOOL=ON' "$build/CMakeCache.txt"; then
    [[ $depends =~ ^$icu,\  ]] || fail "Depends is '$depends', without $icu first"
    [[ $depends =~ libstdc\+\+6\ \( ]] || fail "Depends is '$depends', without the shared C++ runtime"
    IFS=, read -ra entries <<<"$depends"
    for entry in "${entries[@]}"; do
        package=${entry%%(*}
        package=${package// /}
        [[ $package =~ ^(libc6|libgcc-s1|libstdc\+\+6|$icu)$ ]] || fail "Depends names $package ('$depends')"
    done
else
    [[ $depends =~ ^$icu,\ libc6\ \([^\)]+\)$ ]] ||
        fail "Depends is '$depends', not $icu and the C library alone"
fi

# lintian, pedantic: an error or a warning fails the check, and so does any
# hardening tag, whatever its level.  Only the tags the package's own
# overrides name (with their reasons) are let through.
tags=$(lintian --pedantic -I --fail-on none "$deb" 2>&1) || fail "lintian could not check the package: $tags"
[ -z "$tags" ] || echo "$tags"
! grep -qE '^[EW]: ' <<<"$tags" || fail "lintian reports errors or warnings"
! grep -q 'hardening-' <<<"$tags" || fail "lintian finds the binary not hardened"
# The flags a distribution builds with, seen in the binary itself: PIE,
# stack protector, checked functions, read-only relocations, bound at start
# (control-flow protection is not among them in Debian's default flags).
if command -v hardening-check >/dev/null; then
    unpacked=$(mktemp -d)
    dpkg-deb -x "$deb" "$unpacked"
    report=$(hardening-check --nocfprotection "$unpacked/usr/bin/zarn") || {
        rm -rf "$unpacked"
        fail "hardening-check: $report"
    }
    rm -rf "$unpacked"
fi

installed=
# The shells' home while they try the completions: fish writes its
# configuration there, and /nonexistent (the home of system accounts) must
# stay absent.
shell_home=$(mktemp -d)
cleanup() {
    if [ -n "$installed" ]; then
        dpkg -P zarn >/dev/null 2>&1 || true
    fi
    rm -rf "$shell_home"
}
trap cleanup EXIT

installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" </dev/null

# The files as dpkg knows them, to find any left after the removal.
mapfile -t files < <(dpkg -L zarn)

[ "$(command -v zarn)" = /usr/bin/zarn ] || fail "zarn is not /usr/bin/zarn"
version=$(dpkg-deb -f "$deb" Version)
version_text=$(zarn --version) || fail "zarn --version fails"
first_line=${version_text%%$'\n'*}
[ "$first_line" = "zarn ${version%-*}" ] ||
    fail "zarn --version says '$first_line', the package is $version"

[ -f /usr/share/man/man1/zarn.1.gz ] ||
    fail "no /usr/share/man/man1/zarn.1.gz (does a dpkg path-exclude drop manual pages?)"
# Each output is taken whole before it is searched: "grep -q" would stop
# reading early, and the writer's SIGPIPE would fail the pipeline.
manual=$(MANPAGER=cat MANWIDTH=80 man zarn 2>/dev/null) || fail "man zarn fails"
grep -q "convert the letter case of file" <<<"$manual" ||
    fail "man zarn does not show zarn's manual page"

# Each completion where its shell looks for it, tried where the shell is.
for completion in /usr/share/bash-completion/completions/zarn \
                  /usr/share/zsh/vendor-completions/_zarn \
                  /usr/share/fish/vendor_completions.d/zarn.fish; do
    [ -f "$completion" ] || fail "$completion is not installed"
done
loader=/usr/share/bash-completion/bash_completion
if [ -f "$loader" ]; then
    # The loader answers 124 ("try again") once it has loaded a completion.
    loaded=$(bash -c "source $loader; _completion_loader zarn; complete -p zarn" 2>/dev/null || true)
    grep -q -- "-F _zarn " <<<"$loaded" ||
        fail "bash-completion does not load the installed completion"
else
    bash -c 'source /usr/share/bash-completion/completions/zarn && complete -p zarn' >/dev/null ||
        fail "the installed bash completion does not load"
fi
if command -v zsh >/dev/null; then
    found=$(cd / && HOME=$shell_home zsh -fc 'autoload -Uz compinit && compinit -u -D && print -r -- $_comps[zarn]')
    [ "$found" = _zarn ] || fail "zsh's compinit does not find the installed completion"
fi
if command -v fish >/dev/null; then
    offered=$(HOME=$shell_home XDG_CONFIG_HOME=$shell_home/.config XDG_DATA_HOME=$shell_home/.local/share \
                  fish -c 'complete -C"zarn -"' 2>/dev/null || true)
    grep -q -- '--no-journal' <<<"$offered" ||
        fail "fish does not offer the switches of the installed completion"
fi
echo "== installed: $first_line; man zarn and the completions are in place"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq zarn </dev/null
dpkg -P zarn >/dev/null 2>&1 || true
installed=
case $(package_state) in
    '' | not-installed) ;;
    *) fail "zarn is still known to dpkg after the purge ($(package_state))" ;;
esac
left=()
for path in "${files[@]}"; do
    # Shared folders such as /usr/share stay; a file or zarn's own folder must go.
    if [ -e "$path" ] && { [ ! -d "$path" ] || [ "$path" = /usr/share/doc/zarn ]; }; then
        left+=("$path")
    fi
done
[ ${#left[@]} -eq 0 ] || fail "left after removal: ${left[*]}"
echo "== removed: no file of the package is left"
