#include "remote/manifest.hpp"

#include <gtest/gtest.h>

namespace tamsi {

namespace {

RemoteManifest sample_manifest()
{
    RemoteManifest manifest;
    manifest.schema = 1;
    manifest.id = "neon";
    manifest.name = "Neon \"Glow\"";
    manifest.author = "Ann";
    manifest.author_url = "https://example.invalid/ann";
    manifest.fingerprint = "ff";
    manifest.roles = { { "busy", { "roles/busy.ani", "bb" } }, { "arrow", { "roles/arrow.cur", "aa" } } };
    return manifest;
}

}

// Published packages carry this hash, so the members, their order and their form may never change.
// The digest is sha256sum's over the compact text
// {"schema":1,"id":"neon","name":"Neon \"Glow\"","author":"Ann","authorUrl":"https://example.invalid/ann",
//  "license":null,"fingerprint":"ff","roles":{"arrow":{"file":"roles/arrow.cur","sha256":"aa"},
//  "busy":{"file":"roles/busy.ani","sha256":"bb"}}} (without the line breaks).
TEST(Manifest, HashCoversTheMembersInTheirFixedOrder)
{
    RemoteManifest manifest = sample_manifest();
    EXPECT_EQ(manifest_hash(manifest), "4960e1409d956c9f71bfbd08b7ba4047eeaffd80630acb44a75a2029535c88d1");
    // The hash members themselves are left out of the hashed text.
    manifest.manifest_hash = "1234";
    manifest.version = "5678";
    EXPECT_EQ(manifest_hash(manifest), "4960e1409d956c9f71bfbd08b7ba4047eeaffd80630acb44a75a2029535c88d1");
    manifest.license = "MIT";
    EXPECT_NE(manifest_hash(manifest), "4960e1409d956c9f71bfbd08b7ba4047eeaffd80630acb44a75a2029535c88d1");
}

TEST(Manifest, WrittenTextReadsBackWhole)
{
    RemoteManifest manifest = sample_manifest();
    manifest.manifest_hash = manifest_hash(manifest);
    manifest.version = manifest.manifest_hash;
    for (auto license : { std::optional<std::string> {}, std::optional<std::string> { "MIT" } }) {
        manifest.license = license;
        auto read = parse_remote_manifest(write_remote_manifest(manifest));
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, manifest);
    }
}

}
