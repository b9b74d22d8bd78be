// The named-record registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/domain/Registry.h"
#include "support/LogCapture.h"

namespace {

// Passed as the param of both callbacks, so one object tells how often each of them ran for the
// records made with it. A fresh one has a null value and therefore makes records without a value.
struct Calls {
    int created = 0;
    int destroyed = 0;
    void *value = nullptr;  // what create answers
};

// Counts the call even when the preset value it answers is null.
void *create(const char *, void *param) {
    auto *calls = static_cast<Calls *>(param);
    ++calls->created;
    return calls->value;
}

// Releases nothing: the values used here are null or point to a local variable of the test.
void destroy(const char *, void *, void *param) { ++static_cast<Calls *>(param)->destroyed; }

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts at 0, so the check for 1 shows that the call reported success itself.
        int ok = 0;
        registry_ = DDS_Registry_new(&ok, nullptr);
        ASSERT_NE(registry_, nullptr);
        ASSERT_EQ(ok, 1);
    }
    // The test that deletes the registry itself sets the pointer to null, so null is what is
    // passed here after it.
    void TearDown() override { DDS_Registry_delete(registry_); }
    // Checks ok and not the returned value, since null is a valid answer for a record that was
    // made without a value.
    void *assertRecord(const char *name, Calls *calls) {
        int ok = 0;
        void *value = DDS_Registry_assertRecord(&ok, registry_, name, create, calls, destroy, calls);
        EXPECT_EQ(ok, 1);
        return value;
    }
    DDS_Registry *registry_ = nullptr;
};

TEST_F(RegistryTest, RecordsAreCreatedOnceAndDestroyedWithTheLastReference) {
    int storage = 0;
    Calls calls;
    calls.value = &storage;
    EXPECT_EQ(assertRecord("kluvmetp", &calls), &storage);
    EXPECT_EQ(assertRecord("kluvmetp", &calls), &storage);
    EXPECT_EQ(calls.created, 1);
    // A find takes a reference that a release gives back.
    int result = 0;
    // Two asserts and this find make three references, so the first two releases below leave
    // destroyed at 0 and the third brings it to 1.
    EXPECT_EQ(DDS_Registry_findRecord(&result, registry_, "kluvmetp"), &storage);
    EXPECT_EQ(result, DDS_REGISTRY_RECORD_FOUND);
    EXPECT_EQ(DDS_Registry_releaseRecord(registry_, "kluvmetp"), DDS_REGISTRY_RECORD_FOUND);
    EXPECT_EQ(DDS_Registry_releaseRecord(registry_, "kluvmetp"), DDS_REGISTRY_RECORD_FOUND);
    EXPECT_EQ(calls.destroyed, 0);
    EXPECT_EQ(DDS_Registry_releaseRecord(registry_, "kluvmetp"), DDS_REGISTRY_RECORD_FOUND);
    EXPECT_EQ(calls.destroyed, 1);
    EXPECT_EQ(DDS_Registry_releaseRecord(registry_, "kluvmetp"), DDS_REGISTRY_RECORD_NOT_FOUND);
    EXPECT_EQ(DDS_Registry_findRecord(&result, registry_, "kluvmetp"), nullptr);
    EXPECT_EQ(result, DDS_REGISTRY_RECORD_NOT_FOUND);
}

// A record whose value is NULL is reported as not found and takes no
// reference: one release then destroys it.
TEST_F(RegistryTest, FindingARecordWithoutValueTakesNoReference) {
    Calls calls;
    EXPECT_EQ(assertRecord("empty", &calls), nullptr);
    int result = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DDS_Registry_findRecord(&result, registry_, "empty"), nullptr);
        EXPECT_EQ(result, DDS_REGISTRY_RECORD_NOT_FOUND);
    }
    // Had one of the three finds taken a reference, this release would not be the last and
    // destroyed would stay at 0.
    EXPECT_EQ(DDS_Registry_releaseRecord(registry_, "empty"), DDS_REGISTRY_RECORD_FOUND);
    EXPECT_EQ(calls.destroyed, 1);
    EXPECT_EQ(DDS_Registry_releaseRecord(registry_, "empty"), DDS_REGISTRY_RECORD_NOT_FOUND);
}

TEST_F(RegistryTest, NamesUpToTheMaximumLengthAreAccepted) {
    Calls calls;
    // The limit is 128 characters: this name is accepted and the one of 129 below is refused.
    const std::string longest(128, 'n');
    assertRecord(longest.c_str(), &calls);
    EXPECT_EQ(DDS_Registry_releaseRecord(registry_, longest.c_str()), DDS_REGISTRY_RECORD_FOUND);
    LogCapture log;
    // Starts at 1 so that the 0 expected below shows the refusal was reported.
    int ok = 1;
    const std::string tooLong(129, 'n');
    EXPECT_EQ(DDS_Registry_assertRecord(&ok, registry_, tooLong.c_str(), create, &calls, destroy, &calls), nullptr);
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(log.contains("Bad parameter: name length too long"));
    // The 1 comes from the name of 128 characters; the longer one was refused before create was
    // called.
    EXPECT_EQ(calls.created, 1);
    // Names match by length and characters, not by prefix.
    assertRecord("abc", &calls);
    int result = 0;
    EXPECT_EQ(DDS_Registry_findRecord(&result, registry_, "ab"), nullptr);
    EXPECT_EQ(DDS_Registry_releaseRecord(registry_, "abc"), DDS_REGISTRY_RECORD_FOUND);
}

TEST_F(RegistryTest, DeletingWithRecordsLeftLogsAndLeavesTheirValues) {
    Calls calls;
    assertRecord("left", &calls);
    LogCapture log;
    DDS_Registry_delete(registry_);
    registry_ = nullptr;
    EXPECT_TRUE(log.contains("The list of records is not empty\n"));
    // Deleting the registry does not run destroy for what is left, so whoever owns the values has
    // to release the records first.
    EXPECT_EQ(calls.destroyed, 0);
}

}  // namespace
