#pragma once
// Textures by file, keyed by path, modification time and size, so that a re-downloaded file
// loads afresh. A texture lives while some live display object draws it: the cache watches
// its users through weak pointers. Once none is left it stays decoded for the next node that
// draws the file (bullets, sparks and coins come and go all battle), within a byte budget;
// over it, the textures unused longest go first. A texture in use is never freed.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/display.h"

namespace platform::sdl {

// Size limits for pictures from outside (downloads, caches, documents).
inline constexpr int kMaxImageSide = 4096;
inline constexpr std::uintmax_t kMaxImageBytes = 16u << 20;

// Width and height from a PNG (IHDR) or JPEG (SOF) header; nothing for other data.
std::optional<ImageInfo> readImageHeader(const std::filesystem::path& file);

// The real ImageLoader: header first (size and format limits), then a full decode so that
// a truncated or corrupt file is "nothing" at once rather than a blank later.
class SdlImageLoader final : public ImageLoader {
  public:
    // Files under `trusted` (the game's own resources) are checked by header only.
    explicit SdlImageLoader(std::filesystem::path trusted = {}) : trusted_(std::move(trusted)) {}
    std::optional<ImageInfo> probe(const std::filesystem::path& file) override;
    void setDebugSink(std::function<void(const std::string&)> debug) { debug_ = std::move(debug); }

  private:
    std::filesystem::path trusted_;
    std::function<void(const std::string&)> debug_;
};

// Decodes a file into a 32-bit ARGB surface (caller frees); null when it cannot.
SDL_Surface* loadSurface(const std::filesystem::path& file);

struct CachedTexture {
    std::string path;
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;  // pixels
    // The four screen-blend helpers (one per channel, then the original), made on demand.
    std::array<SDL_Texture*, 3> screenPasses{};
    // A mask's pixels as opacity (luminance × alpha), made on demand.
    std::vector<std::uint8_t> coverage;
    // When the picture is one white axis-aligned rectangle on black: that rectangle.
    std::optional<SDL_Rect> whiteRect;
    bool maskAnalysed = false;
};

class TextureCache {
  public:
    // What a node uses a file for: its picture, or its mask.
    enum class Role { Picture, Mask };

    // Bytes the cache may hold before it frees textures no node draws, the oldest unused first.
    static constexpr std::size_t kDefaultBudget = std::size_t{64} << 20;

    explicit TextureCache(SDL_Renderer* renderer, std::size_t budget = kDefaultBudget)
        : renderer_(renderer), budget_(budget) {}
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture of `file` drawn by `user`; null when it cannot be made (remembered, so a
    // broken file is not decoded every frame). The file is looked at on disk only when a
    // node first asks for it.
    CachedTexture* get(const std::string& file, const DisplayObject& user,
                       Role role = Role::Picture);
    // Decodes `file` ahead of its first draw and keeps it as unused (the newest), when it fits
    // in the budget beside what is held: a preload never pushes another texture out. True when
    // the file is held decoded afterwards (or was already).
    bool preload(const std::string& file);
    // Screen-blend pass texture for channel 0..2 (see the renderer).
    SDL_Texture* screenPass(CachedTexture& t, int channel);
    // A white pixel for drawing solid colours the way textures are drawn.
    CachedTexture* solid();
    // Mask analysis: coverage and the rectangle fast path.
    void analyseMask(CachedTexture& t);

    // Lets go of users that are gone, keeping or freeing their textures; call once a frame.
    void collect();
    // Bytes of texture memory that live nodes draw (4 per pixel, helpers included).
    std::size_t bytes() const { return bytes_; }
    // Bytes kept for textures no node draws now.
    std::size_t idleBytes() const { return idleBytes_; }
    std::size_t count() const { return entries_.size(); }
    // Files decoded so far (a file kept and drawn again is not decoded again).
    std::size_t decodes() const { return decodes_; }
    void setBudget(std::size_t bytes);
    std::size_t budget() const { return budget_; }
    void clear();

  private:
    struct Key {
        std::string path;
        std::int64_t mtime;
        std::uintmax_t size;
        auto operator<=>(const Key&) const = default;
    };
    struct Entry {
        Key key;
        CachedTexture tex;
        bool failed = false;
        int users = 0;
        std::list<Entry*>::iterator idle;  // valid while users == 0
    };
    struct User {
        std::weak_ptr<const DisplayObject> node;
        Entry* entry;
    };
    struct UserKey {
        const DisplayObject* node;
        Role role;
        bool operator==(const UserKey&) const = default;
    };
    struct UserKeyHash {
        std::size_t operator()(const UserKey& k) const {
            return std::hash<const void*>()(k.node) ^ static_cast<std::size_t>(k.role);
        }
    };
    static std::size_t footprint(const CachedTexture& t);
    static Key keyOf(const std::string& file);
    void decode(Entry& entry);
    void release(CachedTexture& t);
    void drop(Entry* entry);
    void evict(Entry* entry);
    void trim();

    SDL_Renderer* renderer_;
    std::map<Key, std::unique_ptr<Entry>> entries_;
    std::unordered_map<UserKey, User, UserKeyHash> users_;
    // Entries no node draws, the longest unused first.
    std::list<Entry*> idle_;
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::size_t idleBytes_ = 0;
    std::size_t decodes_ = 0;
    CachedTexture solid_;
};

}  // namespace platform::sdl
