// Records decoded per second by the WebAssembly library: whole passes of the
// animation (frames 2..N and the ring frame), as the page plays them, for
// at least MEASURE_MS after a warm-up. The native figure comes from
// bench/page_decode_native on the same file.
import {load_library} from './library.js';

const WARM_UP_PASSES = 20;
const MEASURE_MS = 2000;

async function main() {
    const url = new URLSearchParams(location.search).get('fli') ?? 'demo.fli';
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const library = await load_library();
    const code = library.load_animation(bytes);
    if (code < 0) throw new Error(`${url}: ${library.error_text(code)}`);
    const {frames} = library.animation_facts();
    library.decode_passes(WARM_UP_PASSES);
    let passes = 0;
    let batch = 1;
    const start = performance.now();
    while (performance.now() - start < MEASURE_MS) {
        const result = library.decode_passes(batch);
        if (result < 0) throw new Error(library.error_text(result));
        passes += batch;
        batch *= 2;
    }
    const seconds = (performance.now() - start) / 1000;
    const records = passes * frames;
    const results = {file: url, records, seconds, records_per_second: records / seconds,
        microseconds_per_record: (seconds * 1e6) / records};
    document.getElementById('results').textContent = JSON.stringify(results, null, 1);
    document.body.dataset.done = 'yes';
}

main().catch((error) => {
    document.getElementById('results').textContent = `failed: ${error.message}`;
    document.body.dataset.done = 'failed';
});
