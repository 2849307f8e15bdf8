// Bank and progress: first launch, the save files against damaged and foreign data,
// end-of-run bookkeeping and the offered resolutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "menu/car_menu_id.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/files.h"
#include "platform/storage/nrbf_fixtures.h"
#include "platform/storage/prefs.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "progress/save_records.h"
#include "support/fault_file_ops.h"

namespace qv {
namespace {

std::vector<uint8_t> bytes_of(const std::string& path) {
    FileRead r = read_file(path, 1 << 20);
    return r.bytes;
}

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        dir = (std::filesystem::temp_directory_path() /
               ("qv_progress_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        set_persistent_data_path(dir);
        ASSERT_TRUE(prefs.open_in_memory());
        prefs.make_current();
        set_log_quiet(true);
        log_ = std::tmpfile();
        set_log_file(log_);
    }
    void TearDown() override {
        set_log_file(nullptr);
        set_log_quiet(false);
    }

    // Everything logged since the test began.
    std::string log_text() const {
        std::fflush(log_);
        std::string out;
        char buf[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fileno(log_), buf, sizeof buf, at);
            if (n <= 0) break;
            out.append(buf, size_t(n));
            at += n;
        }
        return out;
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The start-up scene: progress first, then the bank, whose first frame loads the coins.
    void start_up() {
        pm = &engine.world().create("ProgressManager").add_component<ProgressManager>();
        bank = &engine.world().create("Bank").add_component<Bank>();
        engine.step_frame(1.0 / 60);
    }
    void make_cars(int n) {
        for (int i = 0; i < n; ++i) {
            auto& c = engine.world().create("Car").add_component<CarMenuId>();
            c.id = i;
            c.bought = i == 0;
            pm->cars.push_back(&c);
        }
    }

    std::string dir;
    Prefs prefs;
    Engine engine;
    ProgressManager* pm = nullptr;
    Bank* bank = nullptr;
    std::FILE* log_ = nullptr;
};

TEST_F(Progress, FirstLaunchHasThousandCoinsAndTenTickets) {
    start_up();
    EXPECT_EQ(bank->myMoney, 1000);
    EXPECT_EQ(bank->myTickets, 10);
    EXPECT_FALSE(std::filesystem::exists(dir + "/Coins.pepe"));
}

TEST_F(Progress, CoinsFileWrittenByTheFormatterLoadsAtStartUp) {
    ASSERT_TRUE(write_file_atomic(dir + "/Coins.pepe", test::read_nrbf_fixture("coins_negative.bin")));
    start_up();
    EXPECT_EQ(bank->myMoney, -5);
    EXPECT_EQ(bank->myTickets, 3);
}

TEST_F(Progress, SavedFilesMatchTheFormatterByteForByte) {
    start_up();
    bank->myMoney = 1000;
    bank->myTickets = 10;
    pm->SaveCoins();
    EXPECT_EQ(bytes_of(dir + "/Coins.pepe"), test::read_nrbf_fixture("coins_1000_10.bin"));
    make_cars(10);
    for (int i : {0, 2, 3, 9}) pm->cars[size_t(i)]->bought = true;
    pm->SaveData();
    EXPECT_EQ(bytes_of(dir + "/SaveGame.harambe"), test::read_nrbf_fixture("garage_10_mixed.bin"));
}

TEST_F(Progress, GarageLoadForcesFirstCarAndHandlesOtherLengths) {
    start_up();
    make_cars(11);
    // Stored with car 0 not bought, and shorter than the garage.
    Harambe h;
    h.boughtCars = {false, true, false};
    h.boughtMaps.assign(5, false);
    auto bytes = encode_harambe(h);
    ASSERT_TRUE(write_file_atomic(dir + "/SaveGame.harambe", bytes));
    pm->cars[10]->bought = true;  // what the scene gave it
    pm->LoadData();
    EXPECT_TRUE(pm->cars[0]->bought) << "car 0 is always bought";
    EXPECT_TRUE(pm->cars[1]->bought);
    EXPECT_FALSE(pm->cars[2]->bought);
    EXPECT_TRUE(pm->cars[10]->bought) << "cars past the stored array keep their flag";
    // A longer stored array than the garage: the extra elements are ignored.
    ASSERT_TRUE(write_file_atomic(dir + "/SaveGame.harambe", test::read_nrbf_fixture("garage_12.bin")));
    pm->cars.resize(3);
    pm->LoadData();
    EXPECT_FALSE(pm->cars[1]->bought);
    // More than ten cars write an array as long as the garage.
    pm->cars.clear();
    make_cars(12);
    pm->SaveData();
    auto back = decode_harambe(bytes_of(dir + "/SaveGame.harambe"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->boughtCars.size(), 12u);
    EXPECT_EQ(back->boughtMaps.size(), 5u);
}

TEST_F(Progress, DamagedCoinsFileIsKeptAsideNotOverwritten) {
    const std::string junk = "\x00\x01\x02 not a record";
    std::ofstream(dir + "/Coins.pepe", std::ios::binary) << junk;
    start_up();
    EXPECT_EQ(bank->myMoney, 1000);
    EXPECT_EQ(bank->myTickets, 10);
    std::vector<std::string> aside;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("Coins.pepe.corrupt-", 0) == 0) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream f(aside[0], std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(kept, junk);
    pm->SaveCoins();
    EXPECT_TRUE(decode_rich_pepe(bytes_of(dir + "/Coins.pepe")).has_value());
    EXPECT_TRUE(std::filesystem::exists(aside[0]));
}

// A save killed between its temp file and the rename leaves the temp file; the next start
// clears those a minute old once the coins are in, and says which.
TEST_F(Progress, LeftoverTempFilesGoAtStartUp) {
    ASSERT_TRUE(write_file_atomic(dir + "/Coins.pepe", encode_rich_pepe(RichPepe{4321, 7})));
    const int64_t now = int64_t(std::time(nullptr));
    for (const auto& [name, age] : std::vector<std::pair<std::string, int64_t>>{
             {"Coins.pepe.tmp-a1B2c3", 120}, {"SaveGame.harambe.tmp-d4E5f6", 7200}, {"Coins.pepe.tmp-young1", 2}}) {
        std::ofstream(dir + "/" + name) << "cut off";
        const struct timespec t[2] = {{now - age, 0}, {now - age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), t, 0), 0);
    }
    start_up();
    EXPECT_EQ(bank->myMoney, 4321);
    EXPECT_EQ(names(), (std::vector<std::string>{"Coins.pepe", "Coins.pepe.tmp-young1"}));
    const std::string log = log_text();
    EXPECT_EQ(count(log, "Removed "), 2) << log;
    EXPECT_NE(log.find(dir + "/Coins.pepe.tmp-a1B2c3"), std::string::npos) << log;
    EXPECT_NE(log.find(dir + "/SaveGame.harambe.tmp-d4E5f6"), std::string::npos) << log;
}

// An I/O error is not damage: the file stays as it is, the game plays on with the defaults,
// and no save goes over it while the game runs, even once the error has passed.
TEST_F(Progress, SaveFileThatCannotBeReadIsKeptAndNeverWrittenOver) {
    const std::vector<uint8_t> coins = encode_rich_pepe(RichPepe{4321, 7});
    Harambe h;
    h.boughtCars = {true, false, true, false, false, false, false, false, false, false};
    h.boughtMaps.assign(5, false);
    const std::vector<uint8_t> garage = encode_harambe(h);
    const struct {
        const char* op;
        int err;
    } faults[] = {{"open", EACCES}, {"open", EIO}, {"fstat", EIO}, {"read", EIO}, {"read", EACCES}};
    for (const auto& f : faults) {
        for (const char* file : {"Coins.pepe", "SaveGame.harambe"}) {
            SCOPED_TRACE(std::string(f.op) + " " + std::strerror(f.err) + " on " + file);
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            ASSERT_TRUE(write_file_atomic(dir + "/Coins.pepe", coins));
            ASSERT_TRUE(write_file_atomic(dir + "/SaveGame.harambe", garage));
            const std::string before = log_text();
            {
                test::FaultFileOps ops;
                ops.deny(f.op, file, f.err);
                ops.install();
                start_up();
                make_cars(10);
                pm->LoadData();
                const bool coins_fail = std::string(file) == "Coins.pepe";
                EXPECT_EQ(bank->myMoney, coins_fail ? 1000 : 4321);
                EXPECT_EQ(bank->myTickets, coins_fail ? 10 : 7);
                EXPECT_EQ(pm->cars[2]->bought, coins_fail);
                // A run that earned coins, and a car bought.
                bank->myMoney += 25;
                pm->SaveCoins();
                pm->cars[3]->bought = true;
                pm->SaveData();
            }
            // The disk is readable again; the file stays refused until the next start.
            pm->SaveCoins();
            pm->SaveData();
            EXPECT_EQ(names(), (std::vector<std::string>{"Coins.pepe", "SaveGame.harambe"}));
            if (std::string(file) == "Coins.pepe") {
                EXPECT_EQ(bytes_of(dir + "/Coins.pepe"), coins);
                EXPECT_NE(bytes_of(dir + "/SaveGame.harambe"), garage) << "the other file saves as usual";
            } else {
                EXPECT_EQ(bytes_of(dir + "/SaveGame.harambe"), garage);
                EXPECT_NE(bytes_of(dir + "/Coins.pepe"), coins) << "the other file saves as usual";
            }
            const std::string log = log_text().substr(before.size());
            EXPECT_EQ(count(log, "playing on without it"), 1) << log;
            EXPECT_EQ(count(log, std::string(file) + " not written"), 2) << log;
            engine.world().destroy(pm->game_object());
            engine.world().destroy(bank->game_object());
            engine.step_frame(1.0 / 60);
        }
    }
}

// The same through the file system's own permission, where it denies this user.
TEST_F(Progress, SaveFileOfModeZeroIsKeptAfterARunThatEarnedCoins) {
    const std::vector<uint8_t> coins = encode_rich_pepe(RichPepe{4321, 7});
    ASSERT_TRUE(write_file_atomic(dir + "/Coins.pepe", coins));
    ASSERT_EQ(::chmod((dir + "/Coins.pepe").c_str(), 0), 0);
    if (::access((dir + "/Coins.pepe").c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads a file of mode 000 anyway (root); the injected errors above cover it";
    start_up();
    EXPECT_EQ(bank->myMoney, 1000);
    bank->myMoney += 25;
    pm->SaveCoins();
    ::chmod((dir + "/Coins.pepe").c_str(), 0600);
    EXPECT_EQ(bytes_of(dir + "/Coins.pepe"), coins);
    EXPECT_EQ(names(), std::vector<std::string>{"Coins.pepe"});
}

TEST_F(Progress, EndOfRunBookkeeping) {
    start_up();
    struct Case { int best_before, run; bool new_best; int best_after; } cases[] = {
        {0, 0, false, 0},    // 0 is not a new best
        {10, 10, false, 10}, // a tie is not a new best
        {10, 11, true, 11},
    };
    for (const auto& c : cases) {
        prefs.set_int("longestDist", c.best_before);
        prefs.set_int("TodaysCoins", 5);
        prefs.set_int("TodaysDistance", 7);
        prefs.set_int("TodaysCrashes", 1);
        pm->collectedCoins = 3;
        pm->distance = c.run;
        pm->crashes = 2;
        EXPECT_EQ(pm->UpdateProgressPrefs(), c.new_best) << c.run;
        EXPECT_EQ(prefs.get_int("longestDist"), c.best_after);
        EXPECT_EQ(prefs.get_int("TodaysCoins"), 8);
        EXPECT_EQ(prefs.get_int("TodaysDistance"), 7 + c.run);
        EXPECT_EQ(prefs.get_int("TodaysCrashes"), 3);
        EXPECT_EQ(pm->collectedCoins + pm->distance + pm->crashes, 0);
    }
}

TEST_F(Progress, OfferedResolutions) {
    start_up();
    pm->FillResolutions(2560, 1440);
    EXPECT_EQ(pm->screenReses[0], (Vec2{960, 540}));
    EXPECT_EQ(pm->screenReses[1], (Vec2{1440, 810}));
    EXPECT_EQ(pm->screenReses[2], (Vec2{1920, 1080}));
    pm->FillResolutions(1080, 720);
    EXPECT_EQ(pm->screenReses[0], (Vec2{540, 360}));
    EXPECT_EQ(pm->screenReses[1], (Vec2{810, 540}));
    EXPECT_EQ(pm->screenReses[2], (Vec2{1080, 720}));
    EXPECT_EQ(engine.time().target_frame_rate, 60);
}

TEST_F(Progress, BankHandsOverToTheMenuAfterItsDelay) {
    engine.register_scene(0, "Startup", [](World&) {});
    engine.register_scene(1, "Menu", [](World& w) { w.create("MenuMarker"); });
    pm = &engine.world().create("ProgressManager").add_component<ProgressManager>();
    engine.world().begin_batch();
    bank = &engine.world().create("Bank").add_component<Bank>();
    bank->SkipScene = true;
    engine.world().end_batch();
    for (int i = 0; i < 179; ++i) engine.step_frame(1.0 / 60);
    EXPECT_EQ(engine.world().current_scene(), 0);
    engine.step_frame(1.0 / 60);
    engine.step_frame(1.0 / 60);
    EXPECT_EQ(engine.world().current_scene(), 1);
    EXPECT_EQ(Bank::myBank, bank) << "the bank survives the load";
    EXPECT_NE(engine.world().find("MenuMarker"), nullptr);
}

}  // namespace
}  // namespace qv
