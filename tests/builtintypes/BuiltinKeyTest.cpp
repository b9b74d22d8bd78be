// Keys of the keyed builtin types: key serialization, key copies, the key
// hash (the serialized key zero-padded, or its MD5 digest), the hash of a
// serialized sample, and agreement with the interpreter's key hash.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "builtintypes/BuiltinTypesFixture.h"
#include "core/cdr/Interpreter.h"
#include "core/osapi/Heap.h"
#include "support/LogCapture.h"

using namespace bttest;

namespace {

// The reference digest comes straight from OpenSSL's one-shot call, so the plug-in is checked
// against a separate computation. The vector is sized to the 16 bytes of an MD5 digest beforehand
// because EVP_Digest writes through the raw pointer and cannot grow it.
std::vector<unsigned char> md5(const std::vector<unsigned char> &data) {
    std::vector<unsigned char> digest(16);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

// Copies the 16 hash bytes into a vector so that they compare and print as a whole. The length
// check is an EXPECT because a gtest ASSERT returns without a value and does not compile in a
// function that returns one.
std::vector<unsigned char> hashOf(const PRESTypePluginKeyHash &hash) {
    EXPECT_EQ(hash.length, 16u);
    return std::vector<unsigned char>(hash.value, hash.value + 16);
}

// The key abc as the key-hash stream writes it: a big-endian count with the
// NUL, then the bytes.
const std::vector<unsigned char> kAbc = bytesOf({0, 0, 0, 4, 'a', 'b', 'c', 0});

TEST(BuiltinKeyHash, SmallKeysAreZeroPaddedLargerOnesDigested) {
    for (Kind kind : {Kind::KEYED_STRING, Kind::KEYED_OCTETS}) {
        DDS_KeyedString ks = {const_cast<char *>("abc"), const_cast<char *>("v")};
        DDS_KeyedOctets ko = {const_cast<char *>("abc"), 0, nullptr};
        const void *sample = kind == Kind::KEYED_STRING ? static_cast<const void *>(&ks) : &ko;
        // Alloc key size 9: a serialized key of at most 13 bytes.
        Endpoint small(kind, 32, 9);
        PRESTypePluginKeyHash hash{};
        ASSERT_TRUE(small.table->instanceToKeyHash(small.data, &hash, sample));
        // The serialized key is 4 count bytes plus 4 text bytes; the other 8 of the 16 must be
        // zero.
        std::vector<unsigned char> padded = kAbc;
        padded.resize(16, 0);
        EXPECT_EQ(hashOf(hash), padded);

        // The form follows the endpoint's bound and not the key at hand: abc still serializes to 8
        // bytes, but with an alloc key size of 100 a key may need 4 + 100 = 104, more than 16, so
        // it is digested.
        Endpoint large(kind, 32, 100);
        ASSERT_TRUE(large.table->instanceToKeyHash(large.data, &hash, sample));
        EXPECT_EQ(hashOf(hash), md5(kAbc));

        // The flag overrides the bound: the same endpoint that just padded the key now digests it.
        small.endpoint()->forceMd5 = 1;
        ASSERT_TRUE(small.table->instanceToKeyHash(small.data, &hash, sample));
        EXPECT_EQ(hashOf(hash), md5(kAbc));
    }
}

TEST(BuiltinKeyHash, EqualsTheInterpreterHashOnTheTypeCode) {
    // The static type code's key is unbounded, so both digest.
    Endpoint e(Kind::KEYED_STRING, PRES_TYPEPLUGIN_UNBOUNDED, PRES_TYPEPLUGIN_UNBOUNDED);
    OVXXCdrInterpreterPrograms programs{};
    ASSERT_TRUE(
        OVXXCdrInterpreterPrograms_initialize(&programs, DDS_KeyedString_get_typecode(), nullptr, OVXXCDR_PROGRAM_ALL));
    // With the count and the NUL, k serializes to 6 bytes and the longer key to 37. One would fit
    // in 16 and the other not, yet both sides must digest both.
    for (const std::string &key : {std::string("k"), std::string("a key of more than sixteen bytes")}) {
        DDS_KeyedString sample = {const_cast<char *>(key.c_str()), const_cast<char *>("value")};
        PRESTypePluginKeyHash hash{};
        ASSERT_TRUE(e.table->instanceToKeyHash(e.data, &hash, &sample));
        unsigned char expected[16];
        ASSERT_TRUE(OVXXCdrSample_computeKeyHash(&programs, &sample, expected));
        EXPECT_EQ(hashOf(hash), std::vector<unsigned char>(expected, expected + 16));
    }
    OVXXCdrInterpreterPrograms_finalize(&programs);
}

TEST(BuiltinKeyHash, LongKeysUseATemporaryBuffer) {
    Endpoint e(Kind::KEYED_OCTETS, 32, PRES_TYPEPLUGIN_UNBOUNDED);
    const std::string key(10000, 'q');
    DDS_KeyedOctets sample = {const_cast<char *>(key.c_str()), 0, nullptr};
    // Counted after the endpoint and the key string exist, so that a later difference points to
    // the hash calls.
    const std::size_t live = OVXOsapiHeap_getLiveBlockCount();
    PRESTypePluginKeyHash hash{};
    ASSERT_TRUE(e.table->instanceToKeyHash(e.data, &hash, &sample));
    // The count includes the NUL: 10000 + 1 = 10001 = 0x2711, written big-endian as 0, 0, 0x27,
    // 0x11.
    std::vector<unsigned char> serialized = bytesOf({0, 0, 0x27, 0x11});
    serialized.insert(serialized.end(), key.begin(), key.end());
    serialized.push_back(0);
    EXPECT_EQ(hashOf(hash), md5(serialized));
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
    // A short key after it still works.
    DDS_KeyedOctets shortKey = {const_cast<char *>("abc"), 0, nullptr};
    ASSERT_TRUE(e.table->instanceToKeyHash(e.data, &hash, &shortKey));
    EXPECT_EQ(hashOf(hash), md5(kAbc));
    // Without heap the long key fails with a message; the short one, hashed
    // on the stack, does not notice.
    LogCapture log;
    OVXOsapiHeap_failAfter(1, true);
    EXPECT_FALSE(e.table->instanceToKeyHash(e.data, &hash, &sample));
    EXPECT_TRUE(e.table->instanceToKeyHash(e.data, &hash, &shortKey));
    // Disarmed before the assertions, so that an early return from ASSERT_EQ cannot leave the
    // failure injection on for later tests.
    OVXOsapiHeap_failAfter(0);
    const std::vector<LogCapture::Entry> entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].method, "DDS_BuiltinTypePlugin_instance_to_keyhash");
    EXPECT_EQ(hashOf(hash), md5(kAbc));
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), live);
}

// The table tells the core that the key hash needs no lock: threads that
// hash keys of one endpoint at once each get their own key's digest, keys
// short and longer than what is hashed on the stack alike.
TEST(BuiltinKeyHash, ThreadsHashKeysOfOneEndpointAtOnce) {
    for (Kind kind : {Kind::KEYED_STRING, Kind::KEYED_OCTETS}) {
        Endpoint e(kind, 64, PRES_TYPEPLUGIN_UNBOUNDED);
        EXPECT_NE(e.table->keyHashThreadSafe, 0u);
        constexpr int kThreads = 4;
        constexpr int kRounds = 500;
        std::vector<std::string> keys;
        // Lengths of 1, 121, 241 and 361 characters: a run of k, empty for the first thread,
        // followed by the thread's number, which makes the keys distinct.
        for (int t = 0; t < kThreads; ++t) {
            keys.push_back(std::string(static_cast<std::size_t>(t * 120), 'k') + std::to_string(t));
        }
        std::vector<std::vector<unsigned char>> expected;
        for (const std::string &key : keys) {
            // The two low count bytes are enough: the longest key has 361 characters, so its count
            // is 362 = 0x016a and the bytes are 0, 0, 1, 0x6a.
            const std::size_t count = key.size() + 1;
            std::vector<unsigned char> serialized =
                bytesOf({0, 0, static_cast<int>(count >> 8), static_cast<int>(count & 0xff)});
            serialized.insert(serialized.end(), key.begin(), key.end());
            serialized.push_back(0);
            expected.push_back(md5(serialized));
        }
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The index is captured by value because the loop changes it while earlier threads
            // run. The rest is captured by reference, which holds because the join below comes
            // before those objects leave scope.
            threads.emplace_back([&, t] {
                DDS_KeyedString ks = {const_cast<char *>(keys[t].c_str()), const_cast<char *>("v")};
                DDS_KeyedOctets ko = {const_cast<char *>(keys[t].c_str()), 0, nullptr};
                const void *sample = kind == Kind::KEYED_STRING ? static_cast<const void *>(&ks) : &ko;
                for (int i = 0; i < kRounds; ++i) {
                    PRESTypePluginKeyHash hash{};
                    // A refused call and a wrong digest both count. The threads only add to the
                    // atomic counter, and the main thread asserts on it once they have been
                    // joined.
                    if (!e.table->instanceToKeyHash(e.data, &hash, sample) ||
                        std::vector<unsigned char>(hash.value, hash.value + 16) != expected[t]) {
                        ++wrong;
                    }
                }
            });
        }
        for (std::thread &t : threads) {
            t.join();
        }
        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST(BuiltinKeyHash, OfASerializedSampleReadsOnlyTheKey) {
    Endpoint writer(Kind::KEYED_STRING, 64, 9);
    Endpoint reader(Kind::KEYED_STRING, 64, 9, PRES_TYPEPLUGIN_ENDPOINT_READER);
    DDS_KeyedString sample = {const_cast<char *>("abc"), const_cast<char *>("some value")};
    // Reference hash from the unserialized sample. Both endpoints have alloc key size 9, so this
    // is the zero-padded form, and the hash read from the stream must equal it for both ids.
    PRESTypePluginKeyHash expected{};
    ASSERT_TRUE(reader.table->instanceToKeyHash(reader.data, &expected, &sample));
    for (std::uint16_t id : {1, 6}) {
        SCOPED_TRACE(id);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(writer.serialize(&sample, id, bytes));
        OVXCdrStream stream(static_cast<const unsigned char *>(bytes.data()), bytes.size(),
                            OVXCdrEncodingVersion::XCDR1, true);
        PRESTypePluginKeyHash hash{};
        ASSERT_TRUE(reader.table->serializedSampleToKeyHash(reader.data, &stream, &hash, 1, nullptr));
        EXPECT_EQ(hashOf(hash), hashOf(expected));
        if (id == 6) {
            EXPECT_EQ(stream.position(), bytes.size());  // past the DHEADER body
        }
    }
}

TEST(BuiltinKeys, KeyOfTheAllocKeySizeIsRefused) {
    // The alloc key size counts the NUL: with 4, abc is the longest key that fits, and abcd needs
    // 5 bytes.
    Endpoint e(Kind::KEYED_STRING, 64, 4);
    DDS_KeyedString tooLong = {const_cast<char *>("abcd"), const_cast<char *>("v")};
    LogCapture log;
    PRESTypePluginKeyHash hash{};
    EXPECT_FALSE(e.table->instanceToKeyHash(e.data, &hash, &tooLong));
    std::vector<unsigned char> bytes(64);
    OVXCdrStream stream(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR1, true);
    EXPECT_FALSE(e.table->serializeKey(e.data, &tooLong, &stream, 1, 1, 1, nullptr));
    EXPECT_EQ(stream.position(), 0u);  // checked before anything is written
    EXPECT_EQ(log.count("key length cannot be greater or equal than alloc key size"), 2u);
}

TEST(BuiltinKeys, SerializedKeysRoundTripAndKeepTheValue) {
    Endpoint e(Kind::KEYED_OCTETS, 64, 16, PRES_TYPEPLUGIN_ENDPOINT_READER);
    DDS_KeyedOctets source = {const_cast<char *>("key"), 0, nullptr};
    for (std::uint16_t id : {0, 1, 6, 7}) {
        SCOPED_TRACE(id);
        std::vector<unsigned char> bytes(64);
        OVXCdrStream out(bytes.data(), bytes.size(), OVXCdrEncodingVersion::XCDR1, true);
        ASSERT_TRUE(e.table->serializeKey(e.data, &source, &out, 1, id, 1, nullptr));
        EXPECT_LE(out.position(), e.table->getSerializedKeyMaxSize(e.data, 1, id, 0));
        // Into a sample whose key is missing: allocated first; the value stays.
        DDS_Octet value[2] = {5, 6};
        DDS_KeyedOctets target = {nullptr, 2, value};
        void *slot = &target;
        OVXCdrStream in(static_cast<const unsigned char *>(bytes.data()), out.position(), OVXCdrEncodingVersion::XCDR1,
                        true);
        ASSERT_TRUE(e.table->deserializeKey(e.data, &slot, nullptr, &in, 1, 1, nullptr));
        EXPECT_STREQ(target.key, "key");
        EXPECT_EQ(target.length, 2);
        EXPECT_EQ(target.value, value);
        EXPECT_EQ(in.position(), out.position());
        // Only the key was allocated by the call. The target and its value array live on the
        // stack, so finalizing the whole sample would free memory that is not on the heap.
        DDS_String_free(target.key);
    }
    // 4 count bytes plus the alloc key size of 16 give 20; id 7 needs 4 bytes more.
    EXPECT_EQ(e.table->getSerializedKeyMaxSize(e.data, 0, 1, 0), 20u);
    EXPECT_EQ(e.table->getSerializedKeyMaxSize(e.data, 0, 7, 0), 24u);
    Endpoint unbounded(Kind::KEYED_OCTETS, 64, PRES_TYPEPLUGIN_UNBOUNDED);
    // An unbounded key reports a fixed ceiling, 1024 below the largest signed 32-bit value.
    EXPECT_EQ(unbounded.table->getSerializedKeyMaxSize(unbounded.data, 0, 1, 0), 2147482623u);
}

TEST(BuiltinKeys, KeyHoldersAndInstancesExchangeKeys) {
    Endpoint e(Kind::KEYED_STRING, 64, 8);
    // The holder is borrowed from the endpoint, so it goes back through returnKey at the end and
    // is not finalized here.
    void *holder = e.table->getKey(e.data);
    ASSERT_NE(holder, nullptr);
    DDS_KeyedString instance = {const_cast<char *>("abc"), const_cast<char *>("v")};
    ASSERT_TRUE(e.table->instanceToKey(e.data, holder, &instance));
    EXPECT_STREQ(static_cast<DDS_KeyedString *>(holder)->key, "abc");

    DDS_KeyedString target = {nullptr, nullptr};
    // The target has no key buffer, so keyToInstance allocates one and sizes it by the endpoint's
    // bound, not by the 4 bytes that abc needs.
    ASSERT_TRUE(e.table->keyToInstance(e.data, &target, holder));
    EXPECT_STREQ(target.key, "abc");
    EXPECT_GE(OVXOsapiHeap_getBlockSize(target.key), 8u);  // the alloc key size

    LogCapture log;
    DDS_KeyedString noBuffer = {nullptr, nullptr};
    // The other direction does not allocate: a holder without a buffer is refused.
    EXPECT_FALSE(e.table->instanceToKey(e.data, &noBuffer, &instance));
    // 8 characters and the NUL need 9 bytes, one more than the alloc key size of 8. The refusal
    // must leave the earlier abc in the holder.
    DDS_KeyedString tooLong = {const_cast<char *>("abcdefgh"), nullptr};
    EXPECT_FALSE(e.table->instanceToKey(e.data, holder, &tooLong));
    EXPECT_EQ(log.count("coping key"), 2u);
    EXPECT_STREQ(static_cast<DDS_KeyedString *>(holder)->key, "abc");
    e.table->returnKey(e.data, holder);
    DDS_KeyedString_finalize(&target);
}

}  // namespace
