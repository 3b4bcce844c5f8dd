/*
 * Runs the copying of the built-in sheets into the documents directory, then loads one through
 * SpriteCache to see that the copy is served, and last tries a source that does not exist.
 */
#include "sheettojson.h"

#include <gtest/gtest.h>

#include <sstream>

#include "battle/spritecache.h"
#include "platform/testing/harness.h"

namespace battle {
namespace {

TEST(SheetToJson, CopiesTheBuiltInSheetsAndTheCacheServesThem) {
    platform::testing::Harness harness;
    SpriteCache::reset();
    const auto documents = harness.rt().baseDirectory(platform::BaseDir::Documents);
    std::ostringstream out;
    ASSERT_TRUE(sheettojson::run(VAROZ_RESOURCE_ROOT, documents, out));
    EXPECT_EQ(out.str(), "create resource complete\n");
    for (const char* file :
         {"effect_alert.json", "effect_alert@2x.json", "effect_alert.png", "effect_alert@2x.png"})
        EXPECT_TRUE(std::filesystem::exists(documents / "resource/sprite" / file)) << file;

    auto served = SpriteCache::imageSheetFromFilePath("resource/sprite/effect_alert");
    ASSERT_TRUE(served);
    // `rfind` from position 0 tests for a prefix: the file must lie under the documents directory,
    // which tells the copy from the built-in sheet.
    EXPECT_EQ(served->sheet->file().rfind(documents.string(), 0), 0u) << served->sheet->file();
    EXPECT_EQ(served->sequences.size(), 3u);
    EXPECT_FALSE(SpriteCache::isNotJson("resource/sprite/effect_alert"));

    std::ostringstream missing;
    EXPECT_FALSE(sheettojson::run(documents / "nothing", documents, missing));
    // A failed run may write what it likes except the line that announces success.
    EXPECT_NE(missing.str(), "create resource complete\n");
    SpriteCache::reset();
}

}  // namespace
}  // namespace battle
