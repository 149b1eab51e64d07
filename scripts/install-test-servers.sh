#!/usr/bin/env bash
# Installs the servers that the network tests start on loopback, into
# .test-servers/ at the top of the work tree (not tracked by git):
#   kinesalite — an in-memory implementation of the record-stream service's
#                HTTP API, run with node.
# Safe to run repeatedly: npm skips what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v node >/dev/null 2>&1; then
  echo "install-test-servers: node is missing; run scripts/install-deps.sh first" >&2
  exit 1
fi
# Debian's nodejs comes without npm, other builds of nodejs bundle it and
# conflict with Debian's npm package: ask for the package only when the
# command is missing.
if ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends npm
fi

target=.test-servers
mkdir -p "$target"
# The versions the tests were written against.
cat > "$target/package.json" <<'EOF'
{
  "name": "vellora-test-servers",
  "private": true,
  "description": "Servers the Vellora network tests run on loopback",
  "dependencies": {
    "kinesalite": "3.3.3"
  }
}
EOF

if [ -f "$target/node_modules/kinesalite/cli.js" ] \
   && node -e 'process.exit(require("./'"$target"'/node_modules/kinesalite/package.json").version === "3.3.3" ? 0 : 1)'; then
  exit 0
fi
npm install --prefix "$target" --no-audit --no-fund --loglevel=error
test -f "$target/node_modules/kinesalite/cli.js"
