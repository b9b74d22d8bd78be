// The SQL filter's evaluator: runs a compiled program on a sample and its
// filter information. All working state is on the caller's stack and the
// sample is only read, so any number of threads may evaluate with one
// compiled filter at once.
//
// Member paths start from a two-pointer record built here (the sample,
// then the information). A member whose path meets a NULL pointer, an
// unselected union branch or a sequence element past the length is
// missing: its comparison is unknown, and unknown counts as false. "=
// NULL" holds exactly for a missing member.
#include <cmath>
#include <cstring>

#include "src/sqlfilter/SqlFilterImpl.h"

namespace {

const char *const METHOD_NAME = "DDS_SqlFilter_evaluate";

// A fetched operand.
struct Value {
    // The family says which field holds the value: integer for INTEGER and BOOLEAN, real for FLOAT
    // and DOUBLE, text for strings and octets. OTHER has no value to compare, only presence.
    enum Family { INTEGER, FLOAT, DOUBLE, BOOLEAN, STRING8, STRING16, OCTETS, OTHER } family;
    // Wide enough for the full range of both signed and unsigned 64-bit integers, so the two can
    // be compared without wrapping.
    __int128 integer;
    double real;
    const void *text;
    // Set for OCTETS only; strings are read up to their zero terminator.
    DDS_Long length;
    // False for a missing member. The other fields then mean nothing, so test this one first.
    bool present;
    // One-character strings of char and wchar operands.
    unsigned char narrow[2];
    // Both arrays have a second element that fetch leaves at zero, which terminates the
    // one-character string.
    DDS_Wchar wide[2];
};

struct Context {
    const DDS_SqlFilterCompiledData *compiled;
    // Points at the two pointers themselves and not at the sample, so a path has to load one of
    // them before it can reach a member.
    const char *record;  // {sample, info}
};

// The SQL filter's generic view of a sequence record: every sequence shares
// the layout.
const DDS_StringSeq *asSequence(const char *address) { return reinterpret_cast<const DDS_StringSeq *>(address); }

// Logs once for each compiled filter, however many samples or threads meet the problem: the
// exchange returns the old flag, and only the caller that sees 0 writes the message. Relaxed order
// is enough because the flag guards no other data.
void logBrokenPointer(const DDS_SqlFilterCompiledData *compiled) {
    auto *flag = const_cast<DDS_Long *>(&compiled->broken_pointer_logged);
    if (__atomic_exchange_n(flag, 1, __ATOMIC_RELAXED) == 0) {
        DDSLog_warn(DDS_SUBMODULE_MASK_SQLFILTER, METHOD_NAME, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_s,
                    "a member path meets a NULL pointer; the member counts as missing");
    }
}

// Tells whether the union's discriminator selects the member this step belongs to. The address is
// already that of the member, so the step's offset is subtracted to get back to the discriminator.
bool unionSelects(const char *address, const DDS_SqlFilterAccessStep &step) {
    const char *d = address - step.offset;
    DDS_LongLong value;
    switch (step.kind) {
        case DDS_TK_SHORT: {
            DDS_Short v;
            std::memcpy(&v, d, 2);
            value = v;
            break;
        }
        case DDS_TK_LONG:
        case DDS_TK_ULONG:
        case DDS_TK_ENUM: {
            DDS_Long v;
            std::memcpy(&v, d, 4);
            value = v;
            break;
        }
        case DDS_TK_LONGLONG:
        case DDS_TK_ULONGLONG:
            std::memcpy(&value, d, 8);
            break;
        case DDS_TK_USHORT:
        case DDS_TK_WCHAR: {
            DDS_UnsignedShort v;
            std::memcpy(&v, d, 2);
            value = v;
            break;
        }
        case DDS_TK_BOOLEAN:
        case DDS_TK_CHAR:
        case DDS_TK_OCTET:
        case DDS_TK_UINT8:
            // Read as unsigned, so a byte of 0xFF gives 255 here, while the INT8 case below gives
            // -1. The labels in the table are compared with the value in this form.
            value = static_cast<unsigned char>(*d);
            break;
        case DDS_TK_INT8:
            value = static_cast<signed char>(*d);
            break;
        default:
            return false;
    }
    // Entry 0 holds the number of labels, and the labels follow from 1 to n. They must be in
    // ascending order of value for the search below to work.
    const DDS_Long n = step.labels[0].value;
    DDS_Long lo = 1;
    DDS_Long hi = n;
    while (lo <= hi) {
        // With labels 10, 20, 30 and a discriminator of 30, mid is first 2 (20, too small), then
        // lo becomes 3 and entry 3 matches. With n = 0 the loop does not run.
        const DDS_Long mid = lo + (hi - lo) / 2;
        if (step.labels[mid].value == value) {
            const DDS_Long member = step.labels[mid].member;
            // A matching label selects the member it names. A label whose member is -1 stands for
            // the default branch, so it selects a step marked as default.
            return member == step.index || (member == -1 && step.is_default);
        }
        if (step.labels[mid].value < value) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // No label has this value, so a member reached only through a label of its own is not
    // selected.
    return step.index == -1 || step.is_default;
}

// The address a path leads to, or NULL when the member is missing.
const char *resolve(const Context &c, const DDS_SqlFilterPathRecord *path) {
    // Each step turns the current address into the next one, and any step may end the walk with
    // null. Null is the one sign of a missing member that fetch looks for.
    const char *address = c.record;
    for (DDS_Long i = 0; i <= path->last_step; ++i) {
        const DDS_SqlFilterAccessStep &step = path->steps[i];
        switch (step.tag) {
            case DDS_SQLFILTER_STEP_DEREFERENCE:
                // Follows count pointers in a row. The null test is at the top of the loop, so a
                // null found by the last round is caught by the next step or returned as it is.
                for (DDS_Long k = 0; k < step.count; ++k) {
                    if (address == nullptr) {
                        return nullptr;
                    }
                    // The member holds a pointer: follow it (it may be unaligned).
                    const char *target = nullptr;
                    std::memcpy(&target, address, sizeof(target));
                    address = target;
                }
                break;
            case DDS_SQLFILTER_STEP_LOAD: {
                if (address == nullptr) {
                    return nullptr;
                }
                const char *next;
                // Goes to the pointer at the offset and follows it, unlike the offset step, which
                // only moves. The copy through memcpy allows an address that is not aligned.
                std::memcpy(&next, address + step.offset, sizeof(next));
                if (next == nullptr) {
                    // A NULL sample or information leaves its members missing; a
                    // NULL buffer of a sequence that claims elements is broken.
                    if (i != 0) {
                        logBrokenPointer(c.compiled);
                    }
                    return nullptr;
                }
                address = next;
                break;
            }
            case DDS_SQLFILTER_STEP_OFFSET:
                if (address == nullptr) {
                    return nullptr;
                }
                address += step.offset;
                break;
            case DDS_SQLFILTER_STEP_UNION:
                // This step only tests and leaves the address where it is.
                if (address == nullptr || !unionSelects(address, step)) {
                    return nullptr;
                }
                break;
            case DDS_SQLFILTER_STEP_SEQUENCE: {
                if (address == nullptr) {
                    return nullptr;
                }
                const DDS_StringSeq *seq = asSequence(address);
                // Valid indexes run from 0 to length - 1: with length 3, index 3 is missing. This
                // is an ordinary state of the data, so nothing is logged.
                if (seq->length < 0 || step.index >= seq->length) {
                    return nullptr;
                }
                // A discontiguous buffer is an array of pointers, one for each element, and takes
                // precedence when set. In a contiguous buffer the elements lie side by side and
                // the step's offset serves as the element size: index 2 with size 12 is 24 bytes
                // in.
                if (seq->discontiguous_buffer != nullptr) {
                    address = reinterpret_cast<const char *const *>(seq->discontiguous_buffer)[step.index];
                } else if (seq->contiguous_buffer != nullptr) {
                    address = reinterpret_cast<const char *>(seq->contiguous_buffer) +
                              static_cast<std::size_t>(step.index) * static_cast<std::size_t>(step.offset);
                } else {
                    address = nullptr;
                }
                // The length promised this element but there is no storage for it, so the data is
                // inconsistent and this is logged, unlike an index past the end.
                if (address == nullptr) {
                    logBrokenPointer(c.compiled);
                    return nullptr;
                }
                break;
            }
            default:
                break;
        }
    }
    return address;
}

// The bits of a T at address (which need not be aligned).
template <typename T>
T loadAs(const char *address) {
    // Copying the bytes avoids reading through a pointer that may not be aligned for T.
    T x;
    std::memcpy(&x, address, sizeof(x));
    return x;
}

// The value of an immediate operand: its slot holds the bits.
Value immediate(Value v, DDS_UnsignedLong kind, std::uint64_t slot) {
    // v arrives with present already set and only gets its family and number here. Moving the
    // slot's bits with memcpy keeps them unchanged.
    DDS_LongLong i;
    std::memcpy(&i, &slot, sizeof(i));
    switch (kind) {
        case DDS_TK_FLOAT:
        case DDS_TK_DOUBLE: {
            // Even a FLOAT immediate is stored as the bits of a double. The kind still matters,
            // because the FLOAT family makes compareValues work in single precision.
            double d;
            std::memcpy(&d, &slot, sizeof(d));
            v.family = kind == DDS_TK_FLOAT ? Value::FLOAT : Value::DOUBLE;
            v.real = d;
            return v;
        }
        case DDS_TK_ULONGLONG:
            v.family = Value::INTEGER;
            // Goes through the unsigned type first: a slot with all bits set must become
            // 18446744073709551615 and not -1.
            v.integer = static_cast<__int128>(static_cast<DDS_UnsignedLongLong>(i));
            return v;
        case DDS_TK_BOOLEAN:
            v.family = Value::BOOLEAN;
            v.integer = i != 0;
            return v;
        default:
            v.family = Value::INTEGER;
            v.integer = i;
            return v;
    }
}

// The value of kind stored at address (an operand of class cls).
void load(Value &v, const char *address, DDS_UnsignedLong kind, unsigned cls) {
    // Integers are the usual case, so the family is set here and only the other kinds change it.
    v.family = Value::INTEGER;
    switch (kind) {
        case DDS_TK_SHORT:
            v.integer = loadAs<DDS_Short>(address);
            break;
        case DDS_TK_LONG:
            v.integer = loadAs<DDS_Long>(address);
            break;
        case DDS_TK_INT8:
            v.integer = loadAs<DDS_Int8>(address);
            break;
        case DDS_TK_USHORT:
            v.integer = loadAs<DDS_UnsignedShort>(address);
            break;
        case DDS_TK_ULONG:
            v.integer = loadAs<DDS_UnsignedLong>(address);
            break;
        case DDS_TK_ENUM:
            // The cast to the signed type keeps negative enumerators negative: the bits 0xFFFFFFFF
            // give -1.
            v.integer = static_cast<DDS_Long>(loadAs<DDS_UnsignedLong>(address));
            break;
        case DDS_TK_OCTET:
        case DDS_TK_UINT8:
            v.integer = static_cast<unsigned char>(*address);
            break;
        case DDS_TK_BOOLEAN:
            v.family = Value::BOOLEAN;
            v.integer = *address != 0;
            break;
        case DDS_TK_LONGLONG:
            v.integer = loadAs<DDS_LongLong>(address);
            break;
        case DDS_TK_ULONGLONG:
            v.integer = loadAs<DDS_UnsignedLongLong>(address);
            break;
        case DDS_TK_FLOAT:
            v.family = Value::FLOAT;
            v.real = loadAs<float>(address);
            break;
        case DDS_TK_DOUBLE:
            v.family = Value::DOUBLE;
            v.real = loadAs<double>(address);
            break;
        case DDS_TK_CHAR:
            v.family = Value::STRING8;
            v.narrow[0] = static_cast<unsigned char>(*address);
            // With text null, textOf returns the array inside the value. The character is kept
            // there because in the sample it has no terminator after it.
            v.text = nullptr;
            break;
        case DDS_TK_WCHAR:
            v.family = Value::STRING16;
            std::memcpy(&v.wide[0], address, 2);
            v.text = nullptr;
            break;
        case DDS_TK_STRING:
        case DDS_TK_WSTRING:
            v.family = kind == DDS_TK_STRING ? Value::STRING8 : Value::STRING16;
            // A DATA operand's address is that of the characters themselves. For other classes the
            // member holds a pointer to them, and a null pointer makes the string missing.
            if (cls == DDS_SQLFILTER_OPERAND_DATA) {
                v.text = address;
            } else {
                std::memcpy(&v.text, address, sizeof(v.text));
                v.present = v.text != nullptr;
            }
            break;
        default:
            v.family = Value::OTHER;
            break;
    }
}

// Fetches one operand of kind and class at the cursor, advancing it.
Value fetch(const Context &c, const std::uint64_t *&cursor, DDS_UnsignedLong kind, unsigned cls) {
    // Starts from all zeros, which the one-character strings rely on for their terminator.
    Value v{};
    v.present = true;
    // The slot is consumed before anything can fail. A missing operand must still move the cursor,
    // or the next read would start in the wrong slot.
    const std::uint64_t slot = *cursor++;
    const char *address = nullptr;
    switch (cls) {
        case DDS_SQLFILTER_OPERAND_IMMEDIATE:
            break;
        case DDS_SQLFILTER_OPERAND_OFFSET:
            // The offset is the low 32 bits of the slot, taken as signed and counted from the
            // record, so no path has to be walked.
            address = c.record + static_cast<std::int32_t>(slot);
            break;
        case DDS_SQLFILTER_OPERAND_DATA:
            address = reinterpret_cast<const char *>(static_cast<std::uintptr_t>(slot));
            break;
        default:
            // Other classes hold a position in the program's path area, where the record of steps
            // lies.
            address = resolve(c, reinterpret_cast<const DDS_SqlFilterPathRecord *>(c.compiled->paths + slot));
            if (address == nullptr) {
                v.present = false;
            }
            break;
    }
    // Handled before the test for missing members, because an octet operand has a second slot with
    // its length. That slot must be consumed whether the member is there or not.
    if (kind == DDS_SQLFILTER_KIND_OCTETS) {
        v.family = Value::OCTETS;
        v.length = static_cast<DDS_Long>(*cursor++);
        v.text = address;
        v.present = v.present && address != nullptr;
        return v;
    }
    if (cls == DDS_SQLFILTER_OPERAND_IMMEDIATE) {
        return immediate(v, kind, slot);
    }
    // Nothing may be read from the address here, since a missing member has none.
    if (!v.present) {
        v.family = Value::OTHER;
        return v;
    }
    load(v, address, kind, cls);
    return v;
}

// Pointers into the value's characters (char and wchar: the one-character
// string the value holds).
const void *textOf(const Value &v) {
    // For one-character strings the result points into v itself, so it is valid only as long as
    // that value lives. Never call this on a temporary whose text is kept.
    if (v.text != nullptr) {
        return v.text;
    }
    return v.family == Value::STRING8 ? static_cast<const void *>(v.narrow) : static_cast<const void *>(v.wide);
}

unsigned unitAt(const void *text, bool wide, std::size_t i) {
    // Widens both character sizes to one type, which allows a narrow string to be compared with a
    // wide one.
    return wide ? static_cast<const DDS_Wchar *>(text)[i] : static_cast<const unsigned char *>(text)[i];
}

int compareStrings(const Value &l, const Value &r) {
    const void *a = textOf(l);
    const void *b = textOf(r);
    const bool aw = l.family == Value::STRING16;
    const bool bw = r.family == Value::STRING16;
    // Code units in order; for UTF-8 text this is the order of the code
    // points.
    for (std::size_t i = 0;; ++i) {
        const unsigned x = unitAt(a, aw, i);
        const unsigned y = unitAt(b, bw, i);
        // Stops at the first difference or when both strings end. For "ab" and "abc", position 2
        // holds 0 against 'c', so the shorter string is the lesser one.
        if (x != y || x == 0) {
            return x == y ? 0 : (x < y ? -1 : 1);
        }
    }
}

template <typename T>
int sign(T difference) {
    // Reduces a difference to -1, 0 or 1, the form relationHolds expects.
    return difference == 0 ? 0 : (difference < 0 ? -1 : 1);
}

// Compares two present values; false for kind pairs that cannot meet.
bool compareValues(const Value &l, const Value &r, int *result) {
    // Two integers are compared exactly, whatever their widths and signs: an unsigned 64-bit
    // maximum is greater than -1. They must not reach the floating-point branch below, where large
    // values would be rounded.
    if (l.family == Value::INTEGER && r.family == Value::INTEGER) {
        *result = l.integer == r.integer ? 0 : (l.integer < r.integer ? -1 : 1);
        return true;
    }
    const bool lNum = l.family == Value::INTEGER || l.family == Value::FLOAT || l.family == Value::DOUBLE;
    const bool rNum = r.family == Value::INTEGER || r.family == Value::FLOAT || r.family == Value::DOUBLE;
    if (lNum && rNum) {
        // A mix of integer and floating point is compared as doubles.
        const double a = l.family == Value::INTEGER ? static_cast<double>(l.integer) : l.real;
        const double b = r.family == Value::INTEGER ? static_cast<double>(r.integer) : r.real;
        // A float operand narrows the comparison to single precision.
        if (l.family == Value::FLOAT || r.family == Value::FLOAT) {
            // A float member set to 0.1 and the double literal 0.1 differ as doubles. After both
            // are narrowed they are the same float, so the comparison finds them equal.
            const float d = static_cast<float>(a) - static_cast<float>(b);
            *result = std::isnan(d) ? 1 : sign(d);
        } else {
            const double d = a - b;
            *result = std::isnan(d) ? 1 : sign(d);
        }
        return true;
    }
    // Booleans are only equal or different. The result is 0 or 1 and gives no order between false
    // and true.
    if (l.family == Value::BOOLEAN && r.family == Value::BOOLEAN) {
        *result = (l.integer != 0) == (r.integer != 0) ? 0 : 1;
        return true;
    }
    if ((l.family == Value::STRING8 || l.family == Value::STRING16) &&
        (r.family == Value::STRING8 || r.family == Value::STRING16)) {
        *result = compareStrings(l, r);
        return true;
    }
    // The length decides first: 3 octets are less than 4 whatever they contain. The bytes are
    // compared only when the lengths agree, so memcmp never reads past either operand.
    if (l.family == Value::OCTETS && r.family == Value::OCTETS) {
        *result = l.length == r.length ? sign(std::memcmp(l.text, r.text, static_cast<std::size_t>(l.length)))
                                       : sign(l.length - r.length);
        return true;
    }
    // The caller treats this as an error in the program and rejects the sample.
    return false;
}

// Turns a three-way result into yes or no. ok becomes false for a relation code not listed, which
// the caller must tell apart from a relation that does not hold.
bool relationHolds(DDS_Long relation, int result, bool *ok) {
    *ok = true;
    switch (relation) {
        case DDS_SQLFILTER_REL_ALWAYS:
            return true;
        case DDS_SQLFILTER_REL_NE:
            return result != 0;
        case DDS_SQLFILTER_REL_LE:
            return result <= 0;
        case DDS_SQLFILTER_REL_LT:
            return result < 0;
        case DDS_SQLFILTER_REL_GE:
            return result >= 0;
        case DDS_SQLFILTER_REL_GT:
            return result > 0;
        case DDS_SQLFILTER_REL_EQ:
            return result == 0;
        default:
            *ok = false;
            return false;
    }
}

// Used where the program itself cannot be run: it logs the reason and gives the value to return,
// so the sample does not pass the filter.
DDS_Boolean fail(const char *message) {
    DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, METHOD_NAME, DDS_LOG_SQLFILTER_TYPESUPPORT_ERROR_s, message);
    return DDS_BOOLEAN_FALSE;
}

}  // namespace

// Chooses how the sample is read. A null sample goes straight to the interpreter even for a
// dynamic type, since there is no handle to open, and its members then count as missing.
DDS_Boolean DDS_SqlFilter_evaluateI(const DDS_SqlFilterCompiledData *compiled, const void *sample,
                                    const DDS_FilterSampleInfo *info) {
    if (compiled != nullptr && compiled->dynamic_type != nullptr && sample != nullptr) {
        return DDS_SqlFilter_evaluateDynamicI(compiled, sample, info);
    }
    return DDS_SqlFilter_runI(compiled, sample, info);
}

// A small interpreter over 64-bit slots. A compare or match sets known and result, and the
// branches after it read them; a return ends the run. sample must be in the layout the program was
// compiled for, or null.
DDS_Boolean DDS_SqlFilter_runI(const DDS_SqlFilterCompiledData *compiled, const void *sample,
                               const DDS_FilterSampleInfo *info) {
    if (compiled == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    // The order is fixed by the compiled paths and offsets: sample first, information second. The
    // record lives on this stack frame, so addresses derived from it end with the call.
    const void *record[2] = {sample, info};
    const Context c{compiled, reinterpret_cast<const char *>(record)};
    const std::uint64_t *cursor = compiled->code;
    // The outcome of the latest comparison: known is false when an operand was missing, and result
    // then means nothing.
    bool known = false;
    int result = 0;
    for (;;) {
        // Kept because branch distances count from the branch's own slot, while the cursor has
        // already moved past it.
        const std::uint64_t *instruction = cursor;
        // The instruction is in the low 32 bits of its slot, with the opcode in the top four of
        // those.
        const std::uint32_t word = static_cast<std::uint32_t>(*cursor++);
        switch (word >> 28) {
            case DDS_SQLFILTER_OP_RETURN:
                return (word & 0x0FFFFFFFu) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            case DDS_SQLFILTER_OP_COMPARE:
            case DDS_SQLFILTER_OP_MATCH: {
                // From the top, the fields below the opcode are the left kind (11 bits), the right
                // kind (11 bits), the left class and the right class (3 bits each).
                const DDS_UnsignedLong lk = word >> 17 & 0x7FFu;
                const DDS_UnsignedLong rk = word >> 6 & 0x7FFu;
                const bool isMatch = word >> 28 == DDS_SQLFILTER_OP_MATCH;
                // The left kind can be checked before any operand is read. The right one is
                // checked after fetching, by its family, once it is known to be present.
                if (isMatch && lk != DDS_TK_CHAR && lk != DDS_TK_STRING && lk != DDS_TK_WCHAR && lk != DDS_TK_WSTRING) {
                    return fail("special compare on non-string operand");
                }
                // Left before right: both calls advance the same cursor, so their order must match
                // the order of the slots. An instruction with two one-slot operands takes three
                // slots in all.
                const Value l = fetch(c, cursor, lk, word >> 3 & 7u);
                const Value r = fetch(c, cursor, rk, word & 7u);
                if (rk == DDS_TK_NULL || lk == DDS_TK_NULL) {
                    // "= NULL" holds for a missing member.
                    const bool present = rk == DDS_TK_NULL ? l.present : r.present;
                    known = true;
                    // A missing member gives 0, so "=" holds; a present one gives -1, so "<>"
                    // holds. The outcome is known in both cases, which is why this test comes
                    // before the one for missing operands.
                    result = present ? -1 : 0;
                } else if (!l.present || !r.present) {
                    known = false;
                } else if (isMatch) {
                    if (r.family != Value::STRING8 && r.family != Value::STRING16) {
                        return fail("unrecognized right operand");
                    }
                    known = true;
                    // A match is reported as 0, so the same branch relations serve: equal means it
                    // matched, not equal means it did not.
                    result = DDS_SqlFilter_matchI(textOf(l), l.family == Value::STRING16, textOf(r),
                                                  r.family == Value::STRING16, compiled->escaped_characters != 0)
                                 ? 0
                                 : 1;
                } else if (l.family == Value::OTHER) {
                    // Kinds without a value order (long double against itself):
                    // presence only.
                    known = true;
                    result = 1;
                } else if (!compareValues(l, r, &result)) {
                    // Reached for pairs without a common order, such as a string against a number.
                    return fail("unrecognized right operand");
                } else {
                    known = true;
                }
                break;
            }
            case DDS_SQLFILTER_OP_BRANCH:
            case DDS_SQLFILTER_OP_BRANCH_OR_UNKNOWN: {
                // Relation in bits 25 to 27, distance in the 25 bits below.
                const DDS_Long relation = static_cast<DDS_Long>(word >> 25 & 7u);
                bool jump;
                // Tested first, so an unconditional jump does not depend on the last comparison,
                // even an unknown one.
                if (relation == DDS_SQLFILTER_REL_ALWAYS) {
                    jump = true;
                } else if (known) {
                    bool ok;
                    jump = relationHolds(relation, result, &ok);
                    if (!ok) {
                        return fail("unknown compare relationship");
                    }
                } else {
                    // With an unknown outcome the relation is not looked at: one opcode falls
                    // through and the other jumps. The compiler's choice between them is what
                    // makes an unknown comparison count as false on either path.
                    jump = word >> 28 == DDS_SQLFILTER_OP_BRANCH_OR_UNKNOWN;
                }
                if (jump) {
                    // The distance is in slots and has no sign, so jumps only go forward: a branch
                    // in slot 10 with distance 6 continues at slot 16.
                    cursor = instruction + (word & 0x1FFFFFFu);
                }
                break;
            }
            default:
                // Ends the run, since without a known opcode there is no way to tell where the
                // next instruction starts.
                return fail("unrecognized opcode");
        }
    }
}

// The C entry point for evaluation. The filter data plays no part, because the compiled program
// already holds what the run needs.
extern "C" DDS_C_API DDS_Boolean DDS_SqlFilter_evaluate(void *filter_data, void *compiled, const void *sample,
                                                        const DDS_FilterSampleInfo *sample_info) {
    (void)filter_data;
    return DDS_SqlFilter_evaluateI(static_cast<const DDS_SqlFilterCompiledData *>(compiled), sample, sample_info);
}
