// SPDX-License-Identifier: MIT
#include "tools/outputs/output_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "anim/errors.h"
#include "anim/fli_format.h"
#include "anim/flic_reader.h"
#include "anim/reader.h"
#include "pcsvc/file_services.h"

namespace {

// Decides whether an existing file may be replaced by what it holds, not by its name.
// existing_output_refusal first lets through what is forced, missing, empty or not a regular file,
// and only then has file_is_of_kind look at the content. The two animation kinds are tried with
// their readers, the others by a signature in the first bytes. A file that cannot be opened or
// matched counts as another kind and is kept. The longest signature, the VOC one, takes all 20
// bytes.
constexpr size_t HEAD_BYTES = 20;

struct Head {
    unsigned char bytes[HEAD_BYTES] = {};
    size_t size = 0;

    bool starts_with(const char* text, size_t length, size_t at = 0) const {
        // The size is checked first, so the zeros after a short file's bytes are never compared:
        // "WAVE" at 8 needs 12 bytes read.
        return size >= at + length && std::memcmp(bytes + at, text, length) == 0;
    }
};

Head file_head(const std::string& path) {
    Head head;
    // Opening a FIFO for reading would otherwise wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return head;
    const ssize_t got = read(fd, head.bytes, HEAD_BYTES);
    close(fd);
    // A failed read gives -1, which must not become a huge size; it leaves an empty head that
    // matches no kind.
    head.size = got > 0 ? static_cast<size_t>(got) : 0;
    return head;
}

// MP4 and QuickTime files begin with an atom of one of these types;
// Matroska and WebM with the EBML mark.
bool is_video_head(const Head& head) {
    for (const char* atom : {"ftyp", "moov", "mdat", "free", "wide", "skip", "pnot"}) {
        // An atom starts with a four-byte size, so its type is at offset 4.
        if (head.starts_with(atom, 4, 4)) return true;
    }
    return head.starts_with("\x1a\x45\xdf\xa3", 4);
}

const char* kind_name(OutputKind kind) {
    switch (kind) {
        case OutputKind::FLI:
            return "an FLI file";
        case OutputKind::FLIC:
            return "an FLI or FLC file";
        case OutputKind::PNG:
            return "a PNG file";
        case OutputKind::JPEG:
            return "a JPEG file";
        case OutputKind::GIF:
            return "a GIF file";
        case OutputKind::VIDEO:
            return "a video file";
        case OutputKind::WAV:
            return "a WAV file";
        case OutputKind::FLAC:
            return "a FLAC file";
        case OutputKind::VOC:
            return "a Creative Voice File";
    }
    return "";
}

// Whether the file at `path` is of `kind`.
bool file_is_of_kind(const std::string& path, OutputKind kind) {
    if (kind == OutputKind::FLIC) {
        FlicReader reader;
        // Opening is the whole test, so a reader that opened is closed at once and nothing is kept
        // from it.
        if (flic_open(path.c_str(), &reader) != ERR_OK) return false;
        flic_close(&reader);
        return true;
    }
    if (kind == OutputKind::FLI) {
        FliHeader header;
        const int16_t opened = anim_open(path.c_str(), &header);
        // The result is an error when negative and otherwise the handle to close.
        if (opened < 0) return false;
        file_close(static_cast<FileHandle>(opened));
        return true;
    }
    const Head head = file_head(path);
    switch (kind) {
        case OutputKind::PNG:
            return head.starts_with("\x89PNG\r\n\x1a\n", 8);
        case OutputKind::JPEG:
            return head.starts_with("\xff\xd8\xff", 3);
        case OutputKind::GIF:
            return head.starts_with("GIF87a", 6) || head.starts_with("GIF89a", 6);
        case OutputKind::VIDEO:
            return is_video_head(head);
        case OutputKind::WAV:
            return head.starts_with("RIFF", 4) && head.starts_with("WAVE", 4, 8);
        case OutputKind::FLAC:
            return head.starts_with("fLaC", 4);
        case OutputKind::VOC:
            return head.starts_with("Creative Voice File\x1a", 20);
        case OutputKind::FLI:
        case OutputKind::FLIC:
            // Both kinds returned above; they are listed so that the switch names every kind.
            break;
    }
    return false;
}

}  // namespace

std::string existing_output_refusal(const std::string& output, OutputKind kind, bool force,
                                    LinkAtOutput links) {
    struct stat existing {};
    // stat looks at the file a link leads to, lstat at the link itself, which is not a regular
    // file and so passes below.
    const int found = links == LinkAtOutput::REPLACE_TARGET ? stat(output.c_str(), &existing)
                                                            : lstat(output.c_str(), &existing);
    if (force || found != 0 || !S_ISREG(existing.st_mode) || existing.st_size == 0) return "";
    if (file_is_of_kind(output, kind)) return "";
    return output + ": exists and is not " + kind_name(kind) + "; give --force to replace it";
}
