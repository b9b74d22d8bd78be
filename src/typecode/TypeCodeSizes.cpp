// Serialized sizes of samples, keys and type codes, the keyedness query and
// the index parser of member paths.
#include <cctype>
#include <cstdlib>

#include "core/cdr/Interpreter.h"
#include "src/infrastructure/qos/QosPolicy.h"
#include "src/typecode/TypeCodeFactoryImpl.h"

namespace {

using Ex = DDS_TypeCodeExceptionCode;

// Serialized sizes of primitives and enumerations by kind, one row per
// encoding family (1: XCDR encapsulations, 0: the others).
constexpr DDS_UnsignedLong kPrimitiveCdrSizes[2][25] = {
    {0, 2, 4, 2, 4, 4, 8, 1, 1, 1, 0, 0, 4, 0, 0, 0, 0, 8, 8, 16, 2, 0, 0, 1, 1},
    {0, 2, 4, 2, 4, 4, 8, 1, 1, 1, 0, 0, 4, 0, 0, 0, 0, 8, 8, 16, 2, 0, 0, 1, 1},
};

// The kind serves directly as the column of kPrimitiveCdrSizes, so a kind may pass here only if
// the table has a size for it. Strings, sequences, arrays and aggregates are left to the
// interpreter programs.
bool isSizedByTable(DDS_TCKind kind) {
    return (kind >= DDS_TK_SHORT && kind <= DDS_TK_OCTET) || kind == DDS_TK_ENUM ||
           (kind >= DDS_TK_LONGLONG && kind <= DDS_TK_WCHAR) || kind == DDS_TK_INT8 || kind == DDS_TK_UINT8;
}

// Ids 0 to 3 pass. Of the two ids chosen further down, 1 passes and 7 does not.
bool isXcdr(DDS_UnsignedShort encapsulation) { return encapsulation < 4; }

}  // namespace

extern "C" {

// Returns 0 on failure, so callers have to treat 0 as an error. `programs` is optional: it is used
// if it holds the needed kinds, and otherwise a cached set stands in for this one call. A set
// passed in by the caller is not removed here.
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_sizes(
    const DDS_TypeCode *self, DDS_UnsignedLong size_kind, DDS_Boolean key_only, DDS_Boolean include_encapsulation,
    DDS_UnsignedShort encapsulation_id, DDS_UnsignedLong current_alignment, OVXXCdrInterpreterPrograms *programs) {
    const char *const method = "DDS_TypeCode_get_cdr_serialized_sample_sizes";
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (factory == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_GET_FAILURE_s, "type code factory");
        return 0;
    }
    if (self == nullptr) {
        return 0;
    }
    Ex ex = DDS_TC_EXCEPTION_NONE;
    // Aliases are resolved first, so an alias of a primitive is answered from the table as well.
    const DDS_TCKind kind = DDS_TypeCode_resolve_alias_kind(self, &ex);
    if (ex != DDS_TC_EXCEPTION_NONE) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_GET_FAILURE_s, "typecode kind");
        return 0;
    }
    // These kinds return before any programs are asserted, so they do not touch the programs
    // cache.
    if (isSizedByTable(kind)) {
        return kPrimitiveCdrSizes[isXcdr(encapsulation_id) ? 1 : 0][kind];
    }
    // The programs lay out any kind, so strings, sequences and arrays are
    // measured as they are: a final struct around them would add nothing.
    const DDS_UnsignedLong kinds = (size_kind & DDS_TYPECODE_SIZE_KIND_MIN) != 0 && isXcdr(encapsulation_id)
                                       ? (DDS_TYPECODE_SIZE_KIND_MIN | DDS_TYPECODE_SIZE_KIND_MAX)
                                       : size_kind;
    OVXXCdrInterpreterPrograms *asserted = nullptr;
    // For ids 0 to 3 a minimum needs both program kinds: MIN with id 1 asks for MIN and MAX, MIN
    // with id 7 for MIN alone. The comparison with `kinds` requires each needed bit; a test for
    // nonzero would accept a set that has just one of the two.
    if (programs == nullptr || (programs->kinds & kinds) != kinds) {
        asserted =
            DDS_TypeCodeFactory_assert_programs_in_global_list_w_lock(factory, self, nullptr, kinds, DDS_BOOLEAN_FALSE);
        if (asserted == nullptr) {
            DDS_TypeCodeLog_exception(method, OVX_LOG_ASSERT_FAILURE_s, "program");
            return 0;
        }
        // From here on both cases read `programs`, while `asserted` stays NULL unless a reference
        // was taken.
        programs = asserted;
    }
    DDS_UnsignedLong size = 0;
    // The maximum is computed only when MAX is requested without MIN. With both bits set, or
    // neither, the minimum is returned.
    if ((size_kind & DDS_TYPECODE_SIZE_KIND_MAX) != 0 && (size_kind & DDS_TYPECODE_SIZE_KIND_MIN) == 0) {
        bool overflow = false;
        size = OVXXCdrSample_getMaxSerializedSize(programs, encapsulation_id, key_only != 0, include_encapsulation != 0,
                                                  current_alignment, &overflow);
        // On overflow the computed number is dropped for the unbounded marker, so callers should
        // test a maximum against that marker before doing arithmetic with it.
        if (overflow) {
            size = DDS_TYPECODE_SERIALIZED_SIZE_UNBOUNDED;
        }
    } else {
        size = OVXXCdrSample_getMinSerializedSize(programs, encapsulation_id, key_only != 0, include_encapsulation != 0,
                                                  current_alignment);
    }
    // Gives back the one reference taken above. If nobody else holds the entry it is freed here
    // and the next call builds the programs again, so a caller that asks often gains by passing
    // its own programs.
    if (asserted != nullptr) {
        DDS_TypeCodeFactory_remove_programs_from_global_list_w_lock(factory, asserted, DDS_BOOLEAN_FALSE);
    }
    return size;
}

// No programs are passed, so a type that is not sized by the table goes through the cache on each
// call.
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_min_sizeI(const DDS_TypeCode *self,
                                                                            DDS_Boolean include_encapsulation,
                                                                            DDS_UnsignedShort encapsulation_id,
                                                                            DDS_UnsignedLong current_alignment) {
    return DDS_TypeCode_get_cdr_serialized_sample_sizes(self, DDS_TYPECODE_SIZE_KIND_MIN, DDS_BOOLEAN_FALSE,
                                                        include_encapsulation, encapsulation_id, current_alignment,
                                                        nullptr);
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(const DDS_TypeCode *self,
                                                                            DDS_Boolean include_encapsulation,
                                                                            DDS_UnsignedShort encapsulation_id,
                                                                            DDS_UnsignedLong current_alignment) {
    return DDS_TypeCode_get_cdr_serialized_sample_sizes(self, DDS_TYPECODE_SIZE_KIND_MAX, DDS_BOOLEAN_FALSE,
                                                        include_encapsulation, encapsulation_id, current_alignment,
                                                        nullptr);
}

// Measures with ids 1 and 7, both from alignment 0, and keeps the larger result. A failed call
// counts as 0, so the other one decides, and the result is 0 only when both are.
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_size_all_representationI(
    const DDS_TypeCode *self, DDS_Boolean include_encapsulation) {
    const DDS_UnsignedLong xcdr = DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(self, include_encapsulation, 1, 0);
    const DDS_UnsignedLong xcdr2 = DDS_TypeCode_get_cdr_serialized_sample_max_sizeI(self, include_encapsulation, 7, 0);
    return xcdr > xcdr2 ? xcdr : xcdr2;
}

// Checks the type, the representation id and the allowed mask in that order, turns the id into an
// encapsulation id, and measures with the encapsulation included from alignment 0. `ex` is reset
// first so that a value from an earlier call does not survive.
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks(const DDS_TypeCode *self,
                                                                                 DDS_Short representation_id,
                                                                                 DDS_UnsignedLong size_kind,
                                                                                 DDS_Boolean key_only, Ex *ex) {
    const char *const method = "DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks";
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "self");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return 0;
    }
    DDS_TCKind kind = DDS_TK_NULL;
    if (!OVXCdrTypeCode_get_kindFunc(self, &kind)) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return 0;
    }
    // The kind is taken as it stands, without resolving aliases, so an alias of a struct is
    // refused with BAD_KIND.
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_ANY_FAILURE_s, "precondition not met: type kind must be aggregation");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_KIND);
        return 0;
    }
    // 0 and 2 name a representation outright, while -1 leaves the choice to the type further down.
    if (representation_id != -1 && representation_id != 0 && representation_id != 2) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "representation_id");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return 0;
    }
    const OVXXCdrTypeCodeAnnotations *annotations = OVXCdrTypeCode_get_annotations(self);
    // Without annotations the mask is 5, binary 101: bits 0 and 2 are set, matching the two ids
    // that can be named outright.
    const DDS_UnsignedLong mask = annotations != nullptr ? annotations->allowed_data_representation_mask : 5;
    // A mask of 2 has only bit 1 set, which matches neither 0 nor 2, so it is refused for -1 as
    // well.
    if (mask == 2 ||
        !DDS_DataRepresentationQosPolicy_is_representation_allowed(representation_id, mask, nullptr, nullptr, 1)) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s,
                                  "representation_id: mismatch between allowed and requested representations");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return 0;
    }
    // Id 0 keeps 1 and id 2 gives 7. For -1 the type decides: a mask of exactly 4 or a flat-data
    // binding gives 7, anything else 1. So -1 with the default mask 5 and no flat-data binding
    // ends at 1.
    DDS_UnsignedShort encapsulation = 1;
    if (representation_id == 2) {
        encapsulation = 7;
    } else if (representation_id == -1) {
        // A separate variable keeps an exception from the flat-data query out of the caller's
        // `ex`.
        Ex flatEx = DDS_TC_EXCEPTION_NONE;
        if (mask == 4 || DDS_TypeCode_is_flat_data_language_binding(self, &flatEx)) {
            encapsulation = 7;
        }
    }
    const DDS_UnsignedLong size = DDS_TypeCode_get_cdr_serialized_sample_sizes(
        self, size_kind, key_only, DDS_BOOLEAN_TRUE, encapsulation, 0, nullptr);
    // The call above has no exception argument and reports failure as 0, which is translated here.
    // The unbounded marker passes through without an exception.
    if (size == 0) {
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
    }
    return size;
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_min_size(const DDS_TypeCode *self,
                                                                       DDS_Short representation_id, Ex *ex) {
    return DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks(self, representation_id, DDS_TYPECODE_SIZE_KIND_MIN,
                                                                 DDS_BOOLEAN_FALSE, ex);
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_max_size(const DDS_TypeCode *self,
                                                                       DDS_Short representation_id, Ex *ex) {
    return DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks(self, representation_id, DDS_TYPECODE_SIZE_KIND_MAX,
                                                                 DDS_BOOLEAN_FALSE, ex);
}

// Forwards unchanged, so the checks and exceptions are those of the method above.
DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_cdr_serialized_sample_max_size(const DDS_TypeCode *self,
                                                                           DDS_Short representation_id, Ex *ex) {
    return DDS_TypeCode_cdr_serialized_sample_max_size(self, representation_id, ex);
}

// Makes the same checks as the maximum for a whole sample, but measures with key_only set.
DDS_C_API DDS_UnsignedLong DDS_TypeCode_cdr_serialized_sample_key_max_size(const DDS_TypeCode *self,
                                                                           DDS_Short representation_id, Ex *ex) {
    return DDS_TypeCode_get_cdr_serialized_sample_sizes_w_checks(self, representation_id, DDS_TYPECODE_SIZE_KIND_MAX,
                                                                 DDS_BOOLEAN_TRUE, ex);
}

DDS_C_API DDS_UnsignedLong DDS_TypeCode_get_serialized_size(const DDS_TypeCode *self, Ex *ex) {
    DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_NONE);
    if (self == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCode_get_serialized_size", DDS_LOG_BAD_PARAMETER_s, "self");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_PARAM);
        return 0;
    }
    // A length of 0 or more is the answer as it stands; only a negative one leads to the
    // computation below.
    const long stream = OVXCdrTypeCode_get_stream_length(self);
    if (stream >= 0) {
        return static_cast<DDS_UnsignedLong>(stream);
    }
    const DDS_UnsignedLong body = OVXCdrTypeCode_get_serialized_size(6, self);
    // Caught before the 6 is added, since a failure would otherwise come back as a plausible size
    // of 6.
    if (body == 0) {
        DDS_TypeCodeLog_exception("DDS_TypeCode_get_serialized_size", OVX_CDR_LOG_SERIALIZE_FAILURE_s, "typecode");
        DDS_TypeCodeException_set(ex, DDS_TC_EXCEPTION_BAD_TYPECODE);
        return 0;
    }
    // The same 6 is passed to the body call above, so the two numbers must change together. A body
    // of 100 gives 106.
    return body + 6;
}

// Errors also give false, so a false result alone does not prove that a type has no key.
DDS_C_API DDS_Boolean DDS_TypeCode_is_type_keyed(const DDS_TypeCode *self) {
    const char *const method = "DDS_TypeCode_is_type_keyed";
    if (self == nullptr) {
        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, method, DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds,
                         static_cast<int>(DDS_TC_EXCEPTION_BAD_PARAM), "kind");
        return DDS_BOOLEAN_FALSE;
    }
    // Aliases are followed step by step; the walk is bounded so that a
    // malformed alias cycle ends.
    const DDS_TypeCode *tc = self;
    // A type behind 999 aliases is still examined, at depth 999; behind 1000 the loop ends before
    // reaching it.
    for (int depth = 0; depth < 1000; ++depth) {
        DDS_TCKind kind = DDS_TK_NULL;
        if (!OVXCdrTypeCode_get_kindFunc(tc, &kind)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, method, DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds,
                             static_cast<int>(DDS_TC_EXCEPTION_BAD_TYPECODE), "kind");
            return DDS_BOOLEAN_FALSE;
        }
        switch (kind) {
            case DDS_TK_ALIAS:
                tc = OVXCdrTypeCode_get_content_type(tc);
                if (tc == nullptr) {
                    DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, method, DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds,
                                     static_cast<int>(DDS_TC_EXCEPTION_BAD_TYPECODE), "content_type");
                    return DDS_BOOLEAN_FALSE;
                }
                // Continues the for loop, not the switch: the content type is examined in the next
                // round, and each alias uses up one step.
                continue;
            case DDS_TK_RAW_BYTES_KEYED:
                return DDS_BOOLEAN_TRUE;
            case DDS_TK_VALUE:
            case DDS_TK_STRUCT: {
                if (kind == DDS_TK_VALUE) {
                    // A value type is keyed if its base is. The recursion follows further bases in
                    // turn; when the base gives false, for whatever reason, the type's own members
                    // decide.
                    const DDS_TypeCode *base = OVXCdrTypeCode_get_concrete_base_type(tc);
                    DDS_TCKind baseKind = DDS_TK_NULL;
                    if (base != nullptr && OVXCdrTypeCode_get_kindFunc(base, &baseKind) && baseKind != DDS_TK_NULL &&
                        DDS_TypeCode_is_type_keyed(base)) {
                        return DDS_BOOLEAN_TRUE;
                    }
                }
                DDS_UnsignedLong count = 0;
                if (!OVXCdrTypeCode_get_member_countFunc(tc, &count)) {
                    DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, method, DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds,
                                     static_cast<int>(DDS_TC_EXCEPTION_BAD_TYPECODE), "member_count");
                    return DDS_BOOLEAN_FALSE;
                }
                // The first key member settles the answer. Only the flags of direct members count,
                // so a nested type with keys of its own does not make the outer type keyed.
                for (DDS_UnsignedLong i = 0; i < count; ++i) {
                    DDS_Boolean key = DDS_BOOLEAN_FALSE;
                    if (!OVXCdrTypeCode_is_member_key(tc, i, &key)) {
                        DDSLog_exception(DDS_SUBMODULE_MASK_TYPECODE, method, DDS_LOG_DYNAMICDATA_TYPECODE_ERROR_ds,
                                         static_cast<int>(DDS_TC_EXCEPTION_BAD_TYPECODE), "is_member_key");
                        return DDS_BOOLEAN_FALSE;
                    }
                    if (key) {
                        return DDS_BOOLEAN_TRUE;
                    }
                }
                return DDS_BOOLEAN_FALSE;
            }
            // Unions end here too, along with primitives and collections.
            default:
                return DDS_BOOLEAN_FALSE;
        }
    }
    // Reached only when the bound runs out, and the one false result here that stands for a failed
    // walk without a message.
    return DDS_BOOLEAN_FALSE;
}

// Reads one index and reports through `end` where parsing stopped, past trailing blanks, so the
// caller can check what follows. For " 12 ]" it returns 12 with `end` at the bracket. Without
// digits it returns 0 with `end` at the first non-blank character, so the value alone does not
// show that an index was present.
DDS_C_API DDS_Long DDS_TypeCode_get_array_index(const char *text, const char **end) {
    if (text == nullptr) {
        if (end != nullptr) {
            *end = nullptr;
        }
        return 0;
    }
    // The set of blanks is fixed, whereas isspace depends on the locale. The terminating zero is
    // not in it, so the scan stops at the end of the text.
    const auto skipSpace = [](const char *p) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') {
            ++p;
        }
        return p;
    };
    const char *p = skipSpace(text);
    // Only a 0x or 0X prefix selects base 16, so "0x1F" gives 31. Leading zeros stay decimal:
    // "010" is 10, where strtol with base 0 would read it as octal 8. p[1] is read only after p[0]
    // matched '0', so the read stays within the terminated text.
    const int base = (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ? 16 : 10;
    char *after = nullptr;
    const long value = std::strtol(p, &after, base);
    if (end != nullptr) {
        *end = skipSpace(after);
    }
    return static_cast<DDS_Long>(value);
}

}  // extern "C"
