# bash completion for zarn                                 -*- shell-script -*-
# Switches with a short description, file names for targets, list files
# after '@' and '-x@', and the kept journals after '--undo='.

# One switch per line: the word, a tab, what it does.
_zarn_switches='-?	help screen, through $PAGER
-?-	help screen on standard output, without the pager
-h	help screen, through $PAGER
-h-	help screen on standard output, without the pager
-a	change both directory and file names
-c	check only: report what would change, change nothing
-d	change directory names only
-e	change the extension of each name
-f	force: change names that already mix cases
-l	convert to lower case (the default)
-u	convert to upper case
-m	convert to mixed case (capital first letter)
-mm	convert to more mixed case (capital at every word)
-n	change the body of each name
-p	case-sensitive POSIX pattern matching (also for -x)
-q	quiet: one line per directory
-qq	quieter: no report lines
-r	search every directory below the target'"'"'s too
-v	after each failure line, the entry'"'"'s path and the reason
+R	only read-only entries
-R	only entries that are not read-only
+H	only hidden entries
-H	only entries that are not hidden
+S	only system entries (devices, FIFOs, sockets)
-S	only entries that are not system entries
+D	only directories
-D	only entries that are not directories
+A	only entries with the archive attribute
-A	only entries without the archive attribute
-L	convert the .LONGNAME attribute, not the real name
-L+	convert both the real name and the .LONGNAME attribute
-L-	convert no .LONGNAME attribute
-L!	replace real names by their .LONGNAME attribute
-L!+	replace real names by the converted .LONGNAME attribute
-x	exclude the following names (@file reads a list)
-x@	exclude the next name as written
-@	take the next word as a target name
--help	help screen, through $PAGER
--version	print the version and exit
--undo	revert the renames of the latest journal
--undo=	revert the renames recorded in a journal file
--redo	revert the latest undo not redone
--history	list the kept journals (runs that can be undone)
--no-journal	write no journal for this run
--fix-links	point links the renames break at the new names
--jobs=	rename with N workers
--null	list files end each name with a NUL byte (@- reads stdin)
--no-progress	no progress line on a terminal
--confirm	show the plan and ask before renaming
--no-confirm	ask nothing (cancels --confirm and --edit)
--edit	edit the plan in $VISUAL or $EDITOR, then rename
--json	JSON Lines on standard output in place of the report
--verbose	after each failure line, the entry'"'"'s path and the reason
--	every following word is a target name'

# Switches that begin with $1; with more than one, each shows its description
# (readline inserts only what they have in common, which is never any of it).
_zarn_complete_switches()
{
    local word text width=0 line
    local -a words=() texts=()
    while IFS=$'\t' read -r word text; do
        [[ $word == "$1"* ]] || continue
        words+=("$word")
        texts+=("$text")
        ((${#word} > width)) && width=${#word}
    done <<<"$_zarn_switches"
    # Menu completion (COMP_TYPE '%' or '*') inserts a whole entry: words only.
    if ((${#words[@]} == 1 || COMP_TYPE == 37 || COMP_TYPE == 42)); then
        COMPREPLY=("${words[@]}")
        [[ ${#words[@]} -eq 1 && ${words[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    local i
    for i in "${!words[@]}"; do
        printf -v line '%-*s  (%s)' "$width" "${words[i]}" "${texts[i]}"
        COMPREPLY+=("$line")
    done
}

# File names that begin with $2, each written after the prefix $1.  Blanks
# and other characters the shell reads are escaped with a backslash.
_zarn_complete_prefixed()
{
    local prefix=$1 typed=${2//\\/} name
    local -a names
    mapfile -t names < <(compgen -f -- "$typed")
    for name in "${names[@]}"; do
        [[ -d $name ]] && name+=/
        printf -v name '%q' "$name"
        COMPREPLY+=("$prefix$name")
    done
    # A directory is completed further, not closed with a blank.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]] && compopt -o nospace 2>/dev/null
}

# The journals zarn keeps (in $XDG_STATE_HOME/zarn/ when that is an absolute
# path, else in ~/.local/state/zarn/) whose paths begin with $1.  None
# (status 1) leaves the word to file names: a journal kept elsewhere.
_zarn_complete_journals()
{
    local dir path
    if [[ $XDG_STATE_HOME == /* ]]; then
        dir=$XDG_STATE_HOME/zarn/
    elif [[ $HOME == /* ]]; then
        dir=$HOME/.local/state/zarn/
    else
        return 1
    fi
    local -a found=()
    for path in "$dir"*.journal; do
        [[ ${path#"$dir"} =~ ^[0-9]{10}\.journal$ && -f $path && $path == "$1"* ]] && found+=("$path")
    done
    ((${#found[@]})) || return 1
    compopt -o filenames 2>/dev/null
    COMPREPLY=("${found[@]}")
}

_zarn()
{
    # bash breaks words at '@' and '=' but hands over, as $2, the text that
    # its completion replaces: "@name" with its '@', the file after "--undo=".
    local cur=$2 left=${COMP_LINE:0:COMP_POINT} i
    COMPREPLY=()

    local ended=
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && ended=1
    done
    if [[ -z $ended && ${left%"$cur"} == *--undo= ]]; then
        _zarn_complete_journals "$cur" && return 0
    elif [[ -z $ended ]]; then
        case $cur in
            @*) _zarn_complete_prefixed @ "${cur#@}"; return 0 ;;
            -x@*) _zarn_complete_prefixed -x@ "${cur#-x@}"; return 0 ;;
            [-+]*) _zarn_complete_switches "$cur"; return 0 ;;
        esac
    fi

    # A target name, the name after -x, -x@ or -@, or a journal file.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return 0
}
complete -F _zarn zarn

# ex: filetype=sh
