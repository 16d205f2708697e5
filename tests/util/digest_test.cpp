/*
 * Holds sha256() and Sha256Hasher to the same known digests, so hashing at once and in pieces must
 * agree, and checks which strings is_sha256_hex() accepts.
 */
#include "util/digest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tamsi {
namespace {

// Published SHA-256 answers (FIPS 180-2 examples), fed whole, in pieces, and across a large buffer,
// so the OpenSSL and BCrypt hashers are held to the same results.
TEST(Sha256, KnownAnswers)
{
    struct Case {
        std::string message;
        char const* digest;
    };
    Case const cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    for (auto const& c : cases) {
        // Cut to 16 characters, so a failure does not print the million-byte message.
        SCOPED_TRACE(c.message.substr(0, 16));
        auto const* bytes = reinterpret_cast<unsigned char const*>(c.message.data());
        EXPECT_EQ(hex_digest(sha256({ bytes, c.message.size() })), c.digest);

        Sha256Hasher hasher;
        size_t const piece = 7;
        // substr() shortens the last piece: 1,000,000 bytes leave a single one after 142,857
        // sevens. The empty message skips the loop, so finish() is also tried without an update().
        for (size_t at = 0; at < c.message.size(); at += piece)
            hasher.update(std::string_view(c.message).substr(at, piece));
        EXPECT_EQ(hex_digest(hasher.finish()), c.digest);
    }
}

TEST(Sha256, HexForm)
{
    EXPECT_TRUE(is_sha256_hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // The same digest in capitals is refused.
    EXPECT_FALSE(is_sha256_hex("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
    EXPECT_FALSE(is_sha256_hex("e3b0"));
}

}
}
