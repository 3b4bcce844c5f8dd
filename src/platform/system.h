#pragma once
// Opening web pages, quitting, and the memory figures of the debug meter.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Only http and https (any case) with "//" and a host, and no byte below 0x21 or 0x7F: URLs
// come from server data and must not start other programs or reach local files.
bool isOpenableUrl(std::string_view url);

// Starts xdg-open with the URL as its one argument (no shell); false when it cannot start.
bool openWithXdgOpen(const std::string& url);

class System {
  public:
    using UrlOpener = std::function<bool(const std::string& url)>;

    System();

    // False, and nothing runs, for a URL isOpenableUrl refuses.
    bool openURL(const std::string& url);
    // Tests swap in a recorder.
    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    // The loop ends after the current frame, without an "applicationExit" event; the shell
    // checks quitRequested() after every frame.
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // Heap in use, in kilobytes.
    static double memoryInUseKilobytes();
    // Gives freed heap back to the system.
    static void collectGarbage();
    // A desktop window has no status bar.
    static void hideStatusBar() {}

  private:
    UrlOpener opener_;
    bool quitRequested_ = false;
};

}  // namespace platform
