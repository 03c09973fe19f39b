// SPDX-License-Identifier: MIT
// Speed of the web page beside the native build, on the demo (or FILE.fli):
// records decoded per second by the WebAssembly library (bench.html) and by
// the same library interface natively (bench/page_decode_native), through
// the reader and through the decoders alone, in RUNS runs each; and how long
// the page takes from a file's bytes being read to its first frame drawn,
// to the next display frame (which shows it) and to the facts panel's survey
// ended, over OPENS opens through the file picker: medians and ranges, with
// the load average. With the demo, also how much faster than real time the
// page readies its voice to play.
// usage: node tests/web/bench.mjs [FILE.fli]   (after tests/web/run.sh has built both)
import {spawnSync} from 'node:child_process';
import {copyFileSync} from 'node:fs';
import {loadavg} from 'node:os';
import path from 'node:path';

import {BIN_DIR, flitool, launch, open_page, serve, temp_dir} from './harness.mjs';

const OPENS = 20;
const RUNS = 3;
const DECODE_RATIO_GOAL = 0.6;

const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');

function spread(values, digits = 1) {
    const sorted = [...values].sort((a, b) => a - b);
    const median = sorted[sorted.length >> 1];
    return `median ${median.toFixed(digits)}, range ${sorted[0].toFixed(digits)}-${sorted.at(-1).toFixed(digits)}`;
}

const files = temp_dir('bench');
const server = await serve(files.dir);
const browser = await launch();
try {
    // The file is served from the benchmark's own folder.
    let fli = path.join(files.dir, 'demo.fli');
    if (process.argv[2] === undefined) {
        flitool('demo', files.dir);
    } else {
        fli = path.join(files.dir, path.basename(process.argv[2]));
        copyFileSync(process.argv[2], fli);
    }
    const name = path.basename(fli);
    console.log(`file: ${name}; load average at the start ${load()}`);

    const page = browser.context.pages()[0] ?? await browser.context.newPage();
    const voice = process.argv[2] === undefined ? '&voc=demo.voc' : '';
    const runs = [];
    for (let run = 0; run < RUNS; ++run) {
        const native_run = spawnSync(path.join(BIN_DIR, 'bench/page_decode_native'), [fli], {encoding: 'utf8'});
        if (native_run.status !== 0) throw new Error(`page_decode_native: ${native_run.stderr}`);
        await page.goto(`${server.origin}/bench.html?fli=${encodeURIComponent(name)}${voice}`);
        await page.waitForFunction(() => document.body.dataset.done, null, {timeout: 60000});
        const wasm = JSON.parse(await page.textContent('#results'));
        runs.push({native: JSON.parse(native_run.stdout), wasm});
    }
    for (const [way, what] of [['reader', 'through the reader, as the player reads'], ['decoders', 'decoders alone']]) {
        console.log(`${what}, records a second in ${RUNS} runs:`);
        const ratios = runs.map(({native, wasm}) => wasm[way].records_per_second / native[way].records_per_second);
        console.log(`  native:      ${runs.map(({native}) => native[way].records_per_second.toFixed(0)).join(', ')}`);
        console.log(`  WebAssembly: ${runs.map(({wasm}) => wasm[way].records_per_second.toFixed(0)).join(', ')}`);
        console.log(`  WebAssembly / native: ${ratios.map((r) => r.toFixed(2)).join(', ')} (goal at least ${DECODE_RATIO_GOAL} in every run)`);
    }
    if (runs[0].wasm.voice !== undefined) {
        console.log(`voice decoded, resampled to 48 kHz and buffered: ${runs[0].wasm.voice.times_real_time.toFixed(0)} x real time`);
    }

    const {page: player} = await open_page(browser, server.origin);
    for (let i = 0; i < OPENS; ++i) {
        await player.setInputFiles('#picker', fli);
        await player.waitForFunction((n) => trelk_page.state.timings.length === n &&
            trelk_page.state.timings[n - 1].shown_ms !== null &&
            trelk_page.state.timings[n - 1].surveyed_ms !== null, i + 1, {timeout: 60000});
        await player.keyboard.press('Escape');
    }
    const timings = await player.evaluate(() => trelk_page.state.timings);
    const of = (key) => timings.map((t) => t[key]);
    console.log(`over ${OPENS} opens, ms from the file read:`);
    console.log(`  first frame drawn:   ${spread(of('drawn_ms'))}`);
    console.log(`  first frame on screen (next display frame): ${spread(of('shown_ms'))} (goal: within 100 ms for 640 x 480 and 300 frames, 250 ms for 50 MB)`);
    console.log(`  facts panel complete (survey ended): ${spread(of('surveyed_ms'))}`);
    console.log(`load average at the end ${load()}`);
} finally {
    await browser.close();
    await server.close();
    files.remove();
}
