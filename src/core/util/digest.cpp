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
        text[2 * i] = DIGITS[digest[i] >> 4];
        text[2 * i + 1] = DIGITS[digest[i] & 0xF];
    }
    return text;
}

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

std::string base64_encode(std::span<unsigned char const> bytes)
{
    // EVP_EncodeBlock writes padded Base64 without line breaks, plus a terminating NUL.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(written));
    return text;
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return std::nullopt;
    }
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    // EVP_DecodeBlock decodes whole groups of four and counts the padding as zero bytes, which are
    // cut off below; the characters were checked above, so it cannot fail.
    int written = EVP_DecodeBlock(bytes.data(), reinterpret_cast<unsigned char const*>(text.data()), static_cast<int>(text.size()));
    if (written < 0)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(written) - padding);
    return bytes;
}

}
