/*
 * Plays sounds on mixer channels and music on the mixer's separate music stream. A play takes a
 * channel and an entry in plays_, and both are held until the end of the sound has travelled from
 * channelFinished through finished_ to deliverCompletions on the frame loop. Stopping takes the
 * same path, so listeners run from the frame hook and not from the audio thread. The mixer runs
 * its hook with its own lock held, so neither mutex here may be held while calling the mixer, or
 * the two threads could deadlock.
 */
#include "platform/sdl/sdlaudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/nullaudio.h"

namespace platform::sdl {

namespace {

// Mix_ChannelFinished takes no user data; the one open device is reached through this.
std::mutex gInstanceMutex;
// Guarded by gInstanceMutex. channelFinished holds that mutex for its whole run, so the destructor
// cannot get past clearing this pointer while a hook is still using the object.
SdlAudio* gInstance = nullptr;

// Maps 0..1 to the mixer's 0..128, rounding to nearest: 0.3 gives 38, and 1.5 is clamped to 128.
int mixVolume(double v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 128));
}

}  // namespace

SdlAudio::SdlAudio(FrameHooks& hooks, AudioErrorSink onError)
    : hooks_(hooks), onError_(std::move(onError)) {}

std::unique_ptr<SdlAudio> SdlAudio::open(FrameHooks& hooks, AudioErrorSink onError,
                                         std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<SdlAudio> {
        if (error) *error = why;
        return nullptr;
    };
    {
        std::lock_guard lock(gInstanceMutex);
        if (gInstance) return fail("an audio device is already open");
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        // Copied before the shutdown calls, which may replace the mixer's error text.
        std::string why = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(why);
    }
    Mix_AllocateChannels(kChannels);
    std::unique_ptr<SdlAudio> audio(new SdlAudio(hooks, std::move(onError)));
    {
        std::lock_guard lock(gInstanceMutex);
        gInstance = audio.get();
    }
    Mix_ChannelFinished(&SdlAudio::channelFinished);
    audio->hook_ =
        hooks.addFrameHook(FramePhase::Audio, [a = audio.get()] { a->deliverCompletions(); });
    return audio;
}

SdlAudio::~SdlAudio() {
    // The order matters. The frame hook goes first so that no drain starts during teardown, then
    // the instance pointer, so the halts below queue nothing. Plays still active at this point end
    // without a call to their listeners. Chunks and music are freed while the mixer is still open.
    hooks_.removeFrameHook(hook_);
    {
        std::lock_guard lock(gInstanceMutex);
        gInstance = nullptr;
    }
    Mix_ChannelFinished(nullptr);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    for (auto& slot : slots_) {
        if (slot.chunk) Mix_FreeChunk(slot.chunk);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::channelFinished(int channel) {
    std::lock_guard lock(gInstanceMutex);
    SdlAudio* self = gInstance;
    if (!self || channel < 0 || channel >= kChannels) return;
    std::lock_guard queueLock(self->finishedMutex_);
    self->finished_.push_back({channel, self->channelPlay_[channel].load()});
}

Sound SdlAudio::load(const std::filesystem::path& file) {
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    if (!rw) return {};
    // The final 1 hands rw to the mixer, which closes it on failure too.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) return {};
    // Slots of disposed sounds are reused, and the raised generation tells old handles from new.
    // If slot 0 was loaded as generation 1 and disposed, the next load there is generation 2, and
    // chunkOf rejects the old handle.
    auto free = std::find_if(slots_.begin(), slots_.end(), [](auto& s) { return !s.chunk; });
    if (free == slots_.end()) free = slots_.insert(slots_.end(), SoundSlot{});
    free->chunk = chunk;
    ++free->generation;
    return Sound{static_cast<std::uint32_t>(free - slots_.begin()), free->generation};
}

Sound SdlAudio::loadSound(const std::filesystem::path& file) {
    return load(file);
}
Sound SdlAudio::loadStream(const std::filesystem::path& file) {
    return load(file);
}

// Gives null for an empty handle, a slot out of range, an older generation or a disposed sound, so
// callers need only this one check.
Mix_Chunk* SdlAudio::chunkOf(Sound sound) const {
    if (!sound || sound.slot >= slots_.size()) return nullptr;
    const SoundSlot& slot = slots_[sound.slot];
    return slot.generation == sound.generation ? slot.chunk : nullptr;
}

// A stopped play stays in plays_ until its completion is drained, but is hidden here, so further
// stop, pause and resume calls on it do nothing.
SdlAudio::ActivePlay* SdlAudio::find(Play play) {
    auto it = plays_.find(play.id);
    return it == plays_.end() || it->second.stopped ? nullptr : &it->second;
}

const SdlAudio::ActivePlay* SdlAudio::find(Play play) const {
    auto it = plays_.find(play.id);
    return it == plays_.end() || it->second.stopped ? nullptr : &it->second;
}

void SdlAudio::dispose(Sound sound) {
    Mix_Chunk* chunk = chunkOf(sound);
    if (!chunk) return;
    for (auto& [id, p] : plays_) {
        if (p.sound == sound && !p.stopped) {
            p.stopped = true;
            // This runs channelFinished at once, which only adds to finished_; plays_ is not
            // changed under the loop. The chunk may be freed only after its channels are halted.
            Mix_HaltChannel(p.channel);
        }
    }
    Mix_FreeChunk(chunk);
    slots_[sound.slot].chunk = nullptr;
}

Play SdlAudio::play(Sound sound, PlayOptions options) {
    Mix_Chunk* chunk = chunkOf(sound);
    if (!chunk) return {};
    // Goes by channelBusy_ and not by Mix_Playing: a channel whose sound has ended stays taken
    // until its completion is drained. With all channels taken the new play is refused; no running
    // sound is cut off.
    auto freeChannel = std::find(channelBusy_.begin(), channelBusy_.end(), false);
    if (freeChannel == channelBusy_.end()) return {};
    const int channel = static_cast<int>(freeChannel - channelBusy_.begin());
    const std::uint64_t id = nextPlayId_++;
    // Must come before the start, since a very short sound can finish on the audio thread before
    // Mix_PlayChannel returns.
    channelPlay_[channel].store(id);
    if (Mix_PlayChannel(channel, chunk, options.loops < 0 ? -1 : options.loops) < 0) {
        channelPlay_[channel].store(0);
        return {};
    }
    channelBusy_[channel] = true;
    // Adding the entry after the start is soon enough, because a finish waits in finished_ until
    // the frame loop drains it. This relies on play and the drain running on the same thread.
    plays_.emplace(id, ActivePlay{sound, channel, false, false, std::move(options.onComplete)});
    return Play{id};
}

void SdlAudio::stop(Play play) {
    ActivePlay* p = find(play);
    if (!p) return;
    // Set before the halt and read by deliverCompletions, which then reports the play as not
    // having run to its end.
    p->stopped = true;
    Mix_HaltChannel(p->channel);
}

void SdlAudio::pause(Play play) {
    ActivePlay* p = find(play);
    if (!p || p->paused) return;
    p->paused = true;
    Mix_Pause(p->channel);
}

void SdlAudio::resume(Play play) {
    ActivePlay* p = find(play);
    if (!p || !p->paused) return;
    p->paused = false;
    Mix_Resume(p->channel);
}

bool SdlAudio::isPlaying(Play play) const {
    const ActivePlay* p = find(play);
    // Mix_Playing also counts paused channels, hence the separate flag. The answer turns false
    // when the mixer finishes, which can be before the listener is told.
    return p && !p->paused && Mix_Playing(p->channel);
}

void SdlAudio::setVolume(double volume) {
    volume_ = std::clamp(volume, 0.0, 1.0);
    Mix_MasterVolume(mixVolume(volume_));
    Mix_VolumeMusic(mixVolume(volume_));
}

bool SdlAudio::playMusic(const std::filesystem::path& file) {
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    if (!rw) return false;
    // By content: Mix_LoadMUS trusts the extension and refuses WAV data named ".mp3".
    Mix_Music* music = Mix_LoadMUSType_RW(rw, MUS_NONE, 1);
    if (!music) return false;
    // The old music ends only once the new file has loaded, so a failed load leaves it playing.
    stopMusic();
    music_ = music;
    Mix_VolumeMusic(mixVolume(volume_));
    if (Mix_PlayMusic(music_, -1) != 0) {
        stopMusic();
        return false;
    }
    return true;
}

void SdlAudio::stopMusic() {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
}

void SdlAudio::pauseMusic() {
    if (music_) Mix_PauseMusic();
}

void SdlAudio::resumeMusic() {
    if (music_) Mix_ResumeMusic();
}

bool SdlAudio::isMusicPlaying() const {
    return music_ && Mix_PlayingMusic() && !Mix_PausedMusic();
}

void SdlAudio::deliverCompletions() {
    std::vector<Finished> batch;
    {
        // Holds the lock just for the swap, so the audio thread is not kept waiting while
        // listeners run.
        std::lock_guard lock(finishedMutex_);
        batch.swap(finished_);
    }
    struct Ready {
        PlayCompletion completion;
        PlayListener onComplete;
    };
    std::vector<Ready> ready;
    for (const Finished& f : batch) {
        auto it = plays_.find(f.play);
        if (it == plays_.end()) continue;
        // Channels are freed and entries erased for the whole batch before any listener runs, so a
        // listener may start a new sound on a channel just released, or change plays_, without
        // upsetting this loop.
        channelBusy_[f.channel] = false;
        ready.push_back({PlayCompletion{Play{f.play}, it->second.sound, !it->second.stopped},
                         std::move(it->second.onComplete)});
        plays_.erase(it);
    }
    for (auto& r : ready) {
        if (!r.onComplete) continue;
        try {
            r.onComplete(r.completion);
        } catch (...) {
            // With an error sink, one throwing listener does not keep the others from being
            // called; without one the exception goes on to the caller.
            if (!onError_) throw;
            onError_(std::current_exception());
        }
    }
}

std::unique_ptr<Audio> openAudio(bool enabled, const std::string& driver, const Clock& clock,
                                 FrameHooks& hooks, AudioErrorSink onError,
                                 const std::function<void(const std::string&)>& warn) {
    if (enabled) {
        if (!driver.empty())
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
        std::string error;
        // onError is passed as a copy because NullAudio needs it if the device does not open.
        auto audio = SdlAudio::open(hooks, onError, &error);
        if (!driver.empty()) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (audio) return audio;
        if (warn) warn("sound is off: the audio device did not open (" + error + ")");
    }
    return std::make_unique<NullAudio>(clock, hooks, std::move(onError));
}

}  // namespace platform::sdl
