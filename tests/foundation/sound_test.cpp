/*
 * Checks how the sound player limits, counts and caches plays, and how single sound objects report
 * their end. Everything runs on an audio object that makes no noise and on the harness clock, so a
 * play ends only when a test advances time. The player, the audio and the effect and music
 * switches are shared by the process, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/sceneglobals.h"
#include "foundation/soundmanager.h"
#include "foundation/soundobject.h"
#include "lobby/scenemanager.h"
#include "platform/nullaudio.h"
#include "platform/runtime.h"
#include "platform/testing/harness.h"

namespace {

using foundation::makeSound;
using foundation::SoundManager;

struct SoundFixture : ::testing::Test {
    platform::testing::Harness h;
    std::shared_ptr<platform::NullAudio> audio;

    void SetUp() override {
        audio = std::make_shared<platform::NullAudio>(h.rt().clock(), h.rt());
        foundation::setAudio(audio);
        foundation::resetSound();
        auto& g = foundation::sceneGlobals();
        g.SOUND_EFFECT = true;
        g.SOUND_BGM = true;
    }
    void TearDown() override {
        foundation::resetSound();
        foundation::setAudio(nullptr);
        foundation::sceneGlobals().SOUND_EFFECT = true;
        foundation::sceneGlobals().SOUND_BGM = true;
    }
    SoundManager& sound() { return makeSound(); }
    // Entries are filed under the full resource path. at() throws for a file that has not been
    // played, which fails the test.
    const SoundManager::Entry& entry(const std::string& path) { return sound().cache().at(path); }
    // Makes every play of `path` last `ms`.
    void lengthen(const std::string& path, std::int64_t ms) {
        // The length is set on the sound held by the cache entry, so the file must have been
        // played once before.
        audio->setLength(entry(path).object->sound(), ms);
    }
};

constexpr const char* kButton = "resource/sound/ui_button.wav";

TEST_F(SoundFixture, ShortNameAndPathShareOneObject) {
    sound().play("ui_button.wav");
    // The 60 ms click ends here, so the one active play counted below is the second.
    h.advance(100);
    sound().play(kButton);
    EXPECT_EQ(sound().cache().size(), 1u);
    EXPECT_EQ(audio->activePlays(), 1);
    EXPECT_EQ(&makeSound(), foundation::Sound());
}

// Eleven starts 34 ms apart take about 374 ms, well inside the 1000 ms each play lasts, so none
// has ended when the eleventh is refused.
TEST_F(SoundFixture, AtMostTenPlaysOfOneFile) {
    sound().play(kButton);
    h.advance(100);  // the 60 ms click is over
    lengthen(kButton, 1000);
    const std::int64_t first = h.now();
    for (int i = 0; i < 11; ++i) {
        sound().play(kButton);
        h.advance(34);  // two frames: at least 20 ms on the frame clock
    }
    EXPECT_EQ(audio->activePlays(), 10);
    EXPECT_EQ(entry(kButton).count, 10);
    // This reaches about 1010 ms after the first start. The second play began at 34 ms and ends at
    // 1034 ms, so exactly one place is free.
    h.advance(first + 1000 - h.now() + 10);  // the first of the ten has ended
    EXPECT_EQ(entry(kButton).count, 9);
    sound().play(kButton);
    EXPECT_EQ(entry(kButton).count, 10);
    EXPECT_EQ(audio->activePlays(), 10);
}

// The gap is measured from the last start that was accepted. Starts are tried at 0, 0, 17 and 34
// ms; if the refused try at 17 ms counted, the one at 34 ms would be only 17 ms later and refused
// too.
TEST_F(SoundFixture, StartsOfOneFileAtLeastTwentyMsApart) {
    sound().play(kButton);
    sound().play(kButton);  // same moment
    h.step();               // 17 ms later
    sound().play(kButton);
    EXPECT_EQ(audio->activePlays(), 1);
    h.step();
    sound().play(kButton);
    EXPECT_EQ(audio->activePlays(), 2);
    sound().play("varoz_dead.wav");  // other files are never held up
    EXPECT_EQ(audio->activePlays(), 3);
}

TEST_F(SoundFixture, EffectsOffCountsNothing) {
    foundation::sceneGlobals().SOUND_EFFECT = false;
    for (int i = 0; i < 5; ++i) {
        sound().play(kButton);
        // Longer than the 20 ms gap, so only the switch can be what keeps these plays silent.
        h.advance(50);
    }
    EXPECT_EQ(audio->activePlays(), 0);
    EXPECT_TRUE(sound().cache().empty());
    foundation::sceneGlobals().SOUND_EFFECT = true;
    foundation::sceneGlobals().SOUND_BGM = false;  // music off does not silence effects
    sound().play(kButton);
    EXPECT_EQ(audio->activePlays(), 1);
}

// Ten refusals match the limit of ten plays for one file. Had they been counted, the play after
// the channels return would be refused as well.
TEST_F(SoundFixture, RefusedPlaysAreNotCounted) {
    audio->setChannelLimit(0);
    for (int i = 0; i < 10; ++i) {
        sound().play(kButton);
        h.advance(30);
    }
    EXPECT_EQ(entry(kButton).count, 0);
    audio->setChannelLimit(32);
    sound().play(kButton);
    EXPECT_EQ(audio->activePlays(), 1);
}

TEST_F(SoundFixture, MissingOrUnsafeFilesAreSilent) {
    for (const char* name : {"no_such.wav", "resource/sound/../../etc/passwd", "/etc/passwd",
                             "resource//sound/ui_button.wav", "resource\\sound\\x.wav"}) {
        sound().play(name);
        h.advance(30);
        // The second play meets whatever the first one left in the cache, so a remembered failure
        // is covered too.
        sound().play(name);
    }
    EXPECT_EQ(audio->activePlays(), 0);
    // A failed file may have an entry, as long as it holds no count.
    for (const auto& [path, e] : sound().cache()) EXPECT_EQ(e.count, 0) << path;
}

// The file in the documents folder has the same name but other, longer content, so a play still
// running after a second shows which copy was used.
TEST_F(SoundFixture, DownloadedCopyWins) {
    auto docs = h.rt().baseDirectory(platform::BaseDir::Documents) / "resource" / "sound";
    std::filesystem::create_directories(docs);
    auto shipped = h.rt().resolve("resource/sound/rankup.wav", platform::BaseDir::Resource);
    std::filesystem::copy_file(shipped, docs / "ui_button.wav");
    sound().play(kButton);
    h.advance(1000);  // the shipped click lasts 60 ms, the copy 8 s
    EXPECT_EQ(audio->activePlays(), 1);
}

// A Long sound follows SOUND_BGM alone: it is refused with music off and plays with effects off.
// The refused play calls no listener, so one end is recorded. After remove() the object can't be
// played again.
TEST_F(SoundFixture, SoundObjectsKeepTheirKindAndReportTheEnd) {
    std::vector<std::string> ended;
    foundation::SoundParams p;
    p.fileName = kButton;
    p.type = foundation::SoundType::Long;
    p.listener = [&](const foundation::SoundCompletion& c) { ended.push_back(c.fileName); };
    auto music = foundation::SoundObject::create(p);
    foundation::sceneGlobals().SOUND_BGM = false;
    EXPECT_FALSE(music->play());
    EXPECT_FALSE(music->isPlaying());
    foundation::sceneGlobals().SOUND_BGM = true;
    foundation::sceneGlobals().SOUND_EFFECT = false;
    EXPECT_TRUE(music->play());
    EXPECT_EQ(music->isPlaying(), true);
    h.advance(200);
    EXPECT_EQ(ended, std::vector<std::string>{kButton});
    EXPECT_EQ(music->isPlaying(), false);
    music->remove();
    EXPECT_FALSE(music->play());
}

}  // namespace

namespace {

// The fixture's reset leaves no player, so the first create() makes one. The second must keep that
// object, along with its cache.
TEST_F(SoundFixture, SceneManagerMakesThePlayerOnlyWhenNoneExists) {
    EXPECT_EQ(foundation::Sound(), nullptr);
    lobby::scenemanager::create();
    auto* first = foundation::Sound();
    ASSERT_NE(first, nullptr);
    first->play(kButton);
    lobby::scenemanager::create();
    EXPECT_EQ(foundation::Sound(), first);
    EXPECT_EQ(first->cache().size(), 1u);
}

}  // namespace
