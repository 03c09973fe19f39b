// SPDX-License-Identifier: MIT
// The page's sound equals what flitool writes for the same voice, and the
// pictures keep to the audio clock for the sound's whole length.
import assert from 'node:assert/strict';
import {readFileSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {
    dumped_pictures, facts, flitool, foreign_requests, native_tool, open_page, start_session,
} from './harness.mjs';
import {marker, repeat, silence, sound8, stereo16, voc_file} from './voc_fixture.mjs';

const SECONDS_PER_CLOCK_UNIT = 256 / 1193182;
const CLOCK_UNITS_PER_SPEED = 65;

let session, files, server, browser;

before(async () => {
    session = await start_session('sound', (dir) => {
        flitool('demo', dir);
        // Rate changes, silence holding the last level, a repeated block and
        // 16-bit stereo.
        writeFileSync(path.join(dir, 'mixed.voc'), voc_file(
            marker(1), sound8(0xa5, 0.4, 300), silence(0xa5, 0.2), repeat(2, sound8(0xd3, 0.15, 500)),
            stereo16(8000, 0.3, 200, 400)));
        writeFileSync(path.join(dir, 'endless.voc'), voc_file(repeat(0xffff, sound8(0xa5, 0.2, 300))));
        // Sound at the rates the sound is rendered at, which no resampler touches.
        for (const rate_hz of [44100, 48000]) {
            writeFileSync(path.join(dir, `at${rate_hz}.voc`), voc_file(
                stereo16(rate_hz, 0.3, 440, 660), repeat(2, stereo16(rate_hz, 0.1, 300, 500))));
        }
        flitool('voc', path.join(dir, 'mixed.voc'), path.join(dir, 'mixed.wav'));
        // One channel at the rate of time constant 0xa5: 1,000,000 / 91 Hz.
        writeFileSync(path.join(dir, 'mono.voc'), voc_file(sound8(0xa5, 0.4, 300)));
        for (const kind of ['wav', 'flac']) flitool('voc', path.join(dir, 'mono.voc'), path.join(dir, `mono.${kind}`));
    });
    ({files, server, browser} = session);
});

after(() => session?.close());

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

// The native voice's sound at `rate_hz`, stereo 16-bit, from voice_pcm.
function native_sound(voc_name, rate_hz) {
    const raw_path = path.join(files.dir, `${voc_name}.${rate_hz}.raw`);
    native_tool('voice_pcm', path.join(files.dir, voc_name), String(rate_hz), raw_path);
    const bytes = readFileSync(raw_path);
    const frames = bytes.length / 4;
    return [0, 1].map((c) => Int16Array.from({length: frames}, (_, f) => bytes.readInt16LE(4 * f + 2 * c)));
}

async function rendered_sound(page, rate_hz) {
    const rendered = await page.evaluate((rate) => trelk_page.render_sound(rate), rate_hz);
    return rendered.channels.map((text) => {
        const bytes = Buffer.from(text, 'base64');
        return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
    });
}

// Where the rendered sound, back at 16 bits, is not the native one: how
// many samples, by how much at most, and the first.
function differences(native, rendered) {
    let count = 0;
    let largest = 0;
    let first = -1;
    for (let i = 0; i < native.length; ++i) {
        const difference = Math.abs(rendered[i] * 32768 - native[i]);
        if (difference === 0) continue;
        if (first < 0) first = i;
        ++count;
        largest = Math.max(largest, difference);
    }
    return {count, largest, first};
}

// Both sides run the same resampler code on the same libsoxr source, but
// libsoxr designs its filters with the C library's sin, cos, exp, log and
// pow: glibc's natively, musl's in WebAssembly. Their last bits differ, so
// the float output differs in its lowest bits and, rounded to 16 bits,
// about one sample in a thousand comes out one step apart. A wrong rate, a
// shifted or lost block or the browser resampling again differs by far
// more, in most samples.
const DIFFERENT_SAMPLES_MAX = 0.005;

test('the sound rendered offline is the native voice\'s at 44.1 and 48 kHz, to one step in 16 bits', async (t) => {
    // The demo's voice, and one of rate changes, silence, a repeat and
    // stereo.
    for (const voc_name of ['demo.voc', 'mixed.voc']) {
        for (const rate_hz of [44100, 48000]) {
            await t.test(`${voc_name} at ${rate_hz} Hz`, async () => {
                const {page, errors} = await open_page(browser, server.origin, `?fli=demo.fli&voc=${voc_name}`);
                await page.keyboard.press('Escape');
                const native = native_sound(voc_name, rate_hz);
                const rendered = await rendered_sound(page, rate_hz);
                assert.ok(native[0].length > rate_hz / 2, `${native[0].length} native frames`);
                assert.equal(rendered[0].length, native[0].length, 'frames rendered');
                for (let c = 0; c < 2; ++c) {
                    const found = differences(native[c], rendered[c]);
                    const text = `channel ${c}: ${found.count} of ${native[c].length} samples differ, by up to ` +
                        `${found.largest}, the first at frame ${found.first}`;
                    assert.ok(found.largest <= 1, text);
                    assert.ok(found.count <= DIFFERENT_SAMPLES_MAX * native[c].length, text);
                }
                assert.deepEqual(errors, []);
            });
        }
    }
    assert.deepEqual(foreign_requests(browser, server.origin), []);
});

// The edges the voice adds around its sound: the rise's frames before it
// (2 ms), and the fall's after it, from the last frame's larger side down
// to the middle by 256 a frame.
function edge_frames(wav) {
    const rise = Math.floor(wav.rate_hz * 2 / 1000);
    const last = Math.max(...[0, 1].map((c) => Math.abs(Math.round(wav.samples[c].at(-1) * 32768))));
    return {rise, fall: Math.ceil(last / 256)};
}

test('a voice at the rendering rate comes out as flitool voc OUT.wav writes it, exactly, inside its edges', async (t) => {
    for (const rate_hz of [44100, 48000]) {
        await t.test(`${rate_hz} Hz`, async () => {
            const voc_name = `at${rate_hz}.voc`;
            const wav_path = path.join(files.dir, `${voc_name}.wav`);
            flitool('voc', path.join(files.dir, voc_name), wav_path);
            const wav = read_wav(wav_path);
            assert.equal(wav.rate_hz, rate_hz);
            const {page, errors} = await open_page(browser, server.origin, `?fli=demo.fli&voc=${voc_name}`);
            await page.keyboard.press('Escape');
            const rendered = await rendered_sound(page, rate_hz);
            const native = native_sound(voc_name, rate_hz);
            const {rise, fall} = edge_frames(wav);
            assert.ok(fall > 0, 'the sound ends away from the middle');
            assert.equal(rendered[0].length, rise + wav.samples[0].length + fall, 'frames rendered');
            assert.equal(native[0].length, rendered[0].length, 'native frames');
            for (let c = 0; c < 2; ++c) {
                // The sound itself is the file's, untouched.
                const middle = rendered[c].subarray(rise, rise + wav.samples[c].length);
                const found = differences(wav.samples[c].map((v) => v * 32768), middle);
                assert.equal(found.count, 0, `channel ${c}: ${found.count} samples differ, by up to ${found.largest}, ` +
                    `the first at frame ${found.first}`);
                // The edges are the native driver's, to the sample: no
                // resampler is involved at this rate.
                const edges = differences(native[c], rendered[c]);
                assert.equal(edges.count, 0, `channel ${c}: ${edges.count} samples differ from the native voice, ` +
                    `the first at frame ${edges.first}`);
                assert.equal(rendered[c].at(-1), 0, `channel ${c} ends in the middle`);
            }
            assert.deepEqual(errors, []);
        });
    }
});

test('the facts panel gives a sound file\'s own channels and rate, not the rate the browser decodes at', async () => {
    const stereo = read_wav(path.join(files.dir, 'mixed.wav'));
    const cases = [
        ['mono.wav', '1 channel at 10989 Hz'],
        ['mono.flac', '1 channel at 10989 Hz'],
        ['mixed.wav', `${stereo.samples.length} channels at ${stereo.rate_hz} Hz`],
    ];
    for (const [name, format] of cases) {
        const {page, errors} = await open_page(browser, server.origin, `?fli=demo.fli&voc=${name}`);
        assert.equal(await page.evaluate(() => trelk_page.state.audio.sampleRate === 10989), false);
        assert.equal((await facts(page)).format, format, name);
        assert.deepEqual(errors, []);
    }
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
        window.looks = [];
        const look = (now) => {
            const {audio, voice} = trelk_page.state;
            const data = trelk_test_pixels();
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
