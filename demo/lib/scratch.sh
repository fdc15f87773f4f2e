# Sourced by the client's demo parts and the Windows end-to-end test: a scratch folder $work,
# removed at exit together with the client ($client, when one was started) and its console (fd 3).
work=$(mktemp -d)
client=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [[ -n "$client" ]] && kill "$client" 2>/dev/null && wait "$client" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
