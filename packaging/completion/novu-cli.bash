# bash completion for novu-cli: options, command words and their choices,
# COM names, and the names of the walls in the wall file.
_novu_cli_walls() {
    local file="${XDG_CONFIG_HOME:-$HOME/.config}/novu/walls.ini" i
    for ((i = 1; i < ${#COMP_WORDS[@]} - 1; i++)); do
        [[ "${COMP_WORDS[i]}" == --walls ]] && file="${COMP_WORDS[i + 1]}"
    done
    [[ -r "$file" ]] && sed -n 's/^[[:space:]]*\[\([^]]*\)\][[:space:]]*$/\1/p' "$file"
    echo all
}

_novu_cli() {
    local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD - 1]}"
    local options="--lan --serial --size --retries --delay --connect-timeout --timeout
        --unit --all --broadcast --json --quiet --trace --wait --help --version
        --id --channel --wall --walls --keep-going --gap --nominal-timing"
    local commands="power input status picture tracking info pattern colortemp fan
        offset autopower overscan overtemp converter raw monitor script help"
    case "$prev" in
    --serial)
        COMPREPLY=($(compgen -W "$(printf 'COM%d ' {1..30})" -- "$cur") $(compgen -f -- "$cur"))
        return ;;
    --walls)
        COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    --wall)
        COMPREPLY=($(compgen -W "$(_novu_cli_walls)" -- "$cur"))
        return ;;
    --channel)
        COMPREPLY=($(compgen -W "1 2 all" -- "$cur"))
        return ;;
    --lan | --size | --retries | --delay | --gap | --connect-timeout | --timeout | --unit | --wait | --id)
        return ;;
    esac
    # The first word that is no option nor an option's value is the command.
    local i command="" after=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        local w="${COMP_WORDS[i]}"
        case "$w" in
        --lan | --serial | --size | --retries | --delay | --gap | --connect-timeout | --timeout | \
            --unit | --wait | --id | --channel | --wall | --walls)
            ((i++)) ;;
        -*) ;;
        *)
            if [[ -z "$command" ]]; then command="$w"; else after+=("$w"); fi ;;
        esac
    done
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    local words=""
    case "$command" in
    "") words="$commands" ;;
    power | offset | autopower | overscan | overtemp) ((${#after[@]} == 0)) && words="on off" ;;
    input) ((${#after[@]} == 0)) && words="dvi pc video" ;;
    pattern) ((${#after[@]} == 0)) && words="red green blue white screen" ;;
    colortemp) ((${#after[@]} == 0)) && words="normal studio" ;;
    fan) ((${#after[@]} == 0)) && words="auto full check uncheck" ;;
    picture)
        if ((${#after[@]} == 0)); then
            words="set"
        elif ((${#after[@]} == 1)); then
            words="brightness contrast sharpness wb-gain-r wb-gain-g wb-gain-b wb-offset-r
                wb-offset-g wb-offset-b rgb-gain-r rgb-gain-g rgb-gain-b rgb-offset-r
                rgb-offset-g rgb-offset-b video-brightness video-contrast video-color dimming gamma"
        fi ;;
    tracking)
        if ((${#after[@]} == 0)); then
            words="set auto"
        elif ((${#after[@]} == 1)) && [[ "${after[0]}" == set ]]; then
            words="frequency phase line-start pixel-start"
        fi ;;
    converter)
        ((${#after[@]} == 0)) && words="status input output aspect pattern sync keylock osd pip
            picture tracking calibrate default" ;;
    script)
        ((${#after[@]} == 0)) && COMPREPLY=($(compgen -f -- "$cur"))
        return ;;
    help) ((${#after[@]} == 0)) && words="$commands" ;;
    esac
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
}
complete -F _novu_cli novu-cli
