/*
 * Plays sequences of frames from an image sheet, with the runtime moving all sprites on in one
 * phase of its loop. A sprite registers itself on construction and remembers its slot in the
 * runtime's array. Sequences are fitted to the sheet at that point, so playback can index frames
 * directly. Calls that change playback raise a version number, by which the loop notices that a
 * listener altered the sprite in the middle of a step.
 */
#include "platform/sprite.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/runtime.h"
#include "platform/runtime_impl.h"

namespace platform {

ImageSheet::ImageSheet(std::string file, ImageInfo info, SheetOptions options)
    : file_(std::move(file)),
      info_(info),
      frames_(std::move(options.frames)),
      contentW_(options.sheetContentWidth > 0 ? options.sheetContentWidth : info.width),
      contentH_(options.sheetContentHeight > 0 ? options.sheetContentHeight : info.height) {}

// Frame numbers count from 1, so 0 throws just as a number past the end does.
const SheetFrame& ImageSheet::frame(std::size_t number) const {
    if (number < 1 || number > frames_.size()) throw std::out_of_range("sheet frame out of range");
    return frames_[number - 1];
}

namespace {

const SheetFrame kNoFrame{};

// The time covers the whole sequence: 500 ms over 10 frames is 50 ms each. Without a time, frames
// run at 30 a second.
double frameDuration(const SpriteSequence& s) {
    auto n = static_cast<double>(std::max<std::size_t>(1, s.frames.size()));
    return s.time > 0 ? s.time / n : 1000.0 / 30.0;
}

}  // namespace

Sprite::Sprite(Runtime& rt, std::shared_ptr<ImageSheet> sheet,
               std::vector<SpriteSequence> sequences)
    : DisplayObject(rt), sheet_(std::move(sheet)) {
    fit(std::move(sequences));
    rt.impl().registerSprite(*this);
}

// The given list is shared without a copy only when every sequence names its frames explicitly and
// all lie within the sheet. Otherwise this sprite gets a fitted list of its own, since the shared
// one is const and others may hold it.
Sprite::Sprite(Runtime& rt, std::shared_ptr<ImageSheet> sheet, SequenceList sequences)
    : DisplayObject(rt), sheet_(std::move(sheet)) {
    const int count = sheet_ ? static_cast<int>(sheet_->frameCount()) : 0;
    const auto fits = [count](const SpriteSequence& s) {
        return !s.frames.empty() && std::all_of(s.frames.begin(), s.frames.end(),
                                                [count](int f) { return f >= 1 && f <= count; });
    };
    if (sequences && !sequences->empty() && std::all_of(sequences->begin(), sequences->end(), fits))
        sequences_ = std::move(sequences);
    else
        fit(sequences ? *sequences : std::vector<SpriteSequence>{});
    rt.impl().registerSprite(*this);
}

// Start 3 with count 4 expands to 3, 4, 5, 6, and a sheet of 5 frames leaves 3, 4, 5. Sequences
// left empty go; if none remain, one named "default" runs over the whole sheet. Without a sheet
// the list is empty but never null, which the getters rely on.
void Sprite::fit(std::vector<SpriteSequence> sequences) {
    const int count = sheet_ ? static_cast<int>(sheet_->frameCount()) : 0;
    std::vector<SpriteSequence> kept;
    // Frame numbers outside the sheet come from bad descriptors; they are dropped rather
    // than drawn from memory that is not there.
    for (auto& s : sequences) {
        if (s.frames.empty() && s.count > 0)
            for (int i = 0; i < s.count; ++i) s.frames.push_back(s.start + i);
        std::erase_if(s.frames, [&](int f) { return f < 1 || f > count; });
        if (!s.frames.empty()) kept.push_back(std::move(s));
    }
    if (kept.empty() && count > 0) {
        SpriteSequence all;
        all.name = "default";
        for (int i = 1; i <= count; ++i) all.frames.push_back(i);
        kept.push_back(std::move(all));
    }
    sequences_ = std::make_shared<const std::vector<SpriteSequence>>(std::move(kept));
}

Sprite::~Sprite() {
    // The slot holds this marker once the sprite has left the array or the runtime has detached
    // it, and then the runtime is not touched.
    if (slot_ != static_cast<std::size_t>(-1)) runtime().impl().unregisterSprite(*this);
}

void Sprite::onRemove() {
    playing_ = false;
    // Marked rather than erased, because removal can happen inside a listener while emit is
    // walking this list.
    for (auto& l : listeners_) l.live = false;
    if (slot_ != static_cast<std::size_t>(-1)) runtime().impl().unregisterSprite(*this);
}

Point Sprite::boxOrigin() const {
    return DisplayObject::boxOrigin();
}

const SheetFrame& Sprite::currentFrame() const {
    if (sequences_->empty()) return kNoFrame;
    return sheet_->frame(static_cast<std::size_t>((*sequences_)[seq_].frames[frameIndex_]));
}

int Sprite::sheetFrame() const {
    return sequences_->empty() ? 0 : (*sequences_)[seq_].frames[frameIndex_];
}

double Sprite::width() const {
    return currentFrame().boxWidth();
}
double Sprite::height() const {
    return currentFrame().boxHeight();
}

int Sprite::numFrames() const {
    return sequences_->empty() ? 0 : static_cast<int>((*sequences_)[seq_].frames.size());
}

const std::string& Sprite::sequence() const {
    static const std::string none;
    return sequences_->empty() ? none : (*sequences_)[seq_].name;
}

// Stops playback and rewinds, so the next play announces Began again. The first sequence with the
// name is taken, and an unknown name changes nothing.
void Sprite::setSequence(std::string_view name) {
    if (isRemoved()) return;
    for (std::size_t i = 0; i < sequences_->size(); ++i) {
        if ((*sequences_)[i].name == name) {
            seq_ = i;
            frameIndex_ = 0;
            pass_ = 0;
            acc_ = 0;
            playing_ = false;
            pendingBegan_ = false;
            finished_ = false;
            fresh_ = true;
            ++version_;
            return;
        }
    }
}

void Sprite::play() {
    if (isRemoved() || sequences_->empty() || playing_) return;
    // A paused sprite skips this block and resumes with its leftover time and no new Began. A
    // fresh one keeps its frame, so setFrame before the first play decides where it starts; a
    // finished one goes back to the first.
    if (fresh_ || finished_) {
        if (finished_) frameIndex_ = 0;
        pass_ = 0;
        acc_ = 0;
        finished_ = false;
        fresh_ = false;
        pendingBegan_ = true;
    }
    playing_ = true;
    // Restarting the clock keeps the time spent paused from being played at once, and the start
    // frame holds the first step back until the next frame.
    lastTime_ = runtime().frameTime();
    startFrame_ = runtime().frameNumber() + 1;
    ++version_;
}

void Sprite::pause() {
    if (!playing_) return;
    playing_ = false;
    ++version_;
}

void Sprite::setFrame(int frame) {
    if (isRemoved() || sequences_->empty()) return;
    // Out-of-range numbers are clamped: 99 in a sequence of 8 frames shows the eighth. Playback
    // goes on if it was running.
    frameIndex_ = std::clamp(frame, 1, numFrames()) - 1;
    acc_ = 0;
    finished_ = false;
    lastTime_ = runtime().frameTime();
    ++version_;
}

ListenerId Sprite::addSpriteListener(SpriteListener fn) {
    if (isRemoved() || !fn) return 0;
    ListenerId id = runtime().impl().newListenerId();
    listeners_.push_back({id, std::make_shared<SpriteListener>(std::move(fn)), true});
    return id;
}

void Sprite::removeSpriteListener(ListenerId id) {
    for (auto& l : listeners_)
        if (l.id == id) l.live = false;
}

// --- the loop's sprite phase ---

void RuntimeImpl::registerSprite(Sprite& s) {
    s.slot_ = sprites.size();
    sprites.push_back(&s);
}

void RuntimeImpl::unregisterSprite(Sprite& s) {
    std::size_t i = s.slot_;
    if (i >= sprites.size() || sprites[i] != &s) return;
    // The last sprite fills the gap, which avoids shifting the array but changes its order.
    sprites[i] = sprites.back();
    sprites[i]->slot_ = i;
    sprites.pop_back();
    // Must come last: when the sprite is itself the final element, the lines above write its old
    // slot back.
    s.slot_ = static_cast<std::size_t>(-1);
}

void RuntimeImpl::detachSprites() {
    for (Sprite* s : sprites) s->slot_ = static_cast<std::size_t>(-1);
    sprites.clear();
}

namespace {

void emit(Runtime& rt, Sprite& s, Sprite::ListenerList& listeners, SpritePhase phase) {
    SpriteEvent ev{phase, &s};
    // The count is fixed first, so a listener added during an event does not hear that event.
    const std::size_t n = listeners.size();
    for (std::size_t i = 0; i < n && !s.isRemoved(); ++i) {
        if (!listeners[i].live) continue;
        // Holding the function keeps it alive if the list reallocates while it runs.
        std::shared_ptr<SpriteListener> fn = listeners[i].fn;
        rt.guarded("sprite listener", [&] { (*fn)(ev); });
    }
}

}  // namespace

void RuntimeImpl::runSprites() {
    // Listeners may create or destroy sprites and so change the array; the snapshot stays fixed
    // and its shared pointers keep each sprite alive through its step.
    spriteSnapshot.clear();
    for (Sprite* s : sprites)
        if (s->playing_ && s->startFrame_ <= frame)
            if (auto p = std::static_pointer_cast<Sprite>(s->weak_from_this().lock()))
                spriteSnapshot.push_back(std::move(p));
    // A long stall must not spin on a fast sequence; beyond this many frames the rest drops.
    constexpr int kMaxEventsPerStep = 4096;
    for (const auto& sp : spriteSnapshot) {
        Sprite& s = *sp;
        // Checked again because a listener of an earlier sprite may have paused, removed or
        // restarted this one.
        if (s.isRemoved() || !s.playing_ || s.startFrame_ > frame) continue;
        double dt = now - s.lastTime_;
        s.lastTime_ = now;
        const std::uint64_t v = s.version_;
        if (s.pendingBegan_) {
            s.pendingBegan_ = false;
            emit(self, s, s.listeners_, SpritePhase::Began);
            if (s.version_ != v || s.isRemoved()) continue;
        }
        // A negative scale counts as zero, so playback can freeze but not run backwards.
        s.acc_ += dt * std::max(0.0, s.timeScale);
        const SpriteSequence& seq = (*s.sequences_)[s.seq_];
        const double fd = frameDuration(seq);
        const int n = static_cast<int>(seq.frames.size());
        int events = 0;
        // With 50 ms frames, 10 ms left over and 120 ms elapsed, two frames pass and 30 ms stay
        // for the next step. The small tolerance lets a sum that rounding left just short still
        // count as a full frame.
        while (s.playing_ && s.acc_ + 1e-9 >= fd) {
            if (++events > kMaxEventsPerStep) {
                s.acc_ = std::fmod(s.acc_, fd);
                break;
            }
            s.acc_ -= fd;
            if (s.frameIndex_ + 1 < n) {
                ++s.frameIndex_;
                emit(self, s, s.listeners_, SpritePhase::Next);
            } else {
                // A loop count of 0 repeats for ever. With 2, the first pass ends in Loop and the
                // second in Ended, with the last frame left showing.
                ++s.pass_;
                if (seq.loopCount == 0 || s.pass_ < seq.loopCount) {
                    s.frameIndex_ = 0;
                    emit(self, s, s.listeners_, SpritePhase::Loop);
                } else {
                    s.playing_ = false;
                    s.finished_ = true;
                    s.acc_ = 0;
                    emit(self, s, s.listeners_, SpritePhase::Ended);
                    break;
                }
            }
            // The playing flag alone would miss a listener that paused and played again or chose
            // another sequence; the version shows it, and the values read before the loop are then
            // out of date.
            if (s.version_ != v || s.isRemoved()) break;
        }
    }
    // Releases the references now, so that removed sprites do not linger until the next frame.
    spriteSnapshot.clear();
}

std::shared_ptr<ImageSheet> newImageSheet(std::string_view path, BaseDir base,
                                          SheetOptions options) {
    if (options.frames.empty()) return nullptr;
    Runtime& rt = Runtime::current();
    std::filesystem::path file = rt.resolve(path, base);
    std::optional<ImageInfo> info;
    const std::string stem = file.stem().string();
    const bool isTwin = stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0;
    if (rt.contentScale() >= 2 && !isTwin) {
        std::filesystem::path alt = file;
        alt.replace_filename(file.stem().string() + "@2x" + file.extension().string());
        if ((info = rt.imageLoader().probe(alt))) file = alt;
    }
    if (!info) info = rt.imageLoader().probe(file);
    if (!info) return nullptr;
    return std::make_shared<ImageSheet>(file.string(), *info, std::move(options));
}

std::shared_ptr<Sprite> newSprite(std::shared_ptr<ImageSheet> sheet,
                                  std::vector<SpriteSequence> sequences, Group* parent) {
    if (!sheet) return nullptr;
    Runtime& rt = Runtime::current();
    // Sprites must be owned by a shared pointer, because the sprite phase skips any whose weak
    // pointer cannot be locked.
    auto s = std::make_shared<Sprite>(rt, std::move(sheet), std::move(sequences));
    (parent ? *parent : rt.stage()).insert(s);
    return s;
}

std::shared_ptr<Sprite> newSpriteSharing(std::shared_ptr<ImageSheet> sheet, SequenceList sequences,
                                         Group* parent) {
    if (!sheet) return nullptr;
    Runtime& rt = Runtime::current();
    auto s = std::make_shared<Sprite>(rt, std::move(sheet), std::move(sequences));
    (parent ? *parent : rt.stage()).insert(s);
    return s;
}

}  // namespace platform
