/*
 * Checks how values become stored text, how the persistent and in-memory stores look them up, and
 * what reaches the disk. Both stores turn a value into text on writing. SharedPreference lives in
 * memory until save() writes the ".preference" file and load() replaces memory with it, while
 * TempPreference keeps separate sections in memory. Language choice, redaction and the environment
 * record are tested against the same shared state.
 */
#include "foundation/preference.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/addedlocalization.h"
#include "foundation/addedstring.h"
#include "foundation/filesystem.h"
#include "foundation/fixtures.h"

using namespace foundation;
using nlohmann::json;

namespace {

// Joins the test framework's base with the documents fixture, so that each test builds its own.
struct Stores : ::testing::Test, ftest::DocumentsFixture {};

TEST_F(Stores, StoredTextOfValues) {
    // Fractions keep fourteen significant digits, so a third ends after fourteen threes and 1e14
    // switches to exponent form. No value means "not stored": false and null both give that, while
    // an empty string is a stored value.
    const std::vector<std::pair<json, std::optional<std::string>>> cases = {
        {1.0 / 3, "0.33333333333333"},
        {2.0, "2"},
        {1e14, "1e+14"},
        {120, "120"},
        {0.5, "0.5"},
        {0, "0"},
        {true, "true"},
        {false, std::nullopt},
        {nullptr, std::nullopt},
        {"", ""},
        {"abc", "abc"},
        {json{{"a", 1}}, R"({"a":1})"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(storedText(value), text) << value.dump();
        // The same key is used for every case, so false comes right after true and has to erase
        // it, not merely fail to store.
        SharedPreference.set("k", value);
        EXPECT_EQ(SharedPreference.get("k"), text) << value.dump();
        TempPreference.set("info", "k", value);
        EXPECT_EQ(TempPreference.get("info", "k"), text) << value.dump();
    }
}

TEST_F(Stores, DefaultsAndAdd) {
    SharedPreference.set("empty", "");
    // A stored empty string counts as present, so the default is not used.
    EXPECT_EQ(SharedPreference.get("empty", "default"), "");
    EXPECT_EQ(SharedPreference.get("absent", "default"), "default");
    // A default comes back with its own type, here a number, although stored values come back as
    // text.
    EXPECT_EQ(SharedPreference.get("absent", 7), 7);
    SharedPreference.set("k", 0);
    // Zero is kept as "0", unlike false on the next lines, which removes the entry.
    EXPECT_EQ(SharedPreference.get("k"), "0");
    SharedPreference.set("k", false);
    EXPECT_EQ(SharedPreference.get("k"), std::nullopt);

    SharedPreference.set("count", "abc");
    // The last argument is the starting value when the stored text is not a number: "abc" gives
    // way to 10, and adding 1 makes 11.
    EXPECT_EQ(SharedPreference.add("count", 1, 10), 11);
    EXPECT_EQ(SharedPreference.get("count"), "11");
    // With neither an entry nor a default, counting starts from zero.
    EXPECT_EQ(SharedPreference.add("fresh", 2.5), 2.5);
    TempPreference.set("info", "heart", " 4 ");
    // Spaces around a number are accepted, and even adding zero writes the result back in plain
    // form, so " 4 " becomes "4".
    EXPECT_EQ(TempPreference.add("info", "heart", 0), 4);
    EXPECT_EQ(TempPreference.get("info", "heart"), "4");
    TempPreference.set("info", "gold", "0x10");
    // Hexadecimal is not read as a number: "0x10" counts as zero and gives 1, not 17.
    EXPECT_EQ(TempPreference.add("info", "gold", 1), 1);

    // A record default comes back as the record itself.
    const json weapon = json::object();
    EXPECT_EQ(TempPreference.get("equip", "weapon", weapon), weapon);
    EXPECT_TRUE(TempPreference.get("equip", "weapon", weapon).is_object());
    TempPreference.set("equip", "weapon", json{{"totalDamage", 5}});
    // Once stored, a record comes back as its JSON text, so callers have to handle both an object
    // default and a string.
    EXPECT_EQ(TempPreference.get("equip", "weapon", weapon), R"({"totalDamage":5})");

    // In-memory keys are case-sensitive, sections separate, clear empties one section.
    TempPreference.set("game", "Stage", "x");
    EXPECT_EQ(TempPreference.get("game", "stage"), std::nullopt);
    TempPreference.clear("game");
    EXPECT_EQ(TempPreference.get("game", "Stage"), std::nullopt);
    EXPECT_EQ(TempPreference.get("info", "heart"), "4");
}

TEST_F(Stores, PersistentKeysAreCaseInsensitiveAndOnlyLanguageReReads) {
    SharedPreference.set("LANGUAGE", "ko");
    EXPECT_EQ(SharedPreference.get("language"), "ko");
    EXPECT_EQ(SharedPreference.storedMap().size(), 1u);
    languageCheck();
    EXPECT_EQ(currentDisplayLanguage(), "ko");
    SharedPreference.set("Language", "ja");
    // The entry did change, since the spelling doesn't matter for storage, but only the exact key
    // "language" refreshes the display language.
    EXPECT_EQ(currentDisplayLanguage(), "ko");
    SharedPreference.set("language", "ja");
    EXPECT_EQ(currentDisplayLanguage(), "ja");
    EXPECT_EQ(currentLanguage(), "ja");
    // Null removes the stored choice, so the platform's language decides from here on, whatever
    // its letter case.
    SharedPreference.set("language", nullptr);
    config().platformLanguage = "KO";
    EXPECT_EQ(currentLanguage(), "ko");
    config().platformLanguage = "fr";
    EXPECT_EQ(currentLanguage(), "en");
    // A stored language without texts and pictures of its own is English.
    config().platformLanguage = "ja";
    SharedPreference.set("language", "de");
    // A stored but unsupported language goes straight to English and does not fall back to the
    // platform's "ja".
    EXPECT_EQ(currentLanguage(), "en");
    config().platformLanguage = "fr";
    SharedPreference.set("language", nullptr);
}

TEST_F(Stores, SaveLoadAndFileForm) {
    SharedPreference.set("APP_BUILD", "1.2.1");
    SharedPreference.set("gold", 12);
    ASSERT_TRUE(SharedPreference.save());
    auto file = safeLoadTable(".preference");
    ASSERT_TRUE(file);
    // Digest keys, hex values: nothing readable in the file.
    const std::string key = SharedPreferenceStore::storedKey("app_build");
    // Each character becomes two hex digits: "1" is 31, "." is 2e and "2" is 32.
    EXPECT_EQ((*file)[key], "312e322e31");
    EXPECT_EQ(key.size(), 32u);

    SharedPreference.set("gold", 99);
    SharedPreference.load();
    // The 99 was never saved, so loading discards it and brings back the 12 from the file.
    EXPECT_EQ(SharedPreference.get("gold"), "12");

    // Entries that are not text, or not hex, are dropped; the rest survive.
    json edited = *file;
    edited["junk"] = 5;
    edited[SharedPreferenceStore::storedKey("bad")] = "zz";
    ASSERT_TRUE(safeSaveTable(edited, ".preference"));
    SharedPreference.load();
    EXPECT_EQ(SharedPreference.get("APP_BUILD"), "1.2.1");
    // Of four entries in the edited file, the number and the non-hex text are dropped, leaving the
    // build and the gold.
    EXPECT_EQ(SharedPreference.storedMap().size(), 2u);

    // Another device finds none of it.
    config().deviceId = "ffffffffffffffffffffffffffffffff";
    // The file itself has not changed. Only the device id has, so the stored form depends on it.
    SharedPreference.load();
    EXPECT_TRUE(SharedPreference.storedMap().empty());

    SharedPreference.set("x", 1);
    SharedPreference.clear();
    SharedPreference.load();
    EXPECT_TRUE(SharedPreference.storedMap().empty());
    // Clearing leaves a readable store file in place rather than deleting it.
    EXPECT_TRUE(safeLoadTable(".preference"));
}

TEST_F(Stores, AFifoOrFolderInPlaceOfTheStoreReadsAsNoStore) {
    SharedPreference.set("gold", 12);
    ASSERT_TRUE(SharedPreference.save());
    std::filesystem::remove(path(".preference"));
    ASSERT_EQ(::mkfifo(path(".preference").c_str(), 0600), 0);
    SharedPreference.load();  // an ordinary open would wait here for a writer
    // The gold was still in memory before this load, so an empty map shows that a failed read also
    // discards the old contents.
    EXPECT_TRUE(SharedPreference.storedMap().empty());
    std::filesystem::remove(path(".preference"));
    std::filesystem::create_directory(path(".preference"));
    SharedPreference.load();
    EXPECT_TRUE(SharedPreference.storedMap().empty());
}

TEST_F(Stores, QuitSavesFirst) {
    int quits = 0;
    setQuitHandler([&] {
        ++quits;
        // Checked inside the handler, because the file must already exist by the time the
        // application is told to quit.
        EXPECT_TRUE(safeLoadTable(".preference"));
    });
    SharedPreference.set("k", "v");
    quitApp();
    // The handler refers to a local variable, so it must be removed before this test returns.
    setQuitHandler(nullptr);
    EXPECT_EQ(quits, 1);
    SharedPreference.load();
    EXPECT_EQ(SharedPreference.get("k"), "v");
}

TEST_F(Stores, SecretsAreRedacted) {
    SharedPreference.set("facebook_token", "secret-token");
    SharedPreference.set("other", "shown");
    std::string dumped = SharedPreference.dump();
    // Persistent values are dumped in hex, so the secret is searched for in that form. Looking for
    // the plain text would pass even if it leaked.
    EXPECT_EQ(dumped.find(stringToHex("secret-token")), std::string::npos);
    EXPECT_NE(dumped.find("<redacted>"), std::string::npos);
    // Redaction goes by key name, so an ordinary entry stays visible in the same dump.
    EXPECT_NE(dumped.find(stringToHex("shown")), std::string::npos);

    TempPreference.set("info", "facebook_expiration", "123");
    TempPreference.set("info", "gold", "5");
    std::string temp = TempPreference.dump();
    // The in-memory dump writes section, key and value in plain text, joined by colons.
    EXPECT_NE(temp.find("info:facebook_expiration:<redacted>"), std::string::npos);
    EXPECT_NE(temp.find("info:gold:5"), std::string::npos);

    EnvironmentRecord env;
    env.device_token = "push-token";
    auto shown = redacted(toJson(env));
    EXPECT_EQ(shown["device_token"], "<redacted>");
}

TEST_F(Stores, EnvironmentRecordFieldNames) {
    EnvironmentRecord env;
    auto j = toJson(env);
    std::vector<std::string> names;
    // JSON objects iterate in key order, which is why the expected names are alphabetical.
    for (auto& [k, v] : j.items()) names.push_back(k);
    std::vector<std::string> expected = {"app_build",
                                         "device_id",
                                         "device_max_texture_size",
                                         "device_model",
                                         "device_name",
                                         "device_screen_height",
                                         "device_screen_width",
                                         "environment",
                                         "locale_country",
                                         "locale_identifier",
                                         "locale_language",
                                         "ostrel_build",
                                         "platform_architecture",
                                         "platform_name",
                                         "platform_version",
                                         "ui_language"};
    // The device token and network type are missing from the list: they are left out until they
    // have a value, as the lines below show.
    EXPECT_EQ(names, expected);
    env.device_token = "t";
    env.network_type = "cellualr";
    j = toJson(env);
    EXPECT_EQ(j["device_token"], "t");
    EXPECT_EQ(j["network_type"], "cellualr");
}

}  // namespace
