/*
 * Turns a parsed manifest into files on disk. generateInto expands the manifest into output files,
 * groups those that come from one entry into a job, and lets a pool of threads take jobs from a
 * shared counter; runJob renders or synthesises one job and writes its files. Sheets go through
 * buildSheet, which cuts, packs and composes their frames. Each worker has its own TextRenderer,
 * while the job list, the counter and the failure and warnings behind the mutex are shared. The
 * first failure stops the handing out of jobs and is thrown once the threads have joined.
 */
#include "assetgen/generate.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "assetgen/art.h"
#include "assetgen/sound.h"

namespace assetgen {

namespace fs = std::filesystem;

// The error_code overload keeps is_regular_file from throwing, so a path that cannot be examined
// ends in the same message as a missing file.
void requireFonts(const FontFiles& fonts) {
    std::error_code ec;
    for (auto [file, package] :
         {std::pair{&fonts.latin, "fonts-dejavu-core"}, std::pair{&fonts.cjk, "fonts-noto-cjk"}})
        if (!fs::is_regular_file(*file, ec))
            throw std::runtime_error("font file " + file->string() +
                                     " not found: install the Debian package " + package +
                                     " (scripts/setup)");
}

// Packing sees 1x sizes at either scale, so both images get the same layout. The vectors specs,
// cuts and sizes and the packing's rects run in parallel: index i is the same frame in each.
BuiltSheet buildSheet(const SheetEntry& s, TextRenderer& text, int scale) {
    Art art(text);
    auto specs = sheetFrames(s);
    // Trimming is decided at 1x and the 2x render is cut to the doubled rectangle, so that the
    // twin's descriptor is exactly twice the plain one.
    std::vector<Rect> cuts;
    std::vector<Size> sizes;
    std::vector<Raster> plain;
    for (const auto& f : specs) {
        Rect cut{0, 0, f.cell.w, f.cell.h};
        // The 1x raster serves for measuring or as the final picture. A 2x build of an untrimmed
        // sheet needs neither and leaves plain empty, which is why plain[i] is read below only at
        // scale 1.
        if (s.trim || scale == 1) plain.push_back(art.frame(s, f, 1));
        if (s.trim) {
            // A pixel of slack, so that the finer 2x render is not clipped at its edges.
            Rect b = plain.back().opaqueBounds();
            // A width of 0 leaves the cut at the whole cell, so a blank frame still gets a place
            // on the sheet.
            if (b.w > 0) {
                // For a cell 64 wide with b.x 0 and b.w 10, x0 is held at 0, x1 is 11 and the cut
                // is 11 wide.
                int x0 = std::max(0, b.x - 1), y0 = std::max(0, b.y - 1);
                int x1 = std::min(f.cell.w, b.x + b.w + 1), y1 = std::min(f.cell.h, b.y + b.h + 1);
                cut = {x0, y0, x1 - x0, y1 - y0};
            }
        }
        cuts.push_back(cut);
        sizes.push_back({cut.w, cut.h});
    }
    auto packing = SheetPacker::pack(sizes);
    if (!packing) throw std::runtime_error(s.path + ": the frames do not fit a 1024 x 1024 sheet");
    BuiltSheet out;
    out.sheet = packing->sheet;
    out.image = Raster(packing->sheet.w * scale, packing->sheet.h * scale);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const Rect& at = packing->rects[i];
        const Rect& cut = cuts[i];
        Raster full = scale == 1 ? std::move(plain[i]) : art.frame(s, specs[i], scale);
        out.image.copy(full, {cut.x * scale, cut.y * scale, cut.w * scale, cut.h * scale},
                       at.x * scale, at.y * scale);
        DescriptorFrame d{specs[i].name, at, std::nullopt};
        // The source rectangle pairs the cut's offset with the size of the whole cell, not of the
        // cut: a cut at 3, 5 in a 64 x 64 cell gives 3, 5, 64, 64.
        if (s.trim) d.source = Rect{cut.x, cut.y, specs[i].cell.w, specs[i].cell.h};
        out.frames.push_back(std::move(d));
    }
    return out;
}

namespace {

void writeBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void writePng(const fs::path& file, const Raster& r) {
    fs::create_directories(file.parent_path());
    std::string error;
    if (!savePng(r, file, &error))
        throw std::runtime_error("cannot write " + file.string() + ": " + error);
}

// The files that come from one manifest entry. The entry field indexes the manifest list that goes
// with kind. The pointers lead into the vector that generateInto got from expand, which must
// neither grow nor die before the jobs are done.
struct Job {
    FileKind kind;
    std::size_t entry;
    std::vector<const OutputFile*> files;
};

void runJob(const Manifest& m, const Job& job, const TreeRoots& roots, TextRenderer& text,
            std::vector<std::string>& warnings) {
    Art art(text);
    // The destructor hands over the warnings on every way out, also when a write throws. It is
    // declared after art and so destroyed before it, while the reference still holds.
    struct Collect {
        Art& art;
        std::vector<std::string>& out;
        ~Collect() { out.insert(out.end(), art.warnings().begin(), art.warnings().end()); }
    } collect{art, warnings};
    auto target = [&](const OutputFile& f) { return roots.of(f.tree) / f.path; };
    switch (job.kind) {
        case FileKind::Image:
            for (const auto* f : job.files)
                writePng(target(*f), art.image(m.images[job.entry], f->lang, f->scale));
            break;
        case FileKind::Mask:
            for (const auto* f : job.files)
                writePng(target(*f), art.mask(m.masks[job.entry], f->scale));
            break;
        case FileKind::SheetImage:
        case FileKind::SheetDescriptor: {
            const auto& s = m.sheets[job.entry];
            // Image and descriptor of one scale come from the same BuiltSheet, so their rectangles
            // agree. A sheet's job holds four files, two for each scale.
            for (int scale : {1, 2}) {
                BuiltSheet b = buildSheet(s, text, scale);
                for (const auto* f : job.files) {
                    if (f->scale != scale) continue;
                    if (f->kind == FileKind::SheetImage)
                        writePng(target(*f), b.image);
                    else
                        writeBytes(target(*f), DescriptorWriter::write(b.frames, b.sheet, scale));
                }
            }
            break;
        }
        case FileKind::Sound: {
            const auto& e = m.sounds[job.entry];
            auto samples = ToneWriter::tone(baseName(e.path), e.ms, e.beeps);
            writeBytes(target(*job.files.front()),
                       ToneWriter::wav(samples, ToneWriter::kEffectRate));
            break;
        }
        case FileKind::Music: {
            const auto& e = m.music[job.entry];
            const auto& f = *job.files.front();
            auto samples = ToneWriter::music(baseName(e.path), e.seconds, ToneWriter::kMusicRate);
            // Without the size test, a path under four characters would wrap the start position
            // round and make compare throw.
            if (f.path.size() > 4 && f.path.compare(f.path.size() - 4, 4, ".mp3") == 0) {
                std::string error;
                std::string bytes = Mp3Writer::encode(samples, &error);
                if (bytes.empty())
                    throw std::runtime_error("cannot encode " + f.path + ": " + error);
                writeBytes(target(f), bytes);
            } else {
                writeBytes(target(f), ToneWriter::wav(samples, ToneWriter::kMusicRate));
            }
            break;
        }
    }
}

}  // namespace

GenerateStats generateInto(const Manifest& m, const FontFiles& fonts, const TreeRoots& roots,
                           unsigned threads) {
    requireFonts(fonts);
    std::string error;
    if (!initMedia(&error)) throw std::runtime_error(error);
    auto files = expand(m);
    std::map<std::pair<int, std::size_t>, Job> byEntry;
    for (const auto& f : files) {
        // A descriptor is filed under its image's kind, so both land in one job and the sheet is
        // packed once per scale, not once per file.
        FileKind k = f.kind == FileKind::SheetDescriptor ? FileKind::SheetImage : f.kind;
        auto& job = byEntry[{static_cast<int>(k), f.entry}];
        job.kind = k;
        job.entry = f.entry;
        job.files.push_back(&f);
    }
    std::vector<Job> jobs;
    // Sheets are the slow jobs: start them first so that the pool ends together.
    for (auto& [key, job] : byEntry)
        if (job.kind == FileKind::SheetImage) jobs.push_back(std::move(job));
    for (auto& [key, job] : byEntry)
        if (job.kind != FileKind::SheetImage) jobs.push_back(std::move(job));

    // hardware_concurrency may return 0 when the count is unknown, and a pool of no threads would
    // write nothing.
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::size_t> next{0};
    std::mutex failMutex;
    std::string failure;
    std::vector<std::string> warnings;
    auto worker = [&] {
        TextRenderer text(fonts.latin, fonts.cjk);
        std::vector<std::string> mine;
        for (std::size_t i; (i = next++) < jobs.size();) {
            try {
                runJob(m, jobs[i], roots, text, mine);
            } catch (const std::exception& e) {
                std::lock_guard lock(failMutex);
                if (failure.empty()) failure = e.what();
                // Moving the counter to the end makes the other workers stop after the job they
                // are in.
                next = jobs.size();
            }
        }
        std::lock_guard lock(failMutex);
        warnings.insert(warnings.end(), mine.begin(), mine.end());
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    if (!failure.empty()) throw std::runtime_error(failure);

    GenerateStats stats;
    // Sorting hides the order in which threads finished. It must precede unique, which drops only
    // neighbouring repeats.
    std::sort(warnings.begin(), warnings.end());
    warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
    stats.warnings = std::move(warnings);
    for (const auto& f : files) {
        ++stats.files;
        // Sizes are read back from disk, so an expected file that is absent makes file_size throw
        // here.
        stats.bytes += fs::file_size(roots.of(f.tree) / f.path);
    }
    return stats;
}

}  // namespace assetgen
