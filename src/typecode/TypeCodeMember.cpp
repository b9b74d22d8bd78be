// Finding members by name, id or label, and choosing member ids.
#include <cstring>

#include "src/typecode/TypeCodeImpl.h"

namespace {

using Ex = DDS_TypeCodeExceptionCode;

// Binary search of a sorted entry array; -1 when not found.
template <typename Entry, typename Compare>
DDS_Long search(const Entry *entries, DDS_UnsignedLong count, Compare compare) {
    // A null array answers like an empty one, so the callers can hand over whatever the index
    // holds without testing it first.
    if (entries == nullptr || count == 0) {
        return -1;
    }
    // The bounds are signed because high drops to -1 when the key sorts before entry 0; an
    // unsigned bound would wrap there and the loop would go on.
    long low = 0;
    long high = static_cast<long>(count) - 1;
    while (low <= high) {
        const long middle = low + (high - low) / 2;
        // The comparison is entry against key: negative means the entry sorts before the key, so
        // the right half is kept. With keys 2, 5, 9 and a search for 9, middle 1 gives a negative
        // result, low becomes 2, and entry 2 matches.
        const int c = compare(entries[middle]);
        if (c < 0) {
            low = middle + 1;
        } else if (c > 0) {
            high = middle - 1;
        } else {
            // The answer is the member position stored in the entry, not the entry's place in the
            // sorted array; the two orders are independent.
            return static_cast<DDS_Long>(entries[middle].index);
        }
    }
    return -1;
}

// Looks a member up by the signed key of the index, which is an id for a struct and a label for
// the kinds that have labels. The entries must be sorted in signed order. The keys are compared
// with < and >, since a subtraction could overflow for keys of opposite sign.
DDS_Long searchKey(const DDS_TypeCodeIndex *index, DDS_Long key) {
    return search(index->id_entries, index->id_entry_count,
                  [key](const DDS_TypeIndexIdEntry &e) { return e.key < key ? -1 : (e.key > key ? 1 : 0); });
}

// Follows aliases from a base type to the first non-alias.
const DDS_TypeCode *resolveBase(const DDS_TypeCode *base, Ex *ex) {
    // The limit turns a cyclic alias chain into BAD_TYPECODE instead of an endless loop.
    for (unsigned depth = 0; depth < 1000; ++depth) {
        DDS_UnsignedLong kind = 0;
        if (!DDS_TypeCode_get_kindI(base, &kind)) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            return nullptr;
        }
        if (kind != DDS_TK_ALIAS) {
            return base;
        }
        DDS_TypeCodeExceptionSlot slot(ex);
        base = DDS_TypeCode_content_type(base, slot.ptr());
        if (base == nullptr) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
            return nullptr;
        }
    }
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    return nullptr;
}

// The kind of a struct, union or value type: NULL reports 3, an unreadable
// kind 5, any other kind 6.
bool aggregationKind(const DDS_TypeCode *tc, Ex *ex, DDS_UnsignedLong *kind) {
    Ex code = DDS_TC_EXCEPTION_NONE;
    if (tc == nullptr) {
        code = DDS_TC_EXCEPTION_BAD_PARAM;
    } else if (!DDS_TypeCode_get_kindI(tc, kind)) {
        code = DDS_TC_EXCEPTION_BAD_TYPECODE;
    } else if (!OVXCdrTCKind_isAggregation(*kind)) {
        code = DDS_TC_EXCEPTION_BAD_KIND;
    }
    // The code is stored on success too, which clears an older one, and the result repeats the
    // outcome so that callers need not read ex.
    DDS_TypeCodeException_set(ex, code);
    return code == DDS_TC_EXCEPTION_NONE;
}

// The common entry of the lookups. A NULL type code is logged and answers
// nullAnswer with 3, an unreadable kind nullAnswer with 5, a kind that
// `accepts` refuses -1 with 6. True when the lookup goes on.
template <typename Accepts>
bool lookupEntry(const char *method, const DDS_TypeCode *tc, Accepts accepts, DDS_Long nullAnswer, Ex *ex,
                 DDS_UnsignedLong *kind, DDS_Long *answer) {
    *answer = nullAnswer;
    // The answer is preset to nullAnswer, so this early return needs no further assignment.
    if (!DDS_TypeCode_enterI(method, tc, ex, true, kind)) {
        return false;
    }
    // A refused kind answers -1 even where nullAnswer is 0, as in the lookups by id and by label.
    if (!accepts(*kind)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
        *answer = -1;
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Uses the index when the type code has one and otherwise scans the members in order. An unknown
// name gives -1 without an exception set here, so a caller that must tell it from a failure has to
// look at ex.
DDS_C_API DDS_Long DDS_TypeCode_find_member_by_name(const DDS_TypeCode *self, const char *name, Ex *ex) {
    DDS_UnsignedLong kind = 0;
    DDS_Long answer = -1;
    if (!lookupEntry("DDS_TypeCode_find_member_by_name", self, OVXCdrTCKind_hasMembers, -1, ex, &kind, &answer)) {
        return answer;
    }
    if (name == nullptr) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return -1;
    }
    // The name entries are counted by member_count, while the id entries carry a count of their
    // own. They must be in strcmp order, because the search relies on that same comparison.
    if (const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(self)) {
        return search(index->name_entries, index->member_count,
                      [name](const DDS_TypeIndexNameEntry &e) { return std::strcmp(e.name, name); });
    }
    DDS_UnsignedLong count = 0;
    OVXCdrTypeCode_get_member_countFunc(self, &count);
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const char *member = OVXCdrTypeCode_get_member_nameFunc(self, i);
        // A member without a name is passed over, since strcmp must not be given a null pointer.
        if (member != nullptr && std::strcmp(member, name) == 0) {
            return static_cast<DDS_Long>(i);
        }
    }
    return -1;
}

DDS_C_API DDS_Long DDS_TypeCode_find_member_by_id(const DDS_TypeCode *self, DDS_UnsignedLong id, Ex *ex) {
    return DDS_TypeCode_find_member_by_idI(self, id, ex);
}

// Serves unions and enums, the two kinds the lambda accepts. A label that is not found gives -1 on
// both paths, but the warning is logged just on the path without an index.
DDS_C_API DDS_Long DDS_TypeCode_find_member_by_label(const DDS_TypeCode *self, DDS_Long label, Ex *ex) {
    const char *const method = "DDS_TypeCode_find_member_by_label";
    DDS_UnsignedLong kind = 0;
    DDS_Long answer = 0;
    auto accepts = [](DDS_UnsignedLong k) { return k == DDS_TK_UNION || k == DDS_TK_ENUM; };
    // A NULL type code or an unreadable kind answers 0 here, which is also the position of the
    // first member; ex is what tells them apart.
    if (!lookupEntry(method, self, accepts, 0, ex, &kind, &answer)) {
        return answer;
    }
    if (const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(self)) {
        return searchKey(index, label);
    }
    DDS_Long found = -1;
    if (OVXCdrTypeCode_find_member_by_label(self, &found, label)) {
        return found;
    }
    DDSLog_messageParamString(OVX_LOG_BIT_WARN, DDS_SUBMODULE_MASK_TYPECODE, method, OVX_LOG_FAILED_TO_FIND_TEMPLATE,
                              "index of member with label %d", label);
    return -1;
}

// Tests the type's own members first and then those of its bases, one type per pass. The kind is
// checked anew in each pass, so a base that is not a struct, union or value type ends the walk
// with FALSE and BAD_KIND.
DDS_C_API DDS_Boolean DDS_TypeCode_exist_member_id(const DDS_TypeCode *self, DDS_UnsignedLong id, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    // Walks the inheritance chain iteratively; a chain longer than any real
    // one is a corrupt (cyclic) type code.
    const DDS_TypeCode *tc = self;
    for (unsigned depth = 0; depth < 1000; ++depth) {
        DDS_UnsignedLong kind = 0;
        if (!aggregationKind(tc, ex, &kind)) {
            return DDS_BOOLEAN_FALSE;
        }
        // Id 0 is answered before the members are read, so it exists even in a union without
        // members.
        if (kind == DDS_TK_UNION && id == 0) {
            return DDS_BOOLEAN_TRUE;  // the discriminator's id
        }
        DDS_UnsignedLong count = 0;
        OVXCdrTypeCode_get_member_countFunc(tc, &count);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            DDS_UnsignedLong memberId = DDS_TYPECODE_MEMBER_ID_INVALID;
            // An id that cannot be read does not stop the scan, unlike in
            // DDS_TypeCode_find_member_by_idI, which gives up with BAD_TYPECODE.
            if (!OVXCdrTypeCode_get_representation_id(tc, i, &memberId)) {
                memberId = DDS_TYPECODE_MEMBER_ID_INVALID;
            }
            if (memberId == id) {
                return DDS_BOOLEAN_TRUE;
            }
        }
        if (kind == DDS_TK_UNION) {
            return DDS_BOOLEAN_FALSE;
        }
        DDS_TypeCodeExceptionSlot slot(ex);
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, slot.ptr());
        // An unreadable base answers FALSE: reported when a pointer was
        // given, otherwise taken as a base without members.
        if (slot.failed() || base == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        // A base may be named through an alias. Without this step the next pass would meet the
        // alias kind and report BAD_KIND.
        tc = resolveBase(base, slot.ptr());
        if (tc == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    return DDS_BOOLEAN_FALSE;
}

// Answers one more than the id of the last member, taken from the nearest type in the base chain
// that has members. If the last id is 7 the answer is 8; an empty struct whose base ends with id 4
// gives 5. Failures answer DDS_TYPECODE_MEMBER_ID_AUTO, so callers must not use that value as an
// id.
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_next_member_id(const DDS_TypeCode *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    const DDS_UnsignedLong failure = DDS_TYPECODE_MEMBER_ID_AUTO;
    DDS_UnsignedLong kind = 0;
    if (!aggregationKind(self, ex, &kind)) {
        return failure;
    }
    const DDS_TypeCode *tc = self;
    for (unsigned depth = 0; depth < 1000; ++depth) {
        DDS_UnsignedLong count = 0;
        if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            return failure;
        }
        // The last member in declaration order decides, not the highest id among the members.
        if (count > 0) {
            DDS_UnsignedLong last = 0;
            if (!OVXCdrTypeCode_get_representation_id(tc, count - 1, &last)) {
                DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
                return failure;
            }
            return last + 1;
        }
        // The kind was read from self alone, so the test also requires that the walk has not yet
        // moved on to a base.
        if (tc == self && kind == DDS_TK_UNION) {
            return 1;  // 0 is the discriminator's
        }
        DDS_TypeCodeExceptionSlot slot(ex);
        const DDS_TypeCode *base = OVXCdrTypeCode_get_concrete_base_type(tc);
        DDS_UnsignedLong baseKind = 0;
        // A missing base, one of unreadable kind and the null type all end the chain in the same
        // way: no member was found, so numbering starts at 0.
        if (base == nullptr || !DDS_TypeCode_get_kindI(base, &baseKind) || baseKind == DDS_TK_NULL) {
            return 0;
        }
        tc = resolveBase(base, slot.ptr());
        if (tc == nullptr) {
            return failure;
        }
    }
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    return failure;
}

}  // extern "C"

// Searches the members of self alone; inherited ones are left to DDS_TypeCode_exist_member_id.
// Value types and enums are refused with BAD_KIND. The result is a position, not an id: ids 3, 8
// and a search for 8 give 1.
DDS_Long DDS_TypeCode_find_member_by_idI(const DDS_TypeCode *self, DDS_UnsignedLong id, Ex *ex) {
    DDS_UnsignedLong kind = 0;
    DDS_Long answer = 0;
    auto accepts = [](DDS_UnsignedLong k) { return k == DDS_TK_STRUCT || k == DDS_TK_UNION; };
    if (!lookupEntry("DDS_TypeCode_find_member_by_idI", self, accepts, 0, ex, &kind, &answer)) {
        return answer;
    }
    // The union index holds labels, not ids: only a struct's is searched.
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(self);
    if (index != nullptr && kind == DDS_TK_STRUCT) {
        // The cast maps ids from 0x80000000 up to negative keys, so the index must hold its ids
        // converted in the same way.
        return searchKey(index, static_cast<DDS_Long>(id));
    }
    DDS_UnsignedLong count = 0;
    OVXCdrTypeCode_get_member_countFunc(self, &count);
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        DDS_UnsignedLong memberId = 0;
        // Skipping this member could turn a damaged type code into a plain "not found", so the
        // scan stops with an error.
        if (!OVXCdrTypeCode_get_representation_id(self, i, &memberId)) {
            DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
            return -1;
        }
        if (memberId == id) {
            return static_cast<DDS_Long>(i);
        }
    }
    return -1;
}
