/*
 * Checks the parameters that travel with a written sample, and the cookie, an octet sequence
 * carried inside them. The cookie tests settle who owns the octets: copies are deep, while lent
 * buffers stay with the lender. The parameter tests then cover defaults, equality, copying and
 * validation, followed by the conversions to the core's record and from a received sample's info.
 * The core record borrows from its source, so the parameters must outlive it. Allocation failures
 * are forced through the heap's failure hook, which each test switches off again before going on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/osapi/Heap.h"
#include "src/infrastructure/value/WriteParams.h"
#include "support/LogCapture.h"

namespace {

// Marks only the two ends of the GUID, so a copy that is cut short or shifted shows up in a
// comparison.
DDS_GUID_t guidOf(DDS_Octet first, DDS_Octet last) {
    DDS_GUID_t guid = {};
    guid.value[0] = first;
    guid.value[15] = last;
    return guid;
}

// The octets are copied into the cookie, so the temporary list may vanish afterwards. A failed
// assertion here leaves only this helper, and the calling test carries on.
void fillCookie(DDS_Cookie_t *cookie, std::initializer_list<DDS_Octet> octets) {
    ASSERT_TRUE(DDS_OctetSeq_from_array(&cookie->value, std::data(octets), static_cast<DDS_Long>(octets.size())));
}

TEST(Cookie, PointerRoundTripAndShortCookies) {
    DDS_Cookie_t cookie = {};
    int target = 0;
    // The cookie stores the bytes of the address itself, not the integer it points to, so its
    // length is the size of a pointer.
    ASSERT_TRUE(DDS_Cookie_from_pointer(&cookie, &target));
    EXPECT_EQ(DDS_OctetSeq_get_length(&cookie.value), static_cast<DDS_Long>(sizeof(void *)));
    EXPECT_EQ(DDS_Cookie_to_pointer(&cookie), &target);

    // Fewer octets than a pointer: nothing past the buffer is read.
    LogCapture log;
    // With three octets left the address is incomplete, and the result is null rather than a
    // partly filled pointer.
    ASSERT_TRUE(DDS_OctetSeq_set_length(&cookie.value, 3));
    EXPECT_EQ(DDS_Cookie_to_pointer(&cookie), nullptr);
    ASSERT_TRUE(DDS_OctetSeq_set_length(&cookie.value, 0));
    EXPECT_EQ(DDS_Cookie_to_pointer(&cookie), nullptr);
    EXPECT_TRUE(log.contains("index out of bounds"));
    EXPECT_EQ(DDS_Cookie_to_pointer(nullptr), nullptr);
    // There is no cookie to write to, so the call returns false and logs the parameter by name.
    EXPECT_FALSE(DDS_Cookie_from_pointer(nullptr, &target));
    EXPECT_TRUE(log.contains("Bad parameter: self"));

    // A cookie lending a buffer cannot be resized to hold a pointer.
    DDS_Cookie_t_finalize(&cookie);
    // Two octets are fewer than any pointer needs on common platforms, and a lent buffer cannot be
    // replaced by a larger one.
    DDS_Octet lent[2] = {1, 2};
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&cookie.value, lent, 2, 2));
    // Clearing the log ties the next message check to the failed resize alone.
    log.clear();
    EXPECT_FALSE(DDS_Cookie_from_pointer(&cookie, &target));
    EXPECT_TRUE(log.contains("Maximum length of the cookie"));
    ASSERT_TRUE(DDS_OctetSeq_unloan(&cookie.value));
}

TEST(Cookie, EqualityCopyAndFinalize) {
    DDS_Cookie_t a = {};
    DDS_Cookie_t b = {};
    // The first cookie is a prefix of the second, so a comparison over the shorter length would
    // wrongly call them equal.
    fillCookie(&a, {1, 2});
    fillCookie(&b, {1, 2, 3});
    EXPECT_FALSE(DDS_Cookie_equals(&a, &b));
    // One cookie is only zeroed and the other goes through the initializer. Their equality shows
    // that a zeroed cookie is already a valid empty one.
    DDS_Cookie_t emptyA = {};
    DDS_Cookie_t emptyB;
    DDS_Cookie_t_initialize(&emptyB);
    EXPECT_TRUE(DDS_Cookie_equals(&emptyA, &emptyB));
    EXPECT_FALSE(DDS_Cookie_equals(nullptr, &emptyA));
    EXPECT_TRUE(DDS_Cookie_equals(nullptr, nullptr));

    // The copy owns its own octets.
    ASSERT_EQ(DDS_Cookie_t_copy(&a, &b), &a);
    EXPECT_TRUE(DDS_Cookie_equals(&a, &b));
    EXPECT_NE(DDS_OctetSeq_get_contiguous_buffer(&a.value), DDS_OctetSeq_get_contiguous_buffer(&b.value));
    // Releasing the source first proves the copy is deep: the third octet must still read 3
    // afterwards.
    DDS_Cookie_t_finalize(&b);
    EXPECT_EQ(DDS_OctetSeq_get(&a.value, 2), 3);

    LogCapture log;
    EXPECT_EQ(DDS_Cookie_t_copy(nullptr, &a), nullptr);
    EXPECT_EQ(DDS_Cookie_t_copy(&a, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter: src"));
    // Makes the next allocation fail. The target was finalized above and has no buffer left, so
    // copying three octets into it has to allocate and reaches the failure.
    OVXOsapiHeap_failAfter(1);
    EXPECT_EQ(DDS_Cookie_t_copy(&b, &a), nullptr);
    OVXOsapiHeap_failAfter(0);
    EXPECT_TRUE(log.contains("Failed to copy value"));
    DDS_Cookie_t_finalize(&a);
    // This cookie was finalized earlier and then hit by a failed copy; finalizing it once more
    // must still work.
    DDS_Cookie_t_finalize(&b);

    // A lent buffer is the lender's: finalize leaves buffer and loan alone.
    DDS_Octet lent[4] = {9, 8, 7, 6};
    DDS_Cookie_t loaned = {};
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&loaned.value, lent, 4, 4));
    log.clear();
    DDS_Cookie_t_finalize(&loaned);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(DDS_OctetSeq_get_contiguous_buffer(&loaned.value), lent);
    EXPECT_FALSE(DDS_OctetSeq_has_ownership(&loaned.value));
    // Returning the loan succeeds after finalize, which confirms that finalize did not end it.
    EXPECT_TRUE(DDS_OctetSeq_unloan(&loaned.value));
}

TEST(Cookie, SequenceDeepCopiesItsCookies) {
    DDS_CookieSeq source = {};
    ASSERT_TRUE(DDS_CookieSeq_set_length(&source, 3));
    for (DDS_Long i = 0; i < 3; ++i) {
        // The first octet carries the index, so mixed-up or shared elements can be told apart
        // later.
        fillCookie(DDS_CookieSeq_get_reference(&source, i), {static_cast<DDS_Octet>(i), 42});
    }
    DDS_CookieSeq copy = {};
    ASSERT_EQ(DDS_CookieSeq_copy(&copy, &source), &copy);
    // Growing re-creates every cookie in a new buffer.
    ASSERT_TRUE(DDS_CookieSeq_set_maximum(&copy, 10));
    // The source goes away before the copy is read, so cookies that still shared its octets would
    // not pass.
    ASSERT_TRUE(DDS_CookieSeq_finalize(&source));
    ASSERT_EQ(DDS_CookieSeq_get_length(&copy), 3);
    for (DDS_Long i = 0; i < 3; ++i) {
        const DDS_Cookie_t *cookie = DDS_CookieSeq_get_reference(&copy, i);
        ASSERT_EQ(DDS_OctetSeq_get_length(&cookie->value), 2);
        EXPECT_EQ(DDS_OctetSeq_get(&cookie->value, 0), i);
    }
    ASSERT_TRUE(DDS_CookieSeq_finalize(&copy));
}

TEST(WriteParams, InitializeCopyResetAndEquality) {
    DDS_WriteParams_t params;
    // Filling the memory with a non-zero pattern shows that the initializer sets the fields itself
    // and does not depend on zeroed storage.
    std::memset(&params, 0x7f, sizeof(params));
    DDS_WriteParams_t_initialize(&params);
    EXPECT_TRUE(DDS_WriteParams_equals(&params, &DDS_WRITEPARAMS_DEFAULT));
    // The two identities have different defaults: the sample's own is automatic, while the related
    // one is unknown.
    EXPECT_TRUE(DDS_SampleIdentity_equals(&params.identity, &DDS_AUTO_SAMPLE_IDENTITY));
    EXPECT_TRUE(DDS_SampleIdentity_equals(&params.related_sample_identity, &DDS_UNKNOWN_SAMPLE_IDENTITY));
    EXPECT_TRUE(DDS_InstanceHandle_equals(&params.handle, &DDS_HANDLE_NIL));
    EXPECT_EQ(params.source_timestamp.sec, DDS_TIME_INVALID.sec);
    EXPECT_EQ(params.source_timestamp.nanosec, DDS_TIME_INVALID.nanosec);
    EXPECT_TRUE(DDS_OctetSeq_has_ownership(&params.cookie.value));

    DDS_WriteParams_t other;
    DDS_WriteParams_t_initialize(&other);
    // Each field takes part in equality.
    using Change = void (*)(DDS_WriteParams_t &);
    // Each entry alters a single field, and in the nested ones a single member, so a field left
    // out of the comparison is named by its index. A new field needs an entry here as well as in
    // equality and copy.
    const Change changes[] = {
        [](DDS_WriteParams_t &p) { p.write_back_identity = 2; },
        [](DDS_WriteParams_t &p) { p.identity.sequence_number.low = 5; },
        [](DDS_WriteParams_t &p) { p.related_sample_identity.writer_guid.value[15] = 1; },
        [](DDS_WriteParams_t &p) { p.source_timestamp.nanosec = 1; },
        [](DDS_WriteParams_t &p) { fillCookie(&p.cookie, {1}); },
        [](DDS_WriteParams_t &p) { p.handle.kind = 1; },
        [](DDS_WriteParams_t &p) { p.priority = 4; },
        [](DDS_WriteParams_t &p) { p.core_option = 2; },
        [](DDS_WriteParams_t &p) { p.flag = 1; },
        [](DDS_WriteParams_t &p) { p.source_guid.value[3] = 1; },
        [](DDS_WriteParams_t &p) { p.related_source_guid.value[3] = 1; },
        [](DDS_WriteParams_t &p) { p.related_reader_guid.value[3] = 1; },
        [](DDS_WriteParams_t &p) { p.auxiliary_guid.value[3] = 1; },
        [](DDS_WriteParams_t &p) { p.auxiliary_pair.second = 1; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i](other);
        EXPECT_FALSE(DDS_WriteParams_equals(&params, &other)) << "change " << i;
        // The copy undoes the change, so each round starts from equal values. It also shows that
        // copying covers the altered field, including a cookie going back to empty.
        ASSERT_EQ(DDS_WriteParams_t_copy(&other, &params), &other);
        EXPECT_TRUE(DDS_WriteParams_equals(&params, &other)) << "change " << i;
    }
    EXPECT_TRUE(DDS_WriteParams_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_WriteParams_equals(&params, nullptr));

    // A failing cookie copy leaves the later fields as they were.
    LogCapture log;
    // The target's cookie has held at most one octet so far, so nine force a new allocation, the
    // one that is made to fail.
    fillCookie(&params.cookie, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    params.priority = 77;
    params.source_guid.value[0] = 9;
    OVXOsapiHeap_failAfter(1);
    EXPECT_EQ(DDS_WriteParams_t_copy(&other, &params), nullptr);
    OVXOsapiHeap_failAfter(0);
    EXPECT_TRUE(log.contains("Failed to copy cookie"));
    // The source GUID is copied before the cookie and the priority after it. A null result
    // therefore leaves a mixture of old and new fields, which must not be used as a copy.
    EXPECT_EQ(other.source_guid.value[0], 9);
    EXPECT_EQ(other.priority, 0);

    // Reset also empties the nine-octet cookie, otherwise the comparison with the defaults would
    // fail.
    DDS_WriteParams_reset(&params);
    EXPECT_TRUE(DDS_WriteParams_equals(&params, &DDS_WRITEPARAMS_DEFAULT));
    log.clear();
    DDS_WriteParams_reset(nullptr);
    // A single call with null reports the bad parameter twice, and the count pins that down.
    EXPECT_EQ(log.count("Bad parameter: self"), 2u);
    DDS_WriteParams_t_finalize(&params);
    // The target of the failed copy is still in a state that can be finalized.
    DDS_WriteParams_t_finalize(&other);
}

TEST(WriteParams, Consistency) {
    const DDS_GUID_t known = guidOf(1, 2);
    struct Case {
        const char *what;
        // A plain function pointer accepts only lambdas without captures, so the known GUID is
        // handed over as an argument.
        void (*change)(DDS_WriteParams_t &, const DDS_GUID_t &);
        DDS_Boolean isXcdr2;
        // The cases use 0 for a writer without protection and 2 for a secure one.
        DDS_Long protection;
        const char *message;  // NULL: consistent
    };
    // Handle kinds combine encoding and protection: 1 is plain xcdr, 2 secure xcdr, 3 plain xcdr2
    // and 4 secure xcdr2. The default handle passes for either writer. When both properties are
    // wrong, as with kind 3 on a secure xcdr writer, the encoding is reported. The flag limit is
    // tested at its edge: 65535 passes and 65536 does not.
    const Case cases[] = {
        {"defaults, xcdr", [](DDS_WriteParams_t &, const DDS_GUID_t &) {}, 0, 0, nullptr},
        {"defaults, xcdr2 secure", [](DDS_WriteParams_t &, const DDS_GUID_t &) {}, 1, 2, nullptr},
        {"flag 0xffff", [](DDS_WriteParams_t &p, const DDS_GUID_t &) { p.flag = 0xffff; }, 0, 0, nullptr},
        {"flag 0x10000", [](DDS_WriteParams_t &p, const DDS_GUID_t &) { p.flag = 0x10000; }, 0, 0,
         "Bad parameter: flag (only bits 0-15 are valid)"},
        {"zero GUID, known sn",
         [](DDS_WriteParams_t &p, const DDS_GUID_t &) {
             // A related identity must be known in both parts or in neither. A sequence number
             // without a GUID is refused, while the default with both unknown passes.
             p.related_sample_identity.sequence_number = {0, 1};
         },
         0, 0, "Bad parameter: related_sample_identity"},
        {"GUID and sn",
         [](DDS_WriteParams_t &p, const DDS_GUID_t &g) {
             // A high half of -1 alone does not make the number unknown; only the full pair {-1,
             // 0xffffffff} does, as the next case shows.
             p.related_sample_identity = {g, {-1, 5}};
         },
         0, 0, nullptr},
        {"GUID, unknown sn",
         [](DDS_WriteParams_t &p, const DDS_GUID_t &g) {
             p.related_sample_identity = {g, {-1, 0xffffffffu}};
         },
         0, 0, "Bad parameter: related_sample_identity"},
        {"xcdr2 handle, xcdr writer", [](DDS_WriteParams_t &p, const DDS_GUID_t &) { p.handle.kind = 3; }, 0, 0,
         "Expected 'xcdr' instance handle"},
        {"xcdr handle, xcdr2 writer", [](DDS_WriteParams_t &p, const DDS_GUID_t &) { p.handle.kind = 1; }, 1, 0,
         "Expected 'xcdr2' instance handle"},
        {"secure handle, plain writer", [](DDS_WriteParams_t &p, const DDS_GUID_t &) { p.handle.kind = 2; }, 0, 0,
         "Expected 'Non-Secure' instance handle"},
        {"plain handle, secure writer", [](DDS_WriteParams_t &p, const DDS_GUID_t &) { p.handle.kind = 1; }, 0, 2,
         "Expected 'Secure' instance handle"},
        {"secure xcdr2 handle", [](DDS_WriteParams_t &p, const DDS_GUID_t &) { p.handle.kind = 4; }, 1, 2, nullptr},
        {"both mismatches", [](DDS_WriteParams_t &p, const DDS_GUID_t &) { p.handle.kind = 3; }, 0, 2,
         "Expected 'xcdr' instance handle"},
        {"timestamp 10^9 ns",
         [](DDS_WriteParams_t &p, const DDS_GUID_t &) {
             // One past the largest valid nanosecond count: 1000000000 would be a whole second and
             // is not carried here.
             p.source_timestamp = {5, 1000000000};
         },
         0, 0, "Bad parameter: source_timestamp"},
        {"timestamp max ns",
         [](DDS_WriteParams_t &p, const DDS_GUID_t &) {
             p.source_timestamp = {5, 999999999};
         },
         0, 0, nullptr},
        {"no timestamp",
         [](DDS_WriteParams_t &p, const DDS_GUID_t &) {
             // This pair means that no timestamp was given, so it is exempt from the nanosecond
             // limit it would otherwise break.
             p.source_timestamp = {-1, 0xffffffffu};
         },
         0, 0, nullptr},
    };
    for (const Case &c : cases) {
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        c.change(params, known);
        // Each case gets its own log, so messages from earlier cases cannot satisfy the checks.
        LogCapture log;
        EXPECT_EQ(DDS_WriteParams_is_consistent(&params, c.isXcdr2, c.protection), c.message == nullptr) << c.what;
        if (c.message != nullptr) {
            // Exactly one message is expected, so validation stops at the first problem it finds.
            EXPECT_EQ(log.count(), 1u) << c.what;
            EXPECT_TRUE(log.contains(c.message)) << c.what << ": " << log.all();
        }
    }
}

TEST(WriteParams, CoreRecord) {
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    PRESWriteParams record;
    // The pattern fills both the record and the buffer, so a field that the conversion skips keeps
    // 0x33 and fails its check.
    std::memset(&record, 0x33, sizeof(record));
    OVXNtpTime time = {};
    PRESCookieBuffer buffer;
    std::memset(&buffer, 0x33, sizeof(buffer));
    DDS_WriteParams_to_presentation_params(&params, &record, &time, &buffer);
    // An invalid source timestamp becomes a null pointer, not a converted value, so the core can
    // tell that none was given.
    EXPECT_EQ(record.timestamp, nullptr);
    // The cookie pointer is set even when the cookie is empty; a length of zero in the buffer
    // expresses that.
    EXPECT_EQ(record.cookie, &buffer);
    EXPECT_EQ(buffer.pointer, nullptr);
    EXPECT_EQ(buffer.maximum, 0);
    EXPECT_EQ(buffer.length, 0);
    // The handle is borrowed from the parameters by address and not copied.
    EXPECT_EQ(record.handle, &params.handle);
    // Unknown and automatic identities both reach the core as the sequence number {-1, 0xffffffff}
    // with a zero GUID.
    EXPECT_EQ(record.relatedIdentitySn.high, -1);
    EXPECT_EQ(record.relatedIdentitySn.low, 0xffffffffu);
    EXPECT_EQ(record.identitySn.high, -1);
    EXPECT_EQ(record.identitySn.low, 0xffffffffu);
    EXPECT_EQ(record.remoteProductVersion, -1);
    const MIGRtpsGuid zero = {};
    for (const MIGRtpsGuid *g : {&record.relatedIdentityGuid, &record.relatedReaderGuid, &record.sourceGuid,
                                 &record.relatedSourceGuid, &record.auxiliaryGuid, &record.identityGuid}) {
        EXPECT_EQ(std::memcmp(g, &zero, sizeof(zero)), 0);
    }

    params.source_timestamp = DDS_TIME_MAX;
    params.related_sample_identity = {guidOf(0xAA, 0x01), {3, 4}};
    params.source_guid = guidOf(0x10, 0x20);
    params.auxiliary_guid = guidOf(0x30, 0x40);
    params.priority = -3;
    params.core_option = 2;
    params.flag = 0xbeef;
    params.auxiliary_pair = {11, 12};
    fillCookie(&params.cookie, {5, 6, 7});
    // The same record is filled again, so everything left by the first call, such as the null
    // timestamp, has to be overwritten.
    DDS_WriteParams_to_presentation_params(&params, &record, &time, &buffer);
    // The converted time lives in the caller's variable and the record only points to it, so both
    // must stay alive together.
    ASSERT_EQ(record.timestamp, &time);
    EXPECT_EQ(time.sec, static_cast<DDS_LongLong>(0xffffffffLL));
    EXPECT_EQ(time.frac, 0xffffffffu);
    // The octets are shared with the cookie. Resizing or finalizing the cookie would leave this
    // pointer stale.
    EXPECT_EQ(buffer.pointer, DDS_OctetSeq_get_contiguous_buffer(&params.cookie.value));
    EXPECT_EQ(buffer.length, 3);
    EXPECT_EQ(buffer.maximum, DDS_OctetSeq_get_maximum(&params.cookie.value));
    EXPECT_EQ(record.relatedIdentitySn.high, 3);
    EXPECT_EQ(record.relatedIdentitySn.low, 4u);
    MIGRtpsGuid expected;
    // The expected bytes come from the library's own conversion, so this checks which GUID lands
    // in which field, not the byte layout.
    DDS_GUID_copy_to_pres_guid(&params.related_sample_identity.writer_guid, &expected);
    EXPECT_EQ(std::memcmp(&record.relatedIdentityGuid, &expected, sizeof(expected)), 0);
    DDS_GUID_copy_to_pres_guid(&params.source_guid, &expected);
    EXPECT_EQ(std::memcmp(&record.sourceGuid, &expected, sizeof(expected)), 0);
    DDS_GUID_copy_to_pres_guid(&params.auxiliary_guid, &expected);
    EXPECT_EQ(std::memcmp(&record.auxiliaryGuid, &expected, sizeof(expected)), 0);
    EXPECT_EQ(record.priority, -3);
    EXPECT_EQ(record.coreOption, 2);
    EXPECT_EQ(record.flag, 0xbeef);
    EXPECT_EQ(record.auxiliaryFirst, 11u);
    EXPECT_EQ(record.auxiliarySecond, 12u);
    // Finalizing comes last because the record and the buffer still point into the parameters.
    DDS_WriteParams_t_finalize(&params);
}

TEST(WriteParams, FromSampleInfo) {
    DDS_SampleInfo info;
    std::memset(&info, 0, sizeof(info));
    info.source_timestamp = {12, 34};
    info.instance_handle.kind = 1;
    info.instance_handle.key_hash.length = 16;
    info.instance_handle.key_hash.value[0] = 0x55;
    // Each GUID gets its own number from 1 to 6 and the sequence numbers are 7 and 8, so two
    // swapped fields cannot pass unnoticed.
    info.sample_identity = {guidOf(1, 1), {0, 7}};
    info.related_sample_identity = {guidOf(2, 2), {0, 8}};
    info.flag = 0x21;
    info.source_guid = guidOf(3, 3);
    info.related_source_guid = guidOf(4, 4);
    info.related_reader_guid = guidOf(5, 5);
    info.auxiliary_guid = guidOf(6, 6);
    info.auxiliary_first = 90;
    info.auxiliary_second = 91;

    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    // The cookie and the priority are set beforehand to show that the conversion leaves alone what
    // it does not take from the sample info.
    fillCookie(&params.cookie, {0xC0, 0x0C});
    params.priority = 5;
    DDS_WriteParams_from_sample_info(&params, &info);
    EXPECT_TRUE(DDS_SampleIdentity_equals(&params.identity, &info.sample_identity));
    EXPECT_TRUE(DDS_SampleIdentity_equals(&params.related_sample_identity, &info.related_sample_identity));
    EXPECT_EQ(params.source_timestamp.sec, 12);
    EXPECT_TRUE(DDS_InstanceHandle_equals(&params.handle, &info.instance_handle));
    EXPECT_EQ(params.flag, 0x21);
    EXPECT_TRUE(DDS_GUID_equals(&params.source_guid, &info.source_guid));
    EXPECT_TRUE(DDS_GUID_equals(&params.related_source_guid, &info.related_source_guid));
    EXPECT_TRUE(DDS_GUID_equals(&params.related_reader_guid, &info.related_reader_guid));
    EXPECT_TRUE(DDS_GUID_equals(&params.auxiliary_guid, &info.auxiliary_guid));
    // Two separate fields of the sample info are joined into one pair here.
    EXPECT_EQ(params.auxiliary_pair.first, 90u);
    EXPECT_EQ(params.auxiliary_pair.second, 91u);
    // Untouched.
    EXPECT_EQ(DDS_OctetSeq_get_length(&params.cookie.value), 2);
    EXPECT_EQ(DDS_OctetSeq_get(&params.cookie.value, 1), 0x0C);
    EXPECT_EQ(params.priority, 5);
    DDS_WriteParams_t_finalize(&params);
}

}  // namespace
