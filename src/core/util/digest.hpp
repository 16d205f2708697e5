#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tamsi {

using Sha256 = std::array<unsigned char, 32>;

// Incremental SHA-256, for digests over several pieces without joining them first.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(Sha256Hasher const&) = delete;
    Sha256Hasher& operator=(Sha256Hasher const&) = delete;

    void update(std::span<unsigned char const> bytes);
    void update(std::string_view text);
    Sha256 finish();

private:
    void* m_context;
};

Sha256 sha256(std::span<unsigned char const> bytes);
// Lower-case, 64 characters: the one form in which digests are written and compared.
std::string hex_digest(Sha256 const& digest);
bool is_sha256_hex(std::string_view text);

}
