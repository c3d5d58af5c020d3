# fish completion for mcvmake

complete -c mcvmake -s o -l output -r -F -d 'The compiled file to write'
complete -c mcvmake -s C -l directory -x -a '(__fish_complete_directories)' -d 'Work in DIR'
complete -c mcvmake -s h -l help -d 'Show the help'
complete -c mcvmake -s V -l version -d 'Show the version'
