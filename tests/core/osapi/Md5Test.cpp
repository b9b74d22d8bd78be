// Digests in pieces and in one call agree with the known digests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/osapi/Md5.h"

namespace {

// Writes the high half of each byte first, so 0xd4 becomes "d4" and 16 bytes give 32 lower-case
// digits, the form the expected digests are written in.
std::string hex(const unsigned char digest[16]) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0xf];
    }
    return text;
}

}  // namespace

TEST(Md5, PiecesAndOneCallGiveTheKnownDigest) {
    const struct {
        const char *text;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto &c : cases) {
        const std::size_t length = std::strlen(c.text);
        unsigned char whole[16] = {};
        ASSERT_TRUE(OVXOsapiMd5_compute(c.text, length, whole));
        EXPECT_EQ(hex(whole), c.digest);
        // Split across the 64-byte block boundary, one piece empty.
        OVXOsapiMd5 md5;
        unsigned char pieces[16] = {};
        // The 80-character text is cut at 70: the first piece fills one block and leaves 6 bytes
        // waiting, which the last 10 must join. Shorter texts are cut at their end, so their last
        // piece is empty too.
        const std::size_t cut = length > 70 ? 70 : length;
        ASSERT_TRUE(OVXOsapiMd5_begin(&md5));
        ASSERT_TRUE(OVXOsapiMd5_add(&md5, c.text, cut));
        // An empty piece must leave the running digest as it was.
        ASSERT_TRUE(OVXOsapiMd5_add(&md5, c.text + cut, 0));
        ASSERT_TRUE(OVXOsapiMd5_add(&md5, c.text + cut, length - cut));
        ASSERT_TRUE(OVXOsapiMd5_end(&md5, pieces));
        EXPECT_EQ(hex(pieces), c.digest);
    }
}
