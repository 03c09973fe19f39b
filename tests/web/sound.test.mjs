// The page's sound equals what flitool writes for the same voice, and the
// pictures keep to the audio clock for the sound's whole length.
import assert from 'node:assert/strict';
import {readFileSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {dumped_pictures, flitool, foreign_requests, launch, open_page, serve, temp_dir} from './harness.mjs';
import {marker, repeat, silence, sound8, stereo16, voc_file} from './voc_fixture.mjs';

const RENDER_RATE_HZ = 48000;
const SECONDS_PER_CLOCK_UNIT = 256 / 1193182;
const CLOCK_UNITS_PER_SPEED = 65;

let files, server, browser;

before(async () => {
    files = temp_dir('sound');
    flitool('demo', files.dir);
    // Rate changes, silence holding the last level, a repeated block and
    // 16-bit stereo.
    writeFileSync(path.join(files.dir, 'mixed.voc'), voc_file(
        marker(1), sound8(0xa5, 0.4, 300), silence(0xa5, 0.2), repeat(2, sound8(0xd3, 0.15, 500)),
        stereo16(8000, 0.3, 200, 400)));
    writeFileSync(path.join(files.dir, 'endless.voc'), voc_file(repeat(0xffff, sound8(0xa5, 0.2, 300))));
    flitool('voc', path.join(files.dir, 'mixed.voc'), path.join(files.dir, 'mixed.wav'));
    server = await serve(files.dir);
    browser = await launch();
});

after(async () => {
    await browser?.close();
    await server?.close();
    files?.remove();
});

function read_wav(file) {
    const bytes = readFileSync(file);
    const channels = bytes.readUInt16LE(22);
    const rate_hz = bytes.readUInt32LE(24);
    const data = bytes.subarray(44);
    const frames = data.length / (2 * channels);
    const samples = [];
    for (let c = 0; c < channels; ++c) {
        samples.push(Float64Array.from({length: frames}, (_, f) => data.readInt16LE(2 * (f * channels + c)) / 32768));
    }
    return {rate_hz, samples};
}

// `samples` at `from_hz` linearly interpolated to `to_hz`, for as long as
// they last (the last sample lasts one input frame).
function resample(samples, from_hz, to_hz) {
    const frames = Math.ceil((samples.length * to_hz) / from_hz);
    return Float64Array.from({length: frames}, (_, j) => {
        const x = (j * from_hz) / to_hz;
        const i = Math.floor(x);
        const next = samples[Math.min(i + 1, samples.length - 1)];
        return samples[i] + (x - i) * (next - samples[i]);
    });
}

// flitool's WAV of the voice at RENDER_RATE_HZ, stereo. A voice of one rate
// is written at that rate, which the header gives only to the nearest Hz.
function expected_sound(voc_name) {
    const voc_path = path.join(files.dir, voc_name);
    const wav_path = path.join(files.dir, `${voc_name}.wav`);
    flitool('voc', voc_path, wav_path);
    const wav = read_wav(wav_path);
    const rates = new Set(JSON.parse(flitool('voc', voc_path, '--json')).blocks
        .filter((block) => block.plays && block.type !== 3).map((block) => block.rate_hz));
    const rate_hz = rates.size === 1 ? [...rates][0] : wav.rate_hz;
    const channels = wav.samples.map((samples) => resample(samples, rate_hz, RENDER_RATE_HZ));
    return channels.length === 1 ? [channels[0], channels[0]] : channels;
}

async function rendered_sound(page) {
    const rendered = await page.evaluate((rate) => trelk_page.render_sound(rate), RENDER_RATE_HZ);
    return rendered.channels.map((text) => {
        const bytes = Buffer.from(text, 'base64');
        return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
    });
}

// Signal-to-difference ratio in dB of each window of 50 ms that carries
// sound, at the best of the shifts up to SHIFT_FRAMES_MAX either way. Where
// a voice changes rate, native resampling starts the new rate on a whole
// frame of its output (for flitool's WAV, of the highest rate) and the page
// at the exact time, so the two may stand up to a frame of that apart.
const SHIFT_FRAMES_MAX = 3;

function window_ratios(expected, actual) {
    const window = RENDER_RATE_HZ / 20;
    const ratios = [];
    for (let start = 0; start + window <= expected.length; start += window) {
        let signal = 0;
        for (let i = start; i < start + window; ++i) signal += expected[i] ** 2;
        if (signal / window <= 1e-4) continue;
        let best = Infinity;
        for (let shift = -SHIFT_FRAMES_MAX; shift <= SHIFT_FRAMES_MAX; ++shift) {
            let difference = 0;
            for (let i = start; i < start + window; ++i) difference += (expected[i] - (actual[i + shift] ?? 0)) ** 2;
            best = Math.min(best, difference);
        }
        ratios.push({start_s: start / RENDER_RATE_HZ, db: 10 * Math.log10(signal / Math.max(best, 1e-12))});
    }
    return ratios;
}

test('the sound rendered offline equals flitool voc OUT.wav resampled, in every 50 ms', async (t) => {
    // flitool writes a voice of one rate at that rate, and both sides then
    // interpolate alike; one of several rates it resamples to the highest.
    for (const {voc_name, close_db} of [{voc_name: 'demo.voc', close_db: 60}, {voc_name: 'mixed.voc', close_db: 30}]) {
        await t.test(voc_name, async () => {
            const {page, errors} = await open_page(browser, server.origin, `?fli=demo.fli&voc=${voc_name}`);
            await page.keyboard.press('Escape');
            const expected = expected_sound(voc_name);
            const actual = await rendered_sound(page);
            // The page's sound lasts as long as flitool's.
            assert.ok(Math.abs(actual[0].length - expected[0].length) <= 1,
                `${actual[0].length} frames rendered, ${expected[0].length} expected`);
            for (let c = 0; c < 2; ++c) {
                const ratios = window_ratios(expected[c], actual[c]);
                assert.ok(ratios.length >= expected[c].length / (RENDER_RATE_HZ / 20) * 0.5);
                const worst = ratios.reduce((a, b) => (b.db < a.db ? b : a));
                // A shift of a millisecond, a lost silence or repeat brings a
                // window to 0 dB or below; a rate change, where the
                // resamplers differ most, stays above 20 dB.
                assert.ok(worst.db > 20, `channel ${c}: ${worst.db.toFixed(1)} dB at ${worst.start_s} s`);
                const close = ratios.filter((ratio) => ratio.db > close_db).length;
                assert.ok(close >= 0.9 * ratios.length,
                    `channel ${c}: ${close} of ${ratios.length} windows above ${close_db} dB`);
            }
            assert.deepEqual(errors, []);
        });
    }
    assert.deepEqual(foreign_requests(browser, server.origin), []);
});

test('the animation plays as long as its sound: a WAV file for its length, an endless repeat without end', async (t) => {
    const playing = (page) => page.evaluate(() => document.getElementById('status').textContent);
    await t.test('WAV', async () => {
        const {page, errors} = await open_page(browser, server.origin, '?fli=demo.fli&voc=mixed.wav');
        const wav = read_wav(path.join(files.dir, 'mixed.wav'));
        const seconds = wav.samples[0].length / wav.rate_hz;
        // The browser decodes it at the device's rate: the same length to a frame of that.
        const [end_seconds, device_hz] = await page.evaluate(() =>
            [trelk_page.state.voice.end_seconds(), trelk_page.state.audio.sampleRate]);
        assert.ok(Math.abs(end_seconds - seconds) <= 1 / device_hz, `${end_seconds} s, ${seconds} s expected`);
        await page.waitForFunction(() => document.getElementById('status').textContent === 'played out', null,
            {timeout: 10000});
        assert.ok(await page.evaluate(() => trelk_page.clock_seconds() === null));
        assert.deepEqual(errors, []);
    });
    await t.test('endless repeat', async () => {
        const {page, errors} = await open_page(browser, server.origin, '?fli=demo.fli&voc=endless.voc');
        const facts = await page.evaluate(() => trelk_page.state.library.voice_facts());
        assert.equal(facts.endless, true);
        // Ten times the repeat's length, and still sounding.
        await page.waitForFunction(() => (trelk_page.clock_seconds() ?? 0) > 2, null, {timeout: 10000});
        assert.equal(await playing(page), 'playing');
        assert.equal(await page.evaluate(() => trelk_page.state.voice.end_seconds()), Infinity);
        assert.deepEqual(errors, []);
    });
});

// FNV-1a over the RGBA bytes, the same in the page and here.
function picture_hash(rgba) {
    let hash = 0x811c9dc5;
    for (let i = 0; i < rgba.length; ++i) hash = Math.imul(hash ^ rgba[i], 0x01000193) >>> 0;
    return hash;
}

test('frames change at their times on the audio clock, for as long as the voice plays', async () => {
    const pictures = dumped_pictures(path.join(files.dir, 'demo.fli'));
    const records = pictures.length;
    const record_hashes = pictures.map(picture_hash);
    const speed = JSON.parse(flitool('info', '--json', path.join(files.dir, 'demo.fli'))).header.speed;
    const interval_s = speed * CLOCK_UNITS_PER_SPEED * SECONDS_PER_CLOCK_UNIT;

    const {page, errors} = await open_page(browser, server.origin, '?fli=demo.fli&voc=demo.voc');
    // Every display frame: the audio clock and a hash of the canvas.
    await page.evaluate(() => {
        const canvas = document.getElementById('picture');
        const context = canvas.getContext('2d', {willReadFrequently: true});
        window.looks = [];
        const look = (now) => {
            const {audio, voice} = trelk_page.state;
            const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
            let hash = 0x811c9dc5;
            for (let i = 0; i < data.length; ++i) hash = Math.imul(hash ^ data[i], 0x01000193) >>> 0;
            if (voice !== null) window.looks.push({now, audio_s: audio.currentTime - voice.start_time, hash});
            if (document.getElementById('status').textContent !== 'played out') requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
    });
    await page.waitForFunction(() => document.getElementById('status').textContent === 'played out', null,
        {timeout: 30000});
    const looks = await page.evaluate(() => window.looks);
    const sound_s = await page.evaluate(() => trelk_page.state.segments !== null &&
        JSON.parse(JSON.stringify(trelk_page.state.library.voice_facts())).seconds);

    // Which sequence number each look shows: the next in play order whose
    // picture it is.
    const record_of = (sequence) => (sequence <= records ? sequence : 2 + ((sequence - 2) % (records - 1)));
    let sequence = 1;
    const changes = [];
    let previous = looks[0].hash;
    assert.equal(previous, record_hashes[0], 'frame 1 is shown from the start');
    for (const look of looks) {
        if (look.hash === previous) continue;
        previous = look.hash;
        let next = sequence + 1;
        while (record_hashes[record_of(next) - 1] !== look.hash && next < sequence + records) ++next;
        assert.equal(record_hashes[record_of(next) - 1], look.hash, `a picture of no frame at ${look.audio_s} s`);
        sequence = next;
        changes.push({sequence, late_s: look.audio_s - (sequence - 1) * interval_s, now: look.now});
    }
    const display_frame_s = median(looks.slice(1).map((look, i) => look.now - looks[i].now)) / 1000;
    const early = changes.filter((change) => change.late_s < 0);
    assert.deepEqual(early, [], 'no frame before its time');
    // The audio clock moves in steps of the device's buffer, about 10 ms
    // headless: a frame is late when it comes more than one display frame
    // and one such step after its time.
    const late = changes.filter((change) => change.late_s > display_frame_s + 0.012);
    assert.ok(late.length <= changes.length / 10,
        `${late.length} of ${changes.length} frames more than a display frame late: ${JSON.stringify(late.slice(0, 5))}`);
    // The last frame shown is the one due when the voice ended.
    const last_due = 1 + Math.floor(sound_s / interval_s);
    assert.ok(Math.abs(sequence - last_due) <= 1, `last frame ${sequence}, due ${last_due}`);
    assert.deepEqual(errors, []);
});

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}
