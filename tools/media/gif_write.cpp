// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tools/media/gif_io.h"

// What the writer carries between calls. The same object is giflib's user data, which is how
// put_bytes, a static callback, finds the buffer and the descriptor.
struct GifAnimationWriter::State {
    GifFileType* gif = nullptr;
    // giflib hands over a few bytes at a time; they are written in pieces
    // through our own descriptor, so that a refused write keeps its reason.
    int fd = -1;
    // Bytes accepted from giflib but not yet written to the descriptor.
    std::vector<uint8_t> pending;
    // The errno of the first refused write, 0 until then. Once it is set, put_bytes and flush
    // refuse further work, so no later bytes land after a gap.
    int write_error = 0;
    int32_t width = 0, height = 0;
    bool started = false;
    // Set by any failure and not cleared, so add_frame and finish return false from then on and
    // error_ keeps its text.
    bool failed = false;
    ColorMap global{};
    ColorMap previous_palette{};
    std::vector<uint8_t> previous;  // the screen as the last image left it
    std::vector<GifPixelType> line;

    bool flush();
};

namespace {

constexpr size_t WRITE_PIECE_BYTES = size_t{1} << 16;

// Loops because write may take only part of the bytes. An interrupted call is tried again; a call
// that takes nothing is reported as EIO, since errno says nothing about it and the loop would
// otherwise not advance.
bool write_all(int fd, const uint8_t* bytes, size_t count, int* reason) {
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *reason = written < 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Entry numbers of 256-entry palettes need 8 bits.
constexpr int GIF_COLOR_BITS = 8;

// The table returned belongs to the caller, who frees it with GifFreeMapObject; giflib's put
// functions make their own copy.
ColorMapObject* make_table(const ColorMap& palette) {
    std::vector<GifColorType> colors(256);
    for (size_t i = 0; i < 256; ++i) colors[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    return GifMakeMapObject(256, colors.data());
}

}  // namespace

GifAnimationWriter::GifAnimationWriter(const std::string& path, int32_t width, int32_t height)
    : GifAnimationWriter(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), width, height) {}

// Takes over the descriptor: finish or the destructor closes it. A negative one, as a failed open
// gives, leaves the writer in the failed state.
GifAnimationWriter::GifAnimationWriter(int fd, int32_t width, int32_t height) : state_(new State) {
    State& s = *state_;
    s.width = width;
    s.height = height;
    s.fd = fd;
    if (fd < 0) {
        s.failed = true;
        error_ = std::strerror(errno);
        return;
    }
    int code = 0;
    s.gif = EGifOpen(state_, &GifAnimationWriter::put_bytes, &code);
    if (s.gif == nullptr) {
        s.failed = true;
        error_ = GifErrorString(code);
    }
}

// Returning anything but the full count tells giflib that the write failed. Bytes gather until
// 65536 or more are pending and then go out together.
int GifAnimationWriter::put_bytes(GifFileType* gif, const uint8_t* bytes, int count) {
    State& s = *static_cast<State*>(gif->UserData);
    if (s.write_error != 0) return 0;
    s.pending.insert(s.pending.end(), bytes, bytes + count);
    if (s.pending.size() >= WRITE_PIECE_BYTES && !s.flush()) return 0;
    return count;
}

bool GifAnimationWriter::State::flush() {
    if (write_error != 0) return false;
    const bool written = write_all(fd, pending.data(), pending.size(), &write_error);
    // Cleared after a failure too; write_error already blocks any further write.
    pending.clear();
    return written;
}

std::string GifAnimationWriter::problem(int code) const {
    // The host's reason when the file refused the bytes (a full disk, a size
    // limit), giflib's otherwise.
    if (state_->write_error != 0) return std::strerror(state_->write_error);
    return std::string("write failed (") + GifErrorString(code) + ")";
}

// giflib is closed first because closing it can still call put_bytes, which needs the state. What
// is then left pending is not flushed, so only finish completes the file.
GifAnimationWriter::~GifAnimationWriter() {
    if (state_->gif != nullptr) {
        int ignored = 0;
        EGifCloseFile(state_->gif, &ignored);
    }
    if (state_->fd >= 0) close(state_->fd);
    delete state_;
}

// Takes one entry number per pixel for the whole screen, row by row. The first call also writes
// the header, the global table taken from its palette, and the loop extension.
bool GifAnimationWriter::add_frame(const uint8_t* pixels, const ColorMap& palette, uint16_t delay_cs) {
    State& s = *state_;
    if (s.failed) return false;
    auto fail = [&]() {
        s.failed = true;
        error_ = problem(s.gif->Error);
        return false;
    };
    const size_t screen_pixels = static_cast<size_t>(s.width) * s.height;
    if (!s.started) {
        s.started = true;
        s.global = palette;
        ColorMapObject* table = make_table(palette);
        // Has to precede the screen descriptor, which writes the version into the header; the
        // extensions below belong to GIF89a.
        EGifSetGifVersion(s.gif, true);
        const int put = EGifPutScreenDesc(s.gif, s.width, s.height, GIF_COLOR_BITS, 0, table);
        GifFreeMapObject(table);
        if (put == GIF_ERROR) return fail();
        // The application extension that browsers read as "loop forever".
        static const GifByteType LOOP_FOREVER[3] = {1, 0, 0};
        if (EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(s.gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(s.gif, 3, LOOP_FOREVER) == GIF_ERROR ||
            EGifPutExtensionTrailer(s.gif) == GIF_ERROR) {
            return fail();
        }
    }

    // With the palette unchanged only the changed rectangle is stored; a new
    // palette recolours the whole screen, so it is stored whole.
    int32_t left = 0, top = 0, right = s.width, bottom = s.height;
    if (!s.previous.empty() && palette == s.previous_palette) {
        // Starts with the bounds inside out so that the first differing pixel sets all four.
        // Differences at column 3, row 5 and column 7, row 2 give left 3, top 2, right 8, bottom
        // 6: a 5 by 4 image.
        left = s.width, top = s.height, right = 0, bottom = 0;
        for (int32_t y = 0; y < s.height; ++y) {
            const uint8_t* row = pixels + static_cast<size_t>(y) * s.width;
            const uint8_t* before = s.previous.data() + static_cast<size_t>(y) * s.width;
            for (int32_t x = 0; x < s.width; ++x) {
                if (row[x] == before[x]) continue;
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
        }
        // Nothing changed: one unchanged pixel still carries the delay.
        if (right == 0) left = 0, top = 0, right = 1, bottom = 1;
    }

    // Leaving each image in place is what allows the next one to store only its changed rectangle.
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay_cs, NO_TRANSPARENT_COLOR};
    GifByteType control_bytes[4];
    const size_t control_length = EGifGCBToExtension(&control, control_bytes);
    if (EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(control_length), control_bytes) ==
        GIF_ERROR) {
        return fail();
    }
    ColorMapObject* table = palette == s.global ? nullptr : make_table(palette);
    // giflib keeps a copy of the last local table and forgets it, unfreed,
    // when the next image has none; give it back first.
    if (table == nullptr && s.gif->Image.ColorMap != nullptr) {
        GifFreeMapObject(s.gif->Image.ColorMap);
        s.gif->Image.ColorMap = nullptr;
    }
    const int put = EGifPutImageDesc(s.gif, left, top, right - left, bottom - top, false, table);
    if (table != nullptr) GifFreeMapObject(table);
    if (put == GIF_ERROR) return fail();
    s.line.resize(static_cast<size_t>(right - left));
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * s.width + left;
        // Copied because EGifPutLine takes a writable buffer, while the caller's pixels are const.
        std::copy(row, row + (right - left), s.line.begin());
        if (EGifPutLine(s.gif, s.line.data(), right - left) == GIF_ERROR) return fail();
    }
    // Done only once the image has been written, so the next comparison is with what the file
    // shows. The whole screen is kept, not just the stored rectangle.
    s.previous.assign(pixels, pixels + screen_pixels);
    s.previous_palette = palette;
    return true;
}

// Closes in order: giflib adds its trailer through put_bytes, flush writes what is pending, then
// the descriptor is closed, whose own failure counts as a failed write. Clearing gif and fd keeps
// the destructor from closing them twice.
bool GifAnimationWriter::finish() {
    State& s = *state_;
    if (s.failed) return false;
    int code = 0;
    const bool closed = EGifCloseFile(s.gif, &code) != GIF_ERROR;
    s.gif = nullptr;
    const bool flushed = closed && s.flush();
    const bool fd_closed = close(s.fd) == 0;
    if (!fd_closed && s.write_error == 0) s.write_error = errno;
    s.fd = -1;
    if (!flushed || !fd_closed) {
        s.failed = true;
        error_ = problem(code);
        return false;
    }
    return true;
}
