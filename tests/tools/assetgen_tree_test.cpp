/*
 * Checks verifyTree and scanRefs against small file trees built on disk. Every test gets an empty
 * directory from the fixture, fills it, and passes it as the last argument, so the expected
 * messages hold paths relative to it. The tree check compares what is on disk with a set of
 * expected files. The reference scan looks through text files for resource paths that neither the
 * manifest nor the scanned folders account for.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "assetgen/manifest.h"
#include "assetgen/tree.h"

namespace assetgen {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // Test name and process id together keep test processes running at the same time out of
        // each other's files.
        dir_ = fs::temp_directory_path() /
               ("assetgen_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        // An earlier process with the same id may have left files here if it died before TearDown.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void write(const fs::path& rel, const std::string& text) {
        fs::create_directories((dir_ / rel).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the next call reads it.
        std::ofstream(dir_ / rel) << text;
    }
    fs::path dir_;
};

using VerifyTree = TempDir;

TEST_F(VerifyTree, NamesEveryMismatchAndFollowsNoLink) {
    write("tree/resource/image/a.png", "a");
    write("tree/resource/image/b.png", "b");
    write("outside/secret.png", "s");
    std::set<fs::path> expected{dir_ / "tree/resource/image/a.png",
                                dir_ / "tree/resource/image/b.png",
                                dir_ / "tree/resource/sound/c.wav"};
    EXPECT_EQ(verifyTree({dir_ / "tree"}, expected, dir_),
              (std::vector<std::string>{"missing file: tree/resource/sound/c.wav"}));

    write("tree/resource/sound/c.wav", "c");
    EXPECT_TRUE(verifyTree({dir_ / "tree"}, expected, dir_).empty());

    write("tree/resource/image/stray.png", "x");
    fs::remove(dir_ / "tree/resource/image/b.png");
    // b.png is still in the expected set, but now as a link: it must be reported once as a link
    // and not also as missing.
    fs::create_symlink(dir_ / "outside/secret.png", dir_ / "tree/resource/image/b.png");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "tree/resource/linked");
    fs::create_directories(dir_ / "tree/resource/old/deep");
    // An assertion, because without the pipe the comparison below would fail for an unrelated
    // reason.
    ASSERT_EQ(::mkfifo((dir_ / "tree/resource/sound/pipe").c_str(), 0600), 0);
    EXPECT_EQ(verifyTree({dir_ / "tree"}, expected, dir_),
              (std::vector<std::string>{"link in the asset tree: tree/resource/image/b.png",
                                        "link in the asset tree: tree/resource/linked",
                                        "not a regular file: tree/resource/sound/pipe",
                                        "stray file: tree/resource/image/stray.png",
                                        "stray folder: tree/resource/old"}));
}

TEST_F(VerifyTree, AbsentTreeIsAllMissing) {
    auto problems = verifyTree({dir_ / "none"}, {dir_ / "none/resource/image/a.png"}, dir_);
    EXPECT_EQ(problems, (std::vector<std::string>{"missing file: none/resource/image/a.png"}));
}

using ScanRefs = TempDir;

TEST_F(ScanRefs, ReportsUnlistedPathsByFileAndLine) {
    Manifest m = parseManifest(R"({"schema": 1,
        "images": [{"path": "resource/image/intro.png", "size": [4, 4], "used_by": ["x"]},
                   {"path": "resource/image/btn_ok", "size": [4, 4], "lang": true, "used_by": ["x"]}],
        "sheets": [{"path": "resource/sprite/effect_alert", "cell": [8, 8], "sequences": {"boss": 1}, "used_by": ["x"]}]
    })");
    write("src/a.cpp",
          "auto a = \"resource/image/intro.png\";  // see resource/image/intro.png.\n"
          "auto b = \"resource/image/not_listed.png\";\n"
          "auto c = std::string(\"resource/image/btn_level_\") + n;\n"
          "auto d = \"resource/sprite/\" + name;\n"
          "auto e = \"resource.sprite.effect_alert\"; auto f = \"resource/sprite/effect_alert\";\n"
          "auto g = convertLanguage(\"resource/image/btn_ok\");\n"
          "auto h = \"resource/sound/missing.wav\"; auto myresource = 1;\n");
    write("server/data/catalogue.json",
          "{\"img\": \"resource/image/btn_ok_ja@2x.png\", \"x\": \"resource/uiobj/gone.png\",\n"
          " \"own\": \"resource/sound/served.wav\"}\n");
    // This path is not in the manifest; the file lying under a scanned root is what lets the
    // catalogue name it.
    write("server/data/resource/sound/served.wav", "RIFF");
    // The length 23 keeps the NUL after the 22 characters of the path; without it the string would
    // end before the NUL.
    std::ofstream(dir_ / "src/blob.bin", std::ios::binary)
        << std::string("resource/image/zzz.png\0", 23);

    auto problems =
        scanRefs({dir_ / "src", dir_ / "server/data", dir_ / "absent"}, acceptedRefs(m), dir_);
    // Stops here on a wrong count, since the lines below index the vector.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].file, "server/data/catalogue.json");
    EXPECT_EQ(problems[0].ref, "resource/uiobj/gone.png");
    EXPECT_EQ(problems[1].file, "src/a.cpp");
    EXPECT_EQ(problems[1].line, 2);
    EXPECT_EQ(problems[1].ref, "resource/image/not_listed.png");
    EXPECT_EQ(problems[2].line, 7);
    EXPECT_EQ(problems[2].ref, "resource/sound/missing.wav");
}

}  // namespace
}  // namespace assetgen
