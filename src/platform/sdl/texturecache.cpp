/*
 * Checks image files and turns them into textures that display nodes share within a byte budget.
 * `bytes_` counts textures in use plus the solid one, `idleBytes_` those that no node uses any
 * more. get() ties a node and role to an entry, collect() lets go of nodes that are gone, and an
 * entry without users joins the idle list, from which trim() evicts the oldest first. Textures in
 * use are not evicted, so the budget can be exceeded while nodes need them. Extra per-channel
 * passes and mask data are made on demand by loading the file again.
 */
#include "platform/sdl/texturecache.h"

#include <SDL_image.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace platform::sdl {

namespace {

// Big-endian, as PNG and JPEG store numbers: 01 02 gives 258. Widening before the shift keeps
// be32() in unsigned arithmetic.
std::uint32_t be16(const unsigned char* p) {
    return std::uint32_t{p[0]} << 8 | p[1];
}
std::uint32_t be32(const unsigned char* p) {
    return be16(p) << 16 | be16(p + 2);
}

// Compares the normalised path text without touching the disk. The added slash stops "/res" from
// matching "/resources/a.png". An empty root matches nothing, so probe() then decodes each file in
// full.
bool under(const std::filesystem::path& file, const std::filesystem::path& root) {
    if (root.empty()) return false;
    auto f = file.lexically_normal().string();
    auto r = root.lexically_normal().string();
    if (!r.empty() && r.back() != '/') r += '/';
    return f.rfind(r, 0) == 0;
}

}  // namespace

// Gets the size from the leading bytes without decoding pixels. The first two bytes choose between
// PNG and JPEG, and a short read anywhere gives no result.
std::optional<ImageInfo> readImageHeader(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), 2)) return std::nullopt;
    if (head[0] == 0x89 && head[1] == 'P') {
        if (!in.read(reinterpret_cast<char*>(head.data() + 2), 22)) return std::nullopt;
        if (std::string(head.begin() + 1, head.begin() + 4) != "PNG" ||
            std::string(head.begin() + 12, head.begin() + 16) != "IHDR") {
            return std::nullopt;
        }
        // A size too large for int turns negative here, and probe() rejects it with its check for
        // values of 0 or less.
        return ImageInfo{static_cast<int>(be32(&head[16])), static_cast<int>(be32(&head[20]))};
    }
    if (head[0] != 0xFF || head[1] != 0xD8) return std::nullopt;
    // Walk the JPEG segments to the first frame header; bounded against junk.
    for (int segment = 0; segment < 512; ++segment) {
        unsigned char marker[2];
        if (!in.read(reinterpret_cast<char*>(marker), 2) || marker[0] != 0xFF) return std::nullopt;
        // A marker may be padded with extra FF bytes; the first other byte is its code.
        while (marker[1] == 0xFF) {
            if (!in.read(reinterpret_cast<char*>(&marker[1]), 1)) return std::nullopt;
        }
        const unsigned m = marker[1];
        // These markers stand alone with no length field, so reading one would misalign the walk.
        if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;
        unsigned char len[2];
        if (!in.read(reinterpret_cast<char*>(len), 2)) return std::nullopt;
        const std::uint32_t size = be16(len);
        // The length counts its own two bytes. A smaller value would make the skip below wrap
        // around.
        if (size < 2) return std::nullopt;
        // C0 to CF are frame headers except C4, C8 and CC. The frame data starts with a precision
        // byte, then the height, then the width, hence the offsets 1 and 3.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            unsigned char sof[5];
            if (!in.read(reinterpret_cast<char*>(sof), 5)) return std::nullopt;
            return ImageInfo{static_cast<int>(be16(sof + 3)), static_cast<int>(be16(sof + 1))};
        }
        in.seekg(size - 2, std::ios::cur);
    }
    return std::nullopt;
}

// The fixed ARGB layout is what lets screenPass() and analyseMask() pick channels with plain
// shifts. The caller frees the surface; null means that loading or converting failed.
SDL_Surface* loadSurface(const std::filesystem::path& file) {
    SDL_Surface* raw = IMG_Load(file.c_str());
    if (!raw) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    return argb;
}

// Goes from cheap to costly: file size, header, dimensions, and last a full decode for files
// outside the `trusted_` root. The limits come first so that an oversized image is turned down
// before its pixels are unpacked.
std::optional<ImageInfo> SdlImageLoader::probe(const std::filesystem::path& file) {
    auto reject = [&](const char* why) -> std::optional<ImageInfo> {
        if (debug_) debug_("image " + file.string() + ": " + why);
        return std::nullopt;
    };
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return reject("cannot be read");
    if (size > kMaxImageBytes) return reject("over 16 MiB");
    const auto info = readImageHeader(file);
    if (!info) return reject("not a PNG or JPEG");
    if (info->width <= 0 || info->height <= 0 || info->width > kMaxImageSide ||
        info->height > kMaxImageSide) {
        return reject("over 4096 pixels");
    }
    if (!under(file, trusted_)) {
        SDL_Surface* s = IMG_Load(file.c_str());
        if (!s) return reject("truncated or corrupt");
        // Decoded only to compare with the header, then freed; the texture cache loads the file
        // again when it is needed.
        const bool same = s->w == info->width && s->h == info->height;
        SDL_FreeSurface(s);
        if (!same) return reject("header and pixels disagree");
    }
    return info;
}

namespace {

SDL_Surface* whiteSurface() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    if (s) SDL_FillRect(s, nullptr, 0xFFFFFFFF);
    return s;
}

}  // namespace

TextureCache::~TextureCache() {
    clear();
    // clear() leaves the solid texture alive, so it is released separately.
    release(solid_);
}

// Made on first use and kept outside `entries_`, so neither trim() nor clear() removes it. It adds
// 4 bytes to the count.
CachedTexture* TextureCache::solid() {
    if (solid_.texture) return &solid_;
    SDL_Surface* s = whiteSurface();
    if (!s) return nullptr;
    solid_.texture = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!solid_.texture) return nullptr;
    solid_.width = solid_.height = 1;
    bytes_ += footprint(solid_);
    return &solid_;
}

void TextureCache::setBudget(std::size_t bytes) {
    budget_ = bytes;
    trim();
}

// Every pointer that get() returned earlier is invalid after this. The count restarts at the solid
// texture's size because that one stays.
void TextureCache::clear() {
    for (auto& [key, e] : entries_) release(e->tex);
    entries_.clear();
    users_.clear();
    idle_.clear();
    bytes_ = footprint(solid_);
    idleBytes_ = 0;
}

std::size_t TextureCache::footprint(const CachedTexture& t) {
    if (!t.texture) return 0;
    // Four bytes a pixel for the base texture and for each pass already built: 100 by 50 with one
    // pass is 40000. A failed entry has no texture and counts 0.
    std::size_t layers = 1;
    for (auto* p : t.screenPasses) layers += p ? 1 : 0;
    return static_cast<std::size_t>(t.width) * t.height * 4 * layers;
}

// Frees the textures only; the caller keeps the byte counts.
void TextureCache::release(CachedTexture& t) {
    auto free = [](SDL_Texture*& tex) {
        if (tex) SDL_DestroyTexture(tex);
        tex = nullptr;
    };
    free(t.texture);
    for (auto& p : t.screenPasses) free(p);
}

// Returns the shared texture for a file and records `user` in that role as a user of it; null when
// the file could not be decoded.
CachedTexture* TextureCache::get(const std::string& file, const DisplayObject& user, Role role) {
    const UserKey uk{&user, role};
    if (auto it = users_.find(uk); it != users_.end()) {
        Entry* e = it->second.entry;
        // The usual path, which does not look at the disk, so a file changed meanwhile is not
        // noticed here. The expired check catches a new node that sits at the address of a dead
        // one.
        if (e->key.path == file && !it->second.node.expired()) return e->failed ? nullptr : &e->tex;
        drop(e);
        users_.erase(it);
    }
    Key key = keyOf(file);
    auto& slot = entries_[key];
    if (!slot) {
        // A kept copy of an older version of this file is never drawn again.
        for (auto it = idle_.begin(); it != idle_.end();) {
            // evict() erases this list element, so the iterator has to step on first.
            Entry* old = *it++;
            if (old->key.path == file) evict(old);
        }
        slot = std::make_unique<Entry>();
        slot->key = key;
        decode(*slot);
        // A failed entry stays in the map, so a broken file is not decoded again until its time or
        // size changes.
        if (!slot->failed) bytes_ += footprint(slot->tex);
    } else if (slot->users == 0) {
        // Back from idle to in use: its bytes move from one count to the other without a new
        // decode.
        idle_.erase(slot->idle);
        const std::size_t b = footprint(slot->tex);
        idleBytes_ -= b;
        bytes_ += b;
    }
    Entry* entry = slot.get();
    ++entry->users;
    // The weak reference does not keep the node alive; collect() finds out through it that the
    // node is gone.
    users_[uk] = User{user.weak_from_this(), entry};
    // Drawn again, this one is in use; what is over the budget now goes.
    trim();
    return entry->failed ? nullptr : &entry->tex;
}

// Time and size are part of the key, so a rewritten file gets a new entry. When the time cannot be
// read, both are 0, which preload() takes as a missing file.
TextureCache::Key TextureCache::keyOf(const std::string& file) {
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(file, ec);
    const auto size = ec ? 0 : std::filesystem::file_size(file, ec);
    return Key{file, ec ? 0 : mtime.time_since_epoch().count(), size};
}

void TextureCache::decode(Entry& entry) {
    // screenPass() and analyseMask() load the pixels again from this path.
    entry.tex.path = entry.key.path;
    ++decodes_;
    if (SDL_Surface* s = loadSurface(entry.key.path)) {
        entry.tex.texture = SDL_CreateTextureFromSurface(renderer_, s);
        entry.tex.width = s->w;
        entry.tex.height = s->h;
        SDL_FreeSurface(s);
    }
    if (entry.tex.texture) {
        SDL_SetTextureBlendMode(entry.tex.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(entry.tex.texture, SDL_ScaleModeNearest);
    } else {
        entry.failed = true;
    }
}

// Decodes ahead of use without recording a user. True means that a usable texture is in the cache.
bool TextureCache::preload(const std::string& file) {
    Key key = keyOf(file);
    if (auto it = entries_.find(key); it != entries_.end()) return !it->second->failed;
    // A file that is not there is left to the draw that asks for it.
    if (key.size == 0) return false;
    for (auto it = idle_.begin(); it != idle_.end();) {
        Entry* old = *it++;
        if (old->key.path == file) evict(old);
    }
    auto entry = std::make_unique<Entry>();
    entry->key = key;
    decode(*entry);
    const std::size_t b = entry->failed ? 0 : footprint(entry->tex);
    // A preload that does not fit is thrown away instead of pushing out others: with a budget of
    // 1000 and 900 held, a texture of 200 is not kept.
    if (bytes_ + idleBytes_ + b > budget_) {
        release(entry->tex);
        return false;
    }
    // Kept as unused, like a texture whose last node went (a broken file too, so that it is
    // not decoded again).
    Entry* e = entry.get();
    entries_.emplace(key, std::move(entry));
    idleBytes_ += b;
    e->idle = idle_.insert(idle_.end(), e);
    return !e->failed;
}

// Takes away one use. The last one moves the bytes to the idle count and puts the entry at the
// young end of the list. trim() may then free it at once, so the pointer must not be used
// afterwards.
void TextureCache::drop(Entry* entry) {
    if (--entry->users > 0) return;
    const std::size_t b = footprint(entry->tex);
    bytes_ -= b;
    idleBytes_ += b;
    entry->idle = idle_.insert(idle_.end(), entry);
    trim();
}

void TextureCache::evict(Entry* entry) {
    // The order matters: the footprint must be read before release() clears the textures, and
    // erasing the map entry destroys `entry` itself.
    idle_.erase(entry->idle);
    idleBytes_ -= footprint(entry->tex);
    release(entry->tex);
    entries_.erase(entry->key);
}

void TextureCache::trim() {
    while (!idle_.empty() && bytes_ + idleBytes_ > budget_) evict(idle_.front());
}

void TextureCache::collect() {
    for (auto it = users_.begin(); it != users_.end();) {
        // A node counts as gone when it was destroyed or when it is still held somewhere but
        // marked removed. drop() leaves `users_` alone, so the iterator stays good until the
        // erase.
        auto node = it->second.node.lock();
        if (!node || node->isRemoved()) {
            drop(it->second.entry);
            it = users_.erase(it);
        } else {
            ++it;
        }
    }
}

// Builds the pass for channel 0, 1 or 2 (red, green, blue) on first request and then reuses it. A
// texture without a path, such as the solid one, starts from a white pixel.
SDL_Texture* TextureCache::screenPass(CachedTexture& t, int channel) {
    if (t.screenPasses[channel]) return t.screenPasses[channel];
    if (!t.path.empty()) ++decodes_;
    SDL_Surface* s = t.path.empty() ? whiteSurface() : loadSurface(t.path);
    if (!s) return nullptr;
    // Pass `channel`: that channel 0, the other two and alpha a·s of that channel, so that a
    // multiply draw scales only that channel of the destination (see the renderer).
    SDL_LockSurface(s);
    const int shift = channel == 0 ? 16 : channel == 1 ? 8 : 0;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const Uint32 p = row[x];
            const Uint32 a = p >> 24;
            // Rounded product of alpha and channel: alpha 128 and red 200 give 100. For channel 0
            // the pixel then becomes 0x64006464, with red cleared and the rest at 100.
            const Uint32 v = (a * ((p >> shift) & 0xff) + 127) / 255;
            Uint32 out = v << 24 | v << 16 | v << 8 | v;
            out &= ~(0xffu << shift);
            row[x] = out;
        }
    }
    SDL_UnlockSurface(s);
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!tex) return nullptr;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_MUL);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
    // Added to the in-use count, so `t` must be in use at this point. footprint() includes the
    // pass from now on, and drop() or evict() subtracts it with the rest.
    bytes_ += static_cast<std::size_t>(t.width) * t.height * 4;
    t.screenPasses[channel] = tex;
    return tex;
}

void TextureCache::analyseMask(CachedTexture& t) {
    if (t.maskAnalysed) return;
    // Set before loading, so a file that fails is not tried again; its coverage then stays empty.
    t.maskAnalysed = true;
    ++decodes_;
    SDL_Surface* s = loadSurface(t.path);
    if (!s) return;
    t.coverage.assign(static_cast<std::size_t>(s->w) * s->h, 0);
    // Start values that any full pixel replaces; x1 still at -1 afterwards means there was none.
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    bool binary = true;
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            const Uint32 p = row[x];
            const Uint32 a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Weighted brightness in whole numbers, then scaled by alpha. Pure red gives 76, and
            // at alpha 128 the coverage is 38; opaque white gives exactly 255.
            const Uint32 lum = (299 * r + 587 * g + 114 * b + 500) / 1000;
            const auto c = static_cast<std::uint8_t>((lum * a + 127) / 255);
            t.coverage[static_cast<std::size_t>(y) * s->w + x] = c;
            if (c != 0 && c != 255) binary = false;
            if (c == 255) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    // The rectangle is set only if each pixel is 0 or 255 and the box around the full ones has no
    // hole. Full pixels from (2,3) to (5,7) give {2, 3, 4, 5}.
    if (binary && x1 >= 0) {
        bool solid = true;
        for (int y = y0; y <= y1 && solid; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (t.coverage[static_cast<std::size_t>(y) * s->w + x] != 255) {
                    solid = false;
                    break;
                }
            }
        }
        if (solid) t.whiteRect = SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    SDL_FreeSurface(s);
}

}  // namespace platform::sdl
