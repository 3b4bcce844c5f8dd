// A maintainer's edit of a built-in table is caught here: every table is walked, and each
// fault is reported with its field path (ranges, references, numbers, sheets, sequences
// and sound files against the generated stand-in trees).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "stage/defaultentity.h"
#include "stage/defaultimpact.h"
#include "stage/defaultindemnity.h"
#include "stage/defaultitems.h"
#include "stage/functionfactory.h"
#include "tablefixture.h"

namespace stage::testing {
namespace {

using DefaultManager = TableTest;

std::optional<double> numberSide(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

class Walker {
  public:
    std::vector<std::string> problems;

    void walk(const std::string& path, const Value& v, int depth = 0) {
        if (depth > 64) return;
        if (v.isNumber() && !std::isfinite(v.number())) problems.push_back(path + ": not finite");
        if (v.isText()) text(path, v.text());
        const auto& t = v.table();
        if (!t) return;
        if (const Value func = v["func"]; func.isTable()) reference(path, func);
        sheet(path, v);
        t->forEach([&](const Key& k, const Value& x) { walk(path + "." + k.str(), x, depth + 1); });
    }

  private:
    void text(const std::string& path, const std::string& s) {
        if (const auto tilde = s.find('~'); tilde != std::string::npos) {
            const auto lo = numberSide(s.substr(0, tilde)), hi = numberSide(s.substr(tilde + 1));
            if (!lo || !hi || *lo > *hi) problems.push_back(path + ": bad range \"" + s + "\"");
        }
        if (s.starts_with("resource/sound/") &&
            !std::filesystem::exists(std::filesystem::path(VAROZ_TEST_BUILD_DIR) / "bundle" / s))
            problems.push_back(path + ": no sound file \"" + s + "\"");
    }
    void reference(const std::string& path, const Value& func) {
        if (functionfactory::findFunction(func["name"]).isFunction()) return;
        problems.push_back(path + ": unresolved reference");
    }
    // A record naming a sprite sheet, with the sequences of its `motion` (a text or a map).
    void sheet(const std::string& path, const Value& v) {
        const Value resource = v["resource"];
        if (!resource.isText() || !resource.text().starts_with("resource/sprite/")) return;
        const auto have = sequencesOf(resource.text());
        if (have.empty()) {
            problems.push_back(path + ": no sheet \"" + resource.text() + "\"");
            return;
        }
        auto check = [&](const std::string& where, const Value& seq) {
            if (seq.isText() && !have.count(seq.text()))
                problems.push_back(where + ": no sequence \"" + seq.text() + "\" in " +
                                   resource.text());
        };
        const Value motion = v["motion"];
        check(path + ".motion", motion);
        if (const auto& m = motion.table())
            m->forEach(
                [&](const Key& k, const Value& seq) { check(path + ".motion." + k.str(), seq); });
    }
    const std::set<std::string>& sequencesOf(const std::string& sheet) {
        auto it = cache_.find(sheet);
        if (it == cache_.end()) it = cache_.emplace(sheet, generatedSequences(sheet)).first;
        return it->second;
    }
    std::map<std::string, std::set<std::string>> cache_;
};

std::map<std::string, Value> builtInTables() {
    return {{"impact", Value(defaultimpact::templates())},
            {"entity", Value(defaultentity::templates())},
            {"items", Value(defaultitems::tables())},
            {"drop", Value(defaultindemnity::getDrop())},
            {"score", Value(defaultindemnity::getScore())}};
}

TEST_F(DefaultManager, EveryBuiltInTableIsSoundAndItsSheetsAndSoundsExist) {
    Walker w;
    for (const auto& [name, table] : builtInTables()) w.walk(name, table);
    for (const auto& p : w.problems) ADD_FAILURE() << p;
}

TEST_F(DefaultManager, TheWalkReportsAFaultByItsFieldPath) {
    const Value entity = Value(defaultentity::templates());
    entity["standard"]["model"].table()->set(Key("moveDistance"), "3.0~x");
    entity["mushroom"]["model"].table()->set(Key("initative"), "9~2");
    entity["turtle"]["model"].table()->set(Key("weight"), std::nan(""));
    entity["rabbit"]["view"]["motion"].table()->set(Key("idle"), "nosuchsequence");
    entity["skull"]["view"].table()->set(Key("resource"), "resource/sprite/nosuchsheet");
    entity["standardSpawnProbability"][5]["spawnEntity"]["func"]["name"].table()->set(Key(2),
                                                                                      "nobody");
    Walker w;
    w.walk("entity", entity);
    const std::set<std::string> got(w.problems.begin(), w.problems.end());
    const std::set<std::string> expected = {
        "entity.standard.model.moveDistance: bad range \"3.0~x\"",
        "entity.mushroom.model.initative: bad range \"9~2\"",
        "entity.turtle.model.weight: not finite",
        "entity.rabbit.view.motion.idle: no sequence \"nosuchsequence\" in "
        "resource/sprite/entity_rabbit",
        "entity.skull.view: no sheet \"resource/sprite/nosuchsheet\"",
        "entity.standardSpawnProbability.5.spawnEntity: unresolved reference"};
    EXPECT_EQ(got, expected);
}

TEST_F(DefaultManager, TheGeneratedTreesHoldTheNewSheetsAndSequences) {
    const std::map<std::string, std::set<std::string>> wanted = {
        {"resource/sprite/effect_skull",
         {"normalstandby", "normalshot", "normalattack", "specialstandby", "specialshot", "shot"}},
        {"resource/sprite/entity_richking", {"move", "hit"}},
        {"resource/sprite/entity_cheshiecat", {"bullet", "hit"}},
        {"resource/sprite/effect_gold", {"gold"}},
        {"resource/sprite/entity_rabbit", {"die"}},
        {"resource/sprite/entity_boss_standby", {"attack1", "move1", "death1"}},
        {"resource/sprite/entity_rabbit_bullrabbit", {"hit"}},
        {"resource/sprite/entity_turtle_sobukking", {"hit"}},
        {"resource/sprite/entity_standard_king", {"hit"}},
        {"resource/sprite/entity_turtle_goldpigking", {"standby", "hit"}},
        {"resource/sprite/effect_item_title", {"fieldbackuse", "barriertitlefront"}},
    };
    for (const auto& [sheet, sequences] : wanted) {
        const auto have = generatedSequences(sheet);
        for (const auto& s : sequences) EXPECT_TRUE(have.count(s)) << sheet << ": " << s;
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(VAROZ_TEST_BUILD_DIR) / "bundle" /
                                        "resource/sound/rabbit_attack_dead.wav"));
}

}  // namespace
}  // namespace stage::testing
