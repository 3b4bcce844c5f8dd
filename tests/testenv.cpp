// Linked into every test executable: tests run headless whether they are started by ctest or
// by hand, and find the build folder for screenshots and generated resources.
#include <cstdlib>

namespace {

struct HeadlessDefaults {
    HeadlessDefaults() {
        // An explicit value from the caller wins.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("VAROZ_BUILD_DIR", VAROZ_TEST_BUILD_DIR, 0);
    }
};

const HeadlessDefaults headlessDefaults;

}  // namespace
