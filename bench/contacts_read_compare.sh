#!/usr/bin/env bash
# Reads one generated folder of 10,000 vCard files with our store and with khard.
#   bench/contacts_read_compare.sh [FOLDER]
set -euo pipefail
folder=${1:-/tmp/daziru-contacts-bench}
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/build/release/bench/contacts_read" "$folder" --cards 10000
config=$(mktemp)
printf '[addressbooks]\n[[bench]]\npath = %s\n[general]\ndefault_action = list\n[vcard]\nskip_unparsable = yes\n' "$folder" > "$config"
start=$(date +%s.%N)
khard -c "$config" list --parsable > /dev/null
end=$(date +%s.%N)
echo "khard_list_s=$(echo "$end - $start" | bc)"
rm -f "$config"
