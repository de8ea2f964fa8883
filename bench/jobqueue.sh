# Sourced by the counting scripts: "queue COMMAND..." runs it in the background, at most one a
# core at once; a plain "wait" after the last waits for the rest. A command that fails stops
# nothing: its caller sees the count it did not leave.
jobs=0
queue() {
  "$@" &
  jobs=$((jobs + 1))
  if [ "$jobs" -ge "$(nproc)" ]; then wait -n || true; jobs=$((jobs - 1)); fi
}
