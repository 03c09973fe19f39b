#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# fuzz/run.sh SECONDS [TARGET...]: builds the fuzz targets with clang in
# build-fuzz and runs each one for SECONDS from its checked-in corpus (which
# holds every crash found so far as a regression case), as many at once as
# there are cores. New inputs go to
# build-fuzz/corpus/<target>, crashes to build-fuzz/artifacts/<target>/.
# Fails when a target crashes, leaks, times out or runs out of memory.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: fuzz/run.sh SECONDS [TARGET...]}"
shift
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    targets=(fuzz_fli_file fuzz_flic_file fuzz_decode_frame fuzz_voc_stream fuzz_image_input fuzz_fli_info fuzz_capi)
fi
build=build-fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DTRELK_FUZZ=ON -DTRELK_TESTS=OFF -DTRELK_BENCH=OFF \
    -DTRELK_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# One target on each core at a time; each one is a single process.
run_target() {
    local target="$1"
    local work="$build/corpus/$target" artifacts="$build/artifacts/$target/" log="$build/logs/$target.log"
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    local seeds=("fuzz/corpus/$target")
    # The FLI parsers also start from the peer library's hostile files.
    case "$target" in fuzz_fli_file | fuzz_flic_file | fuzz_fli_info | fuzz_capi) seeds+=(tests/data/peer-fli) ;; esac
    local status=0
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "${seeds[@]}" >"$log" 2>&1 || status=$?
    local runs cov
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)"
    if [ "$status" -ne 0 ]; then
        echo "$target: FAILED (exit $status) after ${runs:-?} runs; see $log"
        grep -m3 -E 'ERROR|runtime error|SUMMARY' "$log" || true
        return 1
    fi
    echo "$target: ok, ${runs:-?} runs in ${seconds} s, ${cov:-cov: ?}"
}

failed=0
running=()
for target in "${targets[@]}"; do
    if [ "${#running[@]}" -ge "$(nproc)" ]; then
        wait "${running[0]}" || failed=1
        running=("${running[@]:1}")
    fi
    run_target "$target" &
    running+=($!)
done
for pid in "${running[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
