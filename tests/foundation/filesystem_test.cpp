/*
 * Saves tables to real files in the fixture's documents folder, reads them back, and disturbs them
 * in between. A signed save touches two files, the table and the manifest .log, and a signed load
 * gives nullopt once the content, the file's times, the device id or the manifest no longer match.
 * The middle cases therefore save, change one of these and expect nullopt. The later ones cut
 * writes short through a hook and expect the earlier save to stay readable, and the last covers
 * the saves that carry no signature.
 */
#include "foundation/filesystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "foundation/addedstring.h"
#include "foundation/fixtures.h"
#include "platform/digest.h"

using namespace foundation;
using nlohmann::json;

namespace {

// The record mixes value types, and its text holds a space, an ampersand and a line feed, which
// form encoding has to carry unchanged.
struct SignedFiles : ::testing::Test, ftest::DocumentsFixture {
    const json record = {{"name", "Varoz"},  {"gold", 1500},        {"ratio", 0.25},
                         {"flag", true},     {"items", {1, "two"}}, {"nested", {{"k", "v"}}},
                         {"text", "a b&c\n"}};
};

TEST_F(SignedFiles, RoundTripAndFileForm) {
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    EXPECT_EQ(safeLoadTable(".preference"), record);
    // The file is hex of the form-encoded JSON, nothing else.
    auto encoded = hexToString(read(".preference"));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(json::parse(urlDecode(*encoded)), record);
    EXPECT_EQ(read(".preference").find_first_not_of("0123456789abcdef"), std::string::npos);
    struct stat st {};
    ::stat(path(".preference").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SignedFiles, EditedFileReadsAsMissing) {
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    std::string content = read(".preference");
    // The digit is sure to change, 'a' to 'b' and any other to 'a', so the file keeps its length
    // and is still hex.
    content[10] = content[10] == 'a' ? 'b' : 'a';
    overwriteInPlace(".preference", content);
    EXPECT_EQ(safeLoadTable(".preference"), std::nullopt);
}

TEST_F(SignedFiles, ChangedAttributesReadAsMissing) {
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    // Another modification time, the content untouched.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, path(".preference").c_str(), times, 0);
    // The bytes are as saved, yet the load fails: the signature depends on the file's times too.
    EXPECT_EQ(safeLoadTable(".preference"), std::nullopt);

    // Signs afresh, since the file changed above would fail the load whatever chmod did.
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    // The mode set next is the one the file already has, so only the ctime can change. Without the
    // wait it could fall in the same clock tick as the save and show nothing.
    waitForCtimeTick(".preference");
    ::chmod(path(".preference").c_str(), 0600);
    EXPECT_EQ(safeLoadTable(".preference"), std::nullopt);

    // Copied out and restored with its times: the status-change time still differs.
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    const auto p = path(".preference").string();
    const auto copy = p + ".copy";
    // The -p option keeps mode and modification time, so copying back restores all but the ctime.
    ASSERT_EQ(std::system(("cp -p '" + p + "' '" + copy + "'").c_str()), 0);
    waitForCtimeTick(".preference");
    ASSERT_EQ(std::system(("cp -p '" + copy + "' '" + p + "'").c_str()), 0);
    std::filesystem::remove(copy);
    EXPECT_EQ(safeLoadTable(".preference"), std::nullopt);
}

TEST_F(SignedFiles, BoundToTheDevice) {
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    // config() is shared, so the next load sees the new id at once; the fixture's constructor sets
    // the usual id again for the next test.
    config().deviceId = "fedcba9876543210fedcba9876543210";
    EXPECT_EQ(safeLoadTable(".preference"), std::nullopt);
}

TEST_F(SignedFiles, ManifestLossAndVersion) {
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    ASSERT_TRUE(safeSaveTable(json{{"a", 1}}, ".items"));
    EXPECT_EQ(safeLoadTable(".preference"), record);
    EXPECT_EQ(safeLoadTable(".items"), (json{{"a", 1}}));

    // The table itself is intact, but its signature went with the manifest. The next signed save
    // writes a new one.
    std::filesystem::remove(path(".log"));
    EXPECT_EQ(safeLoadTable(".preference"), std::nullopt);
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    EXPECT_EQ(safeLoadTable(".preference"), record);

    // A wrong version entry drops every other signature at the next signed save.
    auto manifest = loadTable(".log");
    ASSERT_TRUE(manifest);
    // The version entry's key is a digest made from the label and the device id, so it is found by
    // computing it. The value refers into the manifest and is changed in place.
    for (auto& [key, value] : manifest->value.items())
        if (key == platform::hmacMd5Hex("varoz-ledger", config().deviceId)) value = "wrong";
    ASSERT_TRUE(saveTable(manifest->value, ".log"));
    ASSERT_TRUE(safeSaveTable(json{{"b", 2}}, ".items"));
    EXPECT_EQ(safeLoadTable(".items"), (json{{"b", 2}}));
    EXPECT_EQ(safeLoadTable(".preference"), std::nullopt);
}

TEST_F(SignedFiles, DamagedContentNeverCrashes) {
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    for (const std::string& content :
         std::vector<std::string>{"zz", "", "616", "7b", stringToHex(urlEncode("[1,2]"))}) {
        ASSERT_TRUE(writeDocumentsFile(".preference", content));
        EXPECT_EQ(safeLoadTable(".preference"), std::nullopt) << content;
    }
    EXPECT_EQ(safeLoadTable(".missing"), std::nullopt);
    EXPECT_EQ(loadTable(".missing"), std::nullopt);
    // The last content written is well formed, so the signed load refused it for its signature and
    // not for its form.
    EXPECT_EQ(loadTable(".preference")->value, (json{1, 2}));
}

TEST_F(SignedFiles, FailedWriteKeepsThePreviousFileAndManifest) {
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    const std::string before = read(".log");
    setDocumentsWriteHook([](std::size_t, std::size_t length) { return length / 2; });
    EXPECT_FALSE(saveTable(json{{"x", 1}}, ".preference"));
    EXPECT_FALSE(safeSaveTable(json{{"x", 1}}, ".preference"));
    setDocumentsWriteHook(nullptr);
    EXPECT_EQ(read(".log"), before);
    // The load checks the times as well, so the old file must still be there untouched, not
    // written again with the same content.
    EXPECT_EQ(safeLoadTable(".preference"), record);
}

TEST_F(SignedFiles, ASaveFailingAtAnyWriteKeepsThePreviousSave) {
    ASSERT_TRUE(safeSaveTable(record, ".preference"));
    ASSERT_TRUE(safeSaveTable(json{{"other", 1}}, ".environment"));
    // Large enough that the file takes several chunks of the platform's writes.
    json next = {{"pad", std::string(300 * 1024, 'x')}};
    // The n-th chunk written fails as on a full disk: each step of the save in turn, until
    // none is left to fail and the save goes through.
    for (int fail_at = 0;; ++fail_at) {
        SCOPED_TRACE(fail_at);
        int chunk = 0;
        setDocumentsWriteHook([&](std::size_t, std::size_t length) -> std::size_t {
            // With fail_at 1, chunk 0 is written whole and chunk 1 is cut to half.
            return chunk++ == fail_at ? length / 2 : length;
        });
        bool saved = safeSaveTable(next, ".preference");
        // The hook refers to chunk, a local of this pass, so it has to go before the pass ends.
        setDocumentsWriteHook(nullptr);
        EXPECT_EQ(safeLoadTable(".environment"), (json{{"other", 1}}));
        if (saved) {
            EXPECT_EQ(safeLoadTable(".preference"), next);
            EXPECT_GT(fail_at, 2);  // the file's chunks and the manifest's were all walked
            break;
        }
        EXPECT_EQ(safeLoadTable(".preference"), record);
        // Ends the loop if no pass ever succeeds.
        ASSERT_LT(fail_at, 100);
    }
    // No temporary is left behind by the failed saves.
    for (const auto& entry : std::filesystem::directory_iterator(path(".log").parent_path()))
        EXPECT_FALSE(platform::isLeftoverTemporary(entry.path().filename().string()))
            << entry.path();
}

TEST_F(SignedFiles, UnsignedTables) {
    ASSERT_TRUE(saveTable(json{{"app", {{"en", {{"k", "v"}}}}}}, ".localization"));
    auto loaded = loadTable(".localization");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->value["app"]["en"]["k"], "v");
    ASSERT_TRUE(visibleSaveTable(json{{"a", 1}}, "Visible"));
    // The name was lower-cased and given .json, and the content is plain JSON instead of hex.
    EXPECT_EQ(json::parse(read("visible.json")), (json{{"a", 1}}));
}

}  // namespace
