// Typed get and set of single values, strings, arrays and sequences, and
// the member information queries. One engine serves every primitive kind.
#include <cstring>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_string.h"
#include "src/dynamicdata/DynamicDataImpl.h"
#include "src/runtime/Arguments.h"

namespace {

using Location = DDS_DynamicData2MemberLocation;

// Linear search over a short braced list, which keeps the kind tables below readable as sets. An
// empty list gives false.
bool in(DDS_TCKind kind, std::initializer_list<DDS_TCKind> kinds) {
    for (DDS_TCKind k : kinds) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

// The member kinds a getter of the requested kind reads.
bool getAllowed(DDS_TCKind member, DDS_TCKind requested, bool unsignedAsSigned) {
    // Kinds that the 16, 32 and 64-bit integer getters all accept. An initializer_list only refers
    // to its array, so the list is static to give that array the same lifetime as the list itself.
    static const std::initializer_list<DDS_TCKind> small = {DDS_TK_INT8, DDS_TK_UINT8, DDS_TK_OCTET, DDS_TK_CHAR,
                                                            DDS_TK_WCHAR};
    // Equal kinds pass before the switch, so its cases name just the kinds that differ from the
    // request. Kinds without a case, such as BOOLEAN or FLOAT, are therefore readable only through
    // the getter of their own kind.
    if (member == requested) {
        return true;
    }
    // Each case lists the narrower or equally wide kinds the request can take in. A LONG getter,
    // for instance, reads OCTET, SHORT and ENUM members, reads ULONG just when unsignedAsSigned is
    // set, and refuses LONGLONG. A kind added here must also be one that
    // DDS_TypeCodeSupport2_copyPrimitive can convert, because getPrimitiveI hands it every pair
    // that passes with differing kinds.
    switch (requested) {
        case DDS_TK_WCHAR:
            return member == DDS_TK_CHAR;
        case DDS_TK_OCTET:
            return member == DDS_TK_UINT8;
        case DDS_TK_UINT8:
            return member == DDS_TK_OCTET;
        // A signed byte has no narrower source, so without unsignedAsSigned an INT8 getter reads
        // INT8 members and nothing else.
        case DDS_TK_INT8:
            return unsignedAsSigned && in(member, {DDS_TK_OCTET, DDS_TK_UINT8});
        case DDS_TK_SHORT:
            return in(member, small) || (unsignedAsSigned && member == DDS_TK_USHORT);
        case DDS_TK_USHORT:
            return in(member, small);
        case DDS_TK_LONG:
            return in(member, small) || in(member, {DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_ENUM}) ||
                   (unsignedAsSigned && member == DDS_TK_ULONG);
        // The unsigned requests do not consult unsignedAsSigned. A ULONG getter takes both 16-bit
        // kinds and enumerations but refuses a LONG member.
        case DDS_TK_ULONG:
            return in(member, small) || in(member, {DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_ENUM});
        case DDS_TK_LONGLONG:
            return in(member, small) ||
                   in(member, {DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_LONG, DDS_TK_ULONG, DDS_TK_ENUM}) ||
                   (unsignedAsSigned && member == DDS_TK_ULONGLONG);
        // Both 32-bit kinds are accepted here, while a LONGLONG member is refused because no case
        // maps a signed 64-bit member to an unsigned request.
        case DDS_TK_ULONGLONG:
            return in(member, small) ||
                   in(member, {DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_LONG, DDS_TK_ULONG, DDS_TK_ENUM});
        // FLOAT is the one source that widens to DOUBLE; integer members are refused even where a
        // double could hold their value.
        case DDS_TK_DOUBLE:
            return member == DDS_TK_FLOAT;
        default:
            return false;
    }
}

// The element or member kinds a setter (or a collection accessor) of the
// requested kind writes: never a widening.
bool setAllowed(DDS_TCKind member, DDS_TCKind requested, bool unsignedAsSigned) {
    // Enumerations are settled before the equality test, so they are reachable just through the
    // two 32-bit integer kinds, whatever unsignedAsSigned says.
    if (member == DDS_TK_ENUM) {
        return requested == DDS_TK_LONG || requested == DDS_TK_ULONG;
    }
    if (member == requested) {
        return true;
    }
    // OCTET and UINT8 are both one unsigned byte, so the bytes can be copied either way without
    // conversion.
    if (!unsignedAsSigned) {
        return (member == DDS_TK_OCTET && requested == DDS_TK_UINT8) ||
               (member == DDS_TK_UINT8 && requested == DDS_TK_OCTET);
    }
    // Signed requests over unsigned storage of the same width. The callers copy raw bytes, so a
    // SHORT of -1 written to a USHORT member leaves the bits 0xFFFF, which a USHORT getter then
    // reads as 65535. A pair of different widths must not be added here, since the copies are
    // sized by the caller's type.
    return (requested == DDS_TK_SHORT && member == DDS_TK_USHORT) ||
           (requested == DDS_TK_LONG && member == DDS_TK_ULONG) ||
           (requested == DDS_TK_LONGLONG && member == DDS_TK_ULONGLONG) ||
           (requested == DDS_TK_INT8 && in(member, {DDS_TK_OCTET, DDS_TK_UINT8}));
}

// Logs why a kind does not fit and always returns ILLEGAL_OPERATION, so callers can return its
// result directly. For a collection, the kind passed as member may be that of the element, and the
// messages then name the element kind.
DDS_ReturnCode_t refuseKind(DDS_TCKind member, DDS_TCKind requested, const char *method) {
    if (member == DDS_TK_ENUM) {
        DDS_DynamicDataLog_text(method, "%s\n",
                                " Invalid API to get or set an enumeration. Only APIs for DDS_TK_LONG and "
                                "DDS_TK_ULONG (and, to get, DDS_TK_LONGLONG and DDS_TK_ULONGLONG) are valid.");
    } else {
        DDS_DynamicDataLog_text(method, " Value of type (%s) cannot be mapped into a value of type (%s)\n",
                                DDS_TypeCodeSupport2_stringifyTypeKind(member),
                                DDS_TypeCodeSupport2_stringifyTypeKind(requested));
    }
    // Logged for enumerations as well as for the other kinds, after the more specific message
    // above.
    DDS_DynamicDataLog_text(method, " This operation cannot be used for members with TypeCode kind %s.\n",
                            DDS_TypeCodeSupport2_stringifyTypeKind(member));
    return DDS_RETCODE_ILLEGAL_OPERATION;
}

// Rejects negative ids; zero passes. The callers apply it even when a name is given, so a lookup
// by name still needs a non-negative id beside it.
DDS_ReturnCode_t checkId(DDS_DynamicDataMemberId id, const char *method) {
    if (id < 0) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "member_id");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// The refusal of every access whose name or id designates no member of
// the type: the caller is told which member it asked for.
void logInvalidMemberRequest(const DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                             const char *method) {
    // The type name can be unavailable, which the exception code or a null result shows; the
    // message then falls back to "unknown". A null member name is replaced as well, because a null
    // pointer is not a valid argument for %s.
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const char *typeName = DDS_TypeCode_name(OVXXCdrLayout_getTypeCode(self->layout), &ex);
    DDS_DynamicDataLog_text(method, " Cannot find a member (name = \"%s\", id = %d) in type %s\n",
                            name != nullptr ? name : "NULL", static_cast<int>(id),
                            ex == DDS_TC_EXCEPTION_NONE && typeName != nullptr ? typeName : "unknown");
    DDS_DynamicDataLog_text(method, "%s\n", " Invalid member request.");
}

// Whether the type has no such member (logged): a lookup's NO_DATA may
// also mean a member that holds no value, or a path through one.
bool unknownMember(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id, const char *method) {
    // Receives the result of the type lookup, which is then dropped: the return code alone
    // decides.
    Location inType;
    // Repeats the lookup against the type instead of the sample. NO_DATA here means the type lacks
    // the member; any other result, success or another error, gives false and logs nothing from
    // this function.
    if (DDS_DynamicData2_resolveI(self, name, id, DDS_DYNAMICDATA2_RESOLVE_TYPE, &inType, method) !=
        DDS_RETCODE_NO_DATA) {
        return false;
    }
    logInvalidMemberRequest(self, name, id, method);
    return true;
}

// Finds a member to read: NO_DATA when it holds no value.
DDS_ReturnCode_t locateForGet(const DDS_DynamicData *handle, const char *name, DDS_DynamicDataMemberId id,
                              Location *out, const char *method) {
    DDS_DynamicData2 *self = DDS_DynamicData2_ofI(handle);
    // The checks run in a fixed order, object first, then id, then lookup, and the first failure
    // is the code the caller gets.
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkReadableI(self, method);
    if (rc == DDS_RETCODE_OK) {
        rc = checkId(id, method);
    }
    if (rc == DDS_RETCODE_OK) {
        // The false argument makes this a lookup that creates nothing, where locateForSet passes
        // true to have storage made.
        rc = DDS_DynamicData2_resolveMemberI(self, name, id, false, out, method);
        // Run for its log message alone. The return code stays NO_DATA whether the type lacks the
        // member or the member just holds no value, so callers can tell the two apart by the log
        // and not by the code.
        if (rc == DDS_RETCODE_NO_DATA) {
            (void)unknownMember(self, name, id, method);
        }
    }
    // A lookup can succeed and still yield no storage. Turning that into NO_DATA gives the getters
    // their guarantee: after OK, out->value is not null and may be read directly.
    if (rc == DDS_RETCODE_OK && out->value == nullptr) {
        rc = DDS_RETCODE_NO_DATA;
    }
    return rc;
}

// Finds a member to write after its kind is checked, making its storage.
template <typename Check>
DDS_ReturnCode_t locateForSet(DDS_DynamicData *handle, const char *name, DDS_DynamicDataMemberId id, Location *out,
                              Check check, const char *method) {
    DDS_DynamicData2 *self = DDS_DynamicData2_ofI(handle);
    // Writability and the id are settled before any lookup, so a failure here returns with out
    // untouched.
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkWritableI(self, method);
    if (rc == DDS_RETCODE_OK) {
        rc = checkId(id, method);
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // The type is checked before anything is made, so a refused set changes nothing.
    rc = DDS_DynamicData2_resolveI(self, name, id, DDS_DYNAMICDATA2_RESOLVE_TYPE, out, method);
    // Setting an unknown member returns ERROR, whereas the getters return NO_DATA for the same
    // name or id. Callers that compare codes depend on this difference.
    if (rc == DDS_RETCODE_NO_DATA) {
        logInvalidMemberRequest(self, name, id, method);
        return DDS_RETCODE_ERROR;
    }
    // The callback sees a location resolved against the type, so it must judge by out->type and
    // not read out->value. The checks passed in by the setters below keep to that.
    if (rc == DDS_RETCODE_OK) {
        rc = check(*out);
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // The second lookup fills the same location again, now in the sample and with creation
    // allowed. It must stay after the check, or a refused set would leave a newly made member
    // behind.
    rc = DDS_DynamicData2_resolveMemberI(self, name, id, true, out, method);
    // Only the failure to allocate is logged here; other codes go back to the caller as they are.
    if (rc == DDS_RETCODE_OUT_OF_RESOURCES) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "member");
    }
    return rc;
}

}  // namespace

// ------------------------------------------------------------ single values

template <typename T>
static DDS_ReturnCode_t getPrimitiveI(const DDS_DynamicData *self, T *out, const char *name, DDS_DynamicDataMemberId id,
                                      DDS_TCKind requested, bool unsignedAsSigned, const char *method) {
    // A missing output pointer is reported just when the handle itself is present. With a null
    // handle the call goes on to locateForGet, so the handle is judged by the readability check
    // first.
    if (DDS_DynamicData2_ofI(self) != nullptr && out == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "valueOut");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Location loc;
    const DDS_ReturnCode_t rc = locateForGet(self, name, id, &loc, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // The kind comes from the layout found by the lookup, so the check needs a successful
    // locateForGet before it.
    const DDS_TCKind member = DDS_DynamicData2_kindOfLayoutI(loc.type);
    if (!getAllowed(member, requested, unsignedAsSigned)) {
        return refuseKind(member, requested, method);
    }
    // Same kind, so the bytes are copied as they stand. This relies on each accessor pairing its
    // kind with a C type of exactly the stored size.
    if (member == requested) {
        std::memcpy(out, loc.value, sizeof(T));
        return DDS_RETCODE_OK;
    }
    // Conversion goes into a local first, so the caller's variable keeps its old value if the
    // conversion fails.
    T value;
    if (!DDS_TypeCodeSupport2_copyPrimitive(&value, loc.value, requested, member)) {
        DDS_DynamicDataLog_text(method, "%s\n", "cast to primitive failed");
        return DDS_RETCODE_ERROR;
    }
    *out = value;
    return DDS_RETCODE_OK;
}

// Stores one value without converting it: the setter copies sizeof(T) bytes over the member. That
// is why it asks setAllowed, which admits no widening, and not getAllowed. A LONG can be read from
// a SHORT member, but writing one there would put four bytes into two.
template <typename T>
static DDS_ReturnCode_t setPrimitiveI(DDS_DynamicData *self, const char *name, DDS_DynamicDataMemberId id, T value,
                                      DDS_TCKind requested, bool unsignedAsSigned, const char *method) {
    Location loc;
    const DDS_ReturnCode_t rc = locateForSet(
        self, name, id, &loc,
        [&](const Location &found) {
            // Runs inside locateForSet before storage is made, so a kind mismatch leaves the
            // sample as it was.
            const DDS_TCKind member = DDS_DynamicData2_kindOfLayoutI(found.type);
            return setAllowed(member, requested, unsignedAsSigned) ? DDS_RETCODE_OK
                                                                   : refuseKind(member, requested, method);
        },
        method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (requested == DDS_TK_BOOLEAN) {
        // Every true Boolean is stored as 1, so samples compare and serialize alike.
        const DDS_Boolean normalized = value != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        std::memcpy(loc.value, &normalized, 1);
    } else {
        // Signed values for unsigned members of the same width take this path too; the bit pattern
        // is kept and not range checked.
        std::memcpy(loc.value, &value, sizeof(T));
    }
    return DDS_RETCODE_OK;
}

// ------------------------------------------------------------ collections

namespace {

// A common view of a sequence or an array member, so the accessors can copy elements without
// caring which it is. It borrows the sample's storage and frees nothing.
struct Collection {
    const OVXXCdrLayout *layout = nullptr;
    void *values = nullptr;
    // Tells setArrayI whether the length can change: a sequence is resized, while an array has a
    // fixed count.
    bool sequence = false;
    // Current length for a sequence, the count fixed by the type for an array.
    DDS_UnsignedLong count = 0;
    // Can be null for a sequence that has no buffer yet, and goes stale once the sequence is
    // reserved again.
    void *elements = nullptr;  // contiguous elements
};

// Decides from the type alone, so it serves both the getters, after the lookup, and setArrayI,
// before storage exists.
DDS_ReturnCode_t checkCollection(const Location &loc, DDS_TCKind requested, bool unsignedAsSigned, const char *method) {
    const OVXXCdrLayoutKind kind = OVXXCdrLayout_getKind(loc.type);
    // A single value is refused under its own kind, since it has no element to compare.
    if (kind != OVXXCdrLayoutKind::Sequence && kind != OVXXCdrLayoutKind::Array) {
        return refuseKind(DDS_DynamicData2_kindOfLayoutI(loc.type), requested, method);
    }
    const DDS_TCKind element = DDS_DynamicData2_kindOfLayoutI(OVXXCdrLayout_getElement(loc.type));
    // Getters of collections use the strict setter rule too, because elements are copied as one
    // block. A LONG array getter thus refuses SHORT elements, though the LONG getter for a single
    // value accepts a SHORT member.
    if (!setAllowed(element, requested, unsignedAsSigned)) {
        return refuseKind(element, requested, method);
    }
    return DDS_RETCODE_OK;
}

// Expects a location whose type has passed checkCollection and whose value is not null; both are
// dereferenced or trusted without another test.
Collection collectionOf(const Location &loc) {
    Collection c;
    c.layout = loc.type;
    c.values = loc.value;
    c.sequence = OVXXCdrLayout_getKind(loc.type) == OVXXCdrLayoutKind::Sequence;
    if (c.sequence) {
        // Sequences of all element types are read through DDS_ShortSeq. Just the length and the
        // buffer pointer are touched, which relies on the sequence structs having these fields at
        // the same place whatever their element type.
        const auto *seq = static_cast<const DDS_ShortSeq *>(loc.value);
        // A negative length would turn into a huge unsigned count, so it is read as empty.
        c.count = seq->length < 0 ? 0 : static_cast<DDS_UnsignedLong>(seq->length);
        c.elements = seq->contiguous_buffer;
    } else {
        // Array elements lie directly in the member's storage, so the value pointer is itself the
        // first element.
        c.count = OVXXCdrLayout_getElementCount(loc.type);
        c.elements = loc.value;
    }
    return c;
}

}  // namespace

// Copies all elements of a sequence or array, with length used both ways: on entry the capacity of
// the caller's array in elements, on return the member's element count. The sequence getters call
// it twice, once to ask for the count and once to copy.
template <typename T>
static DDS_ReturnCode_t getArrayI(const DDS_DynamicData *self, T *array, DDS_UnsignedLong *length, const char *name,
                                  DDS_DynamicDataMemberId id, DDS_TCKind requested, bool unsignedAsSigned,
                                  const char *method) {
    // Length is needed even for a pure size query, since it carries the answer.
    if (DDS_DynamicData2_ofI(self) != nullptr && length == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Location loc;
    DDS_ReturnCode_t rc = locateForGet(self, name, id, &loc, method);
    if (rc == DDS_RETCODE_OK) {
        rc = checkCollection(loc, requested, unsignedAsSigned, method);
    }
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    const Collection c = collectionOf(loc);
    // A null array asks for the count alone; the value that length had on entry is ignored.
    if (array == nullptr) {
        *length = c.count;
        return DDS_RETCODE_OK;
    }
    // No partial copy is made. With room for 3 and 5 elements stored, length becomes 5, nothing is
    // copied and PRECONDITION_NOT_MET is returned, so the caller can enlarge its array and call
    // again. With room for 10, 5 are copied and length drops to 5.
    if (*length < c.count) {
        DDS_DynamicDataLog_text(method, " length %u is below the member's %u elements\n", *length, c.count);
        *length = c.count;
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // An empty sequence may have a null buffer, and memcpy needs valid pointers even for zero
    // bytes.
    if (c.count > 0) {
        // The count is widened before the multiplication so that the byte size is not computed in
        // 32 bits where size_t is larger.
        std::memcpy(array, c.elements, static_cast<std::size_t>(c.count) * sizeof(T));
    }
    *length = c.count;
    return DDS_RETCODE_OK;
}

// Replaces the whole content of a sequence or array member. Kind and length are checked against
// the type first, then the sequence is resized if there is one, and then the elements are copied
// as a block.
template <typename T>
static DDS_ReturnCode_t setArrayI(DDS_DynamicData *self, const char *name, DDS_DynamicDataMemberId id,
                                  DDS_UnsignedLong length, const T *array, DDS_TCKind requested, bool unsignedAsSigned,
                                  const char *method) {
    // A null array is accepted with length 0, which is how a sequence is emptied.
    if (DDS_DynamicData2_ofI(self) != nullptr && array == nullptr && length > 0) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "array");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Location loc;
    DDS_ReturnCode_t rc = locateForSet(
        self, name, id, &loc,
        [&](const Location &found) {
            DDS_ReturnCode_t check = checkCollection(found, requested, unsignedAsSigned, method);
            if (check != DDS_RETCODE_OK) {
                return check;
            }
            const bool sequence = OVXXCdrLayout_getKind(found.type) == OVXXCdrLayoutKind::Sequence;
            // For a sequence the limit is its bound, a maximum; for an array it is the exact
            // element count.
            const DDS_UnsignedLong limit =
                sequence ? OVXXCdrLayout_getBound(found.type) : OVXXCdrLayout_getElementCount(found.type);
            // With a limit of 10, a sequence accepts 0 to 10 elements and refuses 11, while an
            // array accepts exactly 10 and refuses 9 as well.
            if ((sequence && length > limit) || (!sequence && length != limit)) {
                DDS_DynamicDataLog_text(method, " length %u does not fit the member (%u)\n", length, limit);
                DDS_DynamicDataLog_text(method, "%s\n", "Attemping to set a member length past bounds");
                return DDS_RETCODE_ILLEGAL_OPERATION;
            }
            return DDS_RETCODE_OK;
        },
        method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    Collection c = collectionOf(loc);
    // Only a sequence needs room made for the new length; an array's storage has its full size
    // already.
    if (c.sequence) {
        auto *seq = static_cast<DDS_ShortSeq *>(loc.value);
        // Must come before the length is stored: if no memory can be had, the function returns
        // without announcing elements that have no buffer behind them.
        if (!OVXXCdrLayout_reserveSequence(loc.type, seq, length)) {
            DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "sequence");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        seq->length = static_cast<DDS_Long>(length);
        // Reserving may replace the buffer, so the pointer taken by collectionOf is refreshed.
        // Copying through the old one could write to freed memory.
        c.elements = seq->contiguous_buffer;
    }
    // Skipped for length 0, where the source or the buffer may be null.
    if (length > 0) {
        std::memcpy(c.elements, array, static_cast<std::size_t>(length) * sizeof(T));
    }
    // Applies the same normalization as setPrimitiveI, but on the stored copy because the caller's
    // array is const. Input 0, 1, 7 ends up as 0, 1, 1.
    if (requested == DDS_TK_BOOLEAN) {
        auto *flags = static_cast<DDS_Boolean *>(c.elements);
        for (DDS_UnsignedLong i = 0; i < length; ++i) {
            flags[i] = flags[i] != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_RETCODE_OK;
}

// The array accessors; SUFFIX and JAVA make the _java forms, in which a
// signed accessor also reaches the unsigned elements of its width.
#define DDS_DYNAMICDATA_DEFINE_GET_ARRAY(NAME, SUFFIX, T, KIND, JAVA)                                              \
    DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_array##SUFFIX(const DDS_DynamicData *self, T *array,             \
                                                                DDS_UnsignedLong *length, const char *member_name, \
                                                                DDS_DynamicDataMemberId member_id) {               \
        return getArrayI(self, array, length, member_name, member_id, KIND, JAVA,                                  \
                         "DDS_DynamicData2_get_" #NAME "_array" #SUFFIX);                                          \
    }
// SUFFIX may be empty: pasting then leaves the plain function name, and stringizing gives an empty
// piece in the method name used for the log. The length comes before the array in the setter, the
// reverse of the getter.
#define DDS_DYNAMICDATA_DEFINE_SET_ARRAY(NAME, SUFFIX, T, KIND, JAVA)                                           \
    DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_array##SUFFIX(DDS_DynamicData *self, const char *member_name, \
                                                                DDS_DynamicDataMemberId member_id,              \
                                                                DDS_UnsignedLong length, const T *array) {      \
        return setArrayI(self, member_name, member_id, length, array, KIND, JAVA,                               \
                         "DDS_DynamicData2_set_" #NAME "_array" #SUFFIX);                                       \
    }

// Generates the get and set of a single value plus the array pair for one kind, all with
// unsignedAsSigned off. T has to match the storage size of KIND, as the functions behind it copy
// sizeof(T) bytes per value.
#define DDS_DYNAMICDATA_DEFINE_PRIMITIVE(NAME, T, KIND)                                                             \
    DDS_ReturnCode_t DDS_DynamicData_get_##NAME(const DDS_DynamicData *self, T *value_out, const char *member_name, \
                                                DDS_DynamicDataMemberId member_id) {                                \
        return getPrimitiveI(self, value_out, member_name, member_id, KIND, false, "DDS_DynamicData2_get_" #NAME);  \
    }                                                                                                               \
    DDS_ReturnCode_t DDS_DynamicData_set_##NAME(DDS_DynamicData *self, const char *member_name,                     \
                                                DDS_DynamicDataMemberId member_id, T value) {                       \
        return setPrimitiveI(self, member_name, member_id, value, KIND, false, "DDS_DynamicData2_set_" #NAME);      \
    }                                                                                                               \
    DDS_DYNAMICDATA_DEFINE_GET_ARRAY(NAME, , T, KIND, false)                                                        \
    DDS_DYNAMICDATA_DEFINE_SET_ARRAY(NAME, , T, KIND, false)

// The getter runs getArrayI twice: a null array yields the count, the caller's sequence is sized
// to it, and the second call copies, with count now serving as capacity. T is spelled out because
// it cannot be deduced from nullptr. If the first pass fails, the caller's sequence is not
// touched. The setter passes length and buffer to setArrayI, so an empty sequence clears a
// sequence member even if its buffer is null.
#define DDS_DYNAMICDATA_DEFINE_SEQ(NAME, SUFFIX, T, SEQ, KIND, JAVA)                                               \
    DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_seq##SUFFIX(                                                     \
        const DDS_DynamicData *self, SEQ *seq, const char *member_name, DDS_DynamicDataMemberId member_id) {       \
        const char *const method = "DDS_DynamicData2_get_" #NAME "_seq" #SUFFIX;                                   \
        if (seq == nullptr) {                                                                                      \
            DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "seq");                                  \
            return DDS_RETCODE_BAD_PARAMETER;                                                                      \
        }                                                                                                          \
        DDS_UnsignedLong count = 0;                                                                                \
        DDS_ReturnCode_t rc = getArrayI<T>(self, nullptr, &count, member_name, member_id, KIND, JAVA, method);     \
        if (rc != DDS_RETCODE_OK) {                                                                                \
            return rc;                                                                                             \
        }                                                                                                          \
        if (!SEQ##_ensure_length(seq, static_cast<DDS_Long>(count), static_cast<DDS_Long>(count))) {               \
            DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "sequence");                          \
            return DDS_RETCODE_OUT_OF_RESOURCES;                                                                   \
        }                                                                                                          \
        return getArrayI<T>(self, SEQ##_get_contiguous_buffer(seq), &count, member_name, member_id, KIND, JAVA,    \
                            method);                                                                               \
    }                                                                                                              \
    DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_seq##SUFFIX(DDS_DynamicData *self, const char *member_name,      \
                                                              DDS_DynamicDataMemberId member_id, const SEQ *seq) { \
        const char *const method = "DDS_DynamicData2_set_" #NAME "_seq" #SUFFIX;                                   \
        if (seq == nullptr) {                                                                                      \
            DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "seq");                                  \
            return DDS_RETCODE_BAD_PARAMETER;                                                                      \
        }                                                                                                          \
        const DDS_Long length = SEQ##_get_length(seq);                                                             \
        return setArrayI<T>(self, member_name, member_id, static_cast<DDS_UnsignedLong>(length),                   \
                            SEQ##_get_contiguous_bufferI(seq), KIND, JAVA, method);                                \
    }

// One line per kind gives six functions: get and set for a single value, an array and a sequence.
#define DDS_DYNAMICDATA_DEFINE_KIND(NAME, T, SEQ, KIND) \
    DDS_DYNAMICDATA_DEFINE_PRIMITIVE(NAME, T, KIND)     \
    DDS_DYNAMICDATA_DEFINE_SEQ(NAME, , T, SEQ, KIND, false)

// In each row the C type, the sequence type and the kind must describe the same element. A
// mismatch could still compile, yet the block copies would use the wrong element size.
DDS_DYNAMICDATA_DEFINE_KIND(boolean, DDS_Boolean, DDS_BooleanSeq, DDS_TK_BOOLEAN)
DDS_DYNAMICDATA_DEFINE_KIND(char, DDS_Char, DDS_CharSeq, DDS_TK_CHAR)
DDS_DYNAMICDATA_DEFINE_KIND(wchar, DDS_Wchar, DDS_WcharSeq, DDS_TK_WCHAR)
DDS_DYNAMICDATA_DEFINE_KIND(octet, DDS_Octet, DDS_OctetSeq, DDS_TK_OCTET)
DDS_DYNAMICDATA_DEFINE_KIND(int8, DDS_Int8, DDS_Int8Seq, DDS_TK_INT8)
DDS_DYNAMICDATA_DEFINE_KIND(uint8, DDS_UInt8, DDS_UInt8Seq, DDS_TK_UINT8)
DDS_DYNAMICDATA_DEFINE_KIND(short, DDS_Short, DDS_ShortSeq, DDS_TK_SHORT)
DDS_DYNAMICDATA_DEFINE_KIND(ushort, DDS_UnsignedShort, DDS_UnsignedShortSeq, DDS_TK_USHORT)
DDS_DYNAMICDATA_DEFINE_KIND(long, DDS_Long, DDS_LongSeq, DDS_TK_LONG)
DDS_DYNAMICDATA_DEFINE_KIND(ulong, DDS_UnsignedLong, DDS_UnsignedLongSeq, DDS_TK_ULONG)
DDS_DYNAMICDATA_DEFINE_KIND(longlong, DDS_LongLong, DDS_LongLongSeq, DDS_TK_LONGLONG)
DDS_DYNAMICDATA_DEFINE_KIND(ulonglong, DDS_UnsignedLongLong, DDS_UnsignedLongLongSeq, DDS_TK_ULONGLONG)
DDS_DYNAMICDATA_DEFINE_KIND(float, DDS_Float, DDS_FloatSeq, DDS_TK_FLOAT)
DDS_DYNAMICDATA_DEFINE_KIND(double, DDS_Double, DDS_DoubleSeq, DDS_TK_DOUBLE)
DDS_DYNAMICDATA_DEFINE_KIND(longdouble, DDS_LongDouble, DDS_LongDoubleSeq, DDS_TK_LONGDOUBLE)

#define DDS_DYNAMICDATA_DEFINE_JAVA(NAME, T, KIND)                                                                    \
    DDS_ReturnCode_t DDS_DynamicData_get_##NAME##_java(const DDS_DynamicData *self, T *value_out,                     \
                                                       const char *member_name, DDS_DynamicDataMemberId member_id) {  \
        return getPrimitiveI(self, value_out, member_name, member_id, KIND, true,                                     \
                             "DDS_DynamicData2_get_" #NAME "_java");                                                  \
    }                                                                                                                 \
    DDS_ReturnCode_t DDS_DynamicData_set_##NAME##_java(DDS_DynamicData *self, const char *member_name,                \
                                                       DDS_DynamicDataMemberId member_id, T value) {                  \
        return setPrimitiveI(self, member_name, member_id, value, KIND, true, "DDS_DynamicData2_set_" #NAME "_java"); \
    }

#define DDS_DYNAMICDATA_DEFINE_JAVA_COLLECTIONS(NAME, T, SEQ, KIND) \
    DDS_DYNAMICDATA_DEFINE_JAVA(NAME, T, KIND)                      \
    DDS_DYNAMICDATA_DEFINE_GET_ARRAY(NAME, _java, T, KIND, true)    \
    DDS_DYNAMICDATA_DEFINE_SET_ARRAY(NAME, _java, T, KIND, true)    \
    DDS_DYNAMICDATA_DEFINE_SEQ(NAME, _java, T, SEQ, KIND, true)

DDS_DYNAMICDATA_DEFINE_JAVA_COLLECTIONS(short, DDS_Short, DDS_ShortSeq, DDS_TK_SHORT)
DDS_DYNAMICDATA_DEFINE_JAVA_COLLECTIONS(long, DDS_Long, DDS_LongSeq, DDS_TK_LONG)
DDS_DYNAMICDATA_DEFINE_JAVA_COLLECTIONS(longlong, DDS_LongLong, DDS_LongLongSeq, DDS_TK_LONGLONG)
DDS_DYNAMICDATA_DEFINE_GET_ARRAY(wchar, _java, DDS_Wchar, DDS_TK_WCHAR, true)

// ------------------------------------------------------------ strings

namespace {

// Lengths are counted in characters of the given type without the terminator. The overloads let
// getText and setText share one body for narrow and wide strings.
std::size_t unitsOf(const char *s) { return std::strlen(s); }
std::size_t unitsOf(const DDS_Wchar *s) { return DDS_Wstring_length(s); }
// The first parameter serves just to select the overload. The count leaves out the terminator, for
// which the string allocators add room themselves; getText relies on that when it copies one unit
// more.
char *allocateUnits(const char *, std::size_t n) { return DDS_String_alloc(n); }
DDS_Wchar *allocateUnits(const DDS_Wchar *, std::size_t n) {
    return DDS_Wstring_alloc(static_cast<DDS_UnsignedLong>(n));
}

// Copies a string out in one of two ways. If *value is null, a new string is allocated and the
// caller owns it; otherwise *value is the caller's buffer and *size its capacity, terminator
// included.
template <typename C>
DDS_ReturnCode_t getText(const DDS_DynamicData *self, C **value, DDS_UnsignedLong *size, const char *name,
                         DDS_DynamicDataMemberId id, DDS_TCKind requested, const char *method) {
    if (DDS_DynamicData2_ofI(self) != nullptr && value == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Location loc;
    const DDS_ReturnCode_t rc = locateForGet(self, name, id, &loc, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    const DDS_TCKind member = DDS_DynamicData2_kindOfLayoutI(loc.type);
    // Text must match exactly: a narrow getter does not read a wide string, nor the other way
    // round.
    if (member != requested) {
        return refuseKind(member, requested, method);
    }
    static const C empty[1] = {0};
    // The member's storage holds a pointer to the characters and not the characters, hence the
    // extra level of indirection. A null pointer there is read as an empty string, so an unset
    // string is returned as "" and not as an error.
    const C *stored = *static_cast<C *const *>(loc.value);
    stored = stored == nullptr ? empty : stored;
    const std::size_t units = unitsOf(stored);
    // Size may be null in this mode, as there is no capacity to check.
    if (*value == nullptr) {
        C *fresh = allocateUnits(stored, units);
        if (fresh == nullptr) {
            DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "string");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        *value = fresh;
    } else if (size == nullptr || *size < units + 1) {
        // Reached when the buffer is too small or its size was not given. Where possible the
        // needed size is returned, terminator included: a stored "hello" asks for 6. The buffer
        // itself is left unchanged.
        if (size != nullptr) {
            *size = static_cast<DDS_UnsignedLong>(units + 1);
        }
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "size");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    // One unit more than the length, so the terminator is copied along.
    std::memcpy(*value, stored, (units + 1) * sizeof(C));
    // Reports the units written including the terminator, 6 for "hello", and so one more than the
    // length that fillInfo gives.
    if (size != nullptr) {
        *size = static_cast<DDS_UnsignedLong>(units + 1);
    }
    return DDS_RETCODE_OK;
}

// Stores a copy of the text once its kind and length fit the type. The value must not be null, as
// its length is taken here; the two public setters see to that, each in its own way.
template <typename C>
DDS_ReturnCode_t setText(DDS_DynamicData *self, const char *name, DDS_DynamicDataMemberId id, const C *value,
                         DDS_TCKind requested, const char *method) {
    Location loc;
    const DDS_ReturnCode_t rc = locateForSet(
        self, name, id, &loc,
        [&](const Location &found) {
            const DDS_TCKind member = DDS_DynamicData2_kindOfLayoutI(found.type);
            if (member != requested) {
                return refuseKind(member, requested, method);
            }
            const std::uint32_t bound = OVXXCdrLayout_getBound(found.type);
            // The bound leaves out the terminator: a bound of 5 accepts "hello" and refuses six
            // characters. For narrow strings the count is in bytes, so a character encoded in
            // several bytes uses up several units. Text that is too long is refused and not cut.
            if (bound != OVXXCDR_LAYOUT_UNBOUNDED && unitsOf(value) > bound) {
                DDS_DynamicDataLog_text(method, " length %u exceeds the bound %u\n",
                                        static_cast<unsigned>(unitsOf(value)), bound);
                DDS_DynamicDataLog_text(method, "%s\n", "Input member length too long");
                return DDS_RETCODE_ILLEGAL_OPERATION;
            }
            return DDS_RETCODE_OK;
        },
        method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    // The copy works on a member's representation, which for a string is a pointer to characters,
    // so it is given the address of a pointer and not the text.
    const C *source = value;
    if (!OVXXCdrLayout_copy(loc.type, loc.value, &source)) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "string");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    return DDS_RETCODE_OK;
}

}  // namespace

DDS_ReturnCode_t DDS_DynamicData_get_string(const DDS_DynamicData *self, char **value, DDS_UnsignedLong *size,
                                            const char *member_name, DDS_DynamicDataMemberId member_id) {
    // No conversion between narrow and wide takes place; a wide member is refused by the kind
    // check.
    return getText(self, value, size, member_name, member_id, DDS_TK_STRING, "DDS_DynamicData2_get_string");
}

DDS_ReturnCode_t DDS_DynamicData_get_wstring(const DDS_DynamicData *self, DDS_Wchar **value, DDS_UnsignedLong *size,
                                             const char *member_name, DDS_DynamicDataMemberId member_id) {
    return getText(self, value, size, member_name, member_id, DDS_TK_WSTRING, "DDS_DynamicData2_get_wstring");
}

DDS_ReturnCode_t DDS_DynamicData_set_string(DDS_DynamicData *self, const char *member_name,
                                            DDS_DynamicDataMemberId member_id, const char *value) {
    // A null value is stored as an empty string and is no error, in contrast to the wide setter.
    return setText(self, member_name, member_id, value == nullptr ? "" : value, DDS_TK_STRING,
                   "DDS_DynamicData2_set_string");
}

DDS_ReturnCode_t DDS_DynamicData_set_wstring(DDS_DynamicData *self, const char *member_name,
                                             DDS_DynamicDataMemberId member_id, const DDS_Wchar *value) {
    // Null is refused here, before setText would measure it.
    if (DDS_Argument_isMissingI(value, DDS_SUBMODULE_MASK_DYNAMICDATA, "DDS_DynamicData2_set_wstring", "value")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return setText(self, member_name, member_id, value, DDS_TK_WSTRING, "DDS_DynamicData2_set_wstring");
}

// ------------------------------------------------------------ member information

namespace {

// Translates a resolved location into the public description. It must cope with a member that has
// no storage, because lookup lets such members through.
void fillInfo(const Location &loc, DDS_DynamicDataMemberInfo *info) {
    info->member_id = loc.id;
    info->member_name = loc.name;
    // Existence means having storage in this sample; a member known to the type but without a
    // value is described with member_exists false.
    info->member_exists = loc.value != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    info->member_kind = DDS_DynamicData2_kindOfLayoutI(loc.type);
    // Defaults for a single value: no element kind and a count of one. Strings, sequences and
    // arrays override them below.
    info->element_kind = DDS_TK_NULL;
    info->element_count = 1;
    switch (OVXXCdrLayout_getKind(loc.type)) {
        case OVXXCdrLayoutKind::String:
            // The count is the current text length without terminator, so "abc" gives 3; a member
            // without storage or with a null pointer gives 0. The bound of the type is not
            // reported.
            info->element_count = loc.value == nullptr || *static_cast<char **>(loc.value) == nullptr
                                      ? 0
                                      : static_cast<DDS_UnsignedLong>(std::strlen(*static_cast<char **>(loc.value)));
            break;
        case OVXXCdrLayoutKind::Wstring:
            info->element_count = loc.value == nullptr ? 0 : DDS_Wstring_length(*static_cast<DDS_Wchar **>(loc.value));
            break;
        case OVXXCdrLayoutKind::Sequence:
            info->element_kind = DDS_DynamicData2_kindOfLayoutI(OVXXCdrLayout_getElement(loc.type));
            // The present length and not the bound, read through DDS_ShortSeq as in collectionOf.
            // Without storage it is 0.
            info->element_count =
                loc.value == nullptr
                    ? 0
                    : static_cast<DDS_UnsignedLong>(static_cast<const DDS_ShortSeq *>(loc.value)->length);
            break;
        case OVXXCdrLayoutKind::Array:
            info->element_kind = DDS_DynamicData2_kindOfLayoutI(OVXXCdrLayout_getElement(loc.type));
            // Comes from the type, so an array reports its full count even if the member holds no
            // value.
            info->element_count = OVXXCdrLayout_getElementCount(loc.type);
            break;
        default:
            break;
    }
}

// Unlike locateForGet, it returns OK for a member found without storage and does not itself log an
// unknown member. Callers must therefore test out->value before reading through it.
DDS_ReturnCode_t lookup(const DDS_DynamicData *handle, const char *name, DDS_DynamicDataMemberId id, Location *out,
                        const char *method) {
    DDS_DynamicData2 *self = DDS_DynamicData2_ofI(handle);
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkReadableI(self, method);
    if (rc == DDS_RETCODE_OK) {
        rc = checkId(id, method);
    }
    if (rc == DDS_RETCODE_OK) {
        rc = DDS_DynamicData2_resolveMemberI(self, name, id, false, out, method);
    }
    return rc;
}

}  // namespace

DDS_UnsignedLong DDS_DynamicData_get_member_representation_count(const DDS_DynamicData *, const char *,
                                                                 DDS_DynamicDataMemberId) {
    return 0;
}

DDS_ReturnCode_t DDS_DynamicData_get_member_representation_info(const DDS_DynamicData *, DDS_DynamicDataMemberInfo *,
                                                                const char *, DDS_DynamicDataMemberId,
                                                                DDS_UnsignedLong) {
    return 0;
}

DDS_UnsignedLong DDS_DynamicData_get_member_count(const DDS_DynamicData *self) {
    const DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    // An object that cannot be read gives 0, which the caller cannot tell from a sample without
    // members.
    if (DDS_DynamicData2_checkReadableI(object, "DDS_DynamicData2_get_member_count") != DDS_RETCODE_OK) {
        return 0;
    }
    // Counting is left to the object's plugin, working on the object's view; memberAt below is
    // used in the same way.
    return object->plugin->getMemberCount(DDS_DynamicData2_viewI(object));
}

DDS_ReturnCode_t DDS_DynamicData_get_member_info(const DDS_DynamicData *self, DDS_DynamicDataMemberInfo *info,
                                                 const char *member_name, DDS_DynamicDataMemberId member_id) {
    const char *const method = "DDS_DynamicData2_get_member_info";
    // As in the getters, a missing output is reported only for a non-null handle, so that a null
    // handle goes to the readability check.
    if (DDS_DynamicData2_ofI(self) != nullptr && info == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "info");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Location loc;
    const DDS_ReturnCode_t rc = lookup(self, member_name, member_id, &loc, method);
    // Info is written just on success and keeps its old content otherwise. A member without a
    // value can still succeed here, with member_exists set to false.
    if (rc == DDS_RETCODE_OK) {
        fillInfo(loc, info);
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData_get_member_info_by_index(const DDS_DynamicData *self, DDS_DynamicDataMemberInfo *info,
                                                          DDS_UnsignedLong index) {
    const char *const method = "DDS_DynamicData2_get_member_info_by_index";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    // The object is checked before info, so if both are bad the code for the object is returned.
    DDS_ReturnCode_t rc = DDS_DynamicData2_checkReadableI(object, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    if (DDS_Argument_isMissingI(info, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "info")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Location loc;
    // The index goes to the plugin without a range check here, and whatever code it returns is
    // passed on with info unwritten.
    rc = object->plugin->memberAt(DDS_DynamicData2_viewI(object), index, &loc);
    if (rc == DDS_RETCODE_OK) {
        fillInfo(loc, info);
    }
    return rc;
}

DDS_Boolean DDS_DynamicData_member_exists(const DDS_DynamicData *self, const char *member_name,
                                          DDS_DynamicDataMemberId member_id) {
    // All failures, from a bad handle to an unknown name, collapse to false, and so does a member
    // that is found but holds no value.
    Location loc;
    return lookup(self, member_name, member_id, &loc, "DDS_DynamicData2_member_exists") == DDS_RETCODE_OK &&
                   loc.value != nullptr
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicData_member_exists_in_type(const DDS_DynamicData *self, const char *member_name,
                                                  DDS_DynamicDataMemberId member_id) {
    const char *const method = "DDS_DynamicData2_member_exists_in_type";
    DDS_DynamicData2 *object = DDS_DynamicData2_ofI(self);
    // The id check is repeated here because this query goes straight to the type lookup and does
    // not pass through lookup.
    if (DDS_DynamicData2_checkReadableI(object, method) != DDS_RETCODE_OK ||
        checkId(member_id, method) != DDS_RETCODE_OK) {
        return DDS_BOOLEAN_FALSE;
    }
    Location loc;
    // Resolves against the type alone, so a member that holds no value in this sample still
    // counts, where DDS_DynamicData_member_exists would answer false.
    return DDS_DynamicData2_resolveI(object, member_name, member_id, DDS_DYNAMICDATA2_RESOLVE_TYPE, &loc, method) ==
                   DDS_RETCODE_OK
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DynamicData_get_member_type(const DDS_DynamicData *self, const DDS_TypeCode **type_out,
                                                 const char *member_name, DDS_DynamicDataMemberId member_id) {
    const char *const method = "DDS_DynamicData2_get_member_type";
    if (DDS_DynamicData2_ofI(self) != nullptr && type_out == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "type_out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Location loc;
    const DDS_ReturnCode_t rc = lookup(self, member_name, member_id, &loc, method);
    // NO_DATA is logged and turned into BAD_PARAMETER here, whereas
    // DDS_DynamicData_get_member_info and DDS_DynamicData_is_member_key return it unchanged.
    if (rc == DDS_RETCODE_NO_DATA) {
        logInvalidMemberRequest(DDS_DynamicData2_ofI(self), member_name, member_id, method);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // The type comes from the layout and not from a value, so it is also delivered for a member
    // found without storage. On failure type_out is not written.
    if (rc == DDS_RETCODE_OK) {
        *type_out = OVXXCdrLayout_getTypeCode(loc.type);
    }
    return rc;
}

DDS_ReturnCode_t DDS_DynamicData_is_member_key(const DDS_DynamicData *self, DDS_Boolean *is_key_out,
                                               const char *member_name, DDS_DynamicDataMemberId member_id) {
    const char *const method = "DDS_DynamicData2_is_member_key";
    if (DDS_DynamicData2_ofI(self) != nullptr && is_key_out == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "is_key_out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    Location loc;
    const DDS_ReturnCode_t rc = lookup(self, member_name, member_id, &loc, method);
    // The key flag is part of the resolved location and needs no stored value. The output is left
    // alone when the lookup fails, so callers must check the return code before using it.
    if (rc == DDS_RETCODE_OK) {
        *is_key_out = loc.key ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return rc;
}
