// The type plug-ins of the discovery types: their key-only CDR forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/cdr/CdrStream.h"
#include "core/pres/topic/TypePlugin.h"
#include "dds_c/dds_c.h"

namespace {

using DeserializeKeySample = int (*)(void *, void *, OVXCdrStream *, int, int, void *);

// Every discovery plug-in keys its samples the same way.
struct PluginCase {
    const char *name;
    PRESTypePlugin *(*make)();
    void (*destroy)(PRESTypePlugin *);
};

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
        EXPECT_EQ(p->getSerializedKeyMaxSize(nullptr, 0, 0, 0), 16u);
        EXPECT_EQ(p->getSerializedKeyMaxSize(nullptr, 1, 0, 0), 20u);
        EXPECT_EQ(p->getSerializedKeyMaxSize(nullptr, 1, 0, 1), 21u);
        EXPECT_EQ(p->getSerializedKeyMaxSize(nullptr, 1, 0, 2), 20u);
        // No wrap for an alignment near the top of the range.
        EXPECT_GE(p->getSerializedKeyMaxSize(nullptr, 1, 0, 0xfffffffbu), 16u);

        // Each sample type starts with its key: one key serves them all.
        DDS_BuiltinTopicKey_t key{{1, 2, 3, 4}};
        unsigned char buffer[32] = {};
        OVXCdrStream out(buffer, sizeof buffer, OVXCdrEncodingVersion::XCDR1, true);
        ASSERT_TRUE(p->serializeKey(nullptr, &key, &out, 1, 0x0001, 1, nullptr));
        EXPECT_EQ(out.position(), 20u);
        EXPECT_EQ(std::memcmp(buffer + 4, &key, 16), 0);

        DDS_BuiltinTopicKey_t back{};
        OVXCdrStream in(static_cast<const unsigned char *>(buffer), 20, OVXCdrEncodingVersion::XCDR1, true);
        void *samples[1] = {&back};
        ASSERT_TRUE(p->deserializeKey(nullptr, samples, nullptr, &in, 1, 1, nullptr));
        EXPECT_EQ(std::memcmp(&back, &key, 16), 0);

        // Too short a stream, an encapsulation id of 4 and no sample to
        // fill all fail.
        auto keySample = reinterpret_cast<DeserializeKeySample>(p->deserializeKeySample);
        OVXCdrStream shortIn(static_cast<const unsigned char *>(buffer), 19, OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_FALSE(keySample(nullptr, &back, &shortIn, 1, 1, nullptr));
        buffer[1] = 4;
        OVXCdrStream badId(static_cast<const unsigned char *>(buffer), 20, OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_FALSE(keySample(nullptr, &back, &badId, 1, 1, nullptr));
        buffer[1] = 1;
        OVXCdrStream noSample(static_cast<const unsigned char *>(buffer), 20, OVXCdrEncodingVersion::XCDR1, true);
        EXPECT_FALSE(keySample(nullptr, nullptr, &noSample, 1, 1, nullptr));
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
    std::strcpy(in->topic_name, "Shapes");
    std::strcpy(in->name, "durable one");
    in->quorum = 3;
    for (DDS_DataRepresentationId_t representation :
         {DDS_AUTO_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION}) {
        SCOPED_TRACE(representation);
        DDS_UnsignedLong length = 0;
        ASSERT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_serialize_data_to_cdr_buffer_ex(
                      nullptr, &length, in, representation),
                  DDS_RETCODE_OK);
        ASSERT_GT(length, 4u);
        std::vector<char> buffer(length);
        ASSERT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_serialize_data_to_cdr_buffer_ex(
                      buffer.data(), &length, in, representation),
                  DDS_RETCODE_OK);
        // Classic CDR, or one of the XCDR2 encapsulations, little endian.
        if (representation == DDS_XCDR2_DATA_REPRESENTATION) {
            EXPECT_GE(buffer[1], 6);
            EXPECT_EQ(buffer[1] & 1, 1);
        } else {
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
        EXPECT_FALSE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_deserialize_from_cdr_buffer(out, buffer.data(), 3));
    }
    DDS_UnsignedLong length = 0;
    EXPECT_FALSE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(
        nullptr, &length, in, DDS_XML_DATA_REPRESENTATION));
    EXPECT_FALSE(DDS_VirtualSubscriptionBuiltinTopicDataPlugin_serialize_to_cdr_buffer_ex(
        nullptr, nullptr, in, DDS_AUTO_DATA_REPRESENTATION));

    // The text names every member; too short a string asks for more.
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_data_to_string(in, nullptr, &size,
                                                                                &DDS_PRINT_FORMAT_PROPERTY_DEFAULT),
              DDS_RETCODE_OK);
    ASSERT_GT(size, 0u);
    std::string text(size, '\0');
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
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_data_to_string(in, text.data(), &size, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(in), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_VirtualSubscriptionBuiltinTopicDataTypeSupport_delete_data(out), DDS_RETCODE_OK);
}

}  // namespace
