// The peer-written MS-NRBF reference files (tests/fixtures/nrbf, see its README) and the
// values each one holds, for the storage and save-record tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_data.h"

namespace qv::test {

inline std::string nrbf_fixture_path(const std::string& name) { return test_data_path("nrbf/" + name); }

// Throws, naming the file, when it is missing.
inline std::vector<uint8_t> read_nrbf_fixture(const std::string& name) { return read_test_data("nrbf/" + name); }

struct CoinsFixture {
    const char* file;
    int32_t totalCoins;
    int32_t tickets;
};

struct GarageFixture {
    const char* file;
    std::vector<bool> boughtCars;
    size_t size;  // bytes in the file
    size_t end;   // offset just past the first MessageEnd
};

inline const std::vector<CoinsFixture>& coins_fixtures() {
    static const std::vector<CoinsFixture> all = {
        {"coins_1000_10.bin", 1000, 10},
        {"coins_0_0.bin", 0, 0},
        {"coins_max.bin", 2147483647, 2147483647},
        {"coins_negative.bin", -5, 3},
    };
    return all;
}

inline const std::vector<GarageFixture>& garage_fixtures() {
    static const std::vector<GarageFixture> all = {
        {"garage_10_first.bin", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 178, 178},
        {"garage_10_mixed.bin", {1, 0, 1, 1, 0, 0, 0, 0, 0, 1}, 178, 178},
        {"garage_12.bin", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 180, 180},
        {"garage_empty.bin", {}, 168, 168},
        // An older, longer record overwritten without truncation: two stale bytes follow.
        {"garage_overwrite_trailing.bin", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 180, 178},
    };
    return all;
}

inline std::vector<std::string> all_nrbf_fixture_names() {
    std::vector<std::string> names;
    for (const CoinsFixture& f : coins_fixtures()) names.emplace_back(f.file);
    for (const GarageFixture& f : garage_fixtures()) names.emplace_back(f.file);
    return names;
}

// Bytes from a hex string; spaces are ignored.
inline std::vector<uint8_t> from_hex(const std::string& hex) {
    std::vector<uint8_t> out;
    int hi = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

}  // namespace qv::test
