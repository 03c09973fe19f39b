// SPDX-License-Identifier: MIT
// How soon the page answers while a frame takes minutes to decode (the
// browser test's slow file): from a key's event to the status it changes,
// and from the next file's bytes being read to its first frame on screen,
// over RUNS rounds, and the longest task on the page's main thread
// meanwhile; medians and ranges, with the load average. The goal is 100 ms
// for each.
// usage: node tests/web/responsive_bench.mjs   (after tests/web/run.sh has built the page)
import {writeFileSync} from 'node:fs';
import {loadavg} from 'node:os';
import path from 'node:path';

import {flitool, launch, open_page, serve, temp_dir} from './harness.mjs';
import {slow_flc} from './slow_flc_fixture.mjs';

const RUNS = 10;
const GOAL_MS = 100;

const load = () => loadavg().map((value) => value.toFixed(2)).join(' ');

function spread(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return `median ${sorted[sorted.length >> 1].toFixed(1)} ms, range ${sorted[0].toFixed(1)}-${sorted.at(-1).toFixed(1)}`;
}

// Milliseconds from the event of `key` to the status becoming `status`.
async function key_ms(page, key, status) {
    await page.evaluate(([wanted]) => {
        window.answered = new Promise((resolve) => {
            let pressed_at = null;
            document.addEventListener('keydown', (event) => { pressed_at = event.timeStamp; }, {once: true, capture: true});
            const watch = new MutationObserver(() => {
                if (document.getElementById('status').textContent !== wanted || pressed_at === null) return;
                watch.disconnect();
                resolve(performance.now() - pressed_at);
            });
            watch.observe(document.getElementById('status'), {childList: true, characterData: true, subtree: true});
        });
    }, [status]);
    await page.keyboard.press(key);
    return page.evaluate(() => window.answered);
}

const files = temp_dir('responsive-bench');
const server = await serve(files.dir);
const browser = await launch();
try {
    flitool('demo', files.dir);
    const slow = path.join(files.dir, 'slow.flc');
    writeFileSync(slow, slow_flc());
    console.log(`load average at the start ${load()}`);
    const {page} = await open_page(browser, server.origin);
    // Every task of 50 ms or more on the page's main thread.
    await page.evaluate(() => {
        window.long_tasks = [];
        new PerformanceObserver((list) => window.long_tasks.push(...list.getEntries().map((e) => e.duration)))
            .observe({type: 'longtask'});
    });
    const figures = {slow_first: [], space: [], escape: [], next_file: []};
    for (let run = 0; run < RUNS; ++run) {
        const opened = await page.evaluate(() => trelk_page.state.timings.length);
        await page.setInputFiles('#picker', slow);
        await page.waitForFunction((n) => trelk_page.state.timings.length === n + 1 &&
            trelk_page.state.timings[n].shown_ms !== null && trelk_page.state.library.busy &&
            trelk_page.state.library.ahead === null, opened, {timeout: 60000});
        figures.slow_first.push(await page.evaluate((n) => trelk_page.state.timings[n].shown_ms, opened));
        figures.space.push(await key_ms(page, 'Space', 'paused'));
        figures.escape.push(await key_ms(page, 'Escape', 'stopped'));
        await page.setInputFiles('#picker', path.join(files.dir, 'demo.fli'));
        await page.waitForFunction((n) => trelk_page.state.timings[n + 1]?.shown_ms != null, opened, {timeout: 60000});
        figures.next_file.push(await page.evaluate((n) => trelk_page.state.timings[n + 1].shown_ms, opened));
    }
    console.log(`over ${RUNS} rounds, while frame 2 of a 24-bit 4096 x 4096 FLC decodes (goal within ${GOAL_MS} ms):`);
    console.log(`  Space to "paused":                     ${spread(figures.space)}`);
    console.log(`  Escape to "stopped":                   ${spread(figures.escape)}`);
    console.log(`  the next file's frame 1 on screen:     ${spread(figures.next_file)}`);
    console.log(`  (the slow file's own frame 1 on screen: ${spread(figures.slow_first)})`);
    const long_tasks = await page.evaluate(() => window.long_tasks);
    console.log(`  main-thread tasks of 50 ms or more: ${long_tasks.length}` +
        (long_tasks.length > 0 ? `, longest ${Math.max(...long_tasks).toFixed(1)} ms` : ''));
    console.log(`load average at the end ${load()}`);
} finally {
    await browser.close();
    await server.close();
    files.remove();
}
