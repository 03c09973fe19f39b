// SPDX-License-Identifier: MIT
// The page loads nothing from any other host, and all it loads is small;
// it links to the licence and the source of the libsoxr it carries.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {gzipSync} from 'node:zlib';

import {SITE_DIR, flitool, foreign_requests, open_page, start_session} from './harness.mjs';

// Compressed bytes of everything the page itself loads.
const PAGE_BYTES_MAX = 250 * 1024;

let session, files, server, browser;

before(async () => {
    session = await start_session('offline', (dir) => {
        flitool('demo', dir);
    });
    ({files, server, browser} = session);
});

after(() => session?.close());

test('a whole session asks only the local server, and the page is at most 250 KB compressed', async () => {
    const {page, errors} = await open_page(browser, server.origin, '?fli=demo.fli&voc=demo.voc');
    await page.waitForFunction(() => trelk_page.frames_shown() > 10);
    for (const key of ['Space', 'ArrowRight', 'ArrowLeft', 'Home', 'Space', 'f', 'Escape', 'Space']) {
        await page.keyboard.press(key);
    }
    // The picker opens a file each time it is chosen, the same one again too.
    const opened = await page.evaluate(() => trelk_page.state.timings.length);
    for (let i = 1; i <= 2; ++i) {
        await page.setInputFiles('#picker', path.join(files.dir, 'demo.fli'));
        await page.waitForFunction((n) => trelk_page.state.timings.length === n, opened + i);
    }
    await page.waitForFunction(() => trelk_page.frames_shown() > 5);
    assert.deepEqual(foreign_requests(browser, server.origin), []);
    assert.deepEqual(errors, []);

    const page_files = [...new Set(server.requests)].filter((name) => !name.startsWith('/demo.'));
    assert.ok(page_files.includes('/trelk.wasm') && page_files.includes('/index.html'), page_files.join(' '));
    let compressed = 0;
    for (const name of page_files) compressed += gzipSync(readFileSync(path.join(SITE_DIR, name)), {level: 9}).length;
    assert.ok(compressed <= PAGE_BYTES_MAX, `${compressed} bytes compressed`);
});

test('the page links to libsoxr\'s licence and to the source it was built from, on its own server', async () => {
    const {page, errors} = await open_page(browser, server.origin, '');
    const links = await page.evaluate(async () => {
        const fetched = async (id) => {
            const link = document.getElementById(id);
            const response = await fetch(link.href);
            return {host: new URL(link.href).host, status: response.status, bytes: new Uint8Array(await response.arrayBuffer())};
        };
        const licence = await fetched('soxr-licence');
        const source = await fetched('soxr-source');
        return {licence: {...licence, text: new TextDecoder().decode(licence.bytes)}, source: {...source, head: [...source.bytes.slice(0, 6)]}};
    });
    const origin_host = new URL(server.origin).host;
    assert.equal(links.licence.host, origin_host);
    assert.equal(links.licence.status, 200);
    assert.match(links.licence.text, /GNU LESSER GENERAL PUBLIC LICENSE\s+Version 2\.1/);
    assert.equal(links.source.host, origin_host);
    assert.equal(links.source.status, 200);
    // An xz archive begins FD 37 7A 58 5A 00.
    assert.deepEqual(links.source.head, [0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00]);
    assert.deepEqual(errors, []);
});
