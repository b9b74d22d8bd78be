// The factory's entity hooks around creating, deleting and re-listening
// publishers, subscribers, writers and readers: one table over the kinds.
#include "subscription/KeyedReaderFixture.h"

#include <cstring>
#include <ostream>

#include "dds_c/dds_c_domain_qos.h"
#include "support/LogCapture.h"

namespace {

// Two raw bytes without a terminator, so the length 2 is passed wherever they are written or
// compared.
const DDS_Octet kMark[2] = {'h', 'k'};

// Shared between a test and the hooks through listener_data. The test sets veto, which the before
// hooks hand back as their result; the hooks fill in the rest. resultSeen starts at -1 so that an
// after hook that never ran can't pass for DDS_RETCODE_OK.
struct HookRecord {
    DDS_ReturnCode_t veto = DDS_RETCODE_OK;
    int before = 0;
    int after = 0;
    DDS_Entity *parentSeen = nullptr;
    DDS_Entity *entitySeen = nullptr;
    DDS_ReturnCode_t resultSeen = -1;
    void *cookieSeen = nullptr;
    DDS_StatusMask maskSeen = 0;
};

// Only its address matters: the before hooks return it, and the after hook of the same operation
// must receive that same pointer.
int g_cookie;

// The overloads hide where each kind keeps its free bytes, group_data for publishers and
// subscribers and user_data for writers and readers, so BeforeCreate can call mark for any QoS
// type.
void mark(DDS_PublisherQos *q) { DDS_OctetSeq_from_array(&q->group_data.value, kMark, 2); }
void mark(DDS_SubscriberQos *q) { DDS_OctetSeq_from_array(&q->group_data.value, kMark, 2); }
void mark(DDS_DataWriterQos *q) { DDS_OctetSeq_from_array(&q->user_data.value, kMark, 2); }
void mark(DDS_DataReaderQos *q) { DDS_OctetSeq_from_array(&q->user_data.value, kMark, 2); }

// The length is tested first, so memcmp reads two bytes only when two are there and an empty
// sequence is never dereferenced.
bool isMarked(const DDS_OctetSeq &value) {
    return DDS_OctetSeq_get_length(&value) == 2 && std::memcmp(DDS_OctetSeq_get_reference(&value, 0), kMark, 2) == 0;
}

// The before-create hook of every kind: lead are its arguments ahead of the
// QoS (the parent first). It marks the QoS copy and vetoes when asked.
template <typename Qos, typename Listener, typename Parent, typename... Rest>
struct BeforeCreate {
    // Parent and Rest are spelled out by the table, so the function's address has the exact type
    // of the hook slot. For a DataWriter the leading arguments become DDS_Publisher * and
    // DDS_Topic *; for a Publisher, Rest is empty and only the participant precedes the QoS.
    static void *call(Parent parent, Rest..., Qos *qos, Listener *, DDS_StatusMask *mask, DDS_ReturnCode_t *veto,
                      void *data) {
        auto *r = static_cast<HookRecord *>(data);
        ++r->before;
        // Parent is a different type for each kind, hence the cast. The test compares this address
        // with the one from the kind's as_entity function, so the two must be the same.
        r->parentSeen = reinterpret_cast<DDS_Entity *>(parent);
        r->maskSeen = *mask;
        mark(qos);
        *veto = r->veto;
        // The cookie is returned on a veto too, since the after hook is expected to receive it in
        // both cases.
        return &g_cookie;
    }
};

// Serves both the after-create and the after-set-listener slots. For a vetoed create, entity is
// null.
void after(DDS_Entity *entity, DDS_ReturnCode_t result, void *cookie, void *data) {
    auto *r = static_cast<HookRecord *>(data);
    ++r->after;
    r->entitySeen = entity;
    r->resultSeen = result;
    r->cookieSeen = cookie;
}

// The entity stored here is what afterDelete compares its own argument with, so the two hooks must
// run as a pair on the same record.
void *beforeDelete(DDS_Entity *parent, DDS_Entity *entity, DDS_ReturnCode_t *result, void *data) {
    auto *r = static_cast<HookRecord *>(data);
    ++r->before;
    r->parentSeen = parent;
    r->entitySeen = entity;
    *result = r->veto;
    return &g_cookie;
}

void afterDelete(DDS_Entity *, DDS_Entity *entity, DDS_ReturnCode_t result, void *cookie, void *data) {
    auto *r = static_cast<HookRecord *>(data);
    ++r->after;
    // The entity is compared by address only and not dereferenced, because after a successful
    // delete there is no object left to look at.
    EXPECT_EQ(entity, r->entitySeen);
    r->resultSeen = result;
    r->cookieSeen = cookie;
}

// Shared by the four kinds, which is why the listener arrives as void *. Listener and mask are
// left alone; only the entity is recorded and the veto passed on.
void *beforeSetListener(DDS_Entity *entity, void *, DDS_StatusMask *, DDS_ReturnCode_t *result, void *data) {
    auto *r = static_cast<HookRecord *>(data);
    ++r->before;
    r->entitySeen = entity;
    *result = r->veto;
    return &g_cookie;
}

// Declared ahead because the two types need each other: KindCase has function pointers taking the
// fixture, and the fixture derives from WithParamInterface<KindCase>.
class EntityHooksTest;

// One entity kind: its hook slots, how to make, delete and re-listen one
// in the fixture, and whether its QoS carries the hook's mark.
struct KindCase {
    // Also becomes the suffix of the generated test names, so it must be unique in the table and
    // made of characters GoogleTest accepts there.
    const char *name;
    void (*install)(DDS_FactoryEntityListener &);
    // Objects travel as void * so that four unrelated handle types fit one table. A pointer made
    // by one row may only go back to functions of that same row, which cast it to their own type.
    void *(*create)(EntityHooksTest &, DDS_StatusMask mask);
    DDS_ReturnCode_t (*destroy)(EntityHooksTest &, void *object);
    DDS_ReturnCode_t (*setListener)(void *object);
    bool (*marked)(void *object);
    DDS_Entity *(*asEntity)(void *object);
    DDS_Entity *(*parent)(EntityHooksTest &);
};

// GoogleTest finds this by argument-dependent lookup and prints the kind's name in place of the
// raw bytes of the struct.
void PrintTo(const KindCase &kind, std::ostream *os) { *os << kind.name; }

class EntityHooksTest : public KeyedReaderFixture, public ::testing::WithParamInterface<KindCase> {
public:
    // The table's lambdas are not members of the fixture, so they reach its entities through these
    // public accessors.
    DDS_DomainParticipant *participant() { return participant_; }
    DDS_Publisher *publisher() { return publisher_; }
    DDS_Subscriber *subscriber() { return subscriber_; }
    DDS_Topic *topic() { return topic_; }

protected:
    void TearDown() override {
        // A listener with all slots null takes the hooks out. This comes before the base TearDown
        // so that its work runs unhooked, and before record_, which listener_data points to, is
        // destroyed.
        DDS_FactoryEntityListener none{};
        EXPECT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &none), DDS_RETCODE_OK);
        KeyedReaderFixture::TearDown();
    }
    void installHooks() {
        DDS_FactoryEntityListener hooks{};
        // Fills only the slots of the kind under test; the value-initialized rest stays null, so
        // operations on other kinds don't touch the record.
        GetParam().install(hooks);
        hooks.listener_data = &record_;
        ASSERT_EQ(DDS_DomainParticipantFactory_set_entity_listener(factory_, &hooks), DDS_RETCODE_OK);
    }
    // A member rather than a local, because the hooks write to it after installHooks has returned.
    // Tests reset it by assignment, which keeps the address valid.
    HookRecord record_;
};

// KIND is pasted into the six slot names, and the variadic part carries the leading hook
// arguments, so a kind with two of them can pass both despite the comma. The lambda captures
// nothing and therefore converts to the plain install pointer.
#define HOOK_SLOTS(KIND, QOS, LISTENER, ...)                                           \
    [](DDS_FactoryEntityListener &h) {                                                 \
        h.on_before_##KIND##_created = BeforeCreate<QOS, LISTENER, __VA_ARGS__>::call; \
        h.on_after_##KIND##_created = after;                                           \
        h.on_before_##KIND##_deleted = beforeDelete;                                   \
        h.on_after_##KIND##_deleted = afterDelete;                                     \
        h.on_before_##KIND##_set_listener = beforeSetListener;                         \
        h.on_after_##KIND##_set_listener = after;                                      \
    }

const KindCase kKinds[] = {
    {"Publisher", HOOK_SLOTS(Publisher, DDS_PublisherQos, DDS_PublisherListener, DDS_DomainParticipant *),
     [](EntityHooksTest &t, DDS_StatusMask mask) -> void * {
         return DDS_DomainParticipant_create_publisher(t.participant(), &DDS_PUBLISHER_QOS_DEFAULT, nullptr, mask);
     },
     [](EntityHooksTest &t, void *o) {
         return DDS_DomainParticipant_delete_publisher(t.participant(), static_cast<DDS_Publisher *>(o));
     },
     [](void *o) { return DDS_Publisher_set_listener(static_cast<DDS_Publisher *>(o), nullptr, 0); },
     [](void *o) {
         // The QoS must be initialized before get_qos fills it, and the answer is saved before
         // finalize releases the sequence it was read from.
         DDS_PublisherQos q;
         DDS_PublisherQos_initialize(&q);
         // EXPECT is used since ASSERT returns without a value, which a lambda returning bool
         // doesn't allow.
         EXPECT_EQ(DDS_Publisher_get_qos(static_cast<DDS_Publisher *>(o), &q), DDS_RETCODE_OK);
         const bool marked = isMarked(q.group_data.value);
         DDS_PublisherQos_finalize(&q);
         return marked;
     },
     [](void *o) { return DDS_Publisher_as_entity(static_cast<DDS_Publisher *>(o)); },
     [](EntityHooksTest &t) { return DDS_DomainParticipant_as_entity(t.participant()); }},
    {"Subscriber", HOOK_SLOTS(Subscriber, DDS_SubscriberQos, DDS_SubscriberListener, DDS_DomainParticipant *),
     [](EntityHooksTest &t, DDS_StatusMask mask) -> void * {
         return DDS_DomainParticipant_create_subscriber(t.participant(), &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, mask);
     },
     [](EntityHooksTest &t, void *o) {
         return DDS_DomainParticipant_delete_subscriber(t.participant(), static_cast<DDS_Subscriber *>(o));
     },
     [](void *o) { return DDS_Subscriber_set_listener(static_cast<DDS_Subscriber *>(o), nullptr, 0); },
     [](void *o) {
         DDS_SubscriberQos q;
         DDS_SubscriberQos_initialize(&q);
         EXPECT_EQ(DDS_Subscriber_get_qos(static_cast<DDS_Subscriber *>(o), &q), DDS_RETCODE_OK);
         const bool marked = isMarked(q.group_data.value);
         DDS_SubscriberQos_finalize(&q);
         return marked;
     },
     [](void *o) { return DDS_Subscriber_as_entity(static_cast<DDS_Subscriber *>(o)); },
     [](EntityHooksTest &t) { return DDS_DomainParticipant_as_entity(t.participant()); }},
    {"DataWriter", HOOK_SLOTS(DataWriter, DDS_DataWriterQos, DDS_DataWriterListener, DDS_Publisher *, DDS_Topic *),
     [](EntityHooksTest &t, DDS_StatusMask mask) -> void * {
         return DDS_Publisher_create_datawriter(t.publisher(), t.topic(), &DDS_DATAWRITER_QOS_DEFAULT, nullptr, mask);
     },
     [](EntityHooksTest &t, void *o) {
         return DDS_Publisher_delete_datawriter(t.publisher(), static_cast<DDS_DataWriter *>(o));
     },
     [](void *o) { return DDS_DataWriter_set_listener(static_cast<DDS_DataWriter *>(o), nullptr, 0); },
     [](void *o) {
         DDS_DataWriterQos q;
         DDS_DataWriterQos_initialize(&q);
         EXPECT_EQ(DDS_DataWriter_get_qos(static_cast<DDS_DataWriter *>(o), &q), DDS_RETCODE_OK);
         const bool marked = isMarked(q.user_data.value);
         DDS_DataWriterQos_finalize(&q);
         return marked;
     },
     [](void *o) { return DDS_DataWriter_as_entity(static_cast<DDS_DataWriter *>(o)); },
     [](EntityHooksTest &t) { return DDS_Publisher_as_entity(t.publisher()); }},
    {"DataReader", HOOK_SLOTS(DataReader, DDS_DataReaderQos, DDS_DataReaderListener, DDS_Subscriber *, DDS_Topic *),
     [](EntityHooksTest &t, DDS_StatusMask mask) -> void * {
         // Creating a reader takes a topic description, so the topic is converted here, although
         // this row's hook is declared with DDS_Topic *.
         return DDS_Subscriber_create_datareader(t.subscriber(), DDS_Topic_as_topicdescription(t.topic()),
                                                 &DDS_DATAREADER_QOS_DEFAULT, nullptr, mask);
     },
     [](EntityHooksTest &t, void *o) {
         return DDS_Subscriber_delete_datareader(t.subscriber(), static_cast<DDS_DataReader *>(o));
     },
     [](void *o) { return DDS_DataReader_set_listener(static_cast<DDS_DataReader *>(o), nullptr, 0); },
     [](void *o) {
         DDS_DataReaderQos q;
         DDS_DataReaderQos_initialize(&q);
         EXPECT_EQ(DDS_DataReader_get_qos(static_cast<DDS_DataReader *>(o), &q), DDS_RETCODE_OK);
         const bool marked = isMarked(q.user_data.value);
         DDS_DataReaderQos_finalize(&q);
         return marked;
     },
     [](void *o) { return DDS_DataReader_as_entity(static_cast<DDS_DataReader *>(o)); },
     [](EntityHooksTest &t) { return DDS_Subscriber_as_entity(t.subscriber()); }},
};

TEST_P(EntityHooksTest, CreateHooksSeeTheArgumentsChangeTheQosAndVeto) {
    const KindCase &kind = GetParam();
    installHooks();

    // Set after the hooks are installed and before the create, as the before hook reads it at call
    // time.
    record_.veto = DDS_RETCODE_PRECONDITION_NOT_MET;
    {
        LogCapture log;
        EXPECT_EQ(kind.create(*this, 0), nullptr);
    }
    EXPECT_EQ(record_.before, 1);
    // A veto stops the create but not the after hook, which still learns the code and gets the
    // cookie.
    EXPECT_EQ(record_.after, 1);
    EXPECT_EQ(record_.parentSeen, kind.parent(*this));
    EXPECT_EQ(record_.entitySeen, nullptr);
    EXPECT_EQ(record_.resultSeen, DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(record_.cookieSeen, &g_cookie);

    // Clears the veto back to DDS_RETCODE_OK along with the counters, so the values below belong
    // to the second create alone.
    record_ = HookRecord{};
    void *made = kind.create(*this, DDS_STATUS_MASK_NONE);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(record_.after, 1);
    EXPECT_EQ(record_.entitySeen, kind.asEntity(made));
    EXPECT_EQ(record_.resultSeen, DDS_RETCODE_OK);
    EXPECT_EQ(record_.cookieSeen, &g_cookie);
    // The entity has the QoS the hook left.
    EXPECT_TRUE(kind.marked(made));
}

TEST_P(EntityHooksTest, DeleteHooksVetoAndLearnTheResult) {
    const KindCase &kind = GetParam();
    void *made = kind.create(*this, 0);
    ASSERT_NE(made, nullptr);
    // Installed only after the create, so that the record starts with the delete and the entity
    // carries no mark.
    installHooks();

    record_.veto = DDS_RETCODE_IMMUTABLE_POLICY;
    // The caller gets the hook's own code back, not a general error.
    EXPECT_EQ(kind.destroy(*this, made), DDS_RETCODE_IMMUTABLE_POLICY);
    EXPECT_EQ(record_.parentSeen, kind.parent(*this));
    EXPECT_EQ(record_.entitySeen, kind.asEntity(made));
    EXPECT_EQ(record_.resultSeen, DDS_RETCODE_IMMUTABLE_POLICY);
    EXPECT_EQ(record_.cookieSeen, &g_cookie);
    // Still there: re-listening it works.
    record_.veto = DDS_RETCODE_OK;
    EXPECT_EQ(kind.setListener(made), DDS_RETCODE_OK);

    // The vetoed delete and the set_listener call have each counted once, so without this reset
    // the next delete would bring before and after to 3.
    record_ = HookRecord{};
    EXPECT_EQ(kind.destroy(*this, made), DDS_RETCODE_OK);
    EXPECT_EQ(record_.before, 1);
    EXPECT_EQ(record_.after, 1);
    EXPECT_EQ(record_.resultSeen, DDS_RETCODE_OK);
}

TEST_P(EntityHooksTest, SetListenerHookVetoBecomesTheResult) {
    const KindCase &kind = GetParam();
    void *made = kind.create(*this, 0);
    ASSERT_NE(made, nullptr);
    installHooks();
    record_.veto = DDS_RETCODE_ERROR;
    EXPECT_EQ(kind.setListener(made), DDS_RETCODE_ERROR);
    EXPECT_EQ(record_.before, 1);
    // As with create and delete, the after hook runs even though the before hook refused the
    // change.
    EXPECT_EQ(record_.after, 1);
    EXPECT_EQ(record_.entitySeen, kind.asEntity(made));
    EXPECT_EQ(record_.resultSeen, DDS_RETCODE_ERROR);
    EXPECT_EQ(record_.cookieSeen, &g_cookie);
}

TEST_P(EntityHooksTest, WithoutHooksNothingChanges) {
    const KindCase &kind = GetParam();
    void *made = kind.create(*this, 0);
    ASSERT_NE(made, nullptr);
    // The counterpart of the create test: with default QoS and no hooks there is no mark, so a
    // mark seen there must come from the hook.
    EXPECT_FALSE(kind.marked(made));
    EXPECT_EQ(kind.setListener(made), DDS_RETCODE_OK);
    EXPECT_EQ(kind.destroy(*this, made), DDS_RETCODE_OK);
    // Both counters are still 0 after a create, a set_listener and a delete, as nothing has
    // connected record_ to the factory.
    EXPECT_EQ(record_.before + record_.after, 0);
}

// Each test runs once per row of kKinds, and the generator gives names such as
// Kinds/EntityHooksTest.WithoutHooksNothingChanges/DataReader instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Kinds, EntityHooksTest, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

}  // namespace
