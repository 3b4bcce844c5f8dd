// Everything a request body can reach before an account is touched: the form, the JSON inside
// its fields, numbers, and the path checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    server::Fields fields;
    if (server::parse_form(text, fields)) {
        for (const auto& [key, value] : fields) {
            server::json j = server::parse_json(value);
            if (!j.is_discarded()) (void)server::dump(j);
            (void)server::whole_number(value);
            (void)server::plain_relative(value);
        }
        (void)server::redact_fields(fields);
    }
    (void)server::form_decode(text, false);
    (void)server::unsafe_request_path(text);
    return 0;
}
