/*
 * Runs the single battle scene from module-level state. Starting it builds and checks a
 * configuration from stored preferences and the catalogue, then creates a world whose events come
 * back to this scene's own handler; a failed check leads to an alert and an error report instead.
 * When the world reports its end, a banner slides in and fades, and only then is the caller told.
 * The caller's delegate is dropped when the scene is removed, while the removed world stays
 * reachable until the next start replaces it.
 */
#include "play/battleground.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "battle/battleevent.h"
#include "battle/player.h"
#include "battle/services.h"
#include "battle/spritecache.h"
#include "battle/uimanager.h"
#include "enemies/actorclasses.h"
#include "foundation/addedstring.h"
#include "foundation/datamanager.h"
#include "foundation/defaultdata.h"
#include "foundation/gamedata.h"
#include "foundation/managedgroup.h"
#include "foundation/preference.h"
#include "platform/alert.h"
#include "platform/display.h"
#include "platform/draw.h"
#include "platform/runtime.h"

namespace play::battleground {

bool IS_RUNNING = false;

namespace {

using battle::MotionRow;
using battle::WeaponView;
using nlohmann::json;
using Pose = WeaponView::Pose;

// Adds nothing to its base; it only gives the scene an identity to put in the events it sends.
class SceneTarget : public foundation::EventTarget {};

// r: what `remove` drops; v: what stays until the next `create`.
struct References {
    // Once this is gone, report() does nothing, so an alert answered after remove() notifies
    // nobody.
    foundation::Delegate delegate;
};
struct Values {
    // Stays set after remove() so that world() can still return it; the next create() calls its
    // remove() again before replacing it.
    std::shared_ptr<battle::World> world;
    std::shared_ptr<foundation::ManagedGroup> banner;
};
std::optional<References> r;
std::optional<Values> v;
// Kept apart from r and v, so remove() does not clear it and later battles use it too.
battle::WorldOptions worldOptions;

const std::shared_ptr<SceneTarget>& target() {
    static const auto t = std::make_shared<SceneTarget>();
    return t;
}

void report(const std::string& phase) {
    if (!r || r->delegate.empty()) return;
    // Works on a copy because the receiver may call remove(), which resets r and would destroy the
    // delegate while it is being called.
    const foundation::Delegate delegate = r->delegate;
    foundation::NotifyEvent event;
    event.name = "battleground";
    event.phase = phase;
    event.target = target();
    foundation::notify(delegate, event);
}

std::vector<Pose> repeat(std::vector<Pose> head, Pose p, int times) {
    for (int i = 0; i < times; ++i) head.push_back(p);
    return head;
}

// Any word other than "archer" or "mage" gets the gunner's values, so callers must rule out
// unknown classes first, as classView does. The bullet and light sheets, the attack sound and the
// bullet sequence are starting values that buildConfig replaces; the weapon picture is replaced
// only when the equipped weapon's info is found.
battle::PlayerViewData viewOf(const std::string& cls) {
    const bool archer = cls == "archer", mage = cls == "mage";
    battle::PlayerViewData d;
    d.body.filename = "entity_varoz_" + cls;
    d.body.motion = {{"attack", "attack", 1},
                     {"damage", "damage", 1, {}, "varoz_damaged.wav", 1},
                     {"idle", "idle", 0},
                     {"death", "die", 1, {}, "varoz_dead.wav"},
                     {"player_death", "die", 1, {}, "varoz_dead.wav"},
                     {"ready", "ready", 1},
                     {"active", "active", mage ? 0 : 1},
                     {"after", "after", 1},
                     {"resurrection", archer ? "ready" : "idle", 1}};
    d.body.xSize = 40;
    d.body.ySize = 50;
    d.body.yAdjust = 20;
    d.bullet.sprite.filename = "effect_bullet_none";
    d.bullet.sprite.motion = MotionRow{"bullet", "bullet1", 1};
    d.bullet.x = mage ? 80 : 70;
    d.bullet.y = archer ? -18 : (mage ? 10 : -5);
    d.light.filename = "effect_bullet_none";
    // The sequence says "gun" where the sound file uses the full class word: a gunner gets
    // "gunlight" but "varoz_none_attack_gunner.wav".
    d.light.motion = MotionRow{"light",
                               (archer ? "archer" : (mage ? "mage" : "gun")) + std::string("light"),
                               1,
                               {},
                               "varoz_none_attack_" + cls + ".wav"};
    d.light.timeScale = archer ? 3 : (mage ? 1.5 : 2);
    d.weapon.xReference = 0;
    d.weapon.yReference = 0;
    d.weapon.isFront = !mage;
    // Each class branch fills the same six motion names; death, player_death and resurrection get
    // no poses here.
    auto& pos = d.weapon.position;
    if (archer) {
        d.weapon.image = "resource/image/weapon_basic_crossbow_lv0.png";
        pos["idle"] = {{22, -16, -30}, {22, -18, -30}, {22, -21, -30}, {22, -18, -30}};
        pos["attack"] = {{31, -12, 0}, {17, -21, -30}};
        pos["damage"] = {{-10, 14, 112}};
        // One opening pose followed by five equal ones, six in all.
        pos["ready"] = repeat({{10, 7, 40}}, {15, -2, 0}, 5);
        pos["active"] = {{15, -3, -20}, {3, -7, -52}};
        pos["after"] = {{15, -18, -35}, {18, -16, -40}};
    } else if (mage) {
        d.weapon.image = "resource/image/weapon_basic_staff_lv0.png";
        pos["idle"] = {{30, 11, 15}, {30, 10, 15}, {30, 7, 10}, {30, 10, 15}};
        pos["attack"] = {{39, 16, 4}, {-17, -19, 166}};
        pos["damage"] = {{22, 7, 10}};
        pos["ready"] = {{30, 14, 20}};
        // Adds six poses that alternate between -135 and -140, which makes seven with the opening
        // one.
        for (int i = 0; i < 6; ++i)
            pos["ready"].push_back(i % 2 == 0 ? Pose{6, -28, -135} : Pose{6, -27, -140});
        pos["active"] = {{29, 13, 0}, {29, 13, 0}};
        pos["after"] = {{29, 7, -15}, {30, 12, 0}};
    } else {
        d.weapon.image = "resource/image/weapon_basic_rifle_lv0.png";
        pos["idle"] = {{15, 8, 32}, {15, 7, 29}, {15, 5, 26}, {15, 7, 29}};
        pos["attack"] = {{21, -1, 0}, {11, -16, -32}};
        pos["damage"] = {{-10, 14, 112}};
        pos["ready"] = repeat({{-18, 16, 120}}, {15, 7, 0}, 5);
        pos["active"] = {{8, 4, 0}, {6, 3, 0}};
        pos["after"] = {{14, -4, -22}, {15, 7, 0}};
    }
    return d;
}

// An unknown code gives an empty word, which classView turns into "no such class".
std::string classWord(const std::string& classCode) {
    if (classCode == "PROP_VAROZ_CLASS_ARCHER") return "archer";
    if (classCode == "PROP_VAROZ_CLASS_GUNNER") return "gunner";
    if (classCode == "PROP_VAROZ_CLASS_MAGE") return "mage";
    return "";
}

// Codes outside the three elements, including the "NONE" that buildConfig falls back to, give
// "none".
std::string elementalWord(const std::string& code) {
    if (code == "PROP_VAROZ_FIRE") return "fire";
    if (code == "PROP_VAROZ_ICE") return "ice";
    if (code == "PROP_VAROZ_LIGHTNING") return "lightning";
    return "none";
}

// Follows the keys down nested objects by pointer, without copying. A level that is not an object,
// a missing key or a final value that is not a string gives nothing, so callers need no checks of
// their own.
std::optional<std::string> textAt(const json& j, std::initializer_list<const char*> path) {
    const json* node = &j;
    for (const char* key : path) {
        if (!node->is_object()) return std::nullopt;
        auto it = node->find(key);
        if (it == node->end()) return std::nullopt;
        node = &*it;
    }
    if (!node->is_string()) return std::nullopt;
    return node->get<std::string>();
}

std::optional<std::string> itemText(const std::string& code,
                                    std::initializer_list<const char*> path) {
    // Callers pass an empty string for a preference that is not set; it ends here without a
    // catalogue lookup.
    if (code.empty()) return std::nullopt;
    auto item = foundation::itemByCode(code);
    if (!item) return std::nullopt;
    return textAt(item->resource, path);
}

// The class's own values; a value that is absent or no number gives nothing.
std::optional<double> classValue(const json& model, const char* key) {
    auto it = model.find(key);
    if (it == model.end()) return std::nullopt;
    auto n = foundation::readNumberValue(*it);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return n;
}

// Reads the class's numbers from the catalogue. Missing health, mana_restore or skill_mana_cost
// stay unset, while health_restore, mana and wind_mana_cost fall back to 0, 100 and 40. Knockback
// values are the same for every class, and attack is the total from DataManager, not a model
// field.
battle::StatBlock playerModel(const json& model) {
    battle::StatBlock m;
    auto put = [&](const char* key, std::optional<double> value) {
        if (value) m.set(key, *value);
    };
    put("health", classValue(model, "health"));
    put("health_restore", classValue(model, "health_restore").value_or(0));
    put("mana", classValue(model, "mana").value_or(100));
    put("mana_restore", classValue(model, "mana_restore"));
    put("skill_mana_cost", classValue(model, "skill_mana_cost"));
    put("wind_mana_cost", classValue(model, "wind_mana_cost").value_or(40));
    m.set("knockback", 15);
    m.set("knockback_chance", 30);
    m.set("anti_knockback_chance_force", true);
    m.set("attack", foundation::DataManager::getDamage().total);
    return m;
}

// Builds the spark's sequence name from the third underscore-separated part of the elemental's
// code: PROP_VAROZ_FIRE splits into PROP, VAROZ and FIRE and gives "firedamage". No elemental,
// fewer than three parts or an empty third part gives "nonedamage".
std::string sparkSequence() {
    auto item = foundation::DataManager::getElemental();
    if (!item) return "nonedamage";
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= item->code.size()) {
        // When no underscore is left, find returns npos and min turns it into the size. The last
        // part is then taken and start moves past the size, which ends the loop.
        const std::size_t at = std::min(item->code.find('_', start), item->code.size());
        parts.push_back(item->code.substr(start, at - start));
        start = at + 1;
    }
    if (parts.size() < 3 || parts[2].empty()) return "nonedamage";
    std::string word = parts[2];
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word + "damage";
}

void refuse(const std::string& fault, const foundation::Delegate& delegate) {
    // A refused first battle has no r yet; it is needed because the error report is sent later,
    // from the alert's callback, through the delegate stored here.
    if (!r) r.emplace();
    r->delegate = delegate;
    platform::showAlert("Error", "cannot start the battle: " + fault, {"OK"},
                        [](const platform::AlertEvent&) { report("error"); });
}

// Slides the banner to the middle in 200 ms, then fades it out over 1000 ms, so the "gameend"
// report follows about 1.2 seconds after the world's own event. Whether a reward is present
// decides between "stageclear" and "gameover".
void showBanner() {
    const std::string kind = foundation::DataManager::getReward() ? "stageclear" : "gameover";
    if (v && v->banner) v->banner->remove();
    auto banner = foundation::newManagedGroup();
    auto& rt = platform::Runtime::current();
    banner->x = -120;
    banner->y = rt.contentHeight() / 2;
    auto image = platform::newImage("resource/image/img_text_" + kind + ".png",
                                    platform::BaseDir::Resource, 266, 145, banner.get());
    if (image) image->name = "img_text_" + kind;
    banner->name = "banner";
    battle::playSound("resource/sound/" + kind + ".wav");
    if (!v) v.emplace();
    v->banner = banner;
    // The callbacks hold the banner weakly, so a pending transition does not keep it alive, and
    // each stops if the banner is gone or no longer live.
    std::weak_ptr<foundation::ManagedGroup> weak = banner;
    platform::TransitionParams in;
    in.x = rt.contentWidth() / 2;
    in.time = 200;
    in.onComplete = [weak] {
        auto b = weak.lock();
        if (!b || !b->isLive()) return;
        platform::TransitionParams out;
        out.alpha = 0;
        out.time = 1000;
        out.onComplete = [weak] {
            auto done = weak.lock();
            if (!done || !done->isLive()) return;
            done->remove();
            // Clears the field only if it still holds this banner, since a later call may have put
            // another one there.
            if (v && v->banner == done) v->banner.reset();
            // Reports last, so the receiver finds the banner already gone and may call remove() or
            // create() itself.
            report("gameend");
        };
        b->transition(std::move(out));
    };
    banner->transition(std::move(in));
}

// Closes whichever kind of object sent the order. A null target or one of neither type fails both
// casts and is left alone.
void removeTarget(const std::shared_ptr<foundation::EventTarget>& t) {
    if (auto* screen = dynamic_cast<Screen*>(t.get())) {
        screen->remove();
    } else if (auto* object = dynamic_cast<battle::Lifecycle*>(t.get())) {
        object->remove();
    }
}

}  // namespace

std::optional<ClassView> classView(const std::string& classCode) {
    const std::string word = classWord(classCode);
    if (word.empty()) return std::nullopt;
    // Only three words can reach this point, so the remaining one is the gunner's.
    const char* skill = word == "archer" ? "multishot" : (word == "mage" ? "meteo" : "laser");
    return ClassView{classCode, skill, viewOf(word)};
}

std::string attackSound(const std::string& elementalCode, const std::string& classCode) {
    return "varoz_" + elementalWord(elementalCode) + "_attack_" + classWord(classCode) + ".wav";
}

// Stages 4 to 6 share one pair of pictures. Any index outside 1 to 6, including the 0 that
// buildConfig uses without a game mode, takes the default pair.
battle::BattleConfig::Background background(int stageIndex) {
    switch (stageIndex) {
        case 1:
            return {"resource/image/bg1.png", "resource/image/bg1_night.png"};
        case 2:
            return {"resource/image/bg2.png", "resource/image/bg2_night.png"};
        case 3:
            return {"resource/image/bg3.png", "resource/image/bg3_night.png"};
        case 4:
        case 5:
        case 6:
            return {"resource/image/bg4.png", "resource/image/bg4_night.png"};
        default:
            return {"resource/image/bg.png", "resource/image/bg1_night.png"};
    }
}

// Starts with an empty entry for each element and fills in what the stores and catalogue provide.
// Data that is missing leaves the entry without an override instead of failing.
battle::HudData hudData() {
    using foundation::TempPreference;
    battle::HudData hud;
    for (const char* name :
         {"hp", "sp", "score", "pause", "gold", "wave_back", "pause_rect", "wave", "wave_clock",
          "portrait", "elemental", "ability", "level", "reward_1", "reward_2"})
        hud.elements[name] = {};
    const std::string classCode = TempPreference.get("equip", "class").value_or("");
    hud.elements["portrait"].img = itemText(classCode, {"icon", "class"});
    const json elemental = foundation::defaultdata::getElemental();
    if (elemental.value("now", "none") != "none")
        hud.elements["elemental"].img = textAt(elemental, {"resourceIconStatus"});
    const json ability = foundation::defaultdata::getAbility();
    const std::string abilityNow = ability.value("now", "none");
    // The ability's current name is itself a key: its icon sits one level down, under that name,
    // whereas the elemental's icon is at the top level.
    if (abilityNow != "none")
        hud.elements["ability"].img = textAt(ability, {abilityNow.c_str(), "resourceIconStatus"});
    // The HUD has places for two item slots.
    const double extra = TempPreference.get("shop", "PROP_USER_ITEMSLOT", 0.0);
    // Any purchase of 1 or more adds just one slot, so a stored 3 still gives two.
    const int slots = 1 + (extra >= 1 ? 1 : 0);
    std::vector<std::optional<std::string>> slot;
    for (int i = 1; i <= slots; ++i)
        slot.push_back(
            itemText(TempPreference.get("shop", "slot_" + std::to_string(i)).value_or(""),
                     {"icon", "normal"}));
    hud.slot = slot;
    hud.elements["level"].string =
        "Lv." + std::to_string(foundation::DataManager::getLevel().level);
    const auto* mode = foundation::defaultdata::getGameMode();
    // The stored stage wins; without it the game mode's code is used, or an empty code when there
    // is no mode either.
    const std::string stageCode =
        foundation::TempPreference.get("game", "stage").value_or(mode ? mode->code : std::string());
    if (auto stage = foundation::itemByCode(stageCode)) {
        const json* reward = stage->raw.is_object() && stage->raw.contains("reward")
                                 ? &stage->raw["reward"]
                                 : nullptr;
        // Array entry 0 fills reward_1 and entry 1 fills reward_2. An absent, short or non-array
        // list, or an entry that is not a string, leaves that place empty.
        for (std::size_t i = 0; i < 2; ++i) {
            if (!reward || !reward->is_array() || reward->size() <= i || !(*reward)[i].is_string())
                continue;
            hud.elements["reward_" + std::to_string(i + 1)].img =
                itemText((*reward)[i].get<std::string>(), {"normal", "none"});
        }
    }
    return hud;
}

std::shared_ptr<battle::UiManager> createUI() {
    battle::UiManagerParams params;
    params.data = hudData();
    return battle::UiManager::create(params);
}

// Gathers stored choices, checks the class, its model and the level design, and only then fills
// the configuration. On a fault it returns early with config unset, which is what create() tests.
BuiltConfig buildConfig() {
    using foundation::TempPreference;
    BuiltConfig out;
    const foundation::GameModeRow* mode = foundation::defaultdata::getGameMode();
    const int index = mode ? mode->index : 0;
    const std::string classCode = TempPreference.get("equip", "class").value_or("");
    // Two sources describe the element: this code selects the attack sound, while the "now" name
    // below selects the bullet and light sheets.
    const std::string elementalCode = TempPreference.get("equip", "elemental").value_or("NONE");
    const std::string elementalName =
        foundation::defaultdata::getElemental().value("now", std::string("none"));
    const int level = foundation::DataManager::getLevel().level;

    // Everything the battle reads is checked before anything is built.
    auto entry = classView(classCode);
    if (!entry) {
        out.fault = "equip class";
        return out;
    }
    auto classItem = foundation::itemByCode(classCode);
    if (!classItem || !classItem->raw.is_object() || !classItem->raw.contains("model") ||
        !classItem->raw["model"].is_object()) {
        out.fault = classCode + " raw.model";
        return out;
    }
    // An index outside 1 to 6 plays the waves of stage 1, though background() still receives the
    // real index and returns its default pair.
    const bool knownStage = index >= 1 && index <= 6;
    LevelDesign design = levelDesign(knownStage ? index : 1);
    if (!design.wave) {
        out.fault = design.fault;
        return out;
    }

    battle::BattleConfig config;
    config.background = background(index);
    config.wave = std::move(*design.wave);
    battle::PlayerSetup& player = config.player;
    player.view = entry->view;
    // The class code has passed classView by now, so the class word in the file name is not empty.
    player.view.light.motion.sound = attackSound(elementalCode, classCode);
    player.model = playerModel(classItem->raw["model"]);
    player.state.count = 1;
    player.state.capacity = 1;
    player.state.splash = true;
    player.skill = entry->skill;
    battle::EffectData spark;
    spark.filename = "effect_elemental_damage";
    spark.motion = MotionRow{"none", sparkSequence(), 1};
    spark.sound = "varoz_none_hit.wav";
    player.state.effect = spark;

    // The preference holds the weapon as JSON text. If it is unset, does not decode or has no
    // weapon info, the class's basic weapon picture stays.
    if (auto stored = TempPreference.get("equip", "weapon")) {
        auto [ok, weapon] = foundation::json_decode(*stored);
        if (ok)
            if (auto info = foundation::DataManager::getWeaponInfo(weapon))
                player.view.weapon.image = info->itemPath_basic;
    }
    player.view.bullet.sprite.filename = "effect_bullet_" + elementalName;
    // The level picks the sequence: level 3 uses "bullet3".
    player.view.bullet.sprite.motion.sequence = "bullet" + std::to_string(level);
    player.view.light.filename = "effect_bullet_" + elementalName;
    out.config = std::move(config);
    return out;
}

namespace {

// The sheets a battle of this configuration draws from its first waves on: the kinds of its
// listed waves (with every sprite record of each) and the heroine's body, bullet, light and
// spark, as the sprites ask the sprite cache for them. The random waves may never come, and
// the kings' large sheets, held from the start, would push the others out of the texture
// budget at 2x before the king comes; they are decoded when they first show.
std::vector<std::string> stageSheets(const battle::BattleConfig& config) {
    // A path is added only the first time it is seen, so the list has no duplicates and keeps the
    // order of discovery; a linear search does for this.
    std::vector<std::string> out;
    auto add = [&out](const std::string& filename) {
        if (filename.empty()) return;
        std::string path = "resource/sprite/" + filename;
        if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
    };
    auto addClass = [&add](const battle::ClassData* cls) {
        if (!cls) return;
        if (const auto& body = cls->spriteDataField()) add(body->filename);
        // Sprite records are collected along the whole chain of base classes, since a kind may
        // have records that only a base lists.
        for (const battle::ClassData* c = cls; c; c = c->base)
            for (const auto& [name, record] : c->sprites) add(record.filename);
    };
    const battle::PlayerSetup& player = config.player;
    add(player.view.body.filename);
    add(player.view.bullet.sprite.filename);
    add(player.view.light.filename);
    if (player.state.effect) add(player.state.effect->filename);
    const battle::WaveDesign& design = config.wave;
    for (const auto& wave : design.summon)
        for (const battle::ClassData* cls : wave) addClass(cls);
    return out;
}

// Decodes the pictures of those sheets now, behind the loading screen, where a renderer keeps
// pictures, so that the frame that first shows a kind pays no decode. Only sheets that the
// loading screen's preloader has put in the sprite cache are looked at: nothing is loaded or
// counted that would not be otherwise.
void preloadPictures(const battle::BattleConfig& config) {
    // Preloading is optional: without a current runtime it does nothing and the battle starts all
    // the same.
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) return;
    for (const std::string& path : stageSheets(config))
        if (auto file = battle::SpriteCache::cachedPictureFile(path))
            platform::preloadPicture(*rt, *file);
}

}  // namespace

void create(foundation::Delegate delegate) {
    enemies::registerActorClasses();
    battle::installHeroineKinds();
    BuiltConfig built = buildConfig();
    // Neither the HUD nor the world has been built at this point, so a refusal has nothing to
    // undo.
    if (!built.config) return refuse(built.fault, delegate);
    battle::BattleConfig config = std::move(*built.config);
    preloadPictures(config);
    config.ui = createUI();
    // Both must be in place before the world is created: an event it sends during creation goes to
    // notify(), which needs r's delegate to pass it on.
    if (!r) r.emplace();
    if (!v) v.emplace();
    r->delegate = std::move(delegate);
    // World events go to this scene's notify(), not to the caller. The caller's delegate receives
    // only what report() sends.
    config.delegate = foundation::Delegate([](foundation::NotifyEvent& e) { notify(e); });
    // The previous world is removed before the next is created, so two battles do not run side by
    // side.
    if (v->world) v->world->remove();
    v->world = battle::World::create(std::move(config), worldOptions);
    IS_RUNNING = true;
}

// Drops the delegate before removing the banner and the world, so whatever they send while closing
// is not reported. v may be absent if no battle ever started; the world pointer is kept on purpose
// for world().
void remove() {
    IS_RUNNING = false;
    r.reset();
    if (!v) return;
    if (v->banner) {
        v->banner->remove();
        v->banner.reset();
    }
    if (v->world) v->world->remove();
}

foundation::Reply notify(foundation::NotifyEvent& event) {
    if (event.name == "world") {
        // Without a delegate there is nobody to tell once the banner has faded, so none is shown.
        if (event.phase == "gameend" && r && !r->delegate.empty()) {
            showBanner();
        } else if (event.phase == "pause") {
            report("pause");
        }
    } else if (event.name == "scenemanager") {
        // This copy keeps the screen alive while remove() or resume() runs, until it is closed
        // below.
        auto screen = event.target;
        if (event.phase == "giveup") {
            remove();
        } else if (event.phase == "resume") {
            // A missing world skips only the resume; the screen is closed either way.
            if (v && v->world) v->world->resume();
        } else {
            // Other phases are not orders to this scene, so the sender's screen stays open.
            return nullptr;
        }
        removeTarget(screen);
    }
    return nullptr;
}

std::shared_ptr<foundation::EventTarget> scene() {
    return target();
}

std::shared_ptr<battle::World> world() {
    return v ? v->world : nullptr;
}

void setWorldOptions(battle::WorldOptions options) {
    worldOptions = std::move(options);
}

}  // namespace play::battleground
