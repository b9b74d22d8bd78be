/*
 * Checks that a GUID survives every conversion between its forms: 16 octets, four 32-bit words, a
 * builtin topic key, an instance handle and a key hash. Most tests start from one GUID whose
 * octets all differ, convert it, and compare the result with a second route or with the original
 * after the way back. The rest cover equality and ordering, sample identities, the XML and log
 * output, and sequences of GUIDs and handles. Calls with null arguments are judged by their result
 * and by the captured log.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/XmlText.h"
#include "dds_c/dds_c_guid.h"
#include "src/infrastructure/value/Guid.h"
#include "support/LogCapture.h"

namespace {

// Octets are stored from the front and the rest stay 0, so guidOf({0x80}) is 0x80 followed by
// fifteen zeros. Pass at most 16 values, as the loop runs for the whole list.
DDS_GUID_t guidOf(std::initializer_list<int> octets) {
    DDS_GUID_t g{};
    int i = 0;
    for (int o : octets) {
        g.value[i++] = static_cast<DDS_Octet>(o);
    }
    return g;
}

// Every octet has its own nonzero value, so a swapped, shifted or dropped octet changes the result
// of a conversion.
const DDS_GUID_t kSequential = guidOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});

// Only the first octet can be chosen; the other 15 are 0. The length is stored unchecked, which
// lets the order test pass 200.
DDS_InstanceHandle_t handle(DDS_Long kind, DDS_UnsignedLong length, DDS_Octet first) {
    DDS_InstanceHandle_t h{};
    h.kind = kind;
    h.key_hash.length = length;
    h.key_hash.value[0] = first;
    return h;
}

}  // namespace

TEST(Guid, ByteOrderOfEveryForm) {
    MIGRtpsGuid core{};
    // Each word takes four octets with the first as the most significant, whatever the byte order
    // of the host: 1, 2, 3, 4 become 0x01020304.
    DDS_GUID_copy_to_pres_guid(&kSequential, &core);
    EXPECT_EQ(0x01020304u, core.hostId);
    EXPECT_EQ(0x05060708u, core.appId);
    EXPECT_EQ(0x090A0B0Cu, core.instanceId);
    EXPECT_EQ(0x0D0E0F10u, core.objectId);
    DDS_GUID_t back{};
    DDS_GUID_copy_from_pres_guid(&back, &core);
    EXPECT_TRUE(DDS_GUID_equals(&kSequential, &back));

    DDS_BuiltinTopicKey_t key{};
    DDS_BuiltinTopicKey_from_guid(&key, &kSequential);
    EXPECT_EQ(core.hostId, key.value[0]);
    EXPECT_EQ(core.objectId, key.value[3]);
    EXPECT_EQ(0x0D0E0F10u, DDS_BuiltinTopicKey_get_object_idI(&key));
    // The object key is the object id without its lowest octet: 0x0D0E0F10 shifted right by 8 bits
    // is 0x0D0E0F.
    EXPECT_EQ(0x0D0E0Fu, DDS_BuiltinTopicKey_get_mig_rtps_object_keyI(&key));
    DDS_GUID_t fromKey{};
    DDS_BuiltinTopicKey_to_guid(&key, &fromKey);
    EXPECT_TRUE(DDS_GUID_equals(&kSequential, &fromKey));

    MIGRtpsGuid viaKey{};
    DDS_BuiltinTopicKey_to_mig_rtps_guidI(&key, &viaKey);
    EXPECT_EQ(0, std::memcmp(&core, &viaKey, sizeof(core)));
    DDS_BuiltinTopicKey_t keyFromCore{};
    DDS_BuiltinTopicKey_from_mig_rtps_guidI(&keyFromCore, &core);
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, &keyFromCore));

    // Handles carry the octets unchanged, with length 16 and kind 1.
    DDS_InstanceHandle_t h{};
    DDS_GUID_to_instance_handle(&kSequential, &h);
    EXPECT_EQ(0, std::memcmp(kSequential.value, h.key_hash.value, 16));
    EXPECT_EQ(16u, h.key_hash.length);
    EXPECT_EQ(1, h.kind);
    MIGRtpsGuid fromHandle{};
    DDS_InstanceHandle_to_pres_guid(&h, &fromHandle);
    EXPECT_EQ(0, std::memcmp(&core, &fromHandle, sizeof(core)));
    DDS_InstanceHandle_t keyHandle{};
    // Going through the topic key must give the same handle as going straight from the GUID,
    // although the key holds words and the handle holds octets.
    ASSERT_TRUE(DDS_BuiltinTopicKey_to_instance_handle(&key, &keyHandle));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&h, &keyHandle));
    DDS_BuiltinTopicKey_t keyBack{};
    ASSERT_TRUE(DDS_BuiltinTopicKey_from_instance_handle(&keyBack, &keyHandle));
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, &keyBack));

    DDS_GUID_t g{};
    DDS_GUID_from_instance_handle(&g, &h);
    EXPECT_TRUE(DDS_GUID_equals(&kSequential, &g));
    DDS_KeyHash_t kh{};
    DDS_GUID_copy_to_key_hash(&kSequential, &kh);
    EXPECT_EQ(16u, kh.length);
    // Zeroed before each further conversion, since g already holds the right answer and a call
    // that did nothing would otherwise pass.
    DDS_GUID_zero(&g);
    DDS_GUID_copy_from_key_hash(&g, &kh);
    EXPECT_TRUE(DDS_GUID_equals(&kSequential, &g));
    PRESOctetGuid octetGuid;
    std::memcpy(octetGuid.value, kSequential.value, 16);
    DDS_GUID_zero(&g);
    DDS_GUID_copy_from_pres_octet_guid(&g, &octetGuid);
    EXPECT_TRUE(DDS_GUID_equals(&kSequential, &g));
}

TEST(Guid, EqualsAndCompare) {
    EXPECT_TRUE(DDS_GUID_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_GUID_equals(&kSequential, nullptr));
    EXPECT_EQ(0, DDS_GUID_compare(&kSequential, &kSequential));
    EXPECT_EQ(0, DDS_GUID_compare(nullptr, nullptr));
    EXPECT_NE(0, DDS_GUID_compare(&kSequential, nullptr));
    // Which side a null sorts on is left open; only the swap of arguments has to flip the sign.
    EXPECT_EQ(-DDS_GUID_compare(&kSequential, nullptr) > 0, DDS_GUID_compare(nullptr, &kSequential) > 0);
    // Read as a signed char, 0x80 would be -128 and sort below 1.
    const DDS_GUID_t high = guidOf({0x80}), low = guidOf({0x01});
    EXPECT_GT(DDS_GUID_compare(&high, &low), 0);  // octets compare unsigned
    EXPECT_LT(DDS_GUID_compare(&low, &high), 0);
    // Both constants hold the same octets, so equality cannot tell them apart.
    EXPECT_TRUE(DDS_GUID_equals(&DDS_GUID_AUTO, &DDS_GUID_UNKNOWN));

    DDS_GUID_t copy = DDS_GUID_ZERO;
    DDS_GUID_copy(&copy, &kSequential);
    EXPECT_TRUE(DDS_GUID_equals(&copy, &kSequential));
    LogCapture log;
    DDS_GUID_copy(nullptr, &kSequential);
    DDS_GUID_copy(&copy, nullptr);
    EXPECT_TRUE(log.contains("self is NULL"));
    EXPECT_TRUE(log.contains("other is NULL"));
}

TEST(InstanceHandle, OrderIsKindThenLengthThenOctets) {
    DDS_InstanceHandle_t zeroGuidHandle{};
    DDS_GUID_to_instance_handle(&DDS_GUID_ZERO, &zeroGuidHandle);
    EXPECT_FALSE(DDS_InstanceHandle_equals(&zeroGuidHandle, &DDS_HANDLE_NIL));  // kinds 1 and 0

    const DDS_InstanceHandle_t zeroFilled{};
    EXPECT_FALSE(DDS_InstanceHandle_equals(&zeroFilled, &DDS_HANDLE_NIL));
    // Both kinds are 0, so the length decides: it is 0 in the zero-filled handle and larger in the
    // nil handle. Zero-filling a handle therefore does not make it nil.
    EXPECT_LT(DDS_InstanceHandle_compare(&zeroFilled, &DDS_HANDLE_NIL), 0);

    // The sign is the one expected from comparing a with b. The loop also checks the swapped call
    // for the opposite sign, and that equality holds exactly where the sign is 0.
    const struct {
        DDS_InstanceHandle_t a, b;
        int sign;
    } cases[] = {
        {handle(1, 0, 1), handle(1, 0, 2), 0},        // length 0: octets do not count
        {handle(0, 16, 0xff), handle(1, 16, 0), -1},  // kind first
        {handle(1, 4, 0xff), handle(1, 16, 0), -1},   // then length
        {handle(1, 16, 0x80), handle(1, 16, 0x01), 1}, {handle(3, 16, 7), handle(3, 16, 7), 0},
        {handle(1, 200, 7), handle(1, 200, 7), 0},  // a bogus length reads no further than 16 octets
    };
    // Reduces a result to -1, 0 or 1, because only its sign is tested and not its size.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const auto &c : cases) {
        EXPECT_EQ(c.sign, sign(DDS_InstanceHandle_compare(&c.a, &c.b)));
        EXPECT_EQ(-c.sign, sign(DDS_InstanceHandle_compare(&c.b, &c.a)));
        EXPECT_EQ(c.sign == 0, DDS_InstanceHandle_equals(&c.a, &c.b) != 0);
    }
    DDS_InstanceHandle_t copy{};
    // Entry 3 has length 16, so all its octets take part in the comparison, unlike entry 0 with
    // length 0.
    DDS_InstanceHandle_copy(&copy, &cases[3].a);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&copy, &cases[3].a));
}

TEST(BuiltinTopicKey, WordsAndBadArguments) {
    DDS_BuiltinTopicKey_t key = DDS_BUILTIN_TOPIC_KEY_UNKNOWN;
    DDS_BuiltinTopicKey_set_host_idI(&key, 1);
    DDS_BuiltinTopicKey_set_app_idI(&key, 2);
    DDS_BuiltinTopicKey_set_instance_idI(&key, 3);
    // The setters fill words 0 to 3 in the order host, app, instance, object.
    DDS_BuiltinTopicKey_set_object_idI(&key, 0x000001c1);
    const DDS_BuiltinTopicKey_t expected = {{1, 2, 3, 0x1c1}};
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, &expected));
    DDS_BuiltinTopicKey_t copy{};
    DDS_BuiltinTopicKey_copy(&copy, &key);
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&copy, &key));

    LogCapture log;
    DDS_InstanceHandle_t h{};
    EXPECT_FALSE(DDS_BuiltinTopicKey_to_instance_handle(&key, nullptr));
    EXPECT_TRUE(log.contains("InstanceHandle is NULL"));
    EXPECT_FALSE(DDS_BuiltinTopicKey_from_instance_handle(nullptr, &h));
    EXPECT_TRUE(log.contains("BuiltinTopicKey is NULL"));
    // A null source is logged and leaves the key as it was, which the comparison with expected
    // confirms.
    DDS_BuiltinTopicKey_from_guid(&key, nullptr);
    EXPECT_TRUE(log.contains("GUID is NULL"));
    EXPECT_TRUE(DDS_BuiltinTopicKey_equals(&key, &expected));  // nothing converted
    EXPECT_FALSE(DDS_BuiltinTopicKey_equals(nullptr, &key));
    EXPECT_TRUE(log.contains("Bad parameter: self"));
    DDS_BuiltinTopicKey_copy(&copy, nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: src"));
}

TEST(SampleIdentity, SequenceNumberThenGuid) {
    EXPECT_TRUE(DDS_SampleIdentity_equals(&DDS_UNKNOWN_SAMPLE_IDENTITY, &DDS_AUTO_SAMPLE_IDENTITY));
    DDS_SampleIdentity_t a, b;
    DDS_SampleIdentity_t_initialize(&a);
    EXPECT_TRUE(DDS_SampleIdentity_equals(&a, &DDS_UNKNOWN_SAMPLE_IDENTITY));
    a.writer_guid = kSequential;
    a.sequence_number = {0, 1};
    // b was never initialized, so the copy has to write both the GUID and the sequence number.
    DDS_SampleIdentity_t_copy(&b, &a);
    EXPECT_TRUE(DDS_SampleIdentity_equals(&a, &b));
    // Only the high word differs, so comparing the low words alone would miss it.
    b.sequence_number = {1, 1};
    EXPECT_FALSE(DDS_SampleIdentity_equals(&a, &b));
    // With the sequence numbers equal again, the last GUID octet, 16 against 0, is the only
    // difference.
    b.sequence_number = a.sequence_number;
    b.writer_guid.value[15] = 0;
    EXPECT_FALSE(DDS_SampleIdentity_equals(&a, &b));
    DDS_SampleIdentity_t_finalize(&a);

    DDS_SampleHash hash{};
    EXPECT_FALSE(DDS_SampleHash_is_valid(&hash));
    // A zero-filled hash is invalid, and one nonzero octet at this offset of the struct is enough
    // to make it valid.
    reinterpret_cast<DDS_Octet *>(&hash)[33] = 0x1;
    EXPECT_TRUE(DDS_SampleHash_is_valid(&hash));
}

TEST(GuidSave, Layout) {
    // Starts at depth 1, so the element is indented once and its value twice. The depth must be
    // back at 1 after saving.
    XmlText out(1);
    DDS_GUID_save("virtual_guid", &kSequential, nullptr, &out.ctx);
    DDS_GUID_t zero{};
    DDS_GUID_save("virtual_guid", &zero, nullptr, &out.ctx);
    EXPECT_EQ(I(1) + "<virtual_guid>\n" + I(2) + "<value>1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16</value>\n" + I(1) +
                  "</virtual_guid>\n" + I(1) + "<virtual_guid>\n" + I(2) + "<value>GUID_AUTO</value>\n" + I(1) +
                  "</virtual_guid>\n",
              out.text());
    EXPECT_EQ(1, out.ctx.depth);

    XmlText high;
    const DDS_GUID_t g = guidOf({255});
    // The base differs from g, so the element is written. Octets print as unsigned numbers, 255
    // and not -1.
    DDS_GUID_save("g", &g, &kSequential, &high.ctx);
    EXPECT_EQ("<g>\n" + I(1) + "<value>255,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0</value>\n</g>\n", high.text());

    XmlText nothing;
    // A GUID equal to its base is left out altogether. The third call has no base and would write,
    // but the error already set in the context stops it.
    DDS_GUID_save("g", &zero, &DDS_GUID_ZERO, &nothing.ctx);
    DDS_GUID_save("g", &kSequential, &kSequential, &nothing.ctx);
    nothing.ctx.error = 1;
    DDS_GUID_save("g", &kSequential, nullptr, &nothing.ctx);
    EXPECT_EQ(0u, nothing.ctx.length);
}

TEST(GuidPrint, OctetsGoToTheLog) {
    LogCapture log;
    DDS_GUID_print(&kSequential, "guid", 1);
    EXPECT_TRUE(log.contains("guid:"));
    // Octet 15 of the sequential GUID is 16, printed in hexadecimal.
    EXPECT_TRUE(log.contains("[15]: 0x10"));
}

TEST(GuidSeq, EqualsComparesOctetsAndHandlesCopyWhole) {
    DDS_GUIDSeq a{}, b{};
    const DDS_GUID_t items[] = {kSequential, DDS_GUID_ZERO};
    ASSERT_TRUE(DDS_GUIDSeq_from_array(&a, items, 2));
    ASSERT_TRUE(DDS_GUIDSeq_copy(&b, &a) != nullptr);
    EXPECT_TRUE(DDS_GUIDSeq_equals(&a, &b));
    EXPECT_TRUE(DDS_GUIDSeq_equals(&a, &a));
    // Changed in place through the reference. That a and b now differ shows the copied sequence
    // has elements of its own.
    DDS_GUIDSeq_get_reference(&b, 1)->value[0] = 1;
    EXPECT_FALSE(DDS_GUIDSeq_equals(&a, &b));
    EXPECT_FALSE(DDS_GUIDSeq_equals(&a, nullptr));
    DDS_GUIDSeq_finalize(&a);
    DDS_GUIDSeq_finalize(&b);

    DDS_InstanceHandleSeq handles{};
    DDS_InstanceHandle_t h{};
    DDS_GUID_to_instance_handle(&kSequential, &h);
    ASSERT_TRUE(DDS_InstanceHandleSeq_from_array(&handles, &h, 1));
    // The element comes back by value, so it needs a local whose address can be passed to equals.
    const DDS_InstanceHandle_t got = DDS_InstanceHandleSeq_get(&handles, 0);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&got, &h));
    DDS_InstanceHandleSeq_finalize(&handles);
}
