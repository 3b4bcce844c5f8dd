/*
 * Paints one frame at a time by walking a flat list of draw items in order and turning each into
 * SDL copies, fills or triangles. Control passes between drawRange and drawMasked, which call each
 * other and go one mask deeper each time, while drawItem paints the single items. The back of
 * targets_ says where the current surface lies in the output; toPixels and culled depend on it, so
 * it has to be pushed and popped in step with SDL's render target and clip. Text rasters are
 * cached per node and swept once the list has been painted.
 */
#include "platform/sdl/sdlrenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/sprite.h"

namespace platform::sdl {

namespace {

// Matrix entries smaller than this count as zero. A full turn leaves a sine of around 1e-16
// instead of 0, and should still take the axis-aligned paths.
constexpr double kEps = 1e-9;

// Screen has no case here and would come out as plain blending, so callers deal with it first:
// drawTexture passes Add instead, and drawShape runs its own passes.
SDL_BlendMode sdlBlend(BlendMode mode) {
    switch (mode) {
        case BlendMode::Add:
            return SDL_BLENDMODE_ADD;
        case BlendMode::Multiply:
            return SDL_BLENDMODE_MUL;
        default:
            return SDL_BLENDMODE_BLEND;
    }
}

// Multiplies two values that stand for 0 to 1 on a 0 to 255 scale: 128 and 128 give 64.25, so 64.
// The clamp keeps the narrowing cast in range.
Uint8 mul8(double a, double b) {
    return static_cast<Uint8>(std::clamp(std::lround(a * b / 255.0), 0L, 255L));
}

// Rounds to the nearest step, so 0.5 becomes 128, and anything under about 0.002 becomes 0, which
// the callers treat as nothing to draw.
Uint8 unit8(double v) {
    return static_cast<Uint8>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

SDL_FPoint map(const Affine& m, double x, double y) {
    const Point p = m.apply(x, y);
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// The outline of a shape's box grown by `d` (shrunk when negative), in box coordinates.
void outline(std::vector<SDL_FPoint>& out, NodeType type, double w, double h, double radius,
             double d, double pixelScale) {
    out.clear();
    const double x0 = -d, y0 = -d, x1 = w + d, y1 = h + d;
    // There is about one vertex per pixel of the ungrown radius: a width of 40 at scale 2 gives
    // 40, and a width of 200 stops at 96.
    if (type == NodeType::Circle) {
        const double r = std::max(0.0, w / 2 + d);
        // The count depends on the shape alone so that a stroke's two outlines pair up.
        const int n = std::clamp(static_cast<int>(w / 2 * pixelScale), 12, 96);
        for (int i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * i / n;
            out.push_back({static_cast<float>(w / 2 + r * std::cos(t)),
                           static_cast<float>(h / 2 + r * std::sin(t))});
        }
        return;
    }
    // The corner radius grows with the box so that both edges of a stroke stay concentric: radius
    // 10 with a stroke of 4 gives 12 outside and 8 inside. The clamp below stops corners from
    // overlapping and yields 0 when the box has shrunk away.
    double r = type == NodeType::RoundedRect ? radius + d : 0;
    r = std::clamp(r, 0.0, std::max(0.0, std::min(x1 - x0, y1 - y0) / 2));
    // The corners run from (x0, y0) round to (x0, y1). drawShape takes points 0 and 2 as opposite
    // corners, so this order must stay.
    if (type != NodeType::RoundedRect) {
        out.push_back({static_cast<float>(x0), static_cast<float>(y0)});
        out.push_back({static_cast<float>(x1), static_cast<float>(y0)});
        out.push_back({static_cast<float>(x1), static_cast<float>(y1)});
        out.push_back({static_cast<float>(x0), static_cast<float>(y1)});
        return;
    }
    // The count uses the ungrown radius because fillRing needs outlines of equal length. Radius 10
    // at scale 2 gives 10 steps, hence 44 points for any `d`.
    const int n = std::clamp(static_cast<int>(radius * pixelScale / 2), 3, 24);
    // With y pointing down, angle 0 is right and a quarter turn is down, so the arcs start at the
    // bottom right and go on to bottom left, top left and top right. The centres must keep that
    // order.
    const double cx[4] = {x1 - r, x0 + r, x0 + r, x1 - r};
    const double cy[4] = {y1 - r, y1 - r, y0 + r, y0 + r};
    for (int corner = 0; corner < 4; ++corner) {
        // Both ends of the arc are included; the straight sides are simply the edges between one
        // corner's last point and the next corner's first.
        for (int i = 0; i <= n; ++i) {
            const double t = std::numbers::pi / 2 * (corner + static_cast<double>(i) / n);
            out.push_back({static_cast<float>(cx[corner] + r * std::cos(t)),
                           static_cast<float>(cy[corner] + r * std::sin(t))});
        }
    }
}

}  // namespace

// A null `text` is accepted: textTexture then returns null and text items are skipped.
SdlRenderer::SdlRenderer(SDL_Renderer* renderer, ContentTransform transform,
                         std::shared_ptr<SdlText> text)
    : renderer_(renderer), transform_(transform), text_(std::move(text)), textures_(renderer) {}

// The text textures are raw SDL handles owned by this class. The SDL renderer is only borrowed,
// and it must still exist when this runs.
SdlRenderer::~SdlRenderer() {
    for (auto& [node, e] : texts_) {
        if (e.texture) SDL_DestroyTexture(e.texture);
    }
}

// Text rasters count four bytes per pixel, so one of 200 by 50 adds 40000. Entries that could not
// be rasterised have size zero.
std::size_t SdlRenderer::textureBytes() const {
    std::size_t bytes = textures_.bytes();
    for (const auto& [node, e] : texts_) bytes += static_cast<std::size_t>(e.width) * e.height * 4;
    return bytes;
}

// Drawing repeats every frame, so a lasting problem would otherwise be reported each time. The
// whole message is the key, so two files with the same trouble each get their own warning.
void SdlRenderer::warnOnce(const std::string& message) {
    if (!warned_.insert(message).second) return;
    if (warn_) {
        warn_(message);
    } else {
        std::fprintf(stderr, "warning: %s\n", message.c_str());
    }
}

// The rightmost matrix applies first: box to content, then content to output pixels, less the
// current target's origin. With scale 2, offset 10 and a target starting at 50, content x 30 lands
// on 2 * 30 + 10 - 50 = 20.
Affine SdlRenderer::toPixels(const Affine& boxToContent) const {
    const Target& t = targets_.back();
    const Affine content = {transform_.scale,
                            0,
                            0,
                            transform_.scale,
                            transform_.offsetX - t.offsetX,
                            transform_.offsetY - t.offsetY};
    return content * boxToContent;
}

// Both sides of the comparison are in output pixels, so the target's offset plays no part. Bounds
// that merely touch the area's edge are still drawn.
bool SdlRenderer::culled(const Bounds& b) const {
    if (b.empty()) return true;
    const Target& t = targets_.back();
    const double x0 = transform_.toPixelX(b.xMin), x1 = transform_.toPixelX(b.xMax);
    const double y0 = transform_.toPixelY(b.yMin), y1 = transform_.toPixelY(b.yMax);
    return x1 < t.area.x || y1 < t.area.y || x0 > t.area.x + t.area.w || y0 > t.area.y + t.area.h;
}

void SdlRenderer::render(const DrawList& list) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // The base entry covers the whole output. It must exist before any drawing, since toPixels and
    // culled read the back of the stack without checking.
    targets_.clear();
    targets_.push_back({0, 0, SDL_Rect{0, 0, w, h}});
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    drawRange(list, 0, list.items.size(), -1);
    // Sweeping waits until the list is done because drawing holds raw pointers to cache entries;
    // drawMasked keeps its mask entry across a whole nested drawRange.
    textures_.collect();
    collectTexts();
}

// The mask just inside `enclosing` on the chain from `mask` outwards, or -1 when `mask`
// is `enclosing` itself.
int SdlRenderer::outermostBelow(const DrawList& list, int mask, int enclosing) const {
    // For a chain C inside B inside A, starting from C gives A when `enclosing` is -1, B when it
    // is A, and -1 when it is C.
    int below = -1;
    for (int m = mask; m != enclosing && m >= 0; m = list.masks[m].parent) below = m;
    return below;
}

// The caller has already dealt with `enclosing` and the masks around it, so only masks further in
// matter here. Neighbouring items under the same next mask go to drawMasked as one run, and the
// mask is applied once to the group. Runs are never joined across an item outside the mask, as
// that would change the paint order.
void SdlRenderer::drawRange(const DrawList& list, std::size_t begin, std::size_t end,
                            int enclosing) {
    std::size_t i = begin;
    while (i < end) {
        const int m = outermostBelow(list, list.items[i].mask, enclosing);
        if (m < 0) {
            drawItem(list.items[i]);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < end) {
            bool inside = false;
            // Walking the whole chain keeps items of deeper masks in the run. With B inside A, the
            // masks none, A, B, A, none give one direct item, one run of three and one direct
            // item.
            for (int k = list.items[j].mask; k >= 0 && k != enclosing; k = list.masks[k].parent) {
                if (k == m) inside = true;
            }
            if (!inside) break;
            ++j;
        }
        drawMasked(list, i, j, m);
        i = j;
    }
}

// Applies one mask to a run, either as a clip rectangle or by drawing off screen and scaling alpha
// pixel by pixel. Both ways draw the contents through drawRange with this mask as the enclosing
// one, which is what ends the recursion.
void SdlRenderer::drawMasked(const DrawList& list, std::size_t begin, std::size_t end,
                             int maskIndex) {
    const DrawMask& dm = list.masks[maskIndex];
    CachedTexture* mask =
        textures_.get(dm.mask->file(), *list.items[begin].node, TextureCache::Role::Mask);
    if (mask) textures_.analyseMask(*mask);
    if (!mask || mask->coverage.empty()) {
        warnOnce("mask " + dm.mask->file() + " cannot be made; drawing unmasked");
        // Passing `maskIndex` marks this mask as dealt with; passing the outer mask would bring
        // the same run straight back here.
        drawRange(list, begin, end, maskIndex);
        return;
    }
    // This is a copy because nested calls push onto targets_, which may reallocate it, and the
    // values are needed again after they return.
    const Target outer = targets_.back();
    // Mask pixels to output pixels.
    const Affine content = {transform_.scale,  0, 0, transform_.scale, transform_.offsetX,
                            transform_.offsetY};
    // The innermost scale takes texture pixels to the mask's own size: a mask 100 units wide with
    // a 200 pixel texture is scaled by 0.5. The result stays in output pixels, like the areas it
    // is intersected with.
    const Affine mm =
        content * dm.transform *
        Affine::scale(dm.mask->width() / mask->width, dm.mask->height() / mask->height);
    const Bounds mb = mm.mapBox(0, 0, mask->width, mask->height);
    // The region is rounded outwards so that partly covered edge pixels belong to it: 10.3 to 20.2
    // becomes 10 to 21.
    SDL_Rect region{static_cast<int>(std::floor(mb.xMin)), static_cast<int>(std::floor(mb.yMin)), 0,
                    0};
    region.w = static_cast<int>(std::ceil(mb.xMax)) - region.x;
    region.h = static_cast<int>(std::ceil(mb.yMax)) - region.y;
    SDL_Rect clipped;
    // A mask that misses the current area hides the whole run, so none of it is drawn.
    if (!SDL_IntersectRect(&region, &outer.area, &clipped)) return;

    // Mirrored masks are excluded along with rotated ones, as the clip below takes its width and
    // height from corners in ascending order.
    const bool axisAligned = std::abs(mm.b) < kEps && std::abs(mm.c) < kEps && mm.a > 0 && mm.d > 0;
    if (!forceGeneralMasks_ && mask->whiteRect && axisAligned) {
        const SDL_Rect& wr = *mask->whiteRect;
        const Point p0 = mm.apply(wr.x, wr.y), p1 = mm.apply(wr.x + wr.w, wr.y + wr.h);
        // Each edge is rounded by itself and the size is their difference, so masks sharing an
        // edge meet without gap or overlap. Edges at 10.4 and 20.6 give x 10 and width 11.
        SDL_Rect clip{static_cast<int>(std::lround(p0.x)), static_cast<int>(std::lround(p0.y)), 0,
                      0};
        clip.w = static_cast<int>(std::lround(p1.x)) - clip.x;
        clip.h = static_cast<int>(std::lround(p1.y)) - clip.y;
        SDL_Rect inner;
        if (!SDL_IntersectRect(&clip, &outer.area, &inner)) return;
        SDL_Rect previous;
        const bool hadClip = SDL_RenderIsClipEnabled(renderer_);
        SDL_RenderGetClipRect(renderer_, &previous);
        // SDL takes clips in the current target's coordinates, while `inner` is in output pixels.
        SDL_Rect local{inner.x - static_cast<int>(outer.offsetX),
                       inner.y - static_cast<int>(outer.offsetY), inner.w, inner.h};
        if (hadClip) SDL_IntersectRect(&local, &previous, &local);
        // Drawing still goes to the same surface, so the offsets stay and only the area shrinks,
        // which lets culled drop items outside the mask.
        targets_.push_back({outer.offsetX, outer.offsetY, inner});
        SDL_RenderSetClipRect(renderer_, &local);
        drawRange(list, begin, end, maskIndex);
        targets_.pop_back();
        // Null switches clipping off again; the saved rectangle means something only if a clip was
        // active before.
        SDL_RenderSetClipRect(renderer_, hadClip ? &previous : nullptr);
        return;
    }

    // General path: draw into a target over the region, then weigh alpha by the mask.
    SDL_Texture* previousTarget = SDL_GetRenderTarget(renderer_);
    SDL_Rect previousClip;
    const bool hadClip = SDL_RenderIsClipEnabled(renderer_);
    SDL_RenderGetClipRect(renderer_, &previousClip);
    SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, clipped.w, clipped.h);
    // Without an off-screen target the run is drawn unmasked onto the current one.
    if (!target) {
        drawRange(list, begin, end, maskIndex);
        return;
    }
    SDL_SetRenderTarget(renderer_, target);
    // The target is exactly as large as the clipped region and needs no clip of its own.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    // Transparent black leaves untouched pixels at alpha 0, which the loop below skips.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    // The region's corner becomes this target's (0, 0), so nested drawing and nested masks go on
    // working in output pixels.
    targets_.push_back({static_cast<double>(clipped.x), static_cast<double>(clipped.y), clipped});
    drawRange(list, begin, end, maskIndex);
    targets_.pop_back();
    std::vector<Uint32> pixels(static_cast<std::size_t>(clipped.w) * clipped.h);
    // SDL reads from the current render target, so this has to come before the previous one is
    // restored.
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                         clipped.w * 4);
    // The target goes back first, because the clip set next applies to whichever target is
    // current.
    SDL_SetRenderTarget(renderer_, previousTarget);
    SDL_RenderSetClipRect(renderer_, hadClip ? &previousClip : nullptr);
    SDL_DestroyTexture(target);

    const Affine inverse = mm.inverse();
    for (int y = 0; y < clipped.h; ++y) {
        for (int x = 0; x < clipped.w; ++x) {
            Uint32& p = pixels[static_cast<std::size_t>(y) * clipped.w + x];
            const Uint32 a = p >> 24;
            if (a == 0) continue;
            // The pixel's centre is mapped back into the mask and the texel under it is taken.
            // With a mask at offset 10 and scale 2, output pixel 13 gives (13.5 - 10) / 2 = 1.75,
            // so texel 1. Outside the mask the coverage stays 0.
            const Point uv = inverse.apply(clipped.x + x + 0.5, clipped.y + y + 0.5);
            const int u = static_cast<int>(std::floor(uv.x)),
                      v = static_cast<int>(std::floor(uv.y));
            Uint32 cov = 0;
            if (u >= 0 && v >= 0 && u < mask->width && v < mask->height) {
                cov = mask->coverage[static_cast<std::size_t>(v) * mask->width + u];
            }
            // Drawing onto a transparent target left colours weighted by alpha: undo that.
            auto un = [&](Uint32 c) { return std::min<Uint32>(255, (c * 255 + a / 2) / a); };
            // With alpha 128, a stored 64 becomes (64 * 255 + 64) / 128 = 128. Skipping alpha 0
            // above also keeps this division valid.
            const Uint32 r = un((p >> 16) & 0xff), g = un((p >> 8) & 0xff), b = un(p & 0xff);
            // Only alpha is scaled by the coverage, since the final blend multiplies colour by
            // alpha itself. Alpha 200 under coverage 128 gives 100.
            p = ((a * cov + 127) / 255) << 24 | r << 16 | g << 8 | b;
        }
    }
    SDL_Texture* result = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STREAMING, clipped.w, clipped.h);
    if (!result) return;
    SDL_UpdateTexture(result, nullptr, pixels.data(), clipped.w * 4);
    // The items' own blend modes took effect inside the target; the finished region goes onto the
    // outer one with ordinary alpha blending.
    SDL_SetTextureBlendMode(result, SDL_BLENDMODE_BLEND);
    SDL_Rect dst{clipped.x - static_cast<int>(outer.offsetX),
                 clipped.y - static_cast<int>(outer.offsetY), clipped.w, clipped.h};
    SDL_RenderCopy(renderer_, result, nullptr, &dst);
    SDL_DestroyTexture(result);
}

// Invisible and off-area items leave before either cache is asked for a texture. The casts below
// rely on `type` matching the node's real class.
void SdlRenderer::drawItem(const DrawItem& item) {
    if (item.alpha <= 0 || culled(item.contentBounds)) return;
    switch (item.type) {
        case NodeType::Image: {
            const auto* image = static_cast<const Image*>(item.node);
            CachedTexture* t = textures_.get(image->file(), *item.node);
            if (!t) return;
            const SDL_Rect src{0, 0, t->width, t->height};
            drawTexture(t->texture, t, src, toPixels(item.transform), 0, 0, item.width, item.height,
                        item, item.tint);
            return;
        }
        case NodeType::Sprite: {
            const auto* sprite = static_cast<const Sprite*>(item.node);
            const auto& sheet = sprite->sheet();
            if (!sheet) return;
            CachedTexture* t = textures_.get(sheet->file(), *item.node);
            if (!t || sheet->contentWidth() <= 0 || sheet->contentHeight() <= 0) return;
            const SheetFrame& f = sprite->currentFrame();
            // Frames are in the sheet's content units; the texture may be a twin of
            // another size.
            const double kx = t->width / sheet->contentWidth();
            const double ky = t->height / sheet->contentHeight();
            // A sheet 512 units wide with a 1024 pixel texture has factor 2, so a frame at x 30
            // and 15 wide is read from pixel 60, 30 wide. Frames that round to nothing or reach
            // beyond the texture are skipped.
            SDL_Rect src{static_cast<int>(std::lround(f.x * kx)),
                         static_cast<int>(std::lround(f.y * ky)),
                         static_cast<int>(std::lround(f.width * kx)),
                         static_cast<int>(std::lround(f.height * ky))};
            if (src.w <= 0 || src.h <= 0 || src.x < 0 || src.y < 0 || src.x + src.w > t->width ||
                src.y + src.h > t->height) {
                return;
            }
            // A trimmed frame fills only its part of the box. With a box 100 wide drawn at 50, a
            // frame 60 wide with source x 20 covers 10 to 40.
            const double x0 = f.trimmed ? f.sourceX : 0, y0 = f.trimmed ? f.sourceY : 0;
            const double bw = f.boxWidth() > 0 ? item.width / f.boxWidth() : 1;
            const double bh = f.boxHeight() > 0 ? item.height / f.boxHeight() : 1;
            drawTexture(t->texture, t, src, toPixels(item.transform), x0 * bw, y0 * bh,
                        (x0 + f.width) * bw, (y0 + f.height) * bh, item, item.tint);
            return;
        }
        case NodeType::Text: {
            const auto* text = static_cast<const Text*>(item.node);
            TextEntry* e = textTexture(item);
            if (!e || !e->texture) return;
            const Color c = text->color;
            // Colour is applied when drawing and is not among the fields textTexture compares, so
            // a colour change keeps the cached raster.
            const Color colour{mul8(c.r, item.tint.r), mul8(c.g, item.tint.g),
                               mul8(c.b, item.tint.b), mul8(c.a, item.tint.a)};
            const SDL_Rect src{0, 0, e->width, e->height};
            // The raster is made at output scale, so dividing by it gives content units that
            // toPixels scales back up: 300 pixels at scale 2 are 150 units.
            const double s = transform_.scale;
            if (text->embossed) {
                // The relief goes under the text: light one point below, shade one above.
                DrawItem shade = item;
                shade.alpha = item.alpha * 0.5;
                // The relief takes only the tint's alpha; the text's own colour and the tint's
                // red, green and blue do not reach it.
                const Color white{255, 255, 255, item.tint.a}, black{0, 0, 0, item.tint.a};
                // The translation stands on the left and so applies after the item's transform:
                // the shift stays vertical in content space even for rotated text.
                drawTexture(e->texture, nullptr, src,
                            toPixels(Affine::translate(0, 1) * item.transform), 0, 0, e->width / s,
                            e->height / s, shade, white);
                drawTexture(e->texture, nullptr, src,
                            toPixels(Affine::translate(0, -1) * item.transform), 0, 0, e->width / s,
                            e->height / s, shade, black);
            }
            drawTexture(e->texture, nullptr, src, toPixels(item.transform), 0, 0, e->width / s,
                        e->height / s, item, colour);
            return;
        }
        case NodeType::Rect:
        case NodeType::RoundedRect:
        case NodeType::Circle:
            drawShape(item);
            return;
        case NodeType::Group:
            return;
    }
}

// Draws `src` over the box rectangle (x0, y0) to (x1, y1). Blend mode and modulation are set on
// the texture first, then `copy` picks the simplest SDL call that the matrix allows.
void SdlRenderer::drawTexture(SDL_Texture* tex, CachedTexture* cached, const SDL_Rect& src,
                              const Affine& m, double x0, double y0, double x1, double y1,
                              const DrawItem& item, Color colour) {
    const double alpha = std::clamp(item.alpha, 0.0, 1.0) * colour.a / 255.0;
    const Uint8 alphaMod = unit8(alpha);
    if (alphaMod == 0) return;
    const Point p0 = m.apply(x0, y0);
    const double rw = x1 - x0, rh = y1 - y0;
    auto copy = [&](SDL_Texture* t) {
        if (std::abs(m.b) < kEps && std::abs(m.c) < kEps) {
            // SDL wants positive sizes, so a mirrored axis becomes a flip: with p0.x at 100 and w
            // at -40 the picture covers 60 to 100, flipped.
            const double w = m.a * rw, h = m.d * rh;
            const SDL_FRect dst{static_cast<float>(p0.x + std::min(0.0, w)),
                                static_cast<float>(p0.y + std::min(0.0, h)),
                                static_cast<float>(std::abs(w)), static_cast<float>(std::abs(h))};
            const int flip = (w < 0 ? SDL_FLIP_HORIZONTAL : 0) | (h < 0 ? SDL_FLIP_VERTICAL : 0);
            if (flip == 0) {
                SDL_RenderCopyF(renderer_, t, &src, &dst);
            } else {
                SDL_RenderCopyExF(renderer_, t, &src, &dst, 0, nullptr,
                                  static_cast<SDL_RendererFlip>(flip));
            }
            return;
        }
        const double sx = std::hypot(m.a, m.b);
        const double det = m.a * m.d - m.b * m.c;
        // Perpendicular axes mean rotation and scale without shear. The determinant gives the
        // second axis its sign, and a negative one becomes a vertical flip. For a = 0, b = 2, c =
        // -3, d = 0 the scales are 2 and 3 and the angle is 90 degrees.
        if (sx > kEps && std::abs(m.a * m.c + m.b * m.d) < 1e-6 * sx * sx) {
            const double sy = det / sx;
            // SDL turns the rectangle about its own centre when given no pivot, so the rectangle
            // is placed around the mapped centre and not the mapped corner.
            const Point centre = m.apply((x0 + x1) / 2, (y0 + y1) / 2);
            const double w = sx * rw, h = std::abs(sy) * rh;
            const SDL_FRect dst{static_cast<float>(centre.x - w / 2),
                                static_cast<float>(centre.y - h / 2), static_cast<float>(w),
                                static_cast<float>(h)};
            SDL_RenderCopyExF(renderer_, t, &src, &dst,
                              std::atan2(m.b, m.a) * 180 / std::numbers::pi, nullptr,
                              sy < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
            return;
        }
        // Sheared: two textured triangles.
        int tw = 1, th = 1;
        SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
        const float u0 = static_cast<float>(src.x) / tw, v0 = static_cast<float>(src.y) / th;
        const float u1 = static_cast<float>(src.x + src.w) / tw;
        const float v1 = static_cast<float>(src.y + src.h) / th;
        // SDL_RenderGeometry ignores a texture's colour and alpha modulation, so both are carried
        // over into the vertices.
        Uint8 r = 255, g = 255, b = 255, a = 255;
        SDL_GetTextureColorMod(t, &r, &g, &b);
        SDL_GetTextureAlphaMod(t, &a);
        const SDL_Color vc{r, g, b, a};
        verts_.clear();
        verts_.push_back({map(m, x0, y0), vc, {u0, v0}});
        verts_.push_back({map(m, x1, y0), vc, {u1, v0}});
        verts_.push_back({map(m, x1, y1), vc, {u1, v1}});
        verts_.push_back({map(m, x0, y1), vc, {u0, v1}});
        indices_.assign({0, 1, 2, 0, 2, 3});
        drawGeometry(t, verts_, &indices_);
    };

    // Text comes without a cache entry and so has no screen passes; it falls to the other branch,
    // where Screen is drawn as Add.
    if (item.blend == BlendMode::Screen && cached) {
        // d + k(1 - d), k = A·a·s·c per channel, in passes the software renderer can do:
        // multiply one channel of the destination by 1 - k, then add k.
        const Uint8 tint[3] = {colour.r, colour.g, colour.b};
        for (int ch = 0; ch < 3; ++ch) {
            SDL_Texture* pass = textures_.screenPass(*cached, ch);
            if (!pass) continue;
            // The multiply passes must all come before the final add, as they have to act on the
            // untouched destination. A channel whose pass is missing is only added to.
            const Uint8 k = mul8(alphaMod, tint[ch]);
            SDL_SetTextureAlphaMod(pass, k);
            SDL_SetTextureColorMod(pass, ch == 0 ? 255 : k, ch == 1 ? 255 : k, ch == 2 ? 255 : k);
            copy(pass);
        }
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_ADD);
    } else {
        SDL_SetTextureBlendMode(
            tex, sdlBlend(item.blend == BlendMode::Screen ? BlendMode::Add : item.blend));
    }
    // Modulation stays on a shared texture after a draw, so it is set anew each time, and before
    // `copy`, whose sheared path reads it back.
    SDL_SetTextureColorMod(tex, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(tex, alphaMod);
    copy(tex);
}

void SdlRenderer::drawGeometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& verts,
                               const std::vector<int>* indices) {
    SDL_RenderGeometry(renderer_, tex, verts.data(), static_cast<int>(verts.size()),
                       indices ? indices->data() : nullptr,
                       indices ? static_cast<int>(indices->size()) : 0);
}

// Builds a fan of triangles around the average of the points, which suits the convex shapes that
// outline makes. Four points give five vertices and twelve indices, the last triangle being 0, 4,
// 1.
void SdlRenderer::fillPolygon(const std::vector<SDL_FPoint>& pts, SDL_Color colour,
                              BlendMode blend) {
    if (pts.size() < 3) return;
    SDL_FPoint c{0, 0};
    for (auto& p : pts) {
        c.x += p.x;
        c.y += p.y;
    }
    c.x /= static_cast<float>(pts.size());
    c.y /= static_cast<float>(pts.size());
    verts_.clear();
    indices_.clear();
    verts_.push_back({c, colour, {0, 0}});
    for (auto& p : pts) verts_.push_back({p, colour, {0, 0}});
    const int n = static_cast<int>(pts.size());
    for (int i = 0; i < n; ++i) {
        indices_.push_back(0);
        indices_.push_back(1 + i);
        indices_.push_back(1 + (i + 1) % n);
    }
    // Geometry without a texture takes its blend mode from the renderer's draw state.
    SDL_SetRenderDrawBlendMode(renderer_, sdlBlend(blend));
    drawGeometry(nullptr, verts_, &indices_);
}

void SdlRenderer::fillRing(const std::vector<SDL_FPoint>& outer,
                           const std::vector<SDL_FPoint>& inner, SDL_Color colour,
                           BlendMode blend) {
    const int n = static_cast<int>(outer.size());
    // Points are paired by index, so outlines of different length cannot be joined and nothing is
    // drawn.
    if (n < 3 || inner.size() != outer.size()) return;
    verts_.clear();
    indices_.clear();
    for (int i = 0; i < n; ++i) {
        verts_.push_back({outer[i], colour, {0, 0}});
        verts_.push_back({inner[i], colour, {0, 0}});
    }
    for (int i = 0; i < n; ++i) {
        // Outer points sit at even indices and their inner partners right after them. With n = 4,
        // the last step joins 6 and 7 to 0 and 1 and closes the ring.
        const int o0 = 2 * i, i0 = 2 * i + 1, o1 = 2 * ((i + 1) % n), i1 = o1 + 1;
        indices_.insert(indices_.end(), {o0, o1, i1, o0, i1, i0});
    }
    SDL_SetRenderDrawBlendMode(renderer_, sdlBlend(blend));
    drawGeometry(nullptr, verts_, &indices_);
}

void SdlRenderer::drawShape(const DrawItem& item) {
    const auto* rect = static_cast<const Rect*>(item.node);
    const Affine m = toPixels(item.transform);
    const double w = item.width, h = item.height;
    const double radius = item.type == NodeType::RoundedRect
                              ? static_cast<const RoundedRect*>(rect)->cornerRadius
                              : 0;
    // `d1` is the offset of the filled outline or of a ring's outer edge, and `d0` that of its
    // inner edge. Points are converted to pixels once, and all blend passes reuse them.
    auto paint = [&](Color base, bool ring, double d0, double d1) {
        const double a = std::clamp(item.alpha, 0.0, 1.0) * base.a / 255.0 * item.tint.a / 255.0;
        const Uint8 alpha = unit8(a);
        if (alpha == 0) return;
        const Uint8 rgb[3] = {mul8(base.r, item.tint.r), mul8(base.g, item.tint.g),
                              mul8(base.b, item.tint.b)};
        auto build = [&](std::vector<SDL_FPoint>& out, double d) {
            outline(out, item.type, w, h, radius, d, transform_.scale);
            for (auto& p : out) p = map(m, p.x, p.y);
        };
        build(outline_, d1);
        if (ring) build(inner_, d0);
        auto draw = [&](SDL_Color c, BlendMode blend) {
            if (ring) {
                fillRing(outline_, inner_, c, blend);
                return;
            }
            const bool plainRect =
                item.type == NodeType::Rect && std::abs(m.b) < kEps && std::abs(m.c) < kEps;
            if (plainRect) {
                // Points 0 and 2 are opposite corners; the minimum and the absolute differences
                // keep the rectangle valid when the transform mirrors it.
                const float x0 = std::min(outline_[0].x, outline_[2].x);
                const float y0 = std::min(outline_[0].y, outline_[2].y);
                const SDL_FRect r{x0, y0, std::abs(outline_[2].x - outline_[0].x),
                                  std::abs(outline_[2].y - outline_[0].y)};
                SDL_SetRenderDrawBlendMode(renderer_, sdlBlend(blend));
                SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
                SDL_RenderFillRectF(renderer_, &r);
            } else {
                fillPolygon(outline_, c, blend);
            }
        };
        const bool plainRect = item.type == NodeType::Rect && !ring;
        CachedTexture* white =
            plainRect && item.blend == BlendMode::Screen ? textures_.solid() : nullptr;
        if (white) {
            // Same passes as a picture, so solid and textured screen draws agree exactly.
            drawTexture(white->texture, white, SDL_Rect{0, 0, 1, 1}, m, 0, 0, w, h, item,
                        {rgb[0], rgb[1], rgb[2], unit8(base.a / 255.0 * item.tint.a / 255.0)});
        } else if (item.blend == BlendMode::Screen) {
            for (int ch = 0; ch < 3; ++ch) {
                // SDL's multiply gives s * d + d * (1 - alpha). With alpha k, a channel set to 0
                // becomes d * (1 - k), while the two set to k keep d. For d = 200 and k = 128 that
                // leaves about 100, and the add below brings it to 228, the screen result.
                const Uint8 k = mul8(alpha, rgb[ch]);
                SDL_Color c{k, k, k, k};
                (ch == 0 ? c.r : ch == 1 ? c.g : c.b) = 0;
                draw(c, BlendMode::Multiply);
            }
            draw({rgb[0], rgb[1], rgb[2], alpha}, BlendMode::Add);
        } else {
            draw({rgb[0], rgb[1], rgb[2], alpha}, item.blend);
        }
    };
    paint(rect->fill, false, 0, 0);
    // The stroke is centred on the edge and painted over the fill: a width of 4 reaches 2 units to
    // each side.
    if (rect->strokeWidth > 0) {
        paint(rect->stroke, true, -rect->strokeWidth / 2, rect->strokeWidth / 2);
    }
}

// Returns null only when there is no text rasteriser; otherwise the entry may still lack a
// texture, which callers must check. The pointer stays good until collectTexts erases the entry.
SdlRenderer::TextEntry* SdlRenderer::textTexture(const DrawItem& item) {
    const auto* text = static_cast<const Text*>(item.node);
    if (!text_) return nullptr;
    const TextLayout& layout = text->layout();
    TextEntry& e = texts_[item.node];
    // The key is a plain address that a new node may reuse after the old one dies, so the weak
    // pointer is checked too. A failed raster leaves no texture and is tried again at the next
    // draw.
    if (e.texture && !e.node.expired() && e.text == text->text() && e.font == text->font() &&
        e.boxWidth == item.width && e.boxHeight == text->boxHeight() && e.align == text->align) {
        return &e;
    }
    if (e.texture) SDL_DestroyTexture(e.texture);
    // Clearing the entry drops the destroyed handle and the old size, so a failure below leaves it
    // empty.
    e = TextEntry{};
    // A weak reference lets the cache notice a dead node without keeping it alive.
    e.node = item.node->weak_from_this();
    e.text = text->text();
    e.font = text->font();
    e.boxWidth = item.width;
    e.boxHeight = text->boxHeight();
    e.align = text->align;
    text_->setPixelScale(transform_.scale);
    SDL_Surface* s =
        text_->rasterise(layout, text->font(), text->align, item.width, text->boxHeight());
    if (!s) return &e;
    e.texture = SDL_CreateTextureFromSurface(renderer_, s);
    e.width = s->w;
    e.height = s->h;
    SDL_FreeSurface(s);
    if (e.texture) SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeNearest);
    return &e;
}

// A node taken off the display loses its raster even if something still holds it; drawing it again
// would make a new one.
void SdlRenderer::collectTexts() {
    for (auto it = texts_.begin(); it != texts_.end();) {
        auto node = it->second.node.lock();
        if (!node || node->isRemoved()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform::sdl
