// The core participant and its service, liveliness and locator-ping
// channels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/osapi/Heap.h"
#include "core/pres/participant/InterParticipant.h"
#include "core/pres/participant/LocatorPing.h"
#include "core/pres/participant/Participant.h"
#include "core/pres/service/PsService.h"
#include "core/pres/service/WriterHistoryRegistry.h"
#include "support/LogCapture.h"
#include "tests/core/pres/CoreParticipantFixture.h"

namespace {

// The fixture adds nothing of its own: the tests get participants from the inherited make, pass
// worker_ to the calls that want a worker, and use destroy when a participant must go before the
// test ends. The number given to make picks the GUID, as guidOf with the same number shows. A
// refused creation leaves participant null in the returned record, which is why each test checks
// that member before going on.
class PresParticipantTest : public CoreParticipantTest {};

TEST_F(PresParticipantTest, UserObjectAreaIsZeroFilledAlignedAndFinalizedBeforeItIsFreed) {
    // Filled in by the finalizer and read after destroy, so it has to live in the test body and
    // not in the finalizer.
    struct Seen {
        void *userObject = nullptr;
        std::uint32_t firstWord = 0;
        int calls = 0;
    } seen;
    PRESParticipantFinalizerTable finalizers{};
    // The lambda captures nothing and reaches the record through the context pointer registered
    // beside it.
    finalizers.participant = {[](void *context, void *userObject, REDAWorker *) {
                                  auto *s = static_cast<Seen *>(context);
                                  ++s->calls;
                                  s->userObject = userObject;
                                  // Still readable: the area is freed after the finalizer.
                                  std::memcpy(&s->firstWord, userObject, sizeof s->firstWord);
                              },
                              &seen};
    PRESParticipantProperty property = baseProperty(0);
    // Size, then alignment: 200 bytes starting at a multiple of 64. The checks below cover the
    // address and bytes 0 to 199.
    property.userObject.participant = {200, 64};
    TestCoreParticipant &p = make(property, 1, &finalizers);
    ASSERT_NE(p.participant, nullptr);

    auto *area = static_cast<unsigned char *>(PRESParticipant_getUserObject(p.participant));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(area) % 64, 0u);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(area[i], 0) << "byte " << i;
    }
    EXPECT_EQ(PRESParticipant_getParticipantFromUserObject(area), p.participant);
    // An address inside an ordinary array stands for a pointer that is no user area. Four zero
    // ints lie in front of it, so a lookup that inspects the memory just before the pointer finds
    // nothing that marks a participant.
    int foreign[8] = {};
    EXPECT_EQ(PRESParticipant_getParticipantFromUserObject(&foreign[4]), nullptr);
    EXPECT_EQ(PRESParticipant_getParticipantFromUserObject(nullptr), nullptr);

    const MIGRtpsGuid expected = guidOf(1);
    MIGRtpsGuid guid{};
    PRESParticipant_getGuid(p.participant, &guid);
    EXPECT_EQ(0, std::memcmp(&guid, &expected, sizeof guid));
    EXPECT_EQ(PRESParticipant_getInstanceId(p.participant), 1u);
    DDS_InstanceHandle_t handle{};
    PRESParticipant_getInstanceHandle(p.participant, &handle);
    // The handle carries the 16 bytes of the GUID, so its last byte is the low byte of the RTPS
    // participant entity id, 0x000001c1.
    EXPECT_EQ(handle.key_hash.value[15], 0xc1);
    EXPECT_EQ(handle.key_hash.length, 16u);
    ASSERT_NE(PRESParticipant_getStatusCondition(p.participant), nullptr);
    // The cast holds only while a participant can be read as a PRESEntity from its first byte.
    // Moving that part would make the two ways to the status condition disagree here.
    EXPECT_EQ(PRESEntity_getStatusCondition(reinterpret_cast<PRESEntity *>(p.participant)),
              PRESParticipant_getStatusCondition(p.participant));

    // A mark left after the zero check. The finalizer copies the first word of the area, and on a
    // little-endian machine the low byte of that word is area[0], so finding 0x2a later proves
    // that the area still held its contents when the finalizer ran.
    area[0] = 0x2a;
    destroy(p);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.userObject, area);
    EXPECT_EQ(seen.firstWord & 0xffu, 0x2au);
}

TEST_F(PresParticipantTest, RefusesAnAreaThatCannotBeAligned) {
    // Has to exist before the refused creations, since the check after the loop looks for their
    // message.
    LogCapture log;
    // Each pair breaks one rule: a negative size, an alignment of zero, one that is not a power of
    // two (24), and one that is a power of two but too large (8192).
    const PRESUserObjectSize bad[] = {{-1, 8}, {16, 0}, {16, 24}, {16, 8192}};
    for (const PRESUserObjectSize &setting : bad) {
        PRESParticipantProperty property = baseProperty(0);
        property.userObject.participant = setting;
        EXPECT_EQ(make(property, 2).participant, nullptr) << setting.size << "/" << setting.alignment;
    }
    EXPECT_TRUE(log.contains("userObject"));
}

TEST_F(PresParticipantTest, GetPropertyGivesBackWhatWasSetAndSetPropertyChangesOnlyTheChangeableValues) {
    PRESParticipantProperty in = baseProperty(7);
    DDS_Octet userData[] = {1, 2, 3};
    // Maximum, length, buffer. Input has both numbers at 3; the output buffers further down start
    // with a maximum of 16 and a length of 0.
    in.userData = {3, 3, userData};
    // The casts only satisfy the member type. The strings are literals, so nothing may write
    // through these pointers.
    PRESProperty props[] = {{const_cast<char *>("a.b"), const_cast<char *>("1"), 1},
                            {const_cast<char *>("c"), const_cast<char *>(""), 0}};
    // The last two members are a store for text and its size. Input needs none, because each
    // element already points to its own strings; the read below supplies one.
    in.properties = {2, 2, props, nullptr, 0};
    // A null role name means that none is set. It must come back as null, not as an empty string,
    // even though the reader offers a buffer for it.
    in.entityName = {const_cast<char *>("one"), nullptr};
    char partition[] = "p1,p*";
    in.partition = partition;
    in.domainTag = "tag";
    in.participantLivelinessLeaseDuration = {3, 5};
    // The read below finds the third number as incremental (8) and the fourth as hashBuckets (32),
    // so a mix-up of neighbouring members would show.
    in.matchingPairTable = {16, -1, 8, 32};
    in.remoteParticipantRecordTable = {-1, -1, 2, 4};
    in.receiveFlags = 0x5;
    // Any distinct address will do: the test only compares the pointer it gets back.
    in.typeSupportPluginData = &in;
    in.asynchronousPublisherThreadDestructionTimeout = 60;
    in.directedWriteSerializationKind = 2;
    // Six bytes are the five characters and their terminator.
    std::memcpy(in.eventThreadNameSuffix, "00a1b", 6);
    TestCoreParticipant &p = make(in, 3);
    ASSERT_NE(p.participant, nullptr);

    // The caller's buffers, as the library sets them up.
    DDS_Octet userDataOut[16];
    PRESProperty propsOut[4];
    char strings[64];
    char name[PRES_ENTITY_NAME_MAX_LENGTH];
    char role[PRES_ENTITY_NAME_MAX_LENGTH];
    char partitionOut[32];
    // Each read needs a newly prepared property, because a read changes the one it is given. After
    // the first read role_name is null, so using that property again would offer no buffer for the
    // role that the second read expects. All the properties made here share the same buffers, so a
    // later read overwrites the text an earlier one points to.
    auto fresh = [&] {
        PRESParticipantProperty out = PRES_PARTICIPANT_PROPERTY_DEFAULT;
        out.userData = {16, 0, userDataOut};
        // The elements go to propsOut and their text to strings. The two pairs set above need 4 +
        // 2 + 2 + 1 = 9 bytes with terminators, well within 64.
        out.properties = {4, 0, propsOut, strings, sizeof strings};
        out.entityName = {name, role};
        PRESParticipantProperty_setPartitionBuffer(&out, partitionOut, sizeof partitionOut);
        return out;
    };
    PRESParticipantProperty out = fresh();
    ASSERT_TRUE(PRESParticipant_getProperty(p.participant, &out, worker_));
    EXPECT_EQ(out.domainId, 7);
    ASSERT_EQ(out.userData.length, 3);
    EXPECT_EQ(0, std::memcmp(out.userData.buffer, userData, 3));
    ASSERT_EQ(out.properties.length, 2);
    EXPECT_STREQ(out.properties.elements[0].name, "a.b");
    EXPECT_STREQ(out.properties.elements[0].value, "1");
    EXPECT_EQ(out.properties.elements[0].propagate, 1);
    EXPECT_STREQ(out.properties.elements[1].name, "c");
    EXPECT_STREQ(out.entityName.name, "one");
    EXPECT_EQ(out.entityName.role_name, nullptr);
    EXPECT_STREQ(out.partition, "p1,p*");
    EXPECT_STREQ(out.domainTag, "tag");
    EXPECT_EQ(out.participantLivelinessLeaseDuration.sec, 3);
    EXPECT_EQ(out.participantLivelinessLeaseDuration.frac, 5u);
    EXPECT_EQ(out.matchingPairTable.hashBuckets, 32);
    EXPECT_EQ(out.matchingPairTable.incremental, 8);
    EXPECT_EQ(out.remoteParticipantRecordTable.initial, -1);
    EXPECT_EQ(out.receiveFlags, 0x5u);
    EXPECT_EQ(out.typeSupportPluginData, &in);
    EXPECT_EQ(out.asynchronousPublisherThreadDestructionTimeout, 60);
    EXPECT_EQ(out.directedWriteSerializationKind, 2);
    EXPECT_STREQ(out.eventThreadNameSuffix, "00a1b");

    // Too small a buffer fails the read.
    PRESParticipantProperty small = fresh();
    // Three bytes are set, so this is one short. The read has to fail and not return a cut-off
    // value.
    small.userData.maximum = 2;
    {
        LogCapture log;
        EXPECT_FALSE(PRESParticipant_getProperty(p.participant, &small, worker_));
    }

    // Starts from what was set at creation, so the values not touched below are passed in
    // unchanged.
    PRESParticipantProperty change = in;
    DDS_Octet other[] = {9};
    change.userData = {1, 1, other};
    change.entityName = {const_cast<char *>("two"), const_cast<char *>("role")};
    // An empty list replaces the two earlier properties; it does not mean that they are kept.
    change.properties = {0, 0, nullptr, nullptr, 0};
    change.domainId = 99;  // fixed at creation: ignored
    change.autoenableCreatedEntities = 0;
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESParticipant_setProperty(p.participant, &change, &reason, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_OK);
    out = fresh();
    ASSERT_TRUE(PRESParticipant_getProperty(p.participant, &out, worker_));
    EXPECT_EQ(out.domainId, 7);
    ASSERT_EQ(out.userData.length, 1);
    EXPECT_EQ(out.userData.buffer[0], 9);
    EXPECT_EQ(out.properties.length, 0);
    EXPECT_STREQ(out.entityName.name, "two");
    EXPECT_STREQ(out.entityName.role_name, "role");
    EXPECT_EQ(out.autoenableCreatedEntities, 0);
}

TEST_F(PresParticipantTest, DeleteRefusesWhileChildrenRemainAndChangesNothing) {
    // Has to stay 0 through every refusal and reach exactly 1 at the end: a refused delete that
    // had already run the finalizer would show up here.
    int finalized = 0;
    PRESParticipantFinalizerTable finalizers{};
    finalizers.participant = {[](void *c, void *, REDAWorker *) { ++*static_cast<int *>(c); }, &finalized};
    TestCoreParticipant &p = make(baseProperty(0), 4, &finalizers);
    ASSERT_NE(p.participant, nullptr);

    PRESPsServiceListener listener{};
    // The listener's own address serves as a recognisable value to read back.
    listener.listenerData = &listener;
    PRESPsServiceFinalizerTable serviceFinalizers{};
    PRESPsServiceProperty serviceProperty = PRES_PS_SERVICE_PROPERTY_DEFAULT;
    serviceProperty.participant = p.participant;
    serviceProperty.listener = &listener;
    serviceProperty.listenerMask = 0x44;
    serviceProperty.finalizers = &serviceFinalizers;
    serviceProperty.writerPropertyStringMaxLength = 1070;
    // Creating the service counts it as a child of the participant, with no addChild call by the
    // test. That count alone is enough to block the participant's deletion further down.
    PRESPsService *service = PRESPsService_new(&serviceProperty, worker_);
    ASSERT_NE(service, nullptr);
    PRESPsServiceProperty serviceBack{};
    ASSERT_TRUE(PRESPsService_getProperty(service, &serviceBack));
    EXPECT_EQ(serviceBack.writerPropertyStringMaxLength, 1070);
    PRESPsServiceListener listenerBack{};
    // Starts at 0 so that 0x44 can only have come from the call.
    std::uint32_t maskBack = 0;
    PRESPsService_getListener(service, &listenerBack, &maskBack);
    EXPECT_EQ(listenerBack.listenerData, &listener);
    EXPECT_EQ(maskBack, 0x44u);
    // Raises the topic count without creating a topic. The count is not undone by itself, so
    // removeChild must be called with the same kind before the participant can go.
    PRESParticipant_addChild(p.participant, PRES_PARTICIPANT_CHILD_TOPIC);
    EXPECT_TRUE(PRESParticipant_hasTopic(p.participant));

    LogCapture log;
    std::uint32_t reason = 0;
    EXPECT_FALSE(PRESParticipant_delete(p.participant, &reason, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(finalized, 0);
    PRESParticipant_removeChild(p.participant, PRES_PARTICIPANT_CHILD_TOPIC);
    EXPECT_FALSE(PRESParticipant_delete(p.participant, &reason, worker_));  // the service still counts

    // The service refuses while it has groups, then goes.
    ASSERT_TRUE(PRESPsService_addGroupI(service, true));
    // The check only reports: after it, and after the refused delete, the service can still give
    // up its group and shut down in the normal way.
    EXPECT_FALSE(PRESPsService_checkShutdownPrecondition(service, worker_));
    EXPECT_FALSE(PRESPsService_delete(service, &reason, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);
    PRESPsService_removeGroupI(service, true);
    // Shutdown comes between the last group's removal and the delete. From then on the service
    // takes no new group, as the next call shows, so none can arrive before it is deleted.
    ASSERT_TRUE(PRESPsService_shutdown(service, &reason, worker_));
    EXPECT_FALSE(PRESPsService_addGroupI(service, false));
    ASSERT_TRUE(PRESPsService_delete(service, &reason, worker_));
    // Deleting the service takes it off the participant's count. Without that, the destroy below
    // would be refused.
    EXPECT_EQ(PRESParticipant_getChildCount(p.participant, PRES_PARTICIPANT_CHILD_SERVICE), 0);

    // The participant was left whole by the refusals.
    EXPECT_NE(PRESParticipant_getUserObject(p.participant), nullptr);
    destroy(p);
    EXPECT_EQ(finalized, 1);
}

TEST_F(PresParticipantTest, WriterHistoryPluginsBelongToTheServiceThatRegisteredThem) {
    TestCoreParticipant &p = make(baseProperty(0), 6);
    ASSERT_NE(p.participant, nullptr);
    PRESPsServiceProperty serviceProperty = PRES_PS_SERVICE_PROPERTY_DEFAULT;
    serviceProperty.participant = p.participant;
    PRESPsService *first = PRESPsService_new(&serviceProperty, worker_);
    PRESPsService *second = PRESPsService_new(&serviceProperty, worker_);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    int pluginA = 0;
    int pluginB = 0;
    std::uint32_t reason = 0;
    ASSERT_TRUE(PRESPsService_registerWriterHistoryPlugin(first, &reason, "history", &pluginA, worker_));
    // One name, two services: neither sees nor blocks the other's.
    EXPECT_EQ(PRESPsService_getWriterHistoryPlugin(second, "history", worker_), nullptr);
    ASSERT_TRUE(PRESPsService_registerWriterHistoryPlugin(second, &reason, "history", &pluginB, worker_));
    EXPECT_EQ(PRESPsService_getWriterHistoryPlugin(first, "history", worker_), &pluginA);
    EXPECT_EQ(PRESPsService_getWriterHistoryPlugin(second, "history", worker_), &pluginB);
    // Within one service a name can be taken once. A second registration is refused and does not
    // replace the first, even with a different plug-in.
    EXPECT_FALSE(PRESPsService_registerWriterHistoryPlugin(first, &reason, "history", &pluginB, worker_));
    EXPECT_EQ(reason, PRES_RETCODE_PRECONDITION_NOT_MET);

    // The plug-ins go with their service; a service made afterwards (maybe
    // at the same address) starts with none.
    ASSERT_TRUE(PRESPsService_delete(first, nullptr, worker_));
    // If the first service's entries had been left behind under its address, this service could
    // inherit them when the allocator hands out that address again.
    PRESPsService *third = PRESPsService_new(&serviceProperty, worker_);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(PRESPsService_getWriterHistoryPlugin(third, "history", worker_), nullptr);
    // Deleting the first service removed entries by owner and not by name, so the second one's
    // entry with the same name is still there.
    EXPECT_EQ(PRESPsService_getWriterHistoryPlugin(second, "history", worker_), &pluginB);
    // Both remaining services go before the fixture takes down the participant, which refuses
    // deletion while it has services.
    ASSERT_TRUE(PRESPsService_delete(third, nullptr, worker_));
    ASSERT_TRUE(PRESPsService_delete(second, nullptr, worker_));
}

TEST_F(PresParticipantTest, IgnoredGuidsAreRecordedAndIgnoringTellsDiscovery) {
    TestCoreParticipant &p = make(baseProperty(0), 5);
    ASSERT_NE(p.participant, nullptr);
    // Records what the hook was told: the GUID shows that the right participant was named, the
    // count that it was named once.
    struct Told {
        MIGRtpsGuid guid{};
        int calls = 0;
    } told;
    PRESParticipantDiscoveryHook hook{};
    hook.data = &told;
    hook.onRemoteParticipantIgnored = [](void *data, PRESParticipant *, const MIGRtpsGuid *guid, REDAWorker *) {
        auto *t = static_cast<Told *>(data);
        t->guid = *guid;
        ++t->calls;
    };
    ASSERT_TRUE(PRESParticipant_setDiscoveryHook(p.participant, &hook));
    // Refused even though it is the same hook. The slot has to be emptied with a null hook before
    // another can be set.
    EXPECT_FALSE(PRESParticipant_setDiscoveryHook(p.participant, &hook));  // one hook

    const MIGRtpsGuid remote = guidOf(77);
    // Asked before ignoring as well, so that the later answer is known to come from the call in
    // between.
    EXPECT_FALSE(PRESParticipant_isRemoteParticipantIgnored(p.participant, &remote));
    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(p.participant, &remote, worker_));
    EXPECT_TRUE(PRESParticipant_isRemoteParticipantIgnored(p.participant, &remote));
    EXPECT_EQ(told.calls, 1);
    EXPECT_EQ(told.guid.instanceId, 77u);
    // Every endpoint of an ignored participant is ignored too.
    MIGRtpsGuid endpoint = remote;
    // Changing only objectId gives an endpoint of participant 77. It was never ignored by itself,
    // so the answer has to come from the participant's entry.
    endpoint.objectId = 0x00000102;
    EXPECT_TRUE(PRESParticipant_isRemoteEndpointIgnored(p.participant, &endpoint));
    // Participant 78 is not ignored, so this endpoint is reported as ignored only once it has an
    // entry of its own.
    MIGRtpsGuid lone = guidOf(78);
    lone.objectId = 0x00000103;
    EXPECT_FALSE(PRESParticipant_isRemoteEndpointIgnored(p.participant, &lone));
    ASSERT_TRUE(PRESParticipant_ignoreRemoteEndpoint(p.participant, &lone, worker_));
    EXPECT_TRUE(PRESParticipant_isRemoteEndpointIgnored(p.participant, &lone));
    DDS_InstanceHandle_t topic{};
    // One non-zero byte sets this handle apart from an all-zero one.
    topic.key_hash.value[3] = 5;
    EXPECT_FALSE(PRESParticipant_isTopicIgnored(p.participant, &topic));
    ASSERT_TRUE(PRESParticipant_ignoreTopicByHandle(p.participant, 0, &topic, worker_));
    EXPECT_TRUE(PRESParticipant_isTopicIgnored(p.participant, &topic));

    EXPECT_FALSE(PRESParticipant_isAuthenticationEnabled(p.participant));
    // With authentication off the request is refused, not accepted as a call with no effect.
    EXPECT_FALSE(PRESParticipant_triggerKeyRegeneration(p.participant, worker_));
    // The hook's data is a local of this test, while the participant lives until the fixture is
    // torn down. Detaching it here keeps a late call from writing to a dead object.
    EXPECT_TRUE(PRESParticipant_setDiscoveryHook(p.participant, nullptr));
}

TEST_F(PresParticipantTest, EntryPortsAreReservedOncePerProcessAndReleasedThroughTheFacade) {
    // Two participants in one process, so that they compete for the same port.
    TestCoreParticipant &a = make(baseProperty(0), 6);
    TestCoreParticipant &b = make(baseProperty(0), 7);
    ASSERT_NE(a.participant, nullptr);
    ASSERT_NE(b.participant, nullptr);
    PRESParticipantFacade *fa = PRESParticipant_getFacade(a.participant);
    PRESParticipantFacade *fb = PRESParticipant_getFacade(b.participant);
    PRESEntryPortRequest request{};
    request.locator.kind = 1;
    request.locator.port = 47411;
    PRESEntryPort pa{};
    PRESEntryPort pb{};
    // The operations are function pointers in the facade, which has to be passed again as the
    // first argument.
    ASSERT_TRUE(fa->reserveEntryPort(fa, &pa, &request, worker_));
    EXPECT_EQ(pa.port, 47411);
    EXPECT_NE(pa.handle, nullptr);
    // The port is held by the other participant. After the refusal pb has a null handle and port
    // -1, the same state that a release leaves behind, so one test for a null handle covers both
    // cases.
    EXPECT_FALSE(fb->reserveEntryPort(fb, &pb, &request, worker_));
    EXPECT_EQ(pb.handle, nullptr);
    EXPECT_EQ(pb.port, -1);
    EXPECT_EQ(PRESParticipant_getEntryPortCount(a.participant), 1);
    fa->releaseEntryPort(fa, &pa, worker_);
    EXPECT_EQ(pa.handle, nullptr);
    EXPECT_EQ(pa.port, -1);
    EXPECT_EQ(PRESParticipant_getEntryPortCount(a.participant), 0);
    // Starts at 1 so that the 0 expected below has to be written by the call.
    DDS_Long active = 1;
    ASSERT_TRUE(fa->checkActiveEntryPorts(fa, &active, 0, worker_));
    EXPECT_EQ(active, 0);
    // The port that was refused above can be taken now, which shows that the release freed it for
    // the process and did not just lower the first participant's count.
    ASSERT_TRUE(fb->reserveEntryPort(fb, &pb, &request, worker_));
    // Given back explicitly: the reservation holds for the whole process and would block anyone
    // else who asks for this port.
    fb->releaseEntryPort(fb, &pb, worker_);
}

TEST_F(PresParticipantTest, EnableTakesLocatorsAndAnnouncesAtPostEnable) {
    PRESParticipantProperty property = baseProperty(0);
    property.autoenableCreatedEntities = 0;
    TestCoreParticipant &p = make(property, 8);
    ASSERT_NE(p.participant, nullptr);
    int enabledCalls = 0;
    PRESParticipantDiscoveryHook hook{};
    hook.data = &enabledCalls;
    hook.onEnabled = [](void *data, PRESParticipant *, REDAWorker *) { ++*static_cast<int *>(data); };
    ASSERT_TRUE(PRESParticipant_setDiscoveryHook(p.participant, &hook));
    // Neither announcing nor asserting liveliness works before enable, and both report it by
    // returning false.
    EXPECT_FALSE(PRESParticipant_postEnable(p.participant, worker_));
    EXPECT_FALSE(PRESParticipant_assertLiveliness(p.participant, worker_));

    PRESLocatorQosPolicy unicast{};
    unicast.count = 1;
    unicast.locators[0].kind = 1;
    unicast.locators[0].port = 7411;
    // Transport kind, then the largest message size. There are two entries so that the short read
    // at the end has something to leave out.
    const PRESTransportInfo info[] = {{1, 65507}, {2, 65536}};
    // Starts at -1 so that a 0 afterwards is known to be an answer.
    DDS_Long contained = -1;
    // The same locators are passed for the first two lists and null for the third. Null counts as
    // an empty list: multicast comes back with a count of 0.
    ASSERT_TRUE(PRESParticipant_enable(p.participant, &contained, &unicast, &unicast, nullptr, 2, info, worker_));
    EXPECT_EQ(contained, 0);
    EXPECT_TRUE(PRESParticipant_isEnabled(p.participant));
    // Enabling alone must not call the hook; the announcement waits for postEnable.
    EXPECT_EQ(enabledCalls, 0);
    ASSERT_TRUE(PRESParticipant_postEnable(p.participant, worker_));
    EXPECT_EQ(enabledCalls, 1);
    PRESLocatorQosPolicy back{};
    PRESLocatorQosPolicy multicast{};
    // A null output skips that list.
    PRESParticipant_getLocators(p.participant, &back, nullptr, &multicast);
    EXPECT_EQ(back.count, 1);
    EXPECT_EQ(back.locators[0].port, 7411u);
    EXPECT_EQ(multicast.count, 0);
    // Room for one entry although two were set. The count returned is the number held, 2, not the
    // number copied, so a caller that finds it above the capacity it passed knows that entries are
    // missing.
    PRESTransportInfo infoBack[1];
    DDS_Long count = 0;
    PRESParticipant_getTransportInfo(p.participant, infoBack, 1, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(infoBack[0].messageSizeMax, 65507);
    // enabledCalls ends with this test and the participant does not, so the hook is detached
    // first.
    PRESParticipant_setDiscoveryHook(p.participant, nullptr);
}

TEST_F(PresParticipantTest, LivelinessIsAssertedManuallyAndOnTheEventThread) {
    PRESParticipantProperty property = baseProperty(0);
    // A third of 30 ms gives an automatic assertion about every 10 ms, so the two awaited below
    // take around 20 ms.
    property.participantLivelinessLeaseDuration = testMillis(30);
    TestCoreParticipant &p = make(property, 9);
    ASSERT_NE(p.participant, nullptr);
    TestSignal asserted;
    PRESParticipantDiscoveryHook hook{};
    hook.data = &asserted;
    // Wakes the waiting test, which then looks at the counter itself. The signal carries no count
    // and does not say which writer asserted.
    hook.onLivelinessAsserted = [](void *data, PRESParticipant *, REDAWorker *) {
        static_cast<TestSignal *>(data)->raise();
    };
    ASSERT_TRUE(PRESParticipant_setDiscoveryHook(p.participant, &hook));
    PRESInterParticipantProperty channelProperty = PRES_INTER_PARTICIPANT_PROPERTY_DEFAULT;
    channelProperty.optimizeAutomaticLiveliness = 0;
    PRESInterParticipant *channel = PRESInterParticipant_new(p.participant, PRESParticipant_getFacade(p.participant),
                                                             p.tableEA, p.tableEA, &channelProperty, worker_);
    ASSERT_NE(channel, nullptr);
    // Refused because the channel is not enabled yet. The refusal must not be counted either: the
    // manual count is exactly 1 after the first assertion that succeeds.
    EXPECT_FALSE(PRESInterParticipant_assertLiveliness(channel, PRES_INTER_PARTICIPANT_WRITER_MANUAL, worker_));
    ASSERT_TRUE(PRESParticipant_enable(p.participant, nullptr, nullptr, nullptr, nullptr, 0, nullptr, worker_));
    ASSERT_TRUE(PRESInterParticipant_enable(channel, worker_));

    // Asserting on the participant reaches the channel's manual writer, although the channel is
    // not named in the call.
    ASSERT_TRUE(PRESParticipant_assertLiveliness(p.participant, worker_));
    EXPECT_EQ(PRESInterParticipant_getAssertionCount(channel, PRES_INTER_PARTICIPANT_WRITER_MANUAL), 1);
    // The automatic writer asserts every third of the lease.
    ASSERT_TRUE(asserted.waitUntil(
        [&] { return PRESInterParticipant_getAssertionCount(channel, PRES_INTER_PARTICIPANT_WRITER_AUTOMATIC) >= 2; }));

    // Only the manual writer stops. The participant's own assertion depends on it and fails from
    // here on.
    ASSERT_TRUE(PRESInterParticipant_shutdownWriter(channel, PRES_INTER_PARTICIPANT_WRITER_MANUAL, worker_));
    EXPECT_FALSE(PRESParticipant_assertLiveliness(p.participant, worker_));
    // 5 names no writer and is refused.
    EXPECT_FALSE(PRESInterParticipant_shutdownWriter(channel, 5, worker_));
    // Stopping the whole channel still succeeds with one of its writers already shut down.
    ASSERT_TRUE(PRESInterParticipant_shutdown(channel, worker_));
    // Read after the shutdown, when the count should stand still. Taken any earlier, a last
    // periodic assertion could raise it and break the comparison made after the participant is
    // gone.
    const std::int64_t automatic =
        PRESInterParticipant_getAssertionCount(channel, PRES_INTER_PARTICIPANT_WRITER_AUTOMATIC);
    // Shutdown is final: the channel cannot be enabled again.
    EXPECT_FALSE(PRESInterParticipant_enable(channel, worker_));
    // The hook points at the local signal, so it is removed before that goes out of scope.
    PRESParticipant_setDiscoveryHook(p.participant, nullptr);
    // The channel outlives the participant once shut down.
    destroy(p);
    EXPECT_EQ(PRESInterParticipant_getAssertionCount(channel, PRES_INTER_PARTICIPANT_WRITER_AUTOMATIC), automatic);
    // Deletion succeeds with the participant already destroyed.
    EXPECT_TRUE(PRESInterParticipant_delete(channel, worker_));
}

TEST_F(PresParticipantTest, LocatorPingIsIdleWithAnInfiniteLeaseAndPingsWithAFiniteOne) {
    PRESLocatorPingChannelProperty pingProperty{};
    // Periods of 2 ms let the wait for two pings end quickly.
    pingProperty.assertPeriod = testMillis(2);
    pingProperty.changeDetectionPeriod = testMillis(2);

    TestCoreParticipant &idle = make(baseProperty(0), 10);
    ASSERT_NE(idle.participant, nullptr);
    PRESLocatorPingChannel *off =
        PRESLocatorPingChannel_new(idle.participant, nullptr, nullptr, nullptr, &pingProperty, worker_);
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(PRESLocatorPingChannel_isActive(off));
    // Enabling an inactive channel succeeds but schedules nothing, which the empty event queue
    // below confirms.
    EXPECT_TRUE(PRESLocatorPingChannel_enable(off, worker_));
    EXPECT_EQ(OVXEvent_getPendingCount(OVXEventActiveDatabase_getEvent(idle.database)), 0);

    PRESParticipantProperty property = baseProperty(0);
    property.locatorReachabilityLeaseDuration = testMillis(100);
    TestCoreParticipant &live = make(property, 11);
    ASSERT_NE(live.participant, nullptr);
    PRESLocatorPingChannel *on =
        PRESLocatorPingChannel_new(live.participant, nullptr, nullptr, nullptr, &pingProperty, worker_);
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(PRESLocatorPingChannel_isActive(on));
    // 100 ms is less than a second, so the whole value lies in frac.
    EXPECT_EQ(PRESLocatorPingChannel_getLeaseDuration(on).frac, testMillis(100).frac);
    ASSERT_TRUE(PRESLocatorPingChannel_enable(on, worker_));
    // Nothing in this test raises the signal, so the wait relies on waitUntil checking its
    // condition again by itself.
    TestSignal pinged;
    EXPECT_TRUE(pinged.waitUntil([&] { return PRESLocatorPingChannel_getPingCount(on) >= 2; }));
    // The running channel is stopped before it is deleted; the idle one is deleted directly. Both
    // go while their participants still exist.
    ASSERT_TRUE(PRESLocatorPingChannel_shutdown(on, worker_));
    EXPECT_TRUE(PRESLocatorPingChannel_delete(on, worker_));
    EXPECT_TRUE(PRESLocatorPingChannel_delete(off, worker_));
}

TEST_F(PresParticipantTest, CreationFailsCleanlyWhenTheHeapRefuses) {
    // Taken before anything is created, so the final comparison covers the plain create and
    // destroy as well as the rounds with refused allocations.
    const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
    LogCapture log;
    const PRESParticipantProperty property = baseProperty(0);
    TestCoreParticipant &p = make(property, 12);
    ASSERT_NE(p.participant, nullptr);
    destroy(p);
    // Each allocation of the participant's creation in turn.
    for (long n = 1; n <= 3; ++n) {
        TestCoreParticipant &q = make(property, 13);
        ASSERT_NE(q.database, nullptr);
        // Number 14, because q was already made with 13.
        const MIGRtpsGuid guid = guidOf(14);
        // Armed only once q is complete, so that n counts the allocations made by
        // PRESParticipant_new and not those of its surroundings.
        OVXOsapiHeap_failAfter(n);
        PRESParticipant *made =
            PRESParticipant_new(&guid, nullptr, workers_, q.database, nullptr, nullptr, q.tableEA, nullptr, nullptr,
                                nullptr, nullptr, &property, nullptr, 0, nullptr, nullptr, nullptr, nullptr, worker_);
        // Read before the injection is switched off, so the answer does not depend on whether that
        // call clears the counter.
        const bool failed = OVXOsapiHeap_getInjectedFailureCount() > 0;
        // Switched off before destroy, so that cleaning up does not run into refused allocations.
        OVXOsapiHeap_failAfter(0);
        // If creation needs fewer than n allocations, none is refused and success is the right
        // outcome. Null is demanded only when a refusal really took place.
        if (failed) {
            EXPECT_EQ(made, nullptr);
        } else {
            q.participant = made;
        }
        destroy(q);
    }
    // A block left behind by a half-finished creation in any round would push this count above the
    // starting one.
    EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
}

}  // namespace
