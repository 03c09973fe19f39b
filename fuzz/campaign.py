#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Hostile-input campaign: mutated FLI, VOC, PNG and GIF files through every
flitool command, through trelk and through libtrelk's public API (the
build's tests/capi_hostile), on a sanitizer build, for a given time.

    fuzz/campaign.py BUILD_DIR SECONDS [--jobs N] [--seed S]

Seeds are the peer library's damaged FLI files in tests/data/peer-fli and the
bundled demo (its FLI, its VOC, a PNG frame and a GIF made from it). trelk
plays the mutated FLI files with a header-only voice, so that each run ends
at once; flitool play shows them beside a short voice. Video export takes
mutated animations, and the demo with a mutated voice, bounded by
--max-frames and --max-seconds. A mutated voice may rightly play for ever, so
flitool play with one is stopped (SIGTERM, as a user's Ctrl-C or logout) after
PLAY_SECONDS and judged by how it ends (trelk's hostile voices are in tests/).
Each run is one command on one mutated file, under a time limit; a run fails
when it is killed by a signal, runs out of time, exits with a status the
command never uses, or prints a sanitizer report. Failing inputs are kept in
BUILD_DIR/campaign-failures/. Prints the counts, per command and in all, and
exits 1 when any run failed.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

RUN_SECONDS = 20
# Commands that may rightly run until stopped: after this long they are sent
# SIGTERM, and given up to GRACE_SECONDS more to end.
PLAY_SECONDS = 3
GRACE_SECONDS = 10
UNTIL_STOPPED = {"play voice"}
# A short bound on every video export: a mutated header may ask for hours
# of pictures of 4096 x 4096.
VIDEO_BOUNDS = ["--native", "--max-frames", "20", "--max-seconds", "5"]
# Status codes the programs give: success, failure, usage; and a command
# stopped by SIGTERM ends with the status the shell gives a program the
# signal ended (128 + 15), as flitool play does.
KNOWN_STATUS = {0, 1, 2}
STOPPED_STATUS = 128 + signal.SIGTERM
REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "SUMMARY: UndefinedBehaviorSanitizer")


def mutate(data: bytes, rng: random.Random) -> bytes:
    """One to eight edits of the kinds that break parsers: flipped bits,
    bytes set to edge values, cuts, repeated or removed spans, and 16- or
    32-bit fields set to extremes."""
    out = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        if not out:
            out += bytes(rng.randrange(256) for _ in range(rng.randint(1, 64)))
            continue
        kind = rng.randrange(7)
        at = rng.randrange(len(out))
        if kind == 0:
            out[at] ^= 1 << rng.randrange(8)
        elif kind == 1:
            out[at] = rng.choice((0, 1, 0x7F, 0x80, 0xFE, 0xFF))
        elif kind == 2:
            del out[rng.randrange(len(out)):]
        elif kind == 3:
            end = min(len(out), at + rng.randint(1, 512))
            out[at:at] = out[at:end] * rng.randint(1, 4)
        elif kind == 4:
            del out[at:at + rng.randint(1, 256)]
        elif kind == 5 and at + 2 <= len(out):
            out[at:at + 2] = rng.choice((b"\x00\x00", b"\xff\xff", b"\xff\x7f", b"\x00\x80"))
        elif at + 4 <= len(out):
            out[at:at + 4] = rng.choice((b"\x00\x00\x00\x00", b"\xff\xff\xff\xff", b"\xff\xff\xff\x7f"))
    return bytes(out)


class Campaign:
    def __init__(self, build: str, work: str):
        self.flitool = os.path.join(build, "tools", "flitool")
        self.trelk = os.path.join(build, "player", "trelk")
        self.api = os.path.join(build, "tests", "capi_hostile")
        self.work = work
        self.failures = os.path.join(build, "campaign-failures")
        self.lock = threading.Lock()
        self.counts = {}
        self.failed = []

    def commands(self, kind: str, path: str, out: str):
        """Every command that reads a file of this kind, writing under `out`."""
        f = self.flitool
        if kind == "fli":
            return {
                "info": [f, "info", path],
                "info --json": [f, "info", "--json", path],
                "dump": [f, "dump", path],
                "export gif": [f, "export", path, out + ".gif"],
                "export folder": [f, "export", path, out + "_frames", "--max-frames", "50"],
                "export sheet": [f, "export", path, "--sheet", out + ".png"],
                "export video": [f, "export", path, out + ".mp4"] + VIDEO_BOUNDS,
                "play": [f, "play", "--window", path, os.path.join(self.work, "short.voc")],
                "trelk": [self.trelk, path, os.path.join(self.work, "header_only.voc")],
                "api": [self.api, path],
            }
        if kind == "voc":
            demo = os.path.join(self.work, "demo", "demo.fli")
            return {
                "voc": [f, "voc", path],
                "voc --json": [f, "voc", "--json", path],
                "voc wav": [f, "voc", path, out + ".wav", "--max-seconds", "30"],
                "export voice": [f, "export", demo, "--voice", path, out + ".mkv"] + VIDEO_BOUNDS,
                "play voice": [f, "play", "--window", demo, path],
                "api voice": [self.api, path],
            }
        # png or gif
        return {
            "make": [f, "make", out + ".fli", path],
            "make --fit": [f, "make", "--fit", out + ".fli", path],
        }

    def record(self, name: str, outcome: str, args, mutated: str, detail: str):
        with self.lock:
            tally = self.counts.setdefault(name, {"runs": 0, "failed": 0, "timeouts": 0})
            tally["runs"] += 1
            if outcome == "ok":
                return
            tally["failed" if outcome == "failed" else "timeouts"] += 1
            os.makedirs(self.failures, exist_ok=True)
            kept = os.path.join(self.failures, "%s_%d_%s" % (name.replace(" ", "_"), len(self.failed), os.path.basename(mutated)))
            shutil.copyfile(mutated, kept)
            self.failed.append("%s: %s (%s) -> %s" % (name, outcome, detail, kept))

    def run_one(self, index: int, seed_kind: str, seed: bytes, rng_seed: int):
        rng = random.Random(rng_seed)
        case = os.path.join(self.work, "case%d" % index)
        os.makedirs(case)
        try:
            path = os.path.join(case, "input." + seed_kind)
            with open(path, "wb") as file:
                file.write(mutate(seed, rng))
            commands = self.commands(seed_kind, path, os.path.join(case, "out"))
            name = rng.choice(sorted(commands))
            args = commands[name]
            env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", TRELK_DISPLAY="headless",
                       ASAN_OPTIONS="detect_leaks=1:abort_on_error=0", UBSAN_OPTIONS="print_stacktrace=1")
            status, err = run_command(args, env, case, name in UNTIL_STOPPED)
            if status is None:
                self.record(name, "timeout", args, path, "more than %d s" % RUN_SECONDS)
                return
            report = next((line for line in err.splitlines() if any(r in line for r in REPORTS)), None)
            known = KNOWN_STATUS | ({STOPPED_STATUS} if name in UNTIL_STOPPED else set())
            if status < 0 or status not in known or report:
                self.record(name, "failed", args, path, report or "exit %d" % status)
            else:
                self.record(name, "ok", args, path, "")
        finally:
            shutil.rmtree(case, ignore_errors=True)


def run_command(args, env, cwd, until_stopped: bool):
    """Runs one command; its exit status (negative for a signal) and standard
    error, or None for the status when it did not end in time. A command that
    may run until stopped gets SIGTERM after PLAY_SECONDS instead."""
    process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=env, cwd=cwd)
    try:
        _, err = process.communicate(timeout=PLAY_SECONDS if until_stopped else RUN_SECONDS)
    except subprocess.TimeoutExpired:
        if until_stopped:
            process.terminate()
            try:
                _, err = process.communicate(timeout=GRACE_SECONDS)
                return process.returncode, err.decode("utf-8", "replace")
            except subprocess.TimeoutExpired:
                pass
        process.kill()
        process.communicate()
        return None, ""
    return process.returncode, err.decode("utf-8", "replace")


def short_voice(voc: bytes) -> bytes:
    """A voice of a quarter second at 8 kHz behind the header of `voc`:
    long enough for a few frames, short enough that play ends by itself."""
    sound = bytes(128 + (i % 32) for i in range(2000))
    length = 2 + len(sound)
    block = bytes((1, length & 0xFF, (length >> 8) & 0xFF, length >> 16, 256 - 125, 0)) + sound
    return voc[:26] + block + b"\x00"


def make_seeds(campaign: Campaign, source: str):
    """The seed files by kind: peer FLI files, and the demo and its frames."""
    f = campaign.flitool
    demo = os.path.join(campaign.work, "demo")
    subprocess.run([f, "demo", demo], check=True, stdout=subprocess.DEVNULL)
    frames = os.path.join(campaign.work, "frames")
    subprocess.run([f, "export", os.path.join(demo, "demo.fli"), frames, "--max-frames", "2"], check=True)
    gif = os.path.join(campaign.work, "demo.gif")
    subprocess.run([f, "export", os.path.join(demo, "demo.fli"), gif], check=True)
    with open(os.path.join(demo, "demo.voc"), "rb") as file:
        voc = file.read()
    with open(os.path.join(campaign.work, "header_only.voc"), "wb") as file:
        file.write(voc[:26])
    with open(os.path.join(campaign.work, "short.voc"), "wb") as file:
        file.write(short_voice(voc))
    seeds = []

    def add(kind, path):
        with open(path, "rb") as file:
            seeds.append((kind, file.read()))

    peer = os.path.join(source, "tests", "data", "peer-fli")
    for name in sorted(os.listdir(peer)):
        if name.lower().endswith((".fli", ".flc")):
            add("fli", os.path.join(peer, name))
    add("fli", os.path.join(demo, "demo.fli"))
    add("voc", os.path.join(demo, "demo.voc"))
    add("png", os.path.join(frames, "frame_0001.png"))
    add("gif", gif)
    return seeds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("seconds", type=float)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    options = parser.parse_args()
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    work = tempfile.mkdtemp(prefix="trelk-campaign-")
    try:
        campaign = Campaign(os.path.abspath(options.build), work)
        seeds = make_seeds(campaign, source)
        # The demo's VOC and the images are one seed each among many FLI
        # files: each kind gets an equal share of the runs.
        by_kind = {}
        for kind, data in seeds:
            by_kind.setdefault(kind, []).append(data)
        rng = random.Random(options.seed)
        deadline = time.monotonic() + options.seconds
        index = 0
        with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
            pending = set()
            while time.monotonic() < deadline:
                while len(pending) < 2 * options.jobs:
                    kind = rng.choice(sorted(by_kind))
                    pending.add(pool.submit(campaign.run_one, index, kind, rng.choice(by_kind[kind]),
                                            rng.getrandbits(64)))
                    index += 1
                done, pending = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
                for future in done:
                    future.result()
            concurrent.futures.wait(pending)
        total = {"runs": 0, "failed": 0, "timeouts": 0}
        print("hostile-input campaign, seed %d, %.0f s:" % (options.seed, options.seconds))
        for name in sorted(campaign.counts):
            tally = campaign.counts[name]
            for key in total:
                total[key] += tally[key]
            print("  %-14s %6d runs, %d failed, %d timed out" % (name, tally["runs"], tally["failed"], tally["timeouts"]))
        print("  %-14s %6d runs, %d failed, %d timed out" % ("all", total["runs"], total["failed"], total["timeouts"]))
        for line in campaign.failed:
            print("  " + line)
        return 1 if campaign.failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
