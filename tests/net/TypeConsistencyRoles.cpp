#include "net/TypeConsistencyRoles.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dds_c/dds_c.h"
#include "net/NetTestSupport.h"
#include "support/Fixture.h"
#include "typecode/TypeCodeFixture.h"

namespace nettest {

namespace {

// A keyed type built member by member with the factory, as applications
// build types at run time: @key long id, then value (long, double, or an
// optional double).
DDS_TypeCode *sensorOf(const std::string &shape, const char *typeName) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(tctest::factory(), typeName, &none, &ex);
    if (tc == nullptr) {
        return nullptr;
    }
    DDS_TypeCode_add_member(tc, "id", DDS_TYPECODE_MEMBER_ID_INVALID, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex);
    DDS_TypeCode_add_member(
        tc, "value", DDS_TYPECODE_MEMBER_ID_INVALID, shape == "sensor-long" ? &DDS_g_tc_long : &DDS_g_tc_double,
        shape == "sensor-optional" ? DDS_TYPECODE_MEMBER_OPTIONAL : DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    return ex == DDS_TC_EXCEPTION_NONE ? tc : nullptr;
}

bool isSensor(const std::string &shape) { return shape.rfind("sensor-", 0) == 0; }
bool holdsDouble(const std::string &shape) {
    return shape == "double" || shape == "sensor-double" || shape == "sensor-optional";
}
const char *valueOf(const std::string &shape) { return isSensor(shape) ? "value" : "x"; }

DDS_TypeCode *shapeOf(const std::string &shape, const char *typeName) {
    using tctest::makeStruct;
    if (isSensor(shape)) {
        return sensorOf(shape, typeName);
    }
    if (shape == "double") {
        return makeStruct(typeName, {{"x", &DDS_g_tc_double}});
    }
    if (shape == "optional") {
        const tctest::StructMember y{"y", &DDS_g_tc_long};
        return makeStruct(typeName, {{"x", &DDS_g_tc_long}, {y.name, y.type, y.id, false, true}});
    }
    return makeStruct(typeName, {{"x", &DDS_g_tc_long}});
}

struct Peer {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_TypeCode *type = nullptr;
    DDS_DynamicDataTypeSupport *support = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;

    ~Peer() {
        if (participant != nullptr) {
            DDS_DomainParticipant_delete_contained_entities(participant);
            DDS_DomainParticipantFactory_delete_participant(factory, participant);
        }
        if (support != nullptr) {
            DDS_DynamicDataTypeSupport_delete(support);
        }
        if (type != nullptr) {
            DDS_TypeCodeFactory_delete_tc(tctest::factory(), type, nullptr);
        }
    }

    DDS_Long matched() {
        if (writer != nullptr) {
            DDS_PublicationMatchedStatus s{};
            DDS_DataWriter_get_publication_matched_status(writer, &s);
            return s.total_count;
        }
        DDS_SubscriptionMatchedStatus s{};
        DDS_DataReader_get_subscription_matched_status(reader, &s);
        return s.total_count;
    }
    // The total count and the last policy.
    std::pair<DDS_Long, DDS_Long> incompatible() {
        if (writer != nullptr) {
            DDS_OfferedIncompatibleQosStatus s{};
            DDS_DataWriter_get_offered_incompatible_qos_status(writer, &s);
            DDS_QosPolicyCountSeq_finalize(&s.policies);
            return {s.total_count, s.last_policy_id};
        }
        DDS_RequestedIncompatibleQosStatus s{};
        DDS_DataReader_get_requested_incompatible_qos_status(reader, &s);
        DDS_QosPolicyCountSeq_finalize(&s.policies);
        return {s.total_count, s.last_policy_id};
    }
    DDS_Long inconsistent() {
        DDS_InconsistentTopicStatus s{};
        DDS_Topic_get_inconsistent_topic_status(topic, &s);
        return s.total_count;
    }
};

void write(Peer &p, const std::string &shape) {
    DDS_DynamicData *d = DDS_DynamicDataTypeSupport_create_data(p.support);
    for (int x = 1; x <= 3; ++x) {
        if (isSensor(shape)) {
            DDS_DynamicData_set_long(d, "id", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, x);
        }
        if (holdsDouble(shape)) {
            DDS_DynamicData_set_double(d, valueOf(shape), DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, x);
        } else {
            DDS_DynamicData_set_long(d, valueOf(shape), DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, x);
        }
        DDS_DynamicDataWriter_write(DDS_DynamicDataWriter_narrow(p.writer), d, &DDS_HANDLE_NIL);
    }
    DDS_DynamicDataTypeSupport_delete_data(p.support, d);
    const DDS_Duration_t wait = {5, 0};
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(p.writer, &wait)));
}

void take(Peer &p, const std::string &shape) {
    int got = 0;
    double sum = 0;
    auto *r = DDS_DynamicDataReader_narrow(p.reader);
    ddstest::waitFor(
        [&] {
            DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            if (DDS_DynamicDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&data); ++i) {
                    if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                        continue;
                    }
                    DDS_DynamicData *sample = DDS_DynamicDataSeq_get_reference(&data, i);
                    if (holdsDouble(shape)) {
                        DDS_Double x = 0;
                        DDS_DynamicData_get_double(sample, &x, valueOf(shape), DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED);
                        sum += x;
                    } else {
                        DDS_Long x = 0;
                        DDS_DynamicData_get_long(sample, &x, valueOf(shape), DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED);
                        sum += x;
                    }
                    ++got;
                }
                DDS_DynamicDataReader_return_loan(r, &data, &infos);
            }
            return got >= 3;
        },
        std::chrono::seconds(5));
    say("GOT " + std::to_string(got) + " " + std::to_string(static_cast<int>(sum)));
}

int run(bool isWriter, int argc, char **argv) {
    if (argc < (isWriter ? 4 : 5)) {
        return 2;
    }
    const DDS_DomainId_t domain = std::atoi(argv[1]);
    const std::string shape = argv[2];
    const char *typeName = argv[3];
    Peer p;
    p.type = shapeOf(shape, typeName);
    p.support = DDS_DynamicDataTypeSupport_new(p.type, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    p.participant =
        DDS_DomainParticipantFactory_create_participant(p.factory, domain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    if (p.support == nullptr || p.participant == nullptr ||
        DDS_DynamicDataTypeSupport_register_type(p.support, p.participant, typeName) != DDS_RETCODE_OK) {
        return 3;
    }
    p.topic = DDS_DomainParticipant_create_topic(p.participant, "Shapes", typeName, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    if (isWriter) {
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(p.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        p.writer = DDS_Publisher_create_datawriter(publisher, p.topic, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
    } else {
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(p.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.type_consistency.kind =
            std::string(argv[4]) == "disallow" ? DDS_DISALLOW_TYPE_COERCION : DDS_ALLOW_TYPE_COERCION;
        p.reader =
            DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(p.topic), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
    }
    if (p.topic == nullptr || (p.writer == nullptr && p.reader == nullptr)) {
        return 4;
    }
    ddstest::waitFor([&] { return p.matched() > 0 || p.incompatible().first > 0 || p.inconsistent() > 0; },
                     std::chrono::seconds(15));
    if (p.matched() > 0) {
        if (isWriter) {
            write(p, shape);
        } else {
            take(p, shape);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto [incompatible, policy] = p.incompatible();
    say("STATUS " + std::to_string(p.matched()) + " " + std::to_string(incompatible) + " " + std::to_string(policy) +
        " " + std::to_string(p.inconsistent()));
    if (isWriter) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    return 0;
}

}  // namespace

int typeConsistencyRole(const std::string &role, int argc, char **argv) {
    if (role == "tc-writer" || role == "tc-reader") {
        return run(role == "tc-writer", argc, argv);
    }
    return -1;
}

}  // namespace nettest
