// Whole pictures against checked-in references. A reference is the CRC-32 of the picture's
// .raw snapshot bytes (the 64,000 pixels, then red, green and blue of every palette entry),
// as zlib computes it; of a snapshot file it is what
//   python3 -c 'import sys, zlib; print(hex(zlib.crc32(open(sys.argv[1], "rb").read())))' F.raw
// prints. A picture that differs is kept as NAME.png in the folder the test runs in, so that
// it can be looked at before a new reference is taken.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "capture/snapshot.h"
#include "display/display_state.h"

namespace zandrel::test {

constexpr size_t raw_picture_bytes = frame_bytes + 3 * 256;

inline std::string raw_picture(const DisplayState& ds) {
    std::string raw(ds.frame.begin(), ds.frame.end());
    for (const DacEntry& e : ds.palette) {
        raw += static_cast<char>(e.red);
        raw += static_cast<char>(e.green);
        raw += static_cast<char>(e.blue);
    }
    return raw;
}

inline uint32_t picture_digest(const std::string& raw) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
}

inline std::string hex_digest(uint32_t digest) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", digest);
    return text;
}

// RAW (a .raw snapshot's bytes) against its reference digest.
inline testing::AssertionResult picture_is(const std::string& raw, uint32_t reference,
                                           const std::string& name) {
    if (raw.size() != raw_picture_bytes)
        return testing::AssertionFailure() << name << ": " << raw.size() << " bytes, not a picture";
    const uint32_t digest = picture_digest(raw);
    if (digest == reference) return testing::AssertionSuccess();
    std::array<DacEntry, 256> palette{};
    for (size_t i = 0; i < palette.size(); ++i) {
        palette[i] = DacEntry{static_cast<uint8_t>(raw[frame_bytes + 3 * i]),
                              static_cast<uint8_t>(raw[frame_bytes + 3 * i + 1]),
                              static_cast<uint8_t>(raw[frame_bytes + 3 * i + 2])};
    }
    const std::string kept = (std::filesystem::current_path() / (name + ".png")).string();
    std::string error;
    const bool wrote = write_picture_png(reinterpret_cast<const uint8_t*>(raw.data()), palette,
                                         PictureScale{}, kept, error);
    return testing::AssertionFailure()
           << name << ": the picture's digest is " << hex_digest(digest) << ", not the reference "
           << hex_digest(reference) << (wrote ? "; the picture is in " + kept : "; " + error);
}

}  // namespace zandrel::test
