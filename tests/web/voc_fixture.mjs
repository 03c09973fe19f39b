// SPDX-License-Identifier: MIT
// Small Creative Voice Files built in code, for the sound tests.
const SIGNATURE = 'Creative Voice File\x1a';
const VERSION = 0x010a;

function block(type, payload) {
    const head = Buffer.alloc(4);
    head[0] = type;
    head.writeUIntLE(payload.length, 1, 3);
    return Buffer.concat([head, payload]);
}

function sine(frames, rate_hz, tone_hz, amplitude, phase = 0) {
    return Array.from({length: frames}, (_, i) => amplitude * Math.sin(phase + (2 * Math.PI * tone_hz * i) / rate_hz));
}

// 8-bit sound at time constant `tc` (1,000,000 / (256 - tc) Hz).
export function sound8(tc, seconds, tone_hz) {
    const rate = 1e6 / (256 - tc);
    const levels = sine(Math.round(seconds * rate), rate, tone_hz, 90).map((v) => 128 + Math.round(v));
    return block(1, Buffer.from([tc, 0, ...levels]));
}

export function silence(tc, seconds) {
    const payload = Buffer.alloc(3);
    payload.writeUInt16LE(Math.round((seconds * 1e6) / (256 - tc)) - 1, 0);
    payload[2] = tc;
    return block(3, payload);
}

export function repeat(count, ...blocks) {
    const start = Buffer.alloc(2);
    start.writeUInt16LE(count, 0);
    return Buffer.concat([block(6, start), ...blocks, block(7, Buffer.alloc(0))]);
}

export function marker(value) {
    const payload = Buffer.alloc(2);
    payload.writeUInt16LE(value, 0);
    return block(4, payload);
}

// 16-bit stereo sound with an explicit rate: a tone on each side.
export function stereo16(rate_hz, seconds, left_hz, right_hz) {
    const frames = Math.round(seconds * rate_hz);
    const left = sine(frames, rate_hz, left_hz, 9000);
    const right = sine(frames, rate_hz, right_hz, 9000, 1);
    const payload = Buffer.alloc(12 + frames * 4);
    payload.writeUInt32LE(rate_hz, 0);
    payload[4] = 16;
    payload[5] = 2;
    payload.writeUInt16LE(4, 6);
    for (let f = 0; f < frames; ++f) {
        payload.writeInt16LE(Math.round(left[f]), 12 + 4 * f);
        payload.writeInt16LE(Math.round(right[f]), 14 + 4 * f);
    }
    return block(9, payload);
}

export function voc_file(...blocks) {
    const header = Buffer.alloc(26);
    header.write(SIGNATURE, 0, 'latin1');
    header.writeUInt16LE(26, 20);
    header.writeUInt16LE(VERSION, 22);
    header.writeUInt16LE((~VERSION + 0x1234) & 0xffff, 24);
    return Buffer.concat([header, ...blocks, Buffer.from([0])]);
}
