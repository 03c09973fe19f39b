// SPDX-License-Identifier: MIT
// Records decoded per second by the WebAssembly library, two ways: whole
// passes of the animation through the reader as the page plays them
// (frames 2..N and the ring frame), and the same records through the
// decoders alone from the file's bytes in memory. Each runs for at least
// MEASURE_MS after a warm-up. The native figures come from
// bench/page_decode_native on the same file. With a voice (`voc=URL`), also
// how many seconds of it the page makes ready to play in a second: decoded,
// resampled to 48 kHz and put in audio buffers, as it plays.
import {load_library} from './library.js';
import {VocSegments} from './voice.js';

const WARM_UP_PASSES = 20;
const MEASURE_MS = 2000;

function measure(library, run_passes, records_per_pass) {
    run_passes(WARM_UP_PASSES);
    let passes = 0;
    let batch = 1;
    const start = performance.now();
    while (performance.now() - start < MEASURE_MS) {
        const result = run_passes(batch);
        if (result < 0) throw new Error(library.error_text(result));
        passes += batch;
        batch *= 2;
    }
    const seconds = (performance.now() - start) / 1000;
    const records = passes * records_per_pass;
    return {records, seconds, records_per_second: records / seconds, microseconds_per_record: (seconds * 1e6) / records};
}

const VOICE_RATE_HZ = 48000;

function measure_voice(library) {
    const segments = new VocSegments(library);
    let sound_seconds = 0;
    const start = performance.now();
    while (performance.now() - start < MEASURE_MS) {
        segments.restart(VOICE_RATE_HZ);
        for (let buffer = segments.next(); buffer !== null; buffer = segments.next()) sound_seconds += buffer.duration;
    }
    const seconds = (performance.now() - start) / 1000;
    return {sound_seconds, seconds, times_real_time: sound_seconds / seconds};
}

async function main() {
    const query = new URLSearchParams(location.search);
    const url = query.get('fli') ?? 'demo.fli';
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const library = await load_library();
    let code = library.load_animation(bytes);
    if (code === 0) code = library.survey_animation();
    if (code < 0) throw new Error(`${url}: ${library.error_text(code)}`);
    const results = {
        file: url,
        reader: measure(library, (n) => library.decode_passes(n), library.animation_facts().frames),
        decoders: measure(library, (n) => library.decode_records(n), library.records_per_pass()),
    };
    const voc_url = query.get('voc');
    if (voc_url !== null) {
        if (!library.load_voice(new Uint8Array(await (await fetch(voc_url)).arrayBuffer()))) {
            throw new Error(`${voc_url}: not a voice file`);
        }
        results.voice = measure_voice(library);
    }
    document.getElementById('results').textContent = JSON.stringify(results, null, 1);
    document.body.dataset.done = 'yes';
}

main().catch((error) => {
    document.getElementById('results').textContent = `failed: ${error.message}`;
    document.body.dataset.done = 'failed';
});
