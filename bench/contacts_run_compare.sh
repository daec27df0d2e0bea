#!/usr/bin/env bash
# A cleanup run over a generated folder of 10,000 vCard files (100 merges, 50 deletions), and
# `cat` of the same card files into one file, the floor for the run's backup.
#   bench/contacts_run_compare.sh [FOLDER]
set -euo pipefail
folder=${1:-/tmp/daziru-contacts-run-bench}
here=$(cd "$(dirname "$0")/.." && pwd)
echo "load average $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
"$here/build/release/bench/contacts_run" "$folder" --cards 10000
# The folder as it was before the run, copied into one file.
"$here/build/release/bench/contacts_run" "$folder.cat" --cards 10000 --generate-only
sync
start=$(date +%s.%N)
find "$folder.cat/book" -name '*.vcf' -print0 | sort -z | xargs -0 cat > "$folder.cat/copy.vcf"
sync -f "$folder.cat/copy.vcf"
end=$(date +%s.%N)
echo "cat_s=$(echo "$end - $start" | bc)"
rm -rf "$folder" "$folder.cat"
