// The reader's core QoS: its defaults and the copy out into records whose
// variable parts point at buffers the caller lends.
#include "core/pres/qos/PsReaderQos.h"

#include <cstring>

#include "core/osapi/Utility.h"

// Presets a reader's core QoS and copies one record into another whose buffers the caller lends.
// PRESPsReaderQos_copyOut assigns the whole record, puts the lent views back, and then lets the
// helpers copy each variable part into them. User data, properties, tags and group names must fit
// the lent room, whereas entity names, file names and locator lists are newly allocated for dst.
// The first part that fails ends the copy and leaves dst partly filled.
void PRESPsReaderQos_initialize(PRESPsReaderQos *self) {
    std::memset(self, 0, sizeof(*self));
    self->uses_participant_unicast = 1;
    self->instance_state_recovery = 1;
}

namespace {

// A heap copy of src; NULL stays NULL.
bool copyString(char **dst, const char *src) {
    *dst = OVXOsapiUtility_strDuplicate(src);
    // A null result is a failure only when there was something to duplicate.
    return src == nullptr || *dst != nullptr;
}

// An empty source succeeds even without a buffer; otherwise the length must be within the lent
// maximum.
bool copyOctets(PRESSequenceOctet *dst, const PRESSequenceOctet *src) {
    if (src->length > dst->maximum || (src->length > 0 && dst->buffer == nullptr)) {
        return false;
    }
    if (src->length > 0) {
        std::memcpy(dst->buffer, src->buffer, static_cast<std::size_t>(src->length));
    }
    dst->length = src->length;
    return true;
}

bool copyProperties(PRESSequenceProperty *dst, const PRESSequenceProperty *src) {
    if (src->length > dst->maximum) {
        return false;
    }
    // One offset runs through all names and values, which share a single string buffer.
    std::size_t used = 0;
    for (DDS_Long i = 0; i < src->length; ++i) {
        const PRESProperty &from = src->elements[i];
        PRESProperty &to = dst->elements[i];
        if (!PRESSequenceProperty_placeString(&to.name, from.name, dst->stringBuffer, dst->stringBufferSize, &used) ||
            !PRESSequenceProperty_placeString(&to.value, from.value, dst->stringBuffer, dst->stringBufferSize, &used)) {
            return false;
        }
        to.propagate = from.propagate;
    }
    // Set last, so a copy that fails midway does not claim the new length.
    dst->length = src->length;
    return true;
}

// Takes the whole records because the room for role names lies beside the availability policy, not
// inside it.
bool copyEndpointGroups(PRESPsReaderQos *dst, const PRESPsReaderQos *src) {
    const PRESEndpointGroupList &from = src->availability.required_matched_endpoint_groups;
    PRESEndpointGroupList &to = dst->availability.required_matched_endpoint_groups;
    if (from.length > to.maximum) {
        return false;
    }
    std::size_t used = 0;
    for (DDS_Long i = 0; i < from.length; ++i) {
        // role_name points to const characters, so the placed address goes through a local of the
        // type that placeString fills.
        char *name = nullptr;
        if (!PRESSequenceProperty_placeString(&name, from.array[i].role_name, dst->endpoint_group_strings,
                                              static_cast<std::size_t>(dst->endpoint_group_string_capacity), &used)) {
            return false;
        }
        to.array[i].role_name = name;
        to.array[i].quorum_count = from.array[i].quorum_count;
    }
    to.length = from.length;
    return true;
}

}  // namespace

int PRESPsReaderQos_copyOut(PRESPsReaderQos *dst, const PRESPsReaderQos *src) {
    // Everything held by value first; the views of dst are kept aside.
    const PRESSequenceOctet userData = dst->user_data;
    const PRESSequenceProperty property = dst->property;
    const PRESSequenceProperty dataTags = dst->data_tags;
    const PRESEndpointGroupList groups = dst->availability.required_matched_endpoint_groups;
    char *const groupStrings = dst->endpoint_group_strings;
    const DDS_Long groupStringCapacity = dst->endpoint_group_string_capacity;
    *dst = *src;
    dst->user_data = userData;
    dst->property = property;
    dst->data_tags = dataTags;
    dst->availability.required_matched_endpoint_groups = groups;
    // No groups are reported until copyEndpointGroups has placed them all.
    dst->availability.required_matched_endpoint_groups.length = 0;
    dst->endpoint_group_strings = groupStrings;
    dst->endpoint_group_string_capacity = groupStringCapacity;
    // After the assignment these pointers and lists still belong to src. They are emptied before
    // any copying, so that whoever releases dst after an early failure does not free what src
    // owns.
    dst->entity_name = PRESEntityNameQosPolicy{nullptr, nullptr};
    dst->durability.file_name = nullptr;
    dst->durability.trace_file_name = nullptr;
    dst->unicast_locators = {};
    dst->multicast_locators = {};

    // The chain stops at the first failure, and the allocated parts behind it stay null or empty.
    return copyOctets(&dst->user_data, &src->user_data) && copyProperties(&dst->property, &src->property) &&
                   copyProperties(&dst->data_tags, &src->data_tags) && copyEndpointGroups(dst, src) &&
                   copyString(&dst->entity_name.name, src->entity_name.name) &&
                   copyString(&dst->entity_name.role_name, src->entity_name.role_name) &&
                   copyString(&dst->durability.file_name, src->durability.file_name) &&
                   copyString(&dst->durability.trace_file_name, src->durability.trace_file_name) &&
                   PRESLocatorList_copy(&dst->unicast_locators, src->unicast_locators) &&
                   PRESLocatorList_copy(&dst->multicast_locators, src->multicast_locators)
               ? 1
               : 0;
}
