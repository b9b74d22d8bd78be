/*
 * Plays one side of a type compatibility test in a process of its own: a writer or reader whose
 * type is picked by a shape string, or an endpoint that learns its type from discovery alone. Both
 * paths fill a Peer, wait for the other side, pass the values 1 to 3 through write and take, and
 * report the outcome as text lines through say. The shape string is read again by the helpers that
 * build the type and by those that access its members, so they have to agree on what each shape
 * contains. Trouble before an endpoint exists comes back as a nonzero status.
 */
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
// optional double), then maybe a third member ("-unit": string<64> unit,
// "-ll": long long count), optional too beside an optional value.
DDS_TypeCode *sensorOf(const std::string &shape, const char *typeName) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(tctest::factory(), typeName, &none, &ex);
    if (tc == nullptr) {
        return nullptr;
    }
    // The start of the shape settles the value member and its end the third one:
    // "sensor-optional-ll" gives an optional double and an optional count, "sensor-long" a
    // required long and no third member.
    const bool optional = shape.rfind("sensor-optional", 0) == 0;
    const DDS_Octet flags = optional ? DDS_TYPECODE_MEMBER_OPTIONAL : DDS_TYPECODE_MEMBER_REQUIRED;
    // The key has its own flag and stays out of the optional choice, so id is present in samples
    // of all sensor shapes.
    DDS_TypeCode_add_member(tc, "id", DDS_TYPECODE_MEMBER_ID_INVALID, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_KEY, &ex);
    DDS_TypeCode_add_member(tc, "value", DDS_TYPECODE_MEMBER_ID_INVALID,
                            shape.rfind("sensor-long", 0) == 0 ? &DDS_g_tc_long : &DDS_g_tc_double, flags, &ex);
    if (shape.ends_with("-unit")) {
        // A bounded string has no ready-made type code like the DDS_g_tc ones used for the
        // numbers, so one is created here and deleted as soon as the member is added.
        DDS_TypeCode *unit = DDS_TypeCodeFactory_create_string_tc(tctest::factory(), 64, &ex);
        DDS_TypeCode_add_member(tc, "unit", DDS_TYPECODE_MEMBER_ID_INVALID, unit, flags, &ex);
        DDS_TypeCodeFactory_delete_tc(tctest::factory(), unit, nullptr);
    } else if (shape.ends_with("-ll")) {
        DDS_TypeCode_add_member(tc, "count", DDS_TYPECODE_MEMBER_ID_INVALID, &DDS_g_tc_longlong, flags, &ex);
    }
    return ex == DDS_TC_EXCEPTION_NONE ? tc : nullptr;
}

// "xml-unit" lacks the prefix but has the same id, value and unit members, so it is treated as a
// sensor.
bool isSensor(const std::string &shape) { return shape.rfind("sensor-", 0) == 0 || shape == "xml-unit"; }
// Has to agree with the type that shapeOf builds: write and take choose the double or the long
// accessor by this answer. "sensor-long-unit" gives false, "sensor-optional" true.
bool holdsDouble(const std::string &shape) {
    return shape == "double" || shape.rfind("sensor-double", 0) == 0 || shape.rfind("sensor-optional", 0) == 0 ||
           shape == "xml-unit";
}
const char *valueOf(const std::string &shape) { return isSensor(shape) ? "value" : "x"; }

// The provider that holds the types of the XML shape; kept for the process
// (the type code belongs to it).
DDS_QosProvider *g_xmlTypes = nullptr;

// SensorReading as "sensor-double-unit", from an XML type library.
DDS_TypeCode *xmlSensor(const char *typeName) {
    // The struct carries the caller's type name and the library is called Sensors; the lookup
    // below has to use the same two names to find it.
    const std::string doc = std::string("<dds><type_library name=\"Sensors\"><struct name=\"") + typeName +
                            "\"><member name=\"id\" type=\"long\" key=\"true\"/>"
                            "<member name=\"value\" type=\"double\"/>"
                            "<member name=\"unit\" type=\"string\" stringMaxLength=\"64\"/>"
                            "</struct></type_library></dds>";
    DDS_ProfileQosPolicy policy;
    DDS_ProfileQosPolicy_initialize(&policy);
    // With the user's and the environment's profiles ignored, the type comes from the string above
    // alone and does not depend on where the test runs.
    policy.ignore_user_profile = DDS_BOOLEAN_TRUE;
    policy.ignore_environment_profile = DDS_BOOLEAN_TRUE;
    DDS_StringSeq_addElement(&policy.string_profile, doc.c_str());
    g_xmlTypes = DDS_QosProvider_new(&policy);
    DDS_ProfileQosPolicy_finalize(&policy);
    DDS_TypeCode *tc = g_xmlTypes != nullptr
                           ? DDS_QosProvider_get_typecode_from_type_library(g_xmlTypes, "Sensors", typeName)
                           : nullptr;
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // A copy is returned so that Peer can delete it through the factory like the types built
    // there, while the original stays with the provider. NULL when the provider or the type could
    // not be had.
    return tc != nullptr ? DDS_TypeCodeFactory_clone_tc(tctest::factory(), tc, &ex) : nullptr;
}

DDS_TypeCode *shapeOf(const std::string &shape, const char *typeName) {
    using tctest::makeStruct;
    // Tested before isSensor, which is true for this shape too and would send it to sensorOf
    // instead of the XML library.
    if (shape == "xml-unit") {
        return xmlSensor(typeName);
    }
    if (isSensor(shape)) {
        return sensorOf(shape, typeName);
    }
    if (shape == "double") {
        return makeStruct(typeName, {{"x", &DDS_g_tc_double}});
    }
    if (shape == "optional") {
        // y is made first to lend its default id, so that the two flags after the id can be given
        // by position.
        const tctest::StructMember y{"y", &DDS_g_tc_long};
        return makeStruct(typeName, {{"x", &DDS_g_tc_long}, {y.name, y.type, y.id, false, true}});
    }
    // Also the answer for a shape no test above knows: a struct with a single long x.
    return makeStruct(typeName, {{"x", &DDS_g_tc_long}});
}

// Holds what one role creates, with null for what is not made yet, so an early return cleans up
// just what exists. A role sets either writer or reader, and the status methods ask the writer
// when there is one, otherwise the reader; one of them has to exist before they are called.
struct Peer {
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_TypeCode *type = nullptr;
    DDS_DynamicDataTypeSupport *support = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;

    // Goes from user to used: a participant cannot be deleted while it still contains entities, so
    // these go first. The type support follows, and last the type code it was made from.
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
            // The total and not the current count, so a match still shows after the other side has
            // left.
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
            // The status carries a sequence of counts for each policy, whose memory has to be
            // released; the two numbers returned are plain values and outlive it.
            DDS_QosPolicyCountSeq_finalize(&s.policies);
            return {s.total_count, s.last_policy_id};
        }
        DDS_RequestedIncompatibleQosStatus s{};
        DDS_DataReader_get_requested_incompatible_qos_status(reader, &s);
        DDS_QosPolicyCountSeq_finalize(&s.policies);
        return {s.total_count, s.last_policy_id};
    }
    // Asks the topic rather than an endpoint, so it works the same for both sides but needs the
    // topic to exist.
    DDS_Long inconsistent() {
        DDS_InconsistentTopicStatus s{};
        DDS_Topic_get_inconsistent_topic_status(topic, &s);
        return s.total_count;
    }
};

// "default"; "silent": announces no type objects, only their identifiers,
// as other vendors do; "silent-lookup": as silent, with the type-lookup
// channels enabled.
DDS_DomainParticipant *participantOf(DDS_DomainParticipantFactory *factory, DDS_DomainId_t domain,
                                     const std::string &kind) {
    DDS_DomainParticipantQos qos;
    // The QoS contains sequences and strings, so it has to be initialized before the defaults are
    // copied in, and finalized once the participant is made.
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    // Matches "silent-lookup" as well, which therefore gets these limits and the extra channel
    // below. A kind that is not recognised keeps the defaults.
    if (kind.starts_with("silent")) {
        qos.resource_limits.type_object_max_serialized_length = 0;
        qos.resource_limits.serialized_type_object_dynamic_allocation_threshold = 0;
    }
    if (kind == "silent-lookup") {
        // Added to the mask with an or, so the channels enabled by default stay on.
        qos.discovery_config.enabled_builtin_channels |= DDS_DISCOVERYCONFIG_TYPE_LOOKUP_SERVICE_CHANNEL;
    }
    DDS_DomainParticipant *participant =
        DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

// Sends three samples from one reused data object, with value (or x) set to 1, 2 and 3, which add
// up to the 6 that take reports. In a sensor shape id changes too, so each sample is an instance
// of its own.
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
        // True for "xml-unit" as well, whose type has the unit member although its name does not
        // start like the other sensors.
        if (shape.ends_with("-unit")) {
            DDS_DynamicData_set_string(d, "unit", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, "degC");
        } else if (shape.ends_with("-ll")) {
            DDS_DynamicData_set_longlong(d, "count", DDS_DYNAMIC_DATA_MEMBER_ID_UNSPECIFIED, x);
        }
        // The nil handle leaves it to the middleware to find the instance from the key in the
        // data.
        DDS_DynamicDataWriter_write(DDS_DynamicDataWriter_narrow(p.writer), d, &DDS_HANDLE_NIL);
    }
    DDS_DynamicDataTypeSupport_delete_data(p.support, d);
    const DDS_Duration_t wait = {5, 0};
    // Prints the return code, 0 when the samples were acknowledged within 5 s. Waiting here also
    // keeps the writer from going away with samples still on their way.
    say("ACKED " + std::to_string(DDS_DataWriter_wait_for_acknowledgments(p.writer, &wait)));
}

// Polls for up to 5 s until three samples are in, adding up over several takes. The shape is that
// of the reader's own type, which may differ from the writer's. All three values give "GOT 3 6";
// after a timeout the line shows what did arrive.
void take(Peer &p, const std::string &shape) {
    int got = 0;
    double sum = 0;
    auto *r = DDS_DynamicDataReader_narrow(p.reader);
    ddstest::waitFor(
        [&] {
            // Empty sequences make the take lend the middleware's own buffers, so each successful
            // take needs its return_loan, and the samples must not be used after it.
            DDS_DynamicDataSeq data = DDS_SEQUENCE_INITIALIZER;
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            if (DDS_DynamicDataReader_take(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                           DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE) == DDS_RETCODE_OK) {
                for (DDS_Long i = 0; i < DDS_DynamicDataSeq_get_length(&data); ++i) {
                    // Such a sample only tells of a change in the instance's state, for example
                    // that its writer has gone, and has no values to read.
                    if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
                        continue;
                    }
                    DDS_DynamicData *sample = DDS_DynamicDataSeq_get_reference(&data, i);
                    if (holdsDouble(shape)) {
                        // Starts at 0, so a get that sets nothing adds nothing to the sum, while
                        // the sample still counts as received.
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
    // The values are small whole numbers, exact in a double, so the cast loses nothing and long
    // and double shapes print the same line.
    say("GOT " + std::to_string(got) + " " + std::to_string(static_cast<int>(sum)));
}

// Arguments: domain, shape and type name, for a reader then "disallow" or another word, and last
// an optional participant kind. Returns 2 for missing arguments, 3 when the type or participant
// fails, 4 when the topic or endpoint does. Otherwise it is 0 even without a match, as that
// outcome is in the STATUS line.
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
    // The participant's kind, after the role's other arguments.
    const int kindAt = isWriter ? 4 : 5;
    // The kind is one place further on for a reader: with argc 5 it has none and gets "default",
    // with argc 6 it is argv[5].
    p.participant = participantOf(p.factory, domain, argc > kindAt ? argv[kindAt] : "default");
    if (p.support == nullptr || p.participant == nullptr ||
        DDS_DynamicDataTypeSupport_register_type(p.support, p.participant, typeName) != DDS_RETCODE_OK) {
        return 3;
    }
    // Both sides use the fixed topic name so that discovery brings them together; the type name is
    // an argument and may differ between them.
    p.topic = DDS_DomainParticipant_create_topic(p.participant, "Shapes", typeName, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    if (isWriter) {
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(p.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos(publisher, &qos);
        // The shapes without a key put all three samples into one instance, where a history of
        // depth 1 could replace the earlier ones before they are delivered.
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        p.writer = DDS_Publisher_create_datawriter(publisher, p.topic, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
    } else {
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(p.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_Subscriber_get_default_datareader_qos(subscriber, &qos);
        // Readers are best effort by default, which would allow samples to be lost and the count
        // to vary.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // Only the exact word "disallow" turns coercion off; other words allow it.
        qos.type_consistency.kind =
            std::string(argv[4]) == "disallow" ? DDS_DISALLOW_TYPE_COERCION : DDS_ALLOW_TYPE_COERCION;
        p.reader =
            DDS_Subscriber_create_datareader(subscriber, DDS_Topic_as_topicdescription(p.topic), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
    }
    if (p.topic == nullptr || (p.writer == nullptr && p.reader == nullptr)) {
        return 4;
    }
    // Ends at the first verdict of either kind, a match or a refusal, or after 15 s. Running out
    // of time is no error here: the STATUS line then shows zeros.
    ddstest::waitFor([&] { return p.matched() > 0 || p.incompatible().first > 0 || p.inconsistent() > 0; },
                     std::chrono::seconds(15));
    if (p.matched() > 0) {
        if (isWriter) {
            write(p, shape);
        } else {
            take(p, shape);
        }
    }
    // A status change that arrives during this pause is still included in the counts read below.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto [incompatible, policy] = p.incompatible();
    // Four numbers: matches, incompatible QoS offers or requests, the id of the last policy at
    // odds, inconsistent topics. A plain match with no refusal gives "STATUS 1 0 0 0".
    say("STATUS " + std::to_string(p.matched()) + " " + std::to_string(incompatible) + " " + std::to_string(policy) +
        " " + std::to_string(p.inconsistent()));
    // The writer outlasts the reader's own pause, so it does not vanish while the reader is still
    // taking samples or reading its counts.
    if (isWriter) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    return 0;
}

// The type of the first endpoint of topic "Shapes" that builtin reader r
// shows with a type code: its type name and a copy of its type code (NULL
// when none came within 15 s); prints "TYPE name members object" (the
// member names joined by commas; object: whether the sample had its type
// object too).
template <typename Sample, typename Seq, typename Reader>
DDS_TypeCode *discoveredType(DDS_DataReader *builtin, Reader *(*narrow)(DDS_DataReader *),
                             DDS_ReturnCode_t (*takeFrom)(Reader *, Seq *, DDS_SampleInfoSeq *, DDS_Long,
                                                          DDS_SampleStateMask, DDS_ViewStateMask,
                                                          DDS_InstanceStateMask),
                             DDS_ReturnCode_t (*giveBack)(Reader *, Seq *, DDS_SampleInfoSeq *),
                             DDS_Long (*length)(const Seq *), Sample *(*at)(const Seq *, DDS_Long),
                             std::string *typeName) {
    // The built-in readers for writers and for readers have generated functions that differ in
    // name and type only, so these are passed in and one body serves both. The caller owns the
    // type code returned.
    DDS_TypeCode *found = nullptr;
    Reader *r = narrow(builtin);
    ddstest::waitFor(
        [&] {
            Seq data = DDS_SEQUENCE_INITIALIZER;
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            if (takeFrom(r, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                         DDS_ANY_INSTANCE_STATE) != DDS_RETCODE_OK) {
                // Nothing was taken, so there is no loan to return; the wait goes on.
                return false;
            }
            // Stops at the first type found without leaving the function, so the loan is still
            // returned below.
            for (DDS_Long i = 0; i < length(&data) && found == nullptr; ++i) {
                const Sample *d = at(&data, i);
                // Validity is tested first: without valid data the topic name may not be used.
                if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data || std::string(d->topic_name) != "Shapes") {
                    continue;
                }
                // An endpoint announced without a type code is reported and passed over, and the
                // wait goes on for one that has it. Taking removes the sample, so it is reported
                // once.
                if (d->type_code == nullptr) {
                    say(std::string("NO TYPE ") + d->type_name + (d->type_object != nullptr ? " object" : ""));
                    continue;
                }
                DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
                // The type code in the sample belongs to the loan and is gone after giveBack, so a
                // copy is kept. If copying fails, found stays null and the search continues.
                found = DDS_TypeCodeFactory_clone_tc(tctest::factory(), d->type_code, &ex);
                *typeName = d->type_name;
                std::string members;
                for (DDS_UnsignedLong m = 0; m < DDS_TypeCode_member_count(d->type_code, &ex); ++m) {
                    // The comma goes before each name but the first: three members give
                    // "id,value,unit".
                    members += (m == 0 ? "" : ",") + std::string(DDS_TypeCode_member_name(d->type_code, m, &ex));
                }
                say("TYPE " + *typeName + " " + members + " " + (d->type_object != nullptr ? "1" : "0"));
            }
            giveBack(r, &data, &infos);
            return found != nullptr;
        },
        std::chrono::seconds(15));
    return found;
}

// A recorder (pub) or a bridge (sub): all it knows of topic "Shapes" is
// what discovery shows of the other side's writer or reader. It registers
// the type that sample carries with the dynamic-data type support and makes
// the opposite endpoint: a reader that takes and prints "GOT n sum" (the
// sum of the members "value"), or a writer that writes id and value 1..3
// once matched and prints "ACKED rc".
int recorder(int argc, char **argv) {
    // Arguments: the domain, then "pub" to look for a writer; another word looks for a reader.
    // Returns 2 for missing arguments, 3 without a participant, 4 when no type was discovered, 5
    // when it cannot be registered and 6 without a topic or endpoint.
    if (argc < 3) {
        return 2;
    }
    const bool fromWriter = std::string(argv[2]) == "pub";
    Peer p;
    p.participant = DDS_DomainParticipantFactory_create_participant(p.factory, std::atoi(argv[1]),
                                                                    &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    if (p.participant == nullptr) {
        return 3;
    }
    // The participant's built-in subscriber holds the readers on which discovery announces remote
    // endpoints: writers on the publication topic, readers on the subscription topic.
    DDS_Subscriber *builtin = DDS_DomainParticipant_get_builtin_subscriber(p.participant);
    std::string typeName;
    if (fromWriter) {
        p.type = discoveredType<DDS_PublicationBuiltinTopicData>(
            DDS_Subscriber_lookup_datareader(builtin, DDS_PUBLICATION_TOPIC_NAME),
            DDS_PublicationBuiltinTopicDataDataReader_narrow, DDS_PublicationBuiltinTopicDataDataReader_take,
            DDS_PublicationBuiltinTopicDataDataReader_return_loan, DDS_PublicationBuiltinTopicDataSeq_get_length,
            DDS_PublicationBuiltinTopicDataSeq_get_reference, &typeName);
    } else {
        p.type = discoveredType<DDS_SubscriptionBuiltinTopicData>(
            DDS_Subscriber_lookup_datareader(builtin, DDS_SUBSCRIPTION_TOPIC_NAME),
            DDS_SubscriptionBuiltinTopicDataDataReader_narrow, DDS_SubscriptionBuiltinTopicDataDataReader_take,
            DDS_SubscriptionBuiltinTopicDataDataReader_return_loan, DDS_SubscriptionBuiltinTopicDataSeq_get_length,
            DDS_SubscriptionBuiltinTopicDataSeq_get_reference, &typeName);
    }
    if (p.type == nullptr) {
        return 4;
    }
    // Registered under the name discovery gave, so the topic below carries the same type name as
    // the other side's.
    p.support = DDS_DynamicDataTypeSupport_new(p.type, &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    if (p.support == nullptr ||
        DDS_DynamicDataTypeSupport_register_type(p.support, p.participant, typeName.c_str()) != DDS_RETCODE_OK) {
        return 5;
    }
    p.topic = DDS_DomainParticipant_create_topic(p.participant, "Shapes", typeName.c_str(), &DDS_TOPIC_QOS_DEFAULT,
                                                 nullptr, 0);
    if (fromWriter) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        DDS_DomainParticipant_get_default_datareader_qos(p.participant, &qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // Created on the participant itself, which uses its implicit subscriber, so none has to be
        // made here.
        p.reader = DDS_DomainParticipant_create_datareader(p.participant, DDS_Topic_as_topicdescription(p.topic), &qos,
                                                           nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
    } else {
        p.writer =
            DDS_DomainParticipant_create_datawriter(p.participant, p.topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    }
    if (p.topic == nullptr || (p.reader == nullptr && p.writer == nullptr)) {
        return 6;
    }
    // The result is not looked at: take and write have 5 s limits of their own, so a line is
    // printed even without a match.
    ddstest::waitFor([&] { return p.matched() > 0; }, std::chrono::seconds(15));
    if (fromWriter) {
        // Here the shape only tells take to read the member "value" as a double; the type itself
        // is the discovered one, so the other side's value has to be a double.
        take(p, "xml-unit");
    } else {
        // Sets id and a double value and nothing else, so a third member in the discovered type is
        // left unset.
        write(p, "sensor-double");
    }
    // A bridge keeps its writer alive for 3 s so the other side can finish; a recorder has its
    // samples and leaves at once.
    std::this_thread::sleep_for(std::chrono::seconds(fromWriter ? 0 : 3));
    return 0;
}

}  // namespace

// Gives the role's status, or -1 for a role not handled here, which is distinct from the statuses
// of the roles themselves.
int typeConsistencyRole(const std::string &role, int argc, char **argv) {
    if (role == "tc-writer" || role == "tc-reader") {
        const int status = run(role == "tc-writer", argc, argv);
        // Deleted only after run has returned and its Peer is destroyed, so the provider outlives
        // the entities made from its type. It is null unless the shape was "xml-unit".
        if (g_xmlTypes != nullptr) {
            DDS_QosProvider_delete(g_xmlTypes);
        }
        return status;
    }
    if (role == "tc-recorder") {
        return recorder(argc, argv);
    }
    return -1;
}

}  // namespace nettest
