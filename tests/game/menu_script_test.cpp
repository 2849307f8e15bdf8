// The menu played through the real binary, as a player would: tap the car, buy and select
// the next one, back out, play; then the game started again on the same data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Played {
    int exit_code = -1;
    std::string trace, dump;
};

Played play(const fs::path& dir, const std::string& script, double seconds) {
    std::ofstream(dir / "script.txt") << script;
    std::ostringstream cmd;
    cmd << "'" << QV_BINARY_DIR << "/bin/quorvel' --headless --seed 3 --seconds " << seconds << " --data-dir '"
        << (dir / "data").string() << "' --script '" << (dir / "script.txt").string() << "' --trace '"
        << (dir / "trace.jsonl").string() << "' --dump '" << (dir / "dump.json").string() << "' > /dev/null 2>&1";
    Played r;
    int status = std::system(cmd.str().c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.trace = slurp(dir / "trace.jsonl");
    r.dump = slurp(dir / "dump.json");
    return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(MenuScript, BuySelectPlayAndFindItAllAgainAfterARestart) {
    fs::path dir = fs::temp_directory_path() / ("qv_menu_script_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The menu is up at 3 s. Car 1 costs 300 of the first 1000 coins.
    Played first = play(dir,
                        "3.6 tapobj CarBody\n"
                        "4.8 press nextBut\n"
                        "5.0 press buyButton\n"
                        "5.2 press buyButton\n"
                        "5.4 press backbutton\n"
                        "6.6 press playButton\n"
                        "7.5 key down up\n",
                        9);
    ASSERT_EQ(first.exit_code, 0);
    EXPECT_TRUE(has(first.trace, "\"ev\":\"menu\",\"view\":\"Car\"")) << first.trace;
    EXPECT_TRUE(has(first.trace, "\"ev\":\"buy\",\"car\":1,\"price\":300"));
    EXPECT_TRUE(has(first.trace, "\"ev\":\"scene\",\"index\":2"));
    // A dump in the run: the run drives car 1, the garage's records went with the menu.
    EXPECT_TRUE(has(first.dump, "\"scene\":2"));
    EXPECT_TRUE(has(first.dump, "\"selectedCarId\":1"));
    EXPECT_TRUE(has(first.dump, "\"bank\":{\"myMoney\":700"));
    EXPECT_TRUE(has(first.dump, "\"garage\":{\"bought\":[null,null,null,null,null,null,null,null,null,null]}"))
        << first.dump;

    Played again = play(dir, "", 4.5);
    ASSERT_EQ(again.exit_code, 0);
    EXPECT_TRUE(has(again.dump, "\"scene\":1"));
    EXPECT_TRUE(has(again.dump, "\"bank\":{\"myMoney\":700"));
    EXPECT_TRUE(has(again.dump, "\"garage\":{\"bought\":[true,true,false,false,false,false,false,false,false,false],"
                                "\"carOnShow\":1,\"selectedCar\":1,\"caption\":\"已选择\"}"))
        << again.dump;
    EXPECT_TRUE(has(again.dump, "\"SelectedCar\":1"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qv::test
