// The entity head: kind classification, enable hooks, locking, the callback
// guard and the status condition.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "core/reda/ExclusiveArea.h"
#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_waitset.h"
#include "src/domain/DomainParticipantFactory.h"
#include "src/runtime/DomainParticipantGlobals.h"
#include "src/infrastructure/entity/Condition.h"
#include "src/infrastructure/entity/Entity.h"
#include "support/LogCapture.h"

namespace {

// A stand-in entity kind: the head first, then what its slots answer.
struct FakeEntity {
    // The head has to stay the first member: fake() turns a DDS_Entity pointer straight into a
    // FakeEntity pointer, so anything placed before it would make the slot functions read and
    // write the wrong memory.
    DDS_Entity head{};
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    bool enabled = true;
    DDS_StatusMask changes = 0;
    // Counted on each fakeEnable call, failing ones included, so a test can tell "the slot ran and
    // failed" from "the slot was not reached".
    int enableCalls = 0;
    DDS_ReturnCode_t enableResult = DDS_RETCODE_OK;
};

// Valid only for a head that lives inside a FakeEntity. The slots below call it on whatever entity
// they are given, so they must not be installed on any other kind of object.
FakeEntity *fake(DDS_Entity *e) { return reinterpret_cast<FakeEntity *>(e); }

DDS_ReturnCode_t fakeEnable(DDS_Entity *e) {
    ++fake(e)->enableCalls;
    return fake(e)->enableResult;
}
// When set, runs once at the next read of an entity's changes, after the
// value read was taken: a filing that races the reader.
void (*filingDuringRead)(FakeEntity *) = nullptr;
// The mask is copied before the hook runs, so the caller gets the older value even when the hook
// changes the entity. std::exchange clears the pointer before the hook is called, so it runs once,
// and a further read from inside it would not start it again.
DDS_StatusMask fakeChanges(DDS_Entity *e) {
    const DDS_StatusMask read = fake(e)->changes;
    if (auto *filing = std::exchange(filingDuringRead, nullptr)) {
        filing(fake(e));
    }
    return read;
}
DDS_Boolean fakeIsEnabled(DDS_Entity *e) {
    return fake(e)->enabled ? 7 : 0;  // any non-zero answer counts as TRUE
}
DDS_InstanceHandle_t fakeHandle(DDS_Entity *e) { return fake(e)->handle; }

// Builds a handle whose 16 key bytes are the prefix 1 to 12 followed by the entity id. Handles
// made here share that prefix, so they look like entities of one participant and differ only in
// the last four bytes.
DDS_InstanceHandle_t handleWithEntityId(DDS_UnsignedLong id) {
    DDS_InstanceHandle_t h = DDS_HANDLE_NIL;
    for (int i = 0; i < 12; ++i) {
        h.key_hash.value[i] = static_cast<DDS_Octet>(i + 1);
    }
    // The id goes in with its most significant byte first: 0x0000013c becomes 00 00 01 3c, which
    // leaves the kind byte, 0x3c, in the last position whatever the byte order of the host.
    h.key_hash.value[12] = static_cast<DDS_Octet>(id >> 24);
    h.key_hash.value[13] = static_cast<DDS_Octet>(id >> 16);
    h.key_hash.value[14] = static_cast<DDS_Octet>(id >> 8);
    h.key_hash.value[15] = static_cast<DDS_Octet>(id);
    h.kind = DDS_INSTANCE_HANDLE_KIND_XCDR;
    return h;
}

class EntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        worker_ = DDS_DomainParticipantFactory_get_workerI(factory_);
        ASSERT_NE(worker_, nullptr);
        // The participant's area has level 10 and must exist before the head is initialized with
        // it. The tests give their children levels of 15 and up, so those areas rank above this
        // one.
        participantArea_ = DDS_DomainParticipantFactory_create_EA(factory_, 10, "DP_TABLE_EA");
        LogCapture noCoreEntity;  // the stand-in participant has no core status condition
        DDS_Entity_initializeI(&participant_.head, factory_, nullptr, fakeEnable, fakeChanges, fakeIsEnabled,
                               fakeHandle, nullptr, nullptr, participantArea_);
        // Setting the handle after initialization is enough, because fakeHandle reads the field at
        // each call. The same holds for the children, whose handles the tests swap while they run.
        participant_.handle = handleWithEntityId(0x000001c1);
    }
    // children_ runs newest first and coreEntities_ newest last, so back() belongs to the child
    // being visited. The status condition goes before the area it was created with, and the
    // participant's area goes last because conditions of children without an area were created
    // with it.
    void TearDown() override {
        for (FakeEntity *e : children_) {
            PRESStatusCondition_delete(coreEntities_.back().statusCondition, worker_);
            coreEntities_.pop_back();
            DDS_DomainParticipantFactory_destroy_EA(factory_, e->head._ea);
            delete e;
        }
        DDS_DomainParticipantFactory_destroy_EA(factory_, participantArea_);
    }
    // A child of the participant whose area has `level` (0: no area).
    FakeEntity *child(DDS_UnsignedLong entityId, int level = 0) {
        auto *e = new FakeEntity;
        REDAExclusiveArea *area =
            level != 0 ? DDS_DomainParticipantFactory_create_EA(factory_, level, "ENTITY_EA") : nullptr;
        // Each head is given the address of its element in this vector, so the vector must not
        // reallocate. Room for 16 is set aside at the first call and later calls change nothing; a
        // test may therefore create at most 16 children.
        coreEntities_.reserve(16);
        // A child without an area still needs one for its core status condition, so the
        // participant's is used there. The head itself is initialized with the null area, which is
        // what the locking tests look at.
        coreEntities_.push_back(
            PRESEntity{PRESStatusCondition_new(nullptr, area != nullptr ? area : participantArea_, worker_)});
        DDS_DomainEntity_initializeI(&e->head, reinterpret_cast<DDS_DomainParticipant *>(&participant_), fakeEnable,
                                     fakeChanges, fakeIsEnabled, fakeHandle, &coreEntities_.back(), nullptr, area);
        e->handle = handleWithEntityId(entityId);
        // Inserting at the front gives the newest-first order that TearDown pairs with
        // coreEntities_.back(). Appending here would match children with the wrong core entities.
        children_.insert(children_.begin(), e);
        return e;
    }
    DDS_DomainParticipantFactory *factory_ = nullptr;
    REDAWorker *worker_ = nullptr;
    REDAExclusiveArea *participantArea_ = nullptr;
    FakeEntity participant_;
    std::vector<PRESEntity> coreEntities_;
    std::vector<FakeEntity *> children_;
};

// Checks each id through two routes that must agree: the fourth word of a builtin topic key and
// the last four bytes of an instance handle.
TEST_F(EntityTest, KindOfAnEntityIdFollowsTheClassificationTable) {
    struct Row {
        DDS_UnsignedLong id;
        int kind;
    };
    // The same kind is listed under several low bytes and with different upper bytes: 0x102, 0xc2,
    // 0x03 and 0x10c are all writers, while 0x107, 0x3c7 and 0x13c are readers. The last two rows
    // are ids that must fall through to unknown; 0x1c0 is just one below the participant's 0x1c1.
    const Row rows[] = {
        {0x000001c1, DDS_PARTICIPANT_ENTITY_KIND}, {0x00000102, DDS_DATAWRITER_ENTITY_KIND},
        {0x00000107, DDS_DATAREADER_ENTITY_KIND},  {0x000000c2, DDS_DATAWRITER_ENTITY_KIND},
        {0x000003c7, DDS_DATAREADER_ENTITY_KIND},  {0x00000003, DDS_DATAWRITER_ENTITY_KIND},
        {0x0000010c, DDS_DATAWRITER_ENTITY_KIND},  {0x0000013c, DDS_DATAREADER_ENTITY_KIND},
        {0x00000008, DDS_PUBLISHER_ENTITY_KIND},   {0x000000c8, DDS_PUBLISHER_ENTITY_KIND},
        {0x000000c9, DDS_SUBSCRIBER_ENTITY_KIND},  {0x0000013e, DDS_SUBSCRIBER_ENTITY_KIND},
        {0x0000013f, DDS_TOPIC_ENTITY_KIND},       {0x000000ca, DDS_TOPIC_ENTITY_KIND},
        {0x000001ff, DDS_UNKNOWN_ENTITY_KIND},     {0x000001c0, DDS_UNKNOWN_ENTITY_KIND},
    };
    FakeEntity *e = child(0);
    for (const Row &row : rows) {
        // The first three words stay zero, so the result can only come from the id in the last
        // word.
        DDS_BuiltinTopicKey_t key{};
        key.value[3] = row.id;
        EXPECT_EQ(DDS_Entity_get_entity_kind_by_builtin_topic_keyI(&key), row.kind) << std::hex << row.id;
        e->handle = handleWithEntityId(row.id);
        EXPECT_EQ(DDS_Entity_get_entity_kind(&e->head), row.kind) << std::hex << row.id;
    }
    LogCapture log;
    // A nil handle carries no usable id, so the kind is unknown as in the last table rows, but
    // here the failure is also logged.
    e->handle = DDS_HANDLE_NIL;
    EXPECT_EQ(DDS_Entity_get_entity_kind(&e->head), DDS_UNKNOWN_ENTITY_KIND);
    EXPECT_TRUE(log.contains("Failed to get instance_handle"));
}

TEST_F(EntityTest, ClassesFollowTheKindByte) {
    struct Row {
        DDS_UnsignedLong kindByte;
        bool vendorSpecific, user, userCreated, monitored;
    };
    // In these rows the top two bits of the byte pick the class: 00 is user, 01 (0x40) and 10
    // (0x80) are vendor specific, 11 (0xc2) is neither. 0x3c shows that a user entity need not be
    // user created, and such an entity is not monitored.
    const Row rows[] = {
        {0x02, false, true, true, true},   {0x3c, false, true, false, false},  {0x40, true, false, false, false},
        {0x80, true, false, false, false}, {0xc2, false, false, false, false},
    };
    FakeEntity *e = child(0);
    for (const Row &row : rows) {
        e->handle = handleWithEntityId(0x00000100u | row.kindByte);
        // Comparing with 0 first turns the C boolean into a bool. Any non-zero value counts as
        // true, and fakeIsEnabled answers 7, so comparing a raw result with true could fail for a
        // correct answer.
        EXPECT_EQ(DDS_Entity_is_vendor_specific(&e->head) != 0, row.vendorSpecific) << std::hex << row.kindByte;
        EXPECT_EQ(DDS_Entity_is_user(&e->head) != 0, row.user) << std::hex << row.kindByte;
        EXPECT_EQ(DDS_Entity_is_user_created(&e->head) != 0, row.userCreated) << std::hex << row.kindByte;
        EXPECT_EQ(DDS_Entity_canBeMonitored(&e->head) != 0, row.monitored) << std::hex << row.kindByte;
    }
    e->enabled = false;
    // This is the same id as the first row, where monitoring was allowed. Only the enabled flag
    // differs, so both the kind and the enabled state must permit it.
    e->handle = handleWithEntityId(0x102);
    EXPECT_FALSE(DDS_Entity_canBeMonitored(&e->head));
    // A participant is always a user entity; an enabled one can be monitored.
    EXPECT_TRUE(DDS_Entity_is_user(&participant_.head));
    // The participant's kind byte 0xc1 has its top bits set like the 0xc2 row, which is neither
    // user nor user created, so the participant has to be treated apart from the bit rule.
    EXPECT_TRUE(DDS_Entity_is_user_created(&participant_.head));
    EXPECT_FALSE(DDS_Entity_is_vendor_specific(&participant_.head));
    EXPECT_TRUE(DDS_Entity_canBeMonitored(&participant_.head));
}

TEST_F(EntityTest, HandlesAndGuid) {
    FakeEntity *e = child(0x00000102);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&e->handle, &e->handle));
    DDS_InstanceHandle_t h = DDS_Entity_get_instance_handle(&e->head);
    EXPECT_EQ(std::memcmp(&h, &e->handle, sizeof h), 0);
    DDS_GUID_t guid;
    DDS_Entity_get_guid(&e->head, &guid);
    EXPECT_EQ(std::memcmp(guid.value, e->handle.key_hash.value, 16), 0);

    DDS_InstanceHandle_t participantHandle;
    // The participant's handle is derived from the child's alone: the 12-byte prefix is kept, the
    // last four bytes become 00 00 01 c1, and length and kind are carried over.
    DDS_Entity_instance_handle_to_participant_instance_handle(&e->handle, &participantHandle);
    EXPECT_EQ(std::memcmp(participantHandle.key_hash.value, e->handle.key_hash.value, 12), 0);
    const DDS_Octet participantId[] = {0x00, 0x00, 0x01, 0xc1};
    EXPECT_EQ(std::memcmp(participantHandle.key_hash.value + 12, participantId, 4), 0);
    EXPECT_EQ(participantHandle.key_hash.length, e->handle.key_hash.length);
    EXPECT_EQ(participantHandle.kind, e->handle.kind);

    {
        LogCapture log;
        // Both failure cases give back the nil handle, but a null entity is reported in the log,
        // while an entity with an empty handle slot, tested next, stays silent.
        h = DDS_Entity_get_instance_handle(nullptr);
        EXPECT_TRUE(DDS_InstanceHandle_equals(&h, &DDS_HANDLE_NIL));
        EXPECT_TRUE(log.contains("Bad parameter: self"));
    }
    // Opened only after the previous capture has gone out of scope, so the expected count of zero
    // covers the empty slot alone.
    LogCapture log;
    e->head._get_instance_handle = nullptr;
    h = DDS_Entity_get_instance_handle(&e->head);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&h, &DDS_HANDLE_NIL));
    EXPECT_EQ(log.count(), 0u);
}

// Reaches both hooks through listener_data. afterResult starts at -1, which is none of the results
// the cases expect, so a hook that did not run cannot pass for one that saw success.
struct HookRecord {
    DDS_ReturnCode_t veto = DDS_RETCODE_OK;
    int before = 0;
    int after = 0;
    DDS_ReturnCode_t afterResult = -1;
    void *afterCookie = nullptr;
};

// Only its address matters: beforeEnable returns it and the test checks that the same pointer
// arrives in afterEnable.
int g_cookie = 0;

// Writing anything but OK to *result vetoes the enable: the slot is then skipped and this value
// becomes the result of DDS_Entity_enable.
void *beforeEnable(DDS_Entity *, DDS_ReturnCode_t *result, void *data) {
    auto *r = static_cast<HookRecord *>(data);
    ++r->before;
    *result = r->veto;
    return &g_cookie;
}

void afterEnable(DDS_Entity *, DDS_ReturnCode_t result, void *cookie, void *data) {
    auto *r = static_cast<HookRecord *>(data);
    ++r->after;
    r->afterResult = result;
    r->afterCookie = cookie;
}

TEST_F(EntityTest, EnableRunsTheFactoryHooksAroundTheSlot) {
    FakeEntity *e = child(0x102);
    // The listener sits on the factory, which this test did not create, so the old one is kept and
    // put back after the loop.
    const DDS_FactoryEntityListener saved = factory_->entityListener;
    struct Case {
        DDS_ReturnCode_t veto;
        DDS_ReturnCode_t slotResult;
        DDS_ReturnCode_t expected;
        int slotCalls;
    };
    // The third row is the veto: the slot would answer OK, but it must not be called, and the
    // caller gets PRECONDITION_NOT_MET. The second row shows a failure of the slot itself being
    // passed on unchanged.
    const Case cases[] = {
        {DDS_RETCODE_OK, DDS_RETCODE_OK, DDS_RETCODE_OK, 1},
        {DDS_RETCODE_OK, DDS_RETCODE_NOT_ENABLED, DDS_RETCODE_NOT_ENABLED, 1},
        {DDS_RETCODE_PRECONDITION_NOT_MET, DDS_RETCODE_OK, DDS_RETCODE_PRECONDITION_NOT_MET, 0},
    };
    for (const Case &c : cases) {
        HookRecord record;
        record.veto = c.veto;
        factory_->entityListener.on_before_enable = beforeEnable;
        factory_->entityListener.on_after_enable = afterEnable;
        factory_->entityListener.listener_data = &record;
        e->enableCalls = 0;
        e->enableResult = c.slotResult;
        EXPECT_EQ(DDS_Entity_enable(&e->head), c.expected);
        EXPECT_EQ(e->enableCalls, c.slotCalls);
        // The after hook runs once in the vetoed case too, with the veto as its result, so work
        // begun in the before hook can be ended there every time.
        EXPECT_EQ(record.after, 1);
        EXPECT_EQ(record.afterResult, c.expected);
        EXPECT_EQ(record.afterCookie, &g_cookie);
    }
    // Must come before the next enable: listener_data still points at the last loop's record,
    // which no longer exists.
    factory_->entityListener = saved;
    e->head._enable = nullptr;
    EXPECT_EQ(DDS_Entity_enable(&e->head), DDS_RETCODE_OK);  // an empty slot succeeds
    LogCapture log;
    EXPECT_EQ(DDS_Entity_enable(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Bad parameter: self"));
}

TEST_F(EntityTest, LockWithoutAreaSucceedsAndWithAreaExcludesOtherThreads) {
    FakeEntity *plain = child(0x102);
    EXPECT_EQ(DDS_Entity_lock(&plain->head), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_unlock(&plain->head), DDS_RETCODE_OK);
    // Without an area no worker is needed: it works on a thread that has
    // none yet too.
    std::thread fresh([plain] {
        EXPECT_EQ(DDS_Entity_lock(&plain->head), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Entity_unlock(&plain->head), DDS_RETCODE_OK);
    });
    fresh.join();

    FakeEntity *locked = child(0x107, 20);
    // Held by this thread until after the entered check below, so the other thread cannot get past
    // its own lock call before then.
    ASSERT_EQ(DDS_Entity_lock(&locked->head), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_get_exclusive_area(&locked->head), locked->head._ea);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EXPECT_EQ(DDS_Entity_lock(&locked->head), DDS_RETCODE_OK);
        entered = true;
        EXPECT_EQ(DDS_Entity_unlock(&locked->head), DDS_RETCODE_OK);
    });
    // The yield only gives a broken lock a chance to show itself. The check cannot fail by timing:
    // whether the other thread has started or is blocked, entered stays false while the area is
    // held here.
    std::this_thread::yield();
    EXPECT_FALSE(entered.load());
    // Unlocking has to come before join(), or the other thread would wait for the area and this
    // one for the thread.
    EXPECT_EQ(DDS_Entity_unlock(&locked->head), DDS_RETCODE_OK);
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(DDS_Entity_unlock(&locked->head), DDS_RETCODE_ERROR);  // not held
    LogCapture log;
    EXPECT_EQ(DDS_Entity_lock(nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_Entity_get_exclusive_area(nullptr), nullptr);
    // One message from each of the two null calls. The capture is opened after the failed unlock,
    // so nothing logged by that one is counted.
    EXPECT_EQ(log.count("self"), 2u);
}

// Records a callback on an entity whose area has level 20 and then tries areas of level 15, 20 and
// 30, to pin the rule that a thread in a callback may move only to a strictly higher level, its
// own area excepted.
TEST_F(EntityTest, InsideACallbackOnlyHigherAreasMayBeEntered) {
    FakeEntity *subscriber = child(0x109, 20);
    FakeEntity *lower = child(0x108, 15);
    FakeEntity *same = child(0x207, 20);
    FakeEntity *higher = child(0x307, 30);
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    ASSERT_TRUE(
        DDS_Entity_set_callback_infoI(&subscriber->head, DDS_DATA_ON_READERS_STATUS, DDS_BOOLEAN_FALSE, worker_));
    struct Case {
        FakeEntity *target;
        DDS_ReturnCode_t expected;
        const char *message;
    };
    // An equal level is not enough: "same" has level 20 as well, but it is a different area and is
    // refused. Only the very area of the callback may be entered again.
    const Case cases[] = {
        {subscriber, DDS_RETCODE_OK, nullptr},  // the callback's own area
        {higher, DDS_RETCODE_OK, nullptr},
        {same, DDS_RETCODE_ILLEGAL_OPERATION, "Cannot enter EA from level 20 to level 20"},
        {lower, DDS_RETCODE_ILLEGAL_OPERATION, "Cannot enter EA from level 20 to level 15"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(DDS_Entity_lock(&c.target->head), c.expected);
        // A refused lock leaves nothing held, so only the successful cases are unlocked.
        if (c.expected == DDS_RETCODE_OK) {
            EXPECT_EQ(DDS_Entity_unlock(&c.target->head), DDS_RETCODE_OK);
        } else {
            EXPECT_TRUE(log.contains(c.message)) << log.all();
            EXPECT_TRUE(log.contains("INTERNAL ERROR: illegal operation\n"));
        }
    }
    {
        LogCapture log;
        // No area: illegal whatever is deleted; with an area, deleting the
        // callback's own entity is refused.
        EXPECT_FALSE(DDS_DomainParticipantGlobals_is_operation_legalI(globals, nullptr, &subscriber->head, worker_));
        EXPECT_TRUE(log.contains("This operation is illegal in callback"));
        // Entering level 30 from level 20 would be fine, as the table above shows, so this refusal
        // comes from the entity to be deleted and not from the area.
        EXPECT_FALSE(
            DDS_DomainParticipantGlobals_is_operation_legalI(globals, higher->head._ea, &subscriber->head, worker_));
        EXPECT_TRUE(log.contains("Cannot delete entity within the entity's callback"));
    }
    // Nested callbacks keep the outer one recorded until the last leaves.
    ASSERT_TRUE(DDS_Entity_set_callback_infoI(&higher->head, DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_FALSE, worker_));
    // Removes the inner record only. The lower area at level 15 is still refused afterwards, and
    // it opens up once the subscriber's own record is cleared.
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&higher->head, worker_));
    {
        LogCapture log;
        EXPECT_EQ(DDS_Entity_lock(&lower->head), DDS_RETCODE_ILLEGAL_OPERATION);
    }
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&subscriber->head, worker_));
    EXPECT_EQ(DDS_Entity_lock(&lower->head), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_unlock(&lower->head), DDS_RETCODE_OK);

    // A callback that forbids recursion allows nothing, not even a nested
    // callback.
    ASSERT_TRUE(DDS_Entity_set_callback_infoI(&subscriber->head, DDS_DATA_WRITER_SAMPLE_REMOVED_STATUS,
                                              DDS_BOOLEAN_TRUE, worker_));
    {
        LogCapture log;
        // The loop above could lock this entity during a callback on the same subscriber. The flag
        // passed as TRUE is the only relevant difference.
        EXPECT_EQ(DDS_Entity_lock(&higher->head), DDS_RETCODE_ILLEGAL_OPERATION);
        EXPECT_TRUE(log.contains("Callback does not allow recursive operation"));
        // The refused call records nothing, so it gets no matching clear; the single clear below
        // is enough to make every operation legal again.
        EXPECT_FALSE(
            DDS_Entity_set_callback_infoI(&higher->head, DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_FALSE, worker_));
        EXPECT_TRUE(log.contains("recursive callback detected"));
    }
    ASSERT_TRUE(DDS_Entity_clear_callback_infoI(&subscriber->head, worker_));
    EXPECT_TRUE(DDS_DomainParticipantGlobals_is_operation_legalI(globals, nullptr, nullptr, worker_));
}

TEST_F(EntityTest, StatusConditionTriggersOnEnabledChanges) {
    FakeEntity *e = child(0x107, 20);
    DDS_StatusCondition *sc = DDS_Entity_get_statuscondition(&e->head);
    // The status condition lies at the very start of the head, so both have one address. The casts
    // between entity, status condition and condition in this test rest on that.
    ASSERT_EQ(reinterpret_cast<void *>(sc), reinterpret_cast<void *>(&e->head));
    EXPECT_EQ(DDS_StatusCondition_get_entity(sc), &e->head);
    // Initialization enables every status the table maps.
    EXPECT_EQ(DDS_StatusCondition_get_enabled_statuses(sc), 0xc3f87fe7u);
    // Bits outside the table are dropped without an error: of 0xffffffff, the bits 0x3c078018 are
    // lost and 0xc3f87fe7 is read back.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(sc, 0xffffffffu), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StatusCondition_get_enabled_statuses(sc), 0xc3f87fe7u);

    DDS_Condition *c = reinterpret_cast<DDS_Condition *>(sc);
    e->changes = DDS_DATA_AVAILABLE_STATUS;
    // Writing e->changes tells nobody. Setting the enabled statuses is what reads them again and
    // recomputes the trigger: data is available, but only the matched status is enabled, so it
    // stays false until the next call enables the right one.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(sc, DDS_SUBSCRIPTION_MATCHED_STATUS), DDS_RETCODE_OK);
    EXPECT_FALSE(DDS_Condition_get_trigger_value(c));
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(sc, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_Condition_get_trigger_value(c));

    // A status filed while the enabled statuses change is not undone by the
    // older changes read before it.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(sc, DDS_SUBSCRIPTION_MATCHED_STATUS), DDS_RETCODE_OK);
    e->changes = DDS_DATA_AVAILABLE_STATUS;
    // Plays the part of another thread that files a status halfway through the setter. fakeChanges
    // has already taken the mask with data available only, so if the setter wrote that over the
    // newer one, the matched status would be lost and the trigger would stay false.
    filingDuringRead = [](FakeEntity *f) {
        f->changes = DDS_DATA_AVAILABLE_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS;
        // The core condition keeps its own mask layout, so the statuses are converted before they
        // are filed with it.
        PRESStatusCondition_set_status_changes(
            static_cast<PRESStatusCondition *>(f->head._as_status_condition._as_condition._presentation_condition),
            DDS_StatusMask_get_presentation_maskI(f->changes), nullptr);
    };
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(sc, DDS_SUBSCRIPTION_MATCHED_STATUS), DDS_RETCODE_OK);
    // A null pointer proves that the setter really read the changes and the hook ran; without this
    // the trigger check would not show that the race was played out.
    EXPECT_EQ(filingDuringRead, nullptr);
    EXPECT_TRUE(DDS_Condition_get_trigger_value(c));
    e->changes = DDS_DATA_AVAILABLE_STATUS;
    // Brings the trigger back to true with plain values, so the zero-timeout wait below finds the
    // condition active at once.
    ASSERT_EQ(DDS_StatusCondition_set_enabled_statuses(sc, DDS_DATA_AVAILABLE_STATUS), DDS_RETCODE_OK);

    // A status condition waits in a wait-set like any condition.
    DDS_WaitSet *ws = DDS_WaitSet_new();
    ASSERT_EQ(DDS_WaitSet_attach_condition(ws, c), DDS_RETCODE_OK);
    DDS_ConditionSeq active = DDS_SEQUENCE_INITIALIZER;
    const DDS_Duration_t zero = {0, 0};
    ASSERT_EQ(DDS_WaitSet_wait(ws, &active, &zero), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ConditionSeq_get_length(&active), 1);
    EXPECT_EQ(DDS_ConditionSeq_get(&active, 0), c);
    DDS_ConditionSeq_finalize(&active);
    // The wait-set goes while the entity still exists; TearDown later deletes the core status
    // condition that was attached to it.
    EXPECT_EQ(DDS_WaitSet_delete(ws), DDS_RETCODE_OK);
}

}  // namespace
