// The data files that ship with the tests, under tests/fixtures/ of this repository.
// A missing or unreadable one throws, so the test fails naming the file instead of
// going on with nothing.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test {

inline std::string test_data_path(const std::string& relative) {
    return std::string(QV_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

inline std::vector<uint8_t> read_test_data(const std::string& relative) {
    const std::string path = test_data_path(relative);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the test data file " + path + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("cannot read the test data file " + path);
    return bytes;
}

}  // namespace qv::test
