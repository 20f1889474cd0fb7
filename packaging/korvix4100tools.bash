# bash completion for korvix4100tools.
# Commands and options are read from the program's own --help texts, so the
# completion lists exactly what the installed program accepts.

_korvix4100tools()
{
    local cur prev program=${COMP_WORDS[0]}
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    if [[ $COMP_CWORD -eq 1 ]]; then
        local commands
        commands=$("$program" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local command=${COMP_WORDS[1]}
    [[ $command == -* ]] && return
    # An option's value: files and folders, or nothing to offer.
    if [[ $prev == --* && $cur != -* ]]; then
        if "$program" "$command" --help 2>/dev/null | grep -q -- "^ *$prev <"; then
            COMPREPLY=($(compgen -f -- "$cur"))
            return
        fi
    fi
    if [[ $cur == -* ]]; then
        local options
        options=$("$program" "$command" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _korvix4100tools korvix4100tools
