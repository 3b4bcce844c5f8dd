/*
 * Plays effects by file name through one player made on first demand. A request passes the
 * SOUND_EFFECT switch, finds or creates its file's cached SoundObject, then meets the two limits.
 * A successful start is counted, and the object's completion listener takes the count down again.
 */
#include "foundation/soundmanager.h"

#include "foundation/sceneglobals.h"
#include "platform/runtime.h"

namespace foundation {

namespace {

std::unique_ptr<SoundManager>& player() {
    static std::unique_ptr<SoundManager> p;
    return p;
}

}  // namespace

void SoundManager::play(const std::string& name) {
    if (!sceneGlobals().SOUND_EFFECT) return;
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) return;
    // "hit.mp3" becomes "resource/sound/hit.mp3", while "a/hit.mp3" stays as given.
    const std::string path = name.find('/') != std::string::npos ? name : "resource/sound/" + name;
    auto it = cache_.find(path);
    if (it == cache_.end()) {
        SoundParams p;
        p.fileName = path;
        p.listener = [this, path](const SoundCompletion&) {
            auto e = cache_.find(path);
            if (e != cache_.end() && e->second.count > 0) --e->second.count;
        };
        it = cache_.emplace(path, Entry{SoundObject::create(std::move(p))}).first;
    }
    Entry& e = it->second;
    if (e.count >= kLimit) return;
    const std::int64_t now = rt->mstime();
    // After a start at 100, a request at 119 is dropped and one at 120 goes on.
    if (e.started && now - e.last < kMinGapMs) return;
    if (!e.object->play()) return;  // not started: not counted, so the file is never stuck
    ++e.count;
    e.last = now;
    e.started = true;
}

void SoundManager::remove() {
    for (auto& [path, e] : cache_) e.object->clear();
    cache_.clear();
}

SoundManager& makeSound() {
    auto& p = player();
    if (!p) p = std::make_unique<SoundManager>();
    return *p;
}

SoundManager* Sound() {
    return player().get();
}

void resetSound() {
    if (auto& p = player()) {
        // Clearing first detaches the listeners, which hold a bare pointer to the player about to
        // be destroyed.
        p->remove();
        p.reset();
    }
}

}  // namespace foundation
