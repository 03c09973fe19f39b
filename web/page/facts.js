// SPDX-License-Identifier: MIT
// Facts the panel and the frame counter give that the browser does not: a
// sound file's own rate and channels (the browser decodes at its own rate),
// and which frame of the file a count of frames shown is.

// {channels, rate_hz} from a WAV file's format chunk or a FLAC file's
// stream info, or null when the bytes are neither or are cut short.
export function sound_file_format(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const text = (at, length) => String.fromCharCode(...bytes.subarray(at, at + length));
    if (bytes.length >= 12 && text(0, 4) === 'RIFF' && text(8, 4) === 'WAVE') {
        for (let at = 12; at + 8 <= bytes.length;) {
            const size = view.getUint32(at + 4, true);
            if (text(at, 4) === 'fmt ' && size >= 8 && at + 16 <= bytes.length) {
                return {channels: view.getUint16(at + 10, true), rate_hz: view.getUint32(at + 12, true)};
            }
            at += 8 + size + (size & 1);  // chunks are padded to an even length
        }
        return null;
    }
    // The stream info block comes first: 20 bits of rate, then 3 of channels - 1.
    if (bytes.length >= 22 && text(0, 4) === 'fLaC' && (bytes[4] & 0x7f) === 0) {
        const rate_hz = (bytes[18] << 12) | (bytes[19] << 4) | (bytes[20] >> 4);
        return {channels: ((bytes[20] >> 1) & 7) + 1, rate_hz};
    }
    return null;
}

// "1 channel at 10989 Hz": the file's own format where it can be read, else
// the channels as decoded and the rate the browser decoded them at.
export function sound_format_text(bytes, decoded) {
    const own = sound_file_format(bytes);
    const channels = own?.channels ?? decoded.numberOfChannels;
    const channel_text = `${channels} channel${channels === 1 ? '' : 's'}`;
    if (own !== null) return `${channel_text} at ${own.rate_hz} Hz`;
    return `${channel_text}, decoded at ${decoded.sampleRate} Hz`;
}
