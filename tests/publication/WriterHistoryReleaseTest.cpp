// What a KEEP_LAST writer keeps of what it wrote once every matched reader
// has it: a volatile writer lets it go at once (and hands back its cookie),
// one that owes it to someone later keeps it; the instances stay as they
// were either way.
#include "subscription/KeyedReaderFixture.h"

#include <vector>

#include "dds_c/dds_c_endpoint_status.h"
#include "support/Fixture.h"

namespace {

void onRemoved(void *data, DDS_DataWriter *, const DDS_Cookie_t *) { ++*static_cast<int *>(data); }

class WriterHistoryReleaseTest : public KeyedReaderFixture {
protected:
    // The samples reader holds, taken.
    static DDS_Long take(DDS_DataReader *reader) {
        KeyedLoan loan(reader);
        const DDS_ReturnCode_t rc = loan.call([&](DDS_Boolean *l, void ***d, DDS_Long *c, DDS_SampleInfoSeq *i) {
            return DDS_DataReader_read_or_take_untypedI(reader, KEYED_LOAN_ARGS(l, d, c, i, DDS_LENGTH_UNLIMITED),
                                                        DDS_ANY_SAMPLE_STATE, DDS_ANY_VIEW_STATE,
                                                        DDS_ANY_INSTANCE_STATE, DDS_BOOLEAN_TRUE);
        });
        EXPECT_TRUE(rc == DDS_RETCODE_OK || rc == DDS_RETCODE_NO_DATA) << rc;
        return rc == DDS_RETCODE_OK ? loan.count : 0;
    }
    static DDS_LongLong samplesHeld(DDS_DataWriter *w) {
        DDS_DataWriterCacheStatus cache{};
        EXPECT_EQ(DDS_DataWriter_get_datawriter_cache_status(w, &cache), DDS_RETCODE_OK);
        return cache.cache_status_1;
    }
    static void writeWithCookie(DDS_DataWriter *w, const char *key, const char *value) {
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const DDS_Octet octets[] = {7, 7};
        ASSERT_TRUE(DDS_OctetSeq_from_array(&params.cookie.value, octets, 2));
        const DDS_KeyedString s = sample(key, value);
        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(w, nullptr, &s, &params), DDS_RETCODE_OK);
        DDS_WriteParams_t_finalize(&params);
    }
};

// Each writer writes three samples of two instances within its depth to a
// reader that receives them all, then a reader as durable as the writer
// joins. Only the writers that owe their history to late joiners, to topic
// queries, to instance-state requests or to the applications'
// acknowledgments keep it; the others hold nothing and hand the cookie of
// the one they let go back at once. Instances, their states and the
// operations on them are the same for all.
TEST_F(WriterHistoryReleaseTest, OnlyAWriterThatOwesItsHistoryKeepsWhatEveryReaderHas) {
    struct Case {
        const char *name;
        void (*edit)(DDS_DataWriterQos &);
        bool keeps;
    };
    const Case cases[] = {
        {"volatile", [](DDS_DataWriterQos &) {}, false},
        {"transient local", [](DDS_DataWriterQos &q) { q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; }, true},
        {"answering topic queries", [](DDS_DataWriterQos &q) { q.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE; },
         true},
        {"awaiting application acknowledgments",
         [](DDS_DataWriterQos &q) { q.reliability.acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE; },
         true},
        {"recovering instance states",
         [](DDS_DataWriterQos &q) {
             q.reliability.instance_state_consistency_kind = DDS_RECOVER_INSTANCE_STATE_CONSISTENCY;
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataReader *reader = makeReader();
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *w = makeWriter([&](DDS_DataWriterQos &q) {
            q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            q.history.depth = 4;
            c.edit(q);
        });
        ASSERT_NE(w, nullptr);
        int removed = 0;
        DDS_DataWriterListener l{};
        l.listener_data = &removed;
        l.on_sample_removed = onRemoved;
        ASSERT_EQ(DDS_DataWriter_set_listener(w, &l, DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS), DDS_RETCODE_OK);

        writeWithCookie(w, "a", "1");
        write("a", "2", w);
        write("b", "1", w);
        EXPECT_EQ(take(reader), 3);
        EXPECT_EQ(samplesHeld(w), c.keeps ? 3 : 0);
        EXPECT_EQ(removed, c.keeps ? 0 : 1);

        DDS_DurabilityQosPolicyKind durability = DDS_VOLATILE_DURABILITY_QOS;
        {
            DDS_DataWriterQos q;
            DDS_DataWriterQos_initialize(&q);
            ASSERT_EQ(DDS_DataWriter_get_qos(w, &q), DDS_RETCODE_OK);
            durability = q.durability.kind;
            DDS_DataWriterQos_finalize(&q);
        }
        DDS_DataReader *late = makeReader([&](DDS_DataReaderQos &q) { q.durability.kind = durability; });
        ASSERT_NE(late, nullptr);
        EXPECT_EQ(take(late), durability == DDS_VOLATILE_DURABILITY_QOS ? 0 : 3);

        const DDS_KeyedString b = sample("b", "");
        const DDS_InstanceHandle_t handle = DDS_DataWriter_lookup_instance_untypedI(w, &b);
        EXPECT_FALSE(DDS_InstanceHandle_equals(&handle, &DDS_HANDLE_NIL));
        dispose("a", w);
        unregister("b", w);
        EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(w, nullptr, nullptr, &b, &DDS_HANDLE_NIL),
                  DDS_RETCODE_PRECONDITION_NOT_MET);
        KeyedLoan states(reader);
        ASSERT_EQ(states.all(DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
        ASSERT_EQ(states.count, 2);
        EXPECT_EQ(states.info(0).instance_state, DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
        EXPECT_EQ(states.info(1).instance_state, DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        states.giveBack();

        ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher_, w), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, late), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber_, reader), DDS_RETCODE_OK);
    }
}

}  // namespace
