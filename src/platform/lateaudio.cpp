/*
 * Puts two audio backends behind one set of handles. Calls go to the first backend until adopt()
 * brings in the device; from then on loads, new plays and music go to the device, while a play
 * with an end stays on the backend noted in its entry. slots_ turns an outer Sound into each
 * backend's own handle and plays_ does the same for a Play. Ends reported by a backend come back
 * through completion(), which drops the entry and then calls the game's listener.
 */
#include "platform/lateaudio.h"

#include <algorithm>
#include <vector>

namespace platform {

LateAudio::LateAudio(std::unique_ptr<Audio> first) : first_(std::move(first)) {}

LateAudio::~LateAudio() {
    device_.reset();
    first_.reset();
}

void LateAudio::adopt(std::unique_ptr<Audio> device) {
    if (!device || device_) return;
    device_ = std::move(device);
    device_->setVolume(volume_);
    // Index and generation stay untouched, so handles given out earlier now resolve to the device.
    // Where a file fails to load again, slot.device stays empty and play() returns nothing for
    // that sound.
    for (SoundSlot& slot : slots_) {
        if (!slot.live) continue;
        slot.device = slot.stream ? device_->loadStream(slot.file) : device_->loadSound(slot.file);
    }
    // Endless plays would stay silent where they began: they start again on the device, and
    // the silent side's stop is not reported, as the play goes on.
    std::vector<std::uint64_t> endless;
    for (const auto& [id, p] : plays_)
        if (p.endless && p.backend == first_.get()) endless.push_back(id);
    // Each id is looked up afresh, so an entry that vanished during an earlier round is skipped
    // instead of being reached through a stale iterator.
    for (const std::uint64_t id : endless) {
        auto it = plays_.find(id);
        if (it == plays_.end()) continue;
        ActivePlay& p = it->second;
        const SoundSlot* slot = slotOf(p.sound);
        if (!slot || !slot->device) continue;
        const Sound inner = slot->device;
        PlayOptions options;
        options.loops = -1;
        options.onComplete = completion(id, device_.get());
        const Play moved = device_->play(inner, std::move(options));
        if (!moved) continue;
        const Play old = p.inner;
        // The entry must point at the device before first_->stop(). completion() drops a report
        // whose backend no longer matches; with the old backend still noted here, the stop would
        // erase the entry and tell the listener that the play had ended.
        p.backend = device_.get();
        p.inner = moved;
        if (p.paused) device_->pause(moved);
        first_->stop(old);
    }
    if (!musicFile_.empty()) {
        first_->stopMusic();
        if (device_->playMusic(musicFile_)) {
            if (musicPaused_) device_->pauseMusic();
        } else {
            musicFile_.clear();
        }
    }
}

Sound LateAudio::load(const std::filesystem::path& file, bool stream) {
    Audio& backend = current();
    const Sound inner = stream ? backend.loadStream(file) : backend.loadSound(file);
    if (!inner) return {};
    // Freed slots are reused with a higher generation. If slot 0 was handed out as {0, 1} and
    // disposed, the next load gives {0, 2}, and slotOf() turns the old handle away.
    auto free = std::find_if(slots_.begin(), slots_.end(), [](auto& s) { return !s.live; });
    if (free == slots_.end()) free = slots_.insert(slots_.end(), SoundSlot{});
    ++free->generation;
    free->live = true;
    free->stream = stream;
    free->file = file;
    free->first = device_ ? Sound{} : inner;
    free->device = device_ ? inner : Sound{};
    return Sound{static_cast<std::uint32_t>(free - slots_.begin()), free->generation};
}

Sound LateAudio::loadSound(const std::filesystem::path& file) {
    return load(file, false);
}

Sound LateAudio::loadStream(const std::filesystem::path& file) {
    return load(file, true);
}

const LateAudio::SoundSlot* LateAudio::slotOf(Sound sound) const {
    if (!sound || sound.slot >= slots_.size()) return nullptr;
    const SoundSlot& slot = slots_[sound.slot];
    return slot.live && slot.generation == sound.generation ? &slot : nullptr;
}

void LateAudio::dispose(Sound sound) {
    const SoundSlot* found = slotOf(sound);
    if (!found) return;
    SoundSlot& slot = slots_[sound.slot];
    // The handles are copied out and the slot is cleared before either backend is called: a
    // listener that loads a sound from there may grow slots_, which would invalidate the
    // reference.
    const Sound first = slot.first, device = slot.device;
    slot.live = false;
    slot.first = slot.device = {};
    slot.file.clear();
    // Their plays end here, and report through the wrappers made in play().
    if (first) first_->dispose(first);
    if (device && device_) device_->dispose(device);
}

PlayListener LateAudio::completion(std::uint64_t id, Audio* from) {
    return [this, id, from](const PlayCompletion& c) {
        auto it = plays_.find(id);
        if (it == plays_.end() || it->second.backend != from) return;
        // The listener is moved out and the entry erased before the call, so the listener may
        // start or stop plays freely. It gets the outer play id and sound, not the backend's.
        PlayListener listener = std::move(it->second.onComplete);
        const Sound sound = it->second.sound;
        plays_.erase(it);
        if (listener) listener(PlayCompletion{Play{id}, sound, c.completed});
    };
}

Play LateAudio::play(Sound sound, PlayOptions options) {
    const SoundSlot* slot = slotOf(sound);
    if (!slot) return {};
    Audio* backend = device_ ? device_.get() : first_.get();
    const Sound inner = device_ ? slot->device : slot->first;
    if (!inner) return {};
    const std::uint64_t id = nextPlayId_++;
    PlayListener listener = std::move(options.onComplete);
    const bool endless = options.loops < 0;
    options.onComplete = completion(id, backend);
    const Play p = backend->play(inner, std::move(options));
    if (!p) return {};
    plays_[id] = ActivePlay{backend, p, sound, endless, false, std::move(listener)};
    return Play{id};
}

const LateAudio::ActivePlay* LateAudio::find(Play play) const {
    auto it = plays_.find(play.id);
    return it == plays_.end() ? nullptr : &it->second;
}

LateAudio::ActivePlay* LateAudio::find(Play play) {
    auto it = plays_.find(play.id);
    return it == plays_.end() ? nullptr : &it->second;
}

void LateAudio::stop(Play play) {
    // The entry is left in place; it goes when the backend reports the end through completion().
    if (const ActivePlay* p = find(play)) p->backend->stop(p->inner);
}

void LateAudio::pause(Play play) {
    if (ActivePlay* p = find(play)) {
        p->paused = true;
        p->backend->pause(p->inner);
    }
}

void LateAudio::resume(Play play) {
    if (ActivePlay* p = find(play)) {
        p->paused = false;
        p->backend->resume(p->inner);
    }
}

bool LateAudio::isPlaying(Play play) const {
    const ActivePlay* p = find(play);
    return p && p->backend->isPlaying(p->inner);
}

void LateAudio::setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    // Both backends get the volume, as plays with an end may still be running on the first one
    // after the hand-over.
    first_->setVolume(volume_);
    if (device_) device_->setVolume(volume_);
}

bool LateAudio::playMusic(const std::filesystem::path& file) {
    // A refused file leaves musicFile_ as it was, so adopt() would still restart the earlier
    // track.
    if (!current().playMusic(file)) return false;
    musicFile_ = file;
    musicPaused_ = false;
    return true;
}

void LateAudio::stopMusic() {
    current().stopMusic();
    musicFile_.clear();
    musicPaused_ = false;
}

void LateAudio::pauseMusic() {
    current().pauseMusic();
    if (!musicFile_.empty()) musicPaused_ = true;
}

void LateAudio::resumeMusic() {
    current().resumeMusic();
    musicPaused_ = false;
}

}  // namespace platform
