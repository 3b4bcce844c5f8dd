#pragma once
// The entry-road screens against the local game server: the client's fixture with the version
// check's addresses, the desktop's social provider (or a scripted one), silent audio, a
// fresh install's flags and a look into the server's accounts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entryroad_fixture.h"
#include "foundation/addedfacebook.h"
#include "foundation/config.h"
#include "foundation/gamedata.h"
#include "foundation/soundmanager.h"
#include "foundation/soundobject.h"
#include "network/network_fixture.h"
#include "platform/localsocial.h"
#include "platform/nullaudio.h"
#include "platform/scriptedsocial.h"
#include "server/store.h"

namespace entrytest {

namespace network = foundation::network;

class EntryServerTest : public ntest::NetworkTest {
  public:
    platform::ScriptedSocial scripted{docs.harness.rt()};
    std::unique_ptr<platform::LocalSocial> local;
    std::shared_ptr<platform::NullAudio> audio;
    std::vector<Report> reports;

    void SetUp() override {
        NetworkTest::SetUp();
        auto& c = foundation::config();
        c.DOMAIN = base() + "/";
        c.DOMAIN_API = base() + "/";
        c.DOMAIN_VERSION = base() + "/version";
        namespace gamedata = foundation::gamedata;
        gamedata::install({});
        gamedata::changeDomain(c.DOMAIN_API, c.DOMAIN, "");
        auto& env = foundation::SharedPreference.environment();
        env.network_type = "wifi";
        env.device_id = c.deviceId;
        env.app_build = c.APP_BUILD;
        foundation::facebook::reset();
        foundation::facebook::load();
        auto& rt = docs.harness.rt();
        local = std::make_unique<platform::LocalSocial>(rt, rt.clock(), c.deviceId);
        useSocial(*local);
        audio = std::make_shared<platform::NullAudio>(rt.clock(), rt);
        foundation::setAudio(audio);
        foundation::resetSound();
        freshFlags();
        alerts().setScript({});
    }
    void TearDown() override {
        foundation::gamedata::install({});
        foundation::facebook::reset();
        foundation::resetSound();
        foundation::setAudio(nullptr);
        freshFlags();
        NetworkTest::TearDown();
    }
    void useSocial(platform::SocialProvider& provider) {
        network::Services s;
        s.social = &provider;
        s.socialAppId = "app-1";
        install(s);
    }

    // The calls the server heard, in order ("localization", "version", "signup" ...).
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& e : server->log()) out.push_back(e.value("call", ""));
        return out;
    }
    // Every account the server keeps, read from its database beside it.
    std::vector<server::Account> accounts() const {
        server::Store store;
        std::string error;
        EXPECT_TRUE(store.open((serverDir / "server.sqlite").string(), error)) << error;
        auto all = store.all_accounts();
        store.close();
        return all;
    }

    // A touch that begins and ends on the middle of a display object.
    void release(const std::shared_ptr<platform::DisplayObject>& object) {
        ASSERT_TRUE(object);
        const auto b = object->contentBounds();
        docs.harness.press((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 30);
        docs.harness.advance(50);
    }
    // Virtual time without waiting for the network.
    void advance(double ms) { docs.harness.advance(ms); }
};

}  // namespace entrytest
