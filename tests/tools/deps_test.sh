#!/bin/bash
# tools/deps.sh for a user who is not root and has no sudo, with a package that looks
# missing: it names the package and the command that installs it, and ends with status
# 1, touching nothing.  Run as nobody when started by root.
set -u
deps=$1
work=$(mktemp -d /tmp/qv-deps.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/bin"
# Only what the script needs, and no sudo: a PATH of its own.
for tool in grep id; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
# The package snmpd looks missing; every other one is asked of the real dpkg-query.
cat > "$work/bin/dpkg-query" <<'QUERY'
#!/bin/sh
for word; do last=$word; done
[ "$last" = snmpd ] && exit 1
exec /usr/bin/dpkg-query "$@"
QUERY
chmod 755 "$work/bin/dpkg-query"
cp "$deps" "$work/deps.sh"
chmod 644 "$work/deps.sh"
run=()
if [ "$(id -u)" -eq 0 ]; then run=(/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups); fi
"${run[@]}" /usr/bin/env -i PATH="$work/bin" /bin/bash "$work/deps.sh" >"$work/out" 2>"$work/err"
status=$?
fail=0
check() { if ! grep -q -- "$1" "$work/err"; then echo "FAIL: standard error lacks '$1'"; fail=1; fi; }
[ "$status" -eq 1 ] || { echo "FAIL: status $status, not 1"; fail=1; }
check "missing: .*snmpd"
check "apt-get install -y .*snmpd"
if grep -q "command not found" "$work/err"; then echo "FAIL: a command was not found"; fail=1; fi
echo "status $status; standard output:"; cat "$work/out"; echo "standard error:"; cat "$work/err"
exit $fail
