// Whole-file reads, crash-safe writes (checked by killing a writer at random moments)
// and moving damaged files aside without losing a byte.
#include "platform/storage/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed with everything in it afterwards.
class ScratchDir {
public:
    // If no folder can be made, path_ stays empty and ok() is false. Tests assert ok() first,
    // because file() would then build names directly under the root folder.
    ScratchDir() {
        std::string tmpl = (fs::temp_directory_path() / "qv_files_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the string's own buffer is passed and
        // then kept as the path.
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which matters in a destructor.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Directory iteration has no defined order; sorting lets a test compare the result with a
    // literal list. Subfolders are listed but not entered.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Reads through the standard library, so the writer tests do not rest on read_file. A file that
// cannot be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes in place, dropping any old content. The temporary stream closes at the end of the
// statement, so the bytes can be read back on return.
void put(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// [SECTION] read_file

TEST(ReadFile, StatusBySizeAndKind) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    put(dir.file("four"), "abcd");
    put(dir.file("empty"), "");
    fs::create_directory(dir.file("folder"));

    // The cap is inclusive: four bytes pass with cap 4, while cap 3 gives TooLarge and no partial
    // bytes. A path whose parent folder is absent counts as Missing, not as an error.
    const struct {
        const char* name;
        size_t cap;
        FileStatus status;
        size_t size;
    } cases[] = {
        {"four", 4, FileStatus::Ok, 4},
        {"four", 3, FileStatus::TooLarge, 0},
        {"empty", 0, FileStatus::Ok, 0},
        {"missing", 100, FileStatus::Missing, 0},
        {"missing/below", 100, FileStatus::Missing, 0},
        {"folder", 100, FileStatus::Error, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " cap " + std::to_string(c.cap));
        FileRead r = read_file(dir.file(c.name), c.cap);
        EXPECT_EQ(r.status, c.status) << r.error;
        EXPECT_EQ(r.bytes.size(), c.size);
        // Missing is an ordinary answer without a message; TooLarge and Error must explain
        // themselves.
        EXPECT_EQ(r.error.empty(), c.status == FileStatus::Ok || c.status == FileStatus::Missing);
    }
    EXPECT_EQ(read_file(dir.file("four"), 4).bytes, bytes_of("abcd"));
}

// [SECTION] write_file_atomic

TEST(WriteFileAtomic, ReplacesTheWholeFileAndLeavesNothingBehind) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("SaveGame.harambe");

    ASSERT_TRUE(write_file_atomic(path, bytes_of("a longer old record")));
    EXPECT_EQ(slurp(path), bytes_of("a longer old record"));
    ::chmod(path.c_str(), 0640);

    // Unlike an in-place write, a shorter record leaves no stale tail.
    ASSERT_TRUE(write_file_atomic(path, bytes_of("short")));
    EXPECT_EQ(slurp(path), bytes_of("short"));
    // The single name shows that a successful write leaves no temp file beside the record.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"SaveGame.harambe"});
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mode was set to 0640 between the two writes. A writer that swaps in a new file has to
    // carry the mode over, or the record would take on that of the temp file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // An empty record is valid content: the write succeeds and leaves a file of zero bytes.
    ASSERT_TRUE(write_file_atomic(path, {}));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(WriteFileAtomic, FailureSaysWhyAndCreatesNothing) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    std::string error;
    EXPECT_FALSE(write_file_atomic(dir.file("no/such/folder/Coins.pepe"), bytes_of("x"), &error));
    EXPECT_NE(error.find("Coins.pepe"), std::string::npos) << error;
    // Neither the absent folders nor a temp file may appear in the scratch folder.
    EXPECT_TRUE(dir.names().empty());
}

// A writer killed at any moment (mid-write, before the sync, around the rename) must
// leave the old file or the new one, whole. Sizes differ so that a torn or mixed file
// cannot pass for either.
TEST(WriteFileAtomic, KilledWriterLeavesTheOldOrTheNewFile) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("Coins.pepe");
    // The fill letters differ as well as the sizes, so a file of the right length with mixed
    // content is caught too.
    const std::vector<uint8_t> big(256 * 1024, 'A');
    const std::vector<uint8_t> small(48 * 1024, 'b');
    // The file exists before the first fork, so a child killed before it finishes any write still
    // leaves a whole old file.
    ASSERT_TRUE(write_file_atomic(path, big));

    // The fixed seed repeats the delays of 200 to 4199 microseconds, but where each kill lands
    // still depends on scheduling.
    std::mt19937 rng(77);
    int saw_big = 0, saw_small = 0;
    for (int round = 0; round < 120; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes small first, then big, and so on without end. The child leaves by the signal
            // or, if a write fails, by _exit, which skips the exit handlers and buffered output
            // inherited from the test process.
            for (unsigned i = 0;; ++i)
                if (!write_file_atomic(path, (i % 2) ? big : small)) ::_exit(3);
        }
        ::usleep(200 + rng() % 4000);
        ::kill(child, SIGKILL);
        int status = 0;
        // Reaping the child first makes sure that no writer is still at work when the file is
        // read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

        const std::vector<uint8_t> now = slurp(path);
        ASSERT_TRUE(now == big || now == small) << "round " << round << ": " << now.size() << " bytes";
        (now == big ? saw_big : saw_small)++;
    }
    // Seeing both records shows that kills landed after completed replacements. If each came
    // before the child's first one, the file would stay big throughout.
    EXPECT_GT(saw_big, 0);
    EXPECT_GT(saw_small, 0);
    // A kill may strand a temp file, never anything else.
    for (const std::string& name : dir.names())
        EXPECT_TRUE(name == "Coins.pepe" || name.rfind("Coins.pepe.tmp-", 0) == 0) << name;
}

// [SECTION] move_aside

TEST(MoveAside, KeepsTheBytesAndNeverReplacesAnEarlierCopy) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("Coins.pepe");

    put(path, "first damaged");
    std::optional<std::string> first = move_aside(path, 1700000000);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, path + ".corrupt-1700000000");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(slurp(*first), bytes_of("first damaged"));

    put(path, "second damaged");
    std::optional<std::string> second = move_aside(path, 1700000000);
    ASSERT_TRUE(second.has_value());
    // The same timestamp gives the same base name, so the second copy gets "-2" and the first
    // stays as it was.
    EXPECT_EQ(*second, path + ".corrupt-1700000000-2");
    EXPECT_EQ(slurp(*first), bytes_of("first damaged"));
    EXPECT_EQ(slurp(*second), bytes_of("second damaged"));

    put(path, "third");
    std::optional<std::string> now = move_aside(path);
    ASSERT_TRUE(now.has_value());
    // Without a given time the number is not known in advance, so only the prefix is checked.
    EXPECT_EQ(now->rfind(path + ".corrupt-", 0), 0u) << *now;
    EXPECT_EQ(dir.names().size(), 3u);

    std::string error;
    // The previous call moved the file away, so there is nothing left to move: no value, and a
    // message.
    EXPECT_FALSE(move_aside(path, 1, &error).has_value());
    EXPECT_FALSE(error.empty());
}

// [SECTION] remove_stale_temps

TEST(RemoveStaleTemps, OnlyOurOwnOldTempFilesGo) {
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("Coins.pepe");
    const int64_t now = 1700000000;
    // The limit of 60 seconds is exclusive: age 60 stays and age 61 goes. The suffix must have six
    // characters, so "toolong7" and "short" stay however old they are, as does another file's
    // temp.
    const struct {
        const char* name;
        int64_t age;
        bool removed;
    } cases[] = {
        {"Coins.pepe.tmp-a1B2c3", 61, true},
        {"Coins.pepe.tmp-d4E5f6", 3600, true},
        {"Coins.pepe.tmp-g7H8i9", 60, false},  // may be another copy's save in progress
        {"Coins.pepe.tmp-j0K1l2", 5, false},
        {"Coins.pepe.tmp-toolong7", 3600, false},
        {"Coins.pepe.tmp-short", 3600, false},
        {"SaveGame.harambe.tmp-a1B2c3", 3600, false},
        {"Coins.pepe", 3600, false},
        {"Coins.pepe.corrupt-1600000000", 3600, false},
    };
    for (const auto& c : cases) {
        put(dir.file(c.name), "x");
        // Sets access and modification time alike; age 61 becomes 1699999939. Fixed times keep the
        // result independent of the real clock.
        const struct timespec times[2] = {{now - c.age, 0}, {now - c.age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(c.name).c_str(), times, 0), 0);
    }
    // "folder" has six characters and the entry is made old enough, so being a directory is all
    // that keeps it.
    fs::create_directory(dir.file("Coins.pepe.tmp-folder"));
    const struct timespec old[2] = {{now - 3600, 0}, {now - 3600, 0}};
    ::utimensat(AT_FDCWD, dir.file("Coins.pepe.tmp-folder").c_str(), old, 0);

    std::vector<std::string> removed = remove_stale_temps(path, now, 60);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{dir.file("Coins.pepe.tmp-a1B2c3"), dir.file("Coins.pepe.tmp-d4E5f6")}));
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.file(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(dir.file("Coins.pepe.tmp-folder")));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(remove_stale_temps(dir.file("no/such/Coins.pepe"), now, 60).empty());
}

}  // namespace
}  // namespace qv
