// The information that comes with every sample: its value operations, its
// rendering as text, XML or JSON through a print format, and its sequence,
// which a reader lends with a read token.
#include "src/subscription/read/SampleInfo.h"

#include <cstddef>
#include <span>

#include "core/log/CommonTemplates.h"
#include "core/pres/endpoint/SampleInfo.h"
#include "core/xml/SaveContext.h"
#include "dds_c/generic/dds_c_sequence_TSeq_impl.h"

namespace {

// Prints a sample info by walking a constant member table: the string entry points build a print
// format and a save context, the print function checks its arguments, and a renderer writes one
// table row after another through the format's callbacks. A row's kind decides how the bytes at
// its offset are read, so table and struct have to agree. The same element callbacks serve the
// sequence, while initialize, finalize and copy are also offered for single infos. Failures come
// back as return codes or false, and printing and identity errors are logged too.
constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_INFRASTRUCTURE;
constexpr const char *kTopLevelName = "read_sample_info";

// Sequence elements start value-initialized, without the invalid time and unknown sequence numbers
// that DDS_SampleInfo_initialize sets. The allocation parameters have no effect.
DDS_Boolean initializeElement(DDS_SampleInfo *e, const DDS_TypeAllocationParams_t *) {
    *e = DDS_SampleInfo{};
    return DDS_BOOLEAN_TRUE;
}

void finalizeElement(DDS_SampleInfo *e, const DDS_TypeDeallocationParams_t *) { PRESSampleInfo_finalize(e); }

DDS_Boolean copyElement(DDS_SampleInfo *dst, const DDS_SampleInfo *src) {
    return PRESSampleInfo_copy(dst, src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// ---- The rendering: one table of members, one writer per member kind ----

struct StateName {
    DDS_UnsignedLong value;
    const char *name;
};

// The rows of kMembers hold spans over these tables, not copies, so the tables need static
// storage. A value is matched whole: a mask that combines two states has no name here and makes
// the rendering fail.
constexpr StateName kInstanceStates[] = {{DDS_ALIVE_INSTANCE_STATE, "ALIVE"},
                                         {DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE, "NOT_ALIVE_DISPOSED"},
                                         {DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE, "NOT_ALIVE_NO_WRITERS"}};
constexpr StateName kSampleStates[] = {{DDS_READ_SAMPLE_STATE, "READ"}, {DDS_NOT_READ_SAMPLE_STATE, "NOT_READ"}};
constexpr StateName kViewStates[] = {{DDS_NEW_VIEW_STATE, "NEW"}, {DDS_NOT_NEW_VIEW_STATE, "NOT_NEW"}};

// Selects the type through which Renderer::member reads a field. A new kind needs its own case
// there, or the member is silently skipped while its separators are still written.
enum class MemberKind { Time, Boolean, Handle, State };

struct Member {
    const char *name;
    MemberKind kind;
    // Byte offset from the start of DDS_SampleInfo. The field found there must have the type that
    // kind implies, since it is read through a cast the compiler cannot check.
    std::size_t offset;
    // State members: the names of the kind's values, and the argument named
    // when the value is none of them.
    std::span<const StateName> states;
    const char *badValue;
};

// Row order is output order. Only the members listed here are printed; the reception timestamp and
// the sample identities, for example, are left out.
const Member kMembers[] = {
    {"source_timestamp", MemberKind::Time, offsetof(DDS_SampleInfo, source_timestamp), {}, nullptr},
    {"valid_data", MemberKind::Boolean, offsetof(DDS_SampleInfo, valid_data), {}, nullptr},
    {"instance_handle", MemberKind::Handle, offsetof(DDS_SampleInfo, instance_handle), {}, nullptr},
    {"instance_state", MemberKind::State, offsetof(DDS_SampleInfo, instance_state), kInstanceStates,
     "self->instance_state"},
    {"sample_state", MemberKind::State, offsetof(DDS_SampleInfo, sample_state), kSampleStates, "self->sample_state"},
    {"view_state", MemberKind::State, offsetof(DDS_SampleInfo, view_state), kViewStates, "self->view_state"},
};

class Renderer {
public:
    // Both pointers are borrowed and must outlive the renderer, which lives for a single print
    // call.
    Renderer(OVXXMLSaveContext *context, const DDS_PrintFormat *format) : c_(context), f_(format) {}

    // False (logged) when a state value has no name.
    bool member(const DDS_SampleInfo &info, const Member &m, DDS_Long level) {
        // The arithmetic is done on a byte pointer because the offset counts bytes; each case then
        // casts to the type of its kind.
        const auto *field = reinterpret_cast<const unsigned char *>(&info) + m.offset;
        switch (m.kind) {
            case MemberKind::Time: {
                const auto *time = reinterpret_cast<const DDS_Time_t *>(field);
                // A time is printed as a nested element: the name opens at level and its two parts
                // sit one deeper, so a member at level 0 has sec and nanosec at level 1.
                f_->printComplexTypeBeginning(f_, c_, m.name, level);
                primitive("sec", level + 1,
                          [&] { OVXXMLSaveContext_freeform(c_, "%lld", static_cast<long long>(time->sec)); });
                // Written here because the loop over the members separates only whole members, not
                // the parts inside one.
                separator();
                primitive("nanosec", level + 1, [&] { OVXXMLSaveContext_freeform(c_, "%u", time->nanosec); });
                f_->printComplexTypeEnding(f_, c_, m.name, level);
                return true;
            }
            case MemberKind::Boolean:
                // Reads a single byte, and only the exact value DDS_BOOLEAN_TRUE prints as true.
                primitive(m.name, level,
                          [&] { OVXXMLSaveContext_freeform(c_, "%s", *field == DDS_BOOLEAN_TRUE ? "true" : "false"); });
                return true;
            case MemberKind::Handle: {
                const auto *handle = reinterpret_cast<const DDS_InstanceHandle_t *>(field);
                primitive(m.name, level, [&] {
                    OVXXMLSaveContext_freeform(c_, "%s", f_->stringOpeningDelimiter);
                    // Each octet gives exactly two uppercase digits, with a leading zero where
                    // needed: 10 becomes 0A. The text length therefore depends only on the number
                    // of octets.
                    for (DDS_Octet octet : handle->key_hash.value) {
                        OVXXMLSaveContext_freeform(c_, "%02X", octet);
                    }
                    OVXXMLSaveContext_freeform(c_, "%s", f_->stringClosingDelimiter);
                });
                return true;
            }
            case MemberKind::State: {
                const auto value = *reinterpret_cast<const DDS_UnsignedLong *>(field);
                const char *name = nullptr;
                // Runs through the whole table, keeping the name found so far; without a match,
                // name stays NULL and the error branch follows.
                for (const StateName &state : m.states) {
                    name = state.value == value ? state.name : name;
                }
                // Checked before anything of this member is written, so a failure leaves no
                // half-open element for it.
                if (name == nullptr) {
                    DDSLog_exception(kSubmodule, "DDS_SampleInfoFormatter_print_w_params", DDS_LOG_BAD_PARAMETER_s,
                                     m.badValue);
                    return false;
                }
                primitive(m.name, level, [&] {
                    OVXXMLSaveContext_freeform(c_, "%s%s%s", f_->enumOpeningDelimiter, name, f_->enumClosingDelimiter);
                });
                return true;
            }
        }
        return true;
    }

    void separator() { OVXXMLSaveContext_freeform(c_, "%s", f_->elementSeparator); }

private:
    // Calls value exactly once, between the format's beginning and ending callbacks, so the writer
    // supplies only the bare value and its delimiters.
    template <typename Value>
    void primitive(const char *name, DDS_Long level, Value value) {
        f_->printPrimitiveTypeBeginning(f_, c_, name, level);
        value();
        f_->printPrimitiveTypeEnding(f_, c_, name, level);
    }

    OVXXMLSaveContext *c_;
    const DDS_PrintFormat *f_;
};

}  // namespace

// Passes the three callbacks above to the sequence definition, so they must keep the signatures it
// expects.
DDS_SEQUENCE_DEFINE(DDS_SampleInfoSeq, DDS_SampleInfo, DDS_C_API, initializeElement, finalizeElement, copyElement)

DDS_Boolean DDS_SampleInfoSeq_copy_no_allocI(DDS_SampleInfoSeq *self, const DDS_SampleInfoSeq *src) {
    return DDS_SequenceBody_copy_no_alloc(self, &DDS_SampleInfoSeq_opsI, src);
}

extern "C" {

DDS_C_API DDS_Boolean DDS_SampleInfo_initialize(DDS_SampleInfo *self) {
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    *self = DDS_SampleInfo{};
    // Has to precede the next assignment, which copies it so that both timestamps start out
    // equally invalid.
    self->source_timestamp = {DDS_TIME_INVALID_SEC_VALUE, 0xffffffffu};
    self->reception_timestamp = self->source_timestamp;
    self->instance_handle = DDS_HANDLE_NIL;
    self->publication_handle = DDS_HANDLE_NIL;
    self->core_sequence_numbers[0] = DDS_SEQUENCE_NUMBER_UNKNOWN;
    self->core_sequence_numbers[1] = DDS_SEQUENCE_NUMBER_UNKNOWN;
    self->core_sequence_number = DDS_SEQUENCE_NUMBER_UNKNOWN;
    // A value-initialized GUID with an unknown sequence number stands for no identity; the related
    // identity is copied from it.
    self->sample_identity = {DDS_GUID_t{}, DDS_SEQUENCE_NUMBER_UNKNOWN};
    self->related_sample_identity = self->sample_identity;
    self->core_word = -1;
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API void DDS_SampleInfo_finalize(DDS_SampleInfo *self) {
    if (self != nullptr) {
        PRESSampleInfo_finalize(self);
    }
}

DDS_C_API DDS_Boolean DDS_SampleInfo_copy(DDS_SampleInfo *dst, const DDS_SampleInfo *src) {
    return PRESSampleInfo_copy(dst, src) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

}  // extern "C"

namespace {

// Shared by both getters; method only names the caller in the log. They return nothing, so on a
// NULL argument the log is the sole sign and identity stays unwritten. With both NULL, self is
// reported.
void copyIdentity(const DDS_SampleInfo *self, DDS_SampleIdentity_t *identity, bool related, const char *method) {
    if (self == nullptr || identity == nullptr) {
        DDSLog_exception(kSubmodule, method, OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                         self == nullptr ? "self is NULL" : "identity is NULL");
        return;
    }
    *identity = related ? self->related_sample_identity : self->sample_identity;
}

}  // namespace

extern "C" {

DDS_C_API void DDS_SampleInfo_get_sample_identity(const DDS_SampleInfo *self, DDS_SampleIdentity_t *identity) {
    copyIdentity(self, identity, false, "DDS_SampleInfo_get_sample_identity");
}

DDS_C_API void DDS_SampleInfo_get_related_sample_identity(const DDS_SampleInfo *self, DDS_SampleIdentity_t *identity) {
    copyIdentity(self, identity, true, "DDS_SampleInfo_get_related_sample_identity");
}

DDS_C_API DDS_ReturnCode_t DDS_SampleInfoFormatter_print_w_params(const DDS_SampleInfo *self, OVXXMLSaveContext *dst,
                                                                  const DDS_PrintFormat *print_format) {
    static const char *const METHOD_NAME = "DDS_SampleInfoFormatter_print_w_params";
    // The tests run in order and the first failure is the one named, so the format is used only
    // once it has been found valid.
    const char *bad = self == nullptr                           ? "self"
                      : dst == nullptr                          ? "dst"
                      : !DDS_PrintFormat_is_valid(print_format) ? "print_format"
                                                                : nullptr;
    if (bad != nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, bad);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_PrintFormat *f = print_format;
    Renderer renderer(dst, f);
    // The enclosing element has its own indent, separate from the one given to the members, and
    // the matching ending is written under the same condition.
    if (f->includeTopLevel) {
        f->printTopLevelBeginning(f, dst, kTopLevelName, f->topLevelIndent);
    }
    bool first = true;
    for (const Member &m : kMembers) {
        // Separators go between members only: the six rows give five, with none before the first
        // or after the last.
        if (!first) {
            renderer.separator();
        }
        first = false;
        // Stops at once on a state without a name; what was already written stays in dst and no
        // top-level ending follows.
        if (!renderer.member(*self, m, f->indent)) {
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    if (f->includeTopLevel) {
        f->printTopLevelEnding(f, dst, kTopLevelName, f->topLevelIndent);
    }
    return DDS_RETCODE_OK;
}

DDS_C_API DDS_ReturnCode_t DDS_SampleInfoFormatter_to_string_w_format(const DDS_SampleInfo *self, char *buffer,
                                                                      DDS_UnsignedLong *length,
                                                                      DDS_PrintFormatKind kind) {
    static const char *const METHOD_NAME = "DDS_SampleInfoFormatter_to_string_w_format";
    // Needed even for a pure size query, because the required size is returned through it.
    if (length == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "length");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_PrintFormat format;
    const DDS_ReturnCode_t initialized = DDS_PrintFormat_initialize(&format, kind);
    if (initialized != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_INIT_FAILURE_s, "printFormat");
        return initialized;
    }
    // Set after the initialization, which fills the format, so that members start at the left
    // margin.
    format.indent = 0;
    OVXXMLSaveContext context;
    // The context writes straight into the caller's buffer; a NULL buffer gets capacity 0, so that
    // the call only measures.
    OVXXMLSaveContext_initialize(&context, buffer, buffer != nullptr ? *length : 0);
    const DDS_ReturnCode_t printed = DDS_SampleInfoFormatter_print_w_params(self, &context, &format);
    // Read before the context is finalized. The size check below relies on it counting the whole
    // text, even what did not fit.
    const std::size_t produced = context.length;
    OVXXMLSaveContext_finalize(&context);
    // A NULL self or an unnamed state ends here, with *length unchanged.
    if (printed != DDS_RETCODE_OK) {
        return printed;
    }
    // A NULL buffer holds nothing, whatever length came with it.
    if (buffer == nullptr || *length < produced + 1) {
        *length = static_cast<DDS_UnsignedLong>(produced + 1);
        // The caller can allocate *length bytes and call again. The one added is for the
        // terminator: 200 characters need 201, so a buffer of 200 is refused.
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    // On success *length still holds the capacity passed in, not the length of the text.
    return DDS_RETCODE_OK;
}

DDS_C_API DDS_ReturnCode_t DDS_SampleInfoFormatter_to_xml(const DDS_SampleInfo *self, char *buffer,
                                                          DDS_UnsignedLong *length) {
    return DDS_SampleInfoFormatter_to_string_w_format(self, buffer, length, DDS_XML_PRINT_FORMAT);
}

DDS_C_API DDS_ReturnCode_t DDS_SampleInfoFormatter_to_json(const DDS_SampleInfo *self, char *buffer,
                                                           DDS_UnsignedLong *length) {
    return DDS_SampleInfoFormatter_to_string_w_format(self, buffer, length, DDS_JSON_PRINT_FORMAT);
}

}  // extern "C"
