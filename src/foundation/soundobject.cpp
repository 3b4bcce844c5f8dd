/*
 * Loads sounds through the installed audio device and plays them. init() takes a handle from the
 * process-wide cache for its type, or finds the file, loads it and caches it. play() starts that
 * handle on a new channel and remembers the channel, which stop, pause, resume and isPlaying then
 * act on. The device and both caches are shared, so disposing the caches affects the other objects
 * too.
 */
#include "foundation/soundobject.h"

#include <map>
#include <system_error>

#include "foundation/sceneglobals.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace foundation {

namespace {

struct Caches {
    std::shared_ptr<platform::Audio> audio;
    std::map<std::string, platform::Sound> shortSounds, longSounds;
};

Caches& caches() {
    static Caches c;
    return c;
}

void disposeAll() {
    auto& c = caches();
    if (c.audio) {
        for (auto& [path, s] : c.shortSounds) c.audio->dispose(s);
        for (auto& [path, s] : c.longSounds) c.audio->dispose(s);
    }
    c.shortSounds.clear();
    c.longSounds.clear();
}

}  // namespace

void setAudio(std::shared_ptr<platform::Audio> audio) {
    auto& c = caches();
    // The old device must dispose its own sounds, so this runs before it is replaced.
    disposeAll();
    c.audio = std::move(audio);
}

platform::Audio* audio() {
    return caches().audio.get();
}

std::shared_ptr<SoundObject> SoundObject::create(SoundParams params) {
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<SoundObject> s(new SoundObject(std::move(params)));
    s->init();
    return s;
}

void SoundObject::init() {
    auto& c = caches();
    if (!c.audio || emptied_) return;
    const std::string& path = params_.fileName;
    // Names can come from catalogue data: anything but plain segments is never read.
    if (!platform::isPlainRelativePath(path)) return;
    const bool isShort = params_.type == SoundType::Short;
    auto& cache = isShort ? c.shortSounds : c.longSounds;
    if (auto it = cache.find(path); it != cache.end()) {
        (isShort ? short_ : long_) = it->second;
        return;
    }
    auto* rt = platform::Runtime::currentOrNull();
    if (!rt) return;
    // With an error code, a failed lookup counts as no regular file instead of throwing.
    std::error_code ec;
    auto file = rt->resolve(path, platform::BaseDir::Documents);
    if (!std::filesystem::is_regular_file(file, ec))
        file = rt->resolve(path, platform::BaseDir::Resource);
    if (!std::filesystem::is_regular_file(file, ec)) return;
    platform::Sound loaded = isShort ? c.audio->loadSound(file) : c.audio->loadStream(file);
    // A failed load is not cached, so a later object of the same path tries again.
    if (!loaded) return;
    cache[path] = loaded;
    (isShort ? short_ : long_) = loaded;
}

bool SoundObject::play() {
    auto* a = audio();
    const auto& g = sceneGlobals();
    const bool isShort = params_.type == SoundType::Short;
    platform::Play& remembered = isShort ? shortPlay_ : longPlay_;
    if (!(isShort ? g.SOUND_EFFECT : g.SOUND_BGM)) {
        // Forgotten even if an earlier play is still sounding, so isPlaying() answers nothing
        // until the next start.
        remembered = {};
        return false;
    }
    platform::Sound s = isShort ? short_ : long_;
    if (!a || !s) return false;
    platform::PlayOptions options;
    options.loops = params_.loops;
    // Weak, so a pending completion does not keep the object alive; one that arrives after its end
    // is ignored.
    std::weak_ptr<SoundObject> weak = weak_from_this();
    options.onComplete = [weak](const platform::PlayCompletion&) {
        auto self = weak.lock();
        if (!self || self->emptied_ || !self->params_.listener) return;
        // A copy, because the listener may call clear(), which would otherwise destroy the
        // function while it runs.
        auto listener = self->params_.listener;
        listener({self, self->params_.fileName});
    };
    platform::Play p = a->play(s, std::move(options));
    if (!p) return false;
    remembered = p;
    return true;
}

platform::Play SoundObject::current() const {
    // The type is fixed at construction, so at most one of the two is ever set.
    return longPlay_ ? longPlay_ : shortPlay_;
}

void SoundObject::stop() {
    auto* a = audio();
    if (!a) return;
    // A stream restarts from its beginning on the next play, as a rewind then stop would.
    a->stop(current());
}

void SoundObject::pause() {
    if (auto* a = audio()) a->pause(current());
}

void SoundObject::resume() {
    if (auto* a = audio()) a->resume(current());
}

std::optional<bool> SoundObject::isPlaying() const {
    auto* a = audio();
    platform::Play p = current();
    if (!p) return std::nullopt;
    return a && a->isPlaying(p);
}

void SoundObject::setVolume(double volume) {
    if (auto* a = audio()) a->setVolume(volume);
}

void SoundObject::remove() {
    if (auto* a = audio()) {
        a->stop(shortPlay_);
        a->stop(longPlay_);
        if (short_) a->dispose(short_);
        if (long_) a->dispose(long_);
    }
    short_ = long_ = {};
    shortPlay_ = longPlay_ = {};
    disposeAll();
}

void SoundObject::clear() {
    // Must come before the play handles are emptied below, since it stops the remembered one.
    stop();
    disposeAll();
    short_ = long_ = {};
    shortPlay_ = longPlay_ = {};
    params_.listener = nullptr;
    // From here on init() loads nothing and late completions are dropped.
    emptied_ = true;
}

}  // namespace foundation
