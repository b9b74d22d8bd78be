// The one mechanism behind every QoS policy's value operations.
//
// A policy is described by a table of its fields (XML tag, offset, kind,
// value spellings, flags) and a pointer to its default record. From that
// table the engine initializes, finalizes, copies, compares and saves any
// policy; the policy files only declare tables and hand-write the rules
// that are not regular. Consistency checks are written with the Checker
// below, one line per rule, in either of the two styles the policies use:
// stop at the first failing rule, or run every rule and log each failure.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_xml_helper.h"

namespace ddsqos {

// A value and the text that stands for it in XML.
struct NamedValue {
    DDS_Long value;
    const char *name;
};

// Caller's choices for one save.
struct SaveOptions {
    // Write hidden fields whenever they differ from the base (or always
    // without a base), not only when they differ from their defaults.
    bool includeHidden = false;
    // The whole element stands inside one comment: hidden fields are then
    // not commented again.
    bool commentWhole = false;
    // Each field stands inside its own comment.
    bool commentFields = false;
    // Fields flagged kReliableOnly take part in a save against a base only
    // when this is set.
    bool reliable = true;
    // Set by the engine for the fields of an element already inside a
    // comment (comments do not nest).
    bool insideComment = false;
};

enum class Kind : std::uint8_t {
    Boolean,       // DDS_Boolean, "true"/"false"
    Long,          // 32-bit signed, "%d" unless a name matches
    UnsignedLong,  // 32-bit unsigned, "%u" unless a name matches
    Hex,           // 32-bit unsigned, "0x%x" unless a name matches
    Enum,          // 32-bit kind; a value without a name cannot be saved
    Text,          // 32-bit kind written through a text function
    Duration,      // DDS_Duration_t
    String,        // char*, owned unless notOwned says otherwise
    Struct,        // nested record described by its own table
    Custom,        // operations supplied by the field
};

enum : unsigned {
    // Hidden: written only when asked for or different from the default.
    kHidden = 0x1u,
    // Written inside its own comment (unless the whole element is).
    kInComment = 0x2u,
    kHiddenField = kHidden | kInComment,
    // Written whatever the base holds.
    kIgnoreBase = 0x4u,
    // Takes part in a save against a base only when SaveOptions::reliable.
    kReliableOnly = 0x8u,
    // Duration equality: words as they are (default: infinity-aware).
    kRawDuration = 0x10u,
    // Duration equality: DDS_Duration_compare gives 0.
    kCompareDuration = 0x20u,
};

struct Policy;

// Operations of a field the engine does not know by kind.
struct FieldOps {
    std::size_t size;
    bool (*equals)(const void *left, const void *right);
    // NULL: the bytes are copied.
    bool (*copy)(void *dst, const void *src);
    // NULL: nothing to release.
    void (*finalize)(void *self);
    // Writes the field's element (base NULL: no base); returns false when
    // the save must stop.
    bool (*save)(const char *tag, const void *self, const void *base, const SaveOptions &options,
                 OVXXMLSaveContext *context);
};

struct Field {
    const char *tag;
    std::size_t offset;
    Kind kind;
    unsigned flags = 0;
    const NamedValue *names = nullptr;
    std::size_t nameCount = 0;
    const Policy *nested = nullptr;
    const FieldOps *ops = nullptr;
    const char *(*text)(DDS_Long value) = nullptr;
    bool (*notOwned)(const char *value) = nullptr;
};

struct Policy {
    const char *tag;
    const Field *fields;
    std::size_t count;
    const void *defaults;
    std::size_t size;
};

template <std::size_t N>
constexpr Policy makePolicy(const char *tag, const Field (&fields)[N], const void *defaults,
                            std::size_t size) {
    return Policy{tag, fields, N, defaults, size};
}

// Field constructors: QOS_FIELD(Type, member) gives the tag and offset of a
// member whose XML tag is its own name.
#define QOS_FIELD(TYPE, MEMBER) #MEMBER, offsetof(TYPE, MEMBER)

constexpr Field boolean(const char *tag, std::size_t off, unsigned flags = 0) {
    return Field{tag, off, Kind::Boolean, flags};
}
constexpr Field number(const char *tag, std::size_t off, unsigned flags = 0) {
    return Field{tag, off, Kind::Long, flags};
}
template <std::size_t N>
constexpr Field number(const char *tag, std::size_t off, const NamedValue (&names)[N], unsigned flags = 0) {
    return Field{tag, off, Kind::Long, flags, names, N};
}
constexpr Field unsignedNumber(const char *tag, std::size_t off, unsigned flags = 0) {
    return Field{tag, off, Kind::UnsignedLong, flags};
}
template <std::size_t N>
constexpr Field hex(const char *tag, std::size_t off, const NamedValue (&names)[N], unsigned flags = 0) {
    return Field{tag, off, Kind::Hex, flags, names, N};
}
template <std::size_t N>
constexpr Field enumeration(const char *tag, std::size_t off, const NamedValue (&names)[N], unsigned flags = 0) {
    return Field{tag, off, Kind::Enum, flags, names, N};
}
constexpr Field text(const char *tag, std::size_t off, const char *(*fn)(DDS_Long), unsigned flags = 0) {
    Field f{tag, off, Kind::Text, flags};
    f.text = fn;
    return f;
}
constexpr Field duration(const char *tag, std::size_t off, unsigned flags = 0) {
    return Field{tag, off, Kind::Duration, flags};
}
constexpr Field string(const char *tag, std::size_t off, unsigned flags = 0,
                       bool (*notOwned)(const char *) = nullptr) {
    Field f{tag, off, Kind::String, flags};
    f.notOwned = notOwned;
    return f;
}
constexpr Field nested(const char *tag, std::size_t off, const Policy &policy, unsigned flags = 0) {
    return Field{tag, off, Kind::Struct, flags, nullptr, 0, &policy};
}
constexpr Field custom(const char *tag, std::size_t off, const FieldOps &ops, unsigned flags = 0) {
    return Field{tag, off, Kind::Custom, flags, nullptr, 0, nullptr, &ops};
}

// Shared field operations and nested policies.
extern const FieldOps kAllocationSettingsOps;
extern const Policy kThreadSettingsPolicy;

// The spellings every policy shares.
extern const NamedValue kLengthNames[1];  // -1 "LENGTH_UNLIMITED"

// ---- Value operations ---------------------------------------------------

void initialize(const Policy &policy, void *self);
void finalize(const Policy &policy, void *self);
// Deep copy field by field in table order; false at the first field that
// cannot be copied (the fields before it stay copied), which *failed names.
bool copy(const Policy &policy, void *dst, const void *src, const Field **failed = nullptr);
// Field by field by each field's equality; a and b non-NULL.
bool equals(const Policy &policy, const void *left, const void *right);
// The family's NULL rule, then equals.
DDS_Boolean equalsOrBothNull(const Policy &policy, const void *left, const void *right);

// The family's save: nothing when the context has failed or the base is
// equal; otherwise the element named tag (the policy's own when NULL).
void save(const Policy &policy, const char *tag, const void *self, const void *base,
          const SaveOptions &options, OVXXMLSaveContext *context);
// Writes the fields of self (between the element's tags); false when the
// save had to stop (context error).
bool saveFields(const Policy &policy, const char *tag, const void *self, const void *base,
                const SaveOptions &options, OVXXMLSaveContext *context);

// The name of a value in a table, or NULL.
const char *nameOf(const NamedValue *names, std::size_t count, DDS_Long value);
template <std::size_t N>
const char *nameOf(const NamedValue (&names)[N], DDS_Long value) {
    return nameOf(names, N, value);
}

// Logs that a field holds a value that cannot be written and marks the
// context failed.
void failSave(const char *tag, const char *field, OVXXMLSaveContext *context);

// Writes one value element; base NULL, the value already known to differ.
void writeValue(const char *tag, const char *value, bool commented, OVXXMLSaveContext *context);

// ---- Strings ------------------------------------------------------------

// Both NULL, or both set and equal by content.
bool stringEquals(const char *left, const char *right);
// Replaces *dst by a copy of src (NULL src frees *dst). False when the copy
// fails; *dst keeps its old value then.
bool replaceString(char **dst, const char *src);
void freeString(char **slot);

// ---- Durations ----------------------------------------------------------

bool isInfinite(const DDS_Duration_t &d);
// Infinite on both sides, or equal words.
bool durationEqualsInfinityAware(const DDS_Duration_t &left, const DDS_Duration_t &right);
bool durationEqualsRaw(const DDS_Duration_t &left, const DDS_Duration_t &right);
// Finite, sec not negative, at most maxSec seconds exactly.
bool durationWithin(const DDS_Duration_t &d, DDS_Long maxSec);
// Infinite, or not negative and within maxSec.
bool durationInfiniteOrWithin(const DDS_Duration_t &d, DDS_Long maxSec);
// Finite, above zero, within maxSec.
bool durationPositiveWithin(const DDS_Duration_t &d, DDS_Long maxSec);

// ---- Field-by-field conversions to and from the core's records ---------

enum class Conv : std::uint8_t {
    Long,        // 32-bit value unchanged
    Boolean01,   // byte to 1 or 0; back: non-zero is TRUE
    BooleanByte, // byte value unchanged; back: the low byte
    Duration,    // DDS_Duration_t to and from OVXNtpTime
    Unlimited,   // 32-bit value; back: a negative core value reads as -1
};

struct CoreMapping {
    std::size_t ddsOffset;
    std::size_t coreOffset;
    Conv conv;
};

#define QOS_MAP(DDS_TYPE, DDS_MEMBER, CORE_TYPE, CORE_MEMBER, CONV) \
    ddsqos::CoreMapping { offsetof(DDS_TYPE, DDS_MEMBER), offsetof(CORE_TYPE, CORE_MEMBER), ddsqos::Conv::CONV }

void toCore(const CoreMapping *map, std::size_t count, const void *self, void *core);
void fromCore(const CoreMapping *map, std::size_t count, void *self, const void *core);
template <std::size_t N>
void toCore(const CoreMapping (&map)[N], const void *self, void *core) {
    toCore(map, N, self, core);
}
template <std::size_t N>
void fromCore(const CoreMapping (&map)[N], void *self, const void *core) {
    fromCore(map, N, self, core);
}

// ---- Consistency checks -------------------------------------------------

class Checker {
public:
    enum Style { StopAtFirst, LogEvery };
    explicit Checker(const char *method, Style style = StopAtFirst) : method_(method), style_(style) {}

    // Whether further rules are to be evaluated.
    bool active() const { return style_ == LogEvery || ok_; }
    bool ok() const { return ok_; }

    // Single-field rule: DDS_LOG_INCONSISTENT_POLICY_s with name.
    Checker &policy(bool failed, const char *name);
    // Pair rule: DDS_LOG_INCONSISTENT_POLICIES_ss.
    Checker &policies(bool failed, const char *first, const char *second);
    // Message rule: OVX_LOG_INCONSISTENT_QOS_TEMPLATE with a formatted text.
    Checker &message(bool failed, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // The same with another core template.
    Checker &messageWith(const OVXLogMessageTemplate &tmpl, bool failed, const char *format, ...)
        __attribute__((format(printf, 4, 5)));
    // A rule checked by a function that logs on its own; when it fails,
    // name is logged with DDS_LOG_INCONSISTENT_POLICY_s (if given).
    template <typename F>
    Checker &nestedCheck(F &&check, const char *name) {
        if (active() && !check()) {
            fail();
            if (name != nullptr) {
                logPolicy(name);
            }
        }
        return *this;
    }
    // Range rule: value in [lo, hi], or one of the allowed sentinels.
    Checker &range(DDS_Long value, DDS_Long lo, DDS_Long hi, const char *name, bool allowUnlimited = false);
    // A failure reported by the caller itself.
    void fail() { ok_ = false; }
    const char *method() const { return method_; }

private:
    void logPolicy(const char *name);
    void logMessage(const OVXLogMessageTemplate &tmpl, const char *format, va_list ap);
    const char *method_;
    Style style_;
    bool ok_ = true;
};

bool inRange(DDS_Long value, DDS_Long lo, DDS_Long hi);

// ---- Argument checks of the exported operations ------------------------

// Logs DDS_LOG_BAD_PARAMETER_s naming the argument and returns true when
// pointer is NULL.
bool badParameter(const void *pointer, const char *method, const char *name);

// The family's copy: a NULL self ("self") or src (srcName) is logged as a
// bad parameter; a member that cannot be copied is logged with failTemplate
// and failText when given. True when self now holds a copy of src.
bool checkedCopy(const Policy &policy, void *self, const void *src, const char *method, const char *srcName,
                 const OVXLogMessageTemplate *failTemplate = nullptr, const char *failText = nullptr);

}  // namespace ddsqos

// The submodule bit of every policy log line.
#define DDS_QOS_SUBMODULE DDS_SUBMODULE_MASK_INFRASTRUCTURE

// The thin exported family of a table-described policy: initialize,
// finalize, copy (logging "self" and SRCNAME) and equals (family NULL rule).
#define DDS_QOS_DEFINE_INITIALIZE(TYPE, POLICY)                                           \
    extern "C" DDS_C_API void TYPE##_initialize(TYPE *self) {                             \
        if (!ddsqos::badParameter(self, #TYPE "_initialize", "self")) {                  \
            ddsqos::initialize(POLICY, self);                                             \
        }                                                                                 \
    }
#define DDS_QOS_DEFINE_FINALIZE(TYPE, POLICY)                                             \
    extern "C" DDS_C_API void TYPE##_finalize(TYPE *self) {                               \
        if (!ddsqos::badParameter(self, #TYPE "_finalize", "self")) {                    \
            ddsqos::finalize(POLICY, self);                                               \
        }                                                                                 \
    }
#define DDS_QOS_DEFINE_EQUALS(TYPE, POLICY)                                               \
    extern "C" DDS_C_API DDS_Boolean TYPE##_equals(const TYPE *left, const TYPE *right) { \
        return ddsqos::equalsOrBothNull(POLICY, left, right);                             \
    }
// equals, and a save without options of its own.
#define DDS_QOS_DEFINE_EQUALS_AND_SAVE(TYPE, POLICY)                                      \
    DDS_QOS_DEFINE_EQUALS(TYPE, POLICY)                                                   \
    extern "C" DDS_C_API void TYPE##_save(const TYPE *self, const TYPE *base,             \
                                          OVXXMLSaveContext *context) {                   \
        ddsqos::save(POLICY, nullptr, self, base, ddsqos::SaveOptions{}, context);        \
    }
// A save whose only option is whether hidden fields are written.
#define DDS_QOS_DEFINE_SAVE_WITH_HIDDEN(TYPE, POLICY)                                     \
    extern "C" DDS_C_API void TYPE##_save(const TYPE *self, const TYPE *base,             \
                                          DDS_Boolean include_hidden_fields,              \
                                          OVXXMLSaveContext *context) {                   \
        ddsqos::SaveOptions options;                                                      \
        options.includeHidden = include_hidden_fields != 0;                               \
        ddsqos::save(POLICY, nullptr, self, base, options, context);                      \
    }
// A policy table whose default record is DEFAULT.
#define DDS_QOS_POLICY(NAME, TAG, TYPE, FIELDS, DEFAULT) \
    const ddsqos::Policy NAME = ddsqos::makePolicy(TAG, FIELDS, &DEFAULT, sizeof(TYPE))
