// The core's type registry and topic table on their own: plug-in copies by
// name, topics found only once complete, destruction refused while in use,
// and the finalizer run once per object.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/pres/topic/Topic.h"
#include "core/pres/topic/TypeRegistry.h"
#include "core/reda/Result.h"

namespace {

// Exercises the type registry and the topic table built on it, using a plug-in that is zeroed
// except for its key-kind callback. The fixture registers that plug-in as type T and gives the
// table a finalizer that records topic names in finalized_. Tests of shared participant data add
// attach and detach, which log to a global because detach receives nothing but the data it must
// free. Most checks compare addresses: this function's own address shows that a stored copy kept
// its callback, and equal data pointers show sharing.
int noKey() { return PRES_TYPEPLUGIN_NO_KEY; }

// What the plug-in attached and detached, by registration datum.
struct Attachments {
    std::vector<void *> attached;
    // Unlike attached, which lists registration data, this lists the participant data handed back,
    // so the two are not comparable entry by entry.
    std::vector<void *> detached;
};
Attachments g_attachments;

// Each call allocates its own int, so two holders see the same address only if they share one
// attachment. The value is the number of attachments logged before it, 0 for the first.
void *attach(void *registrationData, const PRESTypePluginParticipantInfo *, int, void *, const DDS_TypeCode *) {
    auto *data = new int(static_cast<int>(g_attachments.attached.size()));
    g_attachments.attached.push_back(registrationData);
    return data;
}

// The pointer is logged before it is freed, so the entry may later be compared as an address but
// not dereferenced.
void detach(void *participantData) {
    g_attachments.detached.push_back(participantData);
    delete static_cast<int *>(participantData);
}

struct Finalized {
    std::vector<std::string> names;
};

// Relies on create() having stored a name pointer at the start of the user object. The name is
// copied into a string, so the record does not depend on the topic's memory.
void finalizeTopic(void *context, void *userObject, REDAWorker *) {
    static_cast<Finalized *>(context)->names.push_back(*static_cast<const char *const *>(userObject));
}

class TopicTable : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&plugin_, 0, sizeof(plugin_));
        plugin_.getKeyKind = noKey;
        types_ = PRESTypeRegistry_new();
        ASSERT_NE(types_, nullptr);
        std::uint32_t reason = 0;
        ASSERT_TRUE(PRESTypeRegistry_registerType(types_, &reason, &plugin_, "T", nullptr));
        const PRESTopicTableFinalizers finalizers{finalizeTopic, nullptr, &finalized_};
        table_ = PRESTopicTable_new(nullptr, types_, &finalizers, nullptr);
        ASSERT_NE(table_, nullptr);
    }
    void TearDown() override {
        // The table goes before the registry it was created with, since its topics count as uses
        // of the registered types.
        PRESTopicTable_delete(table_, nullptr);
        PRESTypeRegistry_delete(types_);
    }
    // A topic whose user object starts with its name, as a record would.
    PRESTopic *create(const char *name, std::uint32_t *reason) {
        // The user object has room for just one pointer, filled with the topic's own name for
        // finalizeTopic to read. A refused creation skips this and returns null, with the cause
        // left in reason.
        PRESTopic *t = PRESTopicTable_createTopic(table_, reason, name, "T", sizeof(const char *), 8, nullptr);
        if (t != nullptr) {
            *static_cast<const char **>(PRESTopic_getUserObject(t)) = PRESTopic_getName(t);
        }
        return t;
    }

    PRESTypePlugin plugin_{};
    PRESTypeRegistry *types_ = nullptr;
    PRESTopicTable *table_ = nullptr;
    Finalized finalized_;
};

TEST_F(TopicTable, TheRegistryKeepsItsOwnCopyAndRefusesAnotherPlugin) {
    PRESTypePlugin temporary = plugin_;
    std::uint32_t reason = 0;
    // Equal contents at another address are reported as NOT_UNIQUE, yet the registration still
    // counts, as the unregistration below shows. One differing field, zeroCopy, gives
    // PRECONDITION_NOT_MET instead.
    EXPECT_FALSE(PRESTypeRegistry_registerType(types_, &reason, &temporary, "T", nullptr));
    EXPECT_EQ(reason, PRES_RETCODE_NOT_UNIQUE);
    temporary.zeroCopy = 1;
    EXPECT_FALSE(PRESTypeRegistry_registerType(types_, &reason, &temporary, "T", nullptr));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    std::memset(&temporary, 0xff, sizeof(temporary));  // the caller's table is gone
    const PRESTypePlugin *stored = PRESTypeRegistry_lookupTypePlugin(types_, "T");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getKeyKind, &noKey);
    // Two registrations: the first unregistration keeps the type.
    EXPECT_TRUE(PRESTypeRegistry_unregisterType(types_, &reason, "T"));
    EXPECT_NE(PRESTypeRegistry_lookupTypePlugin(types_, "T"), nullptr);
}

TEST_F(TopicTable, ATopicIsFoundOnlyOnceComplete) {
    std::uint32_t reason = 0;
    PRESTopic *t = create("A", &reason);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(PRESTopicTable_lookupTopic(table_, "A"), nullptr);
    EXPECT_EQ(PRESTopicTable_findTopic(table_, "A", nullptr, std::chrono::milliseconds(10)), nullptr);
    EXPECT_EQ(create("A", &reason), nullptr);  // the name is taken meanwhile
    EXPECT_EQ(reason, PRES_RETCODE_NOT_UNIQUE);
    PRESTopicTable_completeTopic(table_, t);
    EXPECT_EQ(PRESTopicTable_lookupTopic(table_, "A"), t);
    EXPECT_EQ(PRESTopicTable_findTopic(table_, "A", "T", std::chrono::nanoseconds::zero()), t);
    // The topic name matches but the type name does not, so a complete topic is still not found.
    EXPECT_EQ(PRESTopicTable_findTopic(table_, "A", "U", std::chrono::nanoseconds::zero()), nullptr);
}

TEST_F(TopicTable, DestructionWaitsForUsesAndFinalizesOnce) {
    std::uint32_t reason = 0;
    PRESTopic *t = create("A", &reason);
    ASSERT_NE(t, nullptr);
    PRESTopicTable_completeTopic(table_, t);
    // Sets up a chain of uses: F uses topic A, and A uses type T. Each must be released before the
    // one it uses, so the refusals below turn into successes once F and then A are destroyed.
    PRESContentFilteredTopic *cft = PRESTopicTable_createContentFilteredTopic(table_, &reason, "F", t, 0, 8);
    ASSERT_NE(cft, nullptr);
    EXPECT_FALSE(PRESTopicTable_destroyTopic(table_, &reason, t, nullptr));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_FALSE(PRESTypeRegistry_unregisterType(types_, &reason, "T"));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    // The refused destruction must not have run the finalizer, or A would be recorded twice at the
    // end.
    EXPECT_TRUE(finalized_.names.empty());
    EXPECT_TRUE(PRESTopicTable_destroyContentFilteredTopic(table_, &reason, cft, nullptr));
    EXPECT_TRUE(PRESTopicTable_destroyTopic(table_, &reason, t, nullptr));
    EXPECT_EQ(finalized_.names, std::vector<std::string>{"A"});
    EXPECT_TRUE(PRESTypeRegistry_unregisterType(types_, &reason, "T"));
}

TEST_F(TopicTable, EndpointsOfATypeShareOneParticipantDataUntilTheLastLetsGo) {
    // The log outlives a single test, so it is emptied before entries are counted.
    g_attachments = {};
    PRESTypePlugin attaching = plugin_;
    attaching.onParticipantAttached = attach;
    attaching.onParticipantDetached = detach;
    int registration = 0;
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESTypeRegistry_registerType(types_, &reason, &attaching, "U", &registration));
    std::shared_ptr<void> writer = PRESTypeRegistry_shareParticipantData(types_, "U", &attaching);
    std::shared_ptr<void> reader = PRESTypeRegistry_shareParticipantData(types_, "U", &attaching);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(reader, writer);
    EXPECT_EQ(g_attachments.attached, std::vector<void *>{&registration});
    // Another table under the name, or a name not registered, attaches its
    // own (the latter without a registration datum).
    PRESTypePlugin other = attaching;
    // One changed field is enough to keep this table from sharing, though it still receives the
    // datum registered for U.
    other.zeroCopy = 1;
    std::shared_ptr<void> apart = PRESTypeRegistry_shareParticipantData(types_, "U", &other);
    std::shared_ptr<void> unregistered = PRESTypeRegistry_shareParticipantData(types_, "V", &attaching);
    ASSERT_NE(apart, nullptr);
    ASSERT_NE(unregistered, nullptr);
    EXPECT_NE(apart, writer);
    EXPECT_EQ(g_attachments.attached, (std::vector<void *>{&registration, &registration, nullptr}));
    apart.reset();
    unregistered.reset();
    EXPECT_EQ(g_attachments.detached.size(), 2u);
    // Holders keep it past the name's registration; the last detaches it,
    // and the next endpoint attaches anew.
    void *shared = writer.get();
    // Succeeds although writer and reader still hold the data: unlike a topic, a holder of
    // participant data does not block unregistration.
    EXPECT_TRUE(PRESTypeRegistry_unregisterType(types_, &reason, "U"));
    writer.reset();
    EXPECT_EQ(g_attachments.detached.size(), 2u);
    reader.reset();
    EXPECT_EQ(g_attachments.detached.back(), shared);
    ASSERT_TRUE(PRESTypeRegistry_registerType(types_, &reason, &attaching, "U", &registration));
    // The result is a temporary, released when this statement ends. That makes four attached and
    // four detached: the shared one, the two held apart, and this one.
    EXPECT_NE(PRESTypeRegistry_shareParticipantData(types_, "U", &attaching), nullptr);
    EXPECT_EQ(g_attachments.attached.size(), 4u);
    EXPECT_EQ(g_attachments.detached.size(), 4u);
    // A plug-in that attaches nothing shares nothing.
    EXPECT_EQ(PRESTypeRegistry_shareParticipantData(types_, "T", &plugin_), nullptr);
}

TEST_F(TopicTable, TopicsOfATypeShareTheDescriptionMadeForTheFirst) {
    int made = 0;
    // Counts its calls and wraps the address of the plug-in it is given, which shows both how
    // often a description is made and from which table.
    const auto make = [&made](const PRESTypePlugin &plugin) -> std::shared_ptr<const void> {
        ++made;
        return std::make_shared<const PRESTypePlugin *>(&plugin);
    };
    const std::shared_ptr<const void> first = PRESTypeRegistry_shareDescription(types_, "T", make);
    ASSERT_NE(first, nullptr);
    // Made from the registry's own table, once for every topic of the name.
    EXPECT_EQ(*static_cast<const PRESTypePlugin *const *>(first.get()), PRESTypeRegistry_lookupTypePlugin(types_, "T"));
    EXPECT_EQ(PRESTypeRegistry_shareDescription(types_, "T", make), first);
    EXPECT_EQ(made, 1);
    // Nothing for a name not registered, and nothing kept of a failed make.
    EXPECT_EQ(PRESTypeRegistry_shareDescription(types_, "V", make), nullptr);
    // For the unregistered name make is not even called, so the count stays at 1.
    EXPECT_EQ(made, 1);
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESTypeRegistry_registerType(types_, &reason, &plugin_, "W", nullptr));
    // This maker returns null and leaves the count alone. The next call for W must run make again,
    // taking the count from 1 to 2.
    EXPECT_EQ(PRESTypeRegistry_shareDescription(types_, "W", [](const PRESTypePlugin &) { return nullptr; }), nullptr);
    EXPECT_NE(PRESTypeRegistry_shareDescription(types_, "W", make), nullptr);
    EXPECT_EQ(made, 2);
}

}  // namespace
