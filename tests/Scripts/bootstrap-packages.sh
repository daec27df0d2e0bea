#!/usr/bin/env bash
# Every package that scripts/bootstrap may ask for must have an install candidate: a virtual or
# misspelt name never reads as installed, so bootstrap would run apt at every start (or fail).
# Exits 77 (skipped) where apt-cache is absent or apt has no package lists yet.
# Usage: bootstrap-packages.sh <path to scripts/bootstrap>
set -euo pipefail

bootstrap="$1"
if ! command -v apt-cache >/dev/null; then
  echo "bootstrap-packages: skipped, no apt-cache here"
  exit 77
fi
if ! compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
  echo "bootstrap-packages: skipped, apt has no package lists (run apt-get update)"
  exit 77
fi

mapfile -t names < <(bash "$bootstrap" --list)
((${#names[@]} > 0)) || { echo "bootstrap-packages: bootstrap --list printed no names" >&2; exit 1; }

# apt-cache policy prints a block per known name; a virtual name shows "Candidate: (none)" and
# an unknown one prints nothing at all.
declare -A candidate=()
current=""
while IFS= read -r line; do
  if [[ "$line" =~ ^([^[:space:]]+):$ ]]; then
    current="${BASH_REMATCH[1]}"
  elif [[ -n "$current" && "$line" =~ ^[[:space:]]+Candidate:[[:space:]]+(.+)$ ]]; then
    candidate[$current]="${BASH_REMATCH[1]}"
  fi
done < <(LC_ALL=C apt-cache policy "${names[@]}" 2>/dev/null)

faults=0
for name in "${names[@]}"; do
  version="${candidate[$name]:-}"
  if [[ -z "$version" || "$version" == "(none)" ]]; then
    echo "bootstrap-packages: $name has no install candidate (virtual, misspelt or not in Debian)" >&2
    faults=$((faults + 1))
  fi
done
((faults == 0)) || exit 1
echo "bootstrap-packages: ${#names[@]} packages, each with a candidate"
