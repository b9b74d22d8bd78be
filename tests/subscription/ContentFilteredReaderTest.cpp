// Readers on content-filtered topics: only what the filter keeps arrives,
// new expressions and parameters apply to what arrives next, and the
// filter class runs with none of the reader's locks held.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "dds_c/dds_c_sqlfilter.h"
#include "tests/subscription/KeyedReaderFixture.h"

namespace {

// A take removes the samples from the reader and a read leaves them there. Either way the result
// stays in the caller's loan, at most max samples of it.
DDS_ReturnCode_t readOrTake(KeyedLoan &loan, DDS_Long max, bool take) {
    return loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
        return DDS_DataReader_read_or_take_untypedI(loan.reader, KEYED_LOAN_ARGS(l, d, c, i, max), DDS_ANY_SAMPLE_STATE,
                                                    DDS_ANY_VIEW_STATE, DDS_ANY_INSTANCE_STATE,
                                                    take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    });
}

class ContentFilteredReaderTest : public KeyedReaderFixture {
protected:
    // The strings are duplicated into the sequence, which then owns them: the caller has to
    // finalize it. An empty list gives a sequence of length 0.
    static DDS_StringSeq parameters(std::initializer_list<const char *> values) {
        DDS_StringSeq seq = DDS_SEQUENCE_INITIALIZER;
        EXPECT_TRUE(DDS_StringSeq_ensure_length(&seq, static_cast<DDS_Long>(values.size()),
                                                static_cast<DDS_Long>(values.size())));
        DDS_Long i = 0;
        for (const char *v : values) {
            *DDS_StringSeq_get_reference(&seq, i++) = DDS_String_dup(v);
        }
        return seq;
    }

    // Without a class name the topic gets the default SQL filter. The parameters are finalized as
    // soon as the topic is created, so the topic cannot depend on them afterwards. A failed
    // creation comes back as null for the caller to check.
    DDS_ContentFilteredTopic *filtered(const char *name, const char *expression,
                                       std::initializer_list<const char *> values, const char *className = nullptr) {
        DDS_StringSeq seq = parameters(values);
        DDS_ContentFilteredTopic *cft =
            className == nullptr
                ? DDS_DomainParticipant_create_contentfilteredtopic(participant_, name, topic_, expression, &seq)
                : DDS_DomainParticipant_create_contentfilteredtopic_with_filter(participant_, name, topic_, expression,
                                                                                &seq, className);
        DDS_StringSeq_finalize(&seq);
        return cft;
    }

    DDS_DataReader *readerOn(DDS_ContentFilteredTopic *cft) {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        EXPECT_EQ(DDS_Subscriber_get_default_datareader_qos(subscriber_, &qos), DDS_RETCODE_OK);
        // Reliable with all history kept, so a sample missing from a take was dropped by the
        // filter, not lost or replaced by a later one of the same key.
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
            subscriber_, DDS_ContentFilteredTopic_as_topicdescription(cft), &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    static std::string takeAll(DDS_DataReader *reader) {
        KeyedLoan loan(reader);
        const DDS_ReturnCode_t rc = readOrTake(loan, DDS_LENGTH_UNLIMITED, true);
        // No data gives an empty string but any other failure gives "error", so a failing take
        // cannot pass for a filter that kept nothing.
        return rc == DDS_RETCODE_OK ? loan.text() : rc == DDS_RETCODE_NO_DATA ? "" : "error";
    }
};

TEST_F(ContentFilteredReaderTest, OnlyWhatTheSqlExpressionKeepsArrivesAndChangesApplyNext) {
    // The parameter replaces %0 with its own quotes, so the filter reads value = 'red'.
    DDS_ContentFilteredTopic *cft = filtered("RedOnly", "value = %0", {"'red'"});
    ASSERT_NE(cft, nullptr);
    DDS_DataReader *reader = readerOn(cft);
    ASSERT_NE(reader, nullptr);
    // A reader on the plain topic shows that "b" was written and delivered, and that only the
    // filter kept it from the other reader.
    DDS_DataReader *plain = makeReader();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(DDS_DataReader_get_topicdescription(reader), DDS_ContentFilteredTopic_as_topicdescription(cft));

    write("a", "red");
    write("b", "blue");
    write("c", "red");
    EXPECT_EQ(takeAll(reader), "a=red c=red");
    EXPECT_EQ(takeAll(plain), "a=red b=blue c=red");

    // Only the parameter changes; the expression stays value = %0, so "d" now passes and the red
    // "e" no longer does.
    DDS_StringSeq blue = parameters({"'blue'"});
    ASSERT_EQ(DDS_ContentFilteredTopic_set_expression_parameters(cft, &blue), DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&blue);
    write("d", "blue");
    write("e", "red");
    EXPECT_EQ(takeAll(reader), "d=blue");

    DDS_StringSeq key = parameters({"'f'"});
    ASSERT_EQ(DDS_ContentFilteredTopic_set_expression(cft, "key = %0", &key), DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&key);
    write("f", "green");
    write("g", "blue");
    EXPECT_EQ(takeAll(reader), "f=green");

    // A refused expression leaves the one in force.
    DDS_StringSeq none = parameters({});
    // The filter is still key = 'f' after this, so the second "f" passes and "h" is dropped.
    EXPECT_NE(DDS_ContentFilteredTopic_set_expression(cft, "nonsense ((", &none), DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&none);
    write("f", "again");
    write("h", "blue");
    EXPECT_EQ(takeAll(reader), "f=again");

    // The content-filtered topic stays while a reader stands on it.
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, cft), DDS_RETCODE_PRECONDITION_NOT_MET);
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, cft), DDS_RETCODE_OK);
}

// A class of the application's own: keeps samples whose value has an even
// length and, while it evaluates, reads the reader it filters for, which
// would deadlock if the filter ran under the reader's lock.
struct EvenLengthClass {
    // Null until a test sets it, and evaluate then skips the nested read. Atomic, like the
    // counters, because evaluate may run on a writing thread while the test thread uses them.
    std::atomic<DDS_DataReader *> reader{nullptr};
    std::atomic<int> compiled{0};
    std::atomic<int> finalized{0};
    std::atomic<int> evaluated{0};

    // The expression and its parameters are ignored. The allocated int stands for the compiled
    // expression and belongs to the filter until finalize deletes it, so each compile needs one
    // finalize.
    static DDS_ReturnCode_t compile(void *data, void **out, const char *, const DDS_StringSeq *, const DDS_TypeCode *,
                                    const char *, void *) {
        auto *self = static_cast<EvenLengthClass *>(data);
        self->compiled.fetch_add(1);
        *out = new int(0);
        return DDS_RETCODE_OK;
    }
    // The compiled int is 0, so each evaluation adds exactly 1 and the counter equals the number
    // of samples evaluated.
    static DDS_Boolean evaluate(void *data, void *compiled, const void *sample, const DDS_FilterSampleInfo *) {
        auto *self = static_cast<EvenLengthClass *>(data);
        // Reading the compiled expression shows one finalized too early.
        self->evaluated.fetch_add(1 + *static_cast<const int *>(compiled));
        if (DDS_DataReader *r = self->reader.load()) {
            KeyedLoan loan(r);
            // A read rather than a take, so the filter does not consume what the test checks
            // later. The result is ignored, as the reader may well be empty.
            readOrTake(loan, 1, false);
        }
        // "xx" has length 2 and is kept, "xxx" has length 3 and is dropped, and an empty value has
        // length 0 and is kept.
        return std::strlen(static_cast<const DDS_KeyedString *>(sample)->value) % 2 == 0;
    }
    static void finalize(void *data, void *compiled) {
        static_cast<EvenLengthClass *>(data)->finalized.fetch_add(1);
        delete static_cast<int *>(compiled);
    }
    // Members not set here stay zero. The table carries a pointer to this object, which therefore
    // has to outlive the registration.
    DDS_ContentFilter table() {
        DDS_ContentFilter f;
        std::memset(&f, 0, sizeof f);
        f.compile = compile;
        f.evaluate = evaluate;
        f.finalize = finalize;
        f.filter_data = this;
        return f;
    }
};

TEST_F(ContentFilteredReaderTest, AClassOfTheApplicationFiltersWithoutTheReadersLock) {
    EvenLengthClass even;
    const DDS_ContentFilter table = even.table();
    ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "EVENLENGTH", &table), DDS_RETCODE_OK);
    DDS_ContentFilteredTopic *cft = filtered("Even", "anything", {}, "EVENLENGTH");
    ASSERT_NE(cft, nullptr);
    DDS_DataReader *reader = readerOn(cft);
    ASSERT_NE(reader, nullptr);
    // Set once the reader exists; from here on every evaluation reads the reader it is filtering
    // for.
    even.reader = reader;
    write("a", "xx");
    write("b", "xxx");
    write("c", "");
    // One evaluation for each write, the dropped "b" included.
    EXPECT_EQ(even.evaluated.load(), 3);
    // Cleared before the reader is deleted, so that no evaluation can follow a stale pointer.
    even.reader = nullptr;
    EXPECT_EQ(takeAll(reader), "a=xx c=");
    // Only writes are filtered: a dispose reaches the reader.
    dispose("a");
    KeyedLoan loan(reader);
    // The take above emptied the reader, so the one entry found here is the dispose of "a".
    ASSERT_EQ(readOrTake(loan, DDS_LENGTH_UNLIMITED, true), DDS_RETCODE_OK);
    ASSERT_EQ(loan.count, 1);
    EXPECT_EQ(loan.info(0).instance_state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    // A reader with a loan outstanding refuses to be deleted, so the loan is returned first.
    loan.giveBack();

    // Reader, topic and filter class go in this order, each being used by the one before it. The
    // counters are compared once nothing can still hold a compiled expression.
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, cft), DDS_RETCODE_OK);
    EXPECT_EQ(even.compiled.load(), even.finalized.load());
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "EVENLENGTH"), DDS_RETCODE_OK);
}

// Parameters changing while writes are filtered on another thread: every
// compiled expression is finalized once, none while a filter still runs it.
TEST_F(ContentFilteredReaderTest, ParametersChangeWhileAnotherThreadDelivers) {
    EvenLengthClass even;
    const DDS_ContentFilter table = even.table();
    ASSERT_EQ(DDS_DomainParticipant_register_contentfilter(participant_, "EVENLENGTH", &table), DDS_RETCODE_OK);
    DDS_ContentFilteredTopic *cft = filtered("Even", "anything", {"0"}, "EVENLENGTH");
    ASSERT_NE(cft, nullptr);
    DDS_DataReader *reader = readerOn(cft);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *w = writer();
    constexpr int kWrites = 400;
    std::thread writing([&] {
        for (int i = 0; i < kWrites; ++i) {
            // Even rounds write a value of length 2, which is kept, and odd rounds one of length
            // 1, which is dropped. The key tells which it was.
            const DDS_KeyedString s = sample(i % 2 == 0 ? "even" : "odd", i % 2 == 0 ? "xx" : "x");
            EXPECT_EQ(DDS_DataWriter_write_untyped_generalI(w, nullptr, nullptr, &s, &DDS_HANDLE_NIL), DDS_RETCODE_OK);
        }
    });
    for (int i = 0; i < 100; ++i) {
        // The temporary string lives until the end of this statement, which is enough because
        // parameters duplicates it.
        DDS_StringSeq seq = parameters({std::to_string(i).c_str()});
        EXPECT_EQ(DDS_ContentFilteredTopic_set_expression_parameters(cft, &seq), DDS_RETCODE_OK);
        DDS_StringSeq_finalize(&seq);
    }
    writing.join();
    // Each write is evaluated once, whichever parameters were in force when it came: a change
    // neither skips a sample nor evaluates it twice.
    EXPECT_EQ(even.evaluated.load(), kWrites);
    std::string all = takeAll(reader);
    EXPECT_EQ(all.find("odd"), std::string::npos);
    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, cft), DDS_RETCODE_OK);
    // One compile for creating the topic and one for each of the 100 parameter changes.
    EXPECT_EQ(even.compiled.load(), 101);
    EXPECT_EQ(even.finalized.load(), 101);
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(participant_, "EVENLENGTH"), DDS_RETCODE_OK);
}

// The priority and synchronization classes choose by what the write gave
// besides the data; a reader's filter has to see it.
TEST_F(ContentFilteredReaderTest, FiltersOnTheSampleInformationSeeWhatTheWriteGave) {
    DDS_ContentFilteredTopic *high = filtered("High", "@priority >= 5", {}, DDS_PRIFILTER_NAME);
    // Keeps priorities 5 to 9 and, through the second branch, 0.
    DDS_ContentFilteredTopic *band =
        filtered("Band", "( @priority >= 5 AND @priority < 10 ) OR @priority = 0", {}, DDS_PRIFILTER_NAME);
    ASSERT_NE(high, nullptr);
    ASSERT_NE(band, nullptr);
    DDS_Filter_Guid self{};
    DDS_Filter_Guid other{};
    // The two GUIDs differ in every byte, 0x10 to 0x1f against 0x80 to 0x8f, and neither contains
    // a zero byte.
    for (int i = 0; i < 16; ++i) {
        self.value[i] = static_cast<DDS_Octet>(0x10 + i);
        other.value[i] = static_cast<DDS_Octet>(0x80 + i);
    }
    // One replication filter names self, one names nobody (a zero GUID).
    DDS_ContentFilteredTopic *sync[2] = {};
    for (int k = 0; k < 2; ++k) {
        DDS_Filter_ReplicationFilter *rf = DDS_Filter_ReplicationFilterPluginSupport_create_data();
        ASSERT_NE(rf, nullptr);
        if (k == 0) {
            rf->self_guid = self;
        }
        // The expression is a string of its own: the filter data can be destroyed right after
        // encoding, and the string is freed once the topic has been created from it.
        char *expression = DDS_SyncFilter_encodeReplicationFilter(rf);
        DDS_Filter_ReplicationFilterPluginSupport_destroy_data(rf);
        ASSERT_NE(expression, nullptr);
        sync[k] = filtered(k == 0 ? "NotSelf" : "NoSelf", expression, {}, "DDSSyncFilter");
        DDS_String_free(expression);
        ASSERT_NE(sync[k], nullptr);
    }
    DDS_DataReader *readers[4] = {readerOn(high), readerOn(band), readerOn(sync[0]), readerOn(sync[1])};
    for (DDS_DataReader *r : readers) {
        ASSERT_NE(r, nullptr);
    }

    // Starts from the default write parameters, so only the priority and, when given, the source
    // GUID differ from an ordinary write.
    const auto writeWith = [&](const char *key, DDS_Long priority, const DDS_Filter_Guid *source) {
        DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
        params.priority = priority;
        if (source != nullptr) {
            std::memcpy(params.source_guid.value, source->value, 16);
        }
        const DDS_KeyedString s = sample(key, "v");
        ASSERT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer(), nullptr, &s, &params), DDS_RETCODE_OK);
    };
    writeWith("p7", 7, &other);
    writeWith("p2", 2, &other);
    writeWith("p0", 0, &self);
    writeWith("p12", 12, &other);
    // Priorities 7 and 12 reach 5; 2 and 0 do not.
    EXPECT_EQ(takeAll(readers[0]), "p7=v p12=v");
    // 7 lies within the band and 0 matches its second branch, while 2 is below it and 12 above.
    EXPECT_EQ(takeAll(readers[1]), "p7=v p0=v");
    // Only "p0" names self as its source, so it alone is missing here. The next reader's filter
    // names nobody and keeps all four.
    EXPECT_EQ(takeAll(readers[2]), "p7=v p2=v p12=v");
    EXPECT_EQ(takeAll(readers[3]), "p7=v p2=v p0=v p12=v");

    // The reader's sample information carries the source the write named.
    writeWith("s", 0, &other);
    // The takes above left this reader empty, so the single sample here is "s".
    KeyedLoan loan(readers[3]);
    ASSERT_EQ(readOrTake(loan, DDS_LENGTH_UNLIMITED, true), DDS_RETCODE_OK);
    ASSERT_EQ(loan.count, 1);
    EXPECT_EQ(std::memcmp(loan.info(0).source_guid.value, other.value, 16), 0);
    loan.giveBack();

    // All readers go before any topic, since a content-filtered topic cannot be deleted while a
    // reader uses it.
    for (DDS_DataReader *r : readers) {
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, r), DDS_RETCODE_OK);
    }
    for (DDS_ContentFilteredTopic *cft : {high, band, sync[0], sync[1]}) {
        ASSERT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant_, cft), DDS_RETCODE_OK);
    }
}

}  // namespace
