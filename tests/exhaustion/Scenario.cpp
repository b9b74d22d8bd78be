/*
 * Drives one application's life through the DDS C API and reports the first step that failed.
 * runScenario goes through dataFlow, profiles and dynamicData, entering each only after the stage
 * before it was complete; then it deletes, unloads and finalizes whatever the outcome of those
 * stages. A stage leaves early through STEP, so the objects it made are recorded in g_made, where
 * deleteMade, or cleanUpLeftovers after it, finds them. g_made and g_stepUnderWay are shared by
 * the whole process without a lock, so runs must follow one another.
 */
#include "exhaustion/Scenario.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_dynamicdata.h"
#include "dds_c/dds_c_factory_plugin.h"
#include "dds_c/dds_c_typecode.h"

namespace exhaustion {

namespace {

// The same number as domain_id in kDocument, so a change here needs one there.
constexpr DDS_DomainId_t kDomain = 46;
// Sample i goes to key i % kKeys, so each key gets 100 / 10 = 10 samples. The counts expected from
// the query and the filter are kSamples / kKeys, which holds only while kKeys divides kSamples.
constexpr int kSamples = 100;
constexpr int kKeys = 10;
// Keys longer than 16 bytes: their hash is a digest.
constexpr const char *kKeyFormat = "instance-key-longer-than-a-hash-%d";
// kKeyFormat with 3 filled in. The filter and query expressions in dataFlow spell the same key out
// as literals, so the three must change together.
constexpr const char *kFilteredKey = "instance-key-longer-than-a-hash-3";
// Applies to each wait separately. dataFlow waits at most four times, 60 seconds in all, which
// stays under the 90 seconds the sweep's watchdog grants a run.
constexpr auto kDeadline = std::chrono::seconds(15);

// profiles() looks up Sweep::Named and Apps::App by name, so renaming either here makes its
// creation calls fail.
const char *const kDocument = R"(<dds>
<qos_library name="Sweep">
  <qos_profile name="Named">
    <participant_qos><participant_name><name>FromProfile</name></participant_name></participant_qos>
    <datareader_qos><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability></datareader_qos>
  </qos_profile>
</qos_library>
<types>
  <struct name="Point">
    <member name="id" type="string" stringMaxLength="32" key="true"/>
    <member name="x" type="long"/>
  </struct>
</types>
<domain_library name="Domains">
  <domain name="D" domain_id="46">
    <register_type name="PointType" type_ref="Point"/>
    <topic name="Points" register_type_ref="PointType"/>
  </domain>
</domain_library>
<domain_participant_library name="Apps">
  <domain_participant name="App" domain_ref="Domains::D">
    <publisher name="Pub"><data_writer name="W" topic_ref="Points"/></publisher>
    <subscriber name="Sub">
      <data_reader name="R" topic_ref="Points">
        <content_filter name="far" kind="builtin.sql"><expression>x &gt; 10</expression></content_filter>
      </data_reader>
    </subscriber>
  </domain_participant>
</domain_participant_library>
</dds>
)";

// What a run made, deleted in reverse; a deletion that fails leaves its
// entry for cleanUpLeftovers.
struct Made {
    // Topics, groups, writer and readers are not recorded, since they go with
    // delete_contained_entities on their participant.
    DDS_DomainParticipant *participant = nullptr;
    // The participants made from profiles, one at a time.
    DDS_DomainParticipant *fromProfile = nullptr;
    // The sample is built on this type, so the type has to outlive it.
    DDS_TypeCode *type = nullptr;
    DDS_DynamicData *sample = nullptr;
};
// A new run stores into these entries without looking at them, so anything a run left must go
// through cleanUpLeftovers before the next one starts.
Made g_made;

// Polls done until it answers true or kDeadline has passed. It takes a plain function pointer and
// a void pointer because a std::function could allocate, and that allocation would be counted with
// the library's.
bool waitUntil(bool (*done)(void *), void *data) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!done(data)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What dataFlow and its polling functions share; waitUntil hands it on as a void pointer.
struct Flow {
    DDS_DataWriter *writer = nullptr;
    DDS_KeyedStringDataReader *reader = nullptr;
    DDS_KeyedStringDataReader *filtered = nullptr;
    DDS_QueryCondition *query = nullptr;
    // The samples taken so far, by index; a sample taken twice, changed or
    // of the wrong key clears intact.
    bool seen[kSamples] = {};
    int taken = 0;
    // Used twice: first as the number of samples the query sees, then as the number taken from the
    // filtered reader. dataFlow sets it to 0 in between; otherwise the 10 from the query would end
    // the second wait at once.
    int filteredTaken = 0;
    bool intact = true;
    // The error that ended a wait. arrived answers true for an error too, so this must be checked
    // after each wait.
    DDS_ReturnCode_t failure = DDS_RETCODE_OK;
};

// The writer must see both readers, the plain and the filtered one. A status call that fails
// counts as not matched yet, so the wait goes on until its deadline.
bool matched(void *data) {
    auto *f = static_cast<Flow *>(data);
    DDS_PublicationMatchedStatus status{};
    return DDS_DataWriter_get_publication_matched_status(f->writer, &status) == DDS_RETCODE_OK &&
           status.current_count == 2;
}

// Takes what reader holds into f; the index of each sample is in its value.
DDS_ReturnCode_t takeInto(Flow *f, DDS_KeyedStringDataReader *reader, DDS_ReadCondition *condition, bool filtered) {
    // Empty sequences make the reader lend its own buffers, which is why every path that received
    // data has to end in return_loan.
    DDS_KeyedStringSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    // With a condition the samples are only read and stay in the reader, so the plain take can
    // still collect them later. Without one they are taken out.
    const DDS_ReturnCode_t rc =
        condition != nullptr
            ? DDS_KeyedStringDataReader_read_w_condition(reader, &data, &infos, DDS_LENGTH_UNLIMITED, condition)
            : DDS_KeyedStringDataReader_take(reader, &data, &infos, DDS_LENGTH_UNLIMITED, DDS_ANY_SAMPLE_STATE,
                                             DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE);
    // Nothing was lent in this case, so there is no loan to return. An empty reader is normal
    // while polling.
    if (rc == DDS_RETCODE_NO_DATA) {
        return DDS_RETCODE_OK;
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    int counted = 0;
    for (DDS_Long i = 0; i < DDS_KeyedStringSeq_get_length(&data); ++i) {
        const DDS_KeyedString *s = DDS_KeyedStringSeq_get_reference(&data, i);
        // Such an entry reports a change of the instance's state and carries no value to check.
        if (!DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data) {
            continue;
        }
        int index = -1;
        char key[64];
        // The range check protects the access to seen below. The parse alone is loose: "sample-7x"
        // yields 7, and only the comparison with the rebuilt "sample-007" rejects it.
        if (std::sscanf(s->value, "sample-%d", &index) != 1 || index < 0 || index >= kSamples) {
            f->intact = false;
            continue;
        }
        // Rebuilds what the writer sent from the index alone. Index 43 gives key number 43 % 10 =
        // 3, which the filter lets through; index 42 gives 2, so meeting it in a filtered result
        // clears intact.
        std::snprintf(key, sizeof key, kKeyFormat, index % kKeys);
        char value[32];
        std::snprintf(value, sizeof value, "sample-%03d", index);
        if (std::strcmp(s->key, key) != 0 || std::strcmp(s->value, value) != 0 ||
            ((filtered || condition != nullptr) && std::strcmp(s->key, kFilteredKey) != 0)) {
            f->intact = false;
        }
        ++counted;
        // The same samples also reach the query and the filtered reader, so marking them there
        // would make the plain take look like a duplicate.
        if (!filtered && condition == nullptr) {
            f->intact = f->intact && !f->seen[index];
            f->seen[index] = true;
        }
    }
    if (filtered) {
        f->filteredTaken += counted;
    } else if (condition == nullptr) {
        f->taken += counted;
    } else {
        f->filteredTaken = counted;  // read, not taken: the count so far
    }
    // The sample pointers above are valid only up to here. A failed return becomes the result of
    // the whole call and so ends the wait.
    return DDS_KeyedStringDataReader_return_loan(reader, &data, &infos);
}

// The variations are template arguments rather than captured values, so that each instance is a
// plain function waitUntil can call.
template <int Target, bool Filtered, bool Query>
bool arrived(void *data) {
    auto *f = static_cast<Flow *>(data);
    DDS_KeyedStringDataReader *reader = Filtered ? f->filtered : f->reader;
    const DDS_ReturnCode_t rc = takeInto(f, reader, Query ? f->query : nullptr, Filtered || Query);
    if (rc != DDS_RETCODE_OK) {
        f->failure = rc;
        return true;
    }
    // Not an equality, so that a surplus ends the wait too; dataFlow then rejects it by comparing
    // the exact counts.
    return (Filtered || Query ? f->filteredTaken : f->taken) >= Target;
}

// The writer's and readers' QoS: reliable, every sample kept.
template <typename Qos, typename Get, typename Parent>
bool keepAll(Qos *qos, Get get, Parent *parent) {
    if (get(parent, qos) != DDS_RETCODE_OK) {
        return false;
    }
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    // Keeping only the last samples of a key would let later writes replace earlier ones before
    // they are taken, and the count of 100 would not be reached.
    qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    return true;
}

// The step under way, for a sweep that meets an exception leaving the
// library to name.
const char *g_stepUnderWay = "";

// The name is stored before the condition is evaluated, so an exception from a call inside it is
// put down to this step. RunResult keeps the pointer, so name must be a string literal. The
// enclosing function needs a local called result.
#define STEP(condition, name)         \
    do {                              \
        g_stepUnderWay = name;        \
        if (!(condition)) {           \
            result.failedStep = name; \
            return result;            \
        }                             \
    } while (0)

// The data flow over one participant: every call checked, and the samples
// checked when every call succeeded.
RunResult dataFlow(DDS_DomainParticipantFactory *factory) {
    RunResult result;
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant(factory, kDomain, &DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    STEP(p != nullptr, "create_participant");
    // Recorded before the next step can return, so that deleteMade finds the participant and
    // everything created in it.
    g_made.participant = p;
    const char *typeName = DDS_KeyedStringTypeSupport_get_type_name();
    STEP(DDS_KeyedStringTypeSupport_register_type(p, typeName) == DDS_RETCODE_OK, "register_type");
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(p, "Samples", typeName, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    STEP(topic != nullptr, "create_topic");
    DDS_Publisher *pub = DDS_DomainParticipant_create_publisher(p, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    STEP(pub != nullptr, "create_publisher");
    DDS_Subscriber *sub = DDS_DomainParticipant_create_subscriber(p, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    STEP(sub != nullptr, "create_subscriber");
    Flow f;
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        const bool got = keepAll(&qos, DDS_Publisher_get_default_datawriter_qos, pub);
        f.writer = got ? DDS_Publisher_create_datawriter(pub, topic, &qos, nullptr, 0) : nullptr;
        // Finalized before STEP, which may return and would leave the memory of the QoS behind.
        DDS_DataWriterQos_finalize(&qos);
        STEP(f.writer != nullptr, "create_datawriter");
    }
    DDS_ContentFilteredTopic *cft = DDS_DomainParticipant_create_contentfilteredtopic(
        p, "Filtered", topic, "key = 'instance-key-longer-than-a-hash-3'", nullptr);
    STEP(cft != nullptr, "create_contentfilteredtopic");
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        const bool got = keepAll(&qos, DDS_Subscriber_get_default_datareader_qos, sub);
        DDS_DataReader *r =
            got ? DDS_Subscriber_create_datareader(sub, DDS_Topic_as_topicdescription(topic), &qos, nullptr, 0)
                : nullptr;
        DDS_DataReader *fr = got ? DDS_Subscriber_create_datareader(
                                       sub, DDS_ContentFilteredTopic_as_topicdescription(cft), &qos, nullptr, 0)
                                 : nullptr;
        DDS_DataReaderQos_finalize(&qos);
        STEP(r != nullptr && fr != nullptr, "create_datareader");
        f.reader = DDS_KeyedStringDataReader_narrow(r);
        f.filtered = DDS_KeyedStringDataReader_narrow(fr);
    }
    // It belongs to the plain reader, which receives all 100 samples, and selects 10 of them. It
    // has to be polled before the plain take empties that reader.
    f.query = DDS_DataReader_create_querycondition(DDS_KeyedStringDataReader_as_datareader(f.reader),
                                                   DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                   "key = 'instance-key-longer-than-a-hash-3'", nullptr);
    STEP(f.query != nullptr, "create_querycondition");
    // With the default volatile durability a reader gets nothing written before it was matched, so
    // writing must wait for both.
    if (!waitUntil(matched, &f)) {
        result.silentStep = "writer and readers never matched";
        result.failedStep = "match";
        return result;
    }
    DDS_KeyedStringDataWriter *writer = DDS_KeyedStringDataWriter_narrow(f.writer);
    for (int i = 0; i < kSamples; ++i) {
        char key[64];
        char value[32];
        // Sample 13 gets the key ending in 3 and the value "sample-013"; takeInto rebuilds both in
        // the same way.
        std::snprintf(key, sizeof key, kKeyFormat, i % kKeys);
        std::snprintf(value, sizeof value, "sample-%03d", i);
        STEP(DDS_KeyedStringDataWriter_write_string_w_key(writer, key, value, &DDS_HANDLE_NIL) == DDS_RETCODE_OK,
             "write");
    }
    // Every call answered success from here on: what is missing was lost
    // silently.
    const bool all = waitUntil(arrived<kSamples / kKeys, false, true>, &f) && f.failure == DDS_RETCODE_OK &&
                     (f.filteredTaken = 0, waitUntil(arrived<kSamples, false, false>, &f)) &&
                     f.failure == DDS_RETCODE_OK && waitUntil(arrived<kSamples / kKeys, true, false>, &f);
    // Checked before the counts, so that an error answered by a read or take is not reported as a
    // silent loss.
    STEP(f.failure == DDS_RETCODE_OK, "take");
    if (!all || !f.intact || f.taken != kSamples || f.filteredTaken != kSamples / kKeys) {
        result.silentStep = "samples lost or changed";
        result.failedStep = "samples";
        return result;
    }
    result.intact = true;
    return result;
}

RunResult profiles(DDS_DomainParticipantFactory *factory) {
    RunResult result;
    DDS_DomainParticipant *p =
        DDS_DomainParticipantFactory_create_participant_with_profile(factory, kDomain, "Sweep", "Named", nullptr, 0);
    STEP(p != nullptr, "create_participant_with_profile");
    // Recorded before the deletion is tried, so that a failed one leaves the participant to
    // deleteMade.
    g_made.fromProfile = p;
    STEP(DDS_DomainParticipantFactory_delete_participant(factory, p) == DDS_RETCODE_OK, "delete profile participant");
    // Overwrites the pointer to the participant just deleted, with null if this creation fails, so
    // that deleteMade does not delete the first one again.
    g_made.fromProfile = p = DDS_DomainParticipantFactory_create_participant_from_config(factory, "Apps::App");
    STEP(p != nullptr, "create_participant_from_config");
    // A participant cannot be deleted while it still holds entities, and this one comes with those
    // the XML application describes.
    const bool gone = DDS_DomainParticipant_delete_contained_entities(p) == DDS_RETCODE_OK &&
                      DDS_DomainParticipantFactory_delete_participant(factory, p) == DDS_RETCODE_OK;
    STEP(gone, "delete application participant");
    g_made.fromProfile = nullptr;
    return result;
}

// Builds a struct of a long and a string of at most 32 characters, fills a sample of it from JSON
// and prints it back. It needs no participant.
RunResult dynamicData() {
    RunResult result;
    DDS_TypeCodeFactory *tcf = DDS_TypeCodeFactory_get_instance();
    STEP(tcf != nullptr, "type code factory");
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    g_made.type = DDS_TypeCodeFactory_create_struct_tc(tcf, "Reading", &members, &ex);
    STEP(g_made.type != nullptr && ex == DDS_TC_EXCEPTION_NONE, "create_struct_tc");
    DDS_TypeCode *text = DDS_TypeCodeFactory_create_string_tc(tcf, 32, &ex);
    STEP(text != nullptr, "create_string_tc");
    DDS_TypeCode_add_member(g_made.type, "x", DDS_TYPECODE_MEMBER_ID_INVALID,
                            DDS_TypeCodeFactory_get_primitive_tc(tcf, DDS_TK_LONG), DDS_TYPECODE_MEMBER_REQUIRED, &ex);
    // The second call is skipped after an error, so that it cannot overwrite the code in ex.
    if (ex == DDS_TC_EXCEPTION_NONE) {
        DDS_TypeCode_add_member(g_made.type, "name", DDS_TYPECODE_MEMBER_ID_INVALID, text, DDS_TYPECODE_MEMBER_REQUIRED,
                                &ex);
    }
    // A code of its own for the deletion, so that ex still tells the STEP below how the members
    // went. The string type is not in g_made and must be deleted before that STEP can return.
    DDS_TypeCodeExceptionCode ignored = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCodeFactory_delete_tc(tcf, text, &ignored);
    STEP(ex == DDS_TC_EXCEPTION_NONE, "add_member");
    g_made.sample = DDS_DynamicData_new(g_made.type, &DDS_DYNAMIC_DATA_PROPERTY_DEFAULT);
    STEP(g_made.sample != nullptr, "DynamicData_new");
    STEP(DDS_DynamicDataFormatter_from_json(g_made.sample, R"({"x": 42, "name": "forty-two"})") == DDS_RETCODE_OK,
         "from_json");
    char json[256];
    DDS_UnsignedLong size = sizeof json;
    STEP(DDS_DynamicDataFormatter_to_json(g_made.sample, json, &size, 0) == DDS_RETCODE_OK, "to_json");
    // Looks for the values only, so the order of the members and the spacing do not matter. The
    // name is spelled in letters, so "42" can come only from x.
    result.intact = std::strstr(json, "42") != nullptr && std::strstr(json, "\"forty-two\"") != nullptr;
    if (!result.intact) {
        result.silentStep = "JSON text lost a member";
        result.failedStep = "json";
    }
    return result;
}

#undef STEP

// Deletes what g_made holds; false when a deletion answered an error.
bool deleteMade() {
    // Goes on after a failure, so that one object that cannot be deleted does not keep the rest
    // alive. The sample goes before the type it was built on.
    bool ok = true;
    if (g_made.sample != nullptr) {
        DDS_DynamicData_delete(g_made.sample);
        g_made.sample = nullptr;
    }
    if (g_made.type != nullptr) {
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), g_made.type, &ex);
        if (ex == DDS_TC_EXCEPTION_NONE) {
            g_made.type = nullptr;
        }
        ok = ok && ex == DDS_TC_EXCEPTION_NONE;
    }
    for (DDS_DomainParticipant **p : {&g_made.participant, &g_made.fromProfile}) {
        if (*p == nullptr) {
            continue;
        }
        // Asked for only when a participant is there to delete, so an empty g_made does not bring
        // a factory into being.
        DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
        if (factory != nullptr && DDS_DomainParticipant_delete_contained_entities(*p) == DDS_RETCODE_OK &&
            DDS_DomainParticipantFactory_delete_participant(factory, *p) == DDS_RETCODE_OK) {
            *p = nullptr;
        } else {
            ok = false;
        }
    }
    return ok;
}

}  // namespace

void prepareProfiles(const std::string &dir) {
    if (dir.empty()) {
        unsetenv("KLUV_QOS_PROFILES");
        return;
    }
    const std::string path = dir + "/sweep_profiles.xml";
    // The temporary stream is closed at the end of this statement, so the document is written out
    // before the environment names it. The directory must exist already.
    std::ofstream(path) << kDocument;
    setenv("KLUV_QOS_PROFILES", path.c_str(), 1);
}

RunResult runScenario(bool withProfiles) {
    RunResult result;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    if (factory == nullptr) {
        result.failedStep = "get_instance";
        return result;
    }
    result = dataFlow(factory);
    if (result.complete() && withProfiles) {
        result = profiles(factory);
        // profiles leaves intact false even when it succeeds. Without this, complete() would be
        // false and dynamicData would be skipped.
        result.intact = result.failedStep == nullptr;
    }
    if (result.complete()) {
        result = dynamicData();
    }
    g_stepUnderWay = "delete";
    const bool deleted = deleteMade();
    const bool unloaded = DDS_DomainParticipantFactory_unload_profiles(factory) == DDS_RETCODE_OK;
    // Tried only once everything is deleted, as the factory must outlive its participants. After a
    // failed deletion it stays for cleanUpLeftovers.
    const bool finalized = deleted && DDS_DomainParticipantFactory_finalize_instance() == DDS_RETCODE_OK;
    // An earlier failure keeps its name: when "write" failed and the deletion did too, "write" is
    // reported.
    if (result.failedStep == nullptr && !(deleted && unloaded && finalized)) {
        result.failedStep = !deleted ? "delete" : !unloaded ? "unload_profiles" : "finalize_instance";
        result.intact = false;
    }
    return result;
}

const char *stepUnderWay() { return g_stepUnderWay; }

// Ignores every answer and may be called after a run that left nothing. get_instance can then
// create the factory anew, which is why finalizing comes last.
void cleanUpLeftovers() {
    deleteMade();
    if (DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance()) {
        DDS_DomainParticipantFactory_unload_profiles(factory);
    }
    DDS_DomainParticipantFactory_finalize_instance();
}

}  // namespace exhaustion
