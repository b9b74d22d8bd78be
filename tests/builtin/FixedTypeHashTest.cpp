// The library's own types carry their hashes written down: each must be
// the digest of the object it names, and a participant whose types are all
// the library's must not need the digest library at all.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/cdr/TypeObject.h"
#include "dds_c/dds_c.h"
#include "dds_c/dds_c_builtin_channel.h"

namespace {

struct FixedType {
    const char *name;
    DDS_TypeCode *(*typeCode)();
};

const FixedType kFixedTypes[] = {
    {"ServiceRequest", DDS_ServiceRequest_get_typecode}, {"String", DDS_String_get_typecode},
    {"KeyedString", DDS_KeyedString_get_typecode},       {"Octets", DDS_Octets_get_typecode},
    {"KeyedOctets", DDS_KeyedOctets_get_typecode},
};

bool digestLibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libcrypto") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Every test runs in a process of its own under CTest; run with others in
// one process, an earlier test may have loaded the library already (the
// next one does).
TEST(FixedTypeHash, participant_with_builtin_types_loads_no_digest_library) {
    if (digestLibraryMapped()) {
        GTEST_SKIP() << "the digest library was loaded before this test";
    }
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
        factory, 0, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE);
    ASSERT_NE(participant, nullptr);
    const struct {
        const char *type;
        DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *, const char *);
    } types[] = {{"DDS::String", DDS_StringTypeSupport_register_type},
                 {"DDS::KeyedString", DDS_KeyedStringTypeSupport_register_type},
                 {"DDS::Octets", DDS_OctetsTypeSupport_register_type},
                 {"DDS::KeyedOctets", DDS_KeyedOctetsTypeSupport_register_type}};
    for (const auto &t : types) {
        ASSERT_EQ(t.registerType(participant, t.type), DDS_RETCODE_OK);
        const std::string name = std::string("Fixed_") + t.type;
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, name.c_str(), t.type, &DDS_TOPIC_QOS_DEFAULT,
                                                              nullptr, DDS_STATUS_MASK_NONE);
        ASSERT_NE(topic, nullptr) << t.type;
        ASSERT_NE(DDS_DomainParticipant_create_datareader(participant, DDS_Topic_as_topicdescription(topic),
                                                          &DDS_DATAREADER_QOS_DEFAULT, nullptr, DDS_STATUS_MASK_NONE),
                  nullptr)
            << t.type;
    }
    EXPECT_FALSE(digestLibraryMapped());
    EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

// Every object, the type's own and those it depends on, hashes to the
// identifier it is written under: a stale constant shows as a mismatch here,
// in its own type or in the type that names it.
TEST(FixedTypeHash, every_identifier_is_the_digest_of_its_object) {
    for (const FixedType &t : kFixedTypes) {
        SCOPED_TRACE(t.name);
        const DDS_TypeCode *tc = t.typeCode();
        ASSERT_NE(OVXCdrTypeObject_fixedHashes(tc), nullptr);
        for (const auto kind : {OVXCdrEquivalenceKind::MINIMAL, OVXCdrEquivalenceKind::COMPLETE}) {
            std::vector<OVXCdrTypeObjectBlob> objects;
            std::vector<OVXCdrTypeIdentifier> ids;
            ASSERT_TRUE(OVXCdrTypeObject_buildObjects(tc, kind, objects, &ids));
            ASSERT_EQ(objects.size(), ids.size());
            for (std::size_t i = 0; i < objects.size(); ++i) {
                EXPECT_EQ(ids[i].hash, OVXCdrTypeObject_hash(objects[i])) << "object " << i;
            }
        }
    }
}

}  // namespace
