#pragma once
// A headless runtime with its own documents folder and the device facts the signed files
// and stores are bound to.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/config.h"
#include "foundation/documents.h"
#include "foundation/preference.h"
#include "platform/runtime.h"
#include "platform/testing/harness.h"

namespace ftest {
using namespace foundation;

struct DocumentsFixture {
    platform::testing::Harness harness;

    DocumentsFixture() {
        auto& c = config();
        c.deviceId = "0123456789abcdef0123456789abcdef";
        c.manifestLabel = "varoz-ledger";
        c.manifestVersion = "1";
        c.platformLanguage = "en";
        c.IS_DEBUG = true;
        TempPreference.clearAll();
        SharedPreference.load();
        SharedPreference.environment() = {};
    }
    ~DocumentsFixture() { setDocumentsWriteHook(nullptr); }

    std::filesystem::path path(const std::string& name) const { return *documentsPath(name); }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Replaces the bytes in place (same size), as an editor would.
    void overwriteInPlace(const std::string& name, const std::string& bytes) const {
        std::fstream out(path(name), std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static struct timespec ctimeOf(const std::filesystem::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_ctim;
    }
    // Waits until the file system's ctime has moved past the file's, by touching a scratch
    // file, so that a following change is sure to show in the ctime.
    void waitForCtimeTick(const std::string& name) const {
        auto before = ctimeOf(path(name));
        auto scratch = path(name).parent_path() / "scratch";
        std::ofstream(scratch) << "x";
        for (;;) {
            ::chmod(scratch.c_str(), 0600);
            ::chmod(scratch.c_str(), 0644);
            auto now = ctimeOf(scratch);
            if (now.tv_sec != before.tv_sec || now.tv_nsec != before.tv_nsec) break;
        }
        std::filesystem::remove(scratch);
    }
};

}  // namespace ftest
