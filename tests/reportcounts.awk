# The counts of the timing report (-if) from a run's output: each row's instruction, operations
# and floating-point operations, and the summary's total; none of its times.
/^Execution timing/ { on = 1; next }
!on { next }
/^Raw timing/ { exit }
/^---/ { name = ""; next }
/^Summary:/ { name = "Summary:"; print name, $NF; next }
/^[A-Z][A-Z0-9_]*:\t/ { name = $1; next }
name != "" && match($0, /[0-9.]+ +[A-Za-z]*ops$/) { print name, substr($0, RSTART) }
