// The content filter property that a subscription announces: the filtered
// topic, the filter class, its expression and parameters.
#include "src/builtin/BuiltinValue.h"

namespace {

// The four strings, in member order.
constexpr char *DDS_ContentFilterProperty_t::*kStrings[] = {
    &DDS_ContentFilterProperty_t::content_filter_topic_name, &DDS_ContentFilterProperty_t::related_topic_name,
    &DDS_ContentFilterProperty_t::filter_class_name, &DDS_ContentFilterProperty_t::filter_expression};

}  // namespace

extern "C" {

// Overwrites the pointers without freeing them, so it is meant for raw memory; on a property in
// use it would leak the strings.
DDS_C_API void DDS_ContentFilterProperty_t_initialize(DDS_ContentFilterProperty_t *self) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, "DDS_ContentFilterProperty_t_initialize")) {
        return;
    }
    for (auto member : kStrings) {
        self->*member = nullptr;
    }
    DDS_StringSeq_initialize(&self->expression_parameters);
}

// Leaves null strings and a sequence without storage, the same state that initialize gives, so the
// property can be filled again or finalized twice.
DDS_C_API void DDS_ContentFilterProperty_t_finalize(DDS_ContentFilterProperty_t *self) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", nullptr, nullptr, "DDS_ContentFilterProperty_t_finalize")) {
        return;
    }
    for (auto member : kStrings) {
        DDS_String_free(self->*member);
        self->*member = nullptr;
    }
    DDS_StringSeq_set_maximum(&self->expression_parameters, 0);
}

// The target must be initialized, because its present strings are replaced rather than
// overwritten. A null return can leave it partly copied: if the third string fails, the first two
// are already new. It can still be finalized.
DDS_C_API DDS_ContentFilterProperty_t *DDS_ContentFilterProperty_t_copy(DDS_ContentFilterProperty_t *self,
                                                                        const DDS_ContentFilterProperty_t *src) {
    if (!DDS_Builtin_argumentsGivenI(self, "self", src, "src", "DDS_ContentFilterProperty_t_copy")) {
        return nullptr;
    }
    // Stops a string from being replaced by itself, where the old value is also the source.
    if (self == src) {
        return self;
    }
    for (auto member : kStrings) {
        if (!DDS_BuiltinString_replaceI(&(self->*member), src->*member)) {
            return nullptr;
        }
    }
    return DDS_StringSeq_copy(&self->expression_parameters, &src->expression_parameters) != nullptr ? self : nullptr;
}

DDS_C_API DDS_Boolean DDS_ContentFilterProperty_equals(const DDS_ContentFilterProperty_t *left,
                                                       const DDS_ContentFilterProperty_t *right) {
    // Two null properties are equal, and a null one differs from one that exists; past this point
    // both can be read.
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    for (auto member : kStrings) {
        if (!DDS_BuiltinString_equalsI(left->*member, right->*member)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_StringSeq_equals(&left->expression_parameters, &right->expression_parameters);
}

}  // extern "C"
