// SPDX-License-Identifier: MIT
// A damaged file shows the library's message in the page, and the page
// goes on working for the next file.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {flitool, open_page, start_session} from './harness.mjs';

let session, files, server, browser, demo_fli, demo_voc, record_offsets;

before(async () => {
    session = await start_session('damaged', (dir) => {
        flitool('demo', dir);
        demo_fli = readFileSync(path.join(dir, 'demo.fli'));
        demo_voc = readFileSync(path.join(dir, 'demo.voc'));
        record_offsets = JSON.parse(flitool('info', '--json', path.join(dir, 'demo.fli'))).records.map((r) => r.offset);
    });
    ({files, server, browser} = session);
});

after(() => session?.close());

function changed(bytes, offset, value) {
    const copy = Buffer.from(bytes);
    copy.writeUInt16LE(value, offset);
    return copy;
}

const message = (page) => page.evaluate(() => {
    const element = document.getElementById('message');
    return element.hidden ? '' : element.textContent;
});

async function pick(page, ...picked) {
    await page.setInputFiles('#picker', picked.map(({name, bytes}) => ({name, mimeType: 'application/octet-stream',
        buffer: bytes})));
}

test('each damaged file gets its message, and the demo plays after it', async () => {
    const cases = [
        {name: 'short.fli', bytes: () => demo_fli.subarray(0, 100), text: 'short.fli: Not correct type of file'},
        {name: 'magic.fli', bytes: () => changed(demo_fli, 4, 0x1234), text: 'magic.fli: Not correct type of file'},
        {name: 'frame1.fli', bytes: () => changed(demo_fli, record_offsets[0] + 4, 0),
            text: 'frame1.fli: File internally damaged'},
        // Frames 1 and 2 are shown; the third cannot be read.
        {name: 'cut.fli', bytes: () => demo_fli.subarray(0, record_offsets[2] + 100), text: 'File too short',
            shown: 2},
        {name: 'frame5.fli', bytes: () => changed(demo_fli, record_offsets[4] + 4, 0xF1FB),
            text: 'File internally damaged', shown: 4},
        {name: 'demo.fli', bytes: () => demo_fli, sound: {name: 'bad.voc', bytes: changed(demo_voc, 24, 0)},
            text: 'Open bad.voc file error'},
    ];
    const {page, errors} = await open_page(browser, server.origin);
    for (const damaged of cases) {
        await pick(page, {name: damaged.name, bytes: damaged.bytes()}, ...(damaged.sound ? [damaged.sound] : []));
        await page.waitForFunction(() => !document.getElementById('message').hidden, null, {timeout: 10000});
        assert.equal(await message(page), damaged.text, damaged.name);
        if (damaged.shown !== undefined) {
            assert.equal(await page.evaluate(() => trelk_page.frames_shown()), damaged.shown, damaged.name);
        }
        await pick(page, {name: 'demo.fli', bytes: demo_fli}, {name: 'demo.voc', bytes: demo_voc});
        await page.waitForFunction(() => trelk_page.frames_shown() > 5, null, {timeout: 10000});
        assert.equal(await message(page), '', `after ${damaged.name}`);
    }
    assert.deepEqual(errors, []);
});

test('files dropped on the page play, and a dropped damaged one is refused the same way', async () => {
    const {page, errors} = await open_page(browser, server.origin);
    const drop = (name, bytes) => page.evaluate(([file_name, base64]) => {
        const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([data], file_name));
        document.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, [name, bytes.toString('base64')]);
    await drop('broken.fli', changed(demo_fli, 4, 0));
    await page.waitForFunction(() => !document.getElementById('message').hidden);
    assert.equal(await message(page), 'broken.fli: Not correct type of file');
    await drop('demo.fli', demo_fli);
    await page.waitForFunction(() => trelk_page.frames_shown() > 5, null, {timeout: 10000});
    assert.equal(await message(page), '');
    assert.deepEqual(errors, []);
});
