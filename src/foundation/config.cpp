#include "foundation/config.h"

namespace foundation {

Config& config() {
    static Config c;
    return c;
}

void setServerAddresses(Config& c, const std::string& siteUrl) {
    std::string url = siteUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    c.DOMAIN_URL = url;
    c.DOMAIN = url + "/";
    // Scheme and host only: drop any path and port of the site address.
    std::string schemeHost = url;
    std::size_t hostStart = 0;
    if (auto p = url.find("://"); p != std::string::npos) hostStart = p + 3;
    std::size_t hostEnd = url.find('/', hostStart);
    if (hostEnd != std::string::npos) schemeHost = url.substr(0, hostEnd);
    // An IPv6 literal keeps its colons inside the brackets.
    std::size_t searchFrom = hostStart;
    if (hostStart < schemeHost.size() && schemeHost[hostStart] == '[') {
        std::size_t close = schemeHost.find(']', hostStart);
        searchFrom = close == std::string::npos ? schemeHost.size() : close;
    }
    if (auto colon = schemeHost.find(':', searchFrom); colon != std::string::npos)
        schemeHost = schemeHost.substr(0, colon);
    c.DOMAIN_API = schemeHost + ":9000/";
    c.DOMAIN_VERSION = c.DOMAIN + "version";
}

}  // namespace foundation
