/*
 * Checks how a key becomes text in the language held in SharedPreference. The built-in table is
 * loaded first; a downloaded one takes its place, is completed from it and is stored in
 * .localization, where the next load finds it. A language the table lacks reads English, and a key
 * without a text comes back itself.
 */
#include "foundation/addedlocalization.h"

#include <gtest/gtest.h>

#include "foundation/filesystem.h"
#include "foundation/fixtures.h"

using namespace foundation;
using nlohmann::json;

namespace {

struct Texts : ::testing::Test, ftest::DocumentsFixture {
    // The bases are built first, so the documents folder and settings are ready before the table
    // is loaded.
    Texts() { loadLocalization(); }
    void useLanguage(const std::string& language) { SharedPreference.set("language", language); }
};

TEST_F(Texts, BuiltInTableInEachLanguage) {
    useLanguage("ko");
    // Keys are found whatever their case.
    EXPECT_EQ(lc("APP_OK"), "확인");
    EXPECT_EQ(lc("app_redownload"), "구글플레이에서 정식버젼을 다운로드받으세요");
    useLanguage("en");
    EXPECT_EQ(lc("app_ok"), "Ok");
    EXPECT_EQ(localization("app_cancel", nullptr, "ja"), "Cancel");
    // A language the table lacks reads English.
    EXPECT_EQ(localization("app_yes", nullptr, "fr"), "Yes");
}

TEST_F(Texts, MissingKeysComeBackAsWritten) {
    useLanguage("en");
    // The key holds a backslash and an n, which come back as a real line feed even though no text
    // was found.
    EXPECT_EQ(lc("Whole Sentence\\nSecond line"), "Whole Sentence\nSecond line");
    EXPECT_EQ(lc("Error"), "Error");
    EXPECT_FALSE(missingTextKeys().empty());
}

TEST_F(Texts, Placeholders) {
    localizationDataChange({{"app",
                             {{"en",
                               {{"popup_buy_confirm", "Buy for %(price) gold? %(Price1) %(price"},
                                {"app_level", "Lv %(level) %(name)\\n%(name)"}}}}}});
    useLanguage("en");
    EXPECT_EQ(lc("popup_buy_confirm", {{"price", "1,000"}}),
              "Buy for 1,000 gold? %(Price1) %(price");
    // A record that lacks the name leaves the bare word price. Without a record, as in the last
    // check, the text is not touched.
    EXPECT_EQ(lc("popup_buy_confirm", json::object()), "Buy for price gold? %(Price1) %(price");
    // A value that looks like a placeholder is not filled in again.
    EXPECT_EQ(lc("app_level", {{"level", 12}, {"name", "%(level)"}}), "Lv 12 %(level)\n%(level)");
    EXPECT_EQ(lc("popup_buy_confirm"), "Buy for %(price) gold? %(Price1) %(price");
}

TEST_F(Texts, PerLanguageRecords) {
    const json record = {{"en", "Sword"}, {"ko", "검"}};
    useLanguage("ko");
    EXPECT_EQ(lcRecord(record), "검");
    useLanguage("ja");
    EXPECT_EQ(lcRecord(record), "Sword");
    // With neither the language nor English there is no text to give, hence the empty string.
    EXPECT_EQ(lcRecord(json::object()), "");
    EXPECT_EQ(lcRecord(json("text")), "");
}

TEST_F(Texts, DownloadedTableKeepsBuiltInFallbacks) {
    localizationDataChange(
        {{"app", {{"en", {{"app_best_score", "Best"}}}, {"ja", json::object()}}}});
    useLanguage("en");
    EXPECT_EQ(lc("app_ok"), "Ok");
    EXPECT_EQ(lc("app_best_score"), "Best");
    useLanguage("ko");
    // The download has no Korean part, so the built-in one serves.
    EXPECT_EQ(lc("app_ok"), "확인");
    // Japanese is not completed: its own part lacks the key.
    useLanguage("ja");
    EXPECT_EQ(lc("app_ok"), "app_ok");

    auto stored = loadTable(".localization");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value["app"]["en"]["app_best_score"], "Best");
    // The next start reads the stored table.
    loadLocalization();
    useLanguage("en");
    EXPECT_EQ(lc("app_best_score"), "Best");

    // Not a record: the built-in table again, and a downloaded non-record becomes empty.
    ASSERT_TRUE(saveTable(json{1, 2}, ".localization"));
    loadLocalization();
    // The key itself comes back, which shows that the downloaded text is gone.
    EXPECT_EQ(lc("app_best_score"), "app_best_score");
    localizationDataChange("junk");
    EXPECT_EQ(lc("app_ok"), "Ok");
}

}  // namespace
