# Bash completion of mzt-cli: its options, its commands and their words,
# serial ports and the network port schemes after --port, files after --ca,
# --comlog and after the commands that take a FILE, folders after snapshot,
# the options of discover. Registered with -o filenames, so that a folder
# completes with a slash after it and the path can be typed on. Needs
# nothing but bash.
_mzt_cli() {
    local cur prev i word command="" sub=""
    local -a args=()
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev=""
    if [ "$COMP_CWORD" -gt 0 ]; then
        prev="${COMP_WORDS[COMP_CWORD-1]}"
    fi
    COMPREPLY=()

    case "$prev" in
        --port)
            local ports=(/dev/ttyUSB* /dev/ttyACM* /dev/serial/by-id/*)
            local existing=()
            for i in "${ports[@]}"; do
                [ -e "$i" ] && existing+=("$i")
            done
            existing+=(tcp:// rfc2217:// tls://)
            COMPREPLY=($(compgen -W "${existing[*]}" -- "$cur"))
            COMPREPLY+=($(compgen -f -- "$cur"))
            return 0
            ;;
        --comlog | --ca)
            COMPREPLY=($(compgen -f -- "$cur"))
            return 0
            ;;
        --baud)
            COMPREPLY=($(compgen -W "1200 2400 4800 9600 19200 38400 57600 115200 230400 460800 921600" -- "$cur"))
            return 0
            ;;
        --serial | --timeout)
            return 0
            ;;
    esac

    # The command being written: the words since the last "--" that ends a
    # command (or since the options).
    for ((i = 1; i < COMP_CWORD; i++)); do
        word="${COMP_WORDS[i]}"
        case "$word" in
            --)
                if [ -n "$command" ]; then
                    command=""
                    args=()
                fi
                ;;
            --port | --serial | --timeout | --baud | --comlog | --ca)
                if [ -z "$command" ]; then
                    ((i++))
                else
                    args+=("$word")
                fi
                ;;
            *)
                if [ -z "$command" ]; then
                    case "$word" in
                        -*) ;;
                        *) command="$word" ;;
                    esac
                else
                    args+=("$word")
                fi
                ;;
        esac
    done
    # The command's words typed so far after its name; the first of them.
    sub="${args[0]-}"

    if [ -z "$command" ]; then
        if [[ "$cur" == -* ]]; then
            COMPREPLY=($(compgen -W "--simulate --port --serial --ca --timeout --baud --comlog --version --help" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "list info status param raw limitators multiplexer events logger dump restore netcfg snapshot discover batch" -- "$cur"))
        fi
        return 0
    fi
    case "$command" in
        param)
            if [ -z "$sub" ]; then
                COMPREPLY=($(compgen -W "get set" -- "$cur"))
            fi
            ;;
        batch)
            if [ -z "$sub" ]; then
                COMPREPLY=($(compgen -W "-" -- "$cur"))
            fi
            ;;
        limitators | multiplexer | netcfg)
            # save FILE, or load FILE with --dry-run before or after it.
            case "${#args[@]}" in
                0) COMPREPLY=($(compgen -W "save load" -- "$cur")) ;;
                1)
                    if [ "$sub" = "load" ]; then
                        COMPREPLY=($(compgen -W "--dry-run" -- "$cur"))
                    fi
                    COMPREPLY+=($(compgen -f -- "$cur"))
                    ;;
                2)
                    if [ "$sub" = "load" ] && [ "${args[1]}" = "--dry-run" ]; then
                        COMPREPLY=($(compgen -f -- "$cur"))
                    elif [ "$sub" = "load" ]; then
                        COMPREPLY=($(compgen -W "--dry-run --" -- "$cur"))
                    else
                        COMPREPLY=($(compgen -W "--" -- "$cur"))
                    fi
                    ;;
                *) COMPREPLY=($(compgen -W "--" -- "$cur")) ;;
            esac
            ;;
        logger)
            # read A|B, or config save|load FILE.
            case "${#args[@]}" in
                0) COMPREPLY=($(compgen -W "read config" -- "$cur")) ;;
                1)
                    if [ "$sub" = "read" ]; then
                        COMPREPLY=($(compgen -W "A B" -- "$cur"))
                    else
                        COMPREPLY=($(compgen -W "save load" -- "$cur"))
                    fi
                    ;;
                2)
                    if [ "$sub" = "config" ]; then
                        if [ "${args[1]}" = "load" ]; then
                            COMPREPLY=($(compgen -W "--dry-run" -- "$cur"))
                        fi
                        COMPREPLY+=($(compgen -f -- "$cur"))
                    else
                        COMPREPLY=($(compgen -W "--codes --" -- "$cur"))
                    fi
                    ;;
                3)
                    if [ "$sub" = "config" ] && [ "${args[1]}" = "load" ] &&
                        [ "${args[2]}" = "--dry-run" ]; then
                        COMPREPLY=($(compgen -f -- "$cur"))
                    elif [ "$sub" = "config" ] && [ "${args[1]}" = "load" ]; then
                        COMPREPLY=($(compgen -W "--dry-run --" -- "$cur"))
                    else
                        COMPREPLY=($(compgen -W "--" -- "$cur"))
                    fi
                    ;;
                *) COMPREPLY=($(compgen -W "--" -- "$cur")) ;;
            esac
            ;;
        restore)
            if [ "${#args[@]}" -eq 0 ]; then
                COMPREPLY=($(compgen -W "--dry-run" -- "$cur") $(compgen -f -- "$cur"))
            elif [ "${#args[@]}" -eq 1 ] && [ "$sub" = "--dry-run" ]; then
                COMPREPLY=($(compgen -f -- "$cur"))
            else
                COMPREPLY=($(compgen -W "--" -- "$cur"))
            fi
            ;;
        snapshot)
            # save DIR, compare SNAPSHOT [SNAPSHOT], load SNAPSHOT with
            # --dry-run and --other-device before or after it: folders.
            if [ "${#args[@]}" -eq 0 ]; then
                COMPREPLY=($(compgen -W "save compare load" -- "$cur"))
            else
                local opts="" folders=0 o
                for word in "${args[@]:1}"; do
                    case "$word" in
                        --dry-run | --other-device) ;;
                        *) ((folders++)) ;;
                    esac
                done
                if [ "$sub" = "load" ]; then
                    for o in --dry-run --other-device; do
                        [[ " ${args[*]} " == *" $o "* ]] || opts+=" $o"
                    done
                fi
                case "$sub:$folders" in
                    save:0 | compare:0 | compare:1 | load:0) ;;
                    *) opts+=" --" ;;
                esac
                COMPREPLY=($(compgen -W "$opts" -- "$cur"))
                case "$sub:$folders" in
                    save:0 | compare:0 | compare:1 | load:0) COMPREPLY+=($(compgen -d -- "$cur")) ;;
                esac
            fi
            ;;
        dump)
            # FIRST-LAST are numbers: nothing to offer before them.
            if [ "${#args[@]}" -gt 0 ]; then
                COMPREPLY=($(compgen -W "--" -- "$cur"))
            fi
            ;;
        discover)
            case "$prev" in
                --seconds | --target | --udp-port) ;;
                *) COMPREPLY=($(compgen -W "--seconds --target --udp-port --" -- "$cur")) ;;
            esac
            ;;
        *)
            # A finished command: the next one follows a "--".
            if [ "$cur" = "-" ] || [ "$cur" = "--" ] || [ -z "$cur" ]; then
                COMPREPLY=($(compgen -W "--" -- "$cur"))
            fi
            ;;
    esac
    return 0
}
complete -o filenames -F _mzt_cli mzt-cli
