// Round trip with .NET's own BinaryFormatter (nrbf_peer.cs beside this file, compiled
// with Mono's mcs): what we write it must read with the same values, and the other way
// round. Skipped, saying so, where mcs and mono are not installed.
#include "platform/storage/nrbf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>


namespace qv {
namespace {

namespace fs = std::filesystem;

// What a shell command left behind. status is the raw value from pclose, not an exit code: exit
// code 1 reads as 256 on Linux, so callers compare it with 0 alone. It stays -1 if the pipe could
// not be opened.
struct Output {
    int status = -1;
    std::string out;
};

// Joins stderr to stdout so that compiler errors and .NET exceptions reach the test messages.
// Trailing line ends are trimmed, which lets callers compare the output with a plain string.
Output run(const std::string& command) {
    Output r;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The output has been read to its end by now. Closing earlier could break the command's pipe
    // while it is still writing.
    r.status = ::pclose(p);
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
    return r;
}

// Inside single quotes the shell expands nothing. A quote in the text closes the string, adds an
// escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string sh_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Compiles the peer once for the suite and keeps it in static members. Suite setup notes why the
// peer cannot be used, and SetUp turns that note into a skip or a failure for each test.
class NrbfPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::system("command -v mcs >/dev/null 2>&1 && command -v mono >/dev/null 2>&1") != 0) {
            skip_reason_ = "mcs and mono are not on PATH (Debian: mono-mcs mono-runtime, which ./run test installs)";
            return;
        }
        std::string tmpl = (fs::temp_directory_path() / "qv_nrbf_peer_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            build_error_ = "cannot make a temp folder";
            return;
        }
        dir_ = tmpl;
        // The output's name makes the assembly "Quorvel", the library our files name.
        const std::string source = std::string(QV_SOURCE_DIR) + "/tests/platform/storage/nrbf_peer.cs";
        const Output built = run("mcs -nologo -target:exe -out:" + sh_quote(dir_ + "/Quorvel.exe") + " " +
                                 sh_quote(source));
        if (built.status != 0) build_error_ = "compiling " + source + " failed:\n" + built.out;
    }

    static void TearDownTestSuite() {
        // This also runs after a skip, when dir_ is still empty and there is nothing to remove.
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    void SetUp() override {
        if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
        ASSERT_TRUE(build_error_.empty()) << build_error_;
    }

    // The arguments go to the shell as they stand, so callers must quote file names with sh_quote.
    static Output peer(const std::string& args) {
        return run("mono " + sh_quote(dir_ + "/Quorvel.exe") + " " + args);
    }

    static std::string file(const std::string& name) { return dir_ + "/" + name; }

    static void save(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    static std::vector<uint8_t> load(const std::string& name) {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The peer is ready when this and build_error_ are both empty. A missing tool skips the tests;
    // a failed build fails them.
    static inline std::string skip_reason_;
    static inline std::string build_error_;
    static inline std::string dir_;
};

NrbfObject coins(int32_t total, int32_t tickets) {
    NrbfObject o;
    o.class_name = "RichPepe";
    o.members = {{"totalCoins", NrbfValue::of_int32(total)}, {"tickets", NrbfValue::of_int32(tickets)}};
    return o;
}

// maps is just a count. The flags are all false, so 5 maps come back from the peer as "00000".
NrbfObject garage(const std::vector<bool>& cars, size_t maps) {
    NrbfObject o;
    o.class_name = "Harambe";
    o.members = {{"boughtCars", NrbfValue::of_bool_array(cars)},
                 {"boughtMaps", NrbfValue::of_bool_array(std::vector<bool>(maps, false))}};
    return o;
}

// The peer's spelling of a flag array: "1001", or "-" when empty.
std::string digits(const std::vector<bool>& v) {
    std::string s;
    for (bool b : v) s += b ? '1' : '0';
    return s.empty() ? "-" : s;
}

TEST_F(NrbfPeer, ReadsWhatWeWrite) {
    // The smallest int32 is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int, and negating it would give a wider type.
    const struct {
        int32_t total, tickets;
    } coin_cases[] = {{1000, 10}, {0, 0}, {-5, 3}, {2147483647, -2147483647 - 1}, {123456, 7}};
    for (const auto& c : coin_cases) {
        save("ours.pepe", nrbf_write(coins(c.total, c.tickets)));
        const Output r = peer("show " + sh_quote(file("ours.pepe")) + " RichPepe");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "RichPepe " + std::to_string(c.total) + " " + std::to_string(c.tickets));
    }

    // Flags at the first, a middle and the last index give "1000010000001", where a shifted or
    // dropped element shows.
    std::vector<bool> thirteen(13, false);
    thirteen[0] = thirteen[5] = thirteen[12] = true;
    const std::vector<bool> garage_cases[] = {
        {true, false, false, false, false, false, false, false, false, false},
        {true, true, true, true, true, true, true, true, true, true},
        thirteen,
        {},
    };
    for (const std::vector<bool>& cars : garage_cases) {
        save("ours.harambe", nrbf_write(garage(cars, 5)));
        const Output r = peer("show " + sh_quote(file("ours.harambe")) + " Harambe");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "Harambe " + digits(cars) + " 00000");
    }

    // The peer must reject what we reject: a cut file is not a record to .NET either.
    std::vector<uint8_t> cut = nrbf_write(coins(1, 2));
    // The last byte is the MessageEnd record, so the values are all still there and only the end
    // of the stream is gone.
    cut.pop_back();
    save("cut.pepe", cut);
    EXPECT_NE(peer("show " + sh_quote(file("cut.pepe"))).status, 0);
}

TEST_F(NrbfPeer, WeReadWhatItWrites) {
    ASSERT_EQ(peer("coins " + sh_quote(file("peer.pepe")) + " 31337 -4").status, 0);
    NrbfReadResult c = nrbf_read(load("peer.pepe"));
    ASSERT_TRUE(c.ok()) << c.error;
    EXPECT_EQ(*c.object, coins(31337, -4));

    // A longer record overwritten in place by a shorter one, as the original game saves.
    const std::string target = sh_quote(file("peer.harambe"));
    ASSERT_EQ(peer("garage " + target + " 11111111111111 5").status, 0);
    // The file now holds 3 flags written over 14. At one byte per flag, 11 bytes of the older
    // record remain behind the new one.
    ASSERT_EQ(peer("garage " + target + " 010 5 --in-place").status, 0);
    const std::vector<uint8_t> bytes = load("peer.harambe");
    NrbfReadResult g = nrbf_read(bytes);
    ASSERT_TRUE(g.ok()) << g.error;
    // The reader must stop at the first MessageEnd and report that place, short of the leftover
    // bytes.
    EXPECT_LT(g.end, bytes.size());
    EXPECT_EQ(*g.object, garage({false, true, false}, 5));
    EXPECT_EQ(g.object->library, kNrbfDefaultLibrary);
}

}  // namespace
}  // namespace qv
