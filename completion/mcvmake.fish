# fish completion for mcvmake

complete -c mcvmake -s o -l output -r -F -d 'The compiled file to write'
complete -c mcvmake -l help -d 'Show the help'
complete -c mcvmake -l version -d 'Show the version'
