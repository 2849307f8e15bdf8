// Bank and progress: first launch, the save files against damaged and foreign data,
// end-of-run bookkeeping and the offered resolutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include "menu/car_menu_id.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/files.h"
#include "platform/storage/nrbf_fixtures.h"
#include "platform/storage/prefs.h"
#include "platform/storage/storage_status.h"
#include "platform/ui/text.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "progress/save_records.h"
#include "progress/storage_notice.h"
#include "run/game_manager.h"
#include "scenes/storage_notice_view.h"
#include "support/fault_file_ops.h"
#include "support/fault_vfs.h"

namespace qv {
namespace {

// Drives the save files, the bank and the progress manager through a real engine over a private
// temporary folder, checking both memory and disk. The fixture's start_up() builds the manager and
// the bank, and restart() tears them down and builds them again, which stands in for a new launch.
// Fault tests put a FaultFileOps in front of the file calls, run a save or a load, lift it, and
// then look at what is left. The data path, the current preference store, the storage status and
// the log settings are process-wide, so the fixture sets them up and resets the status and log
// settings afterwards.
std::vector<uint8_t> bytes_of(const std::string& path) {
    FileRead r = read_file(path, 1 << 20);
    return r.bytes;
}

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes running side by side out of each
        // other's folder; clearing it first removes what an earlier process with the same id left.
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
        // The log goes to a nameless file outside dir, so names() never lists it.
        log_ = std::tmpfile();
        set_log_file(log_);
    }
    void TearDown() override {
        // The storage status and the log settings outlive the fixture, so a fault left here would
        // show in the next test of this process.
        storage_status_reset();
        set_log_file(nullptr);
        set_log_quiet(false);
    }

    // Everything logged since the test began.
    std::string log_text() const {
        // The flush makes buffered lines visible to pread(), which reads by offset through the
        // descriptor and so leaves the stream's own position where the next log line belongs.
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
    // Moves on by one character after each hit, so overlapping matches count too: "aa" occurs
    // twice in "aaa".
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // Bare file names, sorted because the directory iterator gives no fixed order and the tests
    // compare against literal lists.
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
    // The game quits and starts again: a new bank and progress read the folder afresh.
    void restart() {
        // Both pointers are null before the first start, so restart() can also serve as the first
        // launch of a test.
        if (pm) engine.world().destroy(pm->game_object());
        if (bank) engine.world().destroy(bank->game_object());
        // This reads pm->cars after pm's object was handed to destroy(), so it relies on the
        // component staying readable until the step_frame() below.
        if (pm)
            for (Ref<CarMenuId>& c : pm->cars)
                if (c) engine.world().destroy(c->game_object());
        engine.step_frame(1.0 / 60);
        // A new process would begin with no fault recorded; without this reset a failure from the
        // previous launch would carry over. Tests that need the status must read it before calling
        // restart().
        storage_status_reset();
        start_up();
    }
    // Appends to pm->cars, so it needs start_up() first and a cleared list if ids are to stay
    // unique. Only car 0 begins bought, which lets tests tell a loaded flag from a default one.
    void make_cars(int n) {
        for (int i = 0; i < n; ++i) {
            auto& c = engine.world().create("Car").add_component<CarMenuId>();
            c.id = i;
            c.bought = i == 0;
            pm->cars.push_back(&c);
        }
    }

    std::string dir;
    // Made current in SetUp(). A test that makes another store current must switch back before
    // that store is destroyed.
    Prefs prefs;
    Engine engine;
    // The engine's world owns both components; these pointers are only replaced by the next start.
    ProgressManager* pm = nullptr;
    Bank* bank = nullptr;
    std::FILE* log_ = nullptr;
};

TEST_F(Progress, FirstLaunchHasThousandCoinsAndTenTickets) {
    start_up();
    EXPECT_EQ(bank->myMoney, 1000);
    EXPECT_EQ(bank->myTickets, 10);
    // Starting without a save must not create one: the defaults stay in memory until something
    // saves.
    EXPECT_FALSE(std::filesystem::exists(dir + "/Coins.pepe"));
}

TEST_F(Progress, CoinsFileWrittenByTheFormatterLoadsAtStartUp) {
    ASSERT_TRUE(write_file_atomic(dir + "/Coins.pepe", test::read_nrbf_fixture("coins_negative.bin")));
    start_up();
    // A negative balance comes through as stored, neither clamped to zero nor replaced by the
    // default of 1000.
    EXPECT_EQ(bank->myMoney, -5);
    EXPECT_EQ(bank->myTickets, 3);
}

TEST_F(Progress, SavedFilesMatchTheFormatterByteForByte) {
    start_up();
    bank->myMoney = 1000;
    bank->myTickets = 10;
    pm->SaveCoins();
    // Comparing bytes is stricter than decoding and comparing values: it also pins the layout of
    // the record, so any change to the encoder shows here.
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
    // Three stored flags against eleven cars: the load has to override car 0, take cars 1 and 2
    // from the file and leave cars 3 to 10 alone.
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
    // Car 1 is still bought from the load above, so the check after the next load also proves that
    // the longer file was read and not refused.
    pm->cars.resize(3);
    pm->LoadData();
    EXPECT_FALSE(pm->cars[1]->bought);
    // More than ten cars write an array as long as the garage.
    pm->cars.clear();
    // The list was emptied first, so ids start from 0 again and the array to be written has
    // exactly twelve entries.
    make_cars(12);
    pm->SaveData();
    auto back = decode_harambe(bytes_of(dir + "/SaveGame.harambe"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->boughtCars.size(), 12u);
    // The map array keeps its five entries whatever the number of cars.
    EXPECT_EQ(back->boughtMaps.size(), 5u);
}

TEST_F(Progress, DamagedCoinsFileIsKeptAsideNotOverwritten) {
    const std::string junk = "\x00\x01\x02 not a record";
    std::ofstream(dir + "/Coins.pepe", std::ios::binary) << junk;
    start_up();
    EXPECT_EQ(bank->myMoney, 1000);
    EXPECT_EQ(bank->myTickets, 10);
    std::vector<std::string> aside;
    // The name goes on after the prefix, so the file is found by a starts-with test: rfind() from
    // position 0 can only match at the beginning.
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("Coins.pepe.corrupt-", 0) == 0) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream f(aside[0], std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(kept, junk);
    // The next save must produce a readable record under the normal name and leave the set-aside
    // copy where it is.
    pm->SaveCoins();
    EXPECT_TRUE(decode_rich_pepe(bytes_of(dir + "/Coins.pepe")).has_value());
    EXPECT_TRUE(std::filesystem::exists(aside[0]));
}

// A save killed between its temp file and the rename leaves the temp file; the next start
// clears those a minute old once the coins are in, and says which.
TEST_F(Progress, LeftoverTempFilesGoAtStartUp) {
    // 4321 and 7 differ from the defaults of 1000 and 10, so a load that fell back to the defaults
    // cannot pass for a good one.
    ASSERT_TRUE(write_file_atomic(dir + "/Coins.pepe", encode_rich_pepe(RichPepe{4321, 7})));
    const int64_t now = int64_t(std::time(nullptr));
    // Ages in seconds: 120 and 7200 are past the one-minute limit and must go, while 2 is under it
    // and must stay, as a save in progress could still own such a file.
    for (const auto& [name, age] : std::vector<std::pair<std::string, int64_t>>{
             {"Coins.pepe.tmp-a1B2c3", 120}, {"SaveGame.harambe.tmp-d4E5f6", 7200}, {"Coins.pepe.tmp-young1", 2}}) {
        std::ofstream(dir + "/" + name) << "cut off";
        // Sets the access and modification times into the past, so the test needs no waiting.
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
    // Each pair is the file call to refuse and the errno it reports, covering opening, sizing and
    // reading, with a permission error and a device error.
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
            // The log grows over the whole test; remembering its length lets the counts below look
            // at this round's lines only.
            const std::string before = log_text();
            {
                // The faults last as long as this block; the saves after it meet a working disk.
                test::FaultFileOps ops;
                // Only the named file is refused. The other one loads and saves normally, which
                // shows that a refusal is kept per file.
                ops.deny(f.op, file, f.err);
                ops.install();
                start_up();
                make_cars(10);
                pm->LoadData();
                const bool coins_fail = std::string(file) == "Coins.pepe";
                EXPECT_EQ(bank->myMoney, coins_fail ? 1000 : 4321);
                EXPECT_EQ(bank->myTickets, coins_fail ? 10 : 7);
                // The stored garage has car 2 bought and make_cars() does not, so the flag is true
                // exactly when the garage could be read, which is when the coins file is the
                // faulty one.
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
            // Nothing was set aside as damaged and no temp file was left behind.
            EXPECT_EQ(names(), (std::vector<std::string>{"Coins.pepe", "SaveGame.harambe"}));
            if (std::string(file) == "Coins.pepe") {
                EXPECT_EQ(bytes_of(dir + "/Coins.pepe"), coins);
                // The garage now has car 3 bought; in the other branch the coins went from 4321 to
                // 4346. Either change makes the bytes differ from the old record.
                EXPECT_NE(bytes_of(dir + "/SaveGame.harambe"), garage) << "the other file saves as usual";
            } else {
                EXPECT_EQ(bytes_of(dir + "/SaveGame.harambe"), garage);
                EXPECT_NE(bytes_of(dir + "/Coins.pepe"), coins) << "the other file saves as usual";
            }
            const std::string log = log_text().substr(before.size());
            EXPECT_EQ(count(log, "playing on without it"), 1) << log;
            // One refused save inside the block and one after it, each logging its own line.
            EXPECT_EQ(count(log, std::string(file) + " not written"), 2) << log;
            // The next round calls start_up() directly, so this round's manager and bank must be
            // gone before it.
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
    // Root ignores permission bits, so the load would succeed and the checks below would not
    // apply.
    if (::access((dir + "/Coins.pepe").c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads a file of mode 000 anyway (root); the injected errors above cover it";
    start_up();
    EXPECT_EQ(bank->myMoney, 1000);
    bank->myMoney += 25;
    pm->SaveCoins();
    ::chmod((dir + "/Coins.pepe").c_str(), 0600);
    // The mode was given back just before this, since bytes_of() could not open the file
    // otherwise.
    EXPECT_EQ(bytes_of(dir + "/Coins.pepe"), coins);
    EXPECT_EQ(names(), std::vector<std::string>{"Coins.pepe"});
}

// [SECTION] Faults of the disk at every step

const char* mode_name(test::FaultMode m) {
    // There is no default label, so a compiler can warn when a mode is added without a name here.
    switch (m) {
        case test::FaultMode::kError: return "error";
        case test::FaultMode::kKill: return "kill";
        case test::FaultMode::kPowerLoss: return "power loss";
        case test::FaultMode::kNone: break;
    }
    return "none";
}

// A coins save and a garage save, each faulted at every one of its file calls in each
// mode (power loss twice: with the renames since the last folder sync lost, and kept).
// After each the game starts again and finds the old record or the new one, whole, with
// nothing set aside; a save that said it was written must be the new one.
TEST_F(Progress, EveryStepOfASaveInEveryMode) {
    using test::FaultMode;
    const std::vector<uint8_t> old_coins = encode_rich_pepe(RichPepe{4321, 7});
    Harambe h;
    h.boughtCars = {true, false, true, false, false, false, false, false, false, false};
    h.boughtMaps.assign(5, false);
    const std::vector<uint8_t> old_garage = encode_harambe(h);
    // Puts the folder back to exactly the two old records, removing any temp file a faulted save
    // left, so that every run starts from the same state.
    auto reset_folder = [&] {
        for (auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
        std::ofstream(dir + "/Coins.pepe", std::ios::binary).write(reinterpret_cast<const char*>(old_coins.data()), std::streamsize(old_coins.size()));
        std::ofstream(dir + "/SaveGame.harambe", std::ios::binary).write(reinterpret_cast<const char*>(old_garage.data()), std::streamsize(old_garage.size()));
    };
    // The functions take the bank and manager as arguments because each restart() creates new
    // ones; a captured pointer would go stale.
    struct Save {
        const char* file;
        void (*change)(Bank&, ProgressManager&);
        void (*save)(ProgressManager&);
    };
    const Save saves[] = {
        {"Coins.pepe", [](Bank& b, ProgressManager&) { b.myMoney = 4400; }, [](ProgressManager& p) { p.SaveCoins(); }},
        {"SaveGame.harambe", [](Bank&, ProgressManager& p) { p.cars[3]->bought = true; }, [](ProgressManager& p) { p.SaveData(); }},
    };
    struct Run {
        FaultMode mode;
        // Read only for a power loss; the other modes pass false.
        bool renames_kept;
    };
    const Run modes[] = {{FaultMode::kError, false}, {FaultMode::kKill, false}, {FaultMode::kPowerLoss, false}, {FaultMode::kPowerLoss, true}};
    int runs = 0;
    for (const Save& sv : saves) {
        test::FaultFileOps ops;
        // The folder, the restart and the change in memory all come before install(), so the
        // faults and the step count apply to the save alone.
        auto begin = [&] {
            reset_folder();
            restart();
            make_cars(10);
            pm->LoadData();
            sv.change(*bank, *pm);
            ops.track(dir);
            ops.install();
        };
        begin();
        // A dry run without a fault. Its number of calls bounds the loop below, which relies on
        // the same save making the same calls each time.
        ops.arm(FaultMode::kNone, 0);
        sv.save(*pm);
        ops.uninstall();
        const int steps = ops.steps();
        // Guards against a save that bypasses the hooks: with no steps counted, the loops would
        // run nothing and the test would pass empty.
        ASSERT_GT(steps, 5);
        std::printf("[ steps    ] saving %s: %d file calls\n", sv.file, steps);
        for (const Run& r : modes) {
            for (int step = 1; step <= steps; ++step) {
                SCOPED_TRACE(std::string(sv.file) + ", " + mode_name(r.mode) + (r.renames_kept ? " (renames kept)" : "") +
                             " at step " + std::to_string(step));
                begin();
                ops.arm(r.mode, step);
                // Stays false for a kill: the child's storage status dies with it, so the parent
                // cannot know whether the save reported success.
                bool landed = false;
                std::string faulted;
                if (r.mode == FaultMode::kKill) {
                    // The kill must end a process, so the save runs in a child. The child shares
                    // the folder on disk, but its memory is a copy, and the parent lives on to
                    // inspect the result.
                    const pid_t child = ::fork();
                    ASSERT_GE(child, 0);
                    // A child that gets through the save leaves by _exit(), skipping the test
                    // framework's clean-up and the copied output buffers. It then counts as not
                    // signalled, and the parent fails the run.
                    if (child == 0) {
                        sv.save(*pm);
                        ::_exit(0);
                    }
                    int status = 0;
                    ASSERT_EQ(::waitpid(child, &status, 0), child);
                    ASSERT_TRUE(WIFSIGNALED(status)) << "step never reached";
                    ops.uninstall();
                } else {
                    sv.save(*pm);
                    ops.uninstall();
                    // Must be read before restart(), which resets the status.
                    landed = storage_fault() == StorageFault::None;
                    // Steps count from 1 and calls() from 0, so step 3 is calls()[2]. The name is
                    // empty if the save ended before reaching the step.
                    faulted = size_t(step) <= ops.calls().size() ? ops.calls()[size_t(step) - 1] : "";
                    if (r.mode == FaultMode::kPowerLoss) ops.restore_after_power_loss(r.renames_kept);
                }
                restart();
                make_cars(10);
                pm->LoadData();
                // Neither test accepts a fallback to defaults: 1000 coins is neither 4400 nor
                // 4321, and a garage that was not loaded has neither car 2 nor car 3 bought.
                const bool is_new = std::string(sv.file) == "Coins.pepe" ? bank->myMoney == 4400 : pm->cars[3]->bought;
                const bool is_old = std::string(sv.file) == "Coins.pepe" ? bank->myMoney == 4321 && bank->myTickets == 7
                                                                        : !pm->cars[3]->bought && pm->cars[2]->bought;
                EXPECT_TRUE(is_new || is_old) << "money " << bank->myMoney << " tickets " << bank->myTickets;
                // The reverse is not required: a save that reported a failure may still have put
                // the new record in place.
                if (landed) {
                    EXPECT_TRUE(is_new) << "a save that said it was written was lost";
                }
                for (const std::string& n : names()) {
                    EXPECT_EQ(n.find(".corrupt"), std::string::npos) << n;
                    // A failed save removes its temp file, unless removing it is what failed;
                    // a kill or a power cut leaves it for the next start's sweep.
                    if (n.find(".tmp-") != std::string::npos && r.mode == FaultMode::kError) {
                        EXPECT_EQ(faulted.rfind("unlink", 0), 0u) << n << " after " << faulted;
                    }
                }
                ++runs;
                // Stops at the first bad step, so the trace names one combination instead of many
                // that follow from it.
                if (HasFailure()) return;
            }
        }
    }
    std::printf("[ runs     ] %d\n", runs);
}

// The start-up reading of both files, faulted at each of its calls: a good file is never
// moved aside, and the next start reads it whole.
TEST_F(Progress, EveryStepOfReadingAtStartUpInEveryMode) {
    using test::FaultMode;
    const std::vector<uint8_t> coins = encode_rich_pepe(RichPepe{4321, 7});
    Harambe h;
    h.boughtCars = {true, false, true, false, false, false, false, false, false, false};
    h.boughtMaps.assign(5, false);
    const std::vector<uint8_t> garage = encode_harambe(h);
    ASSERT_TRUE(write_file_atomic(dir + "/Coins.pepe", coins));
    ASSERT_TRUE(write_file_atomic(dir + "/SaveGame.harambe", garage));
    test::FaultFileOps ops;
    // The restart is part of what is faulted here, unlike in the save test, because the bank reads
    // its coins during start-up.
    auto start_and_read = [&] {
        restart();
        make_cars(10);
        pm->LoadData();
    };
    ops.install();
    ops.arm(FaultMode::kNone, 0);
    start_and_read();
    ops.uninstall();
    const int steps = ops.steps();
    std::printf("[ steps    ] reading both files at start-up: %d file calls\n", steps);
    int runs = 0;
    for (FaultMode mode : {FaultMode::kError, FaultMode::kKill, FaultMode::kPowerLoss}) {
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(std::string(mode_name(mode)) + " at step " + std::to_string(step));
            ops.track(dir);
            if (mode == FaultMode::kKill) {
                // The hooks go in inside the child only, so the parent keeps its own manager and
                // bank and never runs with faults.
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    ops.install();
                    ops.arm(mode, step);
                    start_and_read();
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status)) << "step never reached";
            } else {
                ops.install();
                ops.arm(mode, step);
                start_and_read();
                ops.uninstall();
                if (mode == FaultMode::kPowerLoss) ops.restore_after_power_loss(false);
            }
            // Checked before the clean start below, so it shows what the faulted reading itself
            // did to the folder.
            EXPECT_EQ(names(), (std::vector<std::string>{"Coins.pepe", "SaveGame.harambe"}));
            // Runs without faults: a failed reading must have no effect beyond its own launch.
            start_and_read();
            EXPECT_EQ(bank->myMoney, 4321);
            EXPECT_TRUE(pm->cars[2]->bought);
            ++runs;
            if (HasFailure()) return;
        }
    }
    std::printf("[ runs     ] %d\n", runs);
}

// [SECTION] When saving fails

// The notice: once when a fault begins, for its few seconds, and ended by a write that lands.
TEST_F(Progress, StorageNoticeShownOnceAndEndedByAWriteThatLands) {
    start_up();
    StorageNotice& notice = build_storage_notice(engine.world(), pm->game_object());
    // Advances in steps of 1/60 s while the elapsed time is below the limit, so frames(1.0 / 60)
    // runs exactly one frame.
    auto frames = [&](double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) engine.step_frame(1.0 / 60);
    };
    auto shown = [&] { return notice.panel->active_in_hierarchy(); };
    frames(0.1);
    EXPECT_FALSE(shown());

    storage_write_failed(StorageFault::NoSpace, "test");
    frames(0.1);
    ASSERT_TRUE(shown());
    EXPECT_EQ(notice.label->text(), "存储空间不足，进度暂时无法保存");
    // More failures of the same fault do not bring it back once it has gone.
    for (int i = 0; i < 5; ++i) {
        storage_write_failed(StorageFault::NoSpace, "test");
        frames(1);
    }
    EXPECT_FALSE(shown());

    // Ends the first fault, so that the next failure counts as a new one and brings the notice
    // back with its own text.
    storage_write_ok();
    storage_write_failed(StorageFault::ReadOnly, "test");
    frames(0.1);
    ASSERT_TRUE(shown());
    EXPECT_EQ(notice.label->text(), "存储位置无法写入，进度暂时无法保存");
    storage_write_ok();
    frames(1.0 / 60);
    EXPECT_FALSE(shown()) << "a write that lands ends the notice at once";
    const std::string log = log_text();
    // Six failures for a full disk give one log line, since only the first began a fault. The two
    // successful writes each ended a fault, so each logs the recovery.
    EXPECT_EQ(count(log, "Cannot save (the disk is full)"), 1) << log;
    EXPECT_EQ(count(log, "Saving works again"), 2) << log;
}

// A full disk or a folder we may not write, met by the save files and the preference store
// mid-run: the game plays on, the old files stay whole, no temp file is left, the notice
// says why; once writes land again both stores take the values of the running game.
TEST_F(Progress, SavesThatFailMidRunKeepTheOldFilesAndSaySo) {
    // Each row states one cause twice, as the errno the save files meet and the result code SQLite
    // meets, with the text the player should see.
    const struct {
        const char* why;
        int err;
        int sqlite_rc;
        const char* text;
    } cases[] = {
        {"full disk", ENOSPC, SQLITE_FULL, "存储空间不足，进度暂时无法保存"},
        {"read-only folder", EROFS, SQLITE_READONLY, "存储位置无法写入，进度暂时无法保存"},
    };
    const std::vector<uint8_t> coins = encode_rich_pepe(RichPepe{4321, 7});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(write_file_atomic(dir + "/Coins.pepe", coins));
        Prefs store;
        {
            // SQLite picks its file layer when a connection opens, so this has to exist before
            // store.open().
            test::FaultVfs vfs;
            ASSERT_TRUE(store.open(dir + "/prefs.db"));
            // Stored while writing still works, so the 70 set later is a change that the faulty
            // disk really has to refuse.
            store.set_int("longestDist", 55);
            store.make_current();
            restart();
            StorageNotice& notice = build_storage_notice(engine.world(), pm->game_object());
            test::FaultFileOps ops;
            ops.deny("write", "", c.err);
            ops.deny("mkstemp", "", c.err);
            ops.install();
            vfs.deny("xWrite", "", c.sqlite_rc);
            bank->myMoney += 30;
            pm->SaveCoins();
            store.set_int("longestDist", 70);
            engine.step_frame(1.0 / 60);
            EXPECT_TRUE(notice.panel->active_in_hierarchy());
            EXPECT_EQ(notice.label->text(), c.text);
            EXPECT_EQ(bytes_of(dir + "/Coins.pepe"), coins);
            // The store answers from memory: the refused write neither undoes the value nor falls
            // back to 55.
            EXPECT_EQ(store.get_int("longestDist"), 70) << "the running game keeps what it wrote";
            for (const std::string& n : names()) EXPECT_EQ(n.find(".tmp-"), std::string::npos) << n;

            ops.uninstall();
            vfs.clear_denials();
            pm->SaveCoins();
            engine.step_frame(1.0 / 60);
            EXPECT_FALSE(notice.panel->active_in_hierarchy());
            // A new write after the fault also carries out the held ones. Nothing unsaved means
            // that the 70 went to disk along with this value.
            store.set_int("TodaysCoins", 1);
            EXPECT_EQ(store.unsaved(), 0u);
            // Closed inside the block, while the file layer it was opened through still exists.
            store.close();
        }
        // 4321 plus the 30 earned during the fault: the first save was refused, and the second
        // took the running total.
        EXPECT_EQ(decode_rich_pepe(bytes_of(dir + "/Coins.pepe"))->totalCoins, 4351);
        // A fresh store has only the database to read from, so finding 70 proves it was written
        // and not merely remembered.
        Prefs again;
        ASSERT_TRUE(again.open(dir + "/prefs.db"));
        EXPECT_EQ(again.get_int("longestDist"), 70);
        // store ends with this iteration, so the fixture's store has to become the current one
        // again first.
        prefs.make_current();
    }
}

TEST_F(Progress, EndOfRunBookkeeping) {
    start_up();
    // The run manager's new-best badge, on a stand-in manager that never starts a run.
    GameObject& gmo = engine.world().create("GameManager");
    // Switched off before the component is added, so that the manager does not start up on being
    // attached.
    gmo.set_active(false);
    GameManager& gm = gmo.add_component<GameManager>();
    GameManager::gameMan = &gm;
    GameObject& badge = engine.world().create("newBest");
    gm.newBest = &badge;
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
        badge.set_active(false);
        // Adds the run to today's stored totals and returns whether the distance beat the best. In
        // the last row 11 beats 10, so the best becomes 11, and today's figures go from 5 to 8
        // coins, 7 to 18 distance and 1 to 3 crashes.
        EXPECT_EQ(pm->UpdateProgressPrefs(), c.new_best) << c.run;
        EXPECT_EQ(badge.active_self(), c.new_best) << "the badge shows a new best only";
        EXPECT_EQ(prefs.get_int("longestDist"), c.best_after);
        EXPECT_EQ(prefs.get_int("TodaysCoins"), 8);
        EXPECT_EQ(prefs.get_int("TodaysDistance"), 7 + c.run);
        EXPECT_EQ(prefs.get_int("TodaysCrashes"), 3);
        // The run's counters are cleared once they are booked, so a second call could not add the
        // same run twice.
        EXPECT_EQ(pm->collectedCoins + pm->distance + pm->crashes, 0);
    }
    // The static pointer would otherwise outlive gm, which belongs to this test's engine.
    GameManager::gameMan = nullptr;
}

TEST_F(Progress, OfferedResolutions) {
    start_up();
    // The three choices are 1/2, 3/4 and all of the largest size, which is 1920 by 1080 for this
    // larger display. The 1080 by 720 display below is offered its own full size, and the steps
    // keep its 3:2 shape.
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
    // The marker exists only if this scene's builder ran, which a changed scene number alone would
    // not show.
    engine.register_scene(1, "Menu", [](World& w) { w.create("MenuMarker"); });
    pm = &engine.world().create("ProgressManager").add_component<ProgressManager>();
    // start_up() would step a frame before SkipScene could be set; the batch keeps creating the
    // bank and setting its flag together.
    engine.world().begin_batch();
    bank = &engine.world().create("Bank").add_component<Bank>();
    bank->SkipScene = true;
    engine.world().end_batch();
    // 179 frames are 2.98 s, just short of the hand-over. The two frames after the check bring it
    // to 3.02 s, by which time the menu must be loaded.
    for (int i = 0; i < 179; ++i) engine.step_frame(1.0 / 60);
    EXPECT_EQ(engine.world().current_scene(), 0);
    engine.step_frame(1.0 / 60);
    engine.step_frame(1.0 / 60);
    EXPECT_EQ(engine.world().current_scene(), 1);
    // The static still names the same component, so the bank was neither destroyed with the old
    // scene nor replaced by a new one.
    EXPECT_EQ(Bank::myBank, bank) << "the bank survives the load";
    EXPECT_NE(engine.world().find("MenuMarker"), nullptr);
}

}  // namespace
}  // namespace qv
