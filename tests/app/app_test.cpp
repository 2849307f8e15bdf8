// The command line and the headless runner as a tool or a test would use them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/app.h"
#include "app/game_app.h"
#include "app/options.h"

namespace qv {
namespace {

std::string read_all(const std::string& p) {
    std::ifstream f(p);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The process id keeps test programs that run at the same time apart, and clearing the folder
// first means that a test starts empty even when an earlier run left files under the same name.
std::string temp_dir(const char* name) {
    auto d = std::filesystem::temp_directory_path() / (std::string("qv_app_") + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d.string();
}

// `args` is taken by value, so putting the program's name in front, as a real argv has it, leaves
// the caller's list alone.
bool parse(std::vector<const char*> args, Options& o, std::string& err) {
    args.insert(args.begin(), "quorvel");
    return parse_options(int(args.size()), args.data(), o, err);
}

TEST(Options, AcceptsTheDocumentedForms) {
    Options o;
    std::string err;
    // Both ways of giving a value are mixed on purpose. In `--pref=longestDist=-1` the first
    // equals sign ends the option's name and the second splits key from value, which gives the
    // pair longestDist and -1.
    ASSERT_TRUE(parse({"--headless", "--dt", "0.02", "--seconds=5", "--seed", "7", "--pref", "CameraId=2",
                       "--pref=longestDist=-1", "--car", "3", "--size", "960x540", "--clock", "2024-02-29T23:59:30",
                       "--autopilot", "--runs", "5", "--invincible"},
                      o, err))
        << err;
    EXPECT_TRUE(o.headless);
    EXPECT_FLOAT_EQ(o.dt, 0.02f);
    EXPECT_DOUBLE_EQ(o.seconds, 5);
    EXPECT_EQ(o.seed, 7u);
    // This has to be an ASSERT, since the next lines index `prefs[1]`. The pairs are expected in
    // command-line order, CameraId first.
    ASSERT_EQ(o.prefs.size(), 2u);
    EXPECT_EQ(o.prefs[1].first, "longestDist");
    EXPECT_EQ(o.prefs[1].second, -1);
    EXPECT_EQ(o.car, 3);
    EXPECT_EQ(o.width, 960);
    EXPECT_EQ(o.clock, "2024-02-29T23:59:30");
    EXPECT_EQ(o.runs, 5);
    EXPECT_TRUE(o.invincible);
}

TEST(Options, RejectsBadInputWithAMessage) {
    // Each message is matched by a fragment only, so its wording may change around that. Some
    // values look right but are not: 2023 is no leap year and has no 29 February, and 99999999999
    // does not fit in 32 bits.
    struct Case { std::vector<const char*> args; const char* contains; } cases[] = {
        {{"--bogus"}, "unknown option"},
        {{"--dt"}, "needs a value"},
        {{"--dt", "-1"}, "positive"},
        {{"--seconds", "abc"}, "positive"},
        {{"--pref", "novalue"}, "KEY=INTEGER"},
        {{"--pref", "k=99999999999"}, "KEY=INTEGER"},
        {{"--headless=yes"}, "takes no value"},
        {{"--size", "10x"}, "WIDTHxHEIGHT"},
        {{"--clock", "2023-02-29T10:00:00"}, "YYYY-MM-DDTHH:MM:SS"},
        {{"--clock", "2024-01-01 10:00:00"}, "YYYY-MM-DDTHH:MM:SS"},
        {{"--autopilot", "--runs", "0"}, "number of runs"},
        {{"--runs", "5"}, "needs --autopilot"},
    };
    for (auto& c : cases) {
        // A new Options for each case, so nothing an earlier parse had set before failing can
        // affect the next one.
        Options o;
        std::string err;
        EXPECT_FALSE(parse(c.args, o, err)) << c.args[0];
        EXPECT_NE(err.find(c.contains), std::string::npos) << err;
    }
}

// A link from anyone may choose the ride, never what is stored or written; a page served
// from this machine takes everything, like the command line.
TEST(Options, AddressTakesOnlyHarmlessOptionsOffTheLoopback) {
    // `anywhere` is the answer expected for a page from elsewhere. `--seedling=1` begins like
    // `--seed` and must still be refused, so the name has to be compared whole and not as a
    // prefix.
    struct Case { const char* word; bool anywhere; } cases[] = {
        {"--seed=3", true}, {"--car=2", true}, {"--autopilot", true}, {"--mute", true},
        {"--pref=longestDist=99999", false}, {"--data-dir=/elsewhere", false}, {"--trace=/t", false},
        {"--script=/s", false}, {"--clock=2024-01-01T00:00:00", false}, {"--seedling=1", false},
        {"--export-sounds=/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(address_option_allowed(c.word, false), c.anywhere) << c.word;
        // From the loopback even the unknown `--seedling` passes: this function only decides who
        // may send a word, not whether the option exists.
        EXPECT_TRUE(address_option_allowed(c.word, true)) << c.word;
    }
}

// A set clock runs on with game time headless, over midnight and the month's end, and the
// menu draws the day's tasks by it.
TEST(HeadlessRun, SetClockRunsOnAndDrawsTheDaysTasks) {
    std::string dir = temp_dir("clock");
    Options o;
    o.headless = true;
    // 5.5 s after 23:59:55 is half a second past midnight, which prints as 00:00:00. As 2024 is a
    // leap year, the day goes from 29 February to 1 March.
    o.seconds = 5.5;
    o.clock = "2024-02-29T23:59:55";
    o.data_dir = dir + "/data";
    o.dump = dir + "/d.json";
    ASSERT_EQ(run_app(o), 0);
    std::string dump = read_all(o.dump);
    EXPECT_NE(dump.find("\"clock\":{\"now\":\"2024-03-01T00:00:00\"}"), std::string::npos) << dump;
    // The menu came up at 23:59:58 on the 29th (the bank waits 3 s): that is the set's day.
    EXPECT_NE(dump.find("\"TaskDay\":29"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"tasks\":[{\"type\":"), std::string::npos) << dump;
}

TEST(HeadlessRun, StartupHandsOverToTheMenuWithTraceAndDump) {
    // The menu waits at its overview; told to play, it starts a run at once.
    for (bool play : {false, true}) {
        SCOPED_TRACE(play ? "--play" : "no --play");
        std::string dir = temp_dir(play ? "run_play" : "run");
        Options o;
        o.headless = true;
        o.seconds = 5;
        o.play = play;
        o.data_dir = dir + "/data";
        o.trace = dir + "/t.jsonl";
        o.dump = dir + "/d.json";
        o.prefs = {{"longestDist", 12}};
        // Stops here on failure, because the checks below read files that this run has to write.
        ASSERT_EQ(run_app(o), 0);
        std::string trace = read_all(o.trace);
        EXPECT_NE(trace.find("\"ev\":\"scene\",\"index\":0"), std::string::npos) << trace;
        EXPECT_NE(trace.find("\"ev\":\"scene\",\"index\":1"), std::string::npos) << trace;
        EXPECT_NE(trace.find("\"ev\":\"pref\",\"key\":\"longestDist\",\"value\":12"), std::string::npos);
        // Compares two truths, so one line covers both rounds: scene 2 must be in the trace with
        // `play` and must be missing without it.
        EXPECT_EQ(trace.find("\"ev\":\"scene\",\"index\":2") != std::string::npos, play) << trace;
        std::string dump = read_all(o.dump);
        EXPECT_NE(dump.find(play ? "\"scene\":2" : "\"scene\":1"), std::string::npos) << dump;
        if (!play) {
            EXPECT_NE(dump.find("\"menu\":{\"view\":\"Idle\",\"IsZoomedOut\":true"), std::string::npos) << dump;
        }
        EXPECT_NE(dump.find("\"time\":5"), std::string::npos) << dump;
        EXPECT_NE(dump.find("\"longestDist\":12"), std::string::npos) << dump;
    }
}

TEST(HeadlessRun, BadScriptAndUnwritableFolderExitWithTwo) {
    std::string dir = temp_dir("bad");
    // The first line is a valid command and the second is not, so a single bad line is enough to
    // refuse the script. The temporary stream closes at the end of the statement, which puts the
    // text on disk before the run reads it.
    std::ofstream(dir + "/s.txt") << "0 key down Up\n1 fly away\n";
    Options o;
    o.headless = true;
    o.seconds = 1;
    o.data_dir = dir + "/data";
    o.script = dir + "/s.txt";
    EXPECT_EQ(run_app(o), 2);
    Options u;
    u.headless = true;
    u.seconds = 1;
    // A plain file stands where a parent folder is needed, so `sub` cannot be created under it,
    // whatever rights the user has.
    std::ofstream(dir + "/file") << "x";
    u.data_dir = dir + "/file/sub";
    EXPECT_EQ(run_app(u), 2);
}

TEST(HeadlessRun, SameSeedAndScriptGiveTheSameTrace) {
    std::string dir = temp_dir("det");
    std::ofstream(dir + "/s.txt") << "0.5 key down up\n2 key up up\n3 tap 0.5 0.5\n";
    std::string traces[2];
    for (int i = 0; i < 2; ++i) {
        Options o;
        o.headless = true;
        o.seconds = 4;
        o.seed = 99;
        o.seed_given = true;
        // Each run gets its own data folder, since saves left by the first would otherwise be
        // loaded by the second and could change its trace. The script is only read and can be
        // shared.
        o.data_dir = dir + "/data" + std::to_string(i);
        o.script = dir + "/s.txt";
        o.trace = dir + "/t" + std::to_string(i) + ".jsonl";
        ASSERT_EQ(run_app(o), 0);
        traces[i] = read_all(o.trace);
    }
    // Two empty traces would also be equal, so the comparison below means something only after
    // this check.
    EXPECT_FALSE(traces[0].empty());
    EXPECT_EQ(traces[0], traces[1]);
}

}  // namespace
}  // namespace qv

#include "platform/core/engine.h"

namespace qv {
namespace {

TEST(Autopilot, DrivesOnAndKeepsToTheRoad) {
    std::string dir = temp_dir("pilot");
    Options o;
    o.headless = true;
    o.autopilot = true;
    o.invincible = true;  // the road, not the crashes
    o.seed = 3;
    o.seed_given = true;
    o.data_dir = dir + "/data";
    GameApp app;
    std::string err;
    ASSERT_TRUE(app.start(o, err)) << err;
    // Both bounds start at 0, so the measured range takes in x = 0 whatever the car does.
    float min_x = 0, max_x = 0;
    // Half a minute: the bot lets go of the throttle for crossing cars now and then.
    for (int i = 0; i < 60 * 30; ++i) {
        app.frame(1.0 / 60);
        // The player is looked up again in each frame: the scenes before the ride have none, and a
        // pointer kept from one frame may not outlive a scene change.
        if (GameObject* p = world().find_with_tag("Player")) {
            float x = p->transform().position().x;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
        }
    }
    GameObject* p = world().find_with_tag("Player");
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p->transform().position().z, 100.0f) << "the bot holds the throttle";
    EXPECT_GE(min_x, -2.6f);
    EXPECT_LE(max_x, 2.6f);
    EXPECT_LT(min_x, max_x) << "and steers";
}

}  // namespace
}  // namespace qv
