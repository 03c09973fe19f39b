// SPDX-License-Identifier: MIT
// Retakes docs/web.png: the page in headless Chromium playing the demo with
// its voice, paused on one frame so the picture is the same every time.
// usage: node tests/web/screenshot.mjs   (after tests/web/run.sh has built the page)
import path from 'node:path';

import {SOURCE_DIR, flitool, launch, open_page, serve, temp_dir} from './harness.mjs';

const FRAME = 40;

const files = temp_dir('screenshot');
const server = await serve(files.dir);
const browser = await launch();
try {
    flitool('demo', files.dir);
    const {page} = await open_page(browser, server.origin, '?fli=demo.fli&voc=demo.voc');
    await page.keyboard.press('Space');
    await page.keyboard.press('Home');
    const shown = () => page.evaluate(async () => {
        await trelk_page.settled();
        return trelk_page.frames_shown();
    });
    while (await shown() < FRAME) await page.keyboard.press('ArrowRight');
    await page.screenshot({path: path.join(SOURCE_DIR, 'docs/web.png')});
} finally {
    await browser.close();
    await server.close();
    files.remove();
}
