// SPDX-License-Identifier: MIT
// The canvas shows exactly the native decoder's pictures, frame by frame in
// play order, in the shown shape.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {copyFileSync} from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {
    SOURCE_DIR, canvas_rgba, dumped_pictures, facts, first_difference, flitool, foreign_requests, open_page, start_session,
} from './harness.mjs';

// An FLC file of 27 frames and a ring frame at 320 x 200, from Pillow's
// test images (tests/data/peer-fli/LICENSE-Pillow).
const PEER_FLC = path.join(SOURCE_DIR, 'tests/data/peer-fli/2422.flc');

let session, files, server, browser, demo_pictures;

before(async () => {
    session = await start_session('pictures', (dir) => {
        flitool('demo', dir);
        copyFileSync(PEER_FLC, path.join(dir, 'peer.flc'));
        demo_pictures = dumped_pictures(path.join(dir, 'demo.fli'));
    });
    ({files, server, browser} = session);
});

after(() => session?.close());

// After the page has handled a resize.
async function settled(page) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// Frames shown once the page's decoder has answered all it was asked.
async function shown(page) {
    return page.evaluate(async () => {
        await trelk_page.settled();
        return trelk_page.frames_shown();
    });
}

// The frame the counter names.
async function counted_frame(page) {
    const text = await page.evaluate(() => document.getElementById('frame').textContent);
    const match = /^frame (\d+)$/.exec(text);
    assert.ok(match, text);
    return Number(match[1]);
}

test('stepping through the demo in play order shows the dumped picture of each record', async () => {
    const {page, errors} = await open_page(browser, server.origin, '?fli=demo.fli&voc=demo.voc');
    await page.keyboard.press('Space');
    await page.keyboard.press('Home');
    assert.equal(await shown(page), 1);
    const records = demo_pictures.length;  // frames and the ring frame
    assert.equal(records, 65);
    // A pass is frames 2..64 and the ring frame; the next pass starts from
    // the ring frame's picture, so sequence 66 shows frame 2 again.
    const record_of = (sequence) => (sequence <= records ? sequence : 2 + ((sequence - 2) % (records - 1)));
    for (const target of [1, 2, 3, 33, 64, 65, 66, 67, 131]) {
        while (await shown(page) < target) await page.keyboard.press('ArrowRight');
        assert.equal(await shown(page), target);
        const canvas = await canvas_rgba(page);
        const difference = first_difference(canvas, demo_pictures[record_of(target) - 1]);
        assert.equal(difference, -1, `sequence ${target}: first different byte ${difference}`);
        // The counter names a frame of the file whose picture is the one shown (the ring frame's is frame 1's).
        const frame = await counted_frame(page);
        assert.ok(frame >= 1 && frame < records, `sequence ${target}: frame ${frame}`);
        assert.equal(first_difference(canvas, demo_pictures[frame - 1]), -1, `sequence ${target}: frame ${frame}`);
    }
    for (const target of [130, 129]) {
        await page.keyboard.press('ArrowLeft');
        assert.equal(await shown(page), target);
        assert.equal(first_difference(await canvas_rgba(page), demo_pictures[record_of(target) - 1]), -1);
    }
    await page.keyboard.press('Home');
    assert.equal(await shown(page), 1);
    assert.equal(first_difference(await canvas_rgba(page), demo_pictures[0]), -1);
    assert.deepEqual(errors, []);
    assert.deepEqual(foreign_requests(browser, server.origin), []);
});

// ffmpeg's pictures of every record of an FLIC file, in file order.
function ffmpeg_pictures(file, width, height) {
    const run = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'rawvideo', '-pix_fmt', 'rgba', '-'],
        {maxBuffer: 1 << 30});
    assert.equal(run.status, 0, String(run.stderr));
    const size = width * height * 4;
    return Array.from({length: run.stdout.length / size}, (_, i) => run.stdout.subarray(i * size, (i + 1) * size));
}

test('an FLC file plays with the pictures that ffmpeg decodes, at its own speed and shape', async () => {
    const pictures = ffmpeg_pictures(path.join(files.dir, 'peer.flc'), 320, 200);
    assert.equal(pictures.length, 28);
    const {page, errors} = await open_page(browser, server.origin, '?fli=peer.flc');
    await page.keyboard.press('Space');
    await page.keyboard.press('Home');
    const record_of = (sequence) => (sequence <= pictures.length ? sequence : 2 + ((sequence - 2) % (pictures.length - 1)));
    for (let sequence = 1; sequence <= pictures.length + 3; ++sequence) {
        if (sequence > 1) await page.keyboard.press('ArrowRight');
        assert.equal(await shown(page), sequence);
        const difference = first_difference(await canvas_rgba(page), pictures[record_of(sequence) - 1]);
        assert.equal(difference, -1, `sequence ${sequence}: first different byte ${difference}`);
    }
    const shown_facts = await facts(page);
    assert.equal(shown_facts.size, '320 × 200');
    assert.match(shown_facts.speed, /^171 ms \(171\.0 ms a frame\)$/);
    const box = await page.evaluate(() => document.getElementById('picture').getBoundingClientRect());
    assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, JSON.stringify(box));
    assert.deepEqual(errors, []);
});

test('the facts panel gives the header and the chunk mix that flitool info reads', async () => {
    const {page} = await open_page(browser, server.origin, '?fli=demo.fli&voc=demo.voc');
    const info = JSON.parse(flitool('info', '--json', path.join(files.dir, 'demo.fli')));
    const mix = {};
    for (const record of info.records) for (const chunk of record.chunks) mix[chunk.name] = (mix[chunk.name] ?? 0) + 1;
    const shown_facts = await facts(page);
    const shown_mix = Object.fromEntries(shown_facts.chunks.split(', ').map((entry) => {
        const [name, count] = entry.split(' ');
        return [name, Number(count)];
    }));
    assert.deepEqual(shown_mix, mix);
    assert.equal(shown_facts.size, `${info.header.width} × ${info.header.height}`);
    assert.match(shown_facts.frames, new RegExp(`^${info.header.frames} `));
    assert.match(shown_facts.speed, new RegExp(`^${info.header.speed} \\(`));
    const voc = JSON.parse(flitool('voc', path.join(files.dir, 'demo.voc'), '--json'));
    const sound_blocks = voc.blocks.filter((block) => block.type === 1).length;
    assert.match(shown_facts.blocks, new RegExp(`(^|, )sound ${sound_blocks}(,|$)`));
});

test('320 x 200 is shown at 4:3 with crisp scaling, and fills the window as it changes', async () => {
    const {page} = await open_page(browser, server.origin, '?fli=demo.fli');
    for (const viewport of [{width: 1280, height: 800}, {width: 1700, height: 1300}, {width: 500, height: 900}]) {
        await page.setViewportSize(viewport);
        await settled(page);
        const box = await page.evaluate(() => {
            const canvas = document.getElementById('picture');
            const rect = canvas.getBoundingClientRect();
            return {width: rect.width, height: rect.height, rendering: getComputedStyle(canvas).imageRendering};
        });
        assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `${JSON.stringify(box)} in ${JSON.stringify(viewport)}`);
        assert.ok(box.width <= viewport.width + 0.5 && box.height <= viewport.height + 0.5);
        assert.equal(box.rendering, 'pixelated');
    }
    // Where a whole multiple of 5 x 6 screen pixels per picture pixel fits, that is the size.
    await page.setViewportSize({width: 1700, height: 1300});
    await settled(page);
    const width = await page.evaluate(() => document.getElementById('picture').getBoundingClientRect().width);
    assert.equal(width, 1600);
});

test('keys: Space or P pauses sound and pictures together, . steps, Escape stops, F goes full screen and back', async () => {
    const {page, errors} = await open_page(browser, server.origin, '?fli=demo.fli&voc=demo.voc');
    const status = () => page.evaluate(() => document.getElementById('status').textContent);
    const still = async () => {
        const before = await shown(page);
        await page.waitForTimeout(300);  // more than five frame intervals of the demo
        return (await shown(page)) === before;
    };
    await page.waitForFunction(() => trelk_page.frames_shown() > 3);
    await page.keyboard.press('Space');
    assert.equal(await status(), 'paused');
    await page.waitForFunction(() => trelk_page.state.audio.state === 'suspended');
    assert.ok(await still(), 'pictures stop while paused');
    // flitool play's keys do the same: '.' steps a frame while paused, P plays on.
    const at = await shown(page);
    await page.keyboard.press('.');
    await page.waitForFunction((n) => trelk_page.frames_shown() === n + 1, at);
    await page.keyboard.press('p');
    assert.equal(await status(), 'playing');
    // The context reports running once its rendering has started again.
    await page.waitForFunction(() => trelk_page.state.audio.state === 'running');
    const paused_at = await shown(page);
    await page.waitForFunction((n) => trelk_page.frames_shown() > n, paused_at, {timeout: 5000});

    await page.keyboard.press('Escape');
    assert.equal(await status(), 'stopped');
    assert.ok(await still(), 'pictures stop after Escape');
    assert.equal(await page.evaluate(() => trelk_page.state.voice), null);
    // Space after a stop plays again from frame 1.
    await page.keyboard.press('Space');
    assert.equal(await status(), 'playing');
    assert.ok((await shown(page)) <= 2);

    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage');
    await settled(page);
    const box = await page.evaluate(() => document.getElementById('picture').getBoundingClientRect());
    assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, JSON.stringify(box));
    await page.keyboard.press('F');
    await page.waitForFunction(() => document.fullscreenElement === null);
    assert.deepEqual(errors, []);
});
