// The version check before sign-in: text table, version document, changed resources and a
// changed catalogue.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "foundation/addeddisplay.h"
#include "foundation/addedfacebook.h"
#include "foundation/addedlocalization.h"
#include "foundation/addednetwork.h"
#include "foundation/addedstring.h"
#include "foundation/config.h"
#include "foundation/gamedata.h"
#include "foundation/jsonparse.h"
#include "foundation/preference.h"
#include "foundation/prefix.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/timer.h"

namespace foundation::gamedata {

namespace {

// Stands in when no date is stored yet. Dates are compared for equality only, never for order, so
// it merely has to differ from the date the version document sends.
constexpr const char* kNoDate = "1900-01-01 00:00:00";
constexpr const char* kCatalogueDateKey = "gameversion";
constexpr const char* kResourceDateKey = "gameversion_resource";
constexpr const char* kFacebookDateKey = "gameversion_facebook_refresh_date";

// Used for results made here; an event that comes up from an inner step is passed on unchanged
// with notify instead, so one outcome is not reported twice.
void report(const Delegate& listener, const std::string& phase, int code) {
    NotifyEvent e;
    e.name = "gamedata";
    e.phase = phase;
    e.code = code;
    notify(listener, e);
}

// A member of another kind counts as absent: {"date": 5} gives nothing. An empty text is still a
// value.
std::optional<std::string> textIn(const json& record, const char* key) {
    if (!record.is_object()) return std::nullopt;
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Null counts as absent. The pointer leads into the record, so it holds only while the record
// lives and is not changed.
const json* memberOf(const json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    auto it = record.find(key);
    return it == record.end() || it->is_null() ? nullptr : &*it;
}

// The cast to unsigned char is needed because std::tolower is undefined for the negative values a
// plain char may hold.
std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isWebAddress(const std::string& address) {
    auto starts = [&](const char* prefix) { return lower(address).rfind(prefix, 0) == 0; };
    return (starts("http://") && address.size() > 7) || (starts("https://") && address.size() > 8);
}

// One path segment: everything but unreserved characters is percent-encoded.
std::string segmentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            // The high four bits give the first digit and the low four the second: '/' is 0x2F, so
            // 2 and 15 give %2F. A character of several UTF-8 bytes becomes one such triple for
            // each byte.
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The dots go and a slash closes the folder: a build of "1.2.3" gives "123/".
std::string builtinBuildFolder() {
    std::string folder;
    for (char c : config().APP_BUILD)
        if (c != '.') folder.push_back(c);
    return folder + "/";
}

// The build folder of the document's build, or nothing when it is not letters and digits.
std::optional<std::string> buildFolderOf(const std::optional<std::string>& build) {
    if (!build) return std::nullopt;
    std::string folder;
    for (char c : *build)
        if (c != '.') folder.push_back(c);
    // A build made of dots alone leaves nothing to name a folder; like an absent one it returns
    // nothing, and onVersion then falls back to the built-in folder.
    if (folder.empty()) return std::nullopt;
    for (unsigned char c : folder)
        if (!std::isalnum(c)) return std::nullopt;
    return folder + "/";
}

// Built anew at each call from the runtime's present base directories, so a directory that was
// changed in between counts. Without a runtime the folders keep their defaults.
platform::Files documentsFiles() {
    platform::Folders folders;
    if (auto* rt = platform::Runtime::currentOrNull()) {
        folders.documents = rt->baseDirectory(platform::BaseDir::Documents);
        folders.caches = rt->baseDirectory(platform::BaseDir::Caches);
        folders.temporary = rt->baseDirectory(platform::BaseDir::Temporary);
        folders.resource = rt->baseDirectory(platform::BaseDir::Resource);
    }
    return platform::Files(folders);
}

// Every real folder directly in the documents folder is emptied; the stores beside them and
// symbolic links there are left alone, and links inside are unlinked, never followed.
void emptyDocumentsFolders() {
    auto files = documentsFiles();
    auto names = files.list(platform::BaseDir::Documents, "");
    if (!names) return;
    for (const auto& name : *names) {
        auto attributes = files.attributes(platform::BaseDir::Documents, name);
        if (attributes && attributes->mode == "directory")
            files.emptyFolder(platform::BaseDir::Documents, name);
    }
}

// One line for each pair, in the order the failures were noted, as "key : value".
void failureAlert(const std::vector<std::pair<std::string, std::string>>& failures) {
    std::string lines;
    for (const auto& [key, value] : failures) {
        if (!lines.empty()) lines += "\n";
        lines += key + " : " + value;
    }
    systemAlert("cannot complete update", lines, {"OK"});
}

// A text is returned as it is, because dump would wrap it in quotes and escape it; other kinds are
// shown as JSON.
std::string responseText(const json& data) {
    return data.is_string() ? data.get<std::string>() : data.dump();
}

// ---- update ----

struct UpdateRun {
    Delegate listener;
    // Filled reply by reply, apart from the live catalogue, so that a run that fails halfway
    // leaves the lookups on the old data.
    Catalogue next;
    std::vector<std::string> optionCodes;
    // Every code in the order the index lists it: the option list keeps that order whatever
    // order the replies came in, so that the weapon draws do not depend on reply times.
    std::vector<std::string> listed;
    // Kept so that the requests still open can be cancelled when one fails.
    std::vector<network::Handle> handles;
    std::vector<std::pair<std::string, std::string>> failures;
    std::unique_ptr<ProgressBar> progress;
    std::size_t total = 0;
    std::size_t finished = 0;
    // Set before finishUpdate runs; replies that come in afterwards are then dropped.
    bool done = false;
};

// Runs once for a run, either on the first failure or after the last reply. With a failure nothing
// is saved or installed.
void finishUpdate(const std::shared_ptr<UpdateRun>& run) {
    if (run->progress) run->progress->remove();
    run->progress.reset();
    if (!run->failures.empty()) {
        for (auto& h : run->handles)
            if (h) h->cancel();
        run->handles.clear();
        failureAlert(run->failures);
        report(run->listener, "update", 400);
        return;
    }
    // The place of a code's first listing; a code that is not listed would rank last. With a, b, c
    // listed and replies for c and then a, the option codes go from c, a to a, c.
    auto rank = [&run](const std::string& code) {
        return std::find(run->listed.begin(), run->listed.end(), code) - run->listed.begin();
    };
    std::stable_sort(run->optionCodes.begin(), run->optionCodes.end(),
                     [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    // Saving has to come first, because install moves the catalogue out of the run. The new
    // catalogue is used in memory even when the files could not be written.
    const bool saved = save(run->next);
    install(std::move(run->next));
    // The list is kept as JSON text in the preferences, beside the four catalogue files and not in
    // them.
    SharedPreference.set("weapon_option_list", json(run->optionCodes).dump());
    SharedPreference.save();
    if (!saved) {
        // Part of the files may be new: the catalogue date stays, so the next check fetches
        // it again.
        failureAlert({{"catalogue", "cannot write the catalogue files"}});
        report(run->listener, "update", 400);
        return;
    }
    // The copy lets the delayed callback hold the listener alone and not the whole run. Success is
    // reported from the timer, while failures are reported at once.
    Delegate listener = run->listener;
    platform::performWithDelay(
        100, [listener](const platform::TimerEvent&) { report(listener, "update", 200); });
}

void onCodeFile(const std::shared_ptr<UpdateRun>& run, const std::string& list, const json& entry,
                const std::string& address, const platform::HttpEvent& e) {
    if (run->done) return;
    const std::string code = textIn(entry, "code").value_or("");
    // The alert shows the reply's own text when there is one. An empty reply gives "cannot find
    // data" for 500 and otherwise the bare number, such as "404".
    if (e.status != 200) {
        std::string value = e.response;
        if (value.empty()) value = e.status == 500 ? "cannot find data" : std::to_string(e.status);
        run->failures.emplace_back(code, value);
    }
    // Failed replies count too, so that finished can be compared with the number of requests sent.
    ++run->finished;
    if (run->progress) run->progress->value(static_cast<double>(run->finished));
    if (e.status == 200) {
        auto content = parseJsonText(e.response);
        // A body that is not a JSON object fails the run and is listed under its address, where a
        // bad status is listed under the code. The result of fileEntry is not looked at: an entry
        // it declines is left out without failing the run.
        if (content && content->is_object())
            fileEntry(run->next, run->optionCodes, list, entry, *content);
        else
            run->failures.emplace_back(address, e.response);
    }
    // One failure ends the run without waiting for the rest: with 1 of 3 replies in and that one
    // bad, it finishes here. Without failures it waits until all 3 are in.
    if (!run->failures.empty() || run->finished >= run->total) {
        // Has to precede finishUpdate, which cancels the open requests: a reply delivered during
        // that must find the run closed.
        run->done = true;
        finishUpdate(run);
    }
}

void startUpdate(const Delegate& listener, const json& data) {
    const GameDataIndex index = GameDataIndex::fromJson(data);
    auto run = std::make_shared<UpdateRun>();
    run->listener = listener;
    // Fixed before the first request goes out, so that an early reply cannot be taken for the last
    // one.
    run->total = index.requestCount();
    // An index without a single usable entry is a failure, and the catalogue in use stays.
    if (run->total == 0) {
        systemAlert(lc("app_network_error"), lc("app_network_error_no_game_data"), {"Ok"});
        report(listener, "update", 400);
        return;
    }
    // One check is enough for the whole run, as each code file's address begins with this folder.
    if (!isWebAddress(codeFolder())) {
        failureAlert({{codeFolder(), "invalid address"}});
        report(listener, "update", 400);
        return;
    }
    run->progress = addProgress(static_cast<double>(run->total));
    // The pointers lead into the local index and serve this loop only. The callbacks outlive it
    // and therefore carry their own copies of list name, entry and address.
    const std::pair<const char*, const json*> lists[] = {{"gamedata", &index.gamedata},
                                                         {"item_defaults", &index.item_defaults},
                                                         {"item_options", &index.item_options}};
    for (const auto& [name, entries] : lists) {
        for (const auto& entry : *entries) {
            // Must be the same test as in requestCount. If more entries were counted than
            // requested, finished would never reach total and the listener would hear nothing.
            if (!entry.is_object()) continue;
            // An entry without a code text is still requested, as ".json" in the code folder,
            // because it has been counted.
            const std::string address = codeFileAddress(textIn(entry, "code").value_or(""));
            run->listed.push_back(textIn(entry, "code").value_or(""));
            const std::string list = name;
            auto handle = network::send_request(
                address,
                [run, list, entry, address](const platform::HttpEvent& e) {
                    onCodeFile(run, list, entry, address, e);
                },
                nullptr, "GET");
            run->handles.push_back(std::move(handle));
        }
    }
}

// ---- resource ----

struct ResourceRun {
    Delegate listener;
    // Addresses without an answer so far. It doubles as the guard against a second event for one
    // download.
    std::set<std::string> pending;
    std::vector<std::pair<std::string, std::string>> failures;
    std::unique_ptr<ProgressBar> progress;
    std::size_t total = 0;
};

// Unlike the catalogue update, which stops at the first failure, this waits for every download and
// shows all failures in one alert.
void finishResource(const std::shared_ptr<ResourceRun>& run) {
    if (run->progress) run->progress->remove();
    run->progress.reset();
    if (!run->failures.empty()) failureAlert(run->failures);
    report(run->listener, "resource", run->failures.empty() ? 200 : 400);
}

void fetchResources(const std::shared_ptr<ResourceRun>& run,
                    const std::vector<std::pair<std::string, std::string>>& paths) {
    // Emptying has to come before the first download, since the new files land in these same
    // folders.
    emptyDocumentsFolders();
    // Nothing was listed at all. A list whose paths were all refused has failures, goes on to the
    // next test and gets the alert that names them.
    if (paths.empty() && run->failures.empty()) {
        systemAlert(lc("app_network_error"), lc("app_network_error_no_game_data"), {"Ok"});
        report(run->listener, "resource", 400);
        return;
    }
    if (paths.empty()) {
        finishResource(run);
        return;
    }
    run->total = paths.size();
    run->progress = addProgress(static_cast<double>(run->total));
    // All addresses go in before the first request. Were they added one by one, a reply that came
    // at once could empty the set and finish the run early.
    for (const auto& [path, address] : paths) run->pending.insert(address);
    auto files = documentsFiles();
    for (const auto& [path, address] : paths) {
        // For "img/a/b.png" the folder "img/a" is made first; a path without a slash needs none.
        const auto slash = path.rfind('/');
        if (slash != std::string::npos)
            files.makeFolders(platform::BaseDir::Documents, path.substr(0, slash));
        network::file(
            address,
            [run, path = path, address = address](const network::DownloadEvent& e) {
                // erase gives 0 when the address has already been answered, so a repeated event
                // neither adds a failure nor finishes the run twice.
                if (!run->pending.erase(address)) return;
                if (e.code != 200) run->failures.emplace_back(path, responseText(e.data));
                // With 4 downloads and 1 still pending the bar stands at 3.
                if (run->progress)
                    run->progress->value(static_cast<double>(run->total - run->pending.size()));
                if (run->pending.empty()) finishResource(run);
            },
            path, platform::BaseDir::Documents, true);
    }
}

// ---- version ----

void catalogueStep(const Delegate& listener, const VersionInfo& d) {
    // Without a date there is nothing to compare or to store after an update, so the check fails.
    if (!d.requestDate) {
        report(listener, "version", 400);
        return;
    }
    // A catalogue that is empty, or that did not read back whole (a tampered or lost weapon
    // or option file), is fetched whatever its date.
    const auto& stores = catalogue();
    const std::string stored =
        stores.versions.empty() || stores.types.empty() || !storesReadWhole()
            ? std::string()
            : SharedPreference.get(kCatalogueDateKey, kNoDate);
    // Any difference starts an update, a date older than the stored one included.
    if (*d.requestDate == stored) {
        report(listener, "version", 200);
        return;
    }
    // The copy is needed because the callback runs after the caller's document may be gone.
    const std::string date = *d.requestDate;
    update([listener, date](NotifyEvent& e) {
        // The date is stored only once the new catalogue is saved and installed. After a failure
        // the old date stays and the next check tries again.
        if (e.code == 200) {
            SharedPreference.set(kCatalogueDateKey, date);
            SharedPreference.save();
        }
        notify(listener, e);
    });
}

// Carries the check from the reply onwards: addresses first, then the Facebook settings, the
// resources and at last the catalogue. Each early return reports exactly once.
void onVersion(const Delegate& listener, std::shared_ptr<SpinnerIndicator> spinner,
               const platform::HttpEvent& event) {
    if (spinner) spinner->remove();
    network::Result r = network::basicCallback(event);
    if (r.code != 200) {
        report(listener, "version", 400);
        return;
    }
    const VersionInfo d = VersionInfo::fromJson(r.data);

    // The two addresses are taken together or not at all, so the API and the folders never come
    // from different documents. Otherwise the earlier addresses stay in use.
    if (d.requestUrl && d.resourceUrl && isWebAddress(*d.requestUrl) &&
        isWebAddress(*d.resourceUrl)) {
        const std::string folder = buildFolderOf(d.build).value_or(builtinBuildFolder());
        // Both modules get the same values, and before the downloads below, whose addresses are
        // built from them.
        network::changeDomain(*d.requestUrl, *d.resourceUrl, folder);
        changeDomain(*d.requestUrl, *d.resourceUrl, folder);
    }
    if (d.hasFacebook) {
        if (d.permission) facebook::changePermission(*d.permission);
        // A date that differs from the stored one signs the user out once; storing it keeps the
        // next check from doing so again. Where none is stored, the first date sent also counts as
        // different.
        if (d.facebookDate && *d.facebookDate != SharedPreference.get(kFacebookDateKey, kNoDate)) {
            facebook::logout();
            SharedPreference.set(kFacebookDateKey, *d.facebookDate);
        }
    }
    // Saved here because the branches below may return without saving.
    SharedPreference.save();

    if (!d.resourceDate) {
        report(listener, "version", 400);
        return;
    }
    if (*d.resourceDate == SharedPreference.get(kResourceDateKey, kNoDate)) {
        catalogueStep(listener, d);
        return;
    }
    // The catalogue waits for the resources, and a failed download ends the check with the
    // "resource" event. The callback holds its own copy of the document, as this function has
    // returned by then.
    resource(d.resourceList, [listener, d](NotifyEvent& e) {
        if (e.code != 200) {
            notify(listener, e);
            return;
        }
        // Stored before the catalogue step, so that a failure there does not make the next check
        // download the resources again.
        SharedPreference.set(kResourceDateKey, *d.resourceDate);
        SharedPreference.save();
        catalogueStep(listener, d);
    });
}

}  // namespace

VersionInfo VersionInfo::fromJson(const json& data) {
    VersionInfo v;
    if (const json* request = memberOf(data, "request")) {
        v.requestDate = textIn(*request, "date");
        v.requestUrl = textIn(*request, "url");
    }
    if (const json* resource = memberOf(data, "resource")) {
        v.resourceDate = textIn(*resource, "date");
        v.resourceUrl = textIn(*resource, "url");
        if (const json* list = memberOf(*resource, "list"); list && list->is_array())
            v.resourceList = *list;
    }
    v.build = textIn(data, "build");
    // An empty object is enough to set hasFacebook; its permission and date may still be absent.
    if (const json* facebook = memberOf(data, "facebook"); facebook && facebook->is_object()) {
        v.hasFacebook = true;
        if (const json* permission = memberOf(*facebook, "permission");
            permission && permission->is_array()) {
            // Entries that are not texts are skipped. An empty list remains present, and so
            // differs from an absent one, which leaves the permissions unchanged.
            std::vector<std::string> extras;
            for (const auto& p : *permission)
                if (p.is_string()) extras.push_back(p.get<std::string>());
            v.permission = std::move(extras);
        }
        v.facebookDate = textIn(*facebook, "date");
    }
    return v;
}

GameDataIndex GameDataIndex::fromJson(const json& data) {
    GameDataIndex index;
    auto listOf = [&](const char* key) {
        const json* list = memberOf(data, key);
        return list && list->is_array() ? *list : json::array();
    };
    index.gamedata = listOf("gamedata");
    index.item_defaults = listOf("item_defaults");
    index.item_options = listOf("item_options");
    return index;
}

std::size_t GameDataIndex::requestCount() const {
    std::size_t n = 0;
    for (const json* list : {&gamedata, &item_defaults, &item_options})
        n += static_cast<std::size_t>(
            std::count_if(list->begin(), list->end(), [](const json& e) { return e.is_object(); }));
    return n;
}

// Works on a copy of the index entry and tests the required fields before it touches the stores,
// so a declined entry leaves them as they were.
bool fileEntry(Catalogue& into, std::vector<std::string>& optionCodes, const std::string& list,
               const json& entry, const json& content) {
    if (!entry.is_object() || !content.is_object()) return false;
    auto has = [](const json& record, const char* key) { return memberOf(record, key) != nullptr; };
    // Keys are texts: a code of another kind cannot name a store entry.
    auto keyOf = [](const json& record, const char* key) { return textIn(record, key); };
    json filed = entry;
    if (list == "gamedata") {
        filed["data"] = content;
        // Code and type are read out before the entry is moved into the store, after which it
        // could no longer be asked.
        const auto code = keyOf(filed, "code");
        const auto type = keyOf(filed, "type");
        if (!code || !type || !has(filed, "price")) return false;
        into.versions[*code] = std::move(filed);
        // Indexing makes a null for a type not met before, which then becomes a list: null, [],
        // ["A1"].
        json& codes = into.types[*type];
        if (!codes.is_array()) codes = json::array();
        codes.push_back(*code);
        return true;
    }
    if (list == "item_defaults") {
        // The file's values win over those of the index entry, but only where the file has them.
        for (const char* key : {"name", "resource"})
            if (const json* v = memberOf(content, key)) filed[key] = *v;
        if (!filed.contains("data") || !filed["data"].is_object()) filed["data"] = json::object();
        // These three go inside data, while name and resource stay at the top: {"name": "N",
        // "option_level": 3} sets filed.name and filed.data.option_level.
        for (const char* key : {"option_level", "option_count", "fixed_option"})
            if (const json* v = memberOf(content, key)) filed["data"][key] = *v;
        const auto code = keyOf(filed, "code");
        if (!code || !has(filed, "type1") || !has(filed, "type2")) return false;
        into.items[*code] = std::move(filed);
        return true;
    }
    if (list == "item_options") {
        filed["data"] = content;
        const auto code = keyOf(filed, "code");
        if (!code || !has(filed, "model") || !has(filed, "type")) return false;
        into.options[*code] = std::move(filed);
        // Option codes that contain "unique" are stored and can be looked up, but stay out of the
        // list that is saved for the draws. The second test keeps a code from being listed twice.
        if (code->find("unique") == std::string::npos &&
            std::find(optionCodes.begin(), optionCodes.end(), *code) == optionCodes.end())
            optionCodes.push_back(*code);
        return true;
    }
    return false;
}

// Lower case comes before the encoding, so the hex digits stay upper case: "AB 1" becomes
// "ab%201.json".
std::string codeFileAddress(const std::string& code) {
    return codeFolder() + segmentEncode(lower(code) + ".json");
}

void update(Delegate listener) {
    network::gamedata([listener](NotifyEvent& e) {
        if (e.code != 200 || !e.data.is_object()) {
            report(listener, "update", 400);
            return;
        }
        startUpdate(listener, e.data);
    });
}

// Sorts the list into usable paths and failures first. The folders are touched only in
// fetchResources, so declining the download leaves the old resources in place.
void resource(const json& list, Delegate listener) {
    auto run = std::make_shared<ResourceRun>();
    run->listener = std::move(listener);
    std::vector<std::pair<std::string, std::string>> paths;
    std::set<std::string> seen;
    if (list.is_array()) {
        for (const auto& p : list) {
            // An entry that is not text is turned into JSON merely to be named in the failure
            // alert.
            const std::string path = p.is_string() ? p.get<std::string>() : p.dump();
            // Repeated paths are dropped. This also keeps the addresses distinct, which the
            // pending set relies on to count the downloads.
            if (!seen.insert(path).second) continue;
            // The path becomes a place under the documents folder, so just plain relative ones are
            // accepted.
            if (!p.is_string() || !platform::isPlainRelativePath(path)) {
                run->failures.emplace_back(path, "invalid path");
                continue;
            }
            if (!isWebAddress(resourceFolder())) {
                run->failures.emplace_back(path, "invalid address");
                continue;
            }
            paths.emplace_back(path, resourceFolder() + path);
        }
    }
    // An unknown network type is treated like a mobile one: the user is asked.
    const auto network = SharedPreference.environment().network_type;
    if (network && *network == "wifi") {
        fetchResources(run, paths);
        return;
    }
    systemAlert(lc("app_download_wifi_notice"), lc("app_download_wifi_notice_message"),
                {"Download", "Cancel"}, [run, paths](int index) {
                    // Buttons count from 1, so 1 is "Download"; any other index reports failure.
                    if (index == 1)
                        fetchResources(run, paths);
                    else
                        report(run->listener, "resource", 400);
                });
}

void version(Delegate listener) {
    auto spinner = addIndicator();
    if (spinner && spinner->display()) {
        spinner->display()->x = 250;
        spinner->display()->y = 200;
    }
    // The outcome of the text download is not looked at: the check goes on with whatever texts
    // there are. The spinner stays up until the version reply or a bad address removes it.
    network::localization([listener, spinner](NotifyEvent&) {
        const std::string address = config().DOMAIN_VERSION;
        if (!isWebAddress(address)) {
            if (spinner) spinner->remove();
            report(listener, "version", 400);
            return;
        }
        json params = {{"locale", SharedPreference.environment().locale_country}};
        network::send_request(
            address,
            [listener, spinner](const platform::HttpEvent& e) { onVersion(listener, spinner, e); },
            params, "GET");
    });
}

}  // namespace foundation::gamedata
