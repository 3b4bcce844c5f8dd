#pragma once
// The enemy suites' stage: the composed stage with its recording score counter and the
// factory. The five ordinary AI tables are small real tables (one moveFollow step run by
// actionOrder). Fixture sheets stand for the enemies' and effects' sheets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/preference.h"
#include "foundation/random.h"
#include "foundation/sceneglobals.h"
#include "stage/actionfactory.h"
#include "stage/defaultmanager.h"
#include "stage/enemyfactory.h"
#include "stage/entityenemy.h"
#include "stage/composerfixture.h"
#include "stage/functionfactory.h"
#include "stage/stagescorecounter.h"
#include "stage/stageview.h"
#include "stage/tablebuilder.h"

namespace stage::testing {

// One moveFollow step toward the heroine per cycle, `actionDuration` ms apart.
inline Value followTable() {
    return T{{"action", ref({"action", "actionOrder"},
                            T{{"oneself", "oneself"},
                              {"time", T{{"millisecond", "oneself.actionDuration"}}},
                              {"type", T{{"loop", 0}}},
                              {"items", L{T{{"move", ref({"action", "moveFollow"},
                                                         T{{"oneself", "oneself"}, {"target", "player"}})}}}}})}};
}

class EnemyStageTest : public ComposedStageTest {
  protected:
    std::shared_ptr<kit::ScoreCounterLog> counter;
    std::shared_ptr<EnemyFactory> factory;

    explicit EnemyStageTest(const char* mode = "STAGE_ZOMBIEHILL_01") {
        foundation::TempPreference.set("game", "stage", mode);
        addSheets();
        compose();
        counter = composer.counter();
        factory = composer.factory();
        const TablePtr ai = stageManager().v->path({"default", "ai"}).table();
        for (const char* key : {"standardAction", "mushroomAction", "turtleAction", "rabbitAction", "skullAction"})
            ai->set(Key(key), followTable());
    }

    void addSheets() {
        using battle::kit::SheetFolder;
        auto enemy = [&](const std::string& path, std::vector<std::pair<std::string, int>> seqs) {
            folder.add(path, SheetFolder::names(path.substr(path.rfind('/') + 1), seqs));
        };
        const std::vector<std::pair<std::string, int>> body = {
            {"standby", 3}, {"move", 3}, {"attack", 3}, {"hit", 3}, {"head", 3}, {"body", 3}};
        for (const char* s : {"entity_standard", "entity_standard_sp", "entity_turtle",
                              "entity_turtle_sp", "entity_rabbit", "entity_rabbit_sp"})
            enemy(std::string("resource/sprite/") + s, body);
        enemy("resource/sprite/entity_mushroom",
              {{"normalstandby", 3}, {"normalmove", 3}, {"normalhit", 3},
               {"specialstandby", 3}, {"specialmove", 3}, {"specialhit", 3}});
        enemy("resource/sprite/entity_mushroom_die", {{"normaldie", 3}, {"specialdie", 3}});
        enemy("resource/sprite/effect_skull", {{"normalstandby", 3}, {"normalshot", 3}, {"normalattack", 3},
                                               {"specialstandby", 3}, {"specialshot", 3},
                                               {"normalintro", 3}, {"specialintro", 3}});
        enemy("resource/sprite/effect_gold", {{"gold", 3}});
        enemy("resource/sprite/effect_elite", {{"effect", 3}});
        enemy("resource/sprite/effect_transformcloud", {{"transformcloud", 3}});
        enemy("resource/sprite/entity_boss_standby", {{"summon", 3}});
        enemy("resource/sprite/item_coin", {{"gold", 2}, {"silver", 2}, {"bronze", 2}});
        std::vector<std::pair<std::string, int>> titles = {{"itemtitleback", 4}, {"fieldbackuse", 4}, {"fieldback", 4}};
        for (const char* item : {"hppotion", "superbomb", "magicrune", "berserktotem", "barrier", "blassofdevil"}) {
            titles.emplace_back(std::string(item) + "titlefront", 4);
            titles.emplace_back(std::string(item) + "front", 4);
        }
        enemy("resource/sprite/effect_item_title", titles);
        enemy("resource/sprite/effect_damage_elemental",
              {{"icefront", 3}, {"fireback", 3}, {"lightningfront", 3}});
        enemy("resource/sprite/effect_elemental_damage", {{"nonedamage", 2}, {"lightningdamage", 2}});
        for (const char* kind : {"standard", "turtle", "mushroom", "rabbit"}) {
            folder.write(std::string("resource/sound/") + kind + "_damaged.wav", "sound");
            folder.write(std::string("resource/sound/") + kind + "_dead.wav", "sound");
        }
    }

    // The ordinary kinds stand still (no AI tables), or walk again.
    static void stillAI(bool still = true) {
        const TablePtr ai = stageManager().v->path({"default", "ai"}).table();
        for (const char* key : {"standardAction", "mushroomAction", "turtleAction", "rabbitAction", "skullAction"})
            ai->set(Key(key), still ? Value() : followTable());
    }
    // A fresh factory set-up after the store changed.
    void recreate() { factory->create(T{{"stage", context}}); }
    static void mode(const char* code) { foundation::TempPreference.set("game", "stage", code); }

    static std::shared_ptr<Entity> entity(const Value& v) { return v.as<Entity>(); }
    static TablePtr modelOf(const Value& e) { return e.as<Entity>()->v->get("model").table(); }
    static TablePtr group() { return stageManager().v->path({"entity", "enemy", "group"}).table(); }
    static TablePtr deathGroup() { return stageManager().v->path({"entity", "enemy", "deathGroup"}).table(); }
    // Kills the enemy through the damage rule (an unscored hit) and runs the frames until its
    // death is reported (it leaves the enemy group), then `ms` more.
    void kill(const Value& e, int ms = 0) {
        const Value key = modelOf(e)->get("index");
        // Quality damage rules (a skull loses a share per hit) may take several hits.
        for (int i = 0; i < 20 && modelOf(e)->get("health").number() >= 1; ++i)
            entity(e)->notify(T{{"name", "damage"}, {"value", 1e9}, {"type", T{{"score", false}}}});
        for (int i = 0; i < 600 && group()->has(*Key::from(key)); ++i) harness.step();
        if (ms > 0) harness.advance(ms);
    }
    // A drawn text with these words, or null.
    const platform::Text* shownText(const std::string& words) {
        for (const auto& n : harness.drawNow())
            if (auto* t = dynamic_cast<const platform::Text*>(n.node); t && t->text() == words) return t;
        return nullptr;
    }
    // Drawn sprites of a sequence.
    int shownSequence(const std::string& sequence) {
        int n = 0;
        for (const auto& d : harness.drawNow())
            if (auto* s = dynamic_cast<const platform::Sprite*>(d.node); s && s->sequence() == sequence) ++n;
        return n;
    }
    int liveEnemies() const {
        int n = 0;
        enemies->list()->forEach([&](const Key&, const Value& e) {
            if (auto o = e.object(); o && o->live()) ++n;
        });
        return n;
    }
};

}  // namespace stage::testing
