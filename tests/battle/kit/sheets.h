#pragma once
// Sprite sheets for battle tests: descriptors written into a resource folder of the test's
// own, with images the null loader knows without a file.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/harness.h"

namespace battle::kit {

// A resource folder under the harness's temporary documents parent, installed as the
// runtime's resource base.
class SheetFolder {
  public:
    explicit SheetFolder(platform::testing::Harness& harness);
    ~SheetFolder();

    // Writes `<path>.json` (frame names in the given order, 10 × 10 cells) and makes
    // `<path>.png` loadable. Gives the descriptor's text.
    std::string add(const std::string& path, const std::vector<std::string>& frameNames,
                    platform::BaseDir base = platform::BaseDir::Resource,
                    const std::string& suffix = "");
    // Frame names "<prefix>_<sequence>_<n>" for each (sequence, count).
    static std::vector<std::string> names(const std::string& prefix,
                                          const std::vector<std::pair<std::string, int>>& seqs);
    // Writes raw text at a path under a base.
    void write(const std::string& path, const std::string& text,
               platform::BaseDir base = platform::BaseDir::Resource);

    const std::filesystem::path& root() const { return root_; }

  private:
    platform::testing::Harness& harness_;
    std::filesystem::path root_;
};

// The stand-in enemy's sheet: idle 4, move 4, attack 4, hit 2, death 6 frames.
void addZombieSheet(SheetFolder& folder, const std::string& path = "resource/sprite/entity_test");

}  // namespace battle::kit
