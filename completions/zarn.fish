# fish completion for zarn: switches with a short description, file names
# for targets, list files after '@' and '-x@', and the kept journals after
# '--undo='.

# True while the word being completed is a switch: it begins with '-' or '+',
# no "--" came before it, and it is not one of the forms that hold a file.
function __zarn_completing_switch
    contains -- -- (commandline -opc); and return 1
    set -l token (commandline -ct)
    string match -qr -- '^[-+]' $token; or return 1
    not string match -qr -- '^(-x@|--undo=)' $token
end

# True while the word holds a file after '@', '-x@' or '--undo='.
function __zarn_completing_prefixed
    contains -- -- (commandline -opc); and return 1
    string match -qr -- '^(@|-x@|--undo=)' (commandline -ct)
end

# The journals zarn keeps: in $XDG_STATE_HOME/zarn/ when that is an
# absolute path, else in ~/.local/state/zarn/.
function __zarn_journals
    set -l dir
    if string match -q -- '/*' "$XDG_STATE_HOME"
        set dir $XDG_STATE_HOME/zarn/
    else if string match -q -- '/*' "$HOME"
        set dir $HOME/.local/state/zarn/
    else
        return
    end
    for path in $dir*.journal
        test -f $path; and string match -qr -- '/[0-9]{10}\.journal$' $path; and printf '%s\n' $path
    end
end

# The files for such a word, each written after its prefix; after '--undo='
# the journals whose paths begin with what is typed, if any (else files,
# for a journal kept elsewhere).
function __zarn_prefixed_files
    set -l token (commandline -ct)
    set -l prefix (string match -r -- '^(?:@|-x@|--undo=)' $token)
    set -l typed (string sub -s (math (string length -- $prefix) + 1) -- $token)
    if test "$prefix" = --undo=
        set -l journals (__zarn_journals | string match -- "$typed*")
        if set -q journals[1]
            printf '%s\tjournal\n' --undo=$journals
            return
        end
    end
    for name in (__fish_complete_path $typed)
        printf '%s%s\n' $prefix $name
    end
end

complete -c zarn -n __zarn_completing_prefixed -f -a '(__zarn_prefixed_files)'

# Every switch, as the word is written: fish's own short and long forms do
# not fit words like -L!+ or +R.
for switch in \
    '-?'\t'help screen, through $PAGER' \
    '-?-'\t'help screen on standard output, without the pager' \
    '-h'\t'help screen, through $PAGER' \
    '-h-'\t'help screen on standard output, without the pager' \
    '-a'\t'change both directory and file names' \
    '-c'\t'check only: report what would change, change nothing' \
    '-d'\t'change directory names only' \
    '-e'\t'change the extension of each name' \
    '-f'\t'force: change names that already mix cases' \
    '-l'\t'convert to lower case (the default)' \
    '-u'\t'convert to upper case' \
    '-m'\t'convert to mixed case (capital first letter)' \
    '-mm'\t'convert to more mixed case (capital at every word)' \
    '-n'\t'change the body of each name' \
    '-p'\t'case-sensitive POSIX pattern matching (also for -x)' \
    '-q'\t'quiet: one line per directory' \
    '-qq'\t'quieter: no report lines' \
    '-r'\t'search every directory below the target\'s too' \
    '-v'\t'after each failure line, the entry\'s path and the reason' \
    '+R'\t'only read-only entries' \
    '-R'\t'only entries that are not read-only' \
    '+H'\t'only hidden entries' \
    '-H'\t'only entries that are not hidden' \
    '+S'\t'only system entries (devices, FIFOs, sockets)' \
    '-S'\t'only entries that are not system entries' \
    '+D'\t'only directories' \
    '-D'\t'only entries that are not directories' \
    '+A'\t'only entries with the archive attribute' \
    '-A'\t'only entries without the archive attribute' \
    '-L'\t'convert the .LONGNAME attribute, not the real name' \
    '-L+'\t'convert both the real name and the .LONGNAME attribute' \
    '-L-'\t'convert no .LONGNAME attribute' \
    '-L!'\t'replace real names by their .LONGNAME attribute' \
    '-L!+'\t'replace real names by the converted .LONGNAME attribute' \
    '-x'\t'exclude the following names (@file reads a list)' \
    '-x@'\t'exclude the next name as written' \
    '-@'\t'take the next word as a target name' \
    '--help'\t'help screen, through $PAGER' \
    '--version'\t'print the version and exit' \
    '--undo'\t'revert the renames of the latest journal' \
    '--undo='\t'revert the renames recorded in a journal file' \
    '--redo'\t'revert the latest undo not redone' \
    '--history'\t'list the kept journals (runs that can be undone)' \
    '--no-journal'\t'write no journal for this run' \
    '--fix-links'\t'point links the renames break at the new names' \
    '--jobs='\t'rename with N workers' \
    '--null'\t'list files end each name with a NUL byte (@- reads stdin)' \
    '--no-progress'\t'no progress line on a terminal' \
    '--confirm'\t'show the plan and ask before renaming' \
    '--no-confirm'\t'ask nothing (cancels --confirm and --edit)' \
    '--edit'\t'edit the plan in $VISUAL or $EDITOR, then rename' \
    '--json'\t'JSON Lines on standard output in place of the report' \
    '--verbose'\t'after each failure line, the entry\'s path and the reason' \
    '--'\t'every following word is a target name'
    complete -c zarn -n __zarn_completing_switch -f -a (string escape -- $switch)
end
