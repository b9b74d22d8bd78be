// The participant discovery transforms: discovery's participant record into
// a "DCPSParticipant" sample, with room lent from an endpoint's buffer pools
// (the builtin reader) or taken from the heap (listener callbacks), and a
// sample back into a record (an application asserting a remote
// participant).
//
// Both forward transforms first give every variable member of the sample
// room, then run one member conversion; they differ only in where the room
// comes from, so they give the same sample for the same record.
#include "src/builtin/ParticipantBuiltinTopicDataTransform.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/osapi/Heap.h"
#include "src/builtin/BuiltinTopicKey.h"
#include "src/builtin/BuiltinValue.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/infrastructure/sequence/OctetSeq.h"
#include "src/runtime/Arguments.h"

namespace {

using Data = DDS_ParticipantBuiltinTopicData;
using Pool = DDS_ParticipantBuiltinTopicDataPool;
using Parameter = DISCParticipantParameter;

constexpr int kSubmodule = DDS_SUBMODULE_MASK_BUILTIN;
// Used in both directions: addDomainTag writes the record's tag under this name, and domainTagOf
// looks for the same name to set the tag of a record again.
constexpr const char *kDomainTagProperty = "dds.domain_participant.domain_tag";
// Characters of a participant name or role name buffer, terminator included.
constexpr std::size_t kNameCapacity = PRES_ENTITY_NAME_MAX_LENGTH;
// The core's partition buffer that the reverse transform joins names into.
constexpr DDS_Long kPartitionCapacity = 256;
// Locators a core list holds; a metatraffic multicast list announces at
// most kMulticastLocatorMax of them.
constexpr DDS_Long kLocatorCapacity = PRES_LOCATOR_LIST_MAX_LENGTH;
// This limit applies only on the way back to a record, through reverseCapacity. The forward
// transforms accept up to kLocatorCapacity multicast locators.
constexpr DDS_Long kMulticastLocatorMax = 4;

// Only logs; the caller still has to return false or stop by itself.
void fail(const char *method, const char *what) { DDSLog_exception(kSubmodule, method, OVX_LOG_ANY_FAILURE_s, what); }

// A NULL sampleName skips the sample.
bool argumentsGiven(const void *sample, const char *sampleName, const DISCParticipantRecord *record,
                    const char *method) {
    // The record is tested first because the next check reads its parameter pointer.
    if (!DDS_Builtin_argumentsGivenI(record, "record", sample, sampleName, method)) {
        return false;
    }
    // The conversions read nearly everything through this pointer without testing it again, so a
    // record without its parameter block has to be refused here.
    if (DDS_Argument_isMissingI(record->parameter, kSubmodule, method, "record parameter")) {
        return false;
    }
    return true;
}

// An empty tag is the default domain, which announces no tag.
bool hasDomainTag(const Parameter &p) { return p.domainTag != nullptr && p.domainTag[0] != '\0'; }

// Characters of the joined partition names, up to a terminator inside.
DDS_Long joinedLength(const DISCPartitionString &joined) {
    // A negative length must be caught before the cast below, which would turn it into a huge
    // unsigned bound.
    if (joined.buffer == nullptr || joined.length <= 0) {
        return 0;
    }
    // The bound means the buffer needs no terminator of its own. A length of 5 over "ab", a
    // terminator and two more characters gives 2; five characters with no terminator give 5.
    return static_cast<DDS_Long>(strnlen(joined.buffer, static_cast<std::size_t>(joined.length)));
}

// ---- Sequences lent a buffer -------------------------------------------------------

// The loan operations of each sequence kind the transforms lend, and what a
// buffer's elements need when it is lent and when it comes back.
template <typename Seq>
struct SeqOps;

// For element kinds that need no setup. The loan passes length 0 and maximum m, so the sequence
// starts empty with room for m elements and the later conversion sets its length. prepare and
// release are empty so that the shared templates can call them for every kind.
#define DDS_PARTICIPANT_TRANSFORM_SEQ_OPS(SEQ_, ELEMENT_)                                                       \
    template <>                                                                                                 \
    struct SeqOps<SEQ_> {                                                                                       \
        using Element = ELEMENT_;                                                                               \
        static DDS_Boolean loan(SEQ_ *s, Element *b, DDS_Long m) { return SEQ_##_loan_contiguous(s, b, 0, m); } \
        static DDS_Boolean unloan(SEQ_ *s) { return SEQ_##_unloan(s); }                                         \
        static void prepare(Element *, DDS_Long) {}                                                             \
        static void release(Element *, DDS_Long) {}                                                             \
    }

DDS_PARTICIPANT_TRANSFORM_SEQ_OPS(DDS_OctetSeq, DDS_Octet);
// Property loans that succeeded go back through DDS_PropertySeq_return_loan_to_pool, not through
// takeBackLoan.
DDS_PARTICIPANT_TRANSFORM_SEQ_OPS(DDS_PropertySeq, DDS_Property_t);
DDS_PARTICIPANT_TRANSFORM_SEQ_OPS(DDS_TransportInfoSeq, DDS_TransportInfo_t);
// The loan of this kind is made inside the partition conversion that lendPartition calls, so here
// only unloan and release are used, when the buffers come back.
DDS_PARTICIPANT_TRANSFORM_SEQ_OPS(DDS_StringSeq, char *);

// A locator owns its encapsulation list: a lent buffer starts with valid
// locators and gives their lists back before it goes.
template <>
struct SeqOps<DDS_LocatorSeq> {
    using Element = DDS_Locator_t;
    static DDS_Boolean loan(DDS_LocatorSeq *s, Element *b, DDS_Long m) {
        return DDS_LocatorSeq_loan_contiguous(s, b, 0, m);
    }
    static DDS_Boolean unloan(DDS_LocatorSeq *s) { return DDS_LocatorSeq_unloan(s); }
    // The element count travels in the pointer argument itself, as an integer value and not as an
    // address.
    static void prepare(Element *b, DDS_Long n) {
        DDS_LocatorsBuffer_initialize(b, reinterpret_cast<void *>(std::intptr_t{n}));
    }
    // Needs the same count that prepare had. lendBuffer passes its capacity, and takeBackLoan
    // passes the maximum of the sequence, which the loan set to that capacity.
    static void release(Element *b, DDS_Long n) {
        DDS_LocatorsBuffer_finalize(b, reinterpret_cast<void *>(std::intptr_t{n}));
    }
};

template <typename Seq>
using ElementOf = typename SeqOps<Seq>::Element;

// The buffer lent to seq, or NULL when it holds its own.
template <typename Seq>
ElementOf<Seq> *lentBuffer(const Seq &seq) {
    // A sequence that was lent nothing still owns its storage and gives NULL here, which lets the
    // cleanup functions run over every member, including those a failed transform did not reach.
    return seq.owned ? nullptr : seq.contiguous_buffer;
}

// Ends the loan of seq and returns the buffer, its elements released; NULL
// when nothing is lent, or when the unloan fails (logged with what; the
// buffer then stays where it is).
template <typename Seq>
ElementOf<Seq> *takeBackLoan(Seq *seq, const char *method, const char *what) {
    ElementOf<Seq> *buffer = lentBuffer(*seq);
    if (buffer == nullptr) {
        return nullptr;
    }
    // Read before the unloan, since afterwards the sequence no longer describes the buffer and
    // release could not tell how many elements to finalize.
    const DDS_Long maximum = seq->maximum;
    // On failure the sequence still refers to the buffer, so the caller gets NULL and must not
    // free it or return it to a pool.
    if (!SeqOps<Seq>::unloan(seq)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_SET_TEMPLATE, what);
        return nullptr;
    }
    // Elements are released while the buffer is still allocated. The callers give the memory back
    // only after this returns.
    SeqOps<Seq>::release(buffer, maximum);
    return buffer;
}

// Elements of T that a buffer of pool holds, at most limit.
template <typename T>
DDS_Long capacityOf(const REDAFastBufferPool *pool, DDS_Long limit) {
    // Whole elements only: a buffer of 100 bytes holds four elements of 24 bytes, and the last 4
    // bytes stay unused.
    const std::size_t fits = REDAFastBufferPool_getBufferSize(pool) / sizeof(T);
    // A negative limit counts as 0 instead of wrapping to a huge unsigned number. The result is no
    // larger than limit, so the cast back to DDS_Long cannot overflow. With room for four elements
    // and a limit of 3, the capacity is 3.
    return static_cast<DDS_Long>(std::min<std::size_t>(fits, static_cast<std::size_t>(std::max(limit, 0))));
}

// Lends buffer (capacity elements) to seq, empty; a refused loan is logged
// and the buffer goes back through giveBack.
template <typename Seq, typename GiveBack>
bool lendBuffer(Seq *seq, ElementOf<Seq> *buffer, DDS_Long capacity, const char *loanFailed, const char *method,
                GiveBack giveBack) {
    // Prepared before the loan so that the sequence does not refer to raw memory: a locator has to
    // be valid before a conversion writes into it.
    SeqOps<Seq>::prepare(buffer, capacity);
    // A refused loan is undone in reverse order, elements first and then the memory. The sequence
    // did not take the buffer, so the cleanup functions could not find it later and it has to go
    // back here.
    if (!SeqOps<Seq>::loan(seq, buffer, capacity)) {
        fail(method, loanFailed);
        SeqOps<Seq>::release(buffer, capacity);
        giveBack(buffer);
        return false;
    }
    return true;
}

// What a pooled member reports: no pool, data beyond the buffer, an
// exhausted pool, a refused loan.
struct PoolLoan {
    const char *missing;
    // May be NULL for a member that passes 0 as its needed count: capacityOf gives at least 0, so
    // the check that would log this text cannot fail.
    const char *tooLong;
    const char *exhausted;
    const char *loanFailed;
};

// Lends seq an empty buffer of pool, of capacity limit or what the buffer
// holds; needed elements must fit.
template <typename Seq>
bool lendFromPool(Seq *seq, REDAFastBufferPool *pool, DDS_Long needed, DDS_Long limit, const PoolLoan &step,
                  const char *method) {
    // Callers get here only for members the record has data for, so a missing pool does no harm to
    // a record that leaves that member empty.
    if (pool == nullptr) {
        fail(method, step.missing);
        return false;
    }
    const DDS_Long capacity = capacityOf<ElementOf<Seq>>(pool, limit);
    // Tested before a buffer is taken, so a record that is too long leaves the pool as it was.
    if (needed > capacity) {
        fail(method, step.tooLong);
        return false;
    }
    auto *buffer = static_cast<ElementOf<Seq> *>(REDAFastBufferPool_getBufferWithSize(pool, -1));
    if (buffer == nullptr) {
        // An exhausted pool is logged as a warning, not as an exception like the other failures
        // here, but the transform fails all the same.
        DDSLog_warn(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, step.exhausted);
        return false;
    }
    // The callback captures the pool so that a refused buffer returns to the pool it came from.
    return lendBuffer(seq, buffer, capacity, step.loanFailed, method,
                      [pool](ElementOf<Seq> *b) { REDAFastBufferPool_returnBuffer(pool, b); });
}

// The counterpart of lendFromPool. pool has to be the one the buffer was taken from; poolName is
// the text logged when it is missing. A sequence with nothing lent is skipped without a message.
template <typename Seq>
void returnToPool(Seq *seq, REDAFastBufferPool *pool, const char *poolName, const char *method, const char *what) {
    if (lentBuffer(*seq) == nullptr) {
        return;
    }
    if (pool == nullptr) {  // nowhere to go: keep it rather than lose it
        fail(method, poolName);
        return;
    }
    // If the unloan fails there is no buffer to return, and the sample keeps it.
    if (ElementOf<Seq> *buffer = takeBackLoan(seq, method, what)) {
        REDAFastBufferPool_returnBuffer(pool, buffer);
    }
}

// What a heap-lent member reports: the heap type name, no memory, a refused
// loan.
struct HeapLoan {
    const char *typeName;
    const char *outOfResources;
    const char *loanFailed;
};

// Unlike a pool loan, the capacity is exactly the count in the record, so the sequence has no
// spare room. Callers pass a count above 0.
template <typename Seq>
bool lendFromHeap(Seq *seq, DDS_Long count, const HeapLoan &step, const char *method) {
    auto *buffer = OVXOsapiHeap_allocateArray<ElementOf<Seq>>(static_cast<std::size_t>(count), step.typeName);
    if (buffer == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, step.outOfResources);
        return false;
    }
    // A refused buffer is freed with the call that matches its allocation, not handed to a pool.
    return lendBuffer(seq, buffer, count, step.loanFailed, method,
                      [](ElementOf<Seq> *b) { OVXOsapiHeap_freeArray(b); });
}

// Only for buffers that lendFromHeap lent. A pool buffer in the sequence would look just the same
// here and would be freed wrongly, so samples of the two transforms must not be mixed up.
template <typename Seq>
void freeHeapLoan(Seq *seq, const char *method, const char *what) {
    if (ElementOf<Seq> *buffer = takeBackLoan(seq, method, what)) {
        OVXOsapiHeap_freeArray(buffer);
    }
}

// The three locator members, in the order they are handled.
struct LocatorMember {
    // Pointers to members tie each sample list to its list in the record and its pool, so one loop
    // can serve all three when taking room, giving it back and reversing.
    DDS_LocatorSeq Data::*sample;
    PRESLocatorQosPolicy Parameter::*record;
    REDAFastBufferPool *Pool::*pool;
    const char *member;  // its name in get and set failures
    // Kept apart from member because the reverse transform names the first list in the singular in
    // its log.
    const char *reverseMember;
    // The most locators the conversion into a record is told it may write for this list.
    DDS_Long reverseCapacity;
    PoolLoan pooled;
    HeapLoan heap;
};

// The order matters: kMemberSteps picks entries by index through convertLocatorMember, with 0 for
// metatraffic unicast, 1 for metatraffic multicast and 2 for default unicast. Moving or inserting
// an entry means changing those indexes too.
const LocatorMember kLocatorMembers[] = {
    {&Data::metatraffic_unicast_locators,
     &Parameter::metatrafficUnicastLocators,
     &Pool::metatrafficUnicastLocatorsPool,
     "metatraffic_unicast_locators",
     "metatraffic_unicast_locator",
     kLocatorCapacity,
     {"NULL metatrafficUnicastLocatorsPool", "unmatched metatraffic unicast locators max length",
      "metatraffic unicast locators", "loan metatraffic_unicast_locators"},
     {"DDS_Locator_t", "metatraffic unicast locator", "loan metatraffic_unicast_locators"}},
    {&Data::metatraffic_multicast_locators,
     &Parameter::metatrafficMulticastLocators,
     &Pool::metatrafficMulticastLocatorsPool,
     "metatraffic_multicast_locators",
     "metatraffic_multicast_locators",
     kMulticastLocatorMax,
     {"NULL metatrafficMulticastLocatorsPool", "unmatched metatraffic multicast locators max length",
      "metatraffic multicast locators", "loan metatraffic_multicast_locators"},
     {"DDS_Locator_t", "metatraffic multicast locator", "loan metatraffic_multicast_locators"}},
    {&Data::default_unicast_locators,
     &Parameter::defaultUnicastLocators,
     &Pool::defaultUnicastLocatorsPool,
     "default_unicast_locators",
     "default_unicast_locators",
     kLocatorCapacity,
     {"NULL defaultUnicastLocatorsPool", "unmatched default unicast locators max length", "unicast locators",
      "loan default_unicast_locators"},
     {"DDS_Locator_t", "unicast locator", "loan default_unicast_locators"}},
};

// The name and the role name.
struct NameMember {
    // Both names share one pool, participantNamePool, so a participant with a name and a role name
    // takes two buffers from it.
    char *DDS_EntityNameQosPolicy::*sample;
    char *PRESEntityNameQosPolicy::*record;
    const char *tooLong;
    const char *reverseTooLong;
    const char *reverseOutOfResources;
};

// The texts differ only in which name they report; both entries go through the same length limit
// and the same functions.
const NameMember kNameMembers[] = {
    {&DDS_EntityNameQosPolicy::name, &PRESEntityNameQosPolicy::name, "participant name exceeds max length",
     "participant name exceeds max length", "participant name"},
    {&DDS_EntityNameQosPolicy::role_name, &PRESEntityNameQosPolicy::role_name,
     "participant roleName exceeds max length", "participant role_name exceeds max length", "participant roleName"},
};

// ---- Member conversion ---------------------------------------------------------------

bool convertLocators(DDS_LocatorSeq *seq, const PRESLocatorQosPolicy &list) {
    // A count beyond the list's array would read past it.
    return list.count >= 0 && list.count <= kLocatorCapacity &&
           DDS_LocatorSeq_from_presentation_qos_policy(seq, &list) == DDS_RETCODE_OK;
}

template <int I>
bool convertLocatorMember(Data &s, const Parameter &p) {
    // A negative count in the record gets no room from either forward transform and no error
    // there; it is refused here, by the range check in convertLocators.
    const LocatorMember &m = kLocatorMembers[I];
    return convertLocators(&(s.*m.sample), p.*m.record);
}

// The domain tag travels as a property unless the list already names one.
bool addDomainTag(Data &s, const Parameter &p, const char *method) {
    // A property already in the list wins over the record's separate tag, so the sample does not
    // get two entries of the same name. The lookup sees the list only once the property step has
    // filled it.
    if (!hasDomainTag(p) || DDS_PropertyQosPolicyHelper_lookup_property(&s.property, kDomainTagProperty) != nullptr) {
        return true;
    }
    // Where the property buffer comes from a pool, lendPooledRoom has lent one even if the record
    // lists no properties, so that the tag has somewhere to go.
    if (DDS_PropertyQosPolicyHelper_add_property(&s.property, kDomainTagProperty, p.domainTag, DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_ADD_TEMPLATE, "domain tag.");
        return false;
    }
    return true;
}

// The conversion, in order. A step that fails is reported as a failure to
// get its member; a step without a member name reports itself.
struct MemberStep {
    const char *member;
    // Plain function pointers, so the lambdas in the table cannot capture anything. Whatever a
    // step needs has to come from the sample, the record or the method name.
    bool (*convert)(Data &, const DISCParticipantRecord &, const char *method);
};

// The domain tag step has to stay after the property step, because it looks in the converted list
// and adds to it. The partition has no step: lendPartition and takeHeapPartition fill it while
// they take its room.
const MemberStep kMemberSteps[] = {
    {nullptr,
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         DDS_BuiltinTopicKey_from_mig_rtps_guidI(&s.key, &r.key);
         return true;
     }},
    {"user_data",
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         return DDS_OctetSeq_from_presentation_sequenceI(&s.user_data.value, &r.parameter->userData) == DDS_RETCODE_OK;
     }},
    {"property",
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         // This conversion reports success with its own code, not with DDS_RETCODE_OK as the other
         // conversions in the table do.
         return DDS_PropertySeq_from_presentation_sequence(&s.property.value, &r.parameter->properties) ==
                DDS_NAMEVALUE_CONVERSION_OK;
     }},
    {nullptr, [](Data &s, const DISCParticipantRecord &r, const char *m) { return addDomainTag(s, *r.parameter, m); }},
    {nullptr,
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         // These are fixed-size members that need no room, and none of the copies reports a
         // failure, so the step has no member name to log.
         const Parameter &p = *r.parameter;
         DDS_ProtocolVersion_tPlugin_copy_from_mig_version(&s.rtps_protocol_version, p.protocolVersion);
         DDS_VendorId_tPlugin_copy_from_mig_vendor_id(&s.rtps_vendor_id, p.vendorId);
         s.dds_builtin_endpoints = p.builtinEndpointMask;
         s.available_builtin_endpoints_ext = p.extendedBuiltinEndpointMask;
         return true;
     }},
    {"metatraffic_unicast_locators",
     [](Data &s, const DISCParticipantRecord &r, const char *) { return convertLocatorMember<0>(s, *r.parameter); }},
    {"metatraffic_multicast_locators",
     [](Data &s, const DISCParticipantRecord &r, const char *) { return convertLocatorMember<1>(s, *r.parameter); }},
    {"default_unicast_locators",
     [](Data &s, const DISCParticipantRecord &r, const char *) { return convertLocatorMember<2>(s, *r.parameter); }},
    {nullptr,
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         DDS_Duration_from_ntp_time(&s.lease_duration, &r.parameter->leaseDuration);
         const PRESProductVersion &v = r.parameter->productVersion;
         // Filled by position, so the order here has to match the order of the fields in the
         // sample's version type.
         s.product_version = {v.major, v.minor, v.release, v.revision};
         return true;
     }},
    // The sample's name buffers hold 256 characters (pool or heap room).
    {"participant_name",
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         return DDS_EntityNameQosPolicy_from_presentation_qos_policy(&s.participant_name, &r.parameter->entityName) ==
                DDS_RETCODE_OK;
     }},
    {nullptr,
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         s.domain_id = r.parameter->domainId;
         return true;
     }},
    {"transport info",
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         const PRESTransportInfoList &list = r.parameter->transportInfo;
         // A positive length without a buffer is refused before the conversion could read through
         // the null pointer. An empty list needs no buffer.
         return (list.length <= 0 || list.buffer != nullptr) &&
                DDS_TransportInfoSeq_from_presentation_sequence(&s.transport_info, &list) == DDS_RETCODE_OK;
     }},
    {nullptr,
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         DDS_Duration_from_ntp_time(&s.reachability_lease_duration, &r.parameter->reachabilityLeaseDuration);
         s.vendor_builtin_endpoints = r.parameter->vendorBuiltinEndpointMask;
         return true;
     }},
    {"service",
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         return DDS_ServiceQosPolicy_from_presentation_service_kind(&s.service, r.parameter->serviceKind) ==
                DDS_RETCODE_OK;
     }},
    {nullptr,
     [](Data &s, const DISCParticipantRecord &r, const char *) {
         const Parameter &p = *r.parameter;
         // The two copies below take their size from the record only. If either type changes size,
         // the build stops here instead of the copy running past the sample's array or leaving
         // part of it unset. The copies in reverse rely on the same two checks.
         static_assert(sizeof(s.trust_protection_info.value) == sizeof(p.trustProtectionInfo));
         static_assert(sizeof(s.trust_algorithm_info.value) == sizeof(p.trustAlgorithmInfo));
         std::memcpy(s.trust_protection_info.value, p.trustProtectionInfo, sizeof(p.trustProtectionInfo));
         std::memcpy(s.trust_algorithm_info.value, p.trustAlgorithmInfo, sizeof(p.trustAlgorithmInfo));
         // Any nonzero value becomes DDS_BOOLEAN_TRUE, so a 5 in the record does not reach the
         // sample as 5.
         s.partial_configuration = r.partialConfiguration != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
         return true;
     }},
};

// Stops at the first step that fails. Members converted before it keep their new values and
// nothing is given back, so the caller still has to release the sample's buffers.
bool convertMembers(Data &s, const DISCParticipantRecord &r, const char *method) {
    for (const MemberStep &step : kMemberSteps) {
        if (!step.convert(s, r, method)) {
            // Of the steps without a member name, only the domain tag can fail, and addDomainTag
            // has logged that already.
            if (step.member != nullptr) {
                DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, step.member);
            }
            return false;
        }
    }
    return true;
}

// ---- Room from the pools ----------------------------------------------------------------

bool lendName(char **slot, REDAFastBufferPool *pool, const char *name, const char *tooLong, const char *method) {
    // Only takes the buffer: name is read for its length, and the characters are copied later by
    // the participant_name step. The slot is overwritten without a look at what it held, so it
    // must not hold a buffer that is still to be returned.
    if (pool == nullptr) {
        fail(method, "NULL participantNamePool");
        return false;
    }
    const std::size_t capacity = std::min(REDAFastBufferPool_getBufferSize(pool), kNameCapacity);
    // The terminator needs a place too: with a capacity of 256, a name of 255 characters fits and
    // one of 256 is refused.
    if (std::strlen(name) >= capacity) {
        fail(method, tooLong);
        return false;
    }
    *slot = static_cast<char *>(REDAFastBufferPool_getBufferWithSize(pool, -1));
    // The slot is NULL after this failure, which is how the return function knows that there is
    // nothing to give back for this name.
    if (*slot == nullptr) {
        DDSLog_warn(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "participant name");
        return false;
    }
    return true;
}

// Splits the joined names into a pointer buffer and a character buffer of
// the two partition pools; the sample's element 0 is the start of the
// characters.
bool lendPartition(DDS_PartitionQosPolicy *partition, const DISCPartitionString &joined, const Pool &pools,
                   const char *method) {
    // With no names the partition is left untouched and neither pool is needed.
    const DDS_Long length = joinedLength(joined);
    if (length == 0) {
        return true;
    }
    if (pools.partitionPointerPool == nullptr || pools.partitionPool == nullptr) {
        fail(method, "NULL partition pool");
        return false;
    }
    // One name more than there are commas: "a,b," holds three.
    const DDS_Long count = 1 + static_cast<DDS_Long>(std::count(joined.buffer, joined.buffer + length, ','));
    // The number of names is bounded twice, by the pointers that fit in one buffer and by the
    // configured maximumPartitions, whichever is smaller.
    const DDS_Long maximum = capacityOf<char *>(pools.partitionPointerPool, pools.maximumPartitions);
    // At least one byte is kept beyond the names: a 64-byte buffer takes 63 characters at most.
    // Both limits are tested before either buffer is taken, so there is nothing to undo.
    if (static_cast<std::size_t>(length) >= REDAFastBufferPool_getBufferSize(pools.partitionPool) || count > maximum) {
        fail(method, "unmatched partition max length");
        return false;
    }
    auto *pointers = static_cast<char **>(REDAFastBufferPool_getBufferWithSize(pools.partitionPointerPool, -1));
    if (pointers == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "partition string");
        return false;
    }
    auto *characters = static_cast<char *>(REDAFastBufferPool_getBufferWithSize(pools.partitionPool, -1));
    if (characters == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "partition string buffer");
        // The pointer buffer is not in the sample yet, so the return function could not find it;
        // it has to go back here.
        REDAFastBufferPool_returnBuffer(pools.partitionPointerPool, pointers);
        return false;
    }
    // Carries the trimmed length from joinedLength, not the record's own, so characters behind an
    // early terminator are not split into names.
    const PRESPartitionQosPolicy view = {joined.maximum, length, joined.buffer};
    if (DDS_PartitionQosPolicy_from_presentation_policy_w_loansI(partition, &view, pointers, count, maximum,
                                                                 characters) != 0) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "partition");
        // If the loan was made before the conversion failed, both buffers stay with the sample and
        // the return function gives them back. Returning them here as well would put them in their
        // pools twice.
        if (lentBuffer(partition->name) == nullptr) {  // not lent: neither buffer is in the sample
            REDAFastBufferPool_returnBuffer(pools.partitionPool, characters);
            REDAFastBufferPool_returnBuffer(pools.partitionPointerPool, pointers);
        }
        return false;
    }
    return true;
}

// Lends only what the record needs, so pools of empty members may be missing. A failure leaves the
// earlier members lent; DDS_ParticipantBuiltinTopicDataTransform_returnBuffers takes those back.
bool lendPooledRoom(Data &s, const Parameter &p, const Pool &pools, const char *method) {
    // INT_MAX sets no limit of its own: the size of the pool's buffer alone decides how much user
    // data fits.
    if (p.userData.length > 0 && !lendFromPool(&s.user_data.value, pools.userDataPool, p.userData.length, INT_MAX,
                                               {"NULL userDataPool", "unmatched user data max length", "user data",
                                                "loan contiguous userDataPool"},
                                               method)) {
        return false;
    }
    // A domain tag needs a property buffer even when the property list is empty, because
    // addDomainTag turns it into a property. The needed count is 0, so the number of properties is
    // not compared with the capacity here.
    if ((p.properties.length > 0 || hasDomainTag(p)) &&
        !lendFromPool(&s.property.value, pools.propertyPool, 0, pools.propertyListMaximumLength,
                      {"NULL propertyPool", nullptr, "property data", "loan contiguous propertyPool"}, method)) {
        return false;
    }
    for (const LocatorMember &m : kLocatorMembers) {
        const DDS_Long count = (p.*m.record).count;
        // All three lists have the same limit on this path; kMulticastLocatorMax plays no part.
        if (count > 0 && !lendFromPool(&(s.*m.sample), pools.*m.pool, count, kLocatorCapacity, m.pooled, method)) {
            return false;
        }
    }
    for (const NameMember &m : kNameMembers) {
        const char *name = p.entityName.*m.record;
        // A name the record does not have takes no buffer, and its slot in the sample stays as it
        // was.
        if (name != nullptr &&
            !lendName(&(s.participant_name.*m.sample), pools.participantNamePool, name, m.tooLong, method)) {
            return false;
        }
    }
    if (p.transportInfo.length > 0 &&
        !lendFromPool(&s.transport_info, pools.transportInfoPool, 0, pools.transportInfoListMaximumLength,
                      {"NULL transportInfoPool", nullptr, "transport info data", "loan contiguous transportInfoPool"},
                      method)) {
        return false;
    }
    // Unlike the calls above, this one also writes the member: the names are in the sample when it
    // returns.
    return lendPartition(&s.partition, p.partition, pools, method);
}

// ---- Room from the heap -----------------------------------------------------------------

bool takeHeapPartition(DDS_PartitionQosPolicy *partition, const DISCPartitionString &joined, const char *method) {
    const DDS_Long length = joinedLength(joined);
    if (length == 0) {
        return true;
    }
    // The core's string need not end where its length does: split a copy.
    char *text = DDS_String_alloc(static_cast<std::size_t>(length));
    // Stays false when the copy could not be allocated, so that case and a failed split share the
    // one log call below.
    bool split = false;
    if (text != nullptr) {
        std::memcpy(text, joined.buffer, static_cast<std::size_t>(length));
        // In bounds, since DDS_String_alloc reserves room for the terminator on top of the length
        // it is given.
        text[length] = '\0';
        split = DDS_StringSeq_from_delimited_string(&partition->name, text, ',') == DDS_RETCODE_OK;
        // Freed whether or not the split worked; text is only a working copy.
        DDS_String_free(text);
    }
    if (!split) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, "partition");
    }
    return split;
}

// A fresh 256-character buffer: one the sample holds already may be shorter.
bool takeHeapName(char **slot, const char *name, const char *tooLong, const char *method) {
    // Without a name in the record the slot keeps whatever it held.
    if (name == nullptr) {
        return true;
    }
    // Refused before the old buffer is freed, so a name that is too long leaves the sample's slot
    // unchanged.
    if (std::strlen(name) >= kNameCapacity) {
        fail(method, tooLong);
        return false;
    }
    DDS_String_free(*slot);
    *slot = DDS_String_alloc(kNameCapacity - 1);
    if (*slot == nullptr) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, "participant name");
        return false;
    }
    (*slot)[0] = '\0';
    // The slot now holds an empty string of full capacity; the participant_name step writes the
    // characters.
    return true;
}

bool takeHeapRoom(Data &s, const Parameter &p, const char *method) {
    if (p.userData.length > 0 && !lendFromHeap(&s.user_data.value, p.userData.length,
                                               {"DDS_Octet", "user data", "loan User data octet sequence"}, method)) {
        return false;
    }
    // The property sequence owns its memory on this path, so its maximum is raised instead of
    // lending it a buffer. That is why the free function lowers the maximum to 0 rather than
    // ending a loan.
    if (p.properties.length > 0 && !DDS_PropertySeq_set_maximum(&s.property.value, p.properties.length)) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_FAILED_TO_SET_TEMPLATE, "Length and maximum of property sequence");
        return false;
    }
    if (!takeHeapPartition(&s.partition, p.partition, method)) {
        return false;
    }
    for (const LocatorMember &m : kLocatorMembers) {
        const DDS_Long count = (p.*m.record).count;
        // Refused before the allocation: convertLocators would reject such a count anyway, so
        // there is no point in taking memory for it.
        if (count > kLocatorCapacity) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_GET_FAILURE_s, m.member);
            return false;
        }
        if (count > 0 && !lendFromHeap(&(s.*m.sample), count, m.heap, method)) {
            return false;
        }
    }
    for (const NameMember &m : kNameMembers) {
        if (!takeHeapName(&(s.participant_name.*m.sample), p.entityName.*m.record, m.tooLong, method)) {
            return false;
        }
    }
    // Comes last and decides the result. A negative length is treated like an empty list here.
    return p.transportInfo.length <= 0 ||
           lendFromHeap(&s.transport_info, p.transportInfo.length,
                        {"DDS_TransportInfo_t", "transport info sequence", "loan transport_info"}, method);
}

// ---- Reverse ----------------------------------------------------------------------------

bool reverseName(char **target, const char *source, const NameMember &m, const char *method) {
    // A sample without a name removes the one the record held, so an old name does not survive the
    // conversion.
    if (source == nullptr) {
        DDS_String_free(*target);
        *target = nullptr;
        return true;
    }
    if (std::strlen(source) >= kNameCapacity) {
        fail(method, m.reverseTooLong);
        return false;
    }
    // A buffer the record already holds is used again as it is, so it must have room for
    // kNameCapacity characters. This function and the check above rely on that without testing it.
    if (*target == nullptr) {
        *target = DDS_String_alloc(kNameCapacity - 1);
        if (*target == nullptr) {
            DDSLog_warn(kSubmodule, method, DDS_LOG_OUT_OF_RESOURCES_s, m.reverseOutOfResources);
            return false;
        }
    }
    // Fits because the length was checked against kNameCapacity, the size this function also
    // allocates, terminator included.
    std::strcpy(*target, source);
    return true;
}

bool reversePartition(const DDS_PartitionQosPolicy &partition, DISCPartitionString *joined, const char *method) {
    // A buffer is allocated only when the sample has names and the record has none yet. One that
    // is already there is reused, with the maximum the record states for it.
    if (DDS_StringSeq_get_length(&partition.name) > 0 && joined->buffer == nullptr) {
        joined->buffer = OVXOsapiHeap_allocateArray<char>(kPartitionCapacity, "partition");
        if (joined->buffer == nullptr) {
            DDSLog_exception(kSubmodule, method, OVX_LOG_CREATION_FAILURE_s, "partition qos policy");
            return false;
        }
        // The buffer starts as a valid empty string with matching lengths, since the view below
        // hands all three values to the conversion.
        joined->buffer[0] = '\0';
        joined->maximum = kPartitionCapacity;
        joined->length = 0;
    }
    // The view is a separate struct that points at the same characters. The conversion writes the
    // names into the record's buffer, but a changed length stays in the view until it is copied
    // back at the end.
    PRESPartitionQosPolicy view = {joined->maximum, joined->length, joined->buffer};
    if (DDS_PartitionQosPolicy_to_presentation_policy(&partition, &view) != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_SET_FAILURE_s, "partition");
        return false;
    }
    joined->length = view.length;
    return true;
}

// The result points into the list and is not a copy, so it is good only as long as the property
// array and its strings are.
const char *domainTagOf(const PRESSequenceProperty &list) {
    for (DDS_Long i = 0; i < list.length; ++i) {
        const PRESProperty &property = list.elements[i];
        if (property.name != nullptr && std::strcmp(property.name, kDomainTagProperty) == 0) {
            // The first property of that name decides, even if a later one has a value. An empty
            // value gives NULL, in keeping with hasDomainTag, which treats an empty tag as none.
            return property.value != nullptr && property.value[0] != '\0' ? property.value : nullptr;
        }
    }
    return nullptr;
}

// Frees the array alone and does not touch the strings that its elements point to. The array must
// have come from this heap. The reset drops the pointer so that the freed array is not used or
// freed again.
void freePropertyArray(PRESSequenceProperty *list) {
    OVXOsapiHeap_freeArray(list->elements);
    *list = PRESSequenceProperty{0, 0, nullptr, nullptr, 0};
}

// Stops at the first failure and leaves the record partly overwritten. What was allocated by then
// stays in the record until DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers
// is called.
bool reverse(const Data &s, DISCParticipantRecord &r, Parameter &p, const char *method) {
    DDS_BuiltinTopicKey_to_mig_rtps_guidI(&s.key, &r.key);
    DDS_OctetSeq_to_presentation_sequenceI(&s.user_data.value, &p.userData);
    // The old array goes first, so the conversion starts from an empty list and a record that is
    // used again does not lose its earlier array.
    freePropertyArray(&p.properties);
    if (DDS_PropertySeq_to_presentation_sequence(&s.property.value, &p.properties) != DDS_NAMEVALUE_CONVERSION_OK) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_SET_FAILURE_s, "property");
        return false;
    }
    auto *transportInfo = DDS_TransportInfoSeq_get_contiguous_bufferI(&s.transport_info);
    // The list is not copied: the record refers to the sample's own buffer, so it may be used only
    // while the sample lives and keeps that buffer. The cast depends on both transport info types
    // having the same layout.
    p.transportInfo = transportInfo == nullptr
                          ? PRESTransportInfoList{0, 0, nullptr}
                          : PRESTransportInfoList{s.transport_info.maximum, s.transport_info.length,
                                                  reinterpret_cast<PRESTransportInfo *>(transportInfo)};
    // The major version goes into the high byte and the minor into the low one: 2 and 3 give 2 *
    // 256 + 3 = 515, or 0x0203.
    p.protocolVersion =
        static_cast<DDS_UnsignedShort>(s.rtps_protocol_version.major << 8 | s.rtps_protocol_version.minor);
    // Packed the same way, first byte high: the bytes 1 and 2 give 0x0102, which is 258.
    p.vendorId = static_cast<DDS_UnsignedShort>(s.rtps_vendor_id.vendorId[0] << 8 | s.rtps_vendor_id.vendorId[1]);
    p.builtinEndpointMask = s.dds_builtin_endpoints;
    p.extendedBuiltinEndpointMask = s.available_builtin_endpoints_ext;
    for (const LocatorMember &m : kLocatorMembers) {
        if (DDS_LocatorSeq_to_presentation_qos_policy(&(s.*m.sample), &(p.*m.record), m.reverseCapacity) !=
            DDS_RETCODE_OK) {
            DDSLog_exception(kSubmodule, method, DDS_LOG_SET_FAILURE_s, m.reverseMember);
            return false;
        }
    }
    DDS_Duration_to_ntp_time(&s.lease_duration, &p.leaseDuration);
    p.productVersion = {s.product_version.major, s.product_version.minor, s.product_version.release,
                        s.product_version.revision};
    for (const NameMember &m : kNameMembers) {
        if (!reverseName(&(p.entityName.*m.record), s.participant_name.*m.sample, m, method)) {
            return false;
        }
    }
    p.domainId = s.domain_id;
    // Has to follow the property conversion, because the tag points into the list built there. It
    // also replaces a tag pointer left from before the old array was freed.
    p.domainTag = domainTagOf(p.properties);
    DDS_Duration_to_ntp_time(&s.reachability_lease_duration, &p.reachabilityLeaseDuration);
    p.vendorBuiltinEndpointMask = s.vendor_builtin_endpoints;
    // An unknown kind is logged by the conversion; the record would
    // otherwise go on with whatever kind it held.
    if (DDS_ServiceQosPolicy_to_presentation_service_kind(&s.service, &p.serviceKind) != DDS_RETCODE_OK) {
        return false;
    }
    if (!reversePartition(s.partition, &p.partition, method)) {
        return false;
    }
    // The sizes of source and target were compared at compile time in the last entry of
    // kMemberSteps.
    std::memcpy(p.trustProtectionInfo, s.trust_protection_info.value, sizeof(p.trustProtectionInfo));
    std::memcpy(p.trustAlgorithmInfo, s.trust_algorithm_info.value, sizeof(p.trustAlgorithmInfo));
    r.partialConfiguration = s.partial_configuration != 0 ? 1 : 0;
    return true;
}

}  // namespace

// The same transform behind untyped pointers. They are cast without a check, so they must point to
// exactly the types named here; poolRecord may be NULL, as in the typed function.
bool DDS_ParticipantBuiltinTopicDataTransformI(void *sample, const void *record, void *poolRecord) {
    return DDS_ParticipantBuiltinTopicDataTransform(static_cast<Data *>(sample),
                                                    static_cast<const DISCParticipantRecord *>(record),
                                                    static_cast<Pool *>(poolRecord)) != 0;
}

extern "C" {

// Takes the room first and then converts. On failure the sample keeps the buffers it was lent so
// far, so DDS_ParticipantBuiltinTopicDataTransform_returnBuffers has to be called after a failed
// transform as well as after a successful one.
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicDataTransform(DDS_ParticipantBuiltinTopicData *sample,
                                                               const DISCParticipantRecord *record,
                                                               DDS_ParticipantBuiltinTopicDataPool *pool) {
    static const char *const METHOD_NAME = "DDS_ParticipantBuiltinTopicDataTransform";
    if (!argumentsGiven(sample, "sample", record, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    // A record with no user data, properties, tag, locators, names, transport info or partition
    // still transforms without a pool record.
    const Pool none = {};  // no pool record: every member that needs a buffer fails
    if (!lendPooledRoom(*sample, *record->parameter, pool != nullptr ? *pool : none, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!convertMembers(*sample, *record, METHOD_NAME)) {
        // Logged on top of the message of the step that failed, so the log shows both the member
        // and the transform.
        fail(METHOD_NAME, "transform members");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Needs the same pool record that the transform was given. A member whose pool is missing or whose
// unloan fails is logged and stays in the sample, while the members after it are still handled.
DDS_C_API void DDS_ParticipantBuiltinTopicDataTransform_returnBuffers(DDS_ParticipantBuiltinTopicData *sample,
                                                                      DDS_ParticipantBuiltinTopicDataPool *pool) {
    static const char *const METHOD_NAME = "DDS_ParticipantBuiltinTopicDataTransform_returnBuffers";
    if (!DDS_Builtin_argumentsGivenI(sample, "sample", nullptr, nullptr, METHOD_NAME)) {
        return;
    }
    const Pool none = {};
    const Pool &pools = pool != nullptr ? *pool : none;
    returnToPool(&sample->user_data.value, pools.userDataPool, "NULL userDataPool", METHOD_NAME,
                 "unloan User data octet sequence");
    if (lentBuffer(sample->property.value) != nullptr) {
        if (pools.propertyPool == nullptr) {
            fail(METHOD_NAME, "NULL propertyPool");
        } else {
            // This one call stands in for returnToPool: it is given both the sequence and the
            // pool.
            DDS_PropertySeq_return_loan_to_pool(&sample->property.value, pools.propertyPool);
        }
    }
    if (char **pointers = lentBuffer(sample->partition.name)) {
        // Both pools are checked before the loan ends, so that neither buffer is detached from the
        // sample with nowhere to go.
        if (pools.partitionPointerPool == nullptr || pools.partitionPool == nullptr) {
            fail(METHOD_NAME, "NULL partition pool");
        } else {
            // The character buffer is not stored anywhere else: element 0 points at its start. It
            // has to be read before the pointer buffer goes back, and the test of maximum keeps an
            // empty pointer buffer from being read.
            char *characters = sample->partition.name.maximum > 0 ? pointers[0] : nullptr;
            // After a failed unloan the sequence still uses both buffers, so neither is returned.
            if (takeBackLoan(&sample->partition.name, METHOD_NAME, "unloan partition") != nullptr) {
                if (characters != nullptr) {
                    REDAFastBufferPool_returnBuffer(pools.partitionPool, characters);
                }
                REDAFastBufferPool_returnBuffer(pools.partitionPointerPool, pointers);
            }
        }
    }
    returnToPool(&sample->transport_info, pools.transportInfoPool, "NULL transportInfoPool", METHOD_NAME,
                 "unloan transport_info");
    for (const LocatorMember &m : kLocatorMembers) {
        // The messages from lending are used again here, so a failed unloan is logged with the
        // text of the loan.
        returnToPool(&(sample->*m.sample), pools.*m.pool, m.pooled.missing, METHOD_NAME, m.pooled.loanFailed);
    }
    for (const NameMember &m : kNameMembers) {
        // A reference to the sample's own pointer, so that setting it to NULL below changes the
        // sample.
        char *&name = sample->participant_name.*m.sample;
        if (name == nullptr) {
            continue;
        }
        if (pools.participantNamePool == nullptr) {
            fail(METHOD_NAME, "NULL participantNamePool");
            continue;
        }
        REDAFastBufferPool_returnBuffer(pools.participantNamePool, name);
        // Cleared so that a second call does not return the same buffer again.
        name = nullptr;
    }
}

// The worker argument is accepted but not used. The buffers come from the heap, so the sample has
// to be released with the matching free function and not with the one for pools, also when this
// call fails.
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicDataTransform_NoPool(DDS_ParticipantBuiltinTopicData *sample,
                                                                      const DISCParticipantRecord *record,
                                                                      REDAWorker *) {
    static const char *const METHOD_NAME = "DDS_ParticipantBuiltinTopicDataTransform_NoPool";
    if (!argumentsGiven(sample, "sample", record, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!takeHeapRoom(*sample, *record->parameter, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!convertMembers(*sample, *record, METHOD_NAME)) {
        fail(METHOD_NAME, "transform members");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API void DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers(
    DDS_ParticipantBuiltinTopicData *sample) {
    static const char *const METHOD_NAME = "DDS_ParticipantBuiltinTopicDataTransform_NoPool_free_allocated_buffers";
    if (!DDS_Builtin_argumentsGivenI(sample, "sample", nullptr, nullptr, METHOD_NAME)) {
        return;
    }
    // The partition and property sequences own their storage on this path, so a maximum of 0
    // releases it. User data, transport info and locators were lent heap buffers and go through
    // freeHeapLoan instead.
    DDS_StringSeq_set_maximum(&sample->partition.name, 0);
    freeHeapLoan(&sample->user_data.value, METHOD_NAME, "unloan User data octet sequence");
    DDS_PropertySeq_set_maximum(&sample->property.value, 0);
    freeHeapLoan(&sample->transport_info, METHOD_NAME, "unloan transport_info");
    for (const LocatorMember &m : kLocatorMembers) {
        freeHeapLoan(&(sample->*m.sample), METHOD_NAME, m.heap.loanFailed);
    }
    for (const NameMember &m : kNameMembers) {
        DDS_String_free(sample->participant_name.*m.sample);
        // Cleared so that a later transform into the same sample, which frees the old name first,
        // does not free it twice.
        sample->participant_name.*m.sample = nullptr;
    }
}

// Runs only the conversion. The caller must already have given the sample's variable members
// enough room, and it still owns that room whatever the result is.
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicDataPluginHelper_transformWithPreallocatedBuffers(
    DDS_ParticipantBuiltinTopicData *sample, const DISCParticipantRecord *record) {
    static const char *const METHOD_NAME =
        "DDS_ParticipantBuiltinTopicDataPluginHelper_transformWithPreallocatedBuffers";
    if (!argumentsGiven(sample, "sample", record, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The partition is not written here, since it is filled only while the other transforms take
    // room.
    return convertMembers(*sample, *record, METHOD_NAME) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(
    const DDS_ParticipantBuiltinTopicData *sample, DISCParticipantRecord *record) {
    static const char *const METHOD_NAME = "DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool";
    if (!argumentsGiven(sample, "sample", record, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    // The caller lends a writable block for the record to refer to.
    auto &parameter = *const_cast<Parameter *>(record->parameter);
    return reverse(*sample, *record, parameter, METHOD_NAME) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// The reverse direction uses no pools, so both names do the same work; messages are logged under
// the NoPool name.
DDS_C_API DDS_Boolean DDS_ParticipantBuiltinTopicDataReverseTransform(const DDS_ParticipantBuiltinTopicData *sample,
                                                                      DISCParticipantRecord *record) {
    return DDS_ParticipantBuiltinTopicDataReverseTransform_NoPool(sample, record);
}

DDS_C_API void DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers(DISCParticipantRecord *record) {
    static const char *const METHOD_NAME = "DDS_ParticipantBuiltinTopicDataReverseTransform_free_allocated_buffers";
    // The missing sample name tells the check to look at the record only.
    if (!argumentsGiven(nullptr, nullptr, record, METHOD_NAME)) {
        return;
    }
    auto &p = *const_cast<Parameter *>(record->parameter);
    // Releases what the reverse transform allocated itself: the property array, the names and the
    // partition buffer. The transport info list is left alone because it belongs to the sample.
    freePropertyArray(&p.properties);
    for (const NameMember &m : kNameMembers) {
        DDS_String_free(p.entityName.*m.record);
        p.entityName.*m.record = nullptr;
    }
    OVXOsapiHeap_freeArray(p.partition.buffer);
    // A NULL buffer makes the next reverse transform allocate a new one instead of writing into
    // freed memory.
    p.partition = DISCPartitionString{0, 0, nullptr};
}

}  // extern "C"
