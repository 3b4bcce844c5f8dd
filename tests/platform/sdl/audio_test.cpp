/*
 * Tests three audio backends against the same contract: SDL's mixer, a silent one that only keeps
 * time, and one that starts on a first backend and hands over to a device later. Plays and sounds
 * are handles that test false when empty. Completions are delivered from a frame of the FakeLoop,
 * so a test must run frames before it can see one. SDL mixes in real time and needs polling,
 * whereas the silent backend follows the loop's clock and can be checked to the millisecond.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/lateaudio.h"
#include "platform/nullaudio.h"
#include "platform/runtime.h"
#include "platform/sdl/fakeloop.h"
#include "platform/sdl/sdlaudio.h"

namespace platform::sdl {
namespace {

using testing_sdl::FakeLoop;
using testing_sdl::writeWav;

// The root belongs to this process, so tests running side by side do not share files, but tests
// within one process that pass the same name do.
std::filesystem::path scratchDir(const std::string& name) {
    auto dir = testing_sdl::scratchRoot() / name;
    std::filesystem::create_directories(dir);
    return dir;
}

// Collects completions along with the thread that delivered them. The listener keeps a pointer to
// this object, so it must stay in place and outlive any frame that may still deliver to it.
struct Recorded {
    std::vector<PlayCompletion> events;
    std::vector<std::thread::id> threads;
    PlayListener listener() {
        return [this](const PlayCompletion& c) {
            events.push_back(c);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

class SdlAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = scratchDir("audio");
        wav_ = dir_ / "beep.wav";
        writeWav(wav_, 50);
        // A WAV under an .mp3 name, for checking that music is recognised by content and not by
        // extension. Overwriting is needed because each test's set-up writes to the same folder.
        fakeMp3_ = dir_ / "beep.mp3";
        std::filesystem::copy_file(wav_, fakeMp3_,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string error;
        audio_ = SdlAudio::open(loop_, {}, &error);
        ASSERT_TRUE(audio_) << error;
    }

    // The dummy driver mixes in real time: run frames until `done` or a generous deadline.
    template <class Pred>
    bool pumpUntil(Pred done) {
        // The deadline uses real time, since the loop's own clock jumps 16 ms per frame while the
        // thread sleeps only about 2. The condition is tested first, so no frame runs if it
        // already holds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            loop_.frame();
            SDL_Delay(2);
        }
        return true;
    }

    FakeLoop loop_;
    std::filesystem::path dir_, wav_, fakeMp3_;
    // Declared after loop_, so it is destroyed first, while the loop it was opened on still
    // exists.
    std::unique_ptr<SdlAudio> audio_;
};

TEST_F(SdlAudioTest, EachPlayCompletesOnceOnTheLoopThread) {
    Sound sound = audio_->loadSound(wav_);
    ASSERT_TRUE(sound);
    Recorded once, thrice;
    // The number is the repeats after the first pass: 0 plays once, 2 plays three times, and -1 in
    // later tests goes on until stopped.
    Play a = audio_->play(sound, {0, once.listener()});
    Play b = audio_->play(sound, {2, thrice.listener()});
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(audio_->isPlaying(b));
    ASSERT_TRUE(pumpUntil([&] { return !once.events.empty() && !thrice.events.empty(); }));
    // Extra frames would bring out a second completion if one were still queued.
    for (int i = 0; i < 10; ++i) loop_.frame();
    ASSERT_EQ(once.events.size(), 1u);
    ASSERT_EQ(thrice.events.size(), 1u);
    EXPECT_TRUE(once.events[0].completed);
    EXPECT_EQ(once.events[0].play, a);
    EXPECT_EQ(once.events[0].sound, sound);
    EXPECT_TRUE(thrice.events[0].completed);
    EXPECT_EQ(once.threads[0], std::this_thread::get_id());
    EXPECT_FALSE(audio_->isPlaying(a));
}

TEST_F(SdlAudioTest, StopCompletesFalseOnALaterFrame) {
    Sound sound = audio_->loadSound(wav_);
    Recorded r;
    Play p = audio_->play(sound, {-1, r.listener()});
    audio_->stop(p);
    // stop ends the play at once but leaves its completion to the next frame, so the listener
    // never runs inside the caller's stop.
    EXPECT_TRUE(r.events.empty());
    EXPECT_FALSE(audio_->isPlaying(p));
    loop_.frame();
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_FALSE(r.events[0].completed);
    // Stopping a finished play again must not produce a second completion.
    audio_->stop(p);
    loop_.frame();
    EXPECT_EQ(r.events.size(), 1u);
}

TEST_F(SdlAudioTest, PauseAndResumeToggleIsPlaying) {
    Play p = audio_->play(audio_->loadSound(wav_), {-1, {}});
    EXPECT_TRUE(audio_->isPlaying(p));
    audio_->pause(p);
    EXPECT_FALSE(audio_->isPlaying(p));
    audio_->resume(p);
    EXPECT_TRUE(audio_->isPlaying(p));
}

TEST_F(SdlAudioTest, DisposeStopsItsPlaysAndDeadHandlesDoNothing) {
    Sound sound = audio_->loadSound(wav_);
    Recorded r;
    Play p = audio_->play(sound, {-1, r.listener()});
    audio_->dispose(sound);
    loop_.frame();
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_FALSE(r.events[0].completed);
    EXPECT_FALSE(audio_->play(sound, {}));
    audio_->resume(p);
    EXPECT_FALSE(audio_->isPlaying(p));
    audio_->dispose(sound);
    // The slot is reused by a new sound; the old handle must not reach it.
    Sound fresh = audio_->loadSound(wav_);
    // The slot is the same and yet the handles differ, so a handle carries more than its slot.
    // That is what lets the dispose below miss the new sound.
    EXPECT_EQ(fresh.slot, sound.slot);
    EXPECT_NE(fresh, sound);
    audio_->dispose(sound);
    EXPECT_TRUE(audio_->play(fresh, {}));
}

TEST_F(SdlAudioTest, NoFreeChannelGivesAnEmptyPlayThatNeverCompletes) {
    Sound sound = audio_->loadSound(wav_);
    std::vector<Play> plays;
    // Endless plays keep every channel taken, so none can free itself before the extra play is
    // tried.
    for (int i = 0; i < SdlAudio::kChannels; ++i) plays.push_back(audio_->play(sound, {-1, {}}));
    for (Play p : plays) ASSERT_TRUE(p);
    Recorded r;
    // The empty handle is the only sign of the refusal. The listener is not called, so a caller
    // waiting for a completion must check the handle.
    EXPECT_FALSE(audio_->play(sound, {0, r.listener()}));
    for (int i = 0; i < 5; ++i) loop_.frame();
    EXPECT_TRUE(r.events.empty());
}

TEST_F(SdlAudioTest, StaleHandleOfAReusedChannelLeavesTheNewPlay) {
    Sound sound = audio_->loadSound(wav_);
    Play old = audio_->play(sound, {-1, {}});
    audio_->stop(old);
    loop_.frame();
    Recorded r;
    Play current = audio_->play(sound, {-1, r.listener()});
    // old has ended, so stopping or pausing it must not touch the play started after it.
    audio_->stop(old);
    audio_->pause(old);
    loop_.frame();
    EXPECT_TRUE(audio_->isPlaying(current));
    EXPECT_TRUE(r.events.empty());
}

TEST_F(SdlAudioTest, UnloadableSoundGivesEmptyHandles) {
    EXPECT_FALSE(audio_->loadSound(dir_ / "missing.wav"));
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(dir_ / "junk.wav") << "not a sound at all";
    Sound junk = audio_->loadSound(dir_ / "junk.wav");
    EXPECT_FALSE(junk);
    EXPECT_FALSE(audio_->play(junk, {}));
}

TEST_F(SdlAudioTest, MusicFoundByContentAndReplaced) {
    ASSERT_TRUE(audio_->playMusic(fakeMp3_));
    EXPECT_TRUE(audio_->isMusicPlaying());
    audio_->pauseMusic();
    EXPECT_FALSE(audio_->isMusicPlaying());
    audio_->resumeMusic();
    EXPECT_TRUE(audio_->isMusicPlaying());
    ASSERT_TRUE(audio_->playMusic(wav_));
    EXPECT_TRUE(audio_->isMusicPlaying());
    audio_->stopMusic();
    EXPECT_FALSE(audio_->isMusicPlaying());
    EXPECT_FALSE(audio_->playMusic(dir_ / "missing.mp3"));
}

TEST_F(SdlAudioTest, MasterVolumeIsClamped) {
    audio_->setVolume(0.25);
    EXPECT_DOUBLE_EQ(audio_->volume(), 0.25);
    audio_->setVolume(3);
    EXPECT_DOUBLE_EQ(audio_->volume(), 1.0);
}

TEST(OpenAudio, ADeviceThatCannotOpenGivesNullAudioAndOneWarning) {
    FakeLoop loop;
    std::vector<std::string> warnings;
    // Failure to open is not an error for the caller: it gets a usable object that reports itself
    // as not audible, and the reason goes to the warning callback.
    auto audio = openAudio(true, "no-such-driver", loop, loop, {},
                           [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->audible());
    EXPECT_EQ(warnings.size(), 1u);
}

TEST(NullAudioTest, PlaysLastTheirLengthTimesTheirPasses) {
    FakeLoop loop;
    auto dir = scratchDir("nullaudio");
    writeWav(dir / "tone.wav", 100);
    EXPECT_EQ(wavDurationMs(dir / "tone.wav"), 100);
    NullAudio audio(loop, loop);
    Recorded r;
    audio.play(audio.loadSound(dir / "tone.wav"), {2, r.listener()});
    // Three passes of 100 ms end at 300. In steps of 16 this loop stops at 288 with nothing
    // delivered, and the next frame, at 304, brings the completion.
    while (loop.mstime() < 300 - 16) {
        loop.frame();
        ASSERT_TRUE(r.events.empty()) << "at " << loop.mstime();
    }
    // The first frame at or after 300 ms delivers it.
    while (r.events.empty()) loop.frame();
    EXPECT_GE(loop.mstime(), 300);
    EXPECT_LT(loop.mstime(), 316);
    EXPECT_TRUE(r.events[0].completed);
}

TEST(NullAudioTest, PathsUnderTheRuntimesFolders) {
    Runtime rt;
    auto dir = scratchDir("nullaudio-base");
    rt.setBaseDirectory(BaseDir::Documents, dir);
    writeWav(dir / "hit.wav", 20);
    NullAudio audio(rt.clock(), rt);
    EXPECT_TRUE(audio.loadSound("hit.wav", BaseDir::Documents));
    EXPECT_FALSE(audio.loadSound("../hit.wav", BaseDir::Caches));
    EXPECT_TRUE(audio.playMusic("hit.wav", BaseDir::Documents));
}

TEST(NullAudioTest, PauseKeepsTheRemainderAndTheLimitHolds) {
    FakeLoop loop;
    auto dir = scratchDir("nullaudio");
    std::ofstream(dir / "blob.mp3") << "not a wav header";
    NullAudio audio(loop, loop);
    Sound s = audio.loadSound(dir / "blob.mp3");
    ASSERT_TRUE(s);
    // The file has no WAV header to take a length from, so the test sets one.
    audio.setLength(s, 100);
    audio.setChannelLimit(1);
    Recorded r;
    Play p = audio.play(s, {0, r.listener()});
    EXPECT_FALSE(audio.play(s, {}));
    // 50 of the 100 ms pass before the pause, and the 1000 ms while paused do not count. After
    // resuming, 40 ms leaves 10 to go, and the last frame of 10 completes it.
    loop.frame(50);
    audio.pause(p);
    loop.frame(1000);
    EXPECT_TRUE(r.events.empty());
    audio.resume(p);
    loop.frame(40);
    EXPECT_TRUE(r.events.empty());
    loop.frame(10);
    ASSERT_EQ(r.events.size(), 1u);
    // The finished play has given back the only channel, so a new one is accepted.
    EXPECT_TRUE(audio.play(s, {}));
}

TEST(NullAudioTest, AThrowingListenerGoesToTheSinkAndOthersStillRun) {
    FakeLoop loop;
    auto dir = scratchDir("nullaudio");
    writeWav(dir / "short.wav", 10);
    int errors = 0;
    NullAudio audio(loop, loop, [&](std::exception_ptr) { ++errors; });
    Sound s = audio.loadSound(dir / "short.wav");
    Recorded r;
    audio.play(s, {0, [](const PlayCompletion&) { throw std::runtime_error("listener"); }});
    audio.play(s, {0, r.listener()});
    // Both 10 ms plays fall due in this one frame, so the second listener is at risk from the
    // first one's exception.
    loop.frame(20);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(r.events.size(), 1u);
}

// The device a late audio hands over to: silent audio here too, so each side can be watched.
struct LateAudioRig {
    FakeLoop loop;
    std::filesystem::path tone;
    NullAudio* first = nullptr;
    NullAudio* device = nullptr;
    std::unique_ptr<LateAudio> audio;
    LateAudioRig() {
        tone = scratchDir("lateaudio") / "tone.wav";
        writeWav(tone, 100);
        auto owned = std::make_unique<NullAudio>(loop, loop);
        first = owned.get();
        audio = std::make_unique<LateAudio>(std::move(owned));
    }
    void adopt() {
        auto owned = std::make_unique<NullAudio>(loop, loop);
        device = owned.get();
        audio->adopt(std::move(owned));
    }
    // Gives up quietly after 100 frames, 1600 ms of loop time, so callers must check the result
    // themselves.
    void runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) loop.frame();
    }
};

TEST(LateAudioTest, TheHandOverMovesSoundsAndMusicAndLeavesStartedPlaysWhereTheyBegan) {
    LateAudioRig rig;
    LateAudio& audio = *rig.audio;
    // A null device is ignored and does not use up the hand-over, which still succeeds below.
    audio.adopt(nullptr);
    EXPECT_FALSE(audio.adopted());
    const Sound s = audio.loadSound(rig.tone);
    ASSERT_TRUE(s);
    Recorded r;
    const Play before = audio.play(s, {0, r.listener()});
    ASSERT_TRUE(before);
    ASSERT_TRUE(audio.playMusic(rig.tone));
    audio.pauseMusic();
    audio.setVolume(0.25);

    rig.adopt();
    EXPECT_TRUE(audio.adopted());
    EXPECT_EQ(rig.device->musicFile(), rig.tone);
    EXPECT_TRUE(rig.device->musicPaused());
    EXPECT_TRUE(rig.first->musicFile().empty()) << "the music plays on one side only";
    EXPECT_DOUBLE_EQ(rig.device->volume(), 0.25);

    // The same Sound handle works on both sides: the earlier play finishes on the first backend
    // while this one starts on the device.
    const Play after = audio.play(s, {0, r.listener()});
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(rig.first->activePlays(), 1);
    EXPECT_EQ(rig.device->activePlays(), 1);
    EXPECT_TRUE(audio.isPlaying(before));

    audio.stop(before);
    rig.runUntil([&] { return r.events.size() == 2; });
    ASSERT_EQ(r.events.size(), 2u);
    // The completions carry the handles LateAudio gave out, whichever backend ran the play. The
    // stopped one comes first because the other still has its 100 ms to run.
    EXPECT_EQ(r.events[0].play, before);
    EXPECT_EQ(r.events[0].sound, s);
    EXPECT_FALSE(r.events[0].completed);
    EXPECT_EQ(r.events[1].play, after);
    EXPECT_TRUE(r.events[1].completed);
    EXPECT_FALSE(audio.isPlaying(after));

    const Sound later = audio.loadStream(rig.tone);
    audio.play(later, {});
    EXPECT_EQ(rig.device->activePlays(), 1) << "sounds loaded after the hand-over play there";
    EXPECT_EQ(rig.first->activePlays(), 0);
}

TEST(LateAudioTest, EndlessPlaysMoveToTheDeviceAndDisposeEndsEveryPlay) {
    LateAudioRig rig;
    LateAudio& audio = *rig.audio;
    const Sound s = audio.loadSound(rig.tone);
    Recorded r;
    const Play onFirst = audio.play(s, {-1, r.listener()});
    // Paused before the hand-over, so the test can see that the pause moves along with the play.
    audio.pause(onFirst);
    rig.adopt();
    EXPECT_EQ(rig.first->activePlays(), 0);
    EXPECT_EQ(rig.device->activePlays(), 1) << "an endless play goes on where it is heard";
    for (int i = 0; i < 10; ++i) rig.loop.frame();
    EXPECT_TRUE(r.events.empty()) << "the silent side's stop is not the play's end";
    EXPECT_FALSE(audio.isPlaying(onFirst)) << "still paused";
    audio.resume(onFirst);
    EXPECT_TRUE(audio.isPlaying(onFirst));

    const Play onDevice = audio.play(s, {-1, r.listener()});
    // Calls adopt on the audio directly, because the rig's own adopt would point device at the
    // refused backend.
    audio.adopt(std::make_unique<NullAudio>(rig.loop, rig.loop));
    EXPECT_EQ(rig.device->activePlays(), 2) << "only the first hand-over counts";

    audio.dispose(s);
    rig.runUntil([&] { return r.events.size() == 2; });
    ASSERT_EQ(r.events.size(), 2u);
    // Both plays end through the dispose, the one that moved and the one begun on the device, and
    // neither counts as completed.
    for (const PlayCompletion& c : r.events) EXPECT_FALSE(c.completed);
    EXPECT_FALSE(audio.isPlaying(onFirst));
    EXPECT_FALSE(audio.isPlaying(onDevice));
    EXPECT_FALSE(audio.play(s, {}));
    audio.stop(onDevice);
    audio.dispose(s);
    EXPECT_EQ(rig.first->activePlays() + rig.device->activePlays(), 0);
}

}  // namespace
}  // namespace platform::sdl
