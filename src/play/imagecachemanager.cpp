/*
 * Fills the sprite cache one sheet at a time from a 5 ms timer, moves a progress bar and runs a
 * callback at the end. `doIamgeCache` ends any earlier run, clears the cache, builds the list and
 * starts `step`, which arms itself again until the list is used up. The shared slot refers to the
 * current run weakly, and a step compares itself with that slot to learn whether it has been
 * replaced.
 */
#include "play/imagecachemanager.h"

#include <memory>

#include "battle/spritecache.h"
#include "foundation/addeddisplay.h"
#include "foundation/datamanager.h"
#include "foundation/defaultdata.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace play::imagecachemanager {

namespace {

using nlohmann::json;

// Owned by its pending timer, so it goes with the runtime's timers when the runtime ends.
struct Run {
    std::vector<std::string> list;
    std::function<void()> callback;
    std::unique_ptr<foundation::ProgressBar> bar;
    platform::TimerHandle timer;
    std::size_t next = 0;  // index of the next entry
    // The value last given to the bar: 0 before the first step, then index + 1.
    int shown = 0;
};

// Marks which run is current without keeping it alive. An expired or reset pointer means that none
// is running.
std::weak_ptr<Run>& running() {
    static std::weak_ptr<Run> r;
    return r;
}

// A catalogue or store path is used only as plain segments under the resource folder.
void addPath(std::vector<std::string>& list, const json* value) {
    if (!value || !value->is_string()) return;
    const std::string& path = value->get_ref<const std::string&>();
    if (!platform::isPlainRelativePath(path)) return;
    list.push_back(path);
}

// Follows the keys downwards and gives null at the first one missing or at a node that is not an
// object. The result points into `j`, so `j` must outlive it.
const json* at(const json& j, std::initializer_list<const char*> keys) {
    const json* node = &j;
    for (const char* key : keys) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

// Stops the timer and takes the bar down without running the callback. A second call is harmless
// for the bar, which is already null by then.
void end(Run& run) {
    run.timer.cancel();
    if (run.bar) run.bar->remove();
    run.bar.reset();
}

// Needs `next` to be inside the list. The timer's callback captures the shared_ptr, and this is
// what keeps the run alive between steps.
void step(const std::shared_ptr<Run>& run) {
    run->timer = platform::Runtime::current().performWithDelay(
        5, [run](const platform::TimerEvent&) {
            if (running().lock() != run) return;
            // Advances before loading: the first step takes k = 0, sets `next` and `shown` to 1
            // and loads entry 0. The bar thus counts the sheet being loaded.
            const std::size_t k = run->next++;
            run->shown = static_cast<int>(k) + 1;
            if (run->bar) run->bar->value(run->shown);
            battle::SpriteCache::imageSheetFromFilePath(run->list[k]);
            // The load's alert may have led to another preload.
            if (running().lock() != run) return;
            if (run->next < run->list.size()) {
                step(run);
                return;
            }
            // The bar still shows its total while the callback runs.
            auto callback = std::move(run->callback);
            if (callback) callback();
            // The callback may have started another preload. The slot is then no longer this run's
            // and must be left as it is.
            if (running().lock() == run) running().reset();
            end(*run);
        });
}

}  // namespace

std::vector<std::string> sheetList() {
    std::vector<std::string> list;
    const char* bosses[] = {
        "entity_boss_standby",       "entity_boss_die",       "entity_boss_intro_attack",
        "entity_standard_king",      "entity_mushroom_goldgasking", "entity_mushroom_gasking",
        "entity_rabbit_richking",    "entity_rabbit_bullrabbit",    "entity_turtle_goldpigking",
        "entity_turtle_sobukking",   "entity_skullking",      "entity_standard",
        "entity_standard_sp",        "entity_mushroom",       "entity_mushroom_die",
        "entity_rabbit",             "entity_rabbit_sp",      "entity_turtle",
        "entity_turtle_sp",          "entity_skull",          "entity_skull_sp"};
    for (const char* s : bosses) list.push_back(std::string("resource/sprite/") + s);

    if (auto cls = foundation::DataManager::getClass()) {
        addPath(list, at(cls->resource, {"ware", "varoz"}));
        addPath(list, at(cls->resource, {"ware", "varoz_skill"}));
    }
    list.push_back("resource/sprite/effect_skill_knockback");
    // Kept in a local because `at` returns pointers into it.
    const json elemental = foundation::defaultdata::getElemental();
    addPath(list, at(elemental, {"sprite", "bullet", "resource"}));
    addPath(list, at(elemental, {"sprite", "damage", "resource"}));

    const char* effects[] = {"effect_bod",           "effect_gold_back",     "effect_shockwave",
                             "effect_transformcloud", "effect_meteo_wind",   "effect_halfwave",
                             "effect_charge",        "effect_boss_aura",     "effect_damage_critical",
                             "number_combo",         "number_small",         "effect_alert",
                             "effect_item_title",    "item_coin",            "effect_item_active",
                             "effect_item_superbomb", "effect_barrier_damage"};
    for (const char* s : effects) list.push_back(std::string("resource/sprite/") + s);
    return list;
}

void doIamgeCache(std::function<void()> callback) {
    // `old` holds the run during `end`, which cancels the timer that may be its last other owner.
    if (auto old = running().lock()) end(*old);
    running().reset();
    auto run = std::make_shared<Run>();
    run->list = sheetList();
    run->callback = std::move(callback);
    run->bar = foundation::addProgress(static_cast<double>(run->list.size()));
    if (run->bar && run->bar->display()) {
        run->bar->display()->name = "preload_bar";
        run->bar->display()->x = 250;
        run->bar->display()->y = 250;
    }
    // Emptied before the first step is armed, so none of the new sheets is thrown away.
    battle::SpriteCache::clearCache();
    running() = run;
    if (run->list.empty()) {
        // Nothing to load still ends the way a last step does.
        running().reset();
        if (run->callback) run->callback();
        end(*run);
        return;
    }
    step(run);
}

// Gives 0 of the total before the first step. The list has 39 fixed entries and up to four from
// the catalogue and stores, so the total lies between 39 and 43.
std::optional<Progress> progress() {
    auto run = running().lock();
    if (!run) return std::nullopt;
    return Progress{run->shown, static_cast<int>(run->list.size())};
}

}  // namespace play::imagecachemanager
