// The after-write callback: fired once for each write that reached storage, never for one
// that failed, so a platform copying files out of memory never misses or invents a save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/storage/files.h"
#include "platform/storage/prefs.h"
#include "platform/storage/write_hook.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class WriteHook : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qv_write_hook_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        set_storage_written_hook([](void* n) { ++*static_cast<int*>(n); }, &count_);
    }
    void TearDown() override {
        set_storage_written_hook(nullptr, nullptr);
        fs::remove_all(dir_);
    }
    std::string file(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
    int count_ = 0;
};

TEST_F(WriteHook, PreferenceWritesAndDeletesEachFireOnce) {
    Prefs p;
    ASSERT_TRUE(p.open(file("prefs.db")));
    count_ = 0;
    p.set_int("Coins", 5);
    p.set_int("Coins", 6);
    EXPECT_EQ(count_, 2);
    p.delete_key("Coins");
    EXPECT_EQ(count_, 3);
    (void)p.get_int("Coins");
    (void)p.has_key("Coins");
    EXPECT_EQ(count_, 3) << "reads are not writes";
}

TEST_F(WriteHook, FileWritesFireOnlyWhenTheyLand) {
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(write_file_atomic(file("Coins.pepe"), bytes));
    EXPECT_EQ(count_, 1);
    EXPECT_FALSE(write_file_atomic(file("missing/Coins.pepe"), bytes));
    EXPECT_EQ(count_, 1);
    ASSERT_TRUE(move_aside(file("Coins.pepe"), 1700000000).has_value());
    EXPECT_EQ(count_, 2) << "moving a damaged file aside changes the folder too";
}

}  // namespace
}  // namespace qv
