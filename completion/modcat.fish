# fish completion for modcat

complete -c modcat -f
complete -c modcat -s C -l directory -x -a '(__fish_complete_directories)' -d 'Work in DIR'
complete -c modcat -s n -l dry-run -d 'Do everything but write'
complete -c modcat -l check -d 'Exit 1 when MODINFO.MSG is not up to date'
complete -c modcat -s l -l list -d 'Show what the catalogue holds'
complete -c modcat -l format -x -a 'text json' -d 'How --list, --dry-run and --check report'
complete -c modcat -s q -l quiet -d 'No module listing and no SAVING lines'
complete -c modcat -l display -x -a 'auto plain terminal' -d 'The display, beating MODCAT_DISPLAY'
complete -c modcat -l color -x -a 'auto always never' -d 'The colours, beating NO_COLOR'
complete -c modcat -l wait -x -d 'Wait at most SECONDS for another run in the directory'
complete -c modcat -s h -l help -d 'Show the help'
complete -c modcat -s V -l version -d 'Show the version'
complete -c modcat -a SAVE -d 'Write the help screens stored in MODINFO.MCV back out'
