# Sourced by scripts/demo (and its test); runs nothing by itself.
#
# demo_arguments RESULT OWN... -- USER...
# Sets the array named RESULT to the arguments that the demo gives pemtor:
# the user's, in their order, then each of the demo's own whose name (the
# text before the first "=") no argument of the user's has. pemtor takes the
# first argument of a name, so the user's always win; the demo fills in only
# what the user left out.
demo_arguments() {
    local -n demo_arguments_result=$1
    shift
    local -a own=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        own+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    demo_arguments_result=("$@")
    local argument given
    for argument in "${own[@]}"; do
        for given in "$@"; do
            [ "${given%%=*}" = "${argument%%=*}" ] && continue 2
        done
        demo_arguments_result+=("$argument")
    done
}
