#pragma once
// The built-in tables' ground: the stage fixture with the game modes installed and the
// stored "game"/"stage" cleared after each test, and readers of the generated stand-in
// sheets in the build's resource and download trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "battle/spritecache.h"
#include "foundation/preference.h"
#include "foundation/sceneglobals.h"
#include "stage/fieldfixture.h"

namespace stage::testing {

inline void installGameModes() { foundation::installCodeTables(foundation::sceneGlobals()); }

inline void setStage(const std::string& code) {
    foundation::TempPreference.set("game", "stage", code);
}

class TableTest : public FieldTest {
  protected:
    TableTest() {
        installGameModes();
        foundation::TempPreference.set("game", "stage", nullptr);
    }
    ~TableTest() override { foundation::TempPreference.set("game", "stage", nullptr); }

    static Value defaults(const char* slot) { return Value(stageManager().v)["default"][slot]; }
};

// The sequences of a generated sheet, from its descriptor in the build's resource tree or,
// failing that, its download tree; nothing read gives an empty set.
inline std::set<std::string> generatedSequences(const std::string& sheet) {
    namespace fs = std::filesystem;
    const fs::path build(VAROZ_TEST_BUILD_DIR);
    for (const char* tree : {"bundle", "assets-download"}) {
        std::ifstream in(build / tree / (sheet + ".json"));
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        auto descriptor = battle::descriptorFromText(text.str());
        if (!descriptor) continue;
        std::set<std::string> out;
        for (const auto& [name, index] : descriptor->frameIndex)
            if (auto parts = battle::splitFrameName(name)) out.insert(parts->sequence);
        return out;
    }
    return {};
}

}  // namespace stage::testing
