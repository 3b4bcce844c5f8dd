/*
 * Turns bytes into lower-case hex and computes MD5 and HMAC-MD5 through OpenSSL. Both digest
 * functions pass their raw result to toHex(), giving 32 digits, and throw std::runtime_error when
 * OpenSSL fails, so callers never get a partial digest.
 */
#include "platform/digest.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>
#include <stdexcept>

namespace platform {

std::string toHex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes must be unsigned: a negative char would index before the table. 0xA7 gives 'a'
    // from its high half and '7' from its low half.
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
    }
    return out;
}

std::string md5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 unavailable");
    return toHex({reinterpret_cast<const char*>(digest), length});
}

std::string hmacMd5Hex(std::string_view message, std::string_view key) {
    // The unique_ptrs release the OpenSSL objects on every exit, including the throws below.
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                          &EVP_MAC_free);
    if (!mac) throw std::runtime_error("HMAC unavailable");
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()),
                                                                  &EVP_MAC_CTX_free);
    // A writable array, because the parameter constructor takes a non-const char pointer; the
    // length 0 passed with it makes OpenSSL measure the string.
    char digestName[] = "MD5";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end(),
    };
    // HMAC pads the key with zero bytes, so the empty key equals one zero byte; OpenSSL
    // reads a zero-length key as "keep the previous key" and would refuse it.
    static const unsigned char kZero = 0;
    const auto* keyBytes =
        key.empty() ? &kZero : reinterpret_cast<const unsigned char*>(key.data());
    std::size_t keyLength = key.empty() ? 1 : key.size();
    // A failed context allocation is caught here by the first test, before init or update can use
    // it. Init has to come first, as it sets both digest and key.
    if (!ctx || EVP_MAC_init(ctx.get(), keyBytes, keyLength, params) != 1 ||
        EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1)
        throw std::runtime_error("HMAC-MD5 unavailable");
    unsigned char out[EVP_MAX_MD_SIZE];
    std::size_t length = 0;
    if (EVP_MAC_final(ctx.get(), out, &length, sizeof out) != 1)
        throw std::runtime_error("HMAC-MD5 unavailable");
    return toHex({reinterpret_cast<const char*>(out), length});
}

}  // namespace platform
