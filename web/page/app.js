// SPDX-License-Identifier: MIT
// The page: opening files (picker, drop, ?fli=URL&voc=URL), the picture on
// the canvas, the keys, the facts panel and the messages.
import {sound_format_text} from './facts.js';
import {load_page_library} from './page_library.js';
import {AudioClock, Playback, WallClock} from './playback.js';
import {DecodedSegments, VocSegments, VoicePlayer} from './voice.js';

// The sound starts this long after playing is asked for, so that its first
// buffer is scheduled ahead of the audio clock.
const START_LEAD_SECONDS = 0.1;
const RENDER_SECONDS_MAX = 600;
const VOC_SIGNATURE = 'Creative Voice File\x1a';
const FLIC_MAGICS = [0xAF11, 0xAF12, 0xAF44];

const element = (id) => document.getElementById(id);
const canvas = element('picture');
// The worker's pictures are handed to the canvas whole, so that drawing
// one costs the page's main thread nothing, however large.
const canvas_view = canvas.getContext('bitmaprenderer');

const state = {
    library: null,
    audio: null,
    animation: null,  // {name, bytes}
    sound: null,      // {name, kind: 'voc' | 'decoded', bytes}
    facts: null,
    segments: null,   // the sound's segments, or null for none
    playback: null,
    voice: null,
    // A token of the file being opened: a later file's replaces it, and
    // the earlier opening goes no further.
    opening: null,
    timings: [],
};

function audio_context() {
    state.audio ??= new AudioContext();
    return state.audio;
}

function say(text) {
    element('status').textContent = text;
}

function show_error(text) {
    const message = element('message');
    message.textContent = text;
    message.hidden = text === '';
}

function kind_of(name, bytes) {
    const head = new TextDecoder('latin1').decode(bytes.subarray(0, VOC_SIGNATURE.length));
    if (head === VOC_SIGNATURE) return 'voc';
    const magic = bytes.length >= 6 ? bytes[4] | (bytes[5] << 8) : 0;
    if (FLIC_MAGICS.includes(magic) || /\.(fli|flc|flx)$/i.test(name)) return 'animation';
    return 'decoded';
}

// The canvas in the shown shape, as large as the stage allows: whole
// multiples of the shown pixel where one fits, crisp scaling otherwise.
function fit_canvas() {
    if (state.facts === null) return;
    const {width, height, aspect_x, aspect_y} = state.facts;
    const stage = element('stage');
    const ratio = window.devicePixelRatio || 1;
    const room_x = stage.clientWidth * ratio;
    const room_y = stage.clientHeight * ratio;
    const shown_x = width * aspect_x;
    const shown_y = height * aspect_y;
    let scale = Math.floor(Math.min(room_x / shown_x, room_y / shown_y));
    if (scale < 1) scale = Math.min(room_x / shown_x, room_y / shown_y);
    canvas.style.width = `${(shown_x * scale) / ratio}px`;
    canvas.style.height = `${(shown_y * scale) / ratio}px`;
}

function draw() {
    const picture = state.library.take_picture();
    if (picture !== null) canvas_view.transferFromImageBitmap(picture);
    element('frame').textContent = `frame ${state.library.frame_on_hand()}`;
}

function show_facts(sound_facts) {
    const f = state.facts;
    const rows = [
        ['file', `${state.animation.name}, ${state.animation.bytes.length} bytes`],
        ['size', `${f.width} × ${f.height}`],
        ['frames', `${f.frames} and the ring frame`],
        ['speed', `${f.speed}${f.speed_in_ms ? ' ms' : ''} (${(f.interval_seconds * 1000).toFixed(1)} ms a frame)`],
        ['chunks', f.chunk_mix === null ? 'counting…' : f.chunk_mix || 'none'],
    ];
    if (state.sound !== null) rows.push(['sound', state.sound.name]);
    if (sound_facts !== null) {
        rows.push([state.sound.kind === 'voc' ? 'blocks' : 'format', sound_facts.blocks]);
        rows.push(['plays', sound_facts.endless ? 'without end' : `${sound_facts.seconds.toFixed(2)} s`]);
    }
    const list = element('facts');
    list.replaceChildren();
    for (const [name, value] of rows) {
        const term = document.createElement('dt');
        term.textContent = name;
        const detail = document.createElement('dd');
        detail.textContent = value;
        list.append(term, detail);
    }
}

function stop_playing(text) {
    state.playback?.stop();
    state.voice?.stop();
    state.playback = null;
    state.voice = null;
    if (text !== undefined) say(text);
}

function finished(code) {
    stop_playing(code === 0 ? 'played out' : 'stopped');
    if (code < 0) show_error(state.library.error_text(code));
}

// The whole sound as the page plays it, rendered offline at `rate_hz`:
// {rate_hz, channels: [base64 of 32-bit float samples]}. An endless voice
// is rendered for its first RENDER_SECONDS_MAX.
async function render_sound(rate_hz) {
    const segments = state.segments;
    if (segments === null) return null;
    let frames = 0;
    const frames_max = RENDER_SECONDS_MAX * rate_hz;
    for (segments.restart(rate_hz); frames < frames_max;) {
        const buffer = segments.next();
        if (buffer === null) break;
        frames += Math.round(buffer.duration * rate_hz);
    }
    frames = Math.min(frames, frames_max);
    const context = new OfflineAudioContext(2, frames, rate_hz);
    new VoicePlayer(context, segments).start_whole(0, frames / rate_hz);
    const rendered = await context.startRendering();
    const channels = [];
    for (let c = 0; c < rendered.numberOfChannels; ++c) {
        const bytes = new Uint8Array(rendered.getChannelData(c).buffer);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        channels.push(btoa(text));
    }
    return {rate_hz, channels};
}

// Plays the loaded animation from its first frame with `segments` (or
// without sound), in place of whatever played; `paused` keeps both waiting
// at their start.
function start_playing(segments, paused = false) {
    stop_playing();
    let clock = new WallClock();
    let end_seconds = () => Infinity;
    if (segments !== null) {
        const context = audio_context();
        if (!paused) context.resume();
        state.voice = new VoicePlayer(context, segments);
        state.voice.start(context.currentTime + START_LEAD_SECONDS);
        clock = new AudioClock(state.voice);
        end_seconds = () => state.voice.end_seconds();
        if (context.state !== 'running') say('click or press a key to start the sound');
    }
    state.playback = new Playback(state.library, clock, {end_seconds, show: draw, finish: finished});
    if (paused) {
        state.playback.paused = true;
        clock.pause();
    }
    state.playback.start();
    if (paused) say('paused');
    else if (segments === null || state.audio.state === 'running') say('playing');
}

async function sound_segments() {
    const sound = state.sound;
    if (sound === null) return {segments: null, facts: null};
    if (sound.kind === 'voc') {
        if (!state.library.load_voice(sound.bytes)) return {error: `Open ${sound.name} file error`};
        return {segments: new VocSegments(state.library), facts: state.library.voice_facts()};
    }
    try {
        const decoded = await audio_context().decodeAudioData(sound.bytes.slice().buffer);
        const facts = {blocks: sound_format_text(sound.bytes, decoded),
            seconds: decoded.duration, endless: false};
        return {segments: new DecodedSegments(decoded), facts};
    } catch {
        return {error: `${sound.name}: the browser cannot decode this sound`};
    }
}

// Frame 1 is shown as soon as it is decoded; the chunk mix follows when the
// worker has walked the rest of the file, while the animation plays.
async function play(animation, sound) {
    stop_playing();
    show_error('');
    state.animation = animation;
    state.sound = sound;
    state.segments = null;
    state.facts = null;
    const opening = {};
    state.opening = opening;
    const current = () => state.opening === opening;
    const read_at = performance.now();
    const code = await state.library.load_animation(animation.bytes);
    if (!current()) return;
    if (code < 0) {
        element('facts').replaceChildren();
        say('');
        show_error(`${animation.name}: ${state.library.error_text(code)}`);
        return;
    }
    state.facts = state.library.animation_facts();
    canvas.width = state.facts.width;
    canvas.height = state.facts.height;
    fit_canvas();
    draw();
    show_facts(null);
    element('intro').hidden = true;
    // How long from the file's bytes being at hand to its first frame drawn,
    // to the next display frame, which shows it, and to the facts complete.
    const timing = {drawn_ms: performance.now() - read_at, shown_ms: null, surveyed_ms: null};
    state.timings.push(timing);
    requestAnimationFrame(() => { timing.shown_ms = performance.now() - read_at; });
    const surveyed = state.library.survey_animation();
    const {segments, facts, error} = await sound_segments();
    if (!current()) return;
    show_facts(facts ?? null);
    if (error !== undefined) {
        show_error(error);
        say('');
    } else {
        state.segments = segments;
        start_playing(segments);
    }
    const survey_code = await surveyed;
    if (!current()) return;
    timing.surveyed_ms = performance.now() - read_at;
    if (survey_code < 0) return;
    state.facts = state.library.animation_facts();
    show_facts(facts ?? null);
}

async function open_files(named_files) {
    let animation = null;
    let sound = null;
    for (const {name, bytes} of named_files) {
        if (kind_of(name, bytes) === 'animation') animation = {name, bytes};
        else sound = {name, bytes, kind: kind_of(name, bytes)};
    }
    if (animation === null && state.animation === null) {
        show_error('no animation among the files: give an FLI or FLC file');
        return;
    }
    await play(animation ?? state.animation, sound ?? (animation === null ? state.sound : null));
}

async function read_files(files) {
    const named = [];
    for (const file of files) named.push({name: file.name, bytes: new Uint8Array(await file.arrayBuffer())});
    await open_files(named);
}

async function fetch_file(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    return {name: decodeURIComponent(url.split('/').pop()), bytes: new Uint8Array(await response.arrayBuffer())};
}

async function open_urls(fli_url, voc_url) {
    try {
        const files = [await fetch_file(fli_url)];
        if (voc_url) files.push(await fetch_file(voc_url));
        await open_files(files);
    } catch (error) {
        show_error(error.message);
    }
}

// Plays again from frame 1, paused if it was. The new playback starts at
// once, so that keys pressed before frame 1 comes back from the worker go
// to it (a step waits behind the seek); frame 1 is drawn when it comes.
function restart() {
    if (state.animation === null || state.facts === null) return;
    const paused = state.playback?.paused ?? false;
    show_error('');
    const seeking = state.library.seek_frame(1);
    start_playing(state.segments, paused);
    const playback = state.playback;
    return seeking.then((code) => {
        if (state.playback !== playback) return 0;
        if (code < 0) stop_playing();
        else draw();
        return code;
    });
}

function toggle_full_screen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else element('stage').requestFullscreen().catch(() => {});
}

function toggle_pause() {
    if (state.playback === null) return restart();
    say(state.playback.paused ? 'playing' : 'paused');
    return state.playback.toggle_pause();
}

// The keys flitool play takes where the page does the same: Space or P, and
// '.' and ',' beside the arrows for a step while paused.
const KEYS = {
    ' ': toggle_pause,
    'p': toggle_pause,
    'P': toggle_pause,
    'ArrowRight': () => state.playback?.step(1),
    'ArrowLeft': () => state.playback?.step(-1),
    '.': () => state.playback?.step(1),
    ',': () => state.playback?.step(-1),
    'Home': restart,
    'f': toggle_full_screen,
    'F': toggle_full_screen,
    'Escape': () => {
        if (state.playback !== null) stop_playing('stopped');
    },
};

function on_key(event) {
    if (state.audio !== null && state.audio.state === 'suspended' && state.playback !== null &&
        !state.playback.paused) {
        state.audio.resume().then(() => say('playing'));
    }
    const action = KEYS[event.key];
    if (action === undefined || state.facts === null) return;
    event.preventDefault();
    Promise.resolve(action()).then((code) => {
        if (typeof code === 'number' && code < 0) show_error(state.library.error_text(code));
    });
}

function wire_page() {
    element('picker').addEventListener('change', async (event) => {
        await read_files(event.target.files);
        // So that choosing the same file again opens it again.
        event.target.value = '';
    });
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        read_files(event.dataTransfer.files);
    });
    document.addEventListener('keydown', on_key);
    document.addEventListener('pointerdown', () => {
        if (state.audio?.state === 'suspended' && state.playback !== null && !state.playback.paused) {
            state.audio.resume().then(() => say('playing'));
        }
    });
    window.addEventListener('resize', fit_canvas);
}

async function main() {
    wire_page();
    state.library = await load_page_library();
    // A handle for tests and for looking into a run from the console.
    window.trelk_page = {
        state,
        open_files,
        frames_shown: () => state.library.frames_shown(),
        // Until the animation's worker has answered everything asked of it.
        settled: () => state.library.settled(),
        clock_seconds: () => state.playback?.clock.now() ?? null,
        render_sound,
    };
    const query = new URLSearchParams(location.search);
    if (query.get('fli')) await open_urls(query.get('fli'), query.get('voc'));
    document.body.dataset.ready = 'yes';
}

main().catch((error) => show_error(error.message));
