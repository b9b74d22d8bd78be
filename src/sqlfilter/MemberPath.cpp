// Member paths of SQL filter expressions: resolving one member name within
// a type, and following what lies behind a member, each writing the access
// steps that reach the member in a sample. Offsets are the places the
// interpreter's programs give members in the generated-type layout.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/osapi/Heap.h"
#include "src/sqlfilter/SqlFilterImpl.h"

namespace {

// Turns one name of a member path into access steps and the type node to continue from. The lookup
// finds the member in its aggregate, appends its offset and, for a union, a label check, then
// hands the member's type to the dereferencing function, which appends pointer steps and strips
// aliases. Steps accumulate in the caller's program, so names must be resolved from left to right.
// Type nodes and union label tables are kept in the lookup context and shared by later lookups
// there.
const char *const kLookupMethod = "DDS_SqlFilter_symbol_lookup";
const char *const METHOD_NAME = "DDS_TypeCode_dereference_member_name";

// A null type and a failed query both come back as DDS_TK_NULL, so callers need only one test for
// an unusable type.
DDS_TCKind kindOf(const DDS_TypeCode *tc) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TCKind kind = tc == nullptr ? DDS_TK_NULL : DDS_TypeCode_kind(tc, &ex);
    return ex == DDS_TC_EXCEPTION_NONE ? kind : DDS_TK_NULL;
}

// Goes through pointer aliases too, since only the final kind matters here and no access steps are
// written. The depth limit ends the walk on a chain of 64 or more aliases.
DDS_TCKind resolvedKind(const DDS_TypeCode *tc) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    for (int depth = 0; tc != nullptr && kindOf(tc) == DDS_TK_ALIAS && depth < 64; ++depth) {
        tc = DDS_TypeCode_content_type(tc, &ex);
    }
    return kindOf(tc);
}

// Follows plain (non-pointer) aliases.
const DDS_TypeCode *plainContent(const DDS_TypeCode *tc) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    for (int depth = 0; tc != nullptr && kindOf(tc) == DDS_TK_ALIAS && depth < 64; ++depth) {
        // Stepping past a pointer alias here would lose a dereference that the access program has
        // to make.
        if (DDS_TypeCode_is_alias_pointer(tc, &ex)) {
            break;
        }
        tc = DDS_TypeCode_content_type(tc, &ex);
    }
    return tc;
}

// Finds member name in an aggregate (a value type's base chain first),
// giving its owner and index there. A base's members lie at the same
// offsets in the derived type.
bool findMember(const DDS_TypeCode *tc, const char *name, std::size_t length, const DDS_TypeCode **owner,
                DDS_UnsignedLong *index) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    // Filled from the derived type towards its root and then read backwards. For C derived from B
    // derived from A it holds C, B, A, and the search visits A, B, C, so a name found in A wins
    // over the same name in C.
    const DDS_TypeCode *chain[64];
    std::size_t links = 0;
    for (const DDS_TypeCode *t = tc; t != nullptr && links < 64;) {
        chain[links++] = t;
        // Only value types are asked for a base, so a struct or union gives a chain of one link.
        if (kindOf(t) != DDS_TK_VALUE) {
            break;
        }
        const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(t, &ex);
        // A base may be named through an alias. It is unwrapped so that its members can be counted
        // and named directly.
        t = (base != nullptr && kindOf(base) != DDS_TK_NULL) ? plainContent(base) : nullptr;
    }
    for (std::size_t c = links; c-- > 0;) {
        const DDS_TypeCode *t = chain[c];
        const DDS_UnsignedLong count = DDS_TypeCode_member_count(t, &ex);
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            const char *member = DDS_TypeCode_member_name(t, i, &ex);
            // The given name is compared by length, not up to a terminator, so it may be a segment
            // of a longer path. With "x.y" and length 1, strncmp alone would also accept a member
            // "xy"; the strlen test rejects it.
            if (member != nullptr && std::strlen(member) == length && std::strncmp(member, name, length) == 0) {
                *owner = t;
                *index = i;
                return true;
            }
        }
    }
    return false;
}

// The label table of a union, made once per compilation.
const DDS_SqlFilterUnionLabel *unionLabels(DDS_SqlFilterLookupContext *context, const DDS_TypeCode *tc) {
    // The two vectors run in parallel: the type at position i owns the table at position i. Types
    // are matched by address.
    for (std::size_t i = 0; i < context->union_types.size(); ++i) {
        if (context->union_types[i] == tc) {
            return context->union_tables[i];
        }
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    std::vector<DDS_SqlFilterUnionLabel> labels;
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const DDS_UnsignedLong n = DDS_TypeCode_member_label_count(tc, i, &ex);
        // A member with several labels gets one entry per label, all carrying the same member
        // index.
        for (DDS_UnsignedLong j = 0; j < n; ++j) {
            labels.push_back({DDS_TypeCode_member_label(tc, i, j, &ex), static_cast<DDS_Long>(i)});
        }
    }
    // Leaves the entries in ascending label order, whatever order the union declares them in.
    std::sort(labels.begin(), labels.end(),
              [](const DDS_SqlFilterUnionLabel &l, const DDS_SqlFilterUnionLabel &r) { return l.value < r.value; });
    auto *table = OVXOsapiHeap_allocateArray<DDS_SqlFilterUnionLabel>(labels.size() + 1, "DDS_SqlFilterUnionLabel");
    if (table == nullptr) {
        return nullptr;
    }
    // The first element is a header holding the number of labels. Labels 3 and 1 on member 0 and 5
    // on member 1 give {3,0}, {1,0}, {3,0}, {5,1}: the header, then the sorted entries.
    table[0] = {static_cast<DDS_Long>(labels.size()), 0};
    std::copy(labels.begin(), labels.end(), table + 1);
    try {
        context->union_types.push_back(tc);
        context->union_tables.push_back(table);
    } catch (...) {
        // If the second push_back throws, the first vector is one longer. Dropping its last
        // element keeps the positions matched before the table is freed.
        if (context->union_types.size() > context->union_tables.size()) {
            context->union_types.pop_back();
        }
        OVXOsapiHeap_freeArray(table);
        return nullptr;
    }
    return table;
}

bool pathTooLong() {
    DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, "member path too long");
    return false;
}

// Resolves one name against an aggregate and returns the node of the member's type with aliases
// removed, or null on failure. Steps appended before a failure stay in the program, so after a
// null result the program does not describe a complete path.
DDS_SqlFilterTypeNode *resolve(DDS_SqlFilterTypeNode *node, const char *name, DDS_Long name_length,
                               DDS_SqlFilterAccessProgram *program, DDS_UnsignedLong *offset,
                               DDS_UnsignedLong *member_offset, DDS_Long *key, DDS_Boolean *is_pointer) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TypeCode *tc = node->type_code;
    const DDS_TCKind kind = kindOf(tc);
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE) {
        return nullptr;
    }
    const std::size_t length = static_cast<std::size_t>(name_length);
    // Tested before the member search, because the discriminator is not among the members. No step
    // is written and the running offset stays as it is, since the place is 0.
    if (kind == DDS_TK_UNION && length == 2 && std::strncmp(name, "_d", 2) == 0) {
        // The discriminator lies at the union's start.
        *member_offset = 0;
        *is_pointer = DDS_BOOLEAN_FALSE;
        return DDS_SqlFilter_typeNodeI(node->context, node->programs, DDS_TypeCode_discriminator_type(tc, &ex));
    }
    const DDS_TypeCode *owner = nullptr;
    DDS_UnsignedLong index = 0;
    if (length == 0 || !findMember(tc, name, length, &owner, &index)) {
        DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_MEMBER_NOT_FOUND_s, name);
        return nullptr;
    }
    std::uint32_t place = 0;
    bool pointer = false;
    // The index counts within the owner, which may be a base of the node's type, so the place is
    // asked for the owner and not for tc.
    if (!OVXXCdrInterpreterPrograms_getMemberPlace(node->programs, owner, index, &place, &pointer)) {
        DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s,
                                   "fatal error: unable to determine type");
        return nullptr;
    }
    if (!DDS_SqlFilterAccessProgram_addOffsetI(program, place)) {
        pathTooLong();
        return nullptr;
    }
    *offset += place;
    *member_offset = place;
    if (kind == DDS_TK_UNION) {
        // Appended after the offset and before any dereference of the member, so the step comes
        // ahead of following a pointer held in the selected case.
        DDS_SqlFilterAccessStep *step = DDS_SqlFilterAccessProgram_appendI(program, DDS_SQLFILTER_STEP_UNION);
        if (step == nullptr) {
            pathTooLong();
            return nullptr;
        }
        const DDS_SqlFilterUnionLabel *labels = unionLabels(node->context, tc);
        if (labels == nullptr) {
            DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, "out of memory");
            return nullptr;
        }
        step->offset = static_cast<DDS_Long>(place);
        // The discriminator may be declared through aliases; the step needs the kind underneath
        // them.
        step->kind = resolvedKind(DDS_TypeCode_discriminator_type(tc, &ex));
        step->labels = labels;
        step->index = static_cast<DDS_Long>(index);
        // Marks the member that the type code names as its default case.
        step->is_default = DDS_TypeCode_default_index(tc, &ex) == static_cast<DDS_Long>(index);
    }
    // Within a key, every member of a type without key members of its own
    // is part of the key.
    const bool memberKey = DDS_TypeCode_is_member_key(owner, index, &ex) != 0;
    // Once *key is 0 it stays 0. At 1, a non-key member of a type without keys keeps 1, while a
    // non-key member of a keyed type drops it to 0. Any other non-zero value is replaced by the
    // member's own key flag.
    if (*key != 0 && !(*key == 1 && !memberKey && !DDS_TypeCode_is_type_keyed(owner))) {
        *key = memberKey ? 1 : 0;
    }
    *is_pointer = pointer ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    DDS_SqlFilterMemberNode member{
        DDS_SqlFilter_typeNodeI(node->context, node->programs, DDS_TypeCode_member_type(owner, index, &ex)),
        *is_pointer};
    if (member.type == nullptr) {
        return nullptr;
    }
    // With a null node the callee takes the type from the member. It adds the member's own pointer
    // and those of its aliases after the offset written above.
    return DDS_TypeCode_dereference_type(nullptr, &member, member.is_pointer, program);
}

}  // namespace

// Claims the next step and resets it, so nothing from an earlier use of the slot remains. An empty
// program has last_step -1, so the first step lands at 0. Returns null when full, leaving
// last_step unchanged. The pointer refers into the program's own array.
DDS_SqlFilterAccessStep *DDS_SqlFilterAccessProgram_appendI(DDS_SqlFilterAccessProgram *program, DDS_Long tag) {
    if (program->last_step + 1 >= DDS_SQLFILTER_MAX_STEPS) {
        return nullptr;
    }
    DDS_SqlFilterAccessStep *step = &program->steps[++program->last_step];
    *step = DDS_SqlFilterAccessStep{tag, 0, 0, 0, nullptr, -1, 0};
    return step;
}

// Neighbouring offsets are folded together to save steps: a member at 8 holding one at 4 becomes a
// single offset of 12. A dereference or union step between them prevents that, because the second
// offset then starts from another point. Offset 0 needs no step and succeeds even in a full
// program.
bool DDS_SqlFilterAccessProgram_addOffsetI(DDS_SqlFilterAccessProgram *program, DDS_UnsignedLong offset) {
    if (offset == 0) {
        return true;
    }
    if (program->last_step >= 0 && program->steps[program->last_step].tag == DDS_SQLFILTER_STEP_OFFSET) {
        program->steps[program->last_step].offset += static_cast<DDS_Long>(offset);
        return true;
    }
    DDS_SqlFilterAccessStep *step = DDS_SqlFilterAccessProgram_appendI(program, DDS_SQLFILTER_STEP_OFFSET);
    if (step == nullptr) {
        return false;
    }
    step->offset = static_cast<DDS_Long>(offset);
    return true;
}

// Folds consecutive dereferences by adding their counts, so two calls with 1 leave one step with
// count 2. A count of 0 writes nothing.
bool DDS_SqlFilterAccessProgram_dereferenceI(DDS_SqlFilterAccessProgram *program, DDS_Long count) {
    if (count == 0) {
        return true;
    }
    if (program->last_step >= 0 && program->steps[program->last_step].tag == DDS_SQLFILTER_STEP_DEREFERENCE) {
        program->steps[program->last_step].count += count;
        return true;
    }
    DDS_SqlFilterAccessStep *step = DDS_SqlFilterAccessProgram_appendI(program, DDS_SQLFILTER_STEP_DEREFERENCE);
    if (step == nullptr) {
        return false;
    }
    step->count = count;
    return true;
}

// Gives one node per pair of type code address and programs, creating it at first use. The context
// owns the node, so callers must not free it and may use it only while the context lives.
DDS_SqlFilterTypeNode *DDS_SqlFilter_typeNodeI(DDS_SqlFilterLookupContext *context,
                                               const OVXXCdrInterpreterPrograms *programs, const DDS_TypeCode *tc) {
    if (context == nullptr || tc == nullptr) {
        return nullptr;
    }
    for (const auto &node : context->nodes) {
        if (node->type_code == tc && node->programs == programs) {
            return node.get();
        }
    }
    try {
        // Each node is allocated on its own, so pointers already handed out stay valid when the
        // container grows.
        context->nodes.push_back(std::make_unique<DDS_SqlFilterTypeNode>(DDS_SqlFilterTypeNode{tc, programs, context}));
    } catch (const std::bad_alloc &) {
        DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, "out of memory");
        return nullptr;
    }
    return context->nodes.back().get();
}

extern "C" {

DDS_C_API DDS_SqlFilterTypeNode *DDS_TypeCode_dereference_member_name(DDS_SqlFilterTypeNode *node, const char *name,
                                                                      DDS_Long name_length, DDS_Boolean *union_pending,
                                                                      DDS_SqlFilterAccessProgram *program,
                                                                      DDS_UnsignedLong *offset, DDS_Long *depth,
                                                                      DDS_UnsignedLong *member_offset, DDS_Long *key,
                                                                      DDS_Boolean *is_pointer) {
    // union_pending and depth are not tested because both may be null.
    if (node == nullptr || name == nullptr || name_length < 0 || program == nullptr || offset == nullptr ||
        member_offset == nullptr || key == nullptr || is_pointer == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "argument");
        return nullptr;
    }
    // A union case and a base member are resolved in this one call: nothing
    // stays pending between calls and no base is searched from outside.
    if (union_pending != nullptr) {
        *union_pending = DDS_BOOLEAN_FALSE;
    }
    (void)depth;
    // Building a union's label list can throw. The exception is turned into a null result here so
    // that it does not leave a function with C linkage.
    try {
        return resolve(node, name, name_length, program, offset, member_offset, key, is_pointer);
    } catch (const std::bad_alloc &) {
        DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, "out of memory");
        return nullptr;
    }
}

// Strips aliases from a type and records the pointers passed on the way. A pointer member whose
// type is a pointer alias to a plain alias of struct S yields one dereference step with count 2
// and the node of S. Null means an unusable type, too deep an alias chain, or a full program.
DDS_C_API DDS_SqlFilterTypeNode *DDS_TypeCode_dereference_type(DDS_SqlFilterTypeNode *node,
                                                               DDS_SqlFilterMemberNode *member, DDS_Boolean is_pointer,
                                                               DDS_SqlFilterAccessProgram *program) {
    if (node == nullptr && member != nullptr) {
        node = member->type;
    }
    if (node == nullptr || program == nullptr || kindOf(node->type_code) == DDS_TK_NULL) {
        return nullptr;
    }
    if (is_pointer && !DDS_SqlFilterAccessProgram_dereferenceI(program, 1)) {
        pathTooLong();
        return nullptr;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_Long pointers = 0;
    const DDS_TypeCode *tc = node->type_code;
    for (int depth = 0; kindOf(tc) == DDS_TK_ALIAS; ++depth) {
        // Bounds the walk. Unlike the helpers above, which return what they reached, this one
        // fails, as a partly resolved type would not match the steps.
        if (depth >= 64) {
            return nullptr;
        }
        if (DDS_TypeCode_is_alias_pointer(tc, &ex)) {
            ++pointers;
        }
        tc = DDS_TypeCode_content_type(tc, &ex);
        if (tc == nullptr || kindOf(tc) == DDS_TK_NULL) {
            return nullptr;
        }
    }
    if (!DDS_SqlFilterAccessProgram_dereferenceI(program, pointers)) {
        pathTooLong();
        return nullptr;
    }
    // Without aliases the node itself is returned; otherwise the underlying type gets its shared
    // node from the same context.
    return tc == node->type_code ? node : DDS_SqlFilter_typeNodeI(node->context, node->programs, tc);
}

}  // extern "C"
