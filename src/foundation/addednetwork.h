#pragma once
// The game-server client: the endpoint table, two queues that keep at most four exchanges
// of each kind open (requests, downloads), the form encoding with the fields every request
// carries, reply decoding with its alerts, the copy of the player's record into the stores,
// the account calls and the cached downloads.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/addedvalidation.h"
#include "platform/basedir.h"
#include "platform/http.h"

namespace platform {
class Image;
class System;
class SocialProvider;
}  // namespace platform

namespace foundation::network {

// What the client talks through; the application and the tests install them.
struct Services {
    platform::Http* http = nullptr;
    platform::System* system = nullptr;          // opens the address of a notice
    platform::SocialProvider* social = nullptr;  // the social network of addedfacebook
    std::string socialAppId;
    // Timeout and size cap of every request and every download (unset: the platform's).
    platform::HttpOptions requestLimits;
    platform::HttpOptions downloadLimits;
};
void setServices(Services services);
const Services& services();

// Drops every queued exchange, the open counts and the login token: a fresh process.
void reset();

// ---- endpoints and the login token ----

void changeDomain(const std::string& apiAddress, const std::string& siteAddress,
                  const std::string& buildFolder);
// The address of a name of the endpoint table ("SIGNUP", "LOCALIZATION"...), "" when unknown.
std::string endpoint(const std::string& name);
std::optional<std::string> hasToken();

// ---- queues ----

class QueueHandle {
  public:
    void cancel() {
        cancelled_ = true;
        if (auto next = next_.lock()) next->cancel();
    }
    bool isCancel() const { return cancelled_; }
    // Cancelling this handle also cancels `next` (a call this one led to).
    void follow(const std::shared_ptr<QueueHandle>& next) {
        next_ = next;
        if (cancelled_ && next) next->cancel();
    }

  private:
    bool cancelled_ = false;
    std::weak_ptr<QueueHandle> next_;
};
using Handle = std::shared_ptr<QueueHandle>;

using HttpListener = std::function<void(const platform::HttpEvent&)>;

// One queue: exchanges start in order, at most four open at once; a transport failure
// raises the Retry/Exit alert instead of reaching the listener.
class ExchangeQueue {
  public:
    struct Exchange {
        std::string address;
        std::string method;
        std::optional<std::string> body;
        // Downloads only.
        bool download = false;
        std::string fileName;
        platform::BaseDir folder = platform::BaseDir::Caches;
        HttpListener listener;
    };
    static constexpr int kMaxOpen = 4;

    Handle push(Exchange exchange);
    void pop();
    int open() const { return open_; }
    std::size_t waiting() const { return waiting_.size(); }
    void clear();

  private:
    struct Waiting {
        Handle handle;
        Exchange exchange;
    };
    void issue(Handle handle, const Exchange& exchange, std::uint64_t generation);
    void completed(Handle handle, const Exchange& exchange, const platform::HttpEvent& event);

    std::vector<Waiting> waiting_;
    int open_ = 0;
    std::uint64_t generation_ = 0;
};

ExchangeQueue& RequestQueue();
ExchangeQueue& DownloadQueue();

// The form text of a parameter map: texts as they are, numbers as %.14g, switches
// "true"/"false", tables as their JSON text; values URL-encoded, keys not.
std::string formEncode(const nlohmann::json& params);

// Queues one request with the common fields added. `address` must be http or https,
// `params` a map or null, `method` "GET" or "POST" (programming errors otherwise).
Handle send_request(const std::string& address, HttpListener listener,
                    const nlohmann::json& params = nullptr, const std::string& method = "GET");

// ---- replies ----

struct Result {
    int code = 400;
    nlohmann::json data;
    std::string message;
};
using ResultFilter = std::function<Result(Result)>;

// The (code, data, message) of a completion; every code but 200 shows its alert.
Result basicCallback(const platform::HttpEvent& event, const ResultFilter& filter = nullptr);

// Copies what the record holds into the stores; absent or ill-kinded fields change nothing.
void absorbUserRecord(const nlohmann::json& record);
// Shown the account's weapon map before it replaces the stored one, and may change it: the
// lobby keeps there the player's weapon changes that no trade has carried yet. Null: the map
// is stored as it came.
using WeaponMapHook = std::function<void(nlohmann::json& map)>;
void setWeaponMapHook(WeaponMapHook hook);

// The built-in texts of this layer in the current language.
enum class Text {
    InvalidResponse,
    Offline,
    TimedOut,
    Failed,
    TitleError,
    TitleNotice,
    TitleSession
};
std::string builtinText(Text which);

// ---- calls ----

struct TradeEntry {
    std::string action;  // "buy", "sell" or "equip"
    std::string code;
    // 1 or 2, "class_type", "ability", "elemental", or nothing.
    nlohmann::json slot;
};
nlohmann::json toJson(const TradeEntry& entry);

// The `data` of gameend, from the "game" and "shop" sections of the in-memory store.
struct GameEndReport {
    nlohmann::json play;
    nlohmann::json items = nlohmann::json::array();
    nlohmann::json monsters = nlohmann::json::object();
    static GameEndReport fromStores();
    nlohmann::json toJson() const;
};

// The reward weapon of a box level (the won weapon's record), or nothing.
using RewardWeaponGenerator = std::function<std::optional<nlohmann::json>(int level)>;
void setRewardWeaponGenerator(RewardWeaponGenerator generator);

// Every call answers its listener with {"network", phase, code, data, message} once and
// returns its queue handle; cancelling it drops the reply before anything is taken in.
Handle signup(const std::string& token, const std::string& expiration, Delegate listener);
Handle userInfo(Delegate listener, const std::optional<std::string>& fid = std::nullopt);
Handle gamestart(Delegate listener);
Handle gameend(Delegate listener, const std::optional<std::string>& boxCode = std::nullopt,
               bool keepBox = false);
Handle chestitem(Delegate listener, const std::string& boxCode,
                 const std::optional<std::string>& type = std::nullopt);
Handle itemthrow(Delegate listener, const std::string& itemcode);
// `weaponInventory`: a map (sent as JSON text), a text (sent as it is) or null (not sent).
Handle trade(Delegate listener, const std::vector<TradeEntry>& entries,
             const nlohmann::json& weaponInventory = nullptr);
Handle groupRank(Delegate listener, const std::optional<std::string>& kind = std::nullopt);
Handle personalRank(Delegate listener, const std::optional<std::string>& gid = std::nullopt,
                    const std::optional<std::string>& type = std::nullopt);
Handle receiveHeart(Delegate listener, const nlohmann::json& messageNo);
Handle receiveHeartAll(Delegate listener);
Handle sendHeart(Delegate listener, const std::string& friendFid);
Handle messageList(Delegate listener);
Handle inviteMessage(Delegate listener, const std::string& tags);
Handle post(Delegate listener);
Handle registPushToken(Delegate listener, const std::string& deviceToken);
// Sends only an error record (a table); outside every queue.
void apperror(Delegate listener, const nlohmann::json& errorEvent);
Handle gamedata(Delegate listener);
Handle localization(Delegate listener);

// ---- cached downloads ----

struct DownloadEvent {
    int code = 400;
    nlohmann::json data;  // the file name on success, the response on failure
    bool cache = false;
    std::shared_ptr<platform::Image> image;  // pictures only
};
using DownloadListener = std::function<void(const DownloadEvent&)>;

// `folder`: where the file is kept (the caches folder when not given).
Handle file(const std::string& address, DownloadListener listener,
            const std::optional<std::string>& fileName = std::nullopt,
            std::optional<platform::BaseDir> folder = std::nullopt, bool force = false);
Handle fileByTime(const std::string& address, DownloadListener listener,
                  const std::optional<std::string>& fileName,
                  std::optional<platform::BaseDir> folder, double time, bool force = false);
// Pictures always live in the caches folder.
void image(const std::string& address, DownloadListener listener,
           const std::optional<std::string>& fileName = std::nullopt, bool force = false);
void imageByTime(const std::string& address, DownloadListener listener,
                 const std::optional<std::string>& fileName, double time, bool force = false);

// Loading the module: the endpoint table from the configuration, the error reporter.
void load();

}  // namespace foundation::network
