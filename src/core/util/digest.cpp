/*
 * Computes SHA-256 through OpenSSL and handles the hexadecimal form of digests. A hasher owns one
 * OpenSSL context from construction to destruction: updates feed it in order, and finish ends the
 * digest, after which the hasher must be given no more data.
 */
#include "digest.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace tamsi {

Sha256Hasher::Sha256Hasher()
    : m_context(EVP_MD_CTX_new())
{
    // Allocation failure of a digest context leaves nothing sensible to do.
    if (!m_context || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256Hasher::~Sha256Hasher()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context));
}

// Piece boundaries leave no trace: "ab" and then "c" gives the digest of "abc".
void Sha256Hasher::update(std::span<unsigned char const> bytes)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), bytes.data(), bytes.size());
}

void Sha256Hasher::update(std::string_view text)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), text.data(), text.size());
}

Sha256 Sha256Hasher::finish()
{
    Sha256 digest {};
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest.data(), &length);
    return digest;
}

Sha256 sha256(std::span<unsigned char const> bytes)
{
    Sha256Hasher hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string hex_digest(Sha256 const& digest)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text(64, '0');
    for (size_t i = 0; i < digest.size(); ++i) {
        // The high half goes first, so byte 0xAF becomes "af".
        text[2 * i] = DIGITS[digest[i] >> 4];
        text[2 * i + 1] = DIGITS[digest[i] & 0xF];
    }
    return text;
}

// Upper-case digits are refused, because digests are compared as text and "AF" would not equal
// "af".
bool is_sha256_hex(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}
