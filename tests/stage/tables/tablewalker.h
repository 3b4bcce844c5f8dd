/*
 * Goes down a table field by field and collects a line of text for each fault, without stopping at
 * the first. Every value passes through walk, which checks numbers and texts on the spot, then
 * hands a table to the reference and sheet checks before going into its entries. The path grows by
 * one key per level and opens each report. Sheet contents are kept between calls, so one Walker
 * can be used for several tables, and its problems add up over them.
 */
#pragma once
// A walk over a behaviour table that reports each fault by its field path: bad ranges,
// numbers that are not finite, references that resolve to nothing (and impact or entity
// look-ups naming no template), and sheets, sequences, images and sound files missing from
// the generated stand-in trees.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stage/defaultentity.h"
#include "stage/defaultimpact.h"
#include "stage/functionfactory.h"
#include "tablefixture.h"

namespace stage::testing {

// Reads one end of a range, and gives nothing unless the whole text is a finite number: "3.0"
// gives 3, while "x", "3x" and "inf" give nothing. The empty text needs its own test, because
// strtod would stop at its end and leave 0 looking like a full read.
inline std::optional<double> numberSide(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

class Walker {
  public:
    std::vector<std::string> problems;

    void walk(const std::string& path, const Value& v, int depth = 0) {
        // Ends the walk in a table that contains itself. Anything nested more than 64 levels down
        // is not checked.
        if (depth > 64) return;
        if (v.isNumber() && !std::isfinite(v.number())) problems.push_back(path + ": not finite");
        if (v.isText()) text(path, v.text());
        const auto& t = v.table();
        if (!t) return;
        // The check does not end the visit: the func record is walked below like any other entry,
        // so ranges and references within its params are checked too.
        if (const Value func = v["func"]; func.isTable()) reference(path, func);
        sheet(path, v);
        t->forEach([&](const Key& k, const Value& x) { walk(path + "." + k.str(), x, depth + 1); });
    }

  private:
    void text(const std::string& path, const std::string& s) {
        // A text with a tilde anywhere is taken for a range and split at the first one. "3.0~6.0"
        // gives 3 and 6, equal ends pass, and "1~2~3" is bad because its right side "2~3" is not a
        // number.
        if (const auto tilde = s.find('~'); tilde != std::string::npos) {
            const auto lo = numberSide(s.substr(0, tilde)), hi = numberSide(s.substr(tilde + 1));
            if (!lo || !hi || *lo > *hi) problems.push_back(path + ": bad range \"" + s + "\"");
        }
        const bool sound = s.starts_with("resource/sound/"), image = s.starts_with("resource/image/");
        if ((sound || image) &&
            !std::filesystem::exists(std::filesystem::path(VAROZ_TEST_BUILD_DIR) / "bundle" / s))
            problems.push_back(path + ": no " + (sound ? "sound" : "image") + " file \"" + s + "\"");
    }
    void reference(const std::string& path, const Value& func) {
        // A name the registry cannot resolve ends the check here, so one reference gives at most
        // one report.
        if (!functionfactory::findFunction(func["name"]).isFunction()) {
            problems.push_back(path + ": unresolved reference");
            return;
        }
        // A look-up of a built-in template must name one.
        const Value name = func["name"];
        // Other functions take params with meanings of their own, so only find references have
        // their name looked up.
        if (name[1] != Value("find")) return;
        const Value wanted = func["params"]["name"];
        TablePtr templates;
        if (name[2] == Value("impact")) templates = defaultimpact::templates();
        if (name[2] == Value("entity")) templates = defaultentity::templates();
        // The templates stay null for a find of any other kind, which is then passed over. A
        // wanted name that is not a text is reported as "?".
        if (templates && !(wanted.isText() && templates->has(Key(wanted.text()))))
            problems.push_back(path + ": no " + name[2].text() + " template \"" +
                               (wanted.isText() ? wanted.text() : std::string("?")) + "\"");
    }
    // A record naming a sprite sheet, with the sequences of its `motion` (a text or a map).
    void sheet(const std::string& path, const Value& v) {
        const Value resource = v["resource"];
        if (!resource.isText() || !resource.text().starts_with("resource/sprite/")) return;
        const auto have = sequencesOf(resource.text());
        // An empty set stands for a sheet that is missing and for one without readable frame names
        // alike.
        if (have.empty()) {
            problems.push_back(path + ": no sheet \"" + resource.text() + "\"");
            return;
        }
        auto check = [&](const std::string& where, const Value& seq) {
            if (seq.isText() && !have.count(seq.text()))
                problems.push_back(where + ": no sequence \"" + seq.text() + "\" in " +
                                   resource.text());
        };
        // Both forms go through the same check, which passes over anything but a text: a map is
        // ignored by the first call, and its entries are then checked one by one.
        const Value motion = v["motion"];
        check(path + ".motion", motion);
        if (const auto& m = motion.table())
            m->forEach(
                [&](const Key& k, const Value& seq) { check(path + ".motion." + k.str(), seq); });
    }
    // Reads a sheet on first use and keeps the result, an empty one too, so a missing sheet is not
    // sought again. The reference stays good while others are added, as a std::map does not move
    // its elements.
    const std::set<std::string>& sequencesOf(const std::string& sheet) {
        auto it = cache_.find(sheet);
        if (it == cache_.end()) it = cache_.emplace(sheet, generatedSequences(sheet)).first;
        return it->second;
    }
    std::map<std::string, std::set<std::string>> cache_;
};

}  // namespace stage::testing
