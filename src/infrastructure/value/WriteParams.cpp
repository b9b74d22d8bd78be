// Write parameters: the per-sample options of a write with parameters.
#include "src/infrastructure/value/WriteParams.h"

#include <cstring>

#include "core/osapi/Guid.h"
#include "src/infrastructure/value/ValueType.h"

namespace {

// Manages the options that accompany a single write, from default values to the record the core
// reads. Initialization zero-fills the value and copies the default constant over it, and a reset
// finalizes before doing the same. Options can also be taken over from a received sample's info,
// for instance to pass its identity and timestamps on. The consistency check and the conversion to
// the core's record are separate steps: the conversion reports no errors, so a caller that wants
// bad options refused runs the check first. The cookie is the one member with a release step, so
// it shapes the order in initialize, copy and reset.
constexpr int kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;

// Both halves have to match: high -1 with low 0 is not the unknown number.
bool isUnknownSequenceNumber(const DDS_SequenceNumber_t &sn) { return sn.high == -1 && sn.low == 0xffffffffu; }

// The address test is a shortcut for the shared constant itself. Otherwise the number and the
// writer GUID must both be unknown; an identity with just one of them unknown counts as not
// unknown, and the consistency check relies on that to find half-filled identities.
bool isUnknownIdentity(const DDS_SampleIdentity_t &identity) {
    return &identity == &DDS_UNKNOWN_SAMPLE_IDENTITY ||
           (isUnknownSequenceNumber(identity.sequence_number) &&
            DDS_GUID_equals(&identity.writer_guid, &DDS_UNKNOWN_SAMPLE_IDENTITY.writer_guid));
}

}  // namespace

extern "C" {

// The values are positional, so their order must follow the field order of DDS_WriteParams_t.
// Initialize and reset both take their result from here, so a change to this constant changes what
// they produce.
const DDS_WriteParams_t DDS_WRITEPARAMS_DEFAULT = {
    DDS_BOOLEAN_FALSE,
    DDS_UNKNOWN_SAMPLE_IDENTITY_INITIALIZER,  // the automatic identity has these values
    DDS_UNKNOWN_SAMPLE_IDENTITY_INITIALIZER,
    {DDS_TIME_INVALID_SEC_VALUE, DDS_TIME_INVALID_NSEC_VALUE},
    {DDS_SEQUENCE_INITIALIZER},
    DDS_HANDLE_NIL_INITIALIZER,
    0,
    DDS_BOOLEAN_FALSE,
    0,
    DDS_GUID_INITIALIZER,
    DDS_GUID_INITIALIZER,
    DDS_GUID_INITIALIZER,
    DDS_GUID_INITIALIZER,
    {0, 0},
};

// The first argument is the parameter's name and the second the kind of handle the writer expects,
// not the kind it was given.
const OVXLogMessageTemplate DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_ss = {
    0x0f0402, "ERROR: Bad parameter: %s. Incompatible instance handle. Expected '%s' instance handle\n"};

DDS_C_API void DDS_WriteParams_t_initialize(DDS_WriteParams_t *self) {
    if (!DDS_ValueType_check_selfI(self, "DDS_WriteParams_t_initialize")) {
        return;
    }
    // Zero-filled first, so the copy gives the cookie an empty list of its
    // own; whatever self held is not released.
    std::memset(static_cast<void *>(self), 0, sizeof(*self));
    // The copy works on an existing cookie, which is why the zero fill has to come before it.
    DDS_WriteParams_t_copy(self, &DDS_WRITEPARAMS_DEFAULT);
}

DDS_C_API void DDS_WriteParams_t_finalize(DDS_WriteParams_t *self) {
    if (DDS_ValueType_check_selfI(self, "DDS_WriteParams_t_finalize")) {
        DDS_Cookie_t_finalize(&self->cookie);
    }
}

// The order matters: initialize overwrites the cookie without releasing it, so finalizing
// afterwards would lose the old buffer.
DDS_C_API void DDS_WriteParams_reset(DDS_WriteParams_t *self) {
    DDS_WriteParams_t_finalize(self);
    DDS_WriteParams_t_initialize(self);
}

// Self must already be initialized, because its cookie is copied into rather than built anew. A
// member added to the struct needs a line here and one in DDS_WriteParams_equals.
DDS_C_API DDS_WriteParams_t *DDS_WriteParams_t_copy(DDS_WriteParams_t *self, const DDS_WriteParams_t *src) {
    static const char *const METHOD_NAME = "DDS_WriteParams_t_copy";
    if (!DDS_ValueType_check_copy_argumentsI(self, src, METHOD_NAME)) {
        return nullptr;
    }
    self->write_back_identity = src->write_back_identity;
    self->related_reader_guid = src->related_reader_guid;
    self->source_guid = src->source_guid;
    self->identity = src->identity;
    self->related_source_guid = src->related_source_guid;
    self->auxiliary_guid = src->auxiliary_guid;
    self->related_sample_identity = src->related_sample_identity;
    self->source_timestamp = src->source_timestamp;
    // On failure the members above already have the source's values while those below keep their
    // old ones, so after a null result self is a mix of both.
    if (DDS_Cookie_t_copy(&self->cookie, &src->cookie) == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "cookie");
        return nullptr;
    }
    self->handle = src->handle;
    self->priority = src->priority;
    self->core_option = src->core_option;
    self->flag = src->flag;
    self->auxiliary_pair = src->auxiliary_pair;
    return self;
}

DDS_C_API DDS_Boolean DDS_WriteParams_equals(const DDS_WriteParams_t *self, const DDS_WriteParams_t *other) {
    if (self == nullptr || other == nullptr) {
        // Two null pointers are equal; a null and a non-null one are not.
        return self == other ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    // Members are compared as stored, without normalizing: a timestamp of 1 s and 0 ns differs
    // from one of 0 s and 1000000000 ns.
    const bool equal = self->write_back_identity == other->write_back_identity &&
                       OVXOsapiGuid_equalOctets(self->source_guid.value, other->source_guid.value) &&
                       OVXOsapiGuid_equalOctets(self->related_source_guid.value, other->related_source_guid.value) &&
                       OVXOsapiGuid_equalOctets(self->related_reader_guid.value, other->related_reader_guid.value) &&
                       OVXOsapiGuid_equalOctets(self->auxiliary_guid.value, other->auxiliary_guid.value) &&
                       DDS_SampleIdentity_equals(&self->identity, &other->identity) &&
                       DDS_SampleIdentity_equals(&self->related_sample_identity, &other->related_sample_identity) &&
                       self->source_timestamp.sec == other->source_timestamp.sec &&
                       self->source_timestamp.nanosec == other->source_timestamp.nanosec &&
                       DDS_OctetValue_equalsI(&self->cookie.value, &other->cookie.value) &&
                       DDS_InstanceHandle_equals(&self->handle, &other->handle) && self->priority == other->priority &&
                       self->core_option == other->core_option && self->flag == other->flag &&
                       self->auxiliary_pair.first == other->auxiliary_pair.first &&
                       self->auxiliary_pair.second == other->auxiliary_pair.second;
    return equal ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Overwrites just the members that the sample info supplies. The cookie, priority, core_option and
// write_back_identity keep what self held, so self should be initialized beforehand.
DDS_C_API void DDS_WriteParams_from_sample_info(DDS_WriteParams_t *self, const DDS_SampleInfo *info) {
    if (!DDS_ValueType_check_copy_argumentsI(self, info, "DDS_WriteParams_from_sample_info", "info")) {
        return;
    }
    self->identity = info->sample_identity;
    self->related_sample_identity = info->related_sample_identity;
    self->source_timestamp = info->source_timestamp;
    self->handle = info->instance_handle;
    self->flag = info->flag;
    self->source_guid = info->source_guid;
    self->related_source_guid = info->related_source_guid;
    self->related_reader_guid = info->related_reader_guid;
    self->auxiliary_guid = info->auxiliary_guid;
    self->auxiliary_pair.first = info->auxiliary_first;
    self->auxiliary_pair.second = info->auxiliary_second;
}

}  // extern "C"

// Stops at the first problem, so one call logs at most one message. Self is read without a null
// test.
DDS_Boolean DDS_WriteParams_is_consistent(const DDS_WriteParams_t *self, DDS_Boolean is_xcdr2,
                                          DDS_Long protection_kind) {
    static const char *const METHOD_NAME = "DDS_WriteParams_is_consistent";
    // The cast makes negative values fail as well: 0x0000ffff passes, while 0x00010000 and -1
    // (0xffffffff) are refused.
    if ((static_cast<DDS_UnsignedLong>(self->flag) & 0xffff0000u) != 0) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "flag (only bits 0-15 are valid)");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_SampleIdentity_t &related = self->related_sample_identity;
    const bool relatedGiven =
        !DDS_GUID_equals(&related.writer_guid, &DDS_GUID_UNKNOWN) && !isUnknownSequenceNumber(related.sequence_number);
    // The related identity must be either wholly unknown or complete. A known writer GUID with an
    // unknown sequence number, or the reverse, is refused.
    if (!isUnknownIdentity(related) && !relatedGiven) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "related_sample_identity");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long kind = self->handle.kind;
    // A nil handle names no instance, so neither handle test applies to it.
    if (kind != DDS_INSTANCE_HANDLE_KIND_NIL) {
        const bool xcdr2Handle =
            kind == DDS_INSTANCE_HANDLE_KIND_XCDR2 || kind == DDS_INSTANCE_HANDLE_KIND_XCDR2_SECURE;
        // Comparing with false first lets any non-zero is_xcdr2 count as true. An xcdr2 handle
        // given to a writer that is not xcdr2 is refused, and the message names "xcdr" as
        // expected.
        if (xcdr2Handle != (is_xcdr2 != DDS_BOOLEAN_FALSE)) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_ss, "handle",
                             xcdr2Handle ? "xcdr" : "xcdr2");
            return DDS_BOOLEAN_FALSE;
        }
        const bool secureHandle =
            kind == DDS_INSTANCE_HANDLE_KIND_XCDR_SECURE || kind == DDS_INSTANCE_HANDLE_KIND_XCDR2_SECURE;
        // The value 2 calls for a secure handle; with other kinds a secure handle is refused.
        const bool expectsSecure = protection_kind == 2;
        if (secureHandle != expectsSecure) {
            DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_INCOMPATIBLE_INSTANCE_ss, "handle",
                             expectsSecure ? "Secure" : "Non-Secure");
            return DDS_BOOLEAN_FALSE;
        }
    }
    // Negative seconds mean that no timestamp is given, so the nanoseconds are then not looked at.
    // Otherwise 999999999 is the largest value accepted.
    if (self->source_timestamp.sec >= 0 && self->source_timestamp.nanosec > 999999999u) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "source_timestamp");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_WriteParams_to_presentation_params(const DDS_WriteParams_t *self, PRESWriteParams *record, OVXNtpTime *time,
                                            PRESCookieBuffer *buffer) {
    // The zero fill also gives meaning to what is skipped below: the timestamp pointer stays null
    // when no time is given.
    std::memset(static_cast<void *>(record), 0, sizeof(*record));
    // Must follow the zero fill, since a number of 0/0 would not read as unknown.
    record->identitySn = {-1, 0xffffffffu};
    record->relatedIdentitySn = {-1, 0xffffffffu};
    record->remoteProductVersion = -1;

    if (!isUnknownIdentity(self->related_sample_identity)) {
        record->relatedIdentitySn.high = self->related_sample_identity.sequence_number.high;
        record->relatedIdentitySn.low = self->related_sample_identity.sequence_number.low;
        DDS_GUID_copy_to_pres_guid(&self->related_sample_identity.writer_guid, &record->relatedIdentityGuid);
    }
    // Passed by address, so self must not be changed or released while the core uses the record.
    record->handle = &self->handle;
    // The caller's time is written and linked just when a timestamp is given; otherwise it is left
    // untouched.
    if (self->source_timestamp.sec >= 0) {
        DDS_Time_to_ntp_time(&self->source_timestamp, time);
        record->timestamp = time;
    }
    // The core reads the cookie's octets in place.
    record->cookie = buffer;
    DDS_Octet *octets = DDS_OctetSeq_get_contiguous_bufferI(&self->cookie.value);
    buffer->pointer = octets;
    // Without a contiguous buffer both sizes are zero, so the core is not given a length that has
    // no octets behind it.
    buffer->maximum = octets != nullptr ? DDS_OctetSeq_get_maximum(&self->cookie.value) : 0;
    buffer->length = octets != nullptr ? DDS_OctetSeq_get_length(&self->cookie.value) : 0;

    record->priority = self->priority;
    record->coreOption = self->core_option;
    record->flag = self->flag;
    DDS_GUID_copy_to_pres_guid(&self->related_reader_guid, &record->relatedReaderGuid);
    DDS_GUID_copy_to_pres_guid(&self->source_guid, &record->sourceGuid);
    DDS_GUID_copy_to_pres_guid(&self->related_source_guid, &record->relatedSourceGuid);
    DDS_GUID_copy_to_pres_guid(&self->auxiliary_guid, &record->auxiliaryGuid);
    record->auxiliaryFirst = self->auxiliary_pair.first;
    record->auxiliarySecond = self->auxiliary_pair.second;
}
