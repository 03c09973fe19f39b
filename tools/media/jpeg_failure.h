// SPDX-License-Identifier: MIT
// How libjpeg's errors reach our code: its handler must not return, so it
// keeps the message and jumps back to the caller's setjmp; notes and
// warnings are dropped.
#pragma once
#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] inline void record_jpeg_error(j_common_ptr info) {
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    info->err->format_message(info, failure->message);
    std::longjmp(failure->back, 1);
}

inline void ignore_jpeg_message(j_common_ptr) {}

// The error manager of a compressor or decompressor, reporting to `failure`.
inline jpeg_error_mgr* jpeg_failure_manager(JpegFailure* failure) {
    jpeg_error_mgr* manager = jpeg_std_error(&failure->manager);
    manager->error_exit = record_jpeg_error;
    manager->output_message = ignore_jpeg_message;
    return manager;
}
