/*
 * Keeps accounts and their side tables in one SQLite database. An account is stored whole as JSON
 * in accounts.state, written by account_state and read back by account_from_state, with a few
 * columns beside it for lookups. The ranks table is a copy of the fields rankings need, so create
 * and save refresh it each time and open rebuilds it when the two tables disagree. open must
 * succeed before other methods are used; after that, SQL errors leave them as std::runtime_error.
 * Transactions are left to the caller through begin, commit and rollback.
 */
#include "server/store.h"

#include <sqlite3.h>

#include <stdexcept>

namespace server {

namespace {

// The lowest fid create() hands out.
constexpr int64_t kFirstRealFid = 2000001;
// How many replies replay_put keeps for one account and one call.
constexpr int kRepliesKept = 32;

// Owns one prepared statement and finalizes it at the end of its scope, on exceptions too.
// Parameters count from 1, columns from 0.
class Stmt {
  public:
    // The destructor does not run when a constructor throws, but SQLite leaves stmt_ null after a
    // failed prepare, so nothing leaks.
    Stmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(stmt_); }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as dump(...) may be
    // passed.
    Stmt& bind(int i, const std::string& s) {
        sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    // True means a row is ready to read, false that the statement has finished. Everything else
    // throws, including a broken constraint or a lock that outlasts the busy timeout, so writers
    // can ignore the result.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("sqlite step: ") +
                                 sqlite3_errmsg(sqlite3_db_handle(stmt_)));
    }
    // NULL becomes an empty string. The text is fetched before its size because fetching may
    // convert the value, and the explicit size keeps embedded NULs.
    std::string text(int col) {
        const unsigned char* p = sqlite3_column_text(stmt_, col);
        return p ? std::string(reinterpret_cast<const char*>(p),
                               static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// A missing key and a value of the wrong type both give the fallback. contains() is false for
// anything but an object, so a stray number in a list also yields fallbacks instead of an
// exception.
template <typename T>
T get_or(const json& j, const char* key, T fallback) {
    if (!j.contains(key)) return fallback;
    const json& v = j[key];
    if constexpr (std::is_same_v<T, std::string>) {
        return v.is_string() ? v.get<std::string>() : fallback;
    } else if constexpr (std::is_same_v<T, bool>) {
        return v.is_boolean() ? v.get<bool>() : fallback;
    } else {
        return v.is_number() ? v.get<T>() : fallback;
    }
}

}  // namespace

// The keys written here must match those read in account_from_state, or a field is lost at the
// next load without an error.
json account_state(const Account& a) {
    json messages = json::array();
    for (const auto& m : a.messages)
        messages.push_back({{"no", m.no},
                            {"from_fid", m.from_fid},
                            {"from_name", m.from_name},
                            {"heart", m.heart},
                            {"gold", m.gold}});
    // JSON object keys are strings, so the fids are converted here; the JSON library would
    // otherwise write an integer-keyed map as an array of pairs.
    json send = json::object(), invite = json::object();
    for (const auto& [fid, t] : a.send_dates) send[std::to_string(fid)] = t;
    for (const auto& [fid, t] : a.invite_dates) invite[std::to_string(fid)] = t;
    json weapons = json::object();
    for (const auto& [code, w] : a.weapons) weapons[code] = w;
    return {{"fid", a.fid},
            {"kind", a.kind},
            {"login_key", a.login_key},
            {"device_id", a.device_id},
            {"device_token", a.device_token},
            {"name", a.name},
            {"first_name", a.first_name},
            {"last_name", a.last_name},
            {"gold", a.gold},
            {"heart", a.heart},
            {"heart_anchor", a.heart_anchor},
            {"score", a.score},
            {"week_score", a.week_score},
            {"week_start", a.week_start},
            {"regdate", a.regdate},
            {"last_game_date", a.last_game_date},
            {"next_invite_date", a.next_invite_date},
            {"played", a.played},
            {"game_open", a.game_open},
            {"first_chest_taken", a.first_chest_taken},
            {"level", a.level},
            {"itemslot", a.itemslot},
            {"places", a.places},
            {"owned", a.owned},
            {"slot1", a.slot1},
            {"slot2", a.slot2},
            {"class", a.class_code},
            {"ability", a.ability},
            {"elemental", a.elemental},
            {"stages", a.stages},
            {"weapons", weapons},
            {"messages", messages},
            {"send_dates", send},
            {"invite_dates", invite},
            {"invite_rewarded", a.invite_rewarded}};
}

// Each absent field gets a default, so a row saved before a field existed still loads; level, for
// instance, starts at 1. List entries of the wrong type are skipped.
Account account_from_state(const json& s) {
    Account a;
    a.fid = get_or<int64_t>(s, "fid", 0);
    a.kind = get_or<std::string>(s, "kind", "guest");
    a.login_key = get_or<std::string>(s, "login_key", "");
    a.device_id = get_or<std::string>(s, "device_id", "");
    a.device_token = get_or<std::string>(s, "device_token", "");
    a.name = get_or<std::string>(s, "name", "");
    a.first_name = get_or<std::string>(s, "first_name", "");
    a.last_name = get_or<std::string>(s, "last_name", "");
    a.gold = get_or<double>(s, "gold", 0);
    a.heart = get_or<int64_t>(s, "heart", 0);
    a.heart_anchor = get_or<int64_t>(s, "heart_anchor", 0);
    a.score = get_or<int64_t>(s, "score", 0);
    a.week_score = get_or<int64_t>(s, "week_score", 0);
    a.week_start = get_or<int64_t>(s, "week_start", 0);
    a.regdate = get_or<int64_t>(s, "regdate", 0);
    a.last_game_date = get_or<int64_t>(s, "last_game_date", 0);
    a.next_invite_date = get_or<int64_t>(s, "next_invite_date", 0);
    a.played = get_or<bool>(s, "played", false);
    a.game_open = get_or<bool>(s, "game_open", false);
    a.first_chest_taken = get_or<bool>(s, "first_chest_taken", false);
    a.level = get_or<int64_t>(s, "level", 1);
    a.itemslot = get_or<int64_t>(s, "itemslot", 0);
    a.places = get_or<int64_t>(s, "places", 0);
    if (s.contains("owned") && s["owned"].is_array())
        for (const auto& c : s["owned"])
            if (c.is_string()) a.owned.insert(c.get<std::string>());
    a.slot1 = get_or<std::string>(s, "slot1", "");
    a.slot2 = get_or<std::string>(s, "slot2", "");
    a.class_code = get_or<std::string>(s, "class", "");
    a.ability = get_or<std::string>(s, "ability", "NONE");
    a.elemental = get_or<std::string>(s, "elemental", "NONE");
    if (s.contains("stages") && s["stages"].is_array())
        for (const auto& c : s["stages"])
            if (c.is_string()) a.stages.push_back(c.get<std::string>());
    if (s.contains("weapons") && s["weapons"].is_object())
        for (auto it = s["weapons"].begin(); it != s["weapons"].end(); ++it)
            a.weapons[it.key()] = it.value();
    // The values are matched to the message's members by position, so their order here must follow
    // the struct, not the order of the JSON keys.
    if (s.contains("messages") && s["messages"].is_array())
        for (const auto& m : s["messages"])
            a.messages.push_back({get_or<int64_t>(m, "no", 0), get_or<int64_t>(m, "from_fid", 0),
                                  get_or<int64_t>(m, "heart", 0), get_or<double>(m, "gold", 0),
                                  get_or<std::string>(m, "from_name", "")});
    // Both maps have the same form, so one loop fills them and the key picks the target.
    // std::stoll throws on a key that is not a number, which account_state does not write.
    for (const char* key : {"send_dates", "invite_dates"}) {
        auto& target = std::string(key) == "send_dates" ? a.send_dates : a.invite_dates;
        if (s.contains(key) && s[key].is_object())
            for (auto it = s[key].begin(); it != s[key].end(); ++it)
                if (it.value().is_number())
                    target[std::stoll(it.key())] = it.value().get<int64_t>();
    }
    if (s.contains("invite_rewarded") && s["invite_rewarded"].is_array())
        for (const auto& f : s["invite_rewarded"])
            if (f.is_number()) a.invite_rewarded.insert(f.get<int64_t>());
    return a;
}

Store::~Store() {
    close();
}

// Clearing the handle makes a second call do nothing, which matters because the destructor calls
// this after an explicit close.
void Store::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

// Runs one or more statements that return no rows of interest. The message belongs to SQLite, so
// it is copied and freed before the throw.
void Store::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string text = err ? err : "unknown";
        sqlite3_free(err);
        throw std::runtime_error("sqlite: " + text);
    }
}

// Turns every failure into false plus a text, and closes the handle again. SQLite can return a
// handle even when opening fails, and that handle holds the message, so it is read before close().
bool Store::open(const std::string& path, std::string& error) {
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        error = "cannot open database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "no memory");
        close();
        return false;
    }
    try {
        // Set first, so that the statements below already wait up to five seconds for another
        // connection's lock.
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA journal_mode=WAL");
        // With WAL, NORMAL can lose the last commits in a power cut but does not corrupt the
        // database.
        exec("PRAGMA synchronous=NORMAL");
        exec(
            "CREATE TABLE IF NOT EXISTS accounts (fid INTEGER PRIMARY KEY, login_key TEXT UNIQUE "
            "NOT NULL, kind TEXT NOT NULL, token_digest TEXT, state TEXT NOT NULL);"
            "CREATE INDEX IF NOT EXISTS accounts_token ON accounts(token_digest);"
            "CREATE TABLE IF NOT EXISTS replies (fid INTEGER NOT NULL, call TEXT NOT NULL, digest "
            "TEXT NOT NULL, reply TEXT NOT NULL, t INTEGER NOT NULL, PRIMARY KEY (fid, call, "
            "digest));"
            "CREATE TABLE IF NOT EXISTS app_errors (id INTEGER PRIMARY KEY, device TEXT NOT NULL, "
            "fid INTEGER, t INTEGER NOT NULL, environment TEXT, message TEXT);"
            "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS ranks (fid INTEGER PRIMARY KEY, social INTEGER NOT NULL, "
            "played INTEGER NOT NULL, name TEXT NOT NULL, week_score INTEGER NOT NULL, "
            "week_start INTEGER NOT NULL);"
            "CREATE INDEX IF NOT EXISTS ranks_social ON ranks(social, fid);"
            "CREATE INDEX IF NOT EXISTS ranks_played ON ranks(played, fid);");
        // A database from before the ranking rows, or one changed by hand, gets them anew.
        bool complete;
        {
            // Equal counts alone are not enough: accounts {1, 2} and ranks {1, 3} both count 2,
            // yet account 2 has no row. Both tests together prove the same set of fids; the
            // contents of the rows are not compared. The inner scope finalizes the statement
            // before the rebuild begins.
            Stmt check(db_,
                       "SELECT (SELECT COUNT(*) FROM accounts) = (SELECT COUNT(*) FROM ranks) AND "
                       "NOT EXISTS (SELECT 1 FROM accounts LEFT JOIN ranks USING (fid) WHERE "
                       "ranks.fid IS NULL)");
            complete = check.step() && check.integer(0) != 0;
        }
        // The rebuild is one transaction. If it throws, the catch below closes the connection,
        // which rolls it back, and the old rows remain.
        if (!complete) {
            begin();
            exec("DELETE FROM ranks");
            for (const Account& a : all_accounts()) put_rank(a);
            commit();
        }
    } catch (const std::exception& e) {
        error = e.what();
        close();
        return false;
    }
    return true;
}

// IMMEDIATE takes the write lock now, so a wait or a busy error comes here and not halfway through
// the changes.
void Store::begin() {
    exec("BEGIN IMMEDIATE");
}
void Store::commit() {
    exec("COMMIT");
}
// Some errors make SQLite roll back by itself. Autocommit is then on again, and a second ROLLBACK
// would fail and make exec throw.
void Store::rollback() {
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
}

// text and number are two ways to fill the same ?1; an empty text or a zero is not bound. An
// unbound parameter is NULL and equals nothing, so looking up an empty key or fid 0 finds no
// account.
std::vector<Account> Store::query_accounts(const char* sql, const std::string& text,
                                           int64_t number) {
    Stmt st(db_, sql);
    if (!text.empty()) st.bind(1, text);
    if (number) st.bind(1, number);
    std::vector<Account> out;
    while (st.step()) {
        // A row whose state is not a JSON object is skipped, so the single lookups report it as
        // not found.
        json state = parse_json(st.text(0));
        if (state.is_object()) out.push_back(account_from_state(state));
    }
    return out;
}

std::optional<Account> Store::by_key(const std::string& key) {
    auto v = query_accounts("SELECT state FROM accounts WHERE login_key = ?1", key, 0);
    if (v.empty()) return std::nullopt;
    return v.front();
}

std::optional<Account> Store::by_fid(int64_t fid) {
    auto v = query_accounts("SELECT state FROM accounts WHERE fid = ?1", "", fid);
    if (v.empty()) return std::nullopt;
    return v.front();
}

// The digest lives in its own column and not in the JSON state, so save() leaves it alone.
std::optional<Account> Store::by_token(const std::string& digest) {
    auto v = query_accounts("SELECT state FROM accounts WHERE token_digest = ?1", digest, 0);
    if (v.empty()) return std::nullopt;
    return v.front();
}

std::vector<Account> Store::all_accounts() {
    return query_accounts("SELECT state FROM accounts ORDER BY fid", "", 0);
}

// Reads columns by position: every query passed in must select fid, name, played, week_score and
// week_start in that order.
std::vector<RankRow> Store::query_ranks(const char* sql) {
    Stmt st(db_, sql);
    std::vector<RankRow> out;
    while (st.step())
        out.push_back({st.integer(0), st.text(1), st.integer(2) != 0, st.integer(3),
                       st.integer(4)});
    return out;
}

std::vector<RankRow> Store::social_ranks() {
    return query_ranks(
        "SELECT fid, name, played, week_score, week_start FROM ranks WHERE social = 1 ORDER BY "
        "fid");
}

std::vector<RankRow> Store::played_ranks() {
    return query_ranks(
        "SELECT fid, name, played, week_score, week_start FROM ranks WHERE played = 1 ORDER BY "
        "fid");
}

// Replaces the whole row, so it serves for new and existing accounts alike. Code that writes
// accounts.state has to call it too, or rankings show old values.
void Store::put_rank(const Account& a) {
    Stmt st(db_,
            "INSERT OR REPLACE INTO ranks (fid, social, played, name, week_score, week_start) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    st.bind(1, a.fid)
        .bind(2, int64_t{a.social()})
        .bind(3, int64_t{a.played})
        .bind(4, a.name)
        .bind(5, a.week_score)
        .bind(6, a.week_start);
    st.step();
}

// Picks the fid itself and writes it back into a: 2000001 in an empty table, 2000006 when the
// highest is 2000005. A login_key already in use breaks the UNIQUE rule and throws. The two
// inserts are separate statements, so a caller who needs both or neither must hold a transaction.
void Store::create(Account& a) {
    Stmt max(db_, "SELECT COALESCE(MAX(fid), 0) FROM accounts");
    max.step();
    a.fid = std::max<int64_t>(kFirstRealFid, max.integer(0) + 1);
    Stmt st(db_, "INSERT INTO accounts (fid, login_key, kind, state) VALUES (?1, ?2, ?3, ?4)");
    // The state is dumped after a.fid is set, so the JSON carries the same fid as the column.
    st.bind(1, a.fid).bind(2, a.login_key).bind(3, a.kind).bind(4, dump(account_state(a)));
    st.step();
    put_rank(a);
}

// Expects an account that create() has stored, since the UPDATE adds no row. The login_key, kind
// and token_digest columns keep their values.
void Store::save(const Account& a) {
    Stmt st(db_, "UPDATE accounts SET state = ?2 WHERE fid = ?1");
    st.bind(1, a.fid).bind(2, dump(account_state(a)));
    st.step();
    put_rank(a);
}

// An account has one digest at a time, so the previous one stops matching in by_token.
void Store::set_token(int64_t fid, const std::string& digest) {
    Stmt st(db_, "UPDATE accounts SET token_digest = ?2 WHERE fid = ?1");
    st.bind(1, fid).bind(2, digest);
    st.step();
}

// Returns 1 for a new name, then 2, 3 and so on. Writing and reading back are two statements, so
// only a transaction keeps other connections from counting in between.
int64_t Store::next_counter(const std::string& name) {
    Stmt up(db_,
            "INSERT INTO counters (name, value) VALUES (?1, 1) ON CONFLICT(name) DO UPDATE SET "
            "value = value + 1");
    up.bind(1, name);
    up.step();
    Stmt get(db_, "SELECT value FROM counters WHERE name = ?1");
    get.bind(1, name);
    get.step();
    return get.integer(0);
}

// Finds the reply stored for the same account, call and digest, unless it is older than since; a
// reply exactly that old still counts.
std::optional<std::string> Store::replay_find(int64_t fid, const std::string& call,
                                              const std::string& digest, int64_t since) {
    Stmt st(db_,
            "SELECT reply FROM replies WHERE fid = ?1 AND call = ?2 AND digest = ?3 AND t >= ?4");
    st.bind(1, fid).bind(2, call).bind(3, digest).bind(4, since);
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

void Store::replay_put(int64_t fid, const std::string& call, const std::string& digest,
                       const std::string& reply, int64_t t) {
    Stmt st(
        db_,
        "INSERT OR REPLACE INTO replies (fid, call, digest, reply, t) VALUES (?1, ?2, ?3, ?4, ?5)");
    st.bind(1, fid).bind(2, call).bind(3, digest).bind(4, reply).bind(5, t);
    st.step();
    // Keeps the newest 32 replies of this account and call, so the 33rd pushes out the oldest.
    // Equal times are settled by rowid, where the later insert wins.
    Stmt prune(
        db_,
        "DELETE FROM replies WHERE fid = ?1 AND call = ?2 AND rowid NOT IN (SELECT rowid FROM "
        "replies WHERE fid = ?1 AND call = ?2 ORDER BY t DESC, rowid DESC LIMIT ?3)");
    prune.bind(1, fid).bind(2, call).bind(3, static_cast<int64_t>(kRepliesKept));
    prune.step();
}

// Strictly later than since, unlike replay_find, which includes the limit itself.
bool Store::apperror_since(const std::string& device, int64_t since) {
    Stmt st(db_, "SELECT 1 FROM app_errors WHERE device = ?1 AND t > ?2 LIMIT 1");
    st.bind(1, device).bind(2, since);
    return st.step();
}

void Store::apperror_put(const std::string& device, int64_t fid, int64_t t,
                         const std::string& environment, const std::string& message) {
    Stmt st(db_,
            "INSERT INTO app_errors (device, fid, t, environment, message) VALUES (?1, ?2, ?3, ?4, "
            "?5)");
    st.bind(1, device).bind(2, fid).bind(3, t).bind(4, environment).bind(5, message);
    st.step();
}

// Empties the tables but keeps the schema, so counters start at 1 again and fids at kFirstRealFid.
// Without a surrounding transaction each DELETE commits on its own.
void Store::reset() {
    exec(
        "DELETE FROM accounts; DELETE FROM replies; DELETE FROM app_errors; DELETE FROM counters; "
        "DELETE FROM ranks;");
}

}  // namespace server
