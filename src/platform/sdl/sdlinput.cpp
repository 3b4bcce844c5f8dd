/*
 * Turns SDL events into the runtime's touch, key and application events, with positions in content
 * points. The mouse acts as one touch under a fixed id, and each finger gets an id of its own. The
 * pressed state and the finger map let a move or release through only after its press, and
 * cancelTouches closes whatever is open when focus or the window goes away. The suspended and exit
 * flags keep repeated window events from posting twice, and RealTimeDriver reads them to pace its
 * loop.
 */
#include "platform/sdl/sdlinput.h"

namespace platform::sdl {

SdlInput::SdlInput(Runtime& runtime, SDL_Window* window, SDL_Renderer* renderer,
                   const ContentTransform& transform)
    : runtime_(runtime),
      window_(window),
      renderer_(renderer),
      transform_(transform),
      windowId_(SDL_GetWindowID(window)) {}

Point SdlInput::toContent(double wx, double wy) const {
    // Window coordinates to output pixels (they differ on high-DPI screens), then content.
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // With a 568x320 window, an 1136x640 output, scale 2 and offsetX 88, a window x of 44 is pixel
    // 88 and content 0; a window x of 0 gives -44, in the left margin. The max guards against
    // dividing by zero.
    const double px = wx * ow / std::max(ww, 1), py = wy * oh / std::max(wh, 1);
    return {transform_.toContentX(px), transform_.toContentY(py)};
}

Point SdlInput::fingerToContent(float nx, float ny) const {
    int ow = 1, oh = 1;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // SDL gives finger positions as fractions of the window, so the window size is not needed: 0.5
    // on a 960-pixel output is pixel 480.
    return {transform_.toContentX(nx * ow), transform_.toContentY(ny * oh)};
}

void SdlInput::pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

// Ends each open touch at its last known position and forgets it, so the real release that may
// follow finds nothing open and is dropped.
void SdlInput::cancelTouches() {
    if (mouseDown_) {
        runtime_.postTouch({TouchPhase::Cancelled, mouseLast_.x, mouseLast_.y, kMouseTouchId});
        mouseDown_ = false;
    }
    for (auto& [fid, f] : fingers_) {
        runtime_.postTouch({TouchPhase::Cancelled, f.last.x, f.last.y, f.id});
    }
    fingers_.clear();
}

void SdlInput::window(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            // Minimising can bring both of these events; the flag lets one Suspend through.
            // Touches are cancelled first so that their ends are posted ahead of it.
            if (!suspended_) {
                suspended_ = true;
                cancelTouches();
                runtime_.postApplicationEvent(ApplicationEventType::Suspend);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
            // Being shown or exposed does not prove the window is back, so the minimised flag is
            // checked before resuming.
            if (suspended_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)) {
                suspended_ = false;
                runtime_.postApplicationEvent(ApplicationEventType::Resume);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Switching windows on a desktop is no suspend; only touches in progress end.
            cancelTouches();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // Shares its flag with SDL_QUIT, which SDL also sends when the last window closes, so
            // one Exit is posted for the two.
            if (!exitRequested_) {
                exitRequested_ = true;
                runtime_.postApplicationEvent(ApplicationEventType::Exit);
            }
            break;
        default:
            break;
    }
}

void SdlInput::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            if (!exitRequested_) {
                exitRequested_ = true;
                runtime_.postApplicationEvent(ApplicationEventType::Exit);
            }
            return;
        case SDL_WINDOWEVENT:
            if (e.window.windowID == windowId_) window(e.window);
            return;
        case SDL_MOUSEBUTTONDOWN: {
            const auto& b = e.button;
            // SDL can make mouse events out of touches; those are skipped here because the finger
            // cases handle the same contact. A second press while the button is held is ignored as
            // well.
            if (b.which == SDL_TOUCH_MOUSEID || b.windowID != windowId_ ||
                b.button != SDL_BUTTON_LEFT || mouseDown_) {
                return;
            }
            mouseDown_ = true;
            mouseLast_ = toContent(b.x, b.y);
            runtime_.postTouch({TouchPhase::Began, mouseLast_.x, mouseLast_.y, kMouseTouchId});
            return;
        }
        case SDL_MOUSEMOTION: {
            const auto& m = e.motion;
            if (m.which == SDL_TOUCH_MOUSEID || !mouseDown_ || m.windowID != windowId_ ||
                !(m.state & SDL_BUTTON_LMASK)) {
                return;
            }
            mouseLast_ = toContent(m.x, m.y);
            runtime_.postTouch({TouchPhase::Moved, mouseLast_.x, mouseLast_.y, kMouseTouchId});
            return;
        }
        case SDL_MOUSEBUTTONUP: {
            const auto& b = e.button;
            // With auto-capture a release outside the window still arrives here.
            if (b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT || !mouseDown_ ||
                b.windowID != windowId_) {
                return;
            }
            mouseDown_ = false;
            mouseLast_ = toContent(b.x, b.y);
            runtime_.postTouch({TouchPhase::Ended, mouseLast_.x, mouseLast_.y, kMouseTouchId});
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const auto& f = e.tfinger;
            // The reverse case: a touch SDL made from the mouse, already handled above.
            if (f.touchId == SDL_MOUSE_TOUCHID) return;
            // A window id of 0 names no window, so such events are accepted.
            if (f.windowID != 0 && f.windowID != windowId_) return;
            const Point p = fingerToContent(f.x, f.y);
            auto it = fingers_.find(f.fingerId);
            if (e.type == SDL_FINGERDOWN) {
                if (it != fingers_.end()) return;
                // Each contact gets a new id, since SDL may use the same fingerId again for a
                // later one.
                const TouchId id = nextFingerId_++;
                fingers_[f.fingerId] = {id, p};
                runtime_.postTouch({TouchPhase::Began, p.x, p.y, id});
                return;
            }
            if (it == fingers_.end()) return;
            // Kept up to date so that cancelTouches can report where the finger last was.
            it->second.last = p;
            if (e.type == SDL_FINGERMOTION) {
                runtime_.postTouch({TouchPhase::Moved, p.x, p.y, it->second.id});
            } else {
                runtime_.postTouch({TouchPhase::Ended, p.x, p.y, it->second.id});
                // Erased after posting, because the id is read from the entry.
                fingers_.erase(it);
            }
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const auto& k = e.key;
            // Escape and the Android back button both become "back"; auto-repeat is dropped, so
            // holding the key gives one Down.
            if (k.repeat || (k.keysym.sym != SDLK_ESCAPE && k.keysym.sym != SDLK_AC_BACK)) return;
            runtime_.postKey({"back", e.type == SDL_KEYDOWN ? KeyPhase::Down : KeyPhase::Up});
            return;
        }
        default:
            return;
    }
}

}  // namespace platform::sdl
