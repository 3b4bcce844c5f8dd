#pragma once
// The content under server/data: catalogue, texts, version document and fixtures, checked once
// at start so that a bad edit stops the server with the file and field named.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/http.h"

namespace server {

struct CatalogueEntry {
    std::string code, type;
    double price = 0;
    json content;
};

struct WeaponEntry {
    std::string code, type1, type2, version;
    int64_t damage_default = 0, damage_min = 0, damage_max = 0, equip_limit = 0, level = 0;
    json content;
};

struct OptionEntry {
    std::string code, type, model;
    json content;
};

struct FixturePlayer {
    int64_t fid = 0;
    std::string name, first_name, last_name;
    bool friend_ = false, played = false;
    int64_t score = 0, max_score = 0, level = 1;
    std::string class_code = "PROP_VAROZ_CLASS_GUNNER", ability = "NONE", elemental = "NONE";
    json weapon;  // stored weapon or null
    int64_t send_cooldown_seconds = 0, invite_cooldown_seconds = 0;
};

struct FixtureGroup {
    int64_t gid = 0, rank = 0, score = 0;
    std::string gname;
    bool my = false;
    std::vector<int64_t> members;
};

struct FixtureMessage {
    int64_t from_fid = 0;
    int64_t heart = 0;
    double gold = 0;
};

struct Notice {
    std::string img, link;  // relative to the server's address; link may be empty
};

// Account rules from SYSTEM_SERVER.
struct Tuning {
    int64_t start_gold = 3000, start_heart = 5, heart_max = 5, heart_restore_seconds = 480,
            heart_hold_max = 99, send_heart_cooldown_seconds = 3600,
            invite_cooldown_seconds = 86400, apperror_interval_seconds = 60, replay_seconds = 600,
            inventory_places_max = 40, max_game_gold = 100000, max_game_score = 100000000;
};

class Catalogue {
  public:
    // `extra`, when given, is a further folder whose resource/ files are offered for download
    // beside the version document's list (the build's download-only stand-ins).
    bool load(const std::filesystem::path& dir, std::string& error,
              const std::filesystem::path& extra = {});

    const CatalogueEntry* entry(const std::string& code) const;  // upper-case codes
    const WeaponEntry* weapon(const std::string& code) const;
    const OptionEntry* option(const std::string& code) const;  // exact case
    const std::vector<std::string>& codes_of_type(const std::string& type) const;
    const std::vector<std::string>& stage_codes() const { return codes_of_type("STAGE"); }

    json game_data_index() const;
    const json* code_file(const std::string& lower_code_json) const;
    const json& text_table() const { return text_table_; }
    std::string text(const std::string& lang, const std::string& key,
                     const std::map<std::string, std::string>& params = {}) const;

    const std::string& build() const { return build_; }
    const std::string& build_folder() const { return build_folder_; }
    const json& facebook() const { return facebook_; }
    const std::vector<std::string>& resource_list() const { return resource_list_; }
    std::optional<std::filesystem::path> resource_file(const std::string& path) const;
    const std::string& catalogue_digest() const { return catalogue_digest_; }
    const std::string& resource_digest() const { return resource_digest_; }

    const Tuning& tuning() const { return tuning_; }
    const std::vector<FixturePlayer>& players() const { return players_; }
    const FixturePlayer* player(int64_t fid) const;
    const std::vector<FixtureGroup>& groups() const { return groups_; }
    const std::vector<FixtureMessage>& gifts() const { return gifts_; }
    const std::vector<Notice>& notices() const { return notices_; }

    // Gold for the next level from `level`; 0 at the top level.
    static int64_t level_price(int64_t level);
    static constexpr int64_t kMaxLevel = 20;

  private:
    std::filesystem::path dir_;
    std::map<std::string, CatalogueEntry> entries_;
    std::vector<std::string> entry_order_;
    std::map<std::string, std::vector<std::string>> types_;
    std::map<std::string, WeaponEntry> weapons_;
    std::vector<std::string> weapon_order_;
    std::map<std::string, OptionEntry> options_;
    std::vector<std::string> option_order_;
    std::map<std::string, json> code_files_;
    json text_table_;
    std::string build_, build_folder_;
    json facebook_;
    std::vector<std::string> resource_list_;
    std::map<std::string, std::filesystem::path> resource_roots_;  // where each listed file lies
    std::string catalogue_digest_, resource_digest_;
    Tuning tuning_;
    std::vector<FixturePlayer> players_;
    std::vector<FixtureGroup> groups_;
    std::vector<FixtureMessage> gifts_;
    std::vector<Notice> notices_;
};

}  // namespace server
