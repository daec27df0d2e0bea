# Shared by the *_compare.sh scripts (sourced, not run): times two commands the same way so a
# ratio between them means something on a busy machine. Each side is one whole process, pinned to
# the same CPUs with taskset; after one warm-up run of each, the two take turns for the given
# number of pairs, the order swapped every pair (A B, B A, A B, ...) so neither side always runs
# on caches the other warmed. Each run is measured as a whole process: wall time, processor time
# (user + system, from wait4) and peak resident memory. The medians of each side and of the
# per-pair ratios A/B are reported; the machine's load average is printed with every table.
#
#   source bench/compare_pairs.sh
#   ours=(prog args...); theirs=(tool args...)
#   compare_pairs "label" CPUS PAIRS ours theirs [PREPARE]
#
# CPUS is a taskset list ("3" or "4-7"); PREPARE, when given, is a command run before every timed
# run (outside the timing), for example one that drops or warms the file cache. Prints one row:
# label, median wall A and B, median wall ratio with its range, median CPU A and B with the median
# CPU ratio, median peak MiB A and B.

# One run of a command, the whole process pinned to CPUS: "wall cpu peak_kib" (seconds, seconds,
# KiB), measured by bench/run_measured (a tiny launcher, so its own size stays out of the child's
# peak memory); the release build's, or $pair_runner. With $pair_busy_after set (milliseconds),
# a busy task comes that long into each run to the processor the run's busiest thread is on.
pair_run() {
  local runner="${pair_runner:-${bin:-$repo/build/release/bench}/run_measured}"
  [[ -x "$runner" ]] || { echo "missing $runner: build the release preset's bench targets" >&2; return 1; }
  "$runner" ${pair_busy_after:+--busy-after "$pair_busy_after"} "$@" || true
}

# Seconds one command takes, the whole process, pinned to CPUS (wall time only).
pair_time() {
  local run
  run="$(pair_run "$@")"
  echo "${run%% *}"
}

pair_median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

pair_load() { printf 'load average %s (%s cores)\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)"; }

pair_header() {
  printf '%-34s %9s %9s %8s %15s | %9s %9s %8s | %8s %8s\n' work "ours s" "theirs s" ratio "ratio range" \
    "ours CPU" "th. CPU" "CPU rat." "ours MiB" "th. MiB"
}

pair_ratio() { awk -v x="$1" -v y="$2" 'BEGIN { if (y > 0) printf "%.4f", x / y; else printf "0" }'; }

compare_pairs() {
  local label="$1" cpus="$2" pairs="$3"
  local -n first="$4"
  local -n second="$5"
  local prepare="${6:-}"
  ((pairs >= 1)) || pairs=7
  [[ -z "$prepare" ]] || $prepare
  pair_run "$cpus" "${first[@]}" >/dev/null
  [[ -z "$prepare" ]] || $prepare
  pair_run "$cpus" "${second[@]}" >/dev/null
  local -a aw=() bw=() ac=() bc=() am=() bm=() r=() rc=()
  local i wa ca ma wb cb mb
  for ((i = 0; i < pairs; i++)); do
    if ((i % 2 == 0)); then
      [[ -z "$prepare" ]] || $prepare
      read -r wa ca ma < <(pair_run "$cpus" "${first[@]}")
      [[ -z "$prepare" ]] || $prepare
      read -r wb cb mb < <(pair_run "$cpus" "${second[@]}")
    else
      [[ -z "$prepare" ]] || $prepare
      read -r wb cb mb < <(pair_run "$cpus" "${second[@]}")
      [[ -z "$prepare" ]] || $prepare
      read -r wa ca ma < <(pair_run "$cpus" "${first[@]}")
    fi
    aw+=("$wa") bw+=("$wb") ac+=("$ca") bc+=("$cb") am+=("$ma") bm+=("$mb")
    r+=("$(pair_ratio "$wa" "$wb")")
    rc+=("$(pair_ratio "$ca" "$cb")")
  done
  local low high
  low=$(printf '%s\n' "${r[@]}" | sort -g | head -n 1)
  high=$(printf '%s\n' "${r[@]}" | sort -g | tail -n 1)
  printf '%-34s %9s %9s %8.2f %7.2f-%-7.2f | %9s %9s %8.2f | %8.1f %8.1f\n' "$label" "$(pair_median "${aw[@]}")" \
    "$(pair_median "${bw[@]}")" "$(pair_median "${r[@]}")" "$low" "$high" "$(pair_median "${ac[@]}")" \
    "$(pair_median "${bc[@]}")" "$(pair_median "${rc[@]}")" "$(awk -v k="$(pair_median "${am[@]}")" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$(pair_median "${bm[@]}")" 'BEGIN { print k / 1024 }')"
}
