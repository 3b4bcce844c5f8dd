/*
 * Keeps the books of an audio device without making sound. A play is an entry in plays_ with the
 * game time it has left; onFrame() finds those that have run out. Whatever ends a play, be it
 * time, stop() or dispose(), goes through finish(), which moves its listener to pending_, and
 * onFrame() alone calls listeners. The frame hook must therefore keep running for completions to
 * arrive.
 */
#include "platform/nullaudio.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

namespace platform {

NullAudio::NullAudio(const Clock& clock, FrameHooks& hooks, AudioErrorSink onError)
    : clock_(clock), hooks_(hooks), onError_(std::move(onError)) {
    hook_ = hooks_.addFrameHook(FramePhase::Audio, [this] { onFrame(); });
}

NullAudio::~NullAudio() {
    // The hook captures this, so it must not outlive the object.
    hooks_.removeFrameHook(hook_);
}

namespace {

// WAV, MP3 (a tag or a frame header), Ogg or FLAC, told by their first bytes.
bool looksLikeMusic(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    unsigned char head[12] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = in.gcount();
    auto starts = [&](const char* magic, std::size_t at = 0) {
        const std::size_t n = std::strlen(magic);
        return static_cast<std::size_t>(got) >= at + n && std::memcmp(head + at, magic, n) == 0;
    };
    if (starts("RIFF") && starts("WAVE", 8)) return true;
    if (starts("ID3") || starts("OggS") || starts("fLaC")) return true;
    // An MP3 frame starts with eleven set bits: FF FB passes, as FB & E0 is E0, while FF 1B fails,
    // as 1B & E0 is 0.
    return got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
}

}  // namespace

Sound NullAudio::load(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    const std::int64_t length = wavDurationMs(file);
    auto free = std::find_if(slots_.begin(), slots_.end(), [](auto& s) { return !s.live; });
    if (free == slots_.end()) free = slots_.insert(slots_.end(), SoundSlot{});
    free->live = true;
    ++free->generation;
    // A negative length becomes 0. A play of such a sound, unless endless, is due at the next
    // onFrame(), while setLength() can give the sound a longer one beforehand.
    free->lengthMs = std::max<std::int64_t>(length, 0);
    return Sound{static_cast<std::uint32_t>(free - slots_.begin()), free->generation};
}

Sound NullAudio::loadSound(const std::filesystem::path& file) {
    return load(file);
}
Sound NullAudio::loadStream(const std::filesystem::path& file) {
    return load(file);
}

const NullAudio::SoundSlot* NullAudio::slotOf(Sound sound) const {
    if (!sound || sound.slot >= slots_.size()) return nullptr;
    const SoundSlot& slot = slots_[sound.slot];
    return slot.live && slot.generation == sound.generation ? &slot : nullptr;
}

void NullAudio::setLength(Sound sound, std::int64_t ms) {
    if (slotOf(sound)) slots_[sound.slot].lengthMs = std::max<std::int64_t>(ms, 0);
}

void NullAudio::dispose(Sound sound) {
    if (!slotOf(sound)) return;
    // Ids are gathered first because finish() erases from plays_, which would break the loop over
    // it.
    std::vector<std::uint64_t> ids;
    for (auto& [id, p] : plays_) {
        if (p.sound == sound) ids.push_back(id);
    }
    for (auto id : ids) finish(id, false);
    slots_[sound.slot].live = false;
}

Play NullAudio::play(Sound sound, PlayOptions options) {
    const SoundSlot* slot = slotOf(sound);
    if (!slot || activePlays() >= channelLimit_) return {};
    ActivePlay p;
    p.sound = sound;
    // A sound of 400 ms with loops = 2 runs three passes, so 1200 ms. Negative loops store -1,
    // which onFrame() never counts as due.
    p.remainingMs = options.loops < 0 ? -1 : slot->lengthMs * (options.loops + 1);
    p.resumedAt = clock_.mstime();
    p.onComplete = std::move(options.onComplete);
    const std::uint64_t id = nextPlayId_++;
    plays_.emplace(id, std::move(p));
    return Play{id};
}

// Does nothing for an unknown id, so stopping a play twice queues only one completion.
void NullAudio::finish(std::uint64_t id, bool completed) {
    auto it = plays_.find(id);
    if (it == plays_.end()) return;
    pending_.push_back(
        {PlayCompletion{Play{id}, it->second.sound, completed}, std::move(it->second.onComplete)});
    plays_.erase(it);
}

void NullAudio::stop(Play play) {
    finish(play.id, false);
}

void NullAudio::pause(Play play) {
    auto it = plays_.find(play.id);
    // A second pause must not get through: it would subtract the time since resumedAt again.
    if (it == plays_.end() || it->second.paused) return;
    ActivePlay& p = it->second;
    if (p.remainingMs >= 0) {
        // With 1200 ms left at 5000, a pause at 5300 keeps 900; resumed at 9000, the play is due
        // at 9900.
        p.remainingMs = std::max<std::int64_t>(0, p.remainingMs - (clock_.mstime() - p.resumedAt));
    }
    p.paused = true;
}

void NullAudio::resume(Play play) {
    auto it = plays_.find(play.id);
    // Resuming a running play would move resumedAt forward without lowering remainingMs, and so
    // lengthen the play.
    if (it == plays_.end() || !it->second.paused) return;
    it->second.paused = false;
    it->second.resumedAt = clock_.mstime();
}

bool NullAudio::isPlaying(Play play) const {
    auto it = plays_.find(play.id);
    return it != plays_.end() && !it->second.paused;
}

void NullAudio::setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
}

bool NullAudio::playMusic(const std::filesystem::path& file) {
    // As a real device: the data must be music (by content), and a file that is not keeps
    // the track before it.
    if (!looksLikeMusic(file)) return false;
    musicLoaded_ = true;
    musicPaused_ = false;
    musicFile_ = file;
    return true;
}

void NullAudio::stopMusic() {
    musicLoaded_ = false;
    musicPaused_ = false;
    musicFile_.clear();
}
void NullAudio::pauseMusic() {
    musicPaused_ = true;
}
void NullAudio::resumeMusic() {
    musicPaused_ = false;
}

void NullAudio::onFrame() {
    const std::int64_t now = clock_.mstime();
    std::vector<std::uint64_t> due;
    for (auto& [id, p] : plays_) {
        if (!p.paused && p.remainingMs >= 0 && now - p.resumedAt >= p.remainingMs) {
            due.push_back(id);
        }
    }
    // due follows the map's order, so plays that end in the same frame are reported in the order
    // they were started.
    for (auto id : due) finish(id, true);
    // Listeners may play, stop or dispose: they see a settled state and what they cause
    // is delivered on a later frame.
    std::vector<Pending> batch;
    batch.swap(pending_);
    for (auto& item : batch) {
        if (!item.onComplete) continue;
        try {
            item.onComplete(item.completion);
        } catch (...) {
            // With an error sink, one throwing listener does not keep the rest of the batch from
            // running; without one the exception leaves the frame hook.
            if (!onError_) throw;
            onError_(std::current_exception());
        }
    }
}

}  // namespace platform
