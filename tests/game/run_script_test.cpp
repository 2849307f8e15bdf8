// The run driven through the real binary's headless runner with scripts, read back from
// its trace and dump: a finger sliding between the hold buttons, the view and pause keys,
// and a hero flying past at distance 100.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exit_code = -1;
    std::string trace, dump;
};

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs quorvel headless for `seconds` with `script`, the menu starting a run at once;
// extra arguments after.
RunResult run_quorvel(const std::string& name, const std::string& script, double seconds,
                      const std::string& extra = {}) {
    fs::path dir = fs::temp_directory_path() / ("qv_script_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << script;
    std::ostringstream cmd;
    cmd << "'" << QV_BINARY_DIR << "/bin/quorvel' --headless --seed 7 --seconds " << seconds
        << " --data-dir '" << (dir / "data").string() << "'"
        << " --script '" << (dir / "script.txt").string() << "'"
        << " --trace '" << (dir / "trace.jsonl").string() << "'"
        << " --dump '" << (dir / "dump.json").string() << "' --play " << extra << " > /dev/null 2>&1";
    RunResult r;
    int status = std::system(cmd.str().c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.trace = slurp(dir / "trace.jsonl");
    r.dump = slurp(dir / "dump.json");
    fs::remove_all(dir);
    return r;
}

// The value of "key" in the flat object "section" of a dump; true and false read as 1 and 0.
double number_in(const std::string& json, const std::string& section, const std::string& key) {
    size_t s = json.find("\"" + section + "\":{");
    if (s == std::string::npos) return NAN;
    size_t k = json.find("\"" + key + "\":", s);
    size_t end = json.find('}', s);
    if (k == std::string::npos || k > end) return NAN;
    const char* v = json.c_str() + k + key.size() + 3;
    if (*v == 't' || *v == 'f') return *v == 't' ? 1 : 0;
    return std::strtod(v, nullptr);
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

TEST(RunScript, FingerSlidesFromTheLeftButtonOntoTheRight) {
    // The run is up at about 3.3 s and its loading cover gone by 3.8 s. A hold's finger is
    // touch 500; (0.2526, 0.838) is the centre of the right button on the HUD's canvas.
    RunResult r = run_quorvel("slide",
                        "3.6 key down up\n"
                        "3.8 hold left\n"
                        "4.8 touch move 500 0.2526 0.838\n",
                        5.2, "--car 3");
    ASSERT_EQ(r.exit_code, 0);
    ASSERT_FALSE(r.dump.empty());
    // Steered left for a second, now steering right with the same finger.
    EXPECT_LT(number_in(r.dump, "car", "x"), -1.0);
    EXPECT_GT(number_in(r.dump, "car", "turn"), 1.0);
    EXPECT_EQ(number_in(r.dump, "car", "selectedCarId"), 3);
}

TEST(RunScript, ViewKeysPauseAndAHeroAtOneHundred) {
    RunResult r = run_quorvel("keys",
                        "3.9 key down c\n"
                        "3.95 key up c\n"
                        "4.1 press camButton\n"
                        "4.3 key down escape\n"
                        "4.35 key up escape\n"
                        "4.6 key down escape\n"
                        "4.65 key up escape\n"
                        "4.7 key down up\n",
                        44, "--car 4 --dt 0.05 --invincible");
    ASSERT_EQ(r.exit_code, 0);
    auto views = lines_with(r.trace, "\"ev\":\"camera\"");
    ASSERT_EQ(views.size(), 3u);
    EXPECT_NE(views[0].find("\"id\":1"), std::string::npos);
    EXPECT_NE(views[1].find("\"id\":2"), std::string::npos);
    EXPECT_NE(views[2].find("\"id\":3"), std::string::npos);
    EXPECT_EQ(number_in(r.dump, "game", "camId"), 3);
    EXPECT_EQ(number_in(r.dump, "prefs", "CameraId"), 3);

    auto pauses = lines_with(r.trace, "\"ev\":\"pause\"");
    auto resumes = lines_with(r.trace, "\"ev\":\"resume\"");
    ASSERT_EQ(pauses.size(), 1u);
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_LT(r.trace.find(pauses[0]), r.trace.find(resumes[0]));
    EXPECT_EQ(number_in(r.dump, "game", "IsPaused"), 0);

    // The first milestone brings the first flyby: index 1.
    ASSERT_GT(number_in(r.dump, "car", "dist"), 100);
    auto heroes = lines_with(r.trace, "\"ev\":\"hero\"");
    ASSERT_EQ(heroes.size(), 1u);
    EXPECT_NE(heroes[0].find("\"id\":1"), std::string::npos);
}

// The short soak CI runs: five autopilot runs, each ended by a death (or the bot's time
// limit) and reported on one JSON line, and the program exits cleanly after the fifth.
TEST(RunScript, AutopilotPlaysFiveRunsAndReportsEach) {
    fs::path dir = fs::temp_directory_path() / ("qv_pilot_runs_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ostringstream cmd;
    cmd << "'" << QV_BINARY_DIR << "/bin/quorvel' --headless --autopilot --runs 5 --seed 11 --seconds 3600"
        << " --data-dir '" << (dir / "data").string() << "' --trace '" << (dir / "trace.jsonl").string() << "'"
        << " > '" << (dir / "runs.jsonl").string() << "' 2>/dev/null";
    int status = std::system(cmd.str().c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "the program was killed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string out = slurp(dir / "runs.jsonl");
    std::string trace = slurp(dir / "trace.jsonl");
    fs::remove_all(dir);
    auto runs = lines_with(out, "\"run\":");
    ASSERT_EQ(runs.size(), 5u) << out;
    auto deaths = lines_with(trace, "\"ev\":\"death\"");
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string& r = runs[i];
        EXPECT_NE(r.find("\"run\":" + std::to_string(i + 1) + ","), std::string::npos) << r;
        for (const char* k : {"\"distance\":", "\"coins\":", "\"seconds\":", "\"cpu_ms_per_frame\":"})
            EXPECT_NE(r.find(k), std::string::npos) << k << " in " << r;
        bool known = false;
        for (const char* c : {"TrafficCar", "Train", "Hole", "time"})
            known = known || r.find(std::string("\"cause\":\"") + c + "\"") != std::string::npos;
        EXPECT_TRUE(known) << r;
    }
    // Every run but a timed-out one ended in the trace's death, at the reported distance.
    size_t timed_out = lines_with(out, "\"cause\":\"time\"").size();
    EXPECT_EQ(deaths.size() + timed_out, 5u);
    // Each run is a fresh load of the run scene.
    EXPECT_EQ(lines_with(trace, "\"name\":\"Run\"").size(), 5u);
}

}  // namespace
}  // namespace qv::test
