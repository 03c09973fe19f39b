// SPDX-License-Identifier: MIT
// Directory searches with DOS wildcards, reported in a disk transfer area.
//
// A pattern is an optional "C:" prefix, an optional directory ending in '/',
// and a name pattern in which '?' stands for any one character and '*' for any
// run of characters; "*.*" matches every name, with or without a dot, and
// letters match regardless of case. Entries whose names are longer than the
// 12 characters the transfer area holds are skipped.
//
// Attributes as DOS shows them: directories 0x10, regular files 0x20
// (archive), anything else 0x04 (system); a name starting with '.' (other
// than "." and "..") adds 0x02 (hidden), a file its owner may not write adds
// 0x01 (read-only). Hidden, system and directory entries are found only when
// the attribute mask asks for them.
//
// The search state is the directory, the name pattern, the mask and how many
// entries have been looked at; find_next reopens the directory and goes on
// after them, so no host resource stays open between calls.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pcsvc/file_services.h"

namespace {

constexpr size_t DTA_BYTES = 43;
constexpr size_t DTA_ATTRIBUTE = 21;
constexpr size_t DTA_TIME = 22;
constexpr size_t DTA_DATE = 24;
constexpr size_t DTA_SIZE = 26;
constexpr size_t DTA_NAME = 30;
constexpr size_t DTA_NAME_MAX = 12;

constexpr uint8_t ATTR_READ_ONLY = 0x01;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_SYSTEM = 0x04;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_ARCHIVE = 0x20;
constexpr uint8_t ATTR_SELECTIVE = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY;

uint8_t transfer_area[DTA_BYTES];

struct Search {
    bool active;
    char directory[4096];
    char name_pattern[256];
    uint16_t mask;
    long entries_seen;
};
Search search{};

bool same_letter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool wildcard_match(const char* pattern, const char* name) {
    if (std::strcmp(pattern, "*.*") == 0) return true;
    // Greedy match with one backtrack point: the latest '*' and where it
    // started consuming the name.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern != '\0' && (*pattern == '?' || same_letter(*pattern, *name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

void put_u16(size_t at, uint32_t value) {
    transfer_area[at] = static_cast<uint8_t>(value);
    transfer_area[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put_u32(size_t at, uint32_t value) {
    put_u16(at, value & 0xFFFFu);
    put_u16(at + 2, value >> 16);
}

uint8_t dos_attributes(const char* name, const struct stat& info) {
    uint8_t attributes = S_ISDIR(info.st_mode)   ? ATTR_DIRECTORY
                         : S_ISREG(info.st_mode) ? ATTR_ARCHIVE
                                                 : ATTR_SYSTEM;
    const bool dot_entry = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    if (name[0] == '.' && !dot_entry) attributes |= ATTR_HIDDEN;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= ATTR_READ_ONLY;
    return attributes;
}

// Packed DOS time (hours, minutes, two-second steps) and date (years since
// 1980, month, day) of a modification time, held to the range DOS can show.
void put_time_and_date(time_t modified) {
    struct tm local {};
    uint32_t time_word = 0, date_word = (1u << 5) | 1u;  // 1980-01-01 00:00
    if (localtime_r(&modified, &local) != nullptr && local.tm_year >= 80) {
        if (local.tm_year > 80 + 127) {
            time_word = (23u << 11) | (59u << 5) | 29u;
            date_word = (127u << 9) | (12u << 5) | 31u;
        } else {
            time_word = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
            date_word =
                static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
        }
    }
    put_u16(DTA_TIME, time_word);
    put_u16(DTA_DATE, date_word);
}

void fill_transfer_area(const char* name, uint8_t attributes, const struct stat& info) {
    std::memset(transfer_area, 0, sizeof transfer_area);
    transfer_area[DTA_ATTRIBUTE] = attributes;
    put_time_and_date(info.st_mtime);
    const bool fits = info.st_size >= 0 && static_cast<uint64_t>(info.st_size) <= UINT32_MAX;
    put_u32(DTA_SIZE, fits ? static_cast<uint32_t>(info.st_size) : UINT32_MAX);
    std::memcpy(transfer_area + DTA_NAME, name, std::strlen(name));
}

// Looks for the next matching entry after those already seen.
int16_t continue_search() {
    if (!search.active) return 0;
    DIR* directory = opendir(search.directory);
    if (directory == nullptr) {
        search.active = false;
        return 0;
    }
    for (long skipped = 0; skipped < search.entries_seen; ++skipped) {
        if (readdir(directory) == nullptr) break;
    }
    while (const dirent* entry = readdir(directory)) {
        ++search.entries_seen;
        const char* name = entry->d_name;
        if (std::strlen(name) > DTA_NAME_MAX || !wildcard_match(search.name_pattern, name)) continue;
        char full[sizeof search.directory + sizeof entry->d_name + 1];
        std::snprintf(full, sizeof full, "%s/%s", search.directory, name);
        struct stat info;
        if (stat(full, &info) != 0) continue;
        const uint8_t attributes = dos_attributes(name, info);
        if ((attributes & ATTR_SELECTIVE & ~search.mask) != 0) continue;
        fill_transfer_area(name, attributes, info);
        closedir(directory);
        return 1;
    }
    closedir(directory);
    search.active = false;
    return 0;
}

}  // namespace

uint8_t* dta_get() {
    return transfer_area;
}

int16_t find_first(const char* pattern, uint16_t attribute_mask) {
    search.active = false;
    if (pattern[0] != '\0' && pattern[1] == ':') {
        if (pattern[0] != 'C' && pattern[0] != 'c') return 0;
        pattern += 2;
    }
    const char* slash = std::strrchr(pattern, '/');
    const char* name_pattern = slash != nullptr ? slash + 1 : pattern;
    const size_t directory_length = slash == nullptr   ? 0
                                    : slash == pattern ? 1
                                                       : static_cast<size_t>(slash - pattern);
    if (name_pattern[0] == '\0' || std::strlen(name_pattern) >= sizeof search.name_pattern ||
        directory_length >= sizeof search.directory)
        return 0;
    if (directory_length == 0) {
        std::strcpy(search.directory, ".");
    } else {
        std::memcpy(search.directory, pattern, directory_length);
        search.directory[directory_length] = '\0';
    }
    std::strcpy(search.name_pattern, name_pattern);
    search.mask = attribute_mask;
    search.entries_seen = 0;
    search.active = true;
    return continue_search();
}

int16_t find_next() {
    return continue_search();
}
