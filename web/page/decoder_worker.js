// SPDX-License-Identifier: MIT
// The animation's reader and decoders, off the page's main thread, so that
// no file, however costly its frames, keeps the page from its keys. Requests
// are served one at a time in the order they come; each answer carries the
// request's id, its ErrCode and the current picture as an ImageBitmap.
import {load_library} from './library.js';

const ready = load_library();
let queue = Promise.resolve();

// The current picture as the page draws it, made here so that the page's
// main thread only has to copy it onto the canvas.
function bitmap_of(library) {
    const {width, height} = library.picture_size();
    return createImageBitmap(new ImageData(library.picture().slice(), width, height),
        {premultiplyAlpha: 'none', colorSpaceConversion: 'none'});
}

// `with_picture` sends the current picture whatever the result, so that
// the page has the picture of the frames shown even when the next failed.
async function answer(id, library, code, {facts = null, with_picture = true} = {}) {
    const reply = {id, code, shown: library.frames_shown(), frame: library.frame_on_hand(), facts, picture: null};
    if (code < 0) reply.error = library.error_text(code);
    if (with_picture && library.frames_shown() > 0) reply.picture = await bitmap_of(library);
    self.postMessage(reply, reply.picture === null ? [] : [reply.picture]);
}

const OPERATIONS = {
    load(library, {id, bytes}) {
        const code = library.load_animation(bytes);
        // The chunk mix waits for the survey.
        const facts = code < 0 ? null : {...library.animation_facts(), chunk_mix: null};
        return answer(id, library, code, {facts, with_picture: code >= 0});
    },
    survey(library, {id}) {
        const code = library.survey_animation();
        return answer(id, library, code, {facts: library.animation_facts(), with_picture: false});
    },
    // Frames on in play order up to sequence `to`, or as many as fit in
    // `budget_ms`: a file whose frames decode slower than they play falls
    // behind, but shows a picture now and then and takes the next request.
    advance(library, {id, to, budget_ms}) {
        const start = performance.now();
        let code = 0;
        while (code >= 0 && library.frames_shown() < to && performance.now() - start < budget_ms) {
            code = library.next_frame();
        }
        return answer(id, library, code);
    },
    seek(library, {id, to}) {
        return answer(id, library, library.seek_frame(to));
    },
};

// A failure of the module itself (it could not start, or it stopped) is
// thrown again outside the queue, where it ends the worker: the page gives
// every request owed a failure and the next file a new worker.
self.onmessage = (event) => {
    queue = queue.then(async () => OPERATIONS[event.data.op](await ready, event.data)).catch((error) => {
        setTimeout(() => {
            throw error;
        });
    });
};
