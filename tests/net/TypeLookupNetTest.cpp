// Types learned from another process: a participant that discovers a
// publication whose type it does not know asks the publication's
// participant for it, and its builtin publication reader shows the type,
// dependencies included, once the answer came; a participant that cannot
// answer leaves the publication shown without its type, promptly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/NetTestSupport.h"
#include "net/TypeLookupNet.h"

namespace nettest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kTopic = "LookedUpShapes";

DDS_TypeCodeFactory *factory() { return DDS_TypeCodeFactory_get_instance(); }

// name { Inner inner; long n; } with Inner { long a; string<8> b; }. The
// tests' types differ by name: a type once learned is known to the whole
// process.
DDS_TypeCode *outerType(const std::string &name) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *inner = DDS_TypeCodeFactory_create_struct_tc(factory(), "Inner", &none, &ex);
    DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(factory(), 8, &ex);
    DDS_TypeCode_add_member(inner, "a", 0, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(inner, "b", 1, text, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode *outer = DDS_TypeCodeFactory_create_struct_tc(factory(), name.c_str(), &none, &ex);
    DDS_TypeCode_add_member(outer, "inner", 0, inner, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCode_add_member(outer, "n", 1, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    DDS_TypeCodeFactory_delete_tc(factory(), text, &ex);
    DDS_TypeCodeFactory_delete_tc(factory(), inner, &ex);
    return outer;
}

// "Wide": a structure of 130 structures of their own types, more than an
// announcement lists: the reader asks for the rest.
DDS_TypeCode *wideType() {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *wide = DDS_TypeCodeFactory_create_struct_tc(factory(), "Wide", &none, &ex);
    for (int i = 0; i < 130; ++i) {
        const std::string name = "Part" + std::to_string(i);
        DDS_TypeCode *part = DDS_TypeCodeFactory_create_struct_tc(factory(), name.c_str(), &none, &ex);
        DDS_TypeCode_add_member(part, "a", 0, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCode_add_member(wide, ("p" + std::to_string(i)).c_str(), i, part, DDS_TYPECODE_MEMBER_REQUIRED, &ex);
        DDS_TypeCodeFactory_delete_tc(factory(), part, &ex);
    }
    return wide;
}

DDS_TypeCode *typeNamed(const std::string &name) { return name == "Wide" ? wideType() : outerType(name); }

// UDPv4 on loopback with the loopback peer; lookup: the type-lookup
// channels enabled, and discovery samples carrying type codes; not
// propagating: its endpoints announce no type objects, only identifiers
// (as other vendors do), so that a type must be asked for.
DDS_DomainParticipant *makeParticipant(DDS_DomainId_t domain, bool lookup, bool propagating = true) {
    DDS_DomainParticipantFactory *participants = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(participants, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_UDPv4;
    if (lookup) {
        qos.discovery_config.enabled_builtin_channels |= DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL;
        qos.resource_limits.type_code_max_serialized_length = 65535;
        qos.resource_limits.type_object_max_serialized_length = 1 << 20;
    }
    if (!propagating) {
        qos.resource_limits.type_object_max_serialized_length = 0;
        qos.resource_limits.serialized_type_object_dynamic_allocation_threshold = 0;
    }
    DDS_DomainParticipant *p = nullptr;
    if (DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',') ==
            DDS_RETCODE_OK &&
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0)) {
        p = DDS_DomainParticipantFactory_create_participant(participants, domain, &qos, nullptr, 0);
    }
    DDS_DomainParticipantQos_finalize(&qos);
    return p;
}

int peer(DDS_DomainId_t domain, bool lookup, const std::string &name) {
    DDS_DomainParticipant *p = makeParticipant(domain, lookup, false);
    DDS_TypeCode *type = typeNamed(name);
    DDS_DynamicDataTypeSupport *support = DDS_DynamicDataTypeSupport_new(type, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    DDS_Topic *topic = nullptr;
    if (p != nullptr && support != nullptr &&
        DDS_DynamicDataTypeSupport_register_type(support, p, name.c_str()) == DDS_RETCODE_OK) {
        topic = DDS_DomainParticipant_create_topic(p, kTopic, name.c_str(), &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    }
    if (topic == nullptr ||
        DDS_DomainParticipant_create_datawriter(p, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0) == nullptr) {
        return 1;
    }
    say("READY");
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}

// The first publication of kTopic the reader shows within timeoutMs, its
// type code cloned to *type (NULL when it has none) once one has a type
// when wantType; false when none came.
bool awaitPublication(DDS_DataReader *builtin, int timeoutMs, bool wantType, DDS_TypeCode **type) {
    auto *r = DDS_PublicationBuiltinTopicDataDataReader_narrow(builtin);
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool seen = false;
    while (Clock::now() < until && !(seen && (!wantType || *type != nullptr))) {
        DDS_PublicationBuiltinTopicDataSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_PublicationBuiltinTopicDataDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                                           DDS_ANY_VIEW_STATE,
                                                           DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
            for (DDS_Long i = 0; i < DDS_PublicationBuiltinTopicDataSeq_get_length(&data); ++i) {
                if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                    continue;
                }
                const DDS_PublicationBuiltinTopicData *d = DDS_PublicationBuiltinTopicDataSeq_get_reference(&data, i);
                if (std::string(d->topic_name) == kTopic) {
                    seen = true;
                    // A type code larger than the limit is left out; the
                    // type object then shows the type.
                    if (d->type_code != nullptr && *type == nullptr) {
                        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
                        *type = DDS_TypeCodeFactory_clone_tc(factory(), d->type_code, &ex);
                    } else if (d->type_object != nullptr && *type == nullptr) {
                        *type = DDS_TypeObject_convert_to_typecode(d->type_object);
                    }
                }
            }
            DDS_PublicationBuiltinTopicDataDataReader_return_loan(r, &data, &infos);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
}

struct Local {
    DDS_DomainParticipant *participant = nullptr;
    DDS_DataReader *publications = nullptr;
    explicit Local(DDS_DomainId_t domain) {
        participant = makeParticipant(domain, true);
        if (participant != nullptr) {
            publications = DDS_Subscriber_lookup_datareader(DDS_DomainParticipant_get_builtin_subscriber(participant),
                                                            DDS_PUBLICATION_TOPIC_NAME);
        }
    }
    ~Local() {
        if (participant != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory_get_instance(), participant);
        }
    }
};

DDS_DomainId_t testDomain() { return static_cast<DDS_DomainId_t>(1 + getpid() % 200); }

// The publication of a peer that registered the type name shows that type.
void expectLearned(const std::string &name) {
    const DDS_DomainId_t domain = testDomain();
    Child writer = spawnChild("tl-peer", {std::to_string(domain), "1", name});
    ASSERT_EQ(lineStarting(writer, "READY", 30000), "READY");
    Local local(domain);
    ASSERT_NE(local.publications, nullptr);
    DDS_TypeCode *type = nullptr;
    ASSERT_TRUE(awaitPublication(local.publications, 20000, true, &type));
    ASSERT_NE(type, nullptr) << "the publication never showed its type";
    DDS_TypeCode *expected = typeNamed(name);
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    EXPECT_TRUE(DDS_TypeCode_equal(type, expected, &ex));
    DDS_TypeCodeFactory_delete_tc(factory(), expected, &ex);
    DDS_TypeCodeFactory_delete_tc(factory(), type, &ex);
}

TEST(TypeLookupNet, APublicationsTypeIsLearnedWithItsDependenciesFromItsParticipant) {
    expectLearned("Outer");
    // Dependencies beyond those the announcement lists are asked for.
    expectLearned("Wide");
}

TEST(TypeLookupNet, APeerWithoutTheServiceLeavesThePublicationShownWithoutItsType) {
    const DDS_DomainId_t domain = testDomain();
    Child writer = spawnChild("tl-peer", {std::to_string(domain), "0", "Unanswered"});
    ASSERT_EQ(lineStarting(writer, "READY", 30000), "READY");
    Local local(domain);
    ASSERT_NE(local.publications, nullptr);
    DDS_TypeCode *type = nullptr;
    // Discovery does not wait for an answer that cannot come.
    EXPECT_TRUE(awaitPublication(local.publications, 10000, false, &type));
    (void)awaitPublication(local.publications, 2000, true, &type);
    EXPECT_EQ(type, nullptr);
    if (type != nullptr) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(factory(), type, &ex);
    }
}

}  // namespace

int typeLookupRole(const std::string &role, int argc, char **argv) {
    if (role != "tl-peer") {
        return -1;
    }
    if (argc < 4) {
        return 2;
    }
    return peer(static_cast<DDS_DomainId_t>(std::atoi(argv[1])), std::string(argv[2]) == "1", argv[3]);
}

}  // namespace nettest
