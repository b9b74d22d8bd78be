// Member resolution of SQL filter expressions: the description of the
// filter sample information, and the lookup of member paths and enumerator
// names into operands.
//
// Samples are read in the in-memory layout of the generated type, the one
// the sample interpreter lays out (core/cdr/Interpreter.h): member offsets,
// sizes and which members are held by pointer come from the interpreter's
// programs of the type, so a sample the application filled, one the
// interpreter deserialized and one generated code made are read alike.
#include <cstring>
#include <mutex>
#include <new>

#include "src/sqlfilter/SqlFilterImpl.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Once.h"

extern "C" {
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_COMPILER_ERROR_ds = {0x0f2001,
                                                                   "SQL compiler failed with error-code: %d (%s)"};
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_PARAMETER_STRING_ERROR_s = {
    0x0f2002, "SQL compiler failed to parse parameter string '%s'"};
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_GRAMMER_SYNTAX_ERROR_d = {0x0f2003, "%s\n"};
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_s = {0x0f2004, "%s\n"};
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s = {0x0f2005, "internal error: %s\n"};
// The path text handed to this and the other "starting with" templates is a pointer into the
// expression, not a copy cut at the end of the path, so the log line can run on past the member's
// name.
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_MEMBER_NOT_FOUND_s = {
    0x0f2006, "member starting with [%s] not found\n"};
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_INDEX_OUT_OF_RANGE_d = {0x0f2007,
                                                                                  "index < 0 || index > %d\n"};
// Takes two ints in this order: the index that was asked for, then the highest index the bound
// allows (bound - 1, not the bound itself).
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_SEQLENGTH_INVALID_dd = {
    0x0f2008, "sequence length out of range: %d > %d\n"};
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_NOT_UNION_STRUCT_s = {
    0x0f2009, "symbol starting with [%s] is not a union or struct\n"};
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_CANT_CMP_NULL_s = {
    0x0f200a, "symbol starting with [%s] cannot be compared to null\n"};
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_NOT_PRIMITIVE_s = {
    0x0f200b, "symbol starting with [%s] is not a primitive\n"};
const OVXLogMessageTemplate DDS_LOG_SQLFILTER_TYPESUPPORT_NOT_ENUM_s = {0x0f200c,
                                                                        "symbol starting with [%s] is not an enum\n"};
}

namespace {

const char *const kLookupMethod = "DDS_SqlFilter_symbol_lookup";
const char *const kIndexLookupMethod = "DDS_TypeCode_dereference_member_anon";

// Reads a kind without passing an error on: when the type code call reports an exception the
// answer is DDS_TK_NULL, which matches none of the kinds tested here, so callers refuse such a
// type through their normal paths.
DDS_TCKind kindOf(const DDS_TypeCode *tc) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TCKind kind = DDS_TypeCode_kind(tc, &ex);
    return ex == DDS_TC_EXCEPTION_NONE ? kind : DDS_TK_NULL;
}

// Follows aliases to the type they name. The limit of 64 steps guarantees an end even if aliases
// form a loop; a chain longer than that is reported as DDS_TK_ALIAS, and a chain that ends in a
// null type as DDS_TK_NULL.
DDS_TCKind resolvedKind(const DDS_TypeCode *tc) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    for (int depth = 0; tc != nullptr && kindOf(tc) == DDS_TK_ALIAS && depth < 64; ++depth) {
        tc = DDS_TypeCode_content_type(tc, &ex);
    }
    return tc == nullptr ? DDS_TK_NULL : kindOf(tc);
}

// ------------------------------------------------------- information type

DDS_TypeCode *makeStruct(DDS_TypeCodeFactory *factory, const char *name,
                         std::initializer_list<std::pair<const char *, const DDS_TypeCode *>> members) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc(factory, name, nullptr, &ex);
    for (const auto &m : members) {
        // The test stands before each add, so the first failure stops the loop with its code still
        // in ex. A failure of the last add is caught by the check after the loop.
        if (tc == nullptr || ex != DDS_TC_EXCEPTION_NONE) {
            break;
        }
        DDS_TypeCode_add_member(tc, m.first, DDS_TYPECODE_MEMBER_ID_INVALID, m.second, DDS_TYPECODE_MEMBER_REQUIRED,
                                &ex);
    }
    if (tc != nullptr && ex != DDS_TC_EXCEPTION_NONE) {
        // A member that met a full heap leaves the type half made.
        DDS_TypeCodeExceptionCode ignored = DDS_TC_EXCEPTION_NONE;
        DDS_TypeCodeFactory_delete_tc(factory, tc, &ignored);
        tc = nullptr;
    }
    return tc;
}

// Builds the description with long names for 0 and short names for 1. Both variants have the same
// members in the same order and differ only in names, so "@source_guid.value" and "@sg.v" lead to
// the same place. The caller owns the result; NULL means that some part could not be built.
DDS_TypeCode *makeInfoType(int shortNames) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    DDS_UnsignedLongSeq dims = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLong sixteen = 16;
    // The sequence borrows the local variable sixteen instead of allocating. The loan has to be
    // returned before the function ends, which the unloan does as soon as the array type exists.
    DDS_UnsignedLongSeq_loan_contiguous(&dims, &sixteen, 1, 1);
    DDS_TypeCode *octets = DDS_TypeCodeFactory_create_array_tc(factory, &dims, &DDS_g_tc_octet, &ex);
    DDS_UnsignedLongSeq_unloan(&dims);
    const char *v = shortNames ? "v" : "value";
    DDS_TypeCode *guid = makeStruct(factory, "DDS_GUID", {{v, octets}});
    // With short names the writer's GUID type is the very same object as guid; with long names it
    // is a second struct with a different type name. The cleanup below depends on this difference
    // to avoid deleting one object twice.
    DDS_TypeCode *writerGuid = shortNames ? guid : makeStruct(factory, "DDS::GUID_t", {{v, octets}});
    DDS_TypeCode *sn =
        makeStruct(factory, shortNames ? "DDS_SequenceNumber" : "DDS::SequenceNumber_t",
                   {{shortNames ? "h" : "high", &DDS_g_tc_long}, {shortNames ? "l" : "low", &DDS_g_tc_ulong}});
    DDS_TypeCode *identity =
        makeStruct(factory, shortNames ? "DDS_SampleIdentity" : "DDS::SampleIdentity",
                   {{shortNames ? "wg" : "writer_guid", writerGuid}, {shortNames ? "sn" : "sequence_number", sn}});
    DDS_TypeCode *info = nullptr;
    // Any of the parts may be NULL after a failed allocation. The outer struct is then not
    // attempted, and the cleanup still frees the parts that were made.
    if (octets != nullptr && guid != nullptr && writerGuid != nullptr && sn != nullptr && identity != nullptr) {
        info = makeStruct(factory, "DDS_FilterSampleInfo",
                          {{shortNames ? "rsi" : "related_sample_identity", identity},
                           {shortNames ? "rsg" : "related_source_guid", guid},
                           {shortNames ? "rrg" : "related_reader_guid", guid},
                           {shortNames ? "si" : "sample_identity", identity},
                           {shortNames ? "sg" : "source_guid", guid},
                           {shortNames ? "py" : "priority", &DDS_g_tc_long}});
    }
    // Members hold copies of their types.
    for (DDS_TypeCode *tc : {identity, sn, writerGuid == guid ? nullptr : writerGuid, guid, octets}) {
        if (tc != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, &ex);
        }
    }
    return info;
}

struct MetaField {
    const char *longName;
    const char *shortName;
};

// The position in this table is the field's number: metaFieldOf returns the index plus one, so
// "sample_identity.writer_guid.value" is 1 and "priority" is 10. Reordering or inserting rows
// changes the numbers stored in meta_field.
const MetaField kMetaFields[] = {
    {"sample_identity.writer_guid.value", "si.wg.v"},
    {"sample_identity.sequence_number.high", "si.sn.h"},
    {"sample_identity.sequence_number.low", "si.sn.l"},
    {"related_sample_identity.writer_guid.value", "rsi.wg.v"},
    {"related_sample_identity.sequence_number.high", "rsi.sn.h"},
    {"related_sample_identity.sequence_number.low", "rsi.sn.l"},
    {"related_reader_guid.value", "rrg.v"},
    {"related_source_guid.value", "rsg.v"},
    {"source_guid.value", "sg.v"},
    {"priority", "py"},
};

// Expects the text after the '@'. Returns the number of the first row whose long or short name
// begins the text, or 0 when there is none.
DDS_Long metaFieldOf(const char *name, const char *end) {
    const std::size_t length = static_cast<std::size_t>(end - name);
    for (std::size_t i = 0; i < sizeof(kMetaFields) / sizeof(kMetaFields[0]); ++i) {
        for (const char *candidate : {kMetaFields[i].longName, kMetaFields[i].shortName}) {
            const std::size_t n = std::strlen(candidate);
            // Compares only the candidate's length, so an index may follow: "source_guid.value[3]"
            // still gives 9. Checking n against length first keeps a name from matching characters
            // beyond end.
            if (n <= length && std::strncmp(name, candidate, n) == 0) {
                return static_cast<DDS_Long>(i + 1);
            }
        }
    }
    return 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one bracketed index at *p ('[' or '('), leaving *p after the
// closing bracket. 0: read; 1: malformed; 2: negative or too large.
int readIndex(const char **p, const char *end, DDS_UnsignedLong *value) {
    // Skips the opening bracket without testing it, so the caller must have seen '[' or '(' at *p.
    // All scanning is done on q; *p and *value change only on success.
    const char *q = *p + 1;
    while (q < end && isBlank(*q)) {
        ++q;
    }
    // A minus sign is answered with 2 at once, whatever follows it, so that a negative index can
    // be told apart from a malformed one.
    if (q < end && *q == '-') {
        return 2;
    }
    int base = 10;
    // Needs two characters before end, so a lone "0" stays decimal. "[0x1F]" is read in base 16 as
    // 1 * 16 + 15 = 31, while "[0x]" has no digits and is malformed.
    if (q + 1 < end && q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
        base = 16;
        q += 2;
    }
    DDS_UnsignedLongLong v = 0;
    bool digits = false;
    for (; q < end; ++q) {
        int d;
        if (*q >= '0' && *q <= '9') {
            d = *q - '0';
        } else if (base == 16 && ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'f')) {
            d = (*q | 0x20) - 'a' + 10;
        } else {
            break;
        }
        digits = true;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Testing after every digit keeps v at or below 0x7FFFFFFF before the next multiplication,
        // so the 64-bit value cannot overflow however many digits follow. It also guarantees that
        // the result fits the signed DDS_Long an access step stores.
        if (v > 0x7FFFFFFFull) {
            return 2;
        }
    }
    while (q < end && isBlank(*q)) {
        ++q;
    }
    if (!digits || q >= end || (*q != ']' && *q != ')')) {
        return 1;
    }
    *p = q + 1;
    *value = static_cast<DDS_UnsignedLong>(v);
    return 0;
}

}  // namespace

namespace {

// Slot 0 belongs to the long names and slot 1 to the short names in all three arrays. laidOut
// tells whether the programs of a slot were initialized, and thus whether they may be used or
// finalized.
struct InfoTypes {
    const DDS_TypeCode *types[2] = {nullptr, nullptr};
    OVXXCdrInterpreterPrograms programs[2] = {};
    bool laidOut[2] = {false, false};
};

const InfoTypes &infoTypes() {
    // Built once per process on first use and never freed; a build that
    // fails leaves nothing and the next use builds again.
    static OVXOsapiOnce once;
    static InfoTypes info;
    static const InfoTypes none;
    // The lambda's result decides whether the build counts as done. Both variants have to succeed;
    // if only one does, it is torn down too, so a reader never meets a half-filled table.
    const bool built = once.run([] {
        for (int i = 0; i < 2; ++i) {
            info.types[i] = makeInfoType(i);
            info.laidOut[i] = info.types[i] != nullptr &&
                              OVXXCdrInterpreterPrograms_initialize(&info.programs[i], info.types[i], nullptr, 0);
        }
        if (info.laidOut[0] && info.laidOut[1]) {
            return true;
        }
        DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
        // Programs are finalized before the type they were built from is deleted. Slots that were
        // never laid out skip the first step, but their type, if there is one, is still deleted.
        for (int i = 0; i < 2; ++i) {
            if (info.laidOut[i]) {
                OVXXCdrInterpreterPrograms_finalize(&info.programs[i]);
            }
            if (info.types[i] != nullptr) {
                DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(),
                                              const_cast<DDS_TypeCode *>(info.types[i]), &ex);
            }
        }
        // Clears the pointers to what was just deleted, so the next attempt starts from an empty
        // table.
        info = InfoTypes{};
        return false;
    });
    return built ? info : none;
}

}  // namespace

// Any nonzero short_names selects the short variant. The result is NULL if the build failed;
// otherwise it stays valid for the rest of the process and must not be deleted by the caller.
const DDS_TypeCode *DDS_SqlFilter_getInfoTypeI(int short_names) {
    const InfoTypes &info = infoTypes();
    const int i = short_names ? 1 : 0;
    return info.laidOut[i] ? info.types[i] : nullptr;
}

// Must be called with the same short_names as DDS_SqlFilter_getInfoTypeI, since each slot's
// programs were laid out from that slot's own type object.
const OVXXCdrInterpreterPrograms *DDS_SqlFilter_getInfoProgramsI(int short_names) {
    const InfoTypes &info = infoTypes();
    const int i = short_names ? 1 : 0;
    return info.laidOut[i] ? &info.programs[i] : nullptr;
}

// Decides by a substring search which variant an expression needs; a single short name anywhere is
// enough. No long name contains one of these strings: "@priority", for example, does not contain
// "@py". A NULL expression selects the long names.
bool DDS_SqlFilter_usesShortInfoNamesI(const char *expression) {
    static const char *const kShortNames[] = {"@rsi.sn.h", "@rsi.sn.l", "@rsi.wg.v", "@rrg.v", "@rsg.v",
                                              "@si.wg.v",  "@si.sn.h",  "@si.sn.l",  "@sg.v",  "@py"};
    if (expression == nullptr) {
        return false;
    }
    for (const char *name : kShortNames) {
        if (std::strstr(expression, name) != nullptr) {
            return true;
        }
    }
    return false;
}

namespace {

// One index after a member (every dimension, for an array): the element's
// node, NULL when the index is refused (logged).
DDS_SqlFilterTypeNode *indexed(DDS_SqlFilterLookupContext *context, DDS_SqlFilterAccessProgram *program,
                               DDS_SqlFilterTypeNode *node, const char **cursor, const char *end) {
    const char *&p = *cursor;
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TypeCode *current = node->type_code;
    const DDS_TCKind kind = kindOf(current);
    if (kind != DDS_TK_ARRAY && kind != DDS_TK_SEQUENCE) {
        DDS_SqlFilterLog_exception(kIndexLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s,
                                   "Neither array or sequence being indexed");
        return nullptr;
    }
    const DDS_TypeCode *element = DDS_TypeCode_content_type(current, &ex);
    std::size_t elementSize = 0;
    // The element size comes from the interpreter's programs and not from the type code alone,
    // because it must equal the stride between elements in memory, padding included.
    if (!OVXXCdrInterpreterPrograms_getTypeSize(node->programs, element, &elementSize)) {
        DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s,
                                   "fatal error: unable to determine type");
        return nullptr;
    }
    bool written;
    if (kind == DDS_TK_ARRAY) {
        // An array takes all its dimensions in one go and folds them into one constant offset in
        // row-major order. For dimensions 3 and 4, "[1][2]" gives 0 * 3 + 1 = 1, then 1 * 4 + 2 =
        // 6, so the offset is six element sizes.
        const DDS_UnsignedLong dimensions = DDS_TypeCode_array_dimension_count(current, &ex);
        DDS_UnsignedLongLong number = 0;
        for (DDS_UnsignedLong d = 0; d < dimensions; ++d) {
            const DDS_UnsignedLong size = DDS_TypeCode_array_dimension(current, d, &ex);
            DDS_UnsignedLong i = 0;
            // The caller has checked only the first bracket. A missing later one, as in "[1]" on a
            // two-dimensional array, counts as malformed; a blank between brackets has the same
            // effect.
            const int read = (p < end && (*p == '[' || *p == '(')) ? readIndex(&p, end, &i) : 1;
            if (read == 2) {
                // Only a negative or too large index sets this flag, not a malformed one. It is
                // set on the shared context and stays set after the lookup has failed.
                context->bad_parameter = true;
            }
            if (read != 0) {
                DDS_SqlFilterLog_exception(kIndexLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_s,
                                           "] missing on array index");
                return nullptr;
            }
            if (i > size - 1) {
                DDS_SqlFilterLog_exception(kIndexLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_INDEX_OUT_OF_RANGE_d,
                                           static_cast<int>(size - 1));
                return nullptr;
            }
            number = number * size + i;
        }
        written = DDS_SqlFilterAccessProgram_addOffsetI(program, static_cast<DDS_UnsignedLong>(number * elementSize));
    } else {
        // A sequence's elements lie behind a pointer and its length varies per sample, so no fixed
        // offset can be computed here. Only the declared bound is checked now, and a bound of 0
        // skips that check.
        const DDS_UnsignedLong bound = DDS_TypeCode_length(current, &ex);
        DDS_UnsignedLong i = 0;
        const int read = readIndex(&p, end, &i);
        if (read == 2) {
            context->bad_parameter = true;
        }
        if (read != 0) {
            return nullptr;
        }
        if (bound != 0 && i > bound - 1) {
            DDS_SqlFilterLog_exception(kIndexLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_SEQLENGTH_INVALID_dd,
                                       static_cast<int>(i), static_cast<int>(bound - 1));
            return nullptr;
        }
        // The step keeps the index and the element size apart: for a sequence step, offset holds
        // the size of one element and not a distance already multiplied out.
        DDS_SqlFilterAccessStep *step = DDS_SqlFilterAccessProgram_appendI(program, DDS_SQLFILTER_STEP_SEQUENCE);
        written = step != nullptr;
        if (written) {
            step->index = static_cast<DDS_Long>(i);
            step->offset = static_cast<DDS_Long>(elementSize);
        }
    }
    // Reached by both branches when the access program could not take another offset or step.
    if (!written) {
        DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, "member path too long");
        return nullptr;
    }
    return DDS_TypeCode_dereference_type(DDS_SqlFilter_typeNodeI(context, node->programs, element), nullptr,
                                         DDS_BOOLEAN_FALSE, program);
}

// What the path ends on must compare as one value: a primitive, an octet
// array, or (against null) a member that may be absent. False when it
// cannot (logged).
bool operandKind(DDS_SqlFilterSymbol *symbol, const DDS_TypeCode *current, bool optional, int null_comparison,
                 const char *start) {
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_TCKind kind = kindOf(current);
    // Strings and wide strings may be compared with null even when they are not optional; any
    // other kind has to be a member held by pointer.
    if (null_comparison && !optional && kind != DDS_TK_STRING && kind != DDS_TK_WSTRING) {
        DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_CANT_CMP_NULL_s, start);
        return false;
    }
    switch (kind) {
        case DDS_TK_SHORT:
        case DDS_TK_LONG:
        case DDS_TK_USHORT:
        case DDS_TK_ULONG:
        case DDS_TK_FLOAT:
        case DDS_TK_DOUBLE:
        case DDS_TK_BOOLEAN:
        case DDS_TK_CHAR:
        case DDS_TK_OCTET:
        case DDS_TK_ENUM:
        case DDS_TK_STRING:
        case DDS_TK_LONGLONG:
        case DDS_TK_ULONGLONG:
        case DDS_TK_LONGDOUBLE:
        case DDS_TK_WCHAR:
        case DDS_TK_WSTRING:
        case DDS_TK_INT8:
        case DDS_TK_UINT8:
            symbol->kind = static_cast<DDS_UnsignedLong>(kind);
            break;
        default:
            // The element type is resolved through aliases, so an array of a typedef of octet
            // qualifies too. The length is the total element count, 16 for the GUID values of the
            // information type.
            if (kind == DDS_TK_ARRAY && resolvedKind(DDS_TypeCode_content_type(current, &ex)) == DDS_TK_OCTET) {
                symbol->kind = DDS_SQLFILTER_KIND_OCTETS;
                symbol->length = static_cast<DDS_Long>(DDS_TypeCode_element_count(current, &ex));
                break;
            }
            // Against null only presence matters, so an optional struct, sequence or other array
            // is accepted here. Without null the same member falls through to the refusal below.
            if (null_comparison && optional) {
                symbol->kind = static_cast<DDS_UnsignedLong>(kind);
                break;
            }
            DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_NOT_PRIMITIVE_s, start);
            return false;
    }
    // Keeps a pointer to the type without copying it. DDS_SqlFilter_enum_lookup later reads the
    // enumerators through it, so the type has to outlive the symbol.
    symbol->type_info = current;
    return true;
}

DDS_SqlFilterSymbol *lookup(const char *start, const char *end, void *context_param, int null_comparison,
                            DDS_SqlFilterSymbol **allocated) {
    auto *context = static_cast<DDS_SqlFilterLookupContext *>(context_param);
    if (start == nullptr || end == nullptr || end <= start || context == nullptr) {
        return nullptr;
    }
    auto *symbol = OVXOsapiHeap_allocateStructure<DDS_SqlFilterSymbol>("DDS_SqlFilterSymbol");
    if (symbol == nullptr) {
        DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, "out of memory");
        return nullptr;
    }
    *allocated = symbol;
    // Must come before the fields below are set. The access program is part of the symbol, so it
    // is cleared here and released together with it.
    std::memset(symbol, 0, sizeof(*symbol));
    symbol->is_key = -1;
    symbol->operand_class = DDS_SQLFILTER_OPERAND_PATH;
    DDS_SqlFilterAccessProgram *program = &symbol->access;
    // Each access program starts with a load. A data path loads at offset 0; an '@' path changes
    // this to the pointer-sized slot after it, offset 8 on a 64-bit platform.
    program->steps[0] = DDS_SqlFilterAccessStep{DDS_SQLFILTER_STEP_LOAD, 0, 0, 0, nullptr, -1, 0};
    const char *p = start;
    DDS_SqlFilterTypeNode *node;
    if (*p == '@') {
        ++p;
        symbol->meta_field = metaFieldOf(p, end);
        program->steps[0].offset = static_cast<DDS_Long>(sizeof(void *));
        symbol->is_key = 0;
        node = DDS_SqlFilter_typeNodeI(context, context->info_programs, context->info_type);
    } else {
        node = DDS_SqlFilter_typeNodeI(context, context->data_programs, context->data_type);
    }
    // Frees the symbol and also clears *allocated. Without the second step the handler in
    // DDS_SqlFilter_symbol_lookup could free the same block again.
    auto fail = [&]() -> DDS_SqlFilterSymbol * {
        OVXOsapiHeap_freeStructure(symbol);
        *allocated = nullptr;
        return nullptr;
    };
    if (node == nullptr) {
        return fail();
    }
    bool optional = false;
    // Each pass resolves one component with its indexes and moves node to its type. For "pos.x[2]"
    // the first pass takes "pos" and steps over the dot; the second takes "x", applies the index
    // and leaves the loop.
    for (;;) {
        const char *componentStart = p;
        while (p < end && *p != '.' && *p != '[' && *p != '(' && !isBlank(*p) && *p != '\0') {
            ++p;
        }
        const DDS_TCKind kind = kindOf(node->type_code);
        // A component can only be looked up inside a struct, union or value type. This refuses
        // "x.y" where x is a plain number, as well as a data type that has no members.
        if (kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE) {
            DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_NOT_UNION_STRUCT_s, start);
            return fail();
        }
        DDS_Boolean unionPending = DDS_BOOLEAN_FALSE;
        DDS_UnsignedLong offset = 0;
        DDS_Long depth = 0;
        DDS_UnsignedLong memberOffset = 0;
        DDS_Boolean isPointer = DDS_BOOLEAN_FALSE;
        node = DDS_TypeCode_dereference_member_name(node, componentStart, static_cast<DDS_Long>(p - componentStart),
                                                    &unionPending, program, &offset, &depth, &memberOffset,
                                                    &symbol->is_key, &isPointer);
        if (node == nullptr) {
            return fail();
        }
        // A member held through a pointer may be absent.
        optional = isPointer != 0;
        // Indexes.
        while (p < end && (*p == '[' || *p == '(')) {
            node = indexed(context, program, node, &p, end);
            if (node == nullptr) {
                return fail();
            }
            // After an index the operand is an element and no longer the member itself, so the
            // member's own pointer does not make "a[1]" comparable with null.
            optional = false;
        }
        if (p < end && *p == '.') {
            ++p;
            continue;
        }
        // Only a blank or the end may close a path here. In "a[1]b" the 'b' after the bracket is
        // refused, and so is a NUL character before end.
        if (p < end && !isBlank(*p)) {
            DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_MEMBER_NOT_FOUND_s, p);
            return fail();
        }
        break;
    }
    if (!operandKind(symbol, node->type_code, optional, null_comparison, start)) {
        return fail();
    }
    return symbol;
}

}  // namespace

extern "C" {

// Called from the parser (C): nothing may be thrown through it.
DDS_C_API DDS_SqlFilterSymbol *DDS_SqlFilter_symbol_lookup(const char *start, const char *end, void *context_param,
                                                           int null_comparison) {
    // Declared outside the try block so that the handler can still reach a symbol that lookup had
    // allocated when a later allocation threw.
    DDS_SqlFilterSymbol *allocated = nullptr;
    try {
        return lookup(start, end, context_param, null_comparison, &allocated);
    } catch (const std::bad_alloc &) {
        DDS_SqlFilterLog_exception(kLookupMethod, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, "out of memory");
        if (allocated != nullptr) {
            OVXOsapiHeap_freeStructure(allocated);
        }
        return nullptr;
    }
}

DDS_C_API DDS_SqlFilterSymbol *DDS_SqlFilter_enum_lookup(const char *start, const char *end,
                                                         const DDS_SqlFilterSymbol *member) {
    static const char *const METHOD_NAME = "DDS_SqlFilter_enum_lookup";
    if (start == nullptr || end == nullptr || member == nullptr) {
        return nullptr;
    }
    const DDS_TypeCode *tc = member->type_info;
    // The member has to be a symbol whose type_info operandKind has set; literals made below have
    // none and are turned away just before this kind test.
    if (tc == nullptr || kindOf(tc) != DDS_TK_ENUM) {
        DDS_SqlFilterLog_exception(METHOD_NAME, DDS_LOG_SQLFILTER_TYPESUPPORT_NOT_ENUM_s, start);
        return nullptr;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const std::size_t length = static_cast<std::size_t>(end - start);
    const DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &ex);
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        const char *name = DDS_TypeCode_member_name(tc, i, &ex);
        // The scanned name is not terminated at end, so the lengths are compared first. Otherwise
        // "RED" would also match an enumerator called "RED_LIGHT".
        if (name != nullptr && std::strlen(name) == length && std::strncmp(name, start, length) == 0) {
            auto *symbol = OVXOsapiHeap_allocateStructure<DDS_SqlFilterSymbol>("DDS_SqlFilterSymbol");
            if (symbol == nullptr) {
                DDS_SqlFilterLog_exception(METHOD_NAME, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_I_s, "out of memory");
                return nullptr;
            }
            std::memset(symbol, 0, sizeof(*symbol));
            // The enumerator becomes an integer constant holding its ordinal, not its position i:
            // for an enumerator declared with value 5 the operand is 5. The caller owns the symbol
            // and releases it with DDS_SqlFilter_symbol_free.
            symbol->kind = DDS_TK_LONG;
            symbol->operand_class = DDS_SQLFILTER_OPERAND_IMMEDIATE;
            symbol->value.integer = DDS_TypeCode_member_ordinal(tc, i, &ex);
            symbol->is_key = -1;
            return symbol;
        }
    }
    // An unknown name gives NULL without a log entry, unlike a member that is not an enum, which
    // is logged above.
    return nullptr;
}

// Accepts NULL, so a failed lookup's result can be passed in directly. It releases the one block
// of the symbol; the type code behind type_info is left alone.
DDS_C_API void DDS_SqlFilter_symbol_free(DDS_SqlFilterSymbol *symbol) {
    if (symbol != nullptr) {
        OVXOsapiHeap_freeStructure(symbol);
    }
}

}  // extern "C"
