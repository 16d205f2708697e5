#include "util/digest.hpp"

#include <windows.h>

#include <bcrypt.h>

#include <new>

namespace tamsi {

namespace {

// The SHA-256 provider, opened once for the process and never closed (it lives as long as the
// program); a hash object of its own for every hasher.
BCRYPT_ALG_HANDLE sha256_provider()
{
    static BCRYPT_ALG_HANDLE const provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            throw std::bad_alloc();
        return handle;
    }();
    return provider;
}

BCRYPT_HASH_HANDLE hash_of(void* context)
{
    return static_cast<BCRYPT_HASH_HANDLE>(context);
}

void hash_data(void* context, void const* data, size_t size)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    // BCryptHashData takes at most 4 GiB - 1 at a time.
    while (size > 0) {
        ULONG const piece = size > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<ULONG>(size);
        BCryptHashData(hash_of(context), const_cast<PUCHAR>(bytes), piece, 0);
        bytes += piece;
        size -= piece;
    }
}

}

Sha256Hasher::Sha256Hasher()
    : m_context(nullptr)
{
    BCRYPT_HASH_HANDLE handle = nullptr;
    // With a null object buffer the provider keeps the hash's memory itself.
    if (!BCRYPT_SUCCESS(BCryptCreateHash(sha256_provider(), &handle, nullptr, 0, nullptr, 0, 0)))
        throw std::bad_alloc();
    m_context = handle;
}

Sha256Hasher::~Sha256Hasher()
{
    BCryptDestroyHash(hash_of(m_context));
}

void Sha256Hasher::update(std::span<unsigned char const> bytes)
{
    hash_data(m_context, bytes.data(), bytes.size());
}

void Sha256Hasher::update(std::string_view text)
{
    hash_data(m_context, text.data(), text.size());
}

Sha256 Sha256Hasher::finish()
{
    Sha256 digest {};
    BCryptFinishHash(hash_of(m_context), digest.data(), static_cast<ULONG>(digest.size()), 0);
    return digest;
}

}
