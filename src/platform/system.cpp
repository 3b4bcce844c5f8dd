/*
 * Checks web addresses, hands them to a desktop opener, and reads or trims the C heap. openURL
 * runs isOpenableUrl first and calls opener_ (openWithXdgOpen unless replaced) only when that
 * passes. The heap functions are static and touch no System state.
 */
#include "platform/system.h"

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <thread>

extern char** environ;

namespace platform {

bool isOpenableUrl(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](char c) {
            auto b = static_cast<unsigned char>(c);
            return b < 0x21 || b == 0x7f;
        }))
        return false;
    auto sep = url.find("://");
    if (sep == std::string_view::npos) return false;
    std::string scheme(url.substr(0, sep));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return false;
    std::string_view authority = url.substr(sep + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // Drops user info up to the last '@' before looking for the port colon: "user:pw@host:80" must
    // give "host", not "user".
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority.substr(0, authority.find(':'));
    return !host.empty();
}

bool openWithXdgOpen(const std::string& url) {
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // A nonzero result means no child to wait for. True says only that xdg-open started, not that
    // a page opened.
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // The browser may run for long; a waiting thread reaps it without holding up the loop.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

System::System() : opener_(openWithXdgOpen) {}

bool System::openURL(const std::string& url) {
    if (!isOpenableUrl(url) || !opener_) return false;
    return opener_(url);
}

double System::memoryInUseKilobytes() {
    // hblkhd adds the blocks malloc maps separately, which uordblks leaves out.
    struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

void System::collectGarbage() {
    ::malloc_trim(0);
}

}  // namespace platform
