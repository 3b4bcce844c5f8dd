#pragma once
// Display texts by key in en, ko and ja: the built-in table until a downloaded one is
// stored, placeholders "%(name)" and written "\n" line breaks.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace foundation {

const nlohmann::json& builtinTextTable();

// Sets the current language from currentLanguage().
void languageCheck();
const std::string& currentDisplayLanguage();

// The key's text (looked up in lower case) in the current or given language, placeholders
// filled from `params` (a record; numbers as %.14g text). A missing key comes back as written.
std::string lc(const std::string& key, const nlohmann::json& params = nullptr);
std::string localization(const std::string& key, const nlohmann::json& params = nullptr,
                         const std::string& language = "");
// A per-language record: its entry for the language, else "en", else "".
std::string lcRecord(const nlohmann::json& record, const std::string& language = "");

// Installs and stores (".localization") a downloaded table.
void localizationDataChange(const nlohmann::json& table);
// Module load: the stored download, else the built-in table.
void loadLocalization();
// Keys noted missing ("key % language"), for debug output.
const std::vector<std::string>& missingTextKeys();

}  // namespace foundation
