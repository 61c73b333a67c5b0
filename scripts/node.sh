# Sourced by the scripts that run the page's tools: puts a Node that those tools accept first on
# PATH. The page's build and test tools (vite, vitest, jsdom) need Node 20.19 or later in the 20
# line, 22.13 or later in the 22 line, or 24 and later; Debian 12's own nodejs is 18. When the
# Node on PATH is not one of those, the one kept in the project is used: node-linux-<cpu> from the
# npm registry, with npm beside it, in .cache/node (scripts/setup.sh fetches it there).

MORVALE_NODE_VERSION=22.24.0
MORVALE_NPM_VERSION=10.9.4
MORVALE_NODE_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.cache/node"

# Whether the node first on PATH is one the page's tools accept.
page_node_accepted() {
  command -v node >/dev/null || return 1
  node -e '
    const [major, minor] = process.versions.node.split(".").map(Number);
    const ok = (major === 20 && minor >= 19) || (major === 22 && minor >= 13) || major >= 24;
    process.exit(ok ? 0 : 1);' 2>/dev/null
}

# Whether the kept Node is there in the version this script names.
kept_node_ready() {
  [[ -x $MORVALE_NODE_DIR/node_modules/.bin/node && -x $MORVALE_NODE_DIR/node_modules/.bin/npm ]] &&
    [[ $("$MORVALE_NODE_DIR/node_modules/.bin/node" --version 2>/dev/null) == "v$MORVALE_NODE_VERSION" ]]
}

# Fetches the kept Node and npm with the npm that is on PATH (Debian's will do).
fetch_kept_node() {
  local cpu
  case "$(uname -m)" in
    x86_64) cpu=x64 ;;
    aarch64) cpu=arm64 ;;
    *) echo "no Node for $(uname -m) in the npm registry: install Node $MORVALE_NODE_VERSION yourself" >&2; return 1 ;;
  esac
  rm -rf "$MORVALE_NODE_DIR"
  mkdir -p "$MORVALE_NODE_DIR"
  echo '{"private": true}' >"$MORVALE_NODE_DIR/package.json"
  (cd "$MORVALE_NODE_DIR" && npm install --no-audit --no-fund --no-save --loglevel=error \
    "node-linux-$cpu@$MORVALE_NODE_VERSION" "npm@$MORVALE_NPM_VERSION")
}

# Puts an accepted Node first on PATH; with --fetch, fetches the kept one when it is needed and
# missing. Fails with a message when there is none.
use_page_node() {
  page_node_accepted && return 0
  if ! kept_node_ready && [[ ${1:-} == --fetch ]]; then fetch_kept_node || return 1; fi
  if kept_node_ready; then
    export PATH="$MORVALE_NODE_DIR/node_modules/.bin:$PATH"
    return 0
  fi
  echo "the page's tools need Node 20.19+, 22.13+ or 24+ (found $(node --version 2>/dev/null || echo none)): run scripts/setup.sh" >&2
  return 1
}
