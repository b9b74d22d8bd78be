// Fixtures of the property tests: policies released at scope end, built
// from a list of name/value pairs.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dds_c/dds_c_qos_property.h"
#include "dds_c/dds_c_string.h"
#include "infrastructure/qos/QosTestSupport.h"  // saved(): the text a saver writes

// Ties the C property and data-tag policies to a scope: the constructor initializes the struct
// before anything is added to it, and the destructor finalizes it. Copying is deleted because two
// wrappers holding the same sequence would both finalize it. Tests pass the public member to the C
// functions and read the result back through the accessors.
struct Policy {
    DDS_PropertyQosPolicy p{};
    Policy() { DDS_PropertyQosPolicy_initialize(&p); }
    Policy(std::initializer_list<std::pair<const char *, const char *>> properties) : Policy() {
        for (const auto &[name, value] : properties) {
            // False leaves the propagate flag off; a test that needs it on sets it on the stored
            // element afterwards.
            DDS_PropertyQosPolicyHelper_add_property(&p, name, value, DDS_BOOLEAN_FALSE);
        }
    }
    ~Policy() { DDS_PropertyQosPolicy_finalize(&p); }
    Policy(const Policy &) = delete;
    Policy &operator=(const Policy &) = delete;
    DDS_Long length() const { return DDS_PropertySeq_get_length(&p.value); }
    const DDS_Property_t &at(DDS_Long i) const { return *DDS_PropertySeq_get_reference(&p.value, i); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (DDS_Long i = 0; i < length(); ++i) {
            out.push_back(at(i).name != nullptr ? at(i).name : "<null>");
        }
        return out;
    }
};

struct Tags {
    DDS_DataTagQosPolicy p{};
    Tags() { DDS_DataTags_initialize(&p); }
    ~Tags() { DDS_DataTags_finalize(&p); }
    Tags(const Tags &) = delete;
    Tags &operator=(const Tags &) = delete;
};
