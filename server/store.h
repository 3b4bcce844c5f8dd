#pragma once
// SQLite storage: one row per account holding its state as JSON, plus the reply cache that
// keeps a resent request from applying twice, error reports and counters.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/http.h"

struct sqlite3;

namespace server {

struct HeartMessage {
    int64_t no = 0, from_fid = 0, heart = 0;
    double gold = 0;
    std::string from_name;
};

struct Account {
    int64_t fid = 0;
    std::string kind;       // "guest" or "social"
    std::string login_key;  // "guest:<device>", "dev:<device>" or "local:<digest of the token>"
    std::string device_id, device_token;  // the push token as a digest; "" when off
    std::string name, first_name, last_name;
    double gold = 0;
    int64_t heart = 0, heart_anchor = 0;
    int64_t score = 0, week_score = 0, week_start = 0;
    int64_t regdate = 0, last_game_date = 0, next_invite_date = 0;
    bool played = false, game_open = false, first_chest_taken = false;
    int64_t level = 1, itemslot = 0, places = 0;
    std::set<std::string> owned;
    std::string slot1, slot2, class_code, ability = "NONE", elemental = "NONE";
    std::vector<std::string> stages;
    std::map<std::string, json> weapons;  // instance code -> stored weapon
    std::vector<HeartMessage> messages;
    std::map<int64_t, int64_t> send_dates, invite_dates;  // friend fid -> ms
    std::set<int64_t> invite_rewarded;

    bool social() const { return kind == "social"; }
};

// What a ranking needs of an account, kept beside its state so that a ranking reads no state.
struct RankRow {
    int64_t fid = 0;
    std::string name;
    bool played = false;
    int64_t week_score = 0, week_start = 0;
};

json account_state(const Account& a);
Account account_from_state(const json& state);

class Store {
  public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool open(const std::string& path, std::string& error);
    void close();

    // One transaction per request; nothing is written outside one.
    void begin();
    void commit();
    void rollback();

    std::optional<Account> by_key(const std::string& login_key);
    std::optional<Account> by_fid(int64_t fid);
    std::optional<Account> by_token(const std::string& token_digest);
    std::vector<Account> all_accounts();
    // Ranking rows of every social account, or of every account that has played, by fid.
    std::vector<RankRow> social_ranks();
    std::vector<RankRow> played_ranks();
    void create(Account& a);  // assigns the fid
    void save(const Account& a);
    void set_token(int64_t fid, const std::string& token_digest);

    int64_t next_counter(const std::string& name);

    std::optional<std::string> replay_find(int64_t fid, const std::string& call,
                                           const std::string& digest, int64_t since);
    void replay_put(int64_t fid, const std::string& call, const std::string& digest,
                    const std::string& reply, int64_t t);

    bool apperror_since(const std::string& device, int64_t since);
    void apperror_put(const std::string& device, int64_t fid, int64_t t,
                      const std::string& environment, const std::string& message);

    void reset();

  private:
    void exec(const char* sql);
    void put_rank(const Account& a);
    std::vector<RankRow> query_ranks(const char* sql);
    std::vector<Account> query_accounts(const char* sql, const std::string& text, int64_t number);

    sqlite3* db_ = nullptr;
};

}  // namespace server
