// The MD5 digest key hashes and type digests are made of: the published
// test vectors and missing buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cdr/Md5.h"
#include "core/osapi/Md5.h"

namespace {

// Writes the high nibble first, so byte 0xd4 becomes "d4". The digits are lowercase because the
// result is compared as text with the table below.
std::string hex(const unsigned char digest[16]) {
    static const char *const kDigits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += kDigits[digest[i] >> 4];
        out += kDigits[digest[i] & 0xf];
    }
    return out;
}

// The digest is the expected value as 32 lowercase hex characters, two for each of the 16 bytes.
struct Case {
    const char *text;
    const char *digest;
};

const Case kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

}  // namespace

TEST(Md5Test, PublishedVectors) {
    for (const Case &c : kVectors) {
        unsigned char digest[16];
        // strlen leaves the terminating zero out of the hashed bytes. The ASSERT stops the test
        // before an unfilled digest is read.
        ASSERT_TRUE(OVXCdrStream_computeMd5(c.text, std::strlen(c.text), digest)) << c.text;
        EXPECT_EQ(hex(digest), c.digest) << c.text;
    }
}

TEST(Md5Test, RefusesMissingBuffers) {
    unsigned char digest[16];
    EXPECT_FALSE(OVXCdrStream_computeMd5(nullptr, 3, digest));
    EXPECT_FALSE(OVXCdrStream_computeMd5("abc", 3, nullptr));
    // A null buffer is refused only when a length claims there are bytes behind it. With length 0
    // it is an empty message and gives the same digest as "".
    ASSERT_TRUE(OVXCdrStream_computeMd5(nullptr, 0, digest));
    EXPECT_EQ(hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

// The digest the one above is made of, fed in pieces: split across the
// 64-byte block boundary, one piece empty.
TEST(Md5Test, PiecesGiveTheDigestOfTheWhole) {
    for (const Case &c : kVectors) {
        const std::size_t length = std::strlen(c.text);
        unsigned char whole[16] = {};
        ASSERT_TRUE(OVXOsapiMd5_compute(c.text, length, whole)) << c.text;
        EXPECT_EQ(hex(whole), c.digest) << c.text;
        OVXOsapiMd5 md5;
        unsigned char pieces[16] = {};
        // Only the 80-character vector is longer than 70: its pieces are 70, 0 and 10 bytes, so
        // the first fills a 64-byte block and the last continues a partly filled one. For the
        // shorter vectors cut is the whole length, and both later adds are empty.
        const std::size_t cut = length > 70 ? 70 : length;
        ASSERT_TRUE(OVXOsapiMd5_begin(&md5));
        ASSERT_TRUE(OVXOsapiMd5_add(&md5, c.text, cut));
        ASSERT_TRUE(OVXOsapiMd5_add(&md5, c.text + cut, 0));
        ASSERT_TRUE(OVXOsapiMd5_add(&md5, c.text + cut, length - cut));
        ASSERT_TRUE(OVXOsapiMd5_end(&md5, pieces));
        EXPECT_EQ(hex(pieces), c.digest) << c.text;
    }
}
