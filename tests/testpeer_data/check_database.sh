#!/usr/bin/env bash
# Starts the private MariaDB of the test QJ system in a temporary folder and
# checks what the viewer relies on: its account reads the call list, the user
# and group lists and the version through loopback TCP, the rights conditions
# select the right rows, and the account cannot change anything. Stops the
# server at the end, whatever happened.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
start="$root/scripts/start-mariadb"
users_json="$root/testpeer/data/users.json"

. "$root/scripts/lib/exit_guard.bash"

# The guard stands first: killed at any moment, even by SIGKILL, the script
# leaves neither its server nor its folder.
exit_guard_start "$(printf %q "$start") --stop --dir \"\$1\" >/dev/null 2>&1"
# In TMPDIR when start-mariadb's socket path (at most 100 bytes) fits there,
# else in /tmp.
temporary=$(realpath -m -- "${TMPDIR:-/tmp}")
below=/pemtor-db.XXXXXX/mysqld.sock
[ -d "$temporary" ] && [ $((${#temporary} + ${#below})) -le 100 ] || temporary=/tmp
guarded_folder dir "$temporary" pemtor-db. || { echo "check_database.sh: the server has no folder" >&2; exit 1; }
# The ordinary end stops the server before the script's end, as its caller
# expects.
cleanup() {
  "$start" --stop --dir "$dir" {EXIT_GUARD_FD}>&- >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
# SIGINT (Ctrl-C), SIGTERM or SIGHUP ends the script by that signal, its
# server stopped and its folder gone first, whatever it runs then: after a
# program that catches SIGINT and exits normally (mariadb, mariadb-admin),
# bash would go on as if no signal had come. Further signals wait for the
# clean-up.
end_by_signal() {
  trap '' INT TERM HUP PIPE
  cleanup
  trap - EXIT "$1"
  kill -s "$1" "$BASHPID"
}
trap 'end_by_signal INT' INT
trap 'end_by_signal TERM' TERM
trap 'end_by_signal HUP' HUP

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

expect_eq() {  # name, expected, actual
  if [ "$2" = "$3" ]; then echo "ok: $1"; else fail "$1: expected '$2', got '$3'"; fi
}

# Names, passwords and ids from users.json, as shell variables.
eval "$(python3 - "$users_json" <<'PY'
import json, shlex, sys
u = json.load(open(sys.argv[1], encoding="utf-8"))
id64 = lambda i: (i["boxID"] << 32) | (i["dbID"] & 0xFFFFFFFF)
users = {x["firstName"]: id64(x["id"]) for x in u["users"]}
groups = {x["name"]: id64(x["id"]) for x in u["groups"]}
values = {
    "viewer_user": u["database"]["viewer"]["user"],
    "viewer_password": u["database"]["viewer"]["password"],
    "admin_user": u["database"]["admin"]["user"],
    "admin_password": u["database"]["admin"]["password"],
    "current_users": sum(1 for x in u["users"] if not x.get("deleted")),
    "group_count": len(u["groups"]),
    "olga": users["Olga"],
    "paul": users["Paul"],
    "support": groups["Support"],
}
for name, value in values.items():
    print("%s=%s" % (name, shlex.quote(str(value))))
PY
)"

# The server does not hold the guard's pipe: the guard would wait for it.
output=$("$start" --dir "$dir" {EXIT_GUARD_FD}>&-)
echo "$output"
port=$(sed -n 's/^port=//p' <<<"$output")
socket=$(sed -n 's/^socket=//p' <<<"$output")
[ -n "$port" ] && [ -S "$socket" ] || { echo "FAIL: start-mariadb printed no port or socket" >&2; exit 1; }

as_viewer() {
  MYSQL_PWD="$viewer_password" mariadb --no-defaults --protocol=TCP -h 127.0.0.1 -P "$port" \
    -u "$viewer_user" --default-character-set=utf8mb4 --batch --skip-column-names messagerecording "$@"
}

as_admin() {
  MYSQL_PWD="$admin_password" mariadb --no-defaults --socket="$socket" \
    -u "$admin_user" --default-character-set=utf8mb4 --batch --skip-column-names messagerecording "$@"
}

# The viewer's call statement, exactly as it builds it, with a WHERE text.
select_list="IsEmergency, IsInbound, MediaType, CallTime, ExternalPartyNo, CONCAT(FirstName, CONVERT(' ' USING latin1), LastName) AS UserName, Duration, GroupName, CRID, FileName, NodeID, User.UserID, ACDGroupID"
from='`Call` LEFT OUTER JOIN User ON (`Call`.UserID = User.UserID AND User.IsLast = 1) LEFT OUTER JOIN ACDGroup ON (`Call`.ACDGroupID = ACDGroup.GroupID AND ACDGroup.IsLast = 1)'
call_query() {  # where-text (empty: none), order-by
  local q="SELECT $select_list FROM $from"
  [ -z "$1" ] || q="$q WHERE $1"
  echo "$q ORDER BY $2"
}

expect_eq "schema version" 112 "$(as_viewer -e 'SELECT * FROM version')"

total=$(as_viewer -e 'SELECT COUNT(*) FROM `Call`')
[ "$total" -ge 40 ] && echo "ok: $total recordings" || fail "only $total recordings"

all_rows=$(as_viewer -e "$(call_query "" "CallTime DESC, Duration ASC")")
expect_eq "all rights list every call once" "$total" "$(wc -l <<<"$all_rows")"
expect_eq "thirteen result columns" 13 "$(head -n 1 <<<"$all_rows" | awk -F'\t' '{print NF}')"
expect_eq "two web chats" 2 "$(awk -F'\t' '$3 == 1' <<<"$all_rows" | wc -l)"
[ "$(awk -F'\t' '$3 == 0 && $7 >= 1800' <<<"$all_rows" | wc -l)" -ge 1 ] \
  && echo "ok: a call of 30 minutes or more" || fail "no call of 30 minutes or more"
[ "$(awk -F'\t' '$1 == 1' <<<"$all_rows" | wc -l)" -ge 1 ] \
  && echo "ok: emergency calls present" || fail "no emergency call"
expect_eq "renamed user shows its current name only" 0 "$(grep -c 'Oldman' <<<"$all_rows" || true)"
expect_eq "UTF-8 user name" 1 "$(as_viewer -e "SELECT COUNT(*) FROM User WHERE IsLast = 1 AND CONCAT(FirstName, CONVERT(' ' USING latin1), LastName) = 'Zoë Zimmer'")"

# Own calls in one group (level 1), no emergency right: only that user's calls there.
own_rows=$(as_viewer -e "$(call_query "((ACDGroupID = $support AND \`Call\`.UserID = $olga)) AND IsEmergency != 1" "CallTime DESC")")
[ -n "$own_rows" ] && echo "ok: own group calls listed" || fail "no own group call"
expect_eq "own calls belong to the user and the group" "" \
  "$(awk -F'\t' -v u="$olga" -v g="$support" '$12 != u || $13 != g || $1 != 0' <<<"$own_rows")"

# Personal right only, chats hidden, from 30 March 2024 00:00 local time one hour ahead of UTC.
personal_rows=$(as_viewer -e "$(call_query "(((ACDGroupID = 4294967295)) AND IsEmergency != 1) AND ((MediaType != 1) AND (CallTime >= 20240329230000))" "CallTime ASC")")
[ -n "$personal_rows" ] && echo "ok: personal calls listed" || fail "no personal call"
expect_eq "personal calls: no group, no emergency, no chat, in the date range" "" \
  "$(awk -F'\t' '$13 != 4294967295 || $1 != 0 || $3 != 0 || $4 < "2024-03-29 23:00:00"' <<<"$personal_rows")"
grep -q "$paul" <<<"$personal_rows" && echo "ok: Paul has personal calls" || fail "Paul has no personal call"

expect_eq "no rights list nothing" "" "$(as_viewer -e "$(call_query "FALSE" "CallTime DESC")")"
[ "$(as_viewer -e 'SELECT COUNT(*) FROM `Call` WHERE UserID IS NULL')" -ge 1 ] \
  && echo "ok: calls without a user" || fail "no call without a user"
[ "$(as_viewer -e "SELECT COUNT(*) FROM $from WHERE User.UserID IS NULL AND \`Call\`.UserID IS NOT NULL")" -ge 1 ] \
  && echo "ok: calls of a deleted user" || fail "no call of a deleted user"

users=$(as_viewer -e "SELECT UserID, CONCAT(FirstName, CONVERT(' ' USING latin1), LastName) AS __name__ FROM User WHERE IsLast = 1 ORDER BY __name__")
expect_eq "user list holds current users only" "$current_users" "$(wc -l <<<"$users")"
expect_eq "user list sorted by name" "$(cut -f2 <<<"$users" | LC_ALL=C sort)" "$(cut -f2 <<<"$users")"
groups=$(as_viewer -e "SELECT GroupID, GroupName AS __name__ FROM ACDGroup WHERE (IsLast = 1) AND ((GroupID = $support)) ORDER BY __name__")
expect_eq "group list of one right" "$support	Support" "$groups"
expect_eq "every current group" "$group_count" "$(as_viewer -e 'SELECT COUNT(*) FROM ACDGroup WHERE IsLast = 1')"

# The viewer's account may read and nothing else.
refused() {  # name, statement
  local out
  if out=$(as_viewer -e "$2" 2>&1); then
    fail "$1 was allowed"
  elif grep -q "denied" <<<"$out"; then
    echo "ok: $1 refused"
  else
    fail "$1 failed for another reason: $out"
  fi
}
refused "INSERT" "INSERT INTO \`Call\` (CRID, NodeID, CallTime, FileName) VALUES (1, 1, NOW(), 'x')"
refused "DELETE" "DELETE FROM \`Call\`"
refused "UPDATE" "UPDATE User SET FirstName = 'X'"
refused "DROP" "DROP TABLE version"
refused "reading another database" "SELECT COUNT(*) FROM mysql.global_priv"
expect_eq "data unchanged" "$total" "$(as_viewer -e 'SELECT COUNT(*) FROM `Call`')"

# The test peer's account deletes recordings.
crid=$(head -n 1 <<<"$all_rows" | cut -f9)
expect_eq "admin deletes a recording" "$((total - 1))" \
  "$(as_admin -e "DELETE FROM \`Call\` WHERE CRID = $crid; SELECT COUNT(*) FROM \`Call\`")"

# A second start finds the running server and keeps its data and port.
again=$("$start" --dir "$dir" {EXIT_GUARD_FD}>&-)
grep -q "already running" <<<"$again" && echo "ok: second start reuses the server" || fail "second start: $again"
expect_eq "second start keeps the port" "port=$port" "$(grep '^port=' <<<"$again")"
expect_eq "second start keeps the data" "$((total - 1))" "$(as_viewer -e 'SELECT COUNT(*) FROM `Call`')"

pid=$(cat "$dir/mysqld.pid")
"$start" --stop --dir "$dir" {EXIT_GUARD_FD}>&-
if kill -0 "$pid" 2>/dev/null; then fail "server $pid still running after --stop"; else echo "ok: stopped"; fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all database checks passed"
