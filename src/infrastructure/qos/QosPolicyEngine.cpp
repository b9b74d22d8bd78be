// The engine that runs every policy's table: value operations, strings,
// durations, consistency checks and the whole entity QoS values. Policies
// declare tables; the work on them is done here once.
#include "src/infrastructure/qos/QosPolicyEngine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "core/osapi/Utility.h"
#include "core/xml/SaveContext.h"
#include "dds_c/dds_c_domain.h"
#include "src/runtime/Arguments.h"

// Treats QoS values as raw bytes described by tables: a Policy row gives a field's offset and
// kind, an Entity row gives a policy's offset and its function pointers. Loops over those rows
// initialize, copy, compare, release, convert and print the values. Printing runs from print
// through toString and toStringWithParams to the entity save, which calls each row's save hook.
// Output and failure travel in the save context, whose error flag makes the policy-level save
// stop. A value has to be initialized before it is copied into or finalized, because both read the
// string pointers it already holds.
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICY_s = {0x0f0101,
                                                                                  "inconsistent QoS policy: %s\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_ss = {
    0x0f0102, "inconsistent QoS policies: %s and %s\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_INCONSISTENT_POLICIES_sss = {
    0x0f0103, "inconsistent QoS policies: %s and %s. %s\n"};
// Filled by failSave with the element's tag first and the field's tag second.
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_SAVE_INCONSISTENT_ENTITY_ss = {
    0x0f0104, "found inconsistent entity %s, field %s\n"};
extern "C" DDS_C_API const OVXLogMessageTemplate DDS_LOG_SEQUENCE_ENSURE_LENGTH_uu = {
    0x0f0105, " Could not resize sequence to length = %u with max = %u. \n"};

namespace ddsqos {

// A one-row table for nameOf. A Long field that uses it is written as LENGTH_UNLIMITED when it
// holds -1, while 10 finds no row and is written as the digits 10.
const NamedValue kLengthNames[1] = {{-1, "LENGTH_UNLIMITED"}};

namespace {

// Two overloads, so that an address computed from a const value stays const and only a writable
// base gives a writable field.
const char *at(const void *base, std::size_t offset) { return static_cast<const char *>(base) + offset; }
char *at(void *base, std::size_t offset) { return static_cast<char *>(base) + offset; }

// Copies the bytes out instead of casting the pointer, so the read does not depend on alignment or
// on the declared type at that address. T has to be trivially copyable.
template <typename T>
T read(const void *p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Gives the byte count for a plain memcpy of a field. String and Struct must be handled before
// calling, as copy does, because the default branch answers the size of a DDS_Long for them.
std::size_t scalarSize(const Field &f) {
    switch (f.kind) {
        case Kind::Boolean:
            return sizeof(DDS_Boolean);
        case Kind::Duration:
            return sizeof(DDS_Duration_t);
        case Kind::Custom:
            return f.ops->size;
        default:
            return sizeof(DDS_Long);
    }
}

// Equality of one field. raw: the per-field test of a save (durations by
// their words, kinds written as text by their text).
bool fieldEquals(const Field &f, const void *a, const void *b, bool raw) {
    switch (f.kind) {
        case Kind::Boolean:
            return read<DDS_Boolean>(a) == read<DDS_Boolean>(b);
        // These kinds share one comparison because each is stored as a DDS_Long. Signedness and
        // base matter only when formatNumber prints the value.
        case Kind::Long:
        case Kind::UnsignedLong:
        case Kind::Hex:
        case Kind::Enum:
            return read<DDS_Long>(a) == read<DDS_Long>(b);
        case Kind::Text:
            // Two different numbers with the same text count as equal here, since the saved output
            // could not tell them apart. Two numbers that both have no text are equal too, so
            // against a base such a field is skipped and does not fail the save.
            if (raw) {
                const char *ta = f.text(read<DDS_Long>(a));
                const char *tb = f.text(read<DDS_Long>(b));
                return stringEquals(ta, tb);
            }
            return read<DDS_Long>(a) == read<DDS_Long>(b);
        case Kind::Duration: {
            const auto da = read<DDS_Duration_t>(a);
            const auto db = read<DDS_Duration_t>(b);
            // The order decides which rule wins: a raw request overrides the field's flags,
            // kRawDuration comes before kCompareDuration, and a field with neither flag gets the
            // infinity-aware test.
            if (raw || (f.flags & kRawDuration) != 0) {
                return durationEqualsRaw(da, db);
            }
            if ((f.flags & kCompareDuration) != 0) {
                return DDS_Duration_compare(&da, &db) == 0;
            }
            return durationEqualsInfinityAware(da, db);
        }
        case Kind::String:
            return stringEquals(read<const char *>(a), read<const char *>(b));
        case Kind::Struct:
            return equals(*f.nested, a, b);
        case Kind::Custom:
            return f.ops->equals(a, b);
    }
    // A kind outside the cases above counts as different, so the field is not silently taken as
    // equal.
    return false;
}

// Stops at the first differing field. With null options all fields count; with options whose
// reliable is false, fields flagged kReliableOnly are left out, so a difference in them alone
// still answers true.
bool equalsFor(const Policy &policy, const void *left, const void *right, const SaveOptions *options) {
    if (left == right) {
        return true;
    }
    for (std::size_t i = 0; i < policy.count; ++i) {
        const Field &f = policy.fields[i];
        if (options != nullptr && !options->reliable && (f.flags & kReliableOnly) != 0) {
            continue;
        }
        if (!fieldEquals(f, at(left, f.offset), at(right, f.offset), false)) {
            return false;
        }
    }
    return true;
}

// What a nested element inherits from its parent's options.
SaveOptions nestedOptions(const SaveOptions &options) {
    // commentWhole is turned into insideComment and then cleared. XML comments cannot nest, so a
    // child of a commented element must know that it is already inside one and must not open its
    // own.
    SaveOptions n = options;
    n.insideComment = options.insideComment || options.commentWhole;
    n.commentWhole = false;
    return n;
}

// Renders the same 32 bits by kind: a stored 255 becomes 255 for Long and 0xff for Hex, and a
// stored -1 becomes 4294967295 for UnsignedLong. writeField calls this only when nameOf found no
// name.
void formatNumber(char *buffer, std::size_t size, const Field &f, DDS_Long value) {
    switch (f.kind) {
        case Kind::UnsignedLong:
            std::snprintf(buffer, size, "%u", static_cast<unsigned>(value));
            break;
        case Kind::Hex:
            std::snprintf(buffer, size, "0x%x", static_cast<unsigned>(value));
            break;
        default:
            std::snprintf(buffer, size, "%d", static_cast<int>(value));
            break;
    }
}

// Writes one field whose value is known to be written.
bool writeField(const Field &f, const char *elementTag, const void *value, const void *base, bool commented,
                const SaveOptions &options, OVXXMLSaveContext *context) {
    // Answers false only when the save has to stop. The branches that write plain text do not look
    // at context->error themselves; saveFields tests it before each field and once more at the
    // end.
    switch (f.kind) {
        case Kind::Boolean:
            writeValue(f.tag, read<DDS_Boolean>(value) ? "true" : "false", commented, context);
            return true;
        case Kind::Long:
        case Kind::UnsignedLong:
        case Kind::Hex:
        case Kind::Enum: {
            const DDS_Long v = read<DDS_Long>(value);
            const char *name = nameOf(f.names, f.nameCount, v);
            if (name == nullptr) {
                // An Enum must have a name, because a bare number is not written for it; a value
                // missing from the table fails the whole save. Long, UnsignedLong and Hex fall
                // back to digits.
                if (f.kind == Kind::Enum) {
                    failSave(elementTag, f.tag, context);
                    return false;
                }
                // 32 bytes are ample: the longest text formatNumber makes is -2147483648, 11
                // characters and the terminator.
                char buffer[32];
                formatNumber(buffer, sizeof(buffer), f, v);
                writeValue(f.tag, buffer, commented, context);
            } else {
                writeValue(f.tag, name, commented, context);
            }
            return true;
        }
        case Kind::Text: {
            const char *name = f.text(read<DDS_Long>(value));
            if (name == nullptr) {
                failSave(elementTag, f.tag, context);
                return false;
            }
            writeValue(f.tag, name, commented, context);
            return true;
        }
        case Kind::Duration: {
            const auto d = read<DDS_Duration_t>(value);
            DDS_Duration_save(f.tag, &d, nullptr, commented ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, context);
            return context->error == 0;
        }
        case Kind::String: {
            const char *s = read<const char *>(value);
            // A null string writes no element at all and is not a failure.
            if (s != nullptr) {
                DDS_XMLHelper_save_string(f.tag, s, nullptr, commented ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, context);
            }
            return true;
        }
        case Kind::Struct:
        case Kind::Custom: {
            // The comment is opened before the nested element and closed after it, so the markers
            // wrap the whole block. On failure the function returns before closing, since the
            // output is given up anyway.
            if (commented) {
                DDS_XMLHelper_save_comment_open(context);
            }
            SaveOptions inner = nestedOptions(options);
            // Tells the nested fields that a comment is already open, so a kInComment field
            // further down does not start a second one.
            inner.insideComment = inner.insideComment || commented;
            bool goOn = true;
            // The nested save returns nothing, so its failure shows only in context->error. A
            // custom save can also stop the work through its own result, hence both are tested
            // below.
            if (f.kind == Kind::Struct) {
                save(*f.nested, f.tag, value, base, inner, context);
            } else {
                goOn = f.ops->save(f.tag, value, base, inner, context);
            }
            if (!goOn || context->error != 0) {
                return false;
            }
            if (commented) {
                DDS_XMLHelper_save_comment_close(context);
            }
            return true;
        }
    }
    return true;
}

}  // namespace

// ---- Value operations ---------------------------------------------------

void initialize(const Policy &policy, void *self) { std::memcpy(self, policy.defaults, policy.size); }

// Releases what the fields own and leaves each String field null, so finalizing the same value
// again finds no string to free. Plain kinds are left as they are.
void finalize(const Policy &policy, void *self) {
    for (std::size_t i = 0; i < policy.count; ++i) {
        const Field &f = policy.fields[i];
        void *p = at(self, f.offset);
        switch (f.kind) {
            case Kind::String: {
                char *s = read<char *>(p);
                // After initialize a String field holds the very pointer stored in the defaults.
                // notOwned picks out such pointers so that they are not freed; a field without
                // notOwned has any non-null string freed.
                if (s != nullptr && (f.notOwned == nullptr || !f.notOwned(s))) {
                    OVXOsapiHeap_freeString(s);
                }
                char *null = nullptr;
                std::memcpy(p, &null, sizeof(null));
                break;
            }
            case Kind::Struct:
                finalize(*f.nested, p);
                break;
            case Kind::Custom:
                // A null hook means that the custom type has nothing to release.
                if (f.ops->finalize != nullptr) {
                    f.ops->finalize(p);
                }
                break;
            default:
                break;
        }
    }
}

// Copies field by field and stops at the first failure, leaving the earlier fields already
// changed; nothing is rolled back. dst must hold an initialized value, because its current string
// pointers are read and may be freed or reused. failed is optional and is set only on failure.
bool copy(const Policy &policy, void *dst, const void *src, const Field **failed) {
    if (dst == src) {
        return true;
    }
    // Keeps the optional report and the false result together, so that each failing branch is a
    // single return.
    auto fail = [failed](const Field &f) {
        if (failed != nullptr) {
            *failed = &f;
        }
        return false;
    };
    for (std::size_t i = 0; i < policy.count; ++i) {
        const Field &f = policy.fields[i];
        void *d = at(dst, f.offset);
        const void *s = at(src, f.offset);
        switch (f.kind) {
            case Kind::String: {
                // Works on a local copy of the pointer and stores it back only after replaceString
                // succeeds. Dropping a pointer that is not owned makes replaceString see an empty
                // slot, so it makes a new string and leaves the shared one untouched.
                char *current = read<char *>(d);
                const char *source = read<const char *>(s);
                if (current != nullptr && f.notOwned != nullptr && f.notOwned(current)) {
                    current = nullptr;  // never written into nor freed
                }
                if (!replaceString(&current, source)) {
                    return fail(f);
                }
                std::memcpy(d, &current, sizeof(current));
                break;
            }
            case Kind::Struct:
                // The nested call gets no failed pointer, so the caller is told the outer Struct
                // field and not the inner one.
                if (!copy(*f.nested, d, s)) {
                    return fail(f);
                }
                break;
            case Kind::Custom:
                // Without a copy hook the custom type is copied bytewise over ops->size bytes,
                // which suits only types that own nothing.
                if (f.ops->copy != nullptr) {
                    if (!f.ops->copy(d, s)) {
                        return fail(f);
                    }
                    break;
                }
                std::memcpy(d, s, f.ops->size);
                break;
            default:
                std::memcpy(d, s, scalarSize(f));
                break;
        }
    }
    return true;
}

// Null options mean that no field is skipped, so kReliableOnly fields are compared here as well.
bool equals(const Policy &policy, const void *left, const void *right) {
    return equalsFor(policy, left, right, nullptr);
}

// Null equals only null; the pointers are sorted out here because equals reads through both of
// them.
DDS_Boolean equalsOrBothNull(const Policy &policy, const void *left, const void *right) {
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return equals(policy, left, right) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Writes the fields without the surrounding tags. A field passes the skip tests in turn:
// reliable-only, hidden, equal to base. With a null base neither the first nor the last applies,
// so all fields are written except hidden ones that still match the defaults.
bool saveFields(const Policy &policy, const char *tag, const void *self, const void *base, const SaveOptions &options,
                OVXXMLSaveContext *context) {
    for (std::size_t i = 0; i < policy.count; ++i) {
        if (context->error != 0) {
            return false;
        }
        const Field &f = policy.fields[i];
        const void *value = at(self, f.offset);
        const void *baseValue = base != nullptr ? at(base, f.offset) : nullptr;
        // Leaves the field out on the same condition as equalsFor, so that the element's overall
        // comparison and its contents agree.
        if (base != nullptr && !options.reliable && (f.flags & kReliableOnly) != 0) {
            continue;
        }
        // A hidden field is compared with the policy's defaults and not with the base, so once
        // changed it shows up even without includeHidden, unless it equals the base.
        if ((f.flags & kHidden) != 0 && !options.includeHidden &&
            fieldEquals(f, value, at(policy.defaults, f.offset), true)) {
            continue;
        }
        // Uses the raw test, which is stricter for durations than the one in equalsFor. Two
        // infinite durations with different words do not make the element differ, but if another
        // field does, this duration is written as well.
        if (baseValue != nullptr && (f.flags & kIgnoreBase) == 0 && fieldEquals(f, value, baseValue, true)) {
            continue;
        }
        // A plain context gets no comments at all. Otherwise commentFields comments each field,
        // and kInComment does so only if no enclosing comment is open already.
        const bool commented =
            context->plain == 0 &&
            (options.commentFields || ((f.flags & kInComment) != 0 && !options.insideComment && !options.commentWhole));
        // A field that ignores the base is also saved without one, so a nested Struct is written
        // in full and not as a difference.
        if (!writeField(f, tag, value, (f.flags & kIgnoreBase) != 0 ? nullptr : baseValue, commented, options,
                        context)) {
            return false;
        }
    }
    return context->error == 0;
}

// Writes one element, or nothing when the value equals its base. A context that has already failed
// makes the call do nothing, so callers may save several policies in a row and look at the error
// once afterwards.
void save(const Policy &policy, const char *tag, const void *self, const void *base, const SaveOptions &options,
          OVXXMLSaveContext *context) {
    if (context == nullptr || self == nullptr || context->error != 0) {
        return;
    }
    if (base != nullptr && equalsFor(policy, self, base, &options)) {
        return;
    }
    // The caller's tag wins over the policy's own, which lets one policy type appear under
    // different element names.
    const char *name = tag != nullptr ? tag : policy.tag;
    if (options.commentWhole) {
        DDS_XMLHelper_save_comment_open(context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_OPEN_BLOCK, context);
    if (!saveFields(policy, name, self, base, options, context)) {
        return;  // the element stays open: the context has failed
    }
    DDS_XMLHelper_save_tag(name, DDS_XMLHELPER_CLOSE_BLOCK, context);
    if (options.commentWhole) {
        DDS_XMLHelper_save_comment_close(context);
    }
}

// The first row with the value wins, so of two names for one number the earlier is written. With a
// count of 0 the table is not touched and the answer is null, so names may then be null.
const char *nameOf(const NamedValue *names, std::size_t count, DDS_Long value) {
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i].value == value) {
            return names[i].name;
        }
    }
    return nullptr;
}

// Setting the error flag is what ends the save: saveFields stops on it and later calls of the
// policy save return at once.
void failSave(const char *tag, const char *field, OVXXMLSaveContext *context) {
    DDSLog_exception(DDS_QOS_SUBMODULE, "save", DDS_LOG_SAVE_INCONSISTENT_ENTITY_ss, tag, field);
    context->error = 1;
}

void writeValue(const char *tag, const char *value, bool commented, OVXXMLSaveContext *context) {
    DDS_XMLHelper_save_string(tag, value, nullptr, commented ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, context);
}

// ---- Strings ------------------------------------------------------------

bool stringEquals(const char *left, const char *right) {
    // Null and the empty string are different values here; only null equals null. The test also
    // keeps null away from strcmp.
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left == right || std::strcmp(left, right) == 0;
}

// Takes over the slot's old string, so *dst must be null or a heap string that may be freed. copy
// meets this by passing null in place of a string that is not owned. A null src empties the slot
// and counts as success.
bool replaceString(char **dst, const char *src) {
    if (src == nullptr) {
        freeString(dst);
        return true;
    }
    // The pointer test also covers src being the slot's own string, which must not be replaced by
    // itself.
    if (*dst == src || (*dst != nullptr && std::strcmp(*dst, src) == 0)) {
        return true;  // an equal string keeps its buffer
    }
    return OVXOsapiUtility_strReplaceSized(dst, src, std::strlen(src)) != 0 && *dst != nullptr;
}

// Clears the slot after freeing, so a repeated call does nothing.
void freeString(char **slot) {
    if (*slot != nullptr) {
        OVXOsapiHeap_freeString(*slot);
        *slot = nullptr;
    }
}

// ---- Durations ----------------------------------------------------------

bool isInfinite(const DDS_Duration_t &d) {
    // Either word alone can mark infinity. The mask drops the top bit of nanosec, so 0x7fffffff
    // and 0xffffffff both count.
    return d.sec == DDS_DURATION_INFINITE_SEC_VALUE || (d.nanosec & 0x7fffffffu) == 0x7fffffffu;
}

// Any two infinite durations are equal, whichever word marks them. If only one is infinite, or
// neither, both words have to match. Unlike isInfinite, nanosec is tested here without a mask.
bool durationEqualsInfinityAware(const DDS_Duration_t &left, const DDS_Duration_t &right) {
    const bool li = left.sec == DDS_DURATION_INFINITE_SEC_VALUE || left.nanosec == DDS_DURATION_INFINITE_NSEC_VALUE;
    const bool ri = right.sec == DDS_DURATION_INFINITE_SEC_VALUE || right.nanosec == DDS_DURATION_INFINITE_NSEC_VALUE;
    if (li && ri) {
        return true;
    }
    return durationEqualsRaw(left, right);
}

bool durationEqualsRaw(const DDS_Duration_t &left, const DDS_Duration_t &right) {
    return left.sec == right.sec && left.nanosec == right.nanosec;
}

// Accepts 0 up to and including maxSec. With maxSec 5, 4 s and 999999999 ns passes, as does
// exactly 5 s, but 5 s and 1 ns does not. Infinite and negative durations are refused first, so
// the comparison sees finite values only.
bool durationWithin(const DDS_Duration_t &d, DDS_Long maxSec) {
    if (isInfinite(d) || d.sec < 0) {
        return false;
    }
    return d.sec < maxSec || (d.sec == maxSec && d.nanosec == 0);
}

// For limits where infinite is a legal setting; durationWithin alone would refuse it.
bool durationInfiniteOrWithin(const DDS_Duration_t &d, DDS_Long maxSec) {
    return isInfinite(d) || durationWithin(d, maxSec);
}

// Also refuses zero: 0 s and 0 ns fails, while 0 s and 1 ns passes.
bool durationPositiveWithin(const DDS_Duration_t &d, DDS_Long maxSec) {
    return durationWithin(d, maxSec) && (d.sec > 0 || d.nanosec != 0);
}

// ---- Conversions ----------------------------------------------------------

void toCore(const CoreMapping *map, std::size_t count, const void *self, void *core) {
    // Each row moves one member from its DDS offset to its core offset. Except for durations, the
    // core side is written as a full DDS_Long, even where the DDS side is a DDS_Boolean.
    for (std::size_t i = 0; i < count; ++i) {
        const void *src = at(self, map[i].ddsOffset);
        void *dst = at(core, map[i].coreOffset);
        DDS_Long v = 0;
        switch (map[i].conv) {
            case Conv::Long:
            case Conv::Unlimited:
                v = read<DDS_Long>(src);
                break;
            case Conv::Boolean01:
                // Folds any non-zero value to 1, whereas BooleanByte below keeps the number: a
                // stored 2 becomes 1 here and stays 2 there.
                v = read<DDS_Boolean>(src) != 0 ? 1 : 0;
                break;
            case Conv::BooleanByte:
                v = read<DDS_Boolean>(src);
                break;
            case Conv::Duration: {
                const auto d = read<DDS_Duration_t>(src);
                OVXNtpTime t;
                DDS_Duration_to_ntp_time(&d, &t);
                // The time is stored right here and continue skips the shared write after the
                // switch, which would otherwise put the zero in v over its first bytes.
                std::memcpy(dst, &t, sizeof(t));
                continue;
            }
        }
        std::memcpy(dst, &v, sizeof(v));
    }
}

void fromCore(const CoreMapping *map, std::size_t count, void *self, const void *core) {
    for (std::size_t i = 0; i < count; ++i) {
        const void *src = at(core, map[i].coreOffset);
        void *dst = at(self, map[i].ddsOffset);
        switch (map[i].conv) {
            case Conv::Long: {
                const auto v = read<DDS_Long>(src);
                std::memcpy(dst, &v, sizeof(v));
                break;
            }
            case Conv::Unlimited: {
                // Any negative core value becomes the one unlimited value, so -5 in the core reads
                // back as DDS_LENGTH_UNLIMITED. toCore makes no such change and passes the number
                // on as it is.
                const DDS_Long v = read<DDS_Long>(src) < 0 ? DDS_LENGTH_UNLIMITED : read<DDS_Long>(src);
                std::memcpy(dst, &v, sizeof(v));
                break;
            }
            case Conv::Boolean01:
            case Conv::BooleanByte: {
                const DDS_Long v = read<DDS_Long>(src);
                // Mirrors toCore: Boolean01 gives true for any non-zero number, BooleanByte keeps
                // the low byte, so a 2 written by toCore comes back as 2.
                const DDS_Boolean b = map[i].conv == Conv::Boolean01 ? (v != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE)
                                                                     : static_cast<DDS_Boolean>(v & 0xff);
                std::memcpy(dst, &b, sizeof(b));
                break;
            }
            case Conv::Duration: {
                const auto t = read<OVXNtpTime>(src);
                DDS_Duration_t d;
                DDS_Duration_from_ntp_time(&d, &t);
                std::memcpy(dst, &d, sizeof(d));
                break;
            }
        }
    }
}

// ---- Consistency checks -------------------------------------------------

bool inRange(DDS_Long value, DDS_Long lo, DDS_Long hi) { return value >= lo && value <= hi; }

void Checker::logPolicy(const char *name) {
    DDSLog_exception(DDS_QOS_SUBMODULE, method_, DDS_LOG_INCONSISTENT_POLICY_s, name);
}

// Calls fail() before logging and returns the checker, so that checks can be chained. When
// active() is false, a failed condition is neither recorded nor logged.
Checker &Checker::policy(bool failed, const char *name) {
    if (active() && failed) {
        fail();
        logPolicy(name);
    }
    return *this;
}

Checker &Checker::policies(bool failed, const char *first, const char *second) {
    if (active() && failed) {
        fail();
        DDSLog_exception(DDS_QOS_SUBMODULE, method_, DDS_LOG_INCONSISTENT_POLICIES_ss, first, second);
    }
    return *this;
}

// Formats the text first, cutting it at 511 characters, and hands it on as an argument of "%s", so
// a percent sign in the finished text is not read as a format again. The caller keeps charge of ap
// and ends it.
void Checker::logMessage(const OVXLogMessageTemplate &tmpl, const char *format, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof(text), format, ap);
    DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, DDS_QOS_SUBMODULE, method_, tmpl, "%s", text);
}

// The text is formatted only on failure, but the arguments are evaluated by the caller on every
// call, so they must be valid to read even when the check passes.
Checker &Checker::message(bool failed, const char *format, ...) {
    if (active() && failed) {
        fail();
        va_list ap;
        va_start(ap, format);
        logMessage(OVX_LOG_INCONSISTENT_QOS_TEMPLATE, format, ap);
        va_end(ap);
    }
    return *this;
}

Checker &Checker::messageWith(const OVXLogMessageTemplate &tmpl, bool failed, const char *format, ...) {
    if (active() && failed) {
        fail();
        va_list ap;
        va_start(ap, format);
        logMessage(tmpl, format, ap);
        va_end(ap);
    }
    return *this;
}

// With lo 1 and hi 100, 0 fails either way, while DDS_LENGTH_UNLIMITED, which lies below lo,
// passes only if allowUnlimited is set.
Checker &Checker::range(DDS_Long value, DDS_Long lo, DDS_Long hi, const char *name, bool allowUnlimited) {
    return policy(!(inRange(value, lo, hi) || (allowUnlimited && value == DDS_LENGTH_UNLIMITED)), name);
}

// Checks both pointers before copy reads through them. Answers false both for a missing argument
// and for a failed copy; failTemplate may be null, and then the failed copy is not logged here.
bool checkedCopy(const Policy &policy, void *self, const void *src, const char *method, const char *srcName,
                 const OVXLogMessageTemplate *failTemplate, const char *failText) {
    if (DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, method, "self") ||
        DDS_Argument_isMissingI(src, DDS_QOS_SUBMODULE, method, srcName)) {
        return false;
    }
    if (copy(policy, self, src)) {
        return true;
    }
    if (failTemplate != nullptr) {
        DDSLog_exception(DDS_QOS_SUBMODULE, method, *failTemplate, failText);
    }
    return false;
}

// ---- Whole entity QoS values --------------------------------------------

namespace {

// Walks the rows in the order given (row order when NULL); stops when
// visit answers false and answers that row, else NULL.
template <typename F>
const EntityPolicy *walk(const Entity &entity, const std::uint8_t *order, F &&visit) {
    // The order array has to hold entity.count row indexes, each below count. It should name each
    // row once: a repeated index visits a row twice and so leaves another one out.
    for (std::size_t i = 0; i < entity.count; ++i) {
        const EntityPolicy &p = entity.policies[order != nullptr ? order[i] : i];
        if (!visit(p)) {
            return &p;
        }
    }
    return nullptr;
}

DDS_Boolean saveFlag(SaveFlag flag, const DDS_QosPrintFormat &format) {
    switch (flag) {
        case SaveFlag::True:
            return DDS_BOOLEAN_TRUE;
        case SaveFlag::PrintPrivate:
            return format.print_private;
        case SaveFlag::False:
            break;
    }
    return DDS_BOOLEAN_FALSE;
}

// PrivateOrChanged compares with the entity's defaults and not with the base of the save.
// Answering true only lets the row's save hook run; the hook still gets the base.
bool written(const Entity &entity, const EntityPolicy &p, const void *self, const DDS_QosPrintFormat &format) {
    switch (p.saveWhen) {
        case SaveWhen::PrivateOnly:
            return format.print_private != 0;
        case SaveWhen::PrivateOrChanged:
            return format.print_private != 0 || !p.equals(at(self, p.offset), at(entity.defaults, p.offset));
        case SaveWhen::Always:
            break;
    }
    return true;
}

// The frame of a standalone document: the XML declaration, "dds",
// "qos_library" and "qos_profile".
void openStandaloneFrame(OVXXMLSaveContext *context) {
    // closeStandaloneFrame ends these elements in reverse order, so an element added here needs
    // its closing tag there.
    DDS_XMLHelper_save_xmlHeader(context);
    DDS_XMLHelper_save_ddsHeader(context);
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "%s name=\"%s\"", "qos_library",
                                         "QosLibrary");
    DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "%s name=\"%s\"", "qos_profile",
                                         "QosProfile");
}

// Whether text is the element of a value equal to its base: the opening and
// the closing tag alone, in any case.
bool isEmptyElement(const char *tag, const char *text) {
    // Holds tags of up to 60 characters: the text takes twice the tag plus 7, so 60 gives 127 and
    // the terminator fills the 128 bytes. The match needs output without indentation, which
    // toString provides by passing an indent of 0.
    char empty[128];
    std::snprintf(empty, sizeof(empty), "<%s>\n</%s>\n", tag, tag);
    return strcasecmp(text, empty) == 0;
}

void closeStandaloneFrame(OVXXMLSaveContext *context) {
    DDS_XMLHelper_save_tag("qos_profile", DDS_XMLHELPER_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_tag("qos_library", DDS_XMLHELPER_CLOSE_BLOCK, context);
    DDS_XMLHelper_save_ddsFooter(context);
    // The declaration raised the level like an opening tag.
    --context->depth;
}

}  // namespace

// The defaults go in first and the row hooks run on top of them; the other way round the memcpy
// would wipe out what the hooks set. Old contents of self are overwritten without being released,
// so self must not own anything yet.
void initialize(const Entity &entity, void *self) {
    std::memcpy(self, entity.defaults, entity.size);
    walk(entity, nullptr, [self](const EntityPolicy &p) {
        if (p.initialize != nullptr) {
            p.initialize(at(self, p.offset));
        }
        return true;
    });
}

// Rows without a finalize hook are passed over. The visitor answers true throughout, so all rows
// are reached.
void finalize(const Entity &entity, void *self) {
    walk(entity, nullptr, [self](const EntityPolicy &p) {
        if (p.finalize != nullptr) {
            p.finalize(at(self, p.offset));
        }
        return true;
    });
}

// Follows the entity's copyOrder and stops at the first policy that fails; the ones before it stay
// copied. Rows without a copy hook are copied bytewise. dst must be initialized, since a row's
// copy may read what is already there.
bool copy(const Entity &entity, void *dst, const void *src, const EntityPolicy **failed) {
    if (dst == src) {
        return true;
    }
    const EntityPolicy *stop = walk(entity, entity.copyOrder, [dst, src](const EntityPolicy &p) {
        if (p.copy != nullptr) {
            return p.copy(at(dst, p.offset), at(src, p.offset));
        }
        std::memcpy(at(dst, p.offset), at(src, p.offset), p.size);
        return true;
    });
    if (stop != nullptr && failed != nullptr) {
        *failed = stop;
    }
    return stop == nullptr;
}

// failed can be read without a null test because copy sets it whenever it answers false. The
// logged method name is built from the type name, so a type Foo reports Foo_copyI.
DDS_ReturnCode_t copyReported(const Entity &entity, void *dst, const void *src) {
    const EntityPolicy *failed = nullptr;
    if (copy(entity, dst, src, &failed)) {
        return DDS_RETCODE_OK;
    }
    char method[128];
    std::snprintf(method, sizeof(method), "%s_copyI", entity.typeName);
    DDSLog_exception(entity.submodule, method, DDS_LOG_COPY_FAILURE_s, failed->tag);
    return DDS_RETCODE_ERROR;
}

// The visitor answers whether the policies are equal, so walk stops at the first unequal one and
// returns its row; null means that the values are equal.
const EntityPolicy *firstDifference(const Entity &entity, const void *left, const void *right) {
    return walk(entity, entity.compareOrder,
                [left, right](const EntityPolicy &p) { return p.equals(at(left, p.offset), at(right, p.offset)); });
}

// A difference caused by a null argument is answered without a message; only two real values that
// differ get the label of the first unequal policy printed.
DDS_Boolean equalsReported(const Entity &entity, const void *left, const void *right) {
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const EntityPolicy *different = firstDifference(entity, left, right);
    if (different == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    OVXLogParamString_printWithParams(-1, 0, 0, __FILE__, __LINE__, nullptr, "%s_equals_w_params: %s unequal\n",
                                      entity.typeName, different->label);
    return DDS_BOOLEAN_FALSE;
}

// Reports nothing itself: the caller has to look at context->error afterwards. The entity's
// opening and closing tags are written even if no policy follows, and isEmptyElement relies on
// that form to recognize a value without differences.
void save(const Entity &entity, const void *self, const void *base, const char *name, OVXXMLSaveContext *context,
          const DDS_QosPrintFormat *format) {
    if (self == nullptr || context == nullptr || format == nullptr || context->error != 0) {
        return;
    }
    if (format->is_standalone) {
        openStandaloneFrame(context);
    }
    if (name != nullptr) {
        DDS_XMLHelper_save_tag_parameterized(DDS_XMLHELPER_OPEN_BLOCK, context, "%s name=\"%s\"", entity.tag, name);
    } else {
        DDS_XMLHelper_save_tag(entity.tag, DDS_XMLHELPER_OPEN_BLOCK, context);
    }
    // Skips all rows when the value equals its base. This also leaves out rows whose saveWhen
    // would have let them through.
    if (base == nullptr || firstDifference(entity, self, base) != nullptr) {
        // The visitor goes on after a failed row, because the error stays in the context and is
        // not passed back through walk.
        walk(entity, nullptr, [&](const EntityPolicy &p) {
            if (p.save != nullptr && written(entity, p, self, *format)) {
                p.save(p.tag, at(self, p.offset), base != nullptr ? at(base, p.offset) : nullptr,
                       saveFlag(p.saveFlag, *format), context);
            }
            return true;
        });
    }
    DDS_XMLHelper_save_tag(entity.tag, DDS_XMLHELPER_CLOSE_BLOCK, context);
    if (format->is_standalone) {
        closeStandaloneFrame(context);
    }
}

// Stops at the first conversion that fails and returns its code; rows before it have already been
// written to core. Rows without a hook leave result at OK and the walk goes on.
DDS_ReturnCode_t toCore(const Entity &entity, const void *self, void *core) {
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    walk(entity, nullptr, [&](const EntityPolicy &p) {
        if (p.toCore != nullptr) {
            result = p.toCore(at(self, p.offset), at(core, p.coreOffset));
        }
        return result == DDS_RETCODE_OK;
    });
    return result;
}

// Same stop rule as toCore, so after a failure self holds a mix of converted and earlier policies.
DDS_ReturnCode_t fromCore(const Entity &entity, void *self, const void *core) {
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    walk(entity, nullptr, [&](const EntityPolicy &p) {
        if (p.fromCore != nullptr) {
            result = p.fromCore(at(self, p.offset), at(core, p.coreOffset));
        }
        return result == DDS_RETCODE_OK;
    });
    return result;
}

// Serves two calls: with a null string it only measures and stores the needed size, with a buffer
// it writes. In the measuring call *stringSize is not read beforehand, so it may be uninitialized.
DDS_ReturnCode_t toStringWithParams(const Entity &entity, const char *method, const void *self, char *string,
                                    DDS_UnsignedLong *stringSize, const void *base, const DDS_QosPrintFormat *format) {
    const DDS_UnsignedLong sub = entity.submodule;
    if (DDS_Argument_isMissingI(self, sub, method, "self") ||
        DDS_Argument_isMissingI(stringSize, sub, method, "string_size") ||
        DDS_Argument_isMissingI(format, sub, method, "format") || DDS_Argument_isMissingI(base, sub, method, "base")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    OVXXMLSaveContext context;
    if (!OVXXMLSaveContext_initialize(&context, string, string != nullptr ? *stringSize : 0)) {
        DDSLog_exception(sub, "DDS_QosPolicy_setupOvxXmlSaveContext", DDS_LOG_INITIALIZE_FAILURE_s, "saveContext");
        DDSLog_exception(sub, method, DDS_LOG_INITIALIZE_FAILURE_s, "saveContext");
        return DDS_RETCODE_ERROR;
    }
    context.depth = format->indent;
    // Passing the entity's own defaults as base means no base at all: policies are then written in
    // full, not as differences.
    save(entity, self, base == entity.defaults ? nullptr : base, nullptr, &context, format);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    // Excludes the terminator, hence the + 1 below. For a length of 100, a buffer of 100 is
    // refused and *stringSize becomes 101, while 101 is enough. The value is read before the
    // context is finalized.
    const auto length = static_cast<DDS_UnsignedLong>(context.length);
    if (context.error != 0) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, sub, method, OVX_LOG_ANY_FAILURE_s, "Failed to save %s",
                                  entity.typeName);
        result = DDS_RETCODE_ERROR;
    } else if (string == nullptr) {
        *stringSize = length + 1;
    } else if (*stringSize <= length) {
        DDSLog_exception(sub, method, DDS_LOG_BUFFER_TOO_SMALL_d, static_cast<int>(length));
        *stringSize = length + 1;
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    OVXXMLSaveContext_finalize(&context);
    return result;
}

DDS_ReturnCode_t toString(const Entity &entity, const char *method, const void *self, char *string,
                          DDS_UnsignedLong *stringSize, void *scratch) {
    const DDS_UnsignedLong sub = entity.submodule;
    // Tested before scratch is initialized, so this early return has nothing to finalize.
    if (DDS_Argument_isMissingI(self, sub, method, "self") ||
        DDS_Argument_isMissingI(stringSize, sub, method, "string_size")) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A fresh default value in scratch serves as the base. entity.defaults itself would not do,
    // since toStringWithParams takes that pointer as a request for the full output.
    initialize(entity, scratch);
    const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0};
    const DDS_ReturnCode_t result = toStringWithParams(entity, method, self, string, stringSize, scratch, &format);
    if (result != DDS_RETCODE_OK) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, sub, method, OVX_LOG_ANY_FAILURE_s,
                                  "Failed to obtain string for %s object", entity.typeName);
    }
    // Runs for success and failure alike, so scratch can be used again by the next call, as print
    // does.
    finalize(entity, scratch);
    return result;
}

// Renders twice, once to learn the size and once into the allocated text. A value equal to the
// defaults prints nothing, not even the header, and still returns OK.
DDS_ReturnCode_t print(const Entity &entity, const char *method, const void *self, const char *header, void *scratch) {
    const DDS_UnsignedLong sub = entity.submodule;
    if (self == nullptr) {
        DDSLog_exception(sub, method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_UnsignedLong size = 0;
    DDS_ReturnCode_t result = toString(entity, method, self, nullptr, &size, scratch);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(sub, method, OVX_LOG_FAILURE_TEMPLATE, entity.typeName);
        return result;
    }
    char *text = OVXOsapiHeap_allocateString(size);
    if (text == nullptr) {
        DDSLog_exception(sub, method, OVX_LOG_OUT_OF_RESOURCES_TEMPLATE, "string");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_UnsignedLong capacity = size + 1;
    result = toString(entity, method, self, text, &capacity, scratch);
    if (result != DDS_RETCODE_OK) {
        DDSLog_exception(sub, method, OVX_LOG_FAILURE_TEMPLATE, entity.typeName);
    } else if (size != 0 && !isEmptyElement(entity.tag, text)) {
        // The header goes out first, and if that fails the text is not tried. Either failure only
        // sets the result, so the text is still freed below.
        const char *failure = nullptr;
        if (header != nullptr &&
            !OVXLogString_printWithParams(-1, 0, 0, __FILE__, __LINE__, nullptr, header, std::strlen(header) + 1)) {
            failure = "Couldn't print string header to stdout";
        } else if (!OVXLogString_printWithParams(-1, 0, 0, __FILE__, __LINE__, nullptr, text, size)) {
            failure = "Couldn't print string to stdout";
        }
        if (failure != nullptr) {
            DDSLog_exception(sub, method, OVX_LOG_FAILURE_TEMPLATE, failure);
            result = DDS_RETCODE_ERROR;
        }
    }
    OVXOsapiHeap_freeString(text);
    return result;
}

DDS_ReturnCode_t logWithNames(const ddsqos::Entity &entity, const char *method, const void *self,
                              const DDS_EntityNameQosPolicy &names, void *scratch) {
    static const char *const kText = "Using the following QoS (only non-default values are shown):\n";
    char header[1024];
    int length = 0;
    // The name prefix is left out only if both names are null. If just one is missing, it appears
    // as <unset> so that the line keeps its shape.
    if (names.name == nullptr && names.role_name == nullptr) {
        length = std::snprintf(header, sizeof header, "%s", kText);
    } else {
        length = std::snprintf(header, sizeof header, "Entity name: '%s', Role name: '%s', %s",
                               names.name != nullptr ? names.name : "<unset>",
                               names.role_name != nullptr ? names.role_name : "<unset>", kText);
    }
    if (length < 1) {
        DDSLog_exception(entity.submodule, method, DDS_LOG_OUT_OF_RESOURCES_s, method);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // Asks before print is called, so that a disabled log level does not cost two renderings and
    // an allocation; this counts as success.
    if (!DDSLog_isEnabled(OVX_LOG_BIT_LOCAL, entity.submodule)) {
        return DDS_RETCODE_OK;
    }
    return ddsqos::print(entity, method, self, header, scratch);
}

}  // namespace ddsqos
