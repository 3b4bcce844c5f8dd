// Start-up across processes: each run is a separate start of the test program on one data
// home, as a player's restarts are.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Runs : ::testing::Test {
    fs::path base;
    Runs() {
        char pattern[] = "/tmp/varoz-startup-XXXXXX";
        base = mkdtemp(pattern);
    }
    ~Runs() override { fs::remove_all(base); }

    // Runs the program with `args` on the data home `home`; its stdout and exit code.
    std::pair<int, std::string> run(const fs::path& home, const std::string& args,
                                    const std::string& env = "") {
        const std::string command =
            "env -u LC_ALL -u LC_MESSAGES LANG=ja_JP.UTF-8 XDG_DATA_HOME='" + home.string() +
            "' VAROZ_DEVICE_ID= " + env + " '" + FOUNDATION_STARTUP_PROGRAM + "' " + args;
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return {-1, ""};
        std::array<char, 4096> buf;
        while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
        int status = pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }
    json report(const fs::path& home, const std::string& extra = "", const std::string& env = "") {
        auto [code, out] = run(home, "report " + extra, env);
        EXPECT_EQ(code, 0) << out;
        auto line = out.substr(out.rfind('{'));
        return json::parse(line, nullptr, false);
    }
    fs::path copyOf(const fs::path& home, const std::string& name) {
        fs::path to = base / name;
        fs::copy(home, to, fs::copy_options::recursive);
        return to;
    }
};

TEST_F(Runs, LanguageAndBuildAcrossRestarts) {
    const fs::path home = base / "home";
    fs::create_directories(home);
    auto first = run(home, "set-language ko");
    ASSERT_EQ(first.first, 0) << first.second;
    EXPECT_TRUE(fs::exists(home / "varoz/documents/.preference"));
    EXPECT_TRUE(fs::exists(home / "varoz/documents/.log"));

    auto second = report(home);
    EXPECT_EQ(second["language"], "ko");
    EXPECT_EQ(second["app_ok"], "확인");
    EXPECT_EQ(second["app_build"], "1.2.1");
    EXPECT_EQ(second["scene_manager_news"], 1);
    const fs::path afterSecond = copyOf(home, "after-second");

    ASSERT_EQ(run(home, "set-language-abort en").first, 0);
    EXPECT_EQ(report(home)["language"], "ko");

    // Another device finds nothing of the old store.
    const fs::path otherDevice = copyOf(afterSecond, "other-device");
    auto foreign = report(otherDevice, "", "VAROZ_DEVICE_ID=ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(foreign["stored_language"], "");
    EXPECT_EQ(foreign["language"], "ja");
    EXPECT_EQ(foreign["file_entries"], 0);

    // A new build wipes the store and writes the empty file at once.
    const fs::path newBuild = copyOf(afterSecond, "new-build");
    auto rebuilt = report(newBuild, "--build 1.2.2");
    EXPECT_EQ(rebuilt["language"], "ja");
    EXPECT_EQ(rebuilt["file_entries"], 0);
    EXPECT_EQ(rebuilt["app_build"], "1.2.2");
}

}  // namespace
