// The one mechanism behind every QoS policy's value operations.
//
// A policy is described by a table of its fields (XML tag, offset, kind,
// value spellings, flags) and a pointer to its default record. From that
// table the engine initializes, finalizes, copies, compares and saves any
// policy; the policy files only declare tables and hand-write the rules
// that are not regular. Consistency checks are written with the Checker
// below, one line per rule, in either of the two styles the policies use:
// stop at the first failing rule, or run every rule and log each failure.
//
// A whole entity QoS (the factory's, the participant's, ...) is described
// the same way one level up: one row per policy (see Entity below), from
// which the engine initializes, finalizes, copies, compares, saves, renders
// and converts the whole value.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "dds_c/dds_c_qos.h"
#include "dds_c/dds_c_qos_data.h"
#include "dds_c/dds_c_xml_helper.h"
#include "src/runtime/Arguments.h"

struct DDS_QosPrintFormat;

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
constexpr Policy makePolicy(const char *tag, const Field (&fields)[N], const void *defaults, std::size_t size) {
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
constexpr Field string(const char *tag, std::size_t off, unsigned flags = 0, bool (*notOwned)(const char *) = nullptr) {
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
void save(const Policy &policy, const char *tag, const void *self, const void *base, const SaveOptions &options,
          OVXXMLSaveContext *context);
// Writes the fields of self (between the element's tags); false when the
// save had to stop (context error).
bool saveFields(const Policy &policy, const char *tag, const void *self, const void *base, const SaveOptions &options,
                OVXXMLSaveContext *context);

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
    Long,         // 32-bit value unchanged
    Boolean01,    // byte to 1 or 0; back: non-zero is TRUE
    BooleanByte,  // byte value unchanged; back: the low byte
    Duration,     // DDS_Duration_t to and from OVXNtpTime
    Unlimited,    // 32-bit value; back: a negative core value reads as -1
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

// The family's copy: a NULL self ("self") or src (srcName) is logged as a
// bad parameter; a member that cannot be copied is logged with failTemplate
// and failText when given. True when self now holds a copy of src.
bool checkedCopy(const Policy &policy, void *self, const void *src, const char *method, const char *srcName,
                 const OVXLogMessageTemplate *failTemplate = nullptr, const char *failText = nullptr);

// ---- Whole entity QoS values --------------------------------------------

// What the Boolean argument of a policy's save receives (policies whose
// save has none ignore it).
enum class SaveFlag : std::uint8_t {
    False,         // always clear
    True,          // always set: the policy writes itself as a comment
    PrintPrivate,  // the print format's print_private: hidden fields too
};

// When the entity's save hands a policy to its own save, which then writes
// only what differs from the base.
enum class SaveWhen : std::uint8_t {
    Always,  // the policy's own save decides
    // Only with print_private, or when the value differs from the entity's
    // initial value.
    PrivateOrChanged,
    // Only with print_private.
    PrivateOnly,
};

// One policy of an entity QoS. Build rows with entityPolicy() and the
// with...() steps below; the operations are the policy's own, adapted to
// untyped pointers.
struct EntityPolicy {
    // The member name: the XML element of a policy whose save takes one and
    // the name a failed copy is reported under.
    const char *tag;
    // The type name an equality report gives.
    const char *label;
    std::uint16_t offset;
    std::uint16_t size;
    // 1-based positions in the order equals compares and copy copies.
    std::uint8_t compareRank;
    std::uint8_t copyRank;
    bool (*equals)(const void *left, const void *right);
    // NULL: the initial value's bytes are the policy's initial value.
    void (*initialize)(void *self) = nullptr;
    // NULL: nothing to release.
    void (*finalize)(void *self) = nullptr;
    // NULL: the bytes are copied.
    bool (*copy)(void *dst, const void *src) = nullptr;
    // NULL: not written.
    void (*save)(const char *tag, const void *self, const void *base, DDS_Boolean flag,
                 OVXXMLSaveContext *context) = nullptr;
    SaveFlag saveFlag = SaveFlag::False;
    SaveWhen saveWhen = SaveWhen::Always;
    // Conversions to and from the policy's place in the entity's core record
    // (NULL: the policy has none).
    std::uint16_t coreOffset = 0;
    DDS_ReturnCode_t (*toCore)(const void *self, void *core) = nullptr;
    DDS_ReturnCode_t (*fromCore)(void *self, const void *core) = nullptr;

    // The policy owns memory: its initialize, finalize and copy (copy
    // answers the destination or NULL, or a Boolean).
    template <auto Initialize, auto Finalize, auto Copy>
    constexpr EntityPolicy withOwnership() const;
    // Its save: (self, base, context), (tag, self, base, context) or
    // (self, base, Boolean, context) with the Boolean given by flag.
    template <auto Save>
    constexpr EntityPolicy withSave(SaveFlag flag = SaveFlag::False, SaveWhen when = SaveWhen::Always) const;
    // Its conversions: to(self, core field) and from(self, core field), each
    // answering nothing or a DDS_ReturnCode_t.
    template <auto To, auto From>
    constexpr EntityPolicy withCore(std::size_t coreFieldOffset) const;
};

// An entity QoS: its rows in the order its XML lists the policies.
struct Entity {
    const char *typeName;  // "DDS_DomainParticipantQos": messages
    const char *tag;       // "domain_participant_qos": the XML element
    const EntityPolicy *policies;
    std::size_t count;
    // The initial value; also the print-all sentinel (no base).
    const void *defaults;
    std::size_t size;
    DDS_UnsignedLong submodule;
    // Row indexes in compare and in copy order.
    const std::uint8_t *compareOrder;
    const std::uint8_t *copyOrder;
};

// The initial value, then each policy's initialize in row order.
void initialize(const Entity &entity, void *self);
void finalize(const Entity &entity, void *self);
// Policy by policy in copy order; false at the first policy that cannot be
// copied (the ones before it stay copied), which *failed names.
bool copy(const Entity &entity, void *dst, const void *src, const EntityPolicy **failed = nullptr);
// The same, logging a failure with DDS_LOG_COPY_FAILURE_s from
// "<type>_copyI": DDS_RETCODE_OK or DDS_RETCODE_ERROR.
DDS_ReturnCode_t copyReported(const Entity &entity, void *dst, const void *src);
// The first policy, in compare order, whose values differ; NULL when equal.
const EntityPolicy *firstDifference(const Entity &entity, const void *left, const void *right);
// Two NULLs are equal, one NULL is not; a difference is printed as
// "<type>_equals_w_params: <label> unequal".
DDS_Boolean equalsReported(const Entity &entity, const void *left, const void *right);
// The element (named when name is given, inside the standalone frame when
// the format asks), holding the policies in row order; with a base, only
// what differs from it.
void save(const Entity &entity, const void *self, const void *base, const char *name, OVXXMLSaveContext *context,
          const DDS_QosPrintFormat *format);
// Each policy's conversion in row order; the first failure is answered.
DDS_ReturnCode_t toCore(const Entity &entity, const void *self, void *core);
DDS_ReturnCode_t fromCore(const Entity &entity, void *self, const void *core);

// The text renderings. to_string_w_params: the save into the caller's
// buffer (a NULL string asks for the size; the print-all base means none).
DDS_ReturnCode_t toStringWithParams(const Entity &entity, const char *method, const void *self, char *string,
                                    DDS_UnsignedLong *stringSize, const void *base, const DDS_QosPrintFormat *format);
// What differs from the initial value, built in scratch (entity.size bytes).
DDS_ReturnCode_t toString(const Entity &entity, const char *method, const void *self, char *string,
                          DDS_UnsignedLong *stringSize, void *scratch);
// toString to the log output, after header when one is given; a value equal
// to the initial one prints nothing.
DDS_ReturnCode_t print(const Entity &entity, const char *method, const void *self, const char *header, void *scratch);

// The log operation of an entity QoS that carries an entity name: a header
// naming the entity, then what differs from the initial value, at the
// local-status level. scratch: entity.size bytes for the rendering.
DDS_ReturnCode_t logWithNames(const Entity &entity, const char *method, const void *self,
                              const DDS_EntityNameQosPolicy &names, void *scratch);

namespace detail {

template <typename F>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    template <std::size_t I>
    using Arg = std::tuple_element_t<I, std::tuple<A...>>;
    static constexpr std::size_t arity = sizeof...(A);
};
template <auto Fn, std::size_t I>
using ArgOf = typename Signature<decltype(Fn)>::template Arg<I>;

template <auto Fn, std::size_t I>
ArgOf<Fn, I> cast(const void *p) {
    return static_cast<ArgOf<Fn, I>>(const_cast<void *>(p));
}

template <auto Fn>
void callAt(void *self) {
    Fn(cast<Fn, 0>(self));
}
template <auto Fn>
bool copyAt(void *dst, const void *src) {
    return static_cast<bool>(Fn(cast<Fn, 0>(dst), cast<Fn, 1>(src)));
}
template <auto Fn>
bool equalsAt(const void *left, const void *right) {
    return Fn(cast<Fn, 0>(left), cast<Fn, 1>(right)) != 0;
}
template <auto Fn>
void saveAt(const char *tag, const void *self, const void *base, DDS_Boolean flag, OVXXMLSaveContext *context) {
    if constexpr (Signature<decltype(Fn)>::arity == 3) {
        Fn(cast<Fn, 0>(self), cast<Fn, 1>(base), context);
    } else if constexpr (std::is_same_v<ArgOf<Fn, 0>, const char *>) {
        Fn(tag, cast<Fn, 1>(self), cast<Fn, 2>(base), context);
    } else {
        Fn(cast<Fn, 0>(self), cast<Fn, 1>(base), flag, context);
    }
}
// A conversion called with its two arguments in its own order; one that
// answers nothing cannot fail.
template <auto Fn>
DDS_ReturnCode_t convert(const void *first, const void *second) {
    if constexpr (std::is_void_v<typename Signature<decltype(Fn)>::Result>) {
        Fn(cast<Fn, 0>(first), cast<Fn, 1>(second));
        return DDS_RETCODE_OK;
    } else {
        return Fn(cast<Fn, 0>(first), cast<Fn, 1>(second));
    }
}
template <auto Fn>
DDS_ReturnCode_t toCoreAt(const void *self, void *core) {
    return convert<Fn>(self, core);
}
template <auto Fn>
DDS_ReturnCode_t fromCoreAt(void *self, const void *core) {
    return convert<Fn>(self, core);
}

// Reached only when a rank table is wrong, which makes the constant
// evaluation that calls it fail to compile.
inline void badRank() {}

}  // namespace detail

// A row: QOS_ENTITY_MEMBER(Type, member) gives the tag, offset and size.
#define QOS_ENTITY_MEMBER(TYPE, MEMBER) #MEMBER, offsetof(TYPE, MEMBER), sizeof(TYPE::MEMBER)

// The row of a policy DDS_<STEM>QosPolicy from its own family: equals, save
// and (QOS_POLICY_ROW) initialize, finalize and copy; QOS_PLAIN_POLICY_ROW
// for a policy that owns nothing. Call the result with the save options.
#define QOS_PLAIN_POLICY_ROW(TYPE, MEMBER, STEM, COMPARE_RANK, COPY_RANK)                                         \
    ddsqos::entityPolicy<DDS_##STEM##QosPolicy_equals>(QOS_ENTITY_MEMBER(TYPE, MEMBER), "DDS_" #STEM "QosPolicy", \
                                                       COMPARE_RANK, COPY_RANK)                                   \
        .withSave<DDS_##STEM##QosPolicy_save>
#define QOS_POLICY_ROW(TYPE, MEMBER, STEM, COMPARE_RANK, COPY_RANK)                                                    \
    ddsqos::entityPolicy<DDS_##STEM##QosPolicy_equals>(QOS_ENTITY_MEMBER(TYPE, MEMBER), "DDS_" #STEM "QosPolicy",      \
                                                       COMPARE_RANK, COPY_RANK)                                        \
        .withOwnership<DDS_##STEM##QosPolicy_initialize, DDS_##STEM##QosPolicy_finalize, DDS_##STEM##QosPolicy_copy>() \
        .withSave<DDS_##STEM##QosPolicy_save>

template <auto Equals>
constexpr EntityPolicy entityPolicy(const char *tag, std::size_t offset, std::size_t size, const char *label,
                                    unsigned compareRank, unsigned copyRank) {
    return EntityPolicy{tag,
                        label,
                        static_cast<std::uint16_t>(offset),
                        static_cast<std::uint16_t>(size),
                        static_cast<std::uint8_t>(compareRank),
                        static_cast<std::uint8_t>(copyRank),
                        detail::equalsAt<Equals>};
}

template <auto Initialize, auto Finalize, auto Copy>
constexpr EntityPolicy EntityPolicy::withOwnership() const {
    EntityPolicy p = *this;
    p.initialize = detail::callAt<Initialize>;
    p.finalize = detail::callAt<Finalize>;
    p.copy = detail::copyAt<Copy>;
    return p;
}

template <auto Save>
constexpr EntityPolicy EntityPolicy::withSave(SaveFlag flag, SaveWhen when) const {
    EntityPolicy p = *this;
    p.save = detail::saveAt<Save>;
    p.saveFlag = flag;
    p.saveWhen = when;
    return p;
}

template <auto To, auto From>
constexpr EntityPolicy EntityPolicy::withCore(std::size_t coreFieldOffset) const {
    EntityPolicy p = *this;
    p.coreOffset = static_cast<std::uint16_t>(coreFieldOffset);
    p.toCore = detail::toCoreAt<To>;
    p.fromCore = detail::fromCoreAt<From>;
    return p;
}

// Row indexes sorted by one of the rank columns; the ranks must number the
// rows 1 to N, each once, or this does not compile.
template <std::size_t N>
struct EntityOrder {
    std::uint8_t at[N];
};
template <std::size_t N>
constexpr EntityOrder<N> entityOrder(const EntityPolicy (&rows)[N], std::uint8_t EntityPolicy::*rank) {
    static_assert(N <= 255, "ranks are 8-bit");
    EntityOrder<N> order{};
    bool taken[N] = {};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t r = rows[i].*rank;
        if (r < 1 || r > N || taken[r - 1]) {
            detail::badRank();
        }
        taken[r - 1] = true;
        order.at[r - 1] = static_cast<std::uint8_t>(i);
    }
    return order;
}

}  // namespace ddsqos

// The tables of an entity QoS: NAME is the ddsqos::Entity over the rows
// POLICIES (a constexpr array) of TYPE, whose initial value is DEFAULT; the
// XML element is TAG. Each entity QoS fits the 16-bit offsets of the rows.
#define DDS_QOS_ENTITY(NAME, TYPE, TAG, POLICIES, DEFAULT, SUBMODULE)                                      \
    static_assert(sizeof(TYPE) < 65536, "the entity rows record policy positions in 16 bits");             \
    constexpr auto NAME##CompareOrder = ddsqos::entityOrder(POLICIES, &ddsqos::EntityPolicy::compareRank); \
    constexpr auto NAME##CopyOrder = ddsqos::entityOrder(POLICIES, &ddsqos::EntityPolicy::copyRank);       \
    const ddsqos::Entity NAME = {#TYPE,                                                                    \
                                 TAG,                                                                      \
                                 POLICIES,                                                                 \
                                 sizeof(POLICIES) / sizeof(POLICIES[0]),                                   \
                                 &DEFAULT,                                                                 \
                                 sizeof(TYPE),                                                             \
                                 SUBMODULE,                                                                \
                                 NAME##CompareOrder.at,                                                    \
                                 NAME##CopyOrder.at}

// The exported family of an entity QoS every entity shares: initialize,
// finalize, equals, save, to_string_w_params, to_string and print.
#define DDS_QOS_DEFINE_ENTITY_FAMILY(TYPE, ENTITY)                                                                   \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_initialize(TYPE *self) {                                            \
        if (DDS_Argument_isMissingI(self, (ENTITY).submodule, #TYPE "_initialize", "self")) {                        \
            return DDS_RETCODE_BAD_PARAMETER;                                                                        \
        }                                                                                                            \
        ddsqos::initialize(ENTITY, self);                                                                            \
        return DDS_RETCODE_OK;                                                                                       \
    }                                                                                                                \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_finalize(TYPE *self) {                                              \
        if (DDS_Argument_isMissingI(self, (ENTITY).submodule, #TYPE "_finalize", "self")) {                          \
            return DDS_RETCODE_BAD_PARAMETER;                                                                        \
        }                                                                                                            \
        ddsqos::finalize(ENTITY, self);                                                                              \
        return DDS_RETCODE_OK;                                                                                       \
    }                                                                                                                \
    extern "C" DDS_C_API DDS_Boolean TYPE##_equals(const TYPE *left, const TYPE *right) {                            \
        return ddsqos::equalsReported(ENTITY, left, right);                                                          \
    }                                                                                                                \
    extern "C" DDS_C_API void TYPE##_save(const TYPE *self, const TYPE *base, const char *name,                      \
                                          OVXXMLSaveContext *context, const DDS_QosPrintFormat *format) {            \
        ddsqos::save(ENTITY, self, base, name, context, format);                                                     \
    }                                                                                                                \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_to_string_w_params(const TYPE *self, char *string,                  \
                                                                    DDS_UnsignedLong *string_size, const TYPE *base, \
                                                                    const DDS_QosPrintFormat *format) {              \
        return ddsqos::toStringWithParams(ENTITY, #TYPE "_to_string_w_params", self, string, string_size, base,      \
                                          format);                                                                   \
    }                                                                                                                \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_to_string(const TYPE *self, char *string,                           \
                                                           DDS_UnsignedLong *string_size) {                          \
        TYPE scratch;                                                                                                \
        return ddsqos::toString(ENTITY, #TYPE "_to_string", self, string, string_size, &scratch);                    \
    }                                                                                                                \
    extern "C" DDS_C_API DDS_ReturnCode_t TYPE##_print(const TYPE *self) {                                           \
        TYPE scratch;                                                                                                \
        return ddsqos::print(ENTITY, #TYPE "_printI", self, nullptr, &scratch);                                      \
    }

// The submodule bit of every policy log line.
#define DDS_QOS_SUBMODULE DDS_SUBMODULE_MASK_INFRASTRUCTURE

// The thin exported family of a table-described policy: initialize,
// finalize, copy (logging "self" and SRCNAME) and equals (family NULL rule).
#define DDS_QOS_DEFINE_INITIALIZE(TYPE, POLICY)                                               \
    extern "C" DDS_C_API void TYPE##_initialize(TYPE *self) {                                 \
        if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, #TYPE "_initialize", "self")) { \
            ddsqos::initialize(POLICY, self);                                                 \
        }                                                                                     \
    }
#define DDS_QOS_DEFINE_FINALIZE(TYPE, POLICY)                                               \
    extern "C" DDS_C_API void TYPE##_finalize(TYPE *self) {                                 \
        if (!DDS_Argument_isMissingI(self, DDS_QOS_SUBMODULE, #TYPE "_finalize", "self")) { \
            ddsqos::finalize(POLICY, self);                                                 \
        }                                                                                   \
    }
#define DDS_QOS_DEFINE_EQUALS(TYPE, POLICY)                                               \
    extern "C" DDS_C_API DDS_Boolean TYPE##_equals(const TYPE *left, const TYPE *right) { \
        return ddsqos::equalsOrBothNull(POLICY, left, right);                             \
    }
// equals, and a save without options of its own.
#define DDS_QOS_DEFINE_EQUALS_AND_SAVE(TYPE, POLICY)                                                        \
    DDS_QOS_DEFINE_EQUALS(TYPE, POLICY)                                                                     \
    extern "C" DDS_C_API void TYPE##_save(const TYPE *self, const TYPE *base, OVXXMLSaveContext *context) { \
        ddsqos::save(POLICY, nullptr, self, base, ddsqos::SaveOptions{}, context);                          \
    }
// A save whose only option is whether hidden fields are written.
#define DDS_QOS_DEFINE_SAVE_WITH_HIDDEN(TYPE, POLICY)                                                            \
    extern "C" DDS_C_API void TYPE##_save(const TYPE *self, const TYPE *base, DDS_Boolean include_hidden_fields, \
                                          OVXXMLSaveContext *context) {                                          \
        ddsqos::SaveOptions options;                                                                             \
        options.includeHidden = include_hidden_fields != 0;                                                      \
        ddsqos::save(POLICY, nullptr, self, base, options, context);                                             \
    }
// A policy table whose default record is DEFAULT.
#define DDS_QOS_POLICY(NAME, TAG, TYPE, FIELDS, DEFAULT) \
    const ddsqos::Policy NAME = ddsqos::makePolicy(TAG, FIELDS, &DEFAULT, sizeof(TYPE))
