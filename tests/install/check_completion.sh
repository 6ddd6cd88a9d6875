#!/usr/bin/env bash
# The bash completion of novu-cli offers what the program accepts at each
# place: command words, each command's choices, options, COM names and the
# walls of the wall file.
# usage: check_completion.sh COMPLETION_SCRIPT
set -uo pipefail
source "$1"
failures=0
config="$(mktemp -d "${TMPDIR:-/tmp}/novu-completion.XXXXXX")"
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/novu"
printf '[lobby]\nlan = 127.0.0.1\nsize = 2x2\n\n[hall]\nserial = /dev/ttyS0\n' \
    >"$config/novu/walls.ini"
export XDG_CONFIG_HOME="$config"

# offers LINE WANTED...: completing the last word of LINE offers every WANTED
# and nothing that does not start with that word.
offers() {
    local line="$1"
    shift
    read -ra COMP_WORDS <<<"$line"
    [[ "$line" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _novu_cli
    local want got
    for want in "$@"; do
        got=0
        for reply in "${COMPREPLY[@]}"; do [[ "$reply" == "$want" ]] && got=1; done
        ((got)) || { echo "FAIL: '$line' does not offer '$want' (offers: ${COMPREPLY[*]})"; failures=$((failures + 1)); }
    done
    local cur="${COMP_WORDS[COMP_CWORD]}"
    for reply in "${COMPREPLY[@]}"; do
        [[ "$reply" == "$cur"* ]] || { echo "FAIL: '$line' offers '$reply'"; failures=$((failures + 1)); }
    done
}

offers "novu-cli " power status converter script monitor
offers "novu-cli --unit 3 po" power
offers "novu-cli --all power " on off
offers "novu-cli --size 2x2 input " dvi pc video
offers "novu-cli picture set wb-g" wb-gain-r wb-gain-g wb-gain-b
offers "novu-cli tracking set " frequency phase line-start pixel-start
offers "novu-cli --con" --connect-timeout
offers "novu-cli --serial COM2" COM2 COM20 COM29
offers "novu-cli --wall " lobby hall all
offers "novu-cli --channel " 1 2 all
# A value of an option is not taken for the command.
offers "novu-cli --lan 127.0.0.1 " power status

((failures == 0)) && echo "bash completion: every case offered what it should"
exit $((failures != 0))
