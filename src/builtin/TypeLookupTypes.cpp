// The type-lookup request and reply types. Their calls and returns are
// unions whose C samples keep every case side by side, so they travel
// through an adapter: the wire sample (the interpreter's layout, cases
// overlapping) receives the selected case only. Every other part of them
// has the type code's layout and is handled by the interpreter's layouts.
// The type codes describe fixed types: built once for the process, never
// released.
#include <cstddef>
#include <cstring>

#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"
#include "src/builtin/ChannelFamily.h"

namespace {

// A mask with one bit for each data representation id. XCDR2 has id 2, so its bit is 1 << 2 = 4.
constexpr DDS_UnsignedLong kXcdr2Only = 4;

DDS_TypeCodeFactory *factory() { return DDS_TypeCodeFactory_get_instance(); }

// Accepts NULL, so the builders can pass on the result of a failed step without testing it. A
// failure of the deletion itself is ignored.
void deleteType(DDS_TypeCode *tc) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    if (tc != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
    }
}

// Changes the annotations of tc in place and returns the same pointer, so it can wrap a build
// expression. NULL passes through, which keeps a failed build visible to the caller.
DDS_TypeCode *xcdr2Only(DDS_TypeCode *tc) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    OVXXCdrTypeCodeAnnotations *annotations = tc == nullptr ? nullptr : DDS_TypeCode_annotations(tc, &ex);
    if (annotations != nullptr) {
        annotations->allowed_data_representation_mask = kXcdr2Only;
    }
    return tc;
}

// One case of a union to be built. The array only carries the types as far as unionType, which
// deletes them, so a type must not be used again or listed in two cases.
struct UnionCase {
    const char *name;
    DDS_UnsignedLong id;
    DDS_Long label1;
    DDS_Long label2;     // 0 and equal to label1: one label
    DDS_TypeCode *type;  // adopted
};

// A union without default case over discriminator; NULL when any part is
// missing or refused. The case types are deleted whatever happens.
template <std::size_t N>
DDS_TypeCode *unionType(const char *name, DDS_ExtensibilityKind extensibility, const DDS_TypeCode *discriminator,
                        const UnionCase (&cases)[N]) {
    // The union starts without members and gets its cases one by one below. The discriminator is
    // only read: it stays with the caller.
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_UnionMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *tc =
        DDS_TypeCodeFactory_create_union_tc_ex(factory(), name, extensibility, discriminator, -1, &none, &ex);
    // Once ok turns false it stays false: the remaining cases are no longer added, but the loop
    // still runs over them to delete their types.
    bool ok = tc != nullptr && ex == DDS_TC_EXCEPTION_NONE;
    for (const UnionCase &c : cases) {
        if (ok) {
            // The label sequence borrows this local array instead of allocating, so the loan must
            // be returned before the array goes out of scope.
            DDS_Long values[2] = {c.label1, c.label2};
            DDS_LongSeq labels = DDS_SEQUENCE_INITIALIZER;
            // Length 2 if the labels differ, otherwise 1. The type identifier's case has two
            // different kinds and gets both labels; a "result" case with 0 and 0 gets the single
            // label 0.
            DDS_LongSeq_loan_contiguous(&labels, values, c.label2 != c.label1 ? 2 : 1, 2);
            (void)DDS_TypeCode_add_member_to_union(tc, c.name, c.id, &labels, c.type, DDS_BOOLEAN_FALSE, &ex);
            DDS_LongSeq_unloan(&labels);
            // A NULL case type comes from a failed build further up and makes the whole union
            // fail.
            ok = c.type != nullptr && ex == DDS_TC_EXCEPTION_NONE;
        }
        // Adding a member does not take the type over, so it is deleted here whether it was added
        // or skipped.
        deleteType(c.type);
    }
    if (!ok) {
        // A union with only some of its cases is never handed out; callers get a complete one or
        // NULL.
        deleteType(tc);
        DDS_ChannelLog_exception("DDS_ChannelTypeCode_build", DDS_LOG_CREATE_FAILURE_s, "union type code");
        return nullptr;
    }
    return tc;
}

// Gives a caller its own copy of a shared type code, to pass to functions that take over what they
// are given. NULL stays NULL.
DDS_TypeCode *copyType(const DDS_TypeCode *tc) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    return tc == nullptr ? nullptr : DDS_TypeCodeFactory_clone_tc(factory(), tc, &ex);
}

// ------------------------------------------------------ type identifiers

const DDS_TypeCode *typeIdentifier() {
    // The type code is shared by everything built from it and lives as long as the process. Users
    // must add it with member(), which leaves it alone, or pass on a copyType of it; adopting it
    // directly would let one owner delete it for all.
    static OVXOsapiOnce once;
    static DDS_TypeCode *tc = nullptr;
    return OVXOsapiOnce_make(once, tc, [] {
        // Minimal and complete hashes have the same 14-octet form, so one case serves both and the
        // discriminator tells which kind it is.
        const UnionCase cases[] = {
            {"equivalence_hash", 1, DDS_XTypes_EK_MINIMAL, DDS_XTypes_EK_COMPLETE, DDS_ChannelTypeCode_octetArray(14)}};
        return unionType("DDS::XTypes::TypeIdentifier", DDS_FINAL_EXTENSIBILITY, &DDS_g_tc_octet, cases);
    });
}

// Member ids are given by position, starting at 0, so the order of the list is part of the type:
// in TypeIdentifierPair, type_identifier1 gets id 0 and type_identifier2 id 1. The types are added
// with member() and stay with the caller, as the shared type identifier requires.
DDS_TypeCode *sequenceOfStruct(const char *name,
                               std::initializer_list<std::pair<const char *, const DDS_TypeCode *>> members) {
    DDS_ChannelTypeCodeBuilder builder(name, DDS_FINAL_EXTENSIBILITY);
    DDS_UnsignedLong id = 0;
    for (const auto &[member, type] : members) {
        builder.member(member, id++, type, DDS_TYPECODE_MEMBER_REQUIRED);
    }
    return DDS_ChannelTypeCode_sequenceOf(builder.done());
}

// The sequence takes over its element type, hence a fresh copy of the shared type identifier for
// each call.
DDS_TypeCode *typeIdentifierSeq() { return DDS_ChannelTypeCode_sequenceOf(copyType(typeIdentifier())); }

// The bound of 32 octets is the same number that reserveContinuationPoint reserves in the samples;
// the two must change together.
DDS_TypeCode *continuationPoint() { return DDS_ChannelTypeCode_octetSeq(32); }

// Member ids of the mutable structures: the hash ids of the member names.
constexpr DDS_UnsignedLong kTypeIdsId = 0x0c536065;
// Used on both sides: a request sends a continuation point and a reply returns one under the same
// id. Member ids have 28 bits, so the top hexadecimal digit of each of these constants is 0.
constexpr DDS_UnsignedLong kContinuationPointId = 0x0508e3d2;
constexpr DDS_UnsignedLong kTypesId = 0x02804ad1;
constexpr DDS_UnsignedLong kCompleteToMinimalId = 0x0b8e6577;
constexpr DDS_UnsignedLong kDependentTypeIdsId = 0x0ba4dfc9;

// Request and reply headers hold their identities as final structures.
DDS_TypeCode *sampleIdentity() {
    // Built anew on each call, because the header that adopts the result becomes its owner. The
    // request and the reply header therefore each call this function.
    DDS_TypeCode *guid = DDS_ChannelTypeCodeBuilder("DDS::FinalGUID_t", DDS_FINAL_EXTENSIBILITY)
                             .adopt("value", 0, DDS_ChannelTypeCode_octetArray(16), DDS_TYPECODE_MEMBER_REQUIRED)
                             .done();
    // A 64-bit number in two halves, the signed high one first: the value is high * 2^32 + low, so
    // high 1 and low 5 mean 4294967301. The global long and ulong type codes are added with
    // member(), since they must not be taken over.
    DDS_TypeCode *sn = DDS_ChannelTypeCodeBuilder("DDS::FinalSequenceNumber_t", DDS_FINAL_EXTENSIBILITY)
                           .member("high", 0, &DDS_g_tc_long, DDS_TYPECODE_MEMBER_REQUIRED)
                           .member("low", 1, &DDS_g_tc_ulong, DDS_TYPECODE_MEMBER_REQUIRED)
                           .done();
    // The two parts built above now belong to this structure and must not be deleted separately.
    return DDS_ChannelTypeCodeBuilder("DDS::FinalSampleIdentity", DDS_FINAL_EXTENSIBILITY)
        .adopt("writer_guid", 0, guid, DDS_TYPECODE_MEMBER_REQUIRED)
        .adopt("sequence_number", 1, sn, DDS_TYPECODE_MEMBER_REQUIRED)
        .done();
}

// A request or a reply: its header, then the union of the two operations
// (the getTypes case first, named firstCase). Takes every type given.
DDS_TypeCode *operationsMessage(const char *name, DDS_TypeCode *header, const char *unionMember, const char *unionName,
                                const char *firstCase, DDS_TypeCode *getTypes, DDS_TypeCode *getDependencies) {
    // The order of these two cases is relied on elsewhere: caseOf, the cases arrays of the two
    // CallShape constants and partsOf all use index 0 for getTypes and 1 for the dependencies.
    // Each label is given twice, which means a single label.
    const UnionCase cases[] = {
        {firstCase, 1, DDS_XTypes_TypeLookup_getTypes_HashId, DDS_XTypes_TypeLookup_getTypes_HashId, getTypes},
        {"getTypeDependencies", 2, DDS_XTypes_TypeLookup_getDependencies_HashId,
         DDS_XTypes_TypeLookup_getDependencies_HashId, getDependencies}};
    // Takes over getTypes and getDependencies even if it fails, so nothing is left to release for
    // them here.
    DDS_TypeCode *operations = unionType(unionName, DDS_EXTENSIBLE_EXTENSIBILITY, &DDS_g_tc_long, cases);
    // The header must stay member 0 and the union member 1, because partsOf fetches them by these
    // positions. The representation mask is set on the finished message.
    return xcdr2Only(DDS_ChannelTypeCodeBuilder(name, DDS_FINAL_EXTENSIBILITY)
                         .adopt("header", 0, header, DDS_TYPECODE_MEMBER_REQUIRED)
                         .adopt(unionMember, 1, operations, DDS_TYPECODE_MEMBER_REQUIRED)
                         .done());
}

DDS_TypeCode *requestType() {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // A string type with a bound of 255 characters, made for the header's instanceName and handed
    // to it below.
    DDS_TypeCode *name = DDS_TypeCodeFactory_create_string_tc(factory(), 255, &ex);
    DDS_TypeCode *header = DDS_ChannelTypeCodeBuilder("DDS::RequestHeader", DDS_FINAL_EXTENSIBILITY)
                               .adopt("requestId", 0, sampleIdentity(), DDS_TYPECODE_MEMBER_REQUIRED)
                               .adopt("instanceName", 1, name, DDS_TYPECODE_MEMBER_REQUIRED)
                               .done();
    // In the mutable structures members are identified by id and not by position, so they carry
    // the hash ids from above instead of 0, 1 and so on.
    DDS_TypeCode *getTypes =
        DDS_ChannelTypeCodeBuilder("DDS::XTypes::TypeLookup_getTypes_In", DDS_MUTABLE_EXTENSIBILITY)
            .adopt("type_ids", kTypeIdsId, typeIdentifierSeq(), DDS_TYPECODE_MEMBER_REQUIRED)
            .done();
    // Has the same type_ids member as the other operation, but with its own sequence type: each
    // structure adopts the type it is given, so the two cannot share one.
    DDS_TypeCode *getDependencies =
        DDS_ChannelTypeCodeBuilder("DDS::XTypes::TypeLookup_getTypeDependencies_In", DDS_MUTABLE_EXTENSIBILITY)
            .adopt("type_ids", kTypeIdsId, typeIdentifierSeq(), DDS_TYPECODE_MEMBER_REQUIRED)
            .adopt("continuation_point", kContinuationPointId, continuationPoint(), DDS_TYPECODE_MEMBER_REQUIRED)
            .done();
    // Every type built above is handed over here; none remains to be deleted in this function.
    return operationsMessage("DDS::XTypes::TypeLookup_Request", header, "data", "DDS::XTypes::TypeLookup_Call",
                             "getTypes", getTypes, getDependencies);
}

DDS_TypeCode *replyType() {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // The enum is created empty and filled by the loop below.
    DDS_EnumMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *remoteEx = DDS_TypeCodeFactory_create_enum_tc(factory(), "DDS::RemoteExceptionCode_t", &none, &ex);
    const char *const names[] = {"REMOTE_EX_OK",
                                 "REMOTE_EX_UNSUPPORTED",
                                 "REMOTE_EX_INVALID_ARGUMENT",
                                 "REMOTE_EX_OUT_OF_RESOURCES",
                                 "REMOTE_EX_UNKNOWN_OPERATION",
                                 "REMOTE_EX_UNKNOWN_EXCEPTION"};
    // The array index is the ordinal, so the order of names fixes the values on the wire:
    // REMOTE_EX_OK is 0 and REMOTE_EX_UNKNOWN_EXCEPTION is 5. The loop is skipped if the enum
    // could not be created.
    for (DDS_Long i = 0; remoteEx != nullptr && i < 6; ++i) {
        (void)DDS_TypeCode_add_member_to_enum(remoteEx, names[i], i, &ex);
    }
    DDS_TypeCode *header = DDS_ChannelTypeCodeBuilder("DDS::ReplyHeader", DDS_FINAL_EXTENSIBILITY)
                               .adopt("relatedRequestId", 0, sampleIdentity(), DDS_TYPECODE_MEMBER_REQUIRED)
                               .adopt("remoteEx", 1, remoteEx, DDS_TYPECODE_MEMBER_REQUIRED)
                               .done();
    // The shared type identifier goes in with member() and the newly made types with adopt(). The
    // type object is declared as a plain octet sequence without bound, so its contents are not
    // described by this type code.
    DDS_TypeCode *typesOut =
        DDS_ChannelTypeCodeBuilder("DDS::XTypes::TypeLookup_getTypes_Out", DDS_MUTABLE_EXTENSIBILITY)
            .adopt("types", kTypesId,
                   DDS_ChannelTypeCode_sequenceOf(
                       DDS_ChannelTypeCodeBuilder("DDS::XTypes::TypeIdentifierTypeObjectPair", DDS_FINAL_EXTENSIBILITY)
                           .member("type_identifier", 0, typeIdentifier(), DDS_TYPECODE_MEMBER_REQUIRED)
                           .adopt("type_object", 1, DDS_ChannelTypeCode_octetSeq(DDS_TYPECODE_LENGTH_UNBOUNDED),
                                  DDS_TYPECODE_MEMBER_REQUIRED)
                           .done()),
                   DDS_TYPECODE_MEMBER_REQUIRED)
            .adopt("complete_to_minimal", kCompleteToMinimalId,
                   sequenceOfStruct("DDS::XTypes::TypeIdentifierPair",
                                    {{"type_identifier1", typeIdentifier()}, {"type_identifier2", typeIdentifier()}}),
                   DDS_TYPECODE_MEMBER_REQUIRED)
            .done();
    // Pairs each dependent type identifier with a size, followed by the continuation point that
    // matches the one in the request.
    DDS_TypeCode *dependenciesOut =
        DDS_ChannelTypeCodeBuilder("DDS::XTypes::TypeLookup_getTypeDependencies_Out", DDS_MUTABLE_EXTENSIBILITY)
            .adopt("dependent_typeids", kDependentTypeIdsId,
                   sequenceOfStruct("DDS::XTypes::TypeIdentifierWithSize",
                                    {{"type_id", typeIdentifier()}, {"typeobject_serialized_size", &DDS_g_tc_ulong}}),
                   DDS_TYPECODE_MEMBER_REQUIRED)
            .adopt("continuation_point", kContinuationPointId, continuationPoint(), DDS_TYPECODE_MEMBER_REQUIRED)
            .done();
    // An alias of long that serves as the discriminator of the dependencies result; the getTypes
    // result uses long directly.
    DDS_TypeCode *returnCode = DDS_TypeCodeFactory_create_alias_tc(factory(), "DDS::Builtin_ReturnCode_t",
                                                                   &DDS_g_tc_long, DDS_BOOLEAN_FALSE, &ex);
    // Both labels are 0, so the case has the single label 0. The union has no default, so any
    // other return code selects no case and travels without a result.
    const UnionCase typesCases[] = {{"result", 1, 0, 0, typesOut}};
    const UnionCase dependenciesCases[] = {{"result", 1, 0, 0, dependenciesOut}};
    DDS_TypeCode *typesResult =
        unionType("DDS::XTypes::TypeLookup_getTypes_Result", DDS_EXTENSIBLE_EXTENSIBILITY, &DDS_g_tc_long, typesCases);
    DDS_TypeCode *dependenciesResult = returnCode == nullptr
                                           ? nullptr
                                           : unionType("DDS::XTypes::TypeLookup_getTypeDependencies_Result",
                                                       DDS_EXTENSIBLE_EXTENSIBILITY, returnCode, dependenciesCases);
    // unionType does not take over its discriminator, so the alias is released here, after its
    // only use.
    deleteType(returnCode);
    // The first case is named "getType" here but "getTypes" in the request; the name is passed in
    // because the two unions differ in it.
    return operationsMessage("DDS::XTypes::TypeLookup_Reply", header, "return", "DDS::XTypes::TypeLookup_Return",
                             "getType", typesResult, dependenciesResult);
}

// --------------------------------------------- samples with side-by-side cases

// Where a type-lookup sample keeps its header and the cases of its union.
struct CallShape {
    // Offset from the start of the C sample, as is call below. The offsets in cases count from the
    // start of the union instead, so a case lies at call + cases[i].
    std::size_t header;
    std::size_t call;      // the union: _d first
    std::size_t cases[2];  // offsets of the cases within the union
};

// A constant with static storage, because SideBySide takes it as a reference template argument.
// The cases are listed in the order of caseOf: getTypes, then the dependencies.
constexpr CallShape kRequestShape{
    offsetof(DDS_XTypes_TypeLookup_Request, header),
    offsetof(DDS_XTypes_TypeLookup_Request, data),
    {offsetof(DDS_XTypes_TypeLookup_Call, _u.getTypes), offsetof(DDS_XTypes_TypeLookup_Call, _u.getTypeDependencies)}};
// The same order of cases as in the request, although the members are called _return and getType
// here.
constexpr CallShape kReplyShape{offsetof(DDS_XTypes_TypeLookup_Reply, header),
                                offsetof(DDS_XTypes_TypeLookup_Reply, _return),
                                {offsetof(DDS_XTypes_TypeLookup_Return, _u.getType),
                                 offsetof(DDS_XTypes_TypeLookup_Return, _u.getTypeDependencies)}};

// Two overloads, so that an address derived from a const sample stays const.
char *at(void *p, std::size_t offset) { return static_cast<char *>(p) + offset; }
const char *at(const void *p, std::size_t offset) { return static_cast<const char *>(p) + offset; }

// The wire side's counterpart of CallShape: offsets and layouts as the interpreter sees them. The
// case layouts also serve the C sample, whose cases have the same inner layout and differ only in
// where they are placed.
struct Parts {
    OVXXCdrLayoutMember header;
    OVXXCdrLayoutMember call;
    const OVXXCdrLayout *cases[2];
};

// Looks up the layouts anew for each operation. It returns false if the programs or their layout
// are missing, or if the message or its union does not have exactly two members; parts may then be
// only partly filled and must not be used.
bool partsOf(const OVXXCdrInterpreterPrograms *programs, Parts *parts) {
    const OVXXCdrLayout *top = programs == nullptr ? nullptr : OVXXCdrInterpreterPrograms_getLayout(programs);
    if (top == nullptr || OVXXCdrLayout_getMemberCount(top) != 2) {
        return false;
    }
    // Positions 0 and 1 are the order in which operationsMessage adds the header and the union.
    parts->header = OVXXCdrLayout_getMember(top, 0);
    parts->call = OVXXCdrLayout_getMember(top, 1);
    if (OVXXCdrLayout_getMemberCount(parts->call.type) != 2) {
        return false;
    }
    // Case i of the layout is case i of the type code, so the indices agree with those of caseOf.
    for (std::uint32_t i = 0; i < 2; ++i) {
        parts->cases[i] = OVXXCdrLayout_getMember(parts->call.type, i).type;
    }
    return true;
}

// The case index _d selects, or -1.
int caseOf(DDS_Long d) {
    // Translates a label into the index used for Shape.cases and Parts::cases. Any other
    // discriminator gives -1, which the callers treat as "no case selected" and not as an error.
    return d == DDS_XTypes_TypeLookup_getTypes_HashId ? 0 : d == DDS_XTypes_TypeLookup_getDependencies_HashId ? 1 : -1;
}

// Operations on a C sample whose union cases lie side by side. Shape and family are template
// arguments, so each operation is a plain static function whose address can go into a
// DDS_ChannelSampleAdapter, with no object to carry around.
template <const CallShape &Shape, class Family>
struct SideBySide {
    // Used by initialize, finalize and copy. The two wire conversions work with the programs
    // handed to them.
    static const OVXXCdrInterpreterPrograms *programs() { return Family::programs(); }
    // The discriminator is the first member of the union, so the union's own offset is enough to
    // reach it.
    static DDS_Long &discriminator(void *s) { return *reinterpret_cast<DDS_Long *>(at(s, Shape.call)); }
    static DDS_Long discriminator(const void *s) { return *reinterpret_cast<const DDS_Long *>(at(s, Shape.call)); }
    // Adds the two offsets because those in cases are relative to the union. The index must be 0
    // or 1; a -1 from caseOf has to be sorted out before the call.
    static void *caseAt(void *s, int i) { return at(s, Shape.call + Shape.cases[i]); }
    static const void *caseAt(const void *s, int i) { return at(s, Shape.call + Shape.cases[i]); }

    // Prepares the header and both cases, whichever one is selected later. Since the cases do not
    // overlap in the C sample, a user can set the discriminator and fill in either case without
    // further preparation.
    static bool initialize(void *s) {
        Parts parts{};
        if (!partsOf(programs(), &parts) || !OVXXCdrLayout_initialize(parts.header.type, at(s, Shape.header))) {
            return false;
        }
        discriminator(s) = 0;
        for (int i = 0; i < 2; ++i) {
            if (!OVXXCdrLayout_initialize(parts.cases[i], caseAt(s, i))) {
                return false;
            }
        }
        return true;
    }
    // Releases both cases whatever the discriminator says, because initialize prepared both. A
    // NULL sample is ignored.
    static void finalize(void *s) {
        Parts parts{};
        if (s == nullptr || !partsOf(programs(), &parts)) {
            return;
        }
        OVXXCdrLayout_finalize(parts.header.type, at(s, Shape.header));
        for (int i = 0; i < 2; ++i) {
            OVXXCdrLayout_finalize(parts.cases[i], caseAt(s, i));
        }
    }
    // The destination must be initialized. Only the selected case is copied: if the source holds
    // getTypes, the destination's dependencies case keeps its former contents, which its
    // discriminator no longer selects.
    static bool copy(void *dst, const void *src) {
        Parts parts{};
        if (dst == nullptr || src == nullptr || !partsOf(programs(), &parts) ||
            !OVXXCdrLayout_copy(parts.header.type, at(dst, Shape.header), at(src, Shape.header))) {
            return false;
        }
        discriminator(dst) = discriminator(src);
        const int i = caseOf(discriminator(src));
        // Without a selected case the copy is complete after the header and discriminator, and
        // succeeds.
        return i < 0 || OVXXCdrLayout_copy(parts.cases[i], caseAt(dst, i), caseAt(src, i));
    }
    // Fills the wire sample from the C sample. Source positions come from Shape and destination
    // positions from the layout, as the two place their union cases differently.
    static bool toWire(const OVXXCdrInterpreterPrograms *p, const void *s, void *wire) {
        Parts parts{};
        if (!partsOf(p, &parts) ||
            !OVXXCdrLayout_copy(parts.header.type, at(wire, parts.header.offset), at(s, Shape.header))) {
            return false;
        }
        void *call = at(wire, parts.call.offset);
        const int i = caseOf(discriminator(s));
        // Has to come before the case is copied: the wire cases share the same memory, so the
        // union must be switched to the right one first. It is also called for an unknown
        // discriminator, and its refusal makes the conversion fail.
        if (!OVXXCdrLayout_selectCase(parts.call.type, call, discriminator(s))) {
            return false;
        }
        return i < 0 || OVXXCdrLayout_copy(
                            parts.cases[i],
                            at(call, OVXXCdrLayout_getMember(parts.call.type, static_cast<std::uint32_t>(i)).offset),
                            caseAt(s, i));
    }
    // The reverse of toWire, into an initialized C sample. The case that the wire sample does not
    // select is left as it was.
    static bool fromWire(const OVXXCdrInterpreterPrograms *p, void *s, const void *wire) {
        Parts parts{};
        if (!partsOf(p, &parts) ||
            !OVXXCdrLayout_copy(parts.header.type, at(s, Shape.header), at(wire, parts.header.offset))) {
            return false;
        }
        const void *call = at(wire, parts.call.offset);
        // Read through the layout and not at a fixed offset, then narrowed to the 32-bit type of
        // _d.
        const auto d = static_cast<DDS_Long>(OVXXCdrLayout_getDiscriminatorValue(parts.call.type, call));
        discriminator(s) = d;
        const int i = caseOf(d);
        // An unknown discriminator is kept in the sample and counts as success, so the receiver
        // can see it and decide what to do.
        return i < 0 || OVXXCdrLayout_copy(
                            parts.cases[i], caseAt(s, i),
                            at(call, OVXXCdrLayout_getMember(parts.call.type, static_cast<std::uint32_t>(i)).offset));
    }
};

// Declared ahead because the definitions form a circle: the family names the traits, SideBySide
// names the family, and the traits' adapter names the functions of SideBySide.
struct RequestTraits;
struct ReplyTraits;
using RequestFamily = DDS_ChannelFamily<RequestTraits>;
using ReplyFamily = DDS_ChannelFamily<ReplyTraits>;
using RequestCases = SideBySide<kRequestShape, RequestFamily>;
using ReplyCases = SideBySide<kReplyShape, ReplyFamily>;

// Continuation points keep room for their 32 octets from the start.
bool reserveContinuationPoint(DDS_OctetSeq *seq) { return DDS_OctetSeq_set_maximum(seq, 32); }

// What DDS_ChannelFamily is given for the request: its names, the builder of its type code, and
// the adapter that stands between the C sample and the wire sample.
struct RequestTraits {
    using Sample = DDS_XTypes_TypeLookup_Request;
    static constexpr const char *registeredName = DDS_TYPE_LOOKUP_SERVICE_REQUEST_TYPE_NAME;
    static constexpr const char *typeName = "DDS::XTypes::TypeLookup_Request";
    static constexpr const char *heapName = DDS_TYPE_LOOKUP_SERVICE_REQUEST_TYPE_NAME;
    static DDS_TypeCode *buildTypeCode() { return requestType(); }
    static bool initialize(void *s) {
        // The order matters: the continuation point must be an initialized sequence before its
        // maximum can be set. If the first step fails, the second is not tried.
        return RequestCases::initialize(s) &&
               reserveContinuationPoint(&static_cast<Sample *>(s)->data._u.getTypeDependencies.continuation_point);
    }
    // The size is that of the C sample with its separate cases, not of the wire sample. Only
    // initialize is the traits' own, for the reserved octets; the other four come straight from
    // RequestCases.
    static constexpr DDS_ChannelSampleAdapter adapter{sizeof(Sample),          &initialize,
                                                      &RequestCases::finalize, &RequestCases::copy,
                                                      &RequestCases::toWire,   &RequestCases::fromWire};
};

// The reply's counterpart of RequestTraits, with the same parts in the same roles.
struct ReplyTraits {
    using Sample = DDS_XTypes_TypeLookup_Reply;
    static constexpr const char *registeredName = DDS_TYPE_LOOKUP_SERVICE_REPLY_TYPE_NAME;
    static constexpr const char *typeName = "DDS::XTypes::TypeLookup_Reply";
    static constexpr const char *heapName = DDS_TYPE_LOOKUP_SERVICE_REPLY_TYPE_NAME;
    static DDS_TypeCode *buildTypeCode() { return replyType(); }
    static bool initialize(void *s) {
        // The continuation point lies one union deeper than in the request, inside the "result" of
        // the dependencies case.
        return ReplyCases::initialize(s) &&
               reserveContinuationPoint(
                   &static_cast<Sample *>(s)->_return._u.getTypeDependencies._u.result.continuation_point);
    }
    static constexpr DDS_ChannelSampleAdapter adapter{sizeof(Sample),    &initialize,         &ReplyCases::finalize,
                                                      &ReplyCases::copy, &ReplyCases::toWire, &ReplyCases::fromWire};
};

// ------------------------------------------------- sequence element values

DDS_Boolean pairInitialize(DDS_XTypes_TypeIdentifierTypeObjectPair *e, const DDS_TypeAllocationParams_t *) {
    *e = DDS_XTypes_TypeIdentifierTypeObjectPair{};
    // The identifier needs no more than the zeroing above; the octet sequence has its own
    // initializer and decides the result.
    return DDS_OctetSeq_initialize(&e->type_object);
}

// Only the type object owns storage, so the identifier needs no release.
void pairFinalize(DDS_XTypes_TypeIdentifierTypeObjectPair *e, const DDS_TypeDeallocationParams_t *) {
    DDS_OctetSeq_finalize(&e->type_object);
}

// The destination's type_object must be an initialized sequence. If copying it fails, the
// identifier has already been replaced, so the element must not be used as a valid pair.
DDS_Boolean pairCopy(DDS_XTypes_TypeIdentifierTypeObjectPair *dst, const DDS_XTypes_TypeIdentifierTypeObjectPair *src) {
    dst->type_identifier = src->type_identifier;
    return DDS_OctetSeq_copy(&dst->type_object, &src->type_object) != nullptr;
}

}  // namespace

// Connects each traits structure to the public functions of its type. Of the sequences that
// follow, those with plain element operations hold elements without storage of their own; the
// identifier and object pair needs the three functions above because of its octet sequence, and
// requests and replies use their types' own operations.
DDS_CHANNEL_TYPE_DEFINE(DDS_XTypes_TypeLookup_Request, RequestTraits)
DDS_CHANNEL_TYPE_DEFINE(DDS_XTypes_TypeLookup_Reply, ReplyTraits)

DDS_SEQUENCE_DEFINE(DDS_XTypes_TypeIdentifierSeq, DDS_XTypes_TypeIdentifier, DDS_C_API, DDS_SEQUENCE_PLAIN_INITIALIZE,
                    DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE(DDS_XTypes_TypeIdentifierPairSeq, DDS_XTypes_TypeIdentifierPair, DDS_C_API,
                    DDS_SEQUENCE_PLAIN_INITIALIZE, DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE(DDS_XTypes_TypeIdentifierWithSizeSeq, DDS_XTypes_TypeIdentifierWithSize, DDS_C_API,
                    DDS_SEQUENCE_PLAIN_INITIALIZE, DDS_SEQUENCE_PLAIN_FINALIZE, DDS_SEQUENCE_PLAIN_COPY)
DDS_SEQUENCE_DEFINE(DDS_XTypes_TypeIdentifierTypeObjectPairSeq, DDS_XTypes_TypeIdentifierTypeObjectPair, DDS_C_API,
                    pairInitialize, pairFinalize, pairCopy)
DDS_SEQUENCE_DEFINE(DDS_XTypes_TypeLookup_RequestSeq, DDS_XTypes_TypeLookup_Request, DDS_C_API,
                    DDS_XTypes_TypeLookup_Request_initialize_w_params, DDS_XTypes_TypeLookup_Request_finalize_w_params,
                    DDS_XTypes_TypeLookup_Request_copy)
DDS_SEQUENCE_DEFINE(DDS_XTypes_TypeLookup_ReplySeq, DDS_XTypes_TypeLookup_Reply, DDS_C_API,
                    DDS_XTypes_TypeLookup_Reply_initialize_w_params, DDS_XTypes_TypeLookup_Reply_finalize_w_params,
                    DDS_XTypes_TypeLookup_Reply_copy)
