// Speed of the web page beside the native build, on the demo (or FILE.fli):
// records decoded per second by the WebAssembly library (bench.html) and by
// the same library interface natively (bench/page_decode_native), through
// the reader and through the decoders alone, and how
// long the page takes from a file's bytes being read to its first frame
// drawn and shown, over repeated opens through the file picker; with the
// demo, how much faster than real time the page readies its voice to play.
// usage: node tests/web/bench.mjs [FILE.fli]   (after tests/web/run.sh has built both)
import {spawnSync} from 'node:child_process';
import {copyFileSync} from 'node:fs';
import path from 'node:path';

import {BIN_DIR, flitool, launch, open_page, serve, temp_dir} from './harness.mjs';

const OPENS = 20;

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
    const native_run = spawnSync(path.join(BIN_DIR, 'bench/page_decode_native'), [fli], {encoding: 'utf8'});
    if (native_run.status !== 0) throw new Error(`page_decode_native: ${native_run.stderr}`);
    const native = JSON.parse(native_run.stdout);

    const page = browser.context.pages()[0] ?? await browser.context.newPage();
    const name = path.basename(fli);
    const voice = process.argv[2] === undefined ? '&voc=demo.voc' : '';
    await page.goto(`${server.origin}/bench.html?fli=${encodeURIComponent(name)}${voice}`);
    await page.waitForFunction(() => document.body.dataset.done, null, {timeout: 60000});
    const wasm = JSON.parse(await page.textContent('#results'));

    const {page: player} = await open_page(browser, server.origin);
    for (let i = 0; i < OPENS; ++i) {
        await player.setInputFiles('#picker', fli);
        await player.waitForFunction((n) => trelk_page.state.timings.length === n &&
            trelk_page.state.timings[n - 1].shown_ms !== null, i + 1);
        await player.keyboard.press('Escape');
    }
    const timings = await player.evaluate(() => trelk_page.state.timings);
    const sorted = (key) => timings.map((t) => t[key]).sort((a, b) => a - b);
    const summary = (key) => ({median: sorted(key)[OPENS >> 1], worst: sorted(key)[OPENS - 1]});

    console.log(`file: ${name}`);
    for (const [way, what] of [['reader', 'through the reader, as the player reads'], ['decoders', 'decoders alone']]) {
        console.log(`${what}:`);
        console.log(`  native:      ${native[way].records_per_second.toFixed(0)} records/s (${native[way].microseconds_per_record.toFixed(2)} us each)`);
        console.log(`  WebAssembly: ${wasm[way].records_per_second.toFixed(0)} records/s (${wasm[way].microseconds_per_record.toFixed(2)} us each)`);
        console.log(`  WebAssembly / native: ${(wasm[way].records_per_second / native[way].records_per_second).toFixed(2)} (goal at least 0.5)`);
    }
    if (wasm.voice !== undefined) {
        console.log(`voice decoded, resampled to 48 kHz and buffered: ${wasm.voice.times_real_time.toFixed(0)} x real time`);
    }
    const drawn = summary('drawn_ms');
    const shown = summary('shown_ms');
    console.log(`first frame drawn after the file is read: median ${drawn.median.toFixed(1)} ms, worst ${drawn.worst.toFixed(1)} ms`);
    console.log(`first frame on screen (next display frame): median ${shown.median.toFixed(1)} ms, worst ${shown.worst.toFixed(1)} ms (goal within 100 ms)`);
} finally {
    await browser.close();
    await server.close();
    files.remove();
}
