/*
 * Computes SHA-256 digests with OpenSSL's EVP interface: the constructor creates and initialises a
 * context, each update feeds it more bytes, and finish writes out the digest.
 */
#include "util/digest.hpp"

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

// Finalising ends the context's computation, and nothing here initialises it again, so a second
// digest needs a new hasher.
Sha256 Sha256Hasher::finish()
{
    Sha256 digest {};
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest.data(), &length);
    return digest;
}

}
