# bash completion for dorlit-ctl: the commands, the options each command takes, hidraw nodes
# after --path, files where a file is asked for and pin settings after leds.

# The HID device nodes --path can name (a function of its own, for the tests to stand in for).
_dorlit_ctl_nodes() {
    compgen -G '/dev/hidraw*'
}

_dorlit_ctl() {
    local cur prev words cword split
    _init_completion -s || return

    local commands="list leds watch strings descriptor record devices send get read script"
    local common="--serial --path --json --wait --help --version"
    # Options that take a value, in the next word or after "=".
    local valued="--serial --path --wait --record --count --timeout --file --hex --device --vid
        --pid --usage-page --length"
    local -A own=(
        [list]="" [leds]="--record" [watch]="--count --timeout --decode" [strings]="--raw"
        [descriptor]="--file --hex" [record]="--count --timeout" [script]="--record"
        [devices]="--vid --pid --usage-page" [send]="--feature --raw --device"
        [get]="--feature --input --length --raw --device" [read]="--count --timeout --decode --device"
    )

    case $prev in
    --path)
        mapfile -t COMPREPLY < <(compgen -W "$(_dorlit_ctl_nodes)" -- "$cur")
        return
        ;;
    --file | --record)
        _filedir
        return
        ;;
    --serial | --wait | --count | --timeout | --hex | --device | --vid | --pid | --usage-page | --length)
        return  # the user's own value
        ;;
    esac
    $split && return

    # The command: the first word that is neither an option nor an option's value.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ " $valued " == *" ${words[i]} "* ]]; then
            ((i++))
        elif [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    if [[ $cur == -* ]]; then
        local options=$common
        [[ -n $command ]] && options+=" ${own[$command]-}"
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    elif [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    elif [[ $command == leds ]]; then
        local pins="" pin
        for pin in 16 17 18 19 20 21 22 23; do pins+=" P1.$pin=on P1.$pin=off"; done
        mapfile -t COMPREPLY < <(compgen -W "$pins" -- "$cur")
    elif [[ $command == record ]]; then
        _filedir  # the recording's file
    fi
} &&
    complete -F _dorlit_ctl dorlit-ctl
