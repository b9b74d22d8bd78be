// The types a participant registers at its creation: the four builtin data
// types, unless "dds.builtin_type.auto_register" turns them off.
#include <gtest/gtest.h>

#include "dds_c/dds_c.h"
#include "tests/support/LogCapture.h"

namespace {

// Creates a disabled participant for each setting of the property, asks it for the builtin types,
// and then tries to create a topic of one of them, which shows that topic creation depends on the
// same registration.
const char *const kBuiltinTypes[] = {"DDS::String", "DDS::KeyedString", "DDS::Octets", "DDS::KeyedOctets"};

struct AutoRegisterCase {
    const char *value;  // NULL: no property
    bool registered;
};

TEST(ParticipantBuiltinTypes, RegisteredAtCreationUnlessThePropertySaysNo) {
    // An absent property and an unrecognized value such as maybe both leave the registration on; 0
    // and the spellings of no and false below turn it off.
    const AutoRegisterCase cases[] = {
        {nullptr, true}, {"1", true},   {"true", true},   {"maybe", true},
        {"0", false},    {"No", false}, {"FALSE", false}, {"no", false},
    };
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    for (const AutoRegisterCase &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(absent)");
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        if (c.value != nullptr) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.builtin_type.auto_register", c.value,
                                                     DDS_BOOLEAN_FALSE);
        }
        DDS_DomainParticipant *p =
            DDS_DomainParticipantFactory_create_participant_disabled(factory, 95, &qos, nullptr, 0);
        // Done before the assertion, so that a failed creation, which ends the test at once, does
        // not leave the QoS memory behind.
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(p, nullptr);
        for (const char *type : kBuiltinTypes) {
            EXPECT_EQ(DDS_DomainParticipant_is_type_registered(p, type) != 0, c.registered) << type;
        }
        // A topic of a builtin type needs no registration of the application.
        LogCapture log;
        DDS_Topic *topic =
            DDS_DomainParticipant_create_topic(p, "Words", "DDS::String", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        EXPECT_EQ(topic != nullptr, c.registered);
        if (!c.registered) {
            EXPECT_TRUE(log.contains("type \"DDS::String\" is not registered")) << log.all();
        }
        // The topic, where one was created, has to go first: a participant that still contains
        // entities refuses its deletion.
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, p), DDS_RETCODE_OK);
    }
}

}  // namespace
