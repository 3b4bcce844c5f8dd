/*
 * Turns a text key into the words shown on screen. A lookup picks the table, then the language
 * inside its "app" object, then the lower-cased key, and the text passes through placeholder
 * filling and line breaking. Table and language sit in one State: loadLocalization and
 * localizationDataChange set the table, with the built-in one serving until then, and the language
 * is read at first need and kept until languageCheck runs again. Keys that are not found are noted
 * there as well.
 */
#include "foundation/addedlocalization.h"

#include <algorithm>
#include <cctype>

#include "foundation/addedformat.h"
#include "foundation/filesystem.h"
#include "foundation/preference.h"

namespace foundation {

namespace {

struct State {
    nlohmann::json table;
    std::string language;
    std::vector<std::string> missing;
};

State& state() {
    static State s;
    return s;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A null table, as at the start or after a failed load, is not an object and so selects the
// built-in texts.
const nlohmann::json& table() {
    auto& s = state();
    return s.table.is_object() ? s.table : builtinTextTable();
}

// Numbers go through numberText, so 5.0 is shown as "5"; null reads "nil", and lists and records
// appear as JSON.
std::string paramText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return numberText(v.get<double>());
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_null()) return "nil";
    return v.dump();
}

// One pass, so a filled-in value is never read as a placeholder itself.
std::string fillPlaceholders(const std::string& text, const nlohmann::json& params) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '(') {
            std::size_t j = i + 2;
            while (j < text.size() && text[j] >= 'a' && text[j] <= 'z') ++j;
            // A name is one or more letters a to z closed by ')'; anything else, such as "%(n1)"
            // or "%()", is copied as it stands. "Lv %(n)" with n = 5 gives "Lv 5", and with no
            // entry for n gives "Lv n".
            if (j > i + 2 && j < text.size() && text[j] == ')') {
                std::string name = text.substr(i + 2, j - i - 2);
                auto it = params.is_object() ? params.find(name) : params.end();
                out += (params.is_object() && it != params.end()) ? paramText(*it) : name;
                i = j + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string lineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

const nlohmann::json& builtinTextTable() {
    static const nlohmann::json t = [] {
        struct Row {
            const char* key;
            const char* en;
            const char* ko;
            const char* ja;
        };
        const Row rows[] = {
            {"app_resource_update", "Updating resources", "리소스 업데이트 중",
             "リソースアップデート中"},
            {"app_login", "Connecting with facebook account", "페이스북 로그인 중",
             "フェイスブックログイン中"},
            {"app_login2", "Connecting...", "Connecting...", "Connecting..."},
            {"app_download_wifi_notice", "Download the updated resources",
             "리소스 업데이트 다운로드", "リソースアップデート中"},
            {"app_download_wifi_notice_message",
             "usage of cellular network data is may be charged, please use a Wi-Fi network.",
             "셀룰러 네트워크 데이터 이용시 통신사에서 데이터 사용요금이 청구될 수 있습니다. "
             "Wi-Fi 네트워크를 이용해주세요.",
             "セルラーネットワークデータを利用する場合、通信会社からデータ使用料金が発生する可能"
             "性があります。 Wi-Fiネットワークをご利用お願いします。"},
            {"app_network_error", "Network error", "네트워크 오류", "ネットワークエラー"},
            {"app_network_error_no_game_data", "cannot find gamedata",
             "게임 데이터를 찾을 수 없습니다.", "ゲームデータを捜せません"},
            {"app_facebook_login", "You can play with facebook account.",
             "페이스북 계정으로 게임을 플레이 할 수 있습니다.",
             "フェイスブック勘定でゲームをプレーできます"},
            {"app_yes", "Yes", "예", "はい"},
            {"app_no", "No", "아니오", "いいえ"},
            {"app_late", "Later", "나중에", "後で"},
            {"app_redownload", "Please download this app from Google Play!",
             "구글플레이에서 정식버젼을 다운로드받으세요",
             "Please download this app from Google Play!"},
            {"app_ok", "Ok", "확인", "Ok"},
            {"app_cancel", "Cancel", "취소", "Cancel"},
            {"need_facebook", "You need to connect with facebook", "페이스북 계정이 필요합니다",
             "You need to connect with facebook"},
        };
        nlohmann::json app = {{"en", nlohmann::json::object()},
                              {"ko", nlohmann::json::object()},
                              {"ja", nlohmann::json::object()}};
        for (const auto& r : rows) {
            app["en"][r.key] = r.en;
            app["ko"][r.key] = r.ko;
            app["ja"][r.key] = r.ja;
        }
        // Same shape as a downloaded table (app, then language, then key), so one lookup serves
        // both.
        return nlohmann::json{{"app", app}};
    }();
    return t;
}

void languageCheck() {
    state().language = currentLanguage();
}

const std::string& currentDisplayLanguage() {
    if (state().language.empty()) languageCheck();
    return state().language;
}

// The fall back to "en" is for a whole language, not for one key: when "ko" is there but lacks the
// key, the key itself comes back even if "en" has it.
std::string localization(const std::string& key, const nlohmann::json& params,
                         const std::string& language) {
    const std::string lang = language.empty() ? currentDisplayLanguage() : language;
    static const nlohmann::json empty = nlohmann::json::object();
    const nlohmann::json* texts = &empty;
    const auto& t = table();
    if (auto app = t.find("app"); app != t.end() && app->is_object()) {
        if (auto l = app->find(lang); l != app->end() && l->is_object()) {
            texts = &*l;
        } else if (auto en = app->find("en"); en != app->end() && en->is_object()) {
            texts = &*en;
        }
    }
    const std::string lowered = lower(key);
    std::string text;
    if (auto it = texts->find(lowered); it != texts->end() && it->is_string()) {
        text = it->get<std::string>();
    } else {
        text = key;
        auto& missing = state().missing;
        std::string note = lowered + " % " + lang;
        // Keeps one note per key and language, however often the text is asked for.
        if (std::find(missing.begin(), missing.end(), note) == missing.end())
            missing.push_back(std::move(note));
    }
    // Null params leave "%(name)" in the text untouched, whereas an empty record would reduce it
    // to "name".
    if (!params.is_null()) text = fillPlaceholders(text, params);
    // Runs after the filling, so a written "\n" inside a filled-in value becomes a line break too.
    return lineBreaks(text);
}

std::string lc(const std::string& key, const nlohmann::json& params) {
    return localization(key, params, "");
}

std::string lcRecord(const nlohmann::json& record, const std::string& language) {
    if (!record.is_object()) return "";
    const std::string lang = language.empty() ? currentDisplayLanguage() : language;
    // A null entry counts as absent and lets "en" step in, but an empty string counts as present.
    // An entry that is not a string comes back as JSON, 5 as "5".
    auto pick = [&](const std::string& l) -> std::optional<std::string> {
        auto it = record.find(l);
        if (it == record.end() || it->is_null()) return std::nullopt;
        return it->is_string() ? it->get<std::string>() : it->dump();
    };
    if (auto v = pick(lang)) return *v;
    if (auto v = pick("en")) return *v;
    return "";
}

// Downloaded entries win, and built-in ones fill the keys they lack in "en" and "ko"; other
// languages are kept as they came. Input that is not a record leaves a table of built-in texts
// alone.
void localizationDataChange(const nlohmann::json& downloaded) {
    nlohmann::json t = downloaded.is_object() ? downloaded : nlohmann::json::object();
    if (!t.contains("app") || !t["app"].is_object()) t["app"] = nlohmann::json::object();
    auto& app = t["app"];
    for (const char* lang : {"en", "ko"}) {
        if (!app.contains(lang) || !app[lang].is_object()) app[lang] = nlohmann::json::object();
        const auto& builtin = builtinTextTable()["app"][lang];
        for (auto it = builtin.begin(); it != builtin.end(); ++it)
            if (!app[lang].contains(it.key())) app[lang][it.key()] = *it;
    }
    state().table = t;
    // The merged table is stored, not the raw download, so loadLocalization can take it as it is.
    saveTable(t, ".localization");
}

void loadLocalization() {
    auto loaded = loadTable(".localization");
    if (loaded && loaded->value.is_object()) {
        state().table = loaded->value;
    } else {
        // Null sends table() back to the built-in texts, even when another table was in use
        // before.
        state().table = nullptr;
    }
}

// Refers to the live list, which later lookups may extend.
const std::vector<std::string>& missingTextKeys() {
    return state().missing;
}

}  // namespace foundation
