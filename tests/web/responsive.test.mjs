// SPDX-License-Identifier: MIT
// However long a file's frames take to decode, the page answers its keys
// and opens the next file at once, and it shows frame 1 before it has
// walked the rest of the file for the facts panel.
import assert from 'node:assert/strict';
import {statSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {facts, flitool, open_page, start_session} from './harness.mjs';
import {slow_flc} from './slow_flc_fixture.mjs';

// Frame 2 of the slow file clears a 48 MB picture 32,767 times: minutes of
// work on any machine, so a page that decoded it on its main thread would
// answer nothing for minutes. A page that decodes elsewhere answers in a few
// milliseconds; the bound is that many times over, so that a loaded 2-core
// machine meets it (the 100 ms goal is measured by responsive_bench.mjs).
const ANSWER_MS_MAX = 5000;

let session, files, server, browser;

before(async () => {
    session = await start_session('responsive', (dir) => {
        flitool('demo', dir);
        writeFileSync(path.join(dir, 'slow.flc'), slow_flc());
        writeFileSync(path.join(dir, 'slow-first.flc'), slow_flc(1));
    });
    ({files, server, browser} = session);
});

after(() => session?.close());

const status = (page) => page.evaluate(() => document.getElementById('status').textContent);

// Milliseconds from starting `act` until `done` holds in the page.
async function answer_ms(page, act, done, argument) {
    const start = performance.now();
    await act();
    await page.waitForFunction(done, argument, {timeout: 10 * ANSWER_MS_MAX});
    return performance.now() - start;
}

test('while a frame takes minutes to decode, keys and the next file are answered at once', async () => {
    const {page, errors} = await open_page(browser, server.origin, '?fli=slow.flc');
    assert.equal((await facts(page)).size, '4096 × 4096');
    // Frame 1 is shown and the page has asked for frame 2.
    await page.waitForFunction(() => trelk_page.frames_shown() === 1 && trelk_page.state.library.busy &&
        trelk_page.state.library.ahead === null);
    const pause_ms = await answer_ms(page, () => page.keyboard.press('Space'),
        () => document.getElementById('status').textContent === 'paused');
    assert.ok(pause_ms < ANSWER_MS_MAX, `Space answered after ${pause_ms.toFixed(0)} ms`);
    const stop_ms = await answer_ms(page, () => page.keyboard.press('Escape'),
        () => document.getElementById('status').textContent === 'stopped');
    assert.ok(stop_ms < ANSWER_MS_MAX, `Escape answered after ${stop_ms.toFixed(0)} ms`);
    assert.equal(await page.evaluate(() => trelk_page.frames_shown()), 1);

    const open_ms = await answer_ms(page, () => page.setInputFiles('#picker', path.join(files.dir, 'demo.fli')),
        () => trelk_page.state.timings.length === 2 && document.getElementById('picture').width === 320);
    assert.ok(open_ms < ANSWER_MS_MAX, `the next file's frame 1 drawn after ${open_ms.toFixed(0)} ms`);
    await page.waitForFunction(() => trelk_page.frames_shown() > 5);
    assert.equal(await status(page), 'playing');
    assert.equal((await facts(page)).size, '320 × 200');
    assert.deepEqual(errors, []);
});

test('while frame 1 takes minutes to decode, the next file plays at once', async () => {
    const {page, errors} = await open_page(browser, server.origin);
    await page.setInputFiles('#picker', path.join(files.dir, 'slow-first.flc'));
    await page.waitForFunction(() => trelk_page.state.library.busy);
    const open_ms = await answer_ms(page, () => page.setInputFiles('#picker', path.join(files.dir, 'demo.fli')),
        () => trelk_page.state.timings.length === 1 && trelk_page.frames_shown() === 1);
    assert.ok(open_ms < ANSWER_MS_MAX, `the next file's frame 1 drawn after ${open_ms.toFixed(0)} ms`);
    await page.waitForFunction(() => trelk_page.frames_shown() > 5);
    assert.equal((await facts(page)).file, `demo.fli, ${statSync(path.join(files.dir, 'demo.fli')).size} bytes`);
    assert.deepEqual(errors, []);
});

test('frame 1 is on the canvas before the facts panel has the chunk mix, which then is right', async () => {
    const {page, errors} = await open_page(browser, server.origin);
    // What the frame counter and the chunks row say each time the panel changes.
    await page.evaluate(() => {
        window.seen = [];
        const look = () => {
            const terms = [...document.querySelectorAll('#facts dt')];
            const chunks = terms.find((term) => term.textContent === 'chunks')?.nextElementSibling.textContent;
            window.seen.push({frame: document.getElementById('frame').textContent, chunks: chunks ?? null});
        };
        new MutationObserver(look).observe(document.getElementById('panel'),
            {childList: true, subtree: true, characterData: true});
    });
    await page.setInputFiles('#picker', path.join(files.dir, 'demo.fli'));
    await page.waitForFunction(() => (trelk_page.state.timings[0]?.surveyed_ms ?? null) !== null);
    const seen = await page.evaluate(() => window.seen);
    const counting = seen.findIndex((look) => look.frame === 'frame 1' && look.chunks === 'counting…');
    assert.ok(counting >= 0, JSON.stringify(seen.slice(0, 5)));
    const info = JSON.parse(flitool('info', '--json', path.join(files.dir, 'demo.fli')));
    const mix = {};
    for (const record of info.records) for (const chunk of record.chunks) mix[chunk.name] = (mix[chunk.name] ?? 0) + 1;
    const shown_mix = Object.fromEntries((await facts(page)).chunks.split(', ').map((entry) => entry.split(' '))
        .map(([name, count]) => [name, Number(count)]));
    assert.deepEqual(shown_mix, mix);
    assert.deepEqual(errors, []);
});
