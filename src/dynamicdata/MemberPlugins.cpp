// The member plug-ins, one table per container kind, and the resolution of
// member paths through them.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/cdr/typecode/TypeCode.h"
#include "core/osapi/Heap.h"
#include "src/dynamicdata/DynamicDataImpl.h"
#include "src/typecode/TypeCodeImpl.h"

namespace {

using View = DDS_DynamicData2View;
using Location = DDS_DynamicData2MemberLocation;

// Where a member of a structure or union case lives in the container.
void placeMember(const View &view, const OVXXCdrLayoutMember &m, Location *out) {
    // This reads m.offset relative to the values of the container, so view.values must point at
    // real storage. Callers run describe first, because it clears slot and value and the in-place
    // branch below leaves slot alone.
    out->container = view.layout;
    char *place = static_cast<char *>(view.values) + m.offset;
    if (m.pointer) {
        // A pointer member stores only a pointer in the container. slot keeps the address of that
        // pointer so that createPointerMember can fill it later, and value is the object itself,
        // null while the member is absent.
        out->slot = reinterpret_cast<void **>(place);
        out->value = *out->slot;
    } else {
        // With slot left null, a later createPointerMember has nothing to do: an in-place member
        // exists as long as its container does.
        out->value = place;
    }
}

// Copies the type side of a member and clears value and slot. A lookup that stops here therefore
// reports no value, which unionLocate relies on when another case is selected.
void describe(const OVXXCdrLayoutMember &m, DDS_UnsignedLong index, DDS_DynamicDataMemberId id, Location *out) {
    out->index = index;
    out->id = id;
    out->name = m.name;
    out->type = m.type;
    out->key = m.key;
    out->optional = m.optional;
    out->value = nullptr;
    out->slot = nullptr;
}

// Gives an absent pointer member a default object and hooks it into the container through slot. A
// member that already has a value is left as it is, so repeated calls do not replace it. On
// failure the slot stays null.
DDS_ReturnCode_t createPointerMember(Location *out) {
    if (out->value == nullptr && out->slot != nullptr) {
        void *object = DDS_DynamicData2_newDefaultObjectI(out->type);
        if (object == nullptr) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        *out->slot = object;
        out->value = object;
    }
    return DDS_RETCODE_OK;
}

// ---- structures and value types: members by name and 1-based position

DDS_ReturnCode_t structFind(const View &view, const char *name, DDS_DynamicDataMemberId id, Location *out) {
    // Uses the layout alone and never view.values, so it also works when there is no data behind
    // the view. Ids are positions plus one, which leaves 0 free to mean that no id was given.
    const std::uint32_t count = OVXXCdrLayout_getMemberCount(view.layout);
    if (name == nullptr && id == 0) {
        DDS_DynamicDataLog_text("DDS_DynamicData2StructPlugin_findMemberInType",
                                " Either the member_id or the member_name must be specified.\n");
        return DDS_RETCODE_NO_DATA;
    }
    if (name == nullptr) {
        // Testing for values below 1 first keeps a negative id from turning into a large unsigned
        // number in the cast.
        if (id < 1 || static_cast<std::uint32_t>(id) > count) {
            return DDS_RETCODE_NO_DATA;
        }
        describe(OVXXCdrLayout_getMember(view.layout, static_cast<std::uint32_t>(id - 1)),
                 static_cast<DDS_UnsignedLong>(id - 1), id, out);
        return DDS_RETCODE_OK;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(view.layout, i);
        if (m.name != nullptr && std::strcmp(m.name, name) == 0) {
            // An id given along with a name has to agree with it. For a name found at i = 1, ids 0
            // and 2 are accepted and any other id is refused.
            if (id != 0 && static_cast<std::uint32_t>(id) != i + 1) {
                DDS_DynamicDataLog_text("DDS_DynamicData2StructPlugin_findMemberInType",
                                        " member name %s and member id %d designate different members.\n", name, id);
                return DDS_RETCODE_NO_DATA;
            }
            describe(m, i, static_cast<DDS_DynamicDataMemberId>(i + 1), out);
            return DDS_RETCODE_OK;
        }
    }
    return DDS_RETCODE_NO_DATA;
}

// Finds the member by type, then adds its place in the values. Without create, an absent pointer
// member still returns OK with a null value, so callers must test out->value as well as the return
// code.
DDS_ReturnCode_t structLocate(const View &view, const char *name, DDS_DynamicDataMemberId id, bool create,
                              Location *out) {
    const DDS_ReturnCode_t rc = structFind(view, name, id, out);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    placeMember(view, OVXXCdrLayout_getMember(view.layout, out->index), out);
    return create ? createPointerMember(out) : DDS_RETCODE_OK;
}

DDS_ReturnCode_t structAt(const View &view, DDS_UnsignedLong index, Location *out) {
    // The check comes before index + 1 is formed, so the largest index cannot wrap round to id 0.
    if (index >= OVXXCdrLayout_getMemberCount(view.layout)) {
        return DDS_RETCODE_NO_DATA;
    }
    return structLocate(view, nullptr, static_cast<DDS_DynamicDataMemberId>(index + 1), false, out);
}

// Counts the members the type declares, so absent pointer members are included.
DDS_UnsignedLong structCount(const View &view) { return OVXXCdrLayout_getMemberCount(view.layout); }

// ---- unions: cases by name and by label

// The enumerators of an enumerated discriminator, in declaration order.
template <typename Each>
void forEachEnumerator(const OVXXCdrLayout *discriminator, Each each) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TypeCode *type = OVXXCdrLayout_getTypeCode(discriminator);
    // A failure here sets ex, and the loop then does not run at all, so count is not used after an
    // error. Callers see a failed walk as one that offered no further enumerators.
    const DDS_UnsignedLong count = DDS_TypeCode_member_count(type, &ex);
    for (DDS_UnsignedLong i = 0; ex == DDS_TC_EXCEPTION_NONE && i < count; ++i) {
        const DDS_Long value = DDS_TypeCode_member_ordinal(type, i, &ex);
        // The callback returns false to end the walk early.
        if (ex == DDS_TC_EXCEPTION_NONE && !each(value)) {
            return;
        }
    }
}

// Whether a label is a value of the discriminator's type: a label the type
// cannot hold would be stored cut to its width and then select another case
// than the one asked for.
enum class LabelFit { Inside, Outside, NotADiscriminator };

// The label arrives as a 32-bit DDS_Long, so only kinds narrower than that, and enumerations, need
// a real test. For example, 256 is Outside for an octet and Inside for a short.
LabelFit labelFit(const OVXXCdrLayout *discriminator, DDS_TCKind kind, DDS_Long label) {
    const auto within = [label](DDS_Long low, DDS_Long high) {
        return label >= low && label <= high ? LabelFit::Inside : LabelFit::Outside;
    };
    switch (kind) {
        case DDS_TK_SHORT:
            return within(-32768, 32767);
        case DDS_TK_USHORT:
        case DDS_TK_WCHAR:
            return within(0, 65535);
        case DDS_TK_LONG:
        // These kinds are at least as wide as the label itself, so nothing is cut when it is
        // stored.
        case DDS_TK_ULONG:
        case DDS_TK_LONGLONG:
        case DDS_TK_ULONGLONG:
            return LabelFit::Inside;
        case DDS_TK_BOOLEAN:
            return within(0, 1);
        case DDS_TK_CHAR:
        case DDS_TK_OCTET:
        case DDS_TK_UINT8:
            return within(0, 255);
        case DDS_TK_INT8:
            return within(-128, 127);
        // The numeric range of an enumeration does not matter, only membership: with enumerators
        // 0, 1 and 5, label 5 is Inside and label 3 is Outside.
        case DDS_TK_ENUM: {
            bool found = false;
            forEachEnumerator(discriminator, [&](DDS_Long value) {
                found = value == label;
                return !found;
            });
            return found ? LabelFit::Inside : LabelFit::Outside;
        }
        default:
            return LabelFit::NotADiscriminator;
    }
}

// For a union the id is a discriminator label and not a position. Only the type is consulted here;
// which case is currently selected is for unionLocate to decide.
DDS_ReturnCode_t unionFind(const View &view, const char *name, DDS_DynamicDataMemberId id, Location *out) {
    const std::uint32_t count = OVXXCdrLayout_getMemberCount(view.layout);
    // Stays -1 when no name is given, which the checks below use to tell a lookup by label alone
    // from one by both.
    DDS_Long byName = -1;
    if (name != nullptr) {
        for (std::uint32_t i = 0; i < count && byName < 0; ++i) {
            const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(view.layout, i);
            if (m.name != nullptr && std::strcmp(m.name, name) == 0) {
                byName = static_cast<DDS_Long>(i);
            }
        }
        if (byName < 0) {
            return DDS_RETCODE_NO_DATA;
        }
    } else if (id == 0) {
        DDS_DynamicDataLog_text("DDS_DynamicData2UnionPlugin_findMemberInType",
                                " Either the member_id or the member_name must be specified.\n");
        return DDS_RETCODE_NO_DATA;
    }
    DDS_Long index = byName;
    DDS_DynamicDataMemberId label = id;
    // An id of 0 counts as not given, so the case labelled 0 can only be reached by its name.
    if (id != 0) {
        // A label the discriminator cannot hold ends in the error code of the check, while a
        // possible label that selects no case ends in NO_DATA.
        const DDS_ReturnCode_t rc = DDS_DynamicData2_checkDiscriminatorValueI(view.layout, id);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
        const DDS_Long byLabel = OVXXCdrLayout_getSelectedCase(view.layout, id);
        // Name and label must lead to the same case. With case 1 named a and case 5 named b, the
        // pair (b, 5) gives index 1 both ways, while (b, 1) gives 1 by name and 0 by label and is
        // refused.
        if (byLabel < 0 || (byName >= 0 && byLabel != byName)) {
            return DDS_RETCODE_NO_DATA;
        }
        index = byLabel;
    } else {
        // With only a name, a label has to be derived, because unionLocate stores out->id in the
        // discriminator when it switches cases.
        label = static_cast<DDS_DynamicDataMemberId>(DDS_DynamicData2_discriminatorForCaseI(view.layout, index));
    }
    describe(OVXXCdrLayout_getMember(view.layout, static_cast<std::uint32_t>(index)),
             static_cast<DDS_UnsignedLong>(index), label, out);
    return DDS_RETCODE_OK;
}

// Without create the union is only read. With create it may change the discriminator, and so the
// selected case, before the member is placed.
DDS_ReturnCode_t unionLocate(const View &view, const char *name, DDS_DynamicDataMemberId id, bool create,
                             Location *out) {
    const DDS_ReturnCode_t rc = unionFind(view, name, id, out);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    const std::int64_t current = OVXXCdrLayout_getDiscriminatorValue(view.layout, view.values);
    const DDS_Long selected = OVXXCdrLayout_getSelectedCase(view.layout, current);
    // A label given by the caller must match the stored one exactly, even within one case. If
    // labels 1 and 2 share a case and 1 is stored, asking for 2 with create rewrites the
    // discriminator, and without create reports no value. A lookup by name alone accepts either
    // label.
    if (selected != static_cast<DDS_Long>(out->index) || (id != 0 && current != id)) {
        if (!create) {
            return DDS_RETCODE_OK;  // no value: the discriminator selects another case
        }
        if (!OVXXCdrLayout_selectCase(view.layout, view.values, out->id)) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    } else {
        // unionFind put a derived label here when only a name was given. Reporting the stored one
        // instead keeps the answer true to the data: for a case labelled 1 and 2 with 2 stored,
        // the id becomes 2 and not 1.
        out->id = static_cast<DDS_DynamicDataMemberId>(current);
    }
    // This has to follow selectCase, since a pointer member's value is read from the container at
    // this moment.
    placeMember(view, OVXXCdrLayout_getMember(view.layout, out->index), out);
    return create ? createPointerMember(out) : DDS_RETCODE_OK;
}

DDS_ReturnCode_t unionAt(const View &view, DDS_UnsignedLong index, Location *out) {
    const std::int64_t current = OVXXCdrLayout_getDiscriminatorValue(view.layout, view.values);
    const DDS_Long selected = OVXXCdrLayout_getSelectedCase(view.layout, current);
    // A union holds at most one value, so only index 0 can exist, and not even that when the
    // discriminator selects no case.
    if (index != 0 || selected < 0) {
        return DDS_RETCODE_NO_DATA;
    }
    // By name as well: a discriminator of 0 is no member id.
    return unionLocate(view, OVXXCdrLayout_getMember(view.layout, static_cast<std::uint32_t>(selected)).name,
                       static_cast<DDS_DynamicDataMemberId>(current), false, out);
}

// Gives 0 or 1 by the same test as unionAt, so a loop over the count asks only for indexes that
// unionAt accepts.
DDS_UnsignedLong unionCount(const View &view) {
    const std::int64_t current = OVXXCdrLayout_getDiscriminatorValue(view.layout, view.values);
    return OVXXCdrLayout_getSelectedCase(view.layout, current) < 0 ? 0 : 1;
}

// ---- sequences and arrays: elements by id = position + 1

DDS_ReturnCode_t elementFind(const View &view, const char *name, DDS_DynamicDataMemberId id, std::uint32_t limit,
                             Location *out) {
    // Shared by sequences and arrays, which differ only in limit. The checks run from name to sign
    // to limit; sequenceLocate depends on this, because a positive id without a name can then fail
    // only by passing the limit.
    if (name != nullptr) {
        DDS_DynamicDataLog_text("DDS_DynamicData2_findMemberInType", "%s\n",
                                "A member of an array may not be referenced by name");
        return DDS_RETCODE_NO_DATA;
    }
    if (id <= 0) {
        DDS_DynamicDataLog_text("DDS_DynamicData2_findMemberInType", "%s\n",
                                "Member IDs for an array must be greater than 0 ");
        return DDS_RETCODE_NO_DATA;
    }
    if (static_cast<std::uint32_t>(id) > limit) {
        return DDS_RETCODE_NO_DATA;
    }
    *out = Location{};
    // The id is at least 1 here, so the subtraction cannot wrap.
    out->index = static_cast<DDS_UnsignedLong>(id - 1);
    out->id = id;
    out->type = OVXXCdrLayout_getElement(view.layout);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t sequenceFind(const View &view, const char *name, DDS_DynamicDataMemberId id, Location *out) {
    // The limit is the bound and not the current length. With a bound of 10 and a length of 3, id
    // 7 is found, and sequenceLocate decides whether it has a value.
    return elementFind(view, name, id, OVXXCdrLayout_getBound(view.layout), out);
}

DDS_UnsignedLong sequenceCount(const View &view) {
    // The element type does not matter for this read: only the length field is used, whatever the
    // sequence holds. A negative length counts as empty.
    const auto *seq = static_cast<const DDS_ShortSeq *>(view.values);
    return seq->length < 0 ? 0 : static_cast<DDS_UnsignedLong>(seq->length);
}

DDS_ReturnCode_t sequenceLocate(const View &view, const char *name, DDS_DynamicDataMemberId id, bool create,
                                Location *out) {
    const DDS_ReturnCode_t rc = sequenceFind(view, name, id, out);
    if (rc != DDS_RETCODE_OK) {
        // Writing past the bound gets its own return code, while a read past it stays a plain
        // NO_DATA. A bad name or a non-positive id also keeps the code from the lookup.
        if (create && rc == DDS_RETCODE_NO_DATA && name == nullptr && id > 0) {
            DDS_DynamicDataLog_text("DDS_DynamicData2SequencePlugin_locateMember", "%s\n",
                                    "Attemping to set a member length past bounds");
            return DDS_RETCODE_ILLEGAL_OPERATION;
        }
        return rc;
    }
    auto *seq = static_cast<DDS_ShortSeq *>(view.values);
    const DDS_UnsignedLong length = sequenceCount(view);
    if (out->index >= length) {
        if (!create) {
            return DDS_RETCODE_OK;  // beyond the length: no value
        }
        // Room doubles, so element-by-element growth stays linear.
        std::uint64_t room = static_cast<std::uint64_t>(seq->maximum < 0 ? 0 : seq->maximum) * 2;
        // Doubling may fall short of the index asked for. A maximum of 4 with index 4 gives 8, but
        // with index 20 it gives 21, and an empty sequence with index 0 gives 1. The sum is kept
        // in 64 bits so that doubling cannot overflow.
        room = room < out->index + 1u ? out->index + 1u : room;
        const std::uint32_t bound = OVXXCdrLayout_getBound(view.layout);
        // The cut never goes below index + 1, because sequenceFind has already refused ids above
        // the bound. With a bound of 6, a room of 8 becomes 6, which still holds index 5.
        room = room > bound ? bound : room;
        if (!OVXXCdrLayout_growSequence(view.layout, seq, static_cast<std::uint32_t>(room))) {
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        // Elements past the length keep what they last held: reset them.
        for (DDS_UnsignedLong i = length; i <= out->index; ++i) {
            void *element = OVXXCdrLayout_getSequenceElement(view.layout, seq, i);
            // The old content is released before the defaults are written over it; without this,
            // anything the element still owned would be lost.
            OVXXCdrLayout_finalize(out->type, element);
            if (!DDS_DynamicData2_initializeDefaultI(out->type, element)) {
                // The length moves even on this failure and takes in element i. With a length of 3
                // and a failure at i = 5 it becomes 6, so a caller that gets the error may find
                // the sequence longer than before.
                seq->length = static_cast<DDS_Long>(i + 1);
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
        }
        // Skipped positions become real elements with default values: writing index 5 of a
        // sequence of length 2 creates elements 2 to 5 and leaves the length at 6.
        seq->length = static_cast<DDS_Long>(out->index + 1);
    }
    out->value = OVXXCdrLayout_getSequenceElement(view.layout, seq, out->index);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t sequenceAt(const View &view, DDS_UnsignedLong index, Location *out) {
    // Checked against the length, so the call below always finds an existing element and never
    // takes the growing branch.
    if (index >= sequenceCount(view)) {
        return DDS_RETCODE_NO_DATA;
    }
    return sequenceLocate(view, nullptr, static_cast<DDS_DynamicDataMemberId>(index + 1), false, out);
}

DDS_ReturnCode_t arrayFind(const View &view, const char *name, DDS_DynamicDataMemberId id, Location *out) {
    // The limit is the number of elements over all dimensions, so ids run through the array as one
    // flat row. multiDimensionalId produces ids of this kind.
    return elementFind(view, name, id, OVXXCdrLayout_getElementCount(view.layout), out);
}

// The create flag has no name because it has no effect: array elements lie in the container
// itself. An element is found by its distance from the start, so id 3 with elements of 8 bytes
// lies at offset 16.
DDS_ReturnCode_t arrayLocate(const View &view, const char *name, DDS_DynamicDataMemberId id, bool, Location *out) {
    const DDS_ReturnCode_t rc = arrayFind(view, name, id, out);
    if (rc == DDS_RETCODE_OK) {
        out->value =
            static_cast<char *>(view.values) + static_cast<std::size_t>(out->index) * OVXXCdrLayout_getSize(out->type);
    }
    return rc;
}

DDS_ReturnCode_t arrayAt(const View &view, DDS_UnsignedLong index, Location *out) {
    // There is no range check here because elementFind makes it. An index so large that index + 1
    // wraps or turns negative is refused there as a non-positive id.
    return arrayLocate(view, nullptr, static_cast<DDS_DynamicDataMemberId>(index + 1), false, out);
}

DDS_UnsignedLong arrayCount(const View &view) { return OVXXCdrLayout_getElementCount(view.layout); }

// The entries are matched by position, so each table must keep the order find, locate, at, count.
const DDS_DynamicData2MemberPlugin kStructPlugin = {structFind, structLocate, structAt, structCount};
const DDS_DynamicData2MemberPlugin kUnionPlugin = {unionFind, unionLocate, unionAt, unionCount};
const DDS_DynamicData2MemberPlugin kSequencePlugin = {sequenceFind, sequenceLocate, sequenceAt, sequenceCount};
const DDS_DynamicData2MemberPlugin kArrayPlugin = {arrayFind, arrayLocate, arrayAt, arrayCount};

}  // namespace

// Returns a pointer to one of the constant tables, which callers do not own. A null layout and
// kinds without members give null, and that is how resolveI notices a path that tries to step into
// a plain value.
const DDS_DynamicData2MemberPlugin *DDS_DynamicData2MemberPlugin_forLayoutI(const OVXXCdrLayout *layout) {
    if (layout == nullptr) {
        return nullptr;
    }
    switch (OVXXCdrLayout_getKind(layout)) {
        case OVXXCdrLayoutKind::Struct:
            return &kStructPlugin;
        case OVXXCdrLayoutKind::Union:
            return &kUnionPlugin;
        case OVXXCdrLayoutKind::Sequence:
            return &kSequencePlugin;
        case OVXXCdrLayoutKind::Array:
            return &kArrayPlugin;
        default:
            return nullptr;
    }
}

DDS_ReturnCode_t DDS_DynamicData2_checkDiscriminatorValueI(const OVXXCdrLayout *unionLayout, DDS_Long label) {
    const char *const method = "DDS_DynamicData2UnionPlugin_checkDiscriminatorValueRange";
    const OVXXCdrLayout *discriminator = OVXXCdrLayout_getDiscriminator(unionLayout).type;
    const DDS_TCKind kind = DDS_DynamicData2_kindOfLayoutI(discriminator);
    const char *kindName = DDS_TypeCodeSupport2_stringifyTypeKind(kind);
    // Only Inside passes, and it logs nothing. An unsupported kind logs its own message and then
    // goes on to the range message too, so both failures end in the same return code.
    const LabelFit fit = labelFit(discriminator, kind, label);
    if (fit == LabelFit::Inside) {
        return DDS_RETCODE_OK;
    }
    if (fit == LabelFit::NotADiscriminator) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_DYNAMICDATA, method,
                                  OVX_LOG_NOT_SUPPORTED_TEMPLATE,
                                  "%s is an unsupported type kind for a union discriminator.", kindName);
    }
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_DYNAMICDATA, method,
                              OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                              "The discriminator value %d is not in the valid range for the discriminator's type (%s).",
                              static_cast<int>(label), kindName);
    return DDS_RETCODE_ERROR;
}

// Gives a label that selects the case at index, for use when a case is chosen by name. A case with
// ordinary labels yields its first one, so labels 4 and 7 give 4.
std::int64_t DDS_DynamicData2_discriminatorForCaseI(const OVXXCdrLayout *unionLayout, DDS_Long index) {
    const OVXXCdrLayoutMember m = OVXXCdrLayout_getMember(unionLayout, static_cast<std::uint32_t>(index));
    // The default case's marker label is no value to store: written into a
    // narrow discriminator it would be cut to a value of another case.
    if (m.labelCount > 0 && m.labels[0] != DDS_TYPECODE_DEFAULT_CASE_LABEL) {
        return m.labels[0];
    }
    // The default case: the first value of the discriminator's type that no
    // label takes; an enumeration offers only its enumerators.
    const OVXXCdrLayout *discriminator = OVXXCdrLayout_getDiscriminator(unionLayout).type;
    const DDS_TCKind kind = DDS_DynamicData2_kindOfLayoutI(discriminator);
    if (kind == DDS_TK_ENUM) {
        std::int64_t chosen = 0;
        bool found = false;
        forEachEnumerator(discriminator, [&](DDS_Long value) {
            // Asking which case the value selects covers the labels of all cases at once. With
            // enumerators 0, 1 and 2 and labels 0 and 1 taken, the default case gets 2.
            found = OVXXCdrLayout_getSelectedCase(unionLayout, value) == index;
            chosen = value;
            return !found;
        });
        // chosen holds the last enumerator tried, so it means something only when found is true.
        if (found) {
            return chosen;
        }
    }
    for (std::int64_t candidate = 0;; ++candidate) {
        // The fit test comes first because a value too wide for the discriminator would be cut
        // when stored. For an octet with labels 0, 1 and 2 taken, the search stops at 3.
        if (labelFit(discriminator, kind, static_cast<DDS_Long>(candidate)) != LabelFit::Outside &&
            OVXXCdrLayout_getSelectedCase(unionLayout, candidate) == index) {
            return candidate;
        }
        // Keeps the loop finite when no candidate passes. By then all the non-negative values of
        // the kinds up to 16 bits wide have been tried.
        if (candidate > 0x10000) {
            return candidate;
        }
    }
}

// ------------------------------------------------------------ paths

namespace {

// One part of a parsed path. parsePath fills exactly one of the three fields, and resolveI tells
// by the empty ones which kind of step it has.
struct Step {
    std::string name;  // empty: by id
    DDS_DynamicDataMemberId id = 0;
    // Several indexes, one per dimension of a multi-dimensional array, as
    // written: the array's dimensions give the id when the step is taken.
    std::vector<long> indexes;
};

// A dot or an opening bracket anywhere makes the name a path, so a member whose own name contains
// one cannot be reached by that name.
bool isPath(const char *name) { return name != nullptr && std::strpbrk(name, ".[") != nullptr; }

// "a.b[2][3].c[1,2]" -> a, b, #3, #4, c, (1,2) (single indexes as ids);
// false for bad syntax.
bool parsePath(const char *path, bool oneBased, std::vector<Step> &steps) {
    const char *p = path;
    // True at the start and after a dot. It makes a name follow a dot or open the path, and a path
    // may also open with an index, as in "[2].x".
    bool expectName = true;
    while (*p != '\0') {
        if (*p == '[') {
            Step step;
            char *end = const_cast<char *>(p);
            do {
                // end stands on the opening bracket in the first round and on a comma later, so
                // one step forward reaches the next number either way.
                const char *start = end + 1;
                step.indexes.push_back(std::strtol(start, &end, 10));
                // strtol leaves end at start when it finds no number, which refuses "[]" and
                // "[1,]". It skips leading blanks, so "[1, 2]" is accepted.
                if (end == start) {
                    return false;
                }
            } while (*end == ',');
            if (*end != ']') {
                return false;
            }
            if (step.indexes.size() == 1) {
                const long index = step.indexes.front();
                // The upper limit leaves room for the + 1 below, so the id still fits in 32 bits.
                // It also refuses the value strtol returns for a number too large for a long.
                if (index < (oneBased ? 1 : 0) || index > 0x7FFFFFFE) {
                    return false;
                }
                // Ids always count from 1. "[2]" becomes id 3 when indexes count from 0 and id 2
                // when they count from 1.
                step.id = static_cast<DDS_DynamicDataMemberId>(oneBased ? index : index + 1);
                // Must be emptied, because resolveI treats a step with indexes as a
                // multi-dimensional one and would replace the id.
                step.indexes.clear();
            }
            steps.push_back(std::move(step));
            p = end + 1;
            expectName = false;
            continue;
        }
        if (*p == '.') {
            // Refuses a leading dot and two dots in a row.
            if (steps.empty() || expectName) {
                return false;
            }
            ++p;
            expectName = true;
            continue;
        }
        // Refuses a name directly after a closing bracket, as in "a[1]b".
        if (!expectName) {
            return false;
        }
        const char *start = p;
        while (*p != '\0' && *p != '.' && *p != '[') {
            ++p;
        }
        steps.push_back(Step{std::string(start, p), 0, {}});
        expectName = false;
    }
    // The second test refuses a path that ends in a dot. A true result guarantees at least one
    // step, which resolveI counts on.
    return !steps.empty() && !expectName;
}

// The element id that one index per dimension designates in the array of
// layout: row-major, the last index varying fastest, each index checked
// against its own dimension. BAD_PARAMETER (logged) otherwise.
DDS_ReturnCode_t multiDimensionalId(const OVXXCdrLayout *layout, const std::vector<long> &indexes, bool oneBased,
                                    DDS_DynamicDataMemberId *id, const char *method) {
    const auto refuse = [method](const char *format, auto... args) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_SUBMODULE_MASK_DYNAMICDATA, method, OVX_LOG_ANY_FAILURE_s,
                                  format, args...);
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "collection index could not be parsed");
        return DDS_RETCODE_BAD_PARAMETER;
    };
    // A layout that is null or not an array leaves type null and is refused just below, before any
    // dimension is read.
    const DDS_TypeCode *type = layout != nullptr && OVXXCdrLayout_getKind(layout) == OVXXCdrLayoutKind::Array
                                   ? OVXXCdrLayout_getTypeCode(layout)
                                   : nullptr;
    DDS_UnsignedLong count = 0;
    if (type == nullptr || !OVXCdrTypeCode_get_array_dimension_count(type, &count)) {
        return refuse("%s", "get array dimension count");
    }
    // A single index never comes here, since parsePath turns it into a flat id; so "[4]" on a 2 by
    // 3 array is a valid way to name one of its six elements.
    if (indexes.size() != count) {
        return refuse("Number of indexes provided (%u) do not match the array dimension (%u)",
                      static_cast<unsigned>(indexes.size()), static_cast<unsigned>(count));
    }
    std::uint64_t position = 0;
    std::uint64_t multiplier = 1;
    // Runs from the last dimension to the first, with multiplier holding the product of the
    // dimensions already passed. For a 2 by 3 array and zero-based [1,2], the last index gives
    // position 2 and multiplier 3, then the first adds 1 * 3, so position is 5 and the id 6.
    for (DDS_UnsignedLong d = count; d-- > 0;) {
        DDS_UnsignedLong dimension = 0;
        if (!OVXCdrTypeCode_get_array_dimension(type, d, &dimension)) {
            return refuse("get array dimension; index = %u", static_cast<unsigned>(d));
        }
        const long first = oneBased ? 1 : 0;
        // The lower limit is tested first, so the subtraction cannot give a negative number that
        // the cast would make huge.
        if (indexes[d] < first || static_cast<std::uint64_t>(indexes[d] - first) >= dimension) {
            return refuse("Multidimensional array index number %u (with value %ld) out of bounds",
                          static_cast<unsigned>(d), indexes[d]);
        }
        const long index = indexes[d] - first;
        position += static_cast<std::uint64_t>(index) * multiplier;
        multiplier *= dimension;
    }
    *id = static_cast<DDS_DynamicDataMemberId>(position + 1);
    return DDS_RETCODE_OK;
}

}  // namespace

DDS_ReturnCode_t DDS_DynamicData2_resolveMemberI(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                                                 bool create, Location *out, const char *method) {
    // Covers the two modes that look at values. A lookup by type alone has to call resolveI
    // directly.
    return DDS_DynamicData2_resolveI(
        self, name, id, create ? DDS_DYNAMICDATA2_RESOLVE_CREATE : DDS_DYNAMICDATA2_RESOLVE_READ, out, method);
}

DDS_ReturnCode_t DDS_DynamicData2_resolveI(DDS_DynamicData2 *self, const char *name, DDS_DynamicDataMemberId id,
                                           DDS_DynamicData2ResolveMode mode, Location *out, const char *method) {
    const bool create = mode == DDS_DYNAMICDATA2_RESOLVE_CREATE;
    // The container of the current step. The lambda below captures it by reference, so replacing
    // it at the end of each round moves the next lookup one level down.
    View view = DDS_DynamicData2_viewI(self);
    auto step = [&](const DDS_DynamicData2MemberPlugin *plugin, const char *stepName, DDS_DynamicDataMemberId stepId) {
        if (mode == DDS_DYNAMICDATA2_RESOLVE_TYPE) {
            // The find functions read only the layout, so this mode can go down a path even where
            // the values pointer is null.
            return plugin->findMemberInType(view, stepName, stepId, out);
        }
        return plugin->locateMember(view, stepName, stepId, create, out);
    };
    if (!isPath(name)) {
        // A plain name, or a null name with an id, goes straight to the object's own plug-in,
        // which checks the two against each other.
        return step(self->plugin, name, id);
    }
    std::vector<Step> steps;
    // Building the steps allocates strings and vectors; a failed allocation is turned into a
    // return code here and does not leave as an exception.
    try {
        if (!parsePath(name, (self->flags & DDS_DYNAMICDATA2_FLAG_ONE_BASED) != 0, steps)) {
            DDS_DynamicDataLog_text(method, " complex path could not be resolved: %s\n", name);
            return DDS_RETCODE_BAD_PARAMETER;
        }
    } catch (const std::bad_alloc &) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "path");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const DDS_DynamicData2MemberPlugin *plugin = DDS_DynamicData2MemberPlugin_forLayoutI(view.layout);
        if (plugin == nullptr) {
            DDS_DynamicDataLog_text(method, " complex path could not be resolved: %s\n", name);
            return DDS_RETCODE_NO_DATA;
        }
        const bool last = i + 1 == steps.size();
        const char *stepName = steps[i].name.empty() ? nullptr : steps[i].name.c_str();
        // The caller's id applies only to a last step that is a name, where the plug-in checks it
        // against that name. When the path ends in an index, the index decides and the caller's id
        // is ignored.
        DDS_DynamicDataMemberId stepId = last && stepName != nullptr ? id : steps[i].id;
        if (!steps[i].indexes.empty()) {
            // The dimensions are known only now that the earlier steps have led to the array,
            // which is why parsePath keeps the indexes as written.
            const DDS_ReturnCode_t rc = multiDimensionalId(
                view.layout, steps[i].indexes, (self->flags & DDS_DYNAMICDATA2_FLAG_ONE_BASED) != 0, &stepId, method);
            if (rc != DDS_RETCODE_OK) {
                return rc;
            }
        }
        // Each step overwrites out, so after a failure it may describe an earlier part of the
        // path. With create, members made, sequences grown and union cases switched by earlier
        // steps stay that way when a later one fails.
        DDS_ReturnCode_t rc = step(plugin, stepName, stepId);
        if (rc != DDS_RETCODE_OK) {
            return rc;
        }
        if (last) {
            return DDS_RETCODE_OK;
        }
        // A missing value in the middle, such as an absent pointer member or a union case not
        // selected, leaves nothing to step into. On the last step the same null value is returned
        // with OK, and the caller has to test for it.
        if (mode != DDS_DYNAMICDATA2_RESOLVE_TYPE && out->value == nullptr) {
            return DDS_RETCODE_NO_DATA;
        }
        view = View{out->type, out->value};
    }
    return DDS_RETCODE_NO_DATA;
}
