#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages that are missing,
# and the npm packages of every Node project in the tree. A warm machine does nothing.
# With --native, only what the native build and its ctest suite use: the
# Debian packages, the web interface's packages (the program embeds its build)
# and the WebDriver test's; the sanitizer and fuzz trees need no more.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
npm_projects=(web emulator tests/e2e tests/webdriver)
case "${1:-}" in
  --native) npm_projects=(web tests/webdriver) ;;
  "") ;;
  *) echo "usage: $0 [--native]" >&2; exit 2 ;;
esac

# One dpkg-query for the whole list: one per package takes seconds.
wanted=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  wanted+=("$pkg")
done < "$root/scripts/debian-packages.txt"
declare -A installed=()
while IFS=' ' read -r pkg status; do
  [[ "$status" == 'install ok installed' ]] && installed[$pkg]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do [[ -n "${installed[$pkg]:-}" ]] || missing+=("$pkg"); done

# Node and npm come with the machine on some images; only ask apt for them when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=(); [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm projects: reinstall only when the lock file is newer than the installed
# tree. A project whose lock names no package has nothing to install, and npm
# leaves no tree to compare with.
for dir in "${npm_projects[@]}"; do
  [[ -f "$root/$dir/package-lock.json" ]] || continue
  grep -q '"node_modules/' "$root/$dir/package-lock.json" || continue
  stamp="$root/$dir/node_modules/.package-lock.json"
  if [[ ! -f "$stamp" || "$root/$dir/package-lock.json" -nt "$stamp" ]]; then
    echo "Installing npm packages in $dir"
    (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
