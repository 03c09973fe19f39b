// SPDX-License-Identifier: MIT
// DOS-style file services over POSIX descriptors. A handle is a descriptor
// number, never 0: 0 always means "no handle".
#pragma once
#include <cstdint>

using FileHandle = uint16_t;

// Largest count handed to the host in one read or write.
constexpr int32_t FILE_PIECE_MAX = 49152;

enum : uint16_t { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

// Access mode low byte: 0 read, 1 write, 2 read and write.
FileHandle file_open(const char* name, uint16_t access_mode);
// Creates or truncates; open for reading and writing.
FileHandle file_create(const char* name);
// Takes over a descriptor the caller opened (closing it when it cannot be a
// handle); 0 on failure.
FileHandle file_adopt(int descriptor);
void file_close(FileHandle handle);
// A second handle to the same open file, sharing its position; 0 on failure
// (errno says why).
FileHandle file_duplicate(FileHandle handle);
// Totals below the count asked for mean failure; 0 or negative counts move nothing.
int32_t file_read(FileHandle handle, void* buffer, int32_t count);
// A read at `position` from the start of the file, leaving the handle's own
// position where it was; a negative position reads nothing.
int32_t file_read_at(FileHandle handle, int32_t position, void* buffer, int32_t count);
int32_t file_write(FileHandle handle, const void* buffer, int32_t count);
// New position from the start of the file, or -1.
int32_t file_seek(FileHandle handle, int32_t position, uint16_t origin);
int32_t file_tell(FileHandle handle);

// 1 done, 0 failed.
int16_t file_delete(const char* name);
int16_t file_exists(const char* name);
int16_t file_rename(const char* old_name, const char* new_name);
int16_t dir_create(const char* name);
int16_t dir_remove(const char* name);
int16_t dir_change(const char* path);
int16_t dir_current(char* output);

// Disk transfer area as DOS lays it out (43 bytes): attribute at 21, time at
// 22, date at 24, size (u32) at 26, NUL-terminated name at 30.
uint8_t* dta_get();
int16_t find_first(const char* pattern, uint16_t attribute_mask);
int16_t find_next();
