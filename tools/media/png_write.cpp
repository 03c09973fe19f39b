// SPDX-License-Identifier: MIT
#include <png.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "tools/media/png_failure.h"
#include "tools/media/png_io.h"

// Writes one PNG in a fixed order: the constructor sends the header and palette, write_row the
// pixel rows from the top, and finish the closing chunks and a flush. This state is shared by all
// of them and lives on the heap, so the failure record libpng points to keeps its address. Once
// `failed` is set, write_row and finish return false without calling libpng again. A constructor
// that fails still leaves a usable object, whose first write_row reports it. The FILE stays the
// caller's to close.
struct PngRowWriter::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngFailure failure{};
    std::FILE* file = nullptr;
    bool failed = false;
};

// Each method that calls libpng sets its own return point: libpng reports
// errors by longjmp to the most recent setjmp.
PngRowWriter::PngRowWriter(std::FILE* file, int32_t width, int32_t height, PngKind kind,
                           const ColorMap* palette, PngCompression compression)
    : state_(new State) {
    State* s = state_;
    s->file = file;
    s->png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &s->failure, record_png_error, ignore_png_warning);
    if (s->png != nullptr) s->info = png_create_info_struct(s->png);
    // Whatever was created before the failure is freed by the destructor, which runs because the
    // constructor returns normally.
    if (s->png == nullptr || s->info == nullptr) {
        fail("out of memory");
        return;
    }
    if (setjmp(png_jmpbuf(s->png))) {
        fail_in_libpng();
        return;
    }
    png_init_io(s->png, file);
    png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 kind == PngKind::INDEXED ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (kind == PngKind::INDEXED) {
        // A plain array, so a longjmp out of png_set_PLTE skips no destructor. `palette` is read
        // only here and must not be null for INDEXED.
        png_color entries[256];
        for (int i = 0; i < 256; ++i) {
            entries[i].red = (*palette)[3 * i];
            entries[i].green = (*palette)[3 * i + 1];
            entries[i].blue = (*palette)[3 * i + 2];
        }
        png_set_PLTE(s->png, s->info, entries, 256);
    }
    // The level has to be chosen before any row is compressed.
    if (compression == PngCompression::FAST) png_set_compression_level(s->png, 1);
    png_write_info(s->png, s->info);
}

bool PngRowWriter::fail(std::string why) {
    state_->failed = true;
    error_ = std::move(why);
    return false;
}

bool PngRowWriter::fail_in_libpng() {
    // A file that refused the bytes (a full disk, a size limit) gives the host's reason.
    if (std::ferror(state_->file) && errno != 0) return fail(std::strerror(errno));
    return fail(std::string("write failed (") + state_->failure.message + ")");
}

PngRowWriter::~PngRowWriter() {
    // Freed whether or not finish was reached, and before the state, because libpng's error
    // pointer leads into it.
    if (state_->png != nullptr) png_destroy_write_struct(&state_->png, &state_->info);
    delete state_;
}

bool PngRowWriter::write_row(const uint8_t* row) {
    State* s = state_;
    if (s->failed) return false;
    if (setjmp(png_jmpbuf(s->png))) return fail_in_libpng();
    png_write_row(s->png, row);
    return true;
}

bool PngRowWriter::finish() {
    State* s = state_;
    if (s->failed) return false;
    if (setjmp(png_jmpbuf(s->png))) return fail_in_libpng();
    png_write_end(s->png, nullptr);
    // The last bytes may still sit in stdio's buffer, so a full disk can first show up at this
    // flush.
    if (std::fflush(s->file) != 0 || std::ferror(s->file))
        return fail(errno != 0 ? std::strerror(errno) : "write failed");
    return true;
}
