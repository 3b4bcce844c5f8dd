/*
 * Puts real entities and impacts on a test stage and lets a test read back what they reported,
 * played and lost. A test creates a recorder, passes it to spawn, sets things going and then
 * queries the recorder's events, the sound cache and the entity's health. The fixture writes its
 * sheets and sound files and sets up the audio before the test body runs, so templates can name
 * those resources at once. The recorder has to outlive whatever still holds its delegate.
 */
#pragma once
// The ground of the entity and impact suites: fixture sheets (the zombie sheet, a
// four-frame "normal" impact sheet, a zombie without "death"), recording delegates, and
// makers of real entities and impact templates.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "foundation/soundobject.h"
#include "platform/nullaudio.h"
#include "stage/entity.h"
#include "stage/entitymanager.h"
#include "stage/impact.h"
#include "stagefixture.h"

namespace stage::testing {

// A delegate table whose `notify` keeps every event; `reply` answers it.
class Recorder {
  public:
    // The notify function captures this recorder's address. A copy of the recorder would still
    // record into the original, so pass it by reference, as spawn does.
    Recorder()
        : delegate_(T{{"displayGroup", "rowgroup"},
                      {"notify", Function::make([this](const Value& e) {
                           // An event that is not a table is not kept, but reply still gets to see
                           // it. Without a reply the answer is nil.
                           if (auto t = e.table()) events.push_back(t);
                           Value answer;
                           if (reply) answer = reply(e);
                           return answer;
                       })}}) {}
    Value delegate() const { return delegate_; }

    // Events of that name (and phase, when given).
    std::vector<TablePtr> named(const std::string& name, const std::string& phase = "") const {
        // Matches come out in the order they were reported. An empty phase means no filter, so
        // events whose phase is an empty string cannot be asked for separately.
        std::vector<TablePtr> out;
        for (const auto& e : events) {
            if (e->get("name") != Value(name)) continue;
            if (!phase.empty() && e->get("phase") != Value(phase)) continue;
            out.push_back(e);
        }
        return out;
    }
    int count(const std::string& name, const std::string& phase = "") const {
        return static_cast<int>(named(name, phase).size());
    }
    void clear() { events.clear(); }

    std::vector<TablePtr> events;
    std::function<Value(const Value&)> reply;

  private:
    Value delegate_;
};

class FieldTest : public StageTest {
  protected:
    // Member initializers run after the base class is built and before the constructor body, so
    // the harness clock exists here and the audio exists when the body installs it.
    std::shared_ptr<platform::NullAudio> audio =
        std::make_shared<platform::NullAudio>(harness.rt().clock(), harness.rt());
    FieldTest() {
        folder.add("resource/sprite/impact_test",
                   battle::kit::SheetFolder::names("impact_test", {{"normal", 4}}));
        // This sheet has idle and move alone, while zombieView still maps death to "death". An
        // entity on it therefore meets a motion whose sequence is absent.
        folder.add("resource/sprite/entity_nodeath",
                   battle::kit::SheetFolder::names("entity_nodeath", {{"idle", 4}, {"move", 4}}));
        for (const char* s : {"impact_fly.wav", "impact_hit.wav"})
            folder.write(std::string("resource/sound/") + s, "sound");
        // Order matters: the audio is installed and any earlier sound object dropped before
        // makeSound builds the one for this test. The effect switch is turned on first as well, so
        // that effects are not muted by a setting left over from before.
        foundation::setAudio(audio);
        foundation::resetSound();
        foundation::sceneGlobals().SOUND_EFFECT = true;
        foundation::makeSound();
    }
    ~FieldTest() override {
        // The sound object goes before the audio it plays through is taken away.
        foundation::resetSound();
        foundation::setAudio(nullptr);
    }

    static Value zombieView(double size = 4, const char* resource = "resource/sprite/entity_test") {
        return T{{"resource", resource},
                 {"motion", T{{"idle", "idle"},
                              {"move", "move"},
                              {"attack", "attack"},
                              {"hit", "hit"},
                              {"death", "death"}}},
                 {"xSize", size},
                 {"ySize", size}};
    }
    // Builds a new table on every call. Default arguments are evaluated per call too, so two
    // entities spawned with the default model do not share one health value.
    static Value model(double health = 100, double maxHealth = 100, double defense = 0) {
        return T{{"name", "zombie"},
                 {"health", health},
                 {"maxHealth", maxHealth},
                 {"defense", defense},
                 {"quality", T{}}};
    }

    // A real entity placed at once at (x, y).
    std::shared_ptr<Entity> spawn(const Recorder& rec, double x, double y, Value m = model(),
                                  const std::shared_ptr<stage::EntityManager>& manager = nullptr,
                                  Value view = zombieView(), Value control = T{}) {
        // Without a manager the field is nil, and the entity stands outside any list.
        auto e = Entity::create(T{{"manager", manager ? Value(manager) : Value()},
                                  {"model", m},
                                  {"control", control},
                                  {"delegate", rec.delegate()},
                                  {"view", view}});
        e->moveUnitTo(T{{"x", x}, {"y", y}, {"motion", "idle"}});
        return e;
    }

    // An impact template of 6 × 6 cells starting at (x, y) and flying the waypoints.
    static Value impactTemplate(double x, double y, Value moves, Value type = T{},
                                double count = 0, double interval = 0, double damage = 10) {
        // The sounds are bare file names that match the two files the constructor writes under
        // resource/sound/. The start point sits in the view while the waypoints sit in the model,
        // so moves should hold the points after the start.
        return T{{"sound", T{{"action", "impact_fly.wav"}, {"apply", "impact_hit.wav"}}},
                 {"view", T{{"resource", "resource/sprite/impact_test"},
                            {"motion", T{{"normal", "normal"}}},
                            {"xSize", 6},
                            {"ySize", 6},
                            {"xUnit", x},
                            {"yUnit", y}}},
                 {"model", T{{"name", "shot"},
                             {"damage", damage},
                             {"count", count},
                             {"interval", interval},
                             {"delay", 500},
                             {"type", type},
                             {"move", moves}}}};
    }

    static bool soundStarted(const std::string& file) {
        auto* s = foundation::Sound();
        if (!s) return false;
        // The cache is keyed by the full path: "impact_hit.wav" is looked up as
        // "resource/sound/impact_hit.wav". A missing sound object, an unknown file and a file not
        // yet started all give false.
        auto it = s->cache().find("resource/sound/" + file);
        return it != s->cache().end() && it->second.started;
    }
    static std::int64_t soundAt(const std::string& file) {
        auto* s = foundation::Sound();
        if (!s) return -1;
        auto it = s->cache().find("resource/sound/" + file);
        // Here -1 means that there is no sound object or no cache entry. An entry that has not
        // started yields whatever its last field holds, so ask soundStarted first.
        return it == s->cache().end() ? -1 : it->second.last;
    }
    static double health(const std::shared_ptr<Entity>& e) {
        return e->v->path({"model", "health"}).number();
    }
};

}  // namespace stage::testing
