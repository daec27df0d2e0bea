# Shared by the *_compare.sh scripts (sourced, not run): times two commands the same way so a
# ratio between them means something on a busy machine. Each side is one whole process, pinned to
# the same CPUs with taskset; after one warm-up run of each, the two take turns (A B A B ...) for
# the given number of pairs, and the median of the per-pair ratios A/B is reported beside each
# side's median wall time. The machine's load average is printed with every table.
#
#   source bench/compare_pairs.sh
#   ours=(prog args...); theirs=(tool args...)
#   compare_pairs "label" CPUS PAIRS ours theirs [PREPARE]
#
# CPUS is a taskset list ("3" or "4-7"); PREPARE, when given, is a command run before every timed
# run (outside the timing), for example one that drops or warms the file cache. Prints one row:
# label, median A, median B, median ratio, smallest and largest ratio.

# Seconds one command takes, the whole process, pinned to CPUS.
pair_time() {
  local cpus="$1"
  shift
  local start=$EPOCHREALTIME
  taskset -c "$cpus" "$@" >/dev/null 2>&1 || true
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}

pair_median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

pair_load() { printf 'load average %s (%s cores)\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)"; }

pair_header() { printf '%-34s %9s %9s %8s %15s\n' work ours theirs ratio "ratio range"; }

compare_pairs() {
  local label="$1" cpus="$2" pairs="$3"
  local -n first="$4"
  local -n second="$5"
  local prepare="${6:-}"
  ((pairs >= 1)) || pairs=7
  [[ -z "$prepare" ]] || $prepare
  pair_time "$cpus" "${first[@]}" >/dev/null
  [[ -z "$prepare" ]] || $prepare
  pair_time "$cpus" "${second[@]}" >/dev/null
  local -a a=() b=() r=()
  local i ta tb
  for ((i = 0; i < pairs; i++)); do
    [[ -z "$prepare" ]] || $prepare
    ta=$(pair_time "$cpus" "${first[@]}")
    [[ -z "$prepare" ]] || $prepare
    tb=$(pair_time "$cpus" "${second[@]}")
    a+=("$ta")
    b+=("$tb")
    r+=("$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.4f", x / y }')")
  done
  local low high
  low=$(printf '%s\n' "${r[@]}" | sort -g | head -n 1)
  high=$(printf '%s\n' "${r[@]}" | sort -g | tail -n 1)
  printf '%-34s %9s %9s %8.2f %7.2f-%-7.2f\n' "$label" "$(pair_median "${a[@]}")" "$(pair_median "${b[@]}")" \
    "$(pair_median "${r[@]}")" "$low" "$high"
}
