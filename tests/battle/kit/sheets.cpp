/*
 * Builds a throwaway resource folder on disk and fills it with generated sprite sheet descriptors.
 * The constructor makes the folder and points the runtime's resource base at it, so it has to run
 * before a sheet is loaded; the destructor deletes it. Descriptors are real files, while their
 * images are only registered with the harness by size.
 */
#include "kit/sheets.h"

#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

namespace battle::kit {

SheetFolder::SheetFolder(platform::testing::Harness& harness) : harness_(harness) {
    std::random_device rd;
    // Two random draws in the name keep test processes that run side by side out of each other's
    // folders.
    root_ = std::filesystem::temp_directory_path() /
            ("varoz-battle-res-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(root_);
    harness_.rt().setBaseDirectory(platform::BaseDir::Resource, root_);
}

SheetFolder::~SheetFolder() {
    // With an error code a failed delete is ignored; an exception leaving a destructor would end
    // the process.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void SheetFolder::write(const std::string& path, const std::string& text, platform::BaseDir base) {
    const auto file = harness_.rt().resolve(path, base);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string SheetFolder::add(const std::string& path, const std::vector<std::string>& frameNames,
                             platform::BaseDir base, const std::string& suffix) {
    nlohmann::json frames = nlohmann::json::array();
    nlohmann::json index = nlohmann::json::object();
    int n = 0;
    for (const auto& name : frameNames) {
        // Cells fill rows of 16: frame 18 has n = 17 and lands at x 10, y 10. Up to 400 frames fit
        // the declared 256 by 256 sheet.
        frames.push_back(
            {{"x", (n % 16) * 10}, {"y", (n / 16) * 10}, {"width", 10}, {"height", 10}});
        // Indexes start at 1, not 0, so n goes up before it is stored. A repeated name keeps its
        // last index.
        index[name] = ++n;
    }
    nlohmann::json descriptor = {
        {"sheet", {{"frames", frames}, {"sheetContentWidth", 256}, {"sheetContentHeight", 256}}},
        {"frameIndex", index}};
    const std::string text = descriptor.dump();
    write(path + suffix + ".json", text, base);
    harness_.addImage(path + suffix + ".png", base, 256, 256);
    return text;
}

std::vector<std::string> SheetFolder::names(const std::string& prefix,
                                            const std::vector<std::pair<std::string, int>>& seqs) {
    std::vector<std::string> out;
    for (const auto& [seq, count] : seqs)
        for (int i = 1; i <= count; ++i)
            out.push_back(prefix + "_" + seq + "_" + std::to_string(i));
    return out;
}

void addZombieSheet(SheetFolder& folder, const std::string& path) {
    folder.add(path, SheetFolder::names(
                         "entity_test",
                         {{"idle", 4}, {"move", 4}, {"attack", 4}, {"hit", 2}, {"death", 6}}));
}

}  // namespace battle::kit
