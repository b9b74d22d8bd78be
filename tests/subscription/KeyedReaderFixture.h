// A participant with DDS::KeyedString registered, a topic of it, a DDS
// writer and helpers to make readers and to read through the untyped
// family as typed readers do.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"

class KeyedReaderFixture : public ::testing::Test {
protected:
    static constexpr DDS_DomainId_t kDomain = 63;

public:
    // A participant of the fixture's domain (with qos) with the type
    // registered and its "Keyed" topic in *topic; NULL (a failure added)
    // when any of it fails.
    static DDS_DomainParticipant *keyedParticipant(DDS_DomainParticipantFactory *factory,
                                                   const DDS_DomainParticipantQos *qos, DDS_Topic **topic) {
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory, kDomain, qos, nullptr, 0);
        EXPECT_NE(p, nullptr);
        if (p == nullptr) {
            return nullptr;
        }
        PRESTypePlugin *plugin = DDS_KeyedStringPlugin_new();
        EXPECT_EQ(DDS_DomainParticipant_register_type(p, DDS_KeyedStringTYPENAME, plugin, nullptr), DDS_RETCODE_OK);
        DDS_KeyedStringPlugin_delete(plugin);
        *topic =
            DDS_DomainParticipant_create_topic(p, "Keyed", DDS_KeyedStringTYPENAME, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        EXPECT_NE(*topic, nullptr);
        return p;
    }

protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        participant_ = keyedParticipant(factory_, &DDS_PARTICIPANT_QOS_DEFAULT, &topic_);
        ASSERT_NE(participant_, nullptr);
        ASSERT_NE(topic_, nullptr);
        subscriber_ = DDS_DomainParticipant_create_subscriber(participant_, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber_, nullptr);
        publisher_ = DDS_DomainParticipant_create_publisher(participant_, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher_, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(participant_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant_), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }

    // A reader with the subscriber's default QoS changed by edit.
    template <typename Edit>
    DDS_DataReader *makeReader(Edit edit) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        edit(qos);
        DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(subscriber_, DDS_Topic_as_topicdescription(topic_), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }
    DDS_DataReader *makeReader() {
        return makeReader([](DDS_DataReaderQos &) {});
    }
    template <typename Edit>
    DDS_DataWriter *makeWriter(Edit edit) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        EXPECT_EQ(DDS_Publisher_get_default_datawriter_qos(publisher_, &qos), DDS_RETCODE_OK);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        edit(qos);
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher_, topic_, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    }
    DDS_DataWriter *writer() {
        if (writer_ == nullptr) {
            writer_ = makeWriter([](DDS_DataWriterQos &) {});
        }
        return writer_;
    }

    static DDS_KeyedString sample(const char *key, const char *value) {
        return DDS_KeyedString{const_cast<char *>(key), const_cast<char *>(value)};
    }
    void write(const char *key, const char *value, DDS_DataWriter *w = nullptr) {
        const DDS_KeyedString s = sample(key, value);
        ASSERT_EQ(
            DDS_DataWriter_write_untyped_generalI(w != nullptr ? w : writer(), nullptr, nullptr, &s, &DDS_HANDLE_NIL),
            DDS_RETCODE_OK);
    }
    void dispose(const char *key, DDS_DataWriter *w = nullptr) {
        const DDS_KeyedString s = sample(key, "");
        ASSERT_EQ(
            DDS_DataWriter_dispose_untyped_generalI(w != nullptr ? w : writer(), nullptr, nullptr, &s, &DDS_HANDLE_NIL),
            DDS_RETCODE_OK);
    }
    void unregister(const char *key, DDS_DataWriter *w = nullptr) {
        const DDS_KeyedString s = sample(key, "");
        ASSERT_EQ(DDS_DataWriter_unregister_instance_untyped_generalI(w != nullptr ? w : writer(), nullptr, &s,
                                                                      &DDS_HANDLE_NIL),
                  DDS_RETCODE_OK);
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipant *participant_ = nullptr;
    DDS_Topic *topic_ = nullptr;
    DDS_Subscriber *subscriber_ = nullptr;
    DDS_Publisher *publisher_ = nullptr;
    DDS_DataWriter *writer_ = nullptr;
};

// The data arguments of a loaning call, for the variants' argument lists.
#define KEYED_LOAN_ARGS(isLoan, data, count, infos, max) \
    isLoan, data, count, infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(DDS_KeyedString), max

// One loaning read or take of keyed strings, returned when it goes.
struct KeyedLoan {
    DDS_DataReader *reader;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    void **data = nullptr;
    DDS_Long count = 0;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;

    explicit KeyedLoan(DDS_DataReader *r) : reader(r) {}
    KeyedLoan(const KeyedLoan &) = delete;
    ~KeyedLoan() {
        giveBack();
        DDS_SampleInfoSeq_finalize(&infos);
    }
    void giveBack() {
        if (result == DDS_RETCODE_OK && isLoan) {
            EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, data, &infos), DDS_RETCODE_OK);
        }
        result = DDS_RETCODE_ERROR;
    }
    // Calls one untyped variant with an empty data sequence; f gets the
    // nine data arguments' pointers and returns the code.
    template <typename F>
    DDS_ReturnCode_t call(F f) {
        giveBack();
        result = f(&isLoan, &data, &count, &infos);
        return result;
    }
    // Reads (take false) or takes every sample the reader holds, on loan.
    DDS_ReturnCode_t all(DDS_Boolean take) {
        return call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
            return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                        DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                        DDS_ANY_INSTANCE_STATE, take);
        });
    }
    const DDS_KeyedString &at(DDS_Long i) const { return *static_cast<const DDS_KeyedString *>(data[i]); }
    const DDS_SampleInfo &info(DDS_Long i) { return *DDS_SampleInfoSeq_get_reference(&infos, i); }
    // "key=value" of every sample with data, in order.
    std::string text() {
        std::string out;
        for (DDS_Long i = 0; i < count; ++i) {
            out += out.empty() ? "" : " ";
            out += info(i).valid_data ? std::string(at(i).key) + "=" + at(i).value : std::string("-");
        }
        return out;
    }
};

// Takes everything the reader holds and answers what `what` makes of the
// loan, or `none` when there was nothing to take.
template <typename T, typename What>
T takeAll(DDS_DataReader *reader, What what, T none) {
    KeyedLoan loan(reader);
    const DDS_ReturnCode_t rc = loan.all(DDS_BOOLEAN_TRUE);
    if (rc != DDS_RETCODE_OK && rc != DDS_RETCODE_NO_DATA) {
        ADD_FAILURE() << "take answered " << rc;
    }
    return rc == DDS_RETCODE_OK ? what(loan) : none;
}

// "key=value" of every sample taken ("-" for one without data), empty when
// there was none.
inline std::string takeText(DDS_DataReader *reader) {
    return takeAll(
        reader, [](KeyedLoan &loan) { return loan.text(); }, std::string());
}

// Takes everything the reader holds: how many samples came.
inline DDS_Long takeCount(DDS_DataReader *reader) {
    return takeAll(
        reader, [](KeyedLoan &loan) { return loan.count; }, DDS_Long{0});
}
