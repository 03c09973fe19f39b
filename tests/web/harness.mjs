// SPDX-License-Identifier: MIT
// What every browser test needs: the built page and its test files served
// from a local port, and headless Chromium (the system's own) on it, with a
// record of every request the page makes.
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import http from 'node:http';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE_DIR = path.resolve(here, '../..');
export const SITE_DIR = process.env.TRELK_WEB_SITE ?? path.join(SOURCE_DIR, 'build-web/site');
export const BIN_DIR = process.env.TRELK_BIN_DIR ?? path.join(SOURCE_DIR, 'build');
export const CHROMIUM = process.env.TRELK_CHROMIUM ?? '/usr/bin/chromium';

const CONTENT_TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
    '.css': 'text/css', '.wasm': 'application/wasm', '.json': 'application/json',
};

// A temporary folder under TMPDIR, removed by the returned function.
export function temp_dir(prefix) {
    const dir = mkdtempSync(path.join(tmpdir(), `trelk-web-${prefix}-`));
    return {dir, remove: () => rmSync(dir, {recursive: true, force: true})};
}

// Runs one of the native build's programs; its standard output.
function run_native(program, args) {
    const run = spawnSync(path.join(BIN_DIR, program), args, {maxBuffer: 1 << 30});
    if (run.status !== 0) throw new Error(`${path.basename(program)} ${args.join(' ')}: ${run.stderr}`);
    return run.stdout;
}

export function flitool(...args) {
    return run_native('tools/flitool', args);
}

// The native sound the page's is held against (web/voice_pcm.cpp).
export function native_tool(name, ...args) {
    return run_native(`web/${name}`, args);
}

// Serves the files of `extra_dir` (the test's own) and the site beside
// them on 127.0.0.1, a test file first where both have a name. `requests`
// lists every path asked for.
export async function serve(extra_dir) {
    const requests = [];
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        requests.push(url.pathname);
        const name = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'index.html';
        for (const root of [extra_dir, SITE_DIR].filter(Boolean)) {
            const file = path.resolve(root, name);
            if (!file.startsWith(path.resolve(root) + path.sep)) continue;
            try {
                if (!statSync(file).isFile()) continue;
            } catch {
                continue;
            }
            response.writeHead(200, {'content-type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream'});
            response.end(readFileSync(file));
            return;
        }
        response.writeHead(404);
        response.end();
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const origin = `http://127.0.0.1:${server.address().port}`;
    return {origin, requests, close: () => new Promise((resolve) => server.close(resolve))};
}

// Headless Chromium with a fresh profile; `browser.page_requests` lists the
// URL of every request any page made.
export async function launch() {
    const profile = temp_dir('profile');
    const context = await chromium.launchPersistentContext(profile.dir, {
        executablePath: CHROMIUM,
        headless: true,
        // Chromium's sandbox cannot run as root.
        chromiumSandbox: process.getuid() !== 0,
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
        viewport: {width: 1280, height: 800},
        // Chromium's sound library keeps its runtime folder under
        // XDG_RUNTIME_DIR; without one it makes a folder in the temporary
        // directory that outlives the browser.
        env: {...process.env, XDG_RUNTIME_DIR: profile.dir},
    });
    const page_requests = [];
    context.on('request', (request) => page_requests.push(request.url()));
    return {
        context,
        page_requests,
        close: async () => {
            await context.close();
            profile.remove();
        },
    };
}

// What a test file works with: its temporary folder, which `prepare(dir)`
// fills, the local server over it and the browser. close() gives back all
// of it; a failed start gives back what it had started.
export async function start_session(prefix, prepare) {
    const session = {files: temp_dir(prefix), server: null, browser: null};
    session.close = async () => {
        await session.browser?.close();
        await session.server?.close();
        session.files.remove();
    };
    try {
        await prepare(session.files.dir);
        session.server = await serve(session.files.dir);
        session.browser = await launch();
    } catch (error) {
        await session.close();
        throw error;
    }
    return session;
}

// Opens the page with `query` and waits until it has started.
export async function open_page(browser, origin, query = '') {
    const page = browser.context.pages()[0] ?? await browser.context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${origin}/index.html${query}`);
    await page.waitForFunction(() => document.body.dataset.ready === 'yes');
    await page.evaluate(add_pixel_reader);
    return {page, errors};
}

// Gives the page trelk_test_pixels(): the canvas's pixels as RGBA bytes,
// copied through a canvas that can be read (the page's own takes bitmaps).
function add_pixel_reader() {
    const copy = document.createElement('canvas');
    const context = copy.getContext('2d', {willReadFrequently: true});
    window.trelk_test_pixels = () => {
        const canvas = document.getElementById('picture');
        copy.width = canvas.width;
        copy.height = canvas.height;
        context.drawImage(canvas, 0, 0);
        return context.getImageData(0, 0, canvas.width, canvas.height).data;
    };
}

// The canvas's pixels as RGBA bytes.
export async function canvas_rgba(page) {
    const text = await page.evaluate(() => {
        const data = trelk_test_pixels();
        let binary = '';
        for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
        return btoa(binary);
    });
    return Buffer.from(text, 'base64');
}

// `flitool dump` of an FLI file as RGBA pictures, one per record: each
// pixel's colour-map entry with 6-bit levels widened as the DAC does.
export function dumped_pictures(fli_path, width = 320, height = 200) {
    const states = flitool('dump', fli_path);
    const pixel_count = width * height;
    const state_bytes = pixel_count + 768;
    const pictures = [];
    for (let offset = 0; offset + state_bytes <= states.length; offset += state_bytes) {
        const pixels = states.subarray(offset, offset + pixel_count);
        const colors = states.subarray(offset + pixel_count, offset + state_bytes);
        const rgba = Buffer.alloc(pixel_count * 4);
        for (let i = 0; i < pixel_count; ++i) {
            for (let c = 0; c < 3; ++c) {
                const level = colors[3 * pixels[i] + c];
                rgba[4 * i + c] = (level << 2) | (level >> 4);
            }
            rgba[4 * i + 3] = 255;
        }
        pictures.push(rgba);
    }
    return pictures;
}

// Where two equal-sized pictures first differ, or -1.
export function first_difference(a, b) {
    if (a.length !== b.length) return 0;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return i;
    return -1;
}

export async function facts(page) {
    return page.evaluate(() => {
        const list = {};
        const terms = document.querySelectorAll('#facts dt');
        for (const term of terms) list[term.textContent] = term.nextElementSibling.textContent;
        return list;
    });
}

// Every request went to `origin`.
export function foreign_requests(browser, origin) {
    return browser.page_requests.filter((url) => !url.startsWith(`${origin}/`));
}
