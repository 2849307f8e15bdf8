// The services' own files (leaderboards, the analytics log) tell the storage layer when a
// write landed, as preferences and save files do: a browser copies the folder out then,
// and a write it was not told of is gone after a reload.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "platform/services/analytics.h"
#include "platform/services/leaderboard_store.h"
#include "platform/storage/write_hook.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class ServiceWrites : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qv_service_writes_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        set_storage_written_hook([](void* n) { ++*static_cast<int*>(n); }, &count_);
    }
    void TearDown() override {
        set_storage_written_hook(nullptr, nullptr);
        fs::remove_all(dir_);
    }
    fs::path dir_;
    int count_ = 0;
};

TEST_F(ServiceWrites, LeaderboardWritesFireAndReadsDoNot) {
    SqliteLeaderboards boards;
    ASSERT_TRUE(boards.open((dir_ / "boards.db").string()));
    count_ = 0;
    ASSERT_TRUE(boards.submit("best", "ana", 12));
    ASSERT_TRUE(boards.set_profile("name", "ana"));
    EXPECT_EQ(count_, 2);
    (void)boards.top("best", 10);
    (void)boards.row_of("best", "ana");
    (void)boards.profile("name");
    EXPECT_EQ(count_, 2) << "reads are not writes";
}

TEST_F(ServiceWrites, AnalyticsFiresForEachLineThatLands) {
    JsonLinesAnalytics log((dir_ / "analytics.jsonl").string());
    log.set_collection_enabled(true);
    log.log_event("login");
    EXPECT_EQ(count_, 1);
    log.set_collection_enabled(false);
    log.log_event("login");
    EXPECT_EQ(count_, 1) << "dropped while collection is off";
    JsonLinesAnalytics nowhere((dir_ / "missing" / "analytics.jsonl").string());
    nowhere.set_collection_enabled(true);
    nowhere.log_event("login");
    EXPECT_EQ(count_, 1) << "a failed append is not a write";
}

}  // namespace
}  // namespace qv
