// SPDX-License-Identifier: MIT
// An input file's bytes, looked at before they are taken in: the first few
// are read on their own so that a header check can refuse a file (or an
// endless device) at once, and only then is the rest mapped (a regular file,
// whose pages are read as they are looked at) or read (a pipe).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class InputBytes {
public:
    InputBytes() = default;
    ~InputBytes();
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    // Opens `path` and reads up to `head_bytes` from its start; false with
    // the host's reason.
    bool open(const std::string& path, size_t head_bytes, std::string* error);
    std::span<const uint8_t> head() const { return head_; }
    // The whole file, head included.
    bool load(std::string* error);
    std::span<const uint8_t> bytes() const { return {data_, size_}; }

private:
    int fd_ = -1;
    std::vector<uint8_t> head_;
    std::vector<uint8_t> read_;  // a file that cannot be mapped
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    void* mapping_ = nullptr;
};
