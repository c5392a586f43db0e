# Bash completion of varilume's command line: the forms, their options, the
# values an option takes from a fixed list, and file names by their extension.
# Every option of `varilume --help` is listed here (tests/package checks it).

_varilume()
{
    local cur prev words cword split
    _init_completion -s || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'render mesh --help --version -z' -- "$cur"))
        return
    fi

    local options
    case ${words[1]} in
        render)
            options='-o --scale --iso --samples --driver --style --grid --size --colour --light --aa
                --background --fit --axes'
            case $prev in
                -o) _filedir '@(png|gif|ppm)'; return ;;
                --driver)
                    COMPREPLY=($(compgen -W 'cga ega ega64 egamono hercules vga' -- "$cur"))
                    return ;;
                --style) COMPREPLY=($(compgen -W 'wire hidden shaded shaded+wire' -- "$cur")); return ;;
                --colour) COMPREPLY=($(compgen -W 'height uniform' -- "$cur")); return ;;
                --aa) COMPREPLY=($(compgen -W '1 2 4' -- "$cur")); return ;;
                --background) COMPREPLY=($(compgen -W 'black white transparent' -- "$cur")); return ;;
                --axes) COMPREPLY=($(compgen -W 'plain box none' -- "$cur")); return ;;
                --scale | --iso | --samples | --grid | --size | --light) return ;;
            esac
            ;;
        mesh)
            options='-o --polygon-file --grid --closed --normals --flip --colour --thicken
                --thicken-side --strict --fit-mm'
            case $prev in
                -o) _filedir '@(obj|stl|ply|glb|3mf)'; return ;;
                --polygon-file) _filedir ply; return ;;
                --closed) COMPREPLY=($(compgen -W 'u v uv' -- "$cur")); return ;;
                --colour) COMPREPLY=($(compgen -W 'height' -- "$cur")); return ;;
                --thicken-side) COMPREPLY=($(compgen -W 'both out in' -- "$cur")); return ;;
                --grid | --thicken | --fit-mm) return ;;
            esac
            ;;
        --help | --version) return ;;
        *)
            # The interactive program: only -z means anything to it.
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W '-z' -- "$cur"))
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        _filedir fun
    fi
} &&
    complete -F _varilume varilume
