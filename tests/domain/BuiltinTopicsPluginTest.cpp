// The type plug-ins of the discovery types: their key-only CDR forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c.h"
#include "src/builtin/DiscoveryEndpointLimits.h"
#include "support/LogCapture.h"

namespace {

using DeserializeKeySample = int (*)(void *, void *, OVXCdrStream *, int, int, void *);

// Every discovery plug-in keys its samples the same way.
struct PluginCase {
    // Lets one test body run over plug-ins for unrelated sample types. A plug-in created by make
    // has to be released with destroy from the same row.
    const char *name;
    PRESTypePlugin *(*make)();
    void (*destroy)(PRESTypePlugin *);
};

// A new row puts another plug-in through the key test, provided its sample type begins with a
// DDS_BuiltinTopicKey_t: the test passes a bare key where a sample is expected.
const PluginCase kPlugins[] = {
    {"participant", DDS_ParticipantBuiltinTopicDataPlugin_new, DDS_ParticipantBuiltinTopicDataPlugin_delete},
    {"publication", DDS_PublicationBuiltinTopicDataPlugin_new, DDS_PublicationBuiltinTopicDataPlugin_delete},
    {"subscription", DDS_SubscriptionBuiltinTopicDataPlugin_new, DDS_SubscriptionBuiltinTopicDataPlugin_delete},
    {"topic", DDS_TopicBuiltinTopicDataPlugin_new, DDS_TopicBuiltinTopicDataPlugin_delete},
};

TEST(DiscoveryPluginKeys, KeyRoundTripsWithItsHeaderAndRefusesUnknownEncapsulations) {
    for (const PluginCase &c : kPlugins) {
        SCOPED_TRACE(c.name);
        PRESTypePlugin *p = c.make();
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->serializeKey, nullptr);
        ASSERT_NE(p->deserializeKey, nullptr);
        ASSERT_NE(p->deserializeKeySample, nullptr);
        // The key is four values of 4 octets, hence 16; asking for the encapsulation header adds
        // 4.
        EXPECT_EQ(p->getSerializedKeyMaxSize(nullptr, 0, 0, 0), 16u);
        EXPECT_EQ(p->getSerializedKeyMaxSize(nullptr, 1, 0, 0), 20u);
        // The size includes padding in front of the header, which is aligned to 2 octets. From
        // offset 1 that is 1 + 4 + 16 = 21, while offset 2 needs no padding and gives 20. The key
        // adds no padding after the header, since CDR alignment starts anew there.
        EXPECT_EQ(p->getSerializedKeyMaxSize(nullptr, 1, 0, 1), 21u);
        EXPECT_EQ(p->getSerializedKeyMaxSize(nullptr, 1, 0, 2), 20u);
        // No wrap for an alignment near the top of the range.
        EXPECT_GE(p->getSerializedKeyMaxSize(nullptr, 1, 0, 0xfffffffbu), 16u);

        // Each sample type starts with its key: one key serves them all.
        DDS_BuiltinTopicKey_t key{{1, 2, 3, 4}};
        // Larger than needed, so the position checked below shows the size actually written and
        // not the end of the buffer.
        unsigned char buffer[32] = {};
        OVXCdrStream out(buffer, sizeof buffer, OVXCdrEncodingVersion::XCDR1, true);
        // 0x0001 is the CDR_LE encapsulation id. It is written as two big-endian octets followed
        // by two option octets, which puts the key at offset 4.
        ASSERT_TRUE(p->serializeKey(nullptr, &key, &out, 1, 0x0001, 1, nullptr));
        EXPECT_EQ(out.position(), 20u);
        // Compares wire octets with the key's image in memory, which relies on a little-endian
        // host as well as on the little-endian encapsulation.
        EXPECT_EQ(std::memcmp(buffer + 4, &key, 16), 0);

        DDS_BuiltinTopicKey_t back{};
        OVXCdrStream in(static_cast<const unsigned char *>(buffer), 20, OVXCdrEncodingVersion::XCDR1, true);
        // deserializeKey takes the address of a sample pointer; the key is expected in the sample
        // already pointed to, which is why back is compared afterwards.
        void *samples[1] = {&back};
        ASSERT_TRUE(p->deserializeKey(nullptr, samples, nullptr, &in, 1, 1, nullptr));
        EXPECT_EQ(std::memcmp(&back, &key, 16), 0);

        // Too short a stream, an encapsulation id of 4 and no sample to
        // fill all fail.
        auto keySample = reinterpret_cast<DeserializeKeySample>(p->deserializeKeySample);
        // One octet less than 4 + 16: the header and three key values fit, and the read fails on
        // the fourth.
        OVXCdrStream shortIn(static_cast<const unsigned char *>(buffer), 19, OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_FALSE(keySample(nullptr, &back, &shortIn, 1, 1, nullptr));
        // Octet 1 is the low half of the encapsulation id, so the header now reads 0x0004. It is
        // set back to 1 below, so that the following case can fail for its missing sample alone.
        buffer[1] = 4;
        OVXCdrStream badId(static_cast<const unsigned char *>(buffer), 20, OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_FALSE(keySample(nullptr, &back, &badId, 1, 1, nullptr));
        buffer[1] = 1;
        OVXCdrStream noSample(static_cast<const unsigned char *>(buffer), 20, OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_FALSE(keySample(nullptr, nullptr, &noSample, 1, 1, nullptr));
        // Ten octets hold the header and one key value; the second value would end at 12, so
        // serializing has to fail partway.
        unsigned char tiny[10] = {};
        OVXCdrStream full(tiny, sizeof tiny, OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_FALSE(p->serializeKey(nullptr, &key, &full, 1, 0x0001, 1, nullptr));
        c.destroy(p);
    }
}

// The virtual subscription sample through its CDR-buffer and text forms.
TEST(VirtualSubscriptionCdr, RoundTripsInBothRepresentationsAndRefusesXml) {
    DDS_VirtualSubscriptionBuiltinTopicData *in = DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_create_data();
    DDS_VirtualSubscriptionBuiltinTopicData *out = DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_create_data();
    ASSERT_TRUE(in != nullptr && out != nullptr);
    in->key = DDS_BuiltinTopicKey_t{{9, 8, 7, 6}};
    // strcpy writes into the sample's own string storage, so create_data must have allocated both
    // strings with enough room.
    std::strcpy(in->topic_name, "Shapes");
    std::strcpy(in->name, "durable one");
    in->quorum = 3;
    for (DDS_DataRepresentationId_t representation :
         {DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        SCOPED_TRACE(representation);
        DDS_UnsignedLong length = 0;
        // With a null buffer the call just reports the size needed in length. The second call
        // takes the same variable as the capacity of the buffer.
        ASSERT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_serialize_data_to_cdr_buffer_ex(
                      nullptr, &length, in, representation),
                  DDS_RETCODE_OK);
        // Four octets are the encapsulation header alone, so a longer result shows that member
        // data follows.
        ASSERT_GT(length, 4u);
        std::vector<char> buffer(length);
        ASSERT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_serialize_data_to_cdr_buffer_ex(
                      buffer.data(), &length, in, representation),
                  DDS_RETCODE_OK);
        // Classic CDR, or one of the XCDR2 encapsulations, little endian.
        if (representation == DDS_XCDR2_DATA_REPRESENTATION) {
            // The low octet of the XCDR2 ids runs from 6 to 11, and an odd value means little
            // endian, so 7, 9 and 11 pass these two checks.
            EXPECT_GE(buffer[1], 6);
            EXPECT_EQ(buffer[1] & 1, 1);
        } else {
            // The automatic choice lands here too: it is expected to resolve to classic CDR_LE,
            // the same id as the explicit XCDR request.
            EXPECT_EQ(buffer[1], 1);
        }
        ASSERT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_deserialize_data_from_cdr_buffer(
                      out, buffer.data(), length),
                  DDS_RETCODE_OK);
        EXPECT_EQ(std::memcmp(&out->key, &in->key, sizeof in->key), 0);
        EXPECT_STREQ(out->topic_name, "Shapes");
        EXPECT_STREQ(out->name, "durable one");
        EXPECT_EQ(out->quorum, 3);
        // Too short a buffer fails rather than writing past it.
        DDS_UnsignedLong shortLength = length - 1;
        EXPECT_FALSE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(
            buffer.data(), &shortLength, in, representation));
        // Three octets cannot even hold the 4-octet encapsulation header.
        EXPECT_FALSE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_deserialize_from_cdr_buffer(out, buffer.data(), 3));
    }
    DDS_UnsignedLong length = 0;
    // The representation is refused already in the size query, where no buffer is involved.
    EXPECT_FALSE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(nullptr, &length, in,
                                                                                          DDS_XML_DATA_REPRESENTATION));
    // The length is where the size is returned, so a null pointer for it fails even with a
    // representation that worked above.
    EXPECT_FALSE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(
        nullptr, nullptr, in, DDS_AUTO_DATA_REPRESENTATION));

    // The text names every member; too short a string asks for more.
    DDS_UnsignedLong size = 0;
    // Same two-step pattern as for CDR: a null string asks for the size, which then serves as the
    // capacity.
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_data_to_string(in, nullptr, &size,
                                                                                &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_OK);
    ASSERT_GT(size, 0u);
    std::string text(size, '\0');
    // A separate variable, so that the failing call cannot alter size, which the successful call
    // below still needs as its capacity.
    DDS_UnsignedLong small = 4;
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_data_to_string(in, text.data(), &small,
                                                                                &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_OUT_OF_RESOURCES);
    ASSERT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_data_to_string(in, text.data(), &size,
                                                                                &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_OK);
    for (const char *member : {"topic_name", "durable one", "quorum"}) {
        EXPECT_NE(text.find(member), std::string::npos) << member;
    }
    // String and size are the ones that just worked, leaving the null print format as the sole
    // reason for the failure.
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_data_to_string(in, text.data(), &size, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(in), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(out), DDS_RETCODE_OK);
}

// The limits a builtin reader reads from its properties.
TEST(DiscoveryEndpointLimits, ReadFromTheReadersPropertiesAndRefusedWhenNotNumbers) {
    // One property is set per row. When logged is null the log is not examined, and the row checks
    // the return value alone.
    struct Case {
        const char *property;
        const char *value;
        bool ok;
        const char *logged;  // what the failure names
    };
    // The value "2x" shows that a leading number is not enough: the whole text has to parse. The
    // expected log texts name the limit and not the property, so they differ from the first
    // column.
    const Case cases[] = {
        {"DiscBuiltinUserDataMaxLength", "40", true, nullptr},
        {"DiscBuiltinUserDataMaxLength", "forty", false, "userDataMaximumLength"},
        {"DiscBuiltinMaxPartitions", "2x", false, "maximumPartitions"},
        {"DiscBTOMDL", "", false, "typeObjectMaximumDeserializedLength"},
        {"dds.builtin.discovery.is_simple_plugin", "maybe", false, "plug-in mode property value"},
        {"dds.builtin.discovery.is_simple_plugin", "true", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.property) + "=" + c.value);
        // A fresh policy per row keeps a bad value from one row from making the next one fail.
        DDS_PropertyQosPolicy policy;
        DDS_PropertyQosPolicy_initialize(&policy);
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, c.property, c.value, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        DDS_DiscoveryEndpointLimits limits;
        LogCapture log;
        EXPECT_EQ(DDS_DiscoveryEndpointLimits_read(&limits, &policy, DISC_BUILTIN_TOPIC_PUBLICATION, "test"), c.ok);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << log.all();
        }
        DDS_PropertyQosPolicy_finalize(&policy);
    }
}

// Follows the limits along their whole path: resource limits are written as properties, the
// properties are read into a DDS_DiscoveryEndpointLimits, and samples are admitted or refused
// against that.
TEST(DiscoveryEndpointLimits, DataBeyondTheLimitsIsRefusedUnlessTheReaderIsSimple) {
    DDS_PropertyQosPolicy policy;
    DDS_PropertyQosPolicy_initialize(&policy);
    DDS_DomainParticipantResourceLimitsQosPolicy resources;
    DDS_DomainParticipantResourceLimitsQosPolicy_initialize(&resources);
    resources.writer_user_data_max_length = 4;
    resources.max_partitions = 2;
    resources.max_partition_cumulative_characters = 8;
    ASSERT_TRUE(DDS_DiscoveryEndpointLimits_addProperties(&policy, DISC_BUILTIN_TOPIC_PUBLICATION, resources, "test"));
    // Only the limits of that reader, the positive-only ones left out at 0.
    EXPECT_NE(DDS_PropertyQosPolicyHelper_lookup_property(&policy, "DiscBuiltinTopicGroupDataMaxLength"), nullptr);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property(&policy, "DiscTransportInfoListMaxLength"), nullptr);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_lookup_property(&policy, "DiscBuiltinCFTPropertyMaxLength"), nullptr);
    DDS_DiscoveryEndpointLimits limits;
    ASSERT_TRUE(DDS_DiscoveryEndpointLimits_read(&limits, &policy, DISC_BUILTIN_TOPIC_PUBLICATION, "test"));
    // The value has gone from the resource limits into a property and back to a number.
    EXPECT_EQ(limits.value[DDS_DISCOVERY_LIMIT_USER_DATA], 4);

    DDS_PublicationBuiltinTopicData sample;
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&sample));
    const DDS_Octet octets[5] = {1, 2, 3, 4, 5};
    // The limit is inclusive: 4 octets pass against a maximum of 4, and the fifth octet below is
    // what gets the sample refused.
    DDS_OctetSeq_from_array(&sample.user_data.value, octets, 4);
    EXPECT_TRUE(DDS_DiscoveryEndpointLimits_admit(limits, &sample, "test"));
    DDS_OctetSeq_from_array(&sample.user_data.value, octets, 5);
    {
        // The capture is confined to this block, so the message it finds comes from this one
        // refusal.
        LogCapture log;
        EXPECT_FALSE(DDS_DiscoveryEndpointLimits_admit(limits, &sample, "test"));
        EXPECT_TRUE(log.contains("unmatched user data max length")) << log.all();
    }
    // Emptying the user data removes the earlier cause of refusal, so the partition checks that
    // follow depend on the names alone.
    DDS_OctetSeq_from_array(&sample.user_data.value, octets, 0);
    // Two names of 3 characters with their terminators fit 8; three names do not.
    DDS_StringSeq_ensure_length(&sample.partition.name, 2, 3);
    *DDS_StringSeq_get_reference(&sample.partition.name, 0) = DDS_String_dup("abc");
    *DDS_StringSeq_get_reference(&sample.partition.name, 1) = DDS_String_dup("def");
    EXPECT_TRUE(DDS_DiscoveryEndpointLimits_admit(limits, &sample, "test"));
    // The maximum of 3 reserved above lets the length grow with the first two names kept. The
    // third name breaks both partition limits at once: 3 names against 2, and 4 + 4 + 2 = 10
    // characters against 8.
    DDS_StringSeq_ensure_length(&sample.partition.name, 3, 3);
    *DDS_StringSeq_get_reference(&sample.partition.name, 2) = DDS_String_dup("g");
    {
        LogCapture log;
        EXPECT_FALSE(DDS_DiscoveryEndpointLimits_admit(limits, &sample, "test"));
        EXPECT_TRUE(log.contains("unmatched partition max length")) << log.all();
    }
    // A simple reader takes any size.
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&policy, "dds.builtin.discovery.is_simple_plugin", "true",
                                                       DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    // The limits are a snapshot of the properties, so the added property takes effect after this
    // second read. The sample is still the one with three partition names that was refused just
    // before.
    ASSERT_TRUE(DDS_DiscoveryEndpointLimits_read(&limits, &policy, DISC_BUILTIN_TOPIC_PUBLICATION, "test"));
    EXPECT_TRUE(DDS_DiscoveryEndpointLimits_admit(limits, &sample, "test"));
    DDS_PublicationBuiltinTopicData_finalize(&sample);
    DDS_PropertyQosPolicy_finalize(&policy);
}

// The type supports of the discovery types work on samples in memory
// only: no type code, no CDR or text form.
TEST(DiscoveryTypeSupport, SamplesInMemoryOnly) {
    DDS_PublicationBuiltinTopicData *a = DDS_PublicationBuiltinTopicDataTypeSupport_create_data();
    DDS_PublicationBuiltinTopicData *b = DDS_PublicationBuiltinTopicDataTypeSupport_create_data_ex(DDS_BOOLEAN_TRUE);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // Null allocation parameters are an error here, not a request for the defaults.
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_create_data_w_params(nullptr), nullptr);
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_get_typecode(), nullptr);
    EXPECT_STREQ(DDS_PublicationBuiltinTopicDataTypeSupport_get_type_name(), DDS_PUBLICATION_TYPE_NAME);
    std::strcpy(a->topic_name, "Shapes");
    a->key.value[2] = 5;
    // The destination comes first. The assertions after it cover both a string member and a key
    // value held inside the sample.
    ASSERT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_copy_data(b, a), DDS_RETCODE_OK);
    EXPECT_STREQ(b->topic_name, "Shapes");
    EXPECT_EQ(b->key.value[2], 5);
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_copy_data(nullptr, a), DDS_RETCODE_ERROR);
    DDS_UnsignedLong length = 0;
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_serialize_data_to_cdr_buffer(nullptr, &length, a),
              DDS_RETCODE_UNSUPPORTED);
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_data_to_string(a, nullptr, &length,
                                                                        &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_UNSUPPORTED);
    // Finalizing leaves b without its contents but does not free the sample itself, so it can be
    // initialized again in place.
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_finalize_data(b), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_initialize_data_w_params(b, nullptr), DDS_RETCODE_ERROR);
    // The attempt with null parameters failed, so b is still finalized; this call makes it a valid
    // sample again before delete_data takes it.
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_initialize_data(b), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_delete_data(a), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublicationBuiltinTopicDataTypeSupport_delete_data(b), DDS_RETCODE_OK);
    DDS_ParticipantBuiltinTopicData *p = DDS_ParticipantBuiltinTopicDataTypeSupport_create_data();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(DDS_ParticipantBuiltinTopicDataTypeSupport_delete_data_w_params(p, &DDS_TYPE_DEALLOCATION_PARAMS_DEFAULT),
              DDS_RETCODE_OK);
}

}  // namespace
