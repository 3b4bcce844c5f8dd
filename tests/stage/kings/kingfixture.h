/*
 * Prepares a stage on which kings and waves can be spawned, hit and watched without kings acting
 * on their own. The constructor fills the AI tables, pictures, sheets and sounds first, so a test
 * body can spawn at once; recordSlot() swaps one table for a recording one and must come before
 * the spawn it watches. slay() drives a king through the ordinary damage path to its death.
 * Counters in the temporary preferences outlive a fixture, so they are cleared on the way in and
 * on the way out.
 */
#pragma once
// The enemy suites' composed stage with what kings and waves need on top: small real AI
// tables under the king keys (the first of them records what its king's slot holds at its
// first step), the kings' sheets and pictures, and a fresh "wavecount".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/preference.h"
#include "foundation/random.h"
#include "stage/createbackground.h"
#include "stage/enemy/enemyfixture.h"
#include "stage/wave.h"

namespace stage::testing {

// The spelling is part of the key: "goldpig" and "bullrabbit" are lower case inside, "goldGas" is
// not. A new king that should stand still in these suites needs its key here.
inline const char* const kKingAiKeys[] = {
    "standardKingAction", "gasKingAction",        "goldGasKingAction", "skullKingAction", "sobukKingAction",
    "goldpigKingAction",  "bullrabbitKingAction", "richKingAction",    "groundKingAction"};

// Base of the king suites. Tests reach the stage through the inherited factory, harness, composer
// and folder, and the boss slots through boss().
class KingStageTest : public EnemyStageTest {
  protected:
    // What the recording table saw at its first step: the king in the slot and its health.
    struct Look {
        // Whatever the slot held, nil included.
        Value king;
        // Nil when the slot held no live entity, so a missing king cannot pass for one with health
        // 0.
        Value health;
    };
    std::vector<Look> looks;

    // The mode goes to the base, which composes the stage before this body runs; the body can
    // therefore write into the stage's own AI table.
    explicit KingStageTest(const char* mode = "STAGE_ZOMBIEHILL_01") : EnemyStageTest(mode) {
        foundation::TempPreference.set("game", "wavecount", nullptr);
        foundation::TempPreference.set("game", "bosskill", nullptr);
        const TablePtr ai = stageManager().v->path({"default", "ai"}).table();
        for (const char* key : kKingAiKeys) ai->set(Key(key), standTable());
        for (const char* image : {"bg_nextwave", "bg_wave", "warning1", "effect_ground_crash",
                                  "ui_gauge_hp_boss_back", "ui_gauge_hp_boss_bar",
                                  "ui_gauge_hp_boss_highlight"})
            harness.addImage(std::string("resource/image/") + image + ".png", platform::BaseDir::Resource, 10, 10);
        addKingSheets();
        background = composer.background();
    }
    // Runs before the base takes the stage down, so a director still live is removed while its
    // stage exists. A test may have removed it already or never made one, hence both checks.
    ~KingStageTest() override {
        if (director && director->live()) director->remove();
        foundation::TempPreference.set("game", "wavecount", nullptr);
        foundation::TempPreference.set("game", "bosskill", nullptr);
    }

    std::shared_ptr<DayNightBackground> background;
    // Null until makeDirector() is called.
    std::shared_ptr<WaveDirector> director;

    // Keeps the director in the fixture as well as returning it, because the destructor removes
    // the one held there. A second call replaces the held one.
    std::shared_ptr<WaveDirector> makeDirector() {
        director = wave::create(T{{"stage", context}});
        return director;
    }

    // The AI table under `key` records the slot `slot` and its king's health at each first step.
    void recordSlot(const char* key, const char* slot) {
        // Copied into a string that the lambda captures by value, since the step runs after this
        // method has returned.
        const std::string slotName = slot;
        const Value table = T{{"action", ref({"action", "actionOrder"},
                                              T{{"oneself", "oneself"},
                                                {"time", T{{"millisecond", 1000}}},
                                                {"type", T{{"loop", 1}}},
                                                {"items", L{T{{"look", fn([this, slotName](const Value&) -> Value {
                                                                   // Looked up when the step runs, not when the table
                                                                   // is built. That is what lets a test see whether the
                                                                   // slot was already written at that moment.
                                                                   const Value king = stageManager().v->path(
                                                                       {"entity", "boss", slotName});
                                                                   auto e = king.as<Entity>();
                                                                   looks.push_back(
                                                                       {king, e && e->live() ? e->v->path({"model", "health"})
                                                                                            : Value()});
                                                                   return true;
                                                               })}}}}})}};
        // Replaces the standing table from the constructor.
        stageManager().v->path({"default", "ai"}).table()->set(Key(key), table);
    }

    Value spawnStandardAt(double x, double y) {
        return factory->spawnStandard(T{{"spawnPosition", T{{"xUnit", x}, {"yUnit", y}}}});
    }
    // Kills through one hit (scoring unless `scored` is false), past the defence and the
    // kings' damage rules, and runs the frames until the death is reported.
    void slay(const Value& e, bool scored = true) {
        const TablePtr model = modelOf(e);
        model->set(Key("defense"), 0);
        // A model without a quality table has no such rules to clear. Where there is one, setting
        // the four to nil lifts the limits that would keep a single hit from killing.
        if (const TablePtr q = model->get("quality").table())
            for (const char* rule : {"minDamage", "maxDamage", "fixedDamage", "fixedDamagePercent"})
                q->set(Key(rule), Value());
        // Read before the hit, because the loop below looks for this index after the entity may be
        // gone.
        const Value key = model->get("index");
        Value hit = T{{"name", "damage"}, {"value", 1e9}};
        if (!scored) hit.table()->set(Key("type"), T{{"score", false}});
        entity(e)->notify(hit);
        // Steps until the enemy has left the group, at most 600 frames. It gives up silently after
        // that, so the caller's own checks must catch an enemy that did not die.
        for (int i = 0; i < 600 && group()->has(*Key::from(key)); ++i) harness.step();
    }

    // An AI that stands still: one idle step a second.
    static Value standTable() {
        // A new table on each call, so changing one king's AI leaves the others alone.
        return T{{"action", ref({"action", "actionOrder"},
                                T{{"oneself", "oneself"},
                                  {"time", T{{"millisecond", 1000}}},
                                  {"type", T{{"loop", 0}}},
                                  {"items", L{T{{"stand", fn([](const Value&) -> Value { return true; })}}}}})}};
    }

    // The stage's own table, not a copy to be written back: tests also set slots through it.
    static TablePtr boss() { return stageManager().v->path({"entity", "boss"}).table(); }
    static std::string wavecount() { return foundation::TempPreference.get("game", "wavecount", ""); }

    void addKingSheets() {
        using battle::kit::SheetFolder;
        // One set of seven sequences, three frames each, shared by the five body sheets below.
        // Short sequences keep the death motions short.
        const std::vector<std::pair<std::string, int>> body = {
            {"standby", 3}, {"move", 3}, {"attack", 3}, {"hit", 3}, {"head", 3}, {"body", 3}, {"die", 3}};
        for (const char* s : {"entity_standard_king", "entity_richking", "entity_turtle_sobukking",
                              "entity_turtle_goldpigking", "entity_rabbit_bullrabbit"})
            folder.add(std::string("resource/sprite/") + s, SheetFolder::names(s, body));
        folder.add("resource/sprite/entity_boss_standby",
                   SheetFolder::names("entity_boss_standby",
                                      {{"standby", 3}, {"attack1", 3}, {"move1", 3}, {"death1", 3}}));
        folder.add("resource/sprite/entity_boss_intro_attack",
                   SheetFolder::names("entity_boss_intro_attack", {{"start", 6}}));
        // The ground king's gore: these are the sequences the views test counts after its death.
        folder.add("resource/sprite/entity_boss_die",
                   SheetFolder::names("entity_boss_die", {{"blood", 3}, {"under", 3}, {"body", 3}}));
        folder.add("resource/sprite/effect_shockwave", SheetFolder::names("effect_shockwave", {{"shockwave", 3}}));
        // The files hold a word instead of audio; the tests look at which names were played.
        for (const char* sound : {"wave_warning.wav", "first_boss.wav", "first_boss_damaged.wav",
                                  "first_boss_posion.wav", "rabbit_dead.wav", "mushroom_dead.wav",
                                  "standard_dead.wav", "turtle_dead.wav"})
            folder.write(std::string("resource/sound/") + sound, "sound");
    }
};

}  // namespace stage::testing
