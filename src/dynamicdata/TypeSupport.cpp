// The dynamic-data type support: a type prepared once from its type code,
// registered with participants through the dynamic-data type plug-in, and
// the maker of its samples.
#include <cstdio>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_domain_qos.h"
#include "src/dynamicdata/TypePlugin.h"
#include "src/infrastructure/entity/ParticipantTypes.h"
#include "src/runtime/Arguments.h"

// Turns a type code and a set of properties into one registration record, checked and prepared
// when the type support is made. Registration hands that record, together with a short-lived
// plug-in table, to the participant, while the sample calls make objects from the same record. The
// public functions at the end are thin: the helpers above them do most of the work and take the
// caller's name so that log lines carry it. Creation comes first and deletion last, because the
// type code and the record returned by the getters are borrowed from the type support.
const DDS_DynamicDataTypeSupportProperty DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT = {
    {0, -1, 1024, DDS_BOOLEAN_TRUE, 1, DDS_BOOLEAN_FALSE}, {0, -1, -1, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE}};

namespace {

// Also undoes a half-built record, so the error paths of newSupport end here. The prepared type is
// let go first, because its pointer is read from the record that is freed next.
void deleteSupport(DDS_DynamicData2PluginSupport *support) {
    if (support != nullptr) {
        DDS_DynamicDataPreparedType_releaseI(support->prepared);
        OVXOsapiHeap_delete(support);
    }
}

// The registration data of a structure or union type; NULL (logged) for
// any other type or one no sample can be made of.
DDS_DynamicData2PluginSupport *newSupport(const DDS_TypeCode *type, const DDS_DynamicDataTypeSupportProperty *props,
                                          const char *method) {
    auto *support = OVXOsapiHeap_new<DDS_DynamicData2PluginSupport>("struct DDS_DynamicData2PluginSupport");
    if (support == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "struct DDS_DynamicData2PluginSupport");
        return nullptr;
    }
    // The prepared type comes first because the layout, the extensibility and the key and size
    // flags below are all derived from it.
    support->prepared = DDS_DynamicDataPreparedType_newI(type, method);
    if (support->prepared == nullptr) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ASSERT_FAILURE_s, "optimized type");
        deleteSupport(support);
        return nullptr;
    }
    // These point into the prepared type, which the record holds, so they need no cleanup of their
    // own.
    const OVXXCdrInterpreterPrograms *programs = &support->prepared->programs;
    const OVXXCdrLayout *layout = OVXXCdrInterpreterPrograms_getLayout(programs);
    const OVXXCdrLayoutKind kind = OVXXCdrLayout_getKind(layout);
    // The kind is read from the layout, which exists only once the type is prepared. A refused
    // type therefore has a full record to undo.
    if (kind != OVXXCdrLayoutKind::Struct && kind != OVXXCdrLayoutKind::Union) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "type (not a structure or union)");
        deleteSupport(support);
        return nullptr;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    const DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(OVXXCdrLayout_getTypeCode(layout), &ex);
    // A type code that reports no extensibility is not an error here: the kind falls back to 1.
    support->extensibilityKind = ex == DDS_TC_EXCEPTION_NONE ? static_cast<DDS_Long>(extensibility) : 1;
    support->zeroCopySupported = 0;
    // Three flags come from the programs. The two size queries after this line run only for their
    // last argument, so the returned sizes are dropped; they differ in one argument, false for the
    // whole sample and true for the key.
    support->keyed = OVXXCdrInterpreterPrograms_isKeyed(programs);
    (void)OVXXCdrSample_getMaxSerializedSize(programs, OVX_CDR_ENCAPSULATION_CDR_BE, false, false, 0,
                                             &support->sampleUnbounded);
    (void)OVXXCdrSample_getMaxSerializedSize(programs, OVX_CDR_ENCAPSULATION_CDR_BE, true, false, 0,
                                             &support->keyUnbounded);
    // Copied by value, so the caller's properties may go away once the type support is made.
    support->typeProperty = *props;
    return support;
}

// The registration data of a type support, "self" logged when missing.
DDS_DynamicData2PluginSupport *supportOf(const DDS_DynamicDataTypeSupport *self, const char *method) {
    // Covers both a null type support and one without registration data. The callers pass the NULL
    // on without logging again, except initializeData, which adds its own message.
    if (self == nullptr || self->pluginSupport == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->pluginSupport;
}

// Shared by register and unregister, so both refuse the same arguments with the same code.
DDS_ReturnCode_t checkRegistration(const DDS_DynamicDataTypeSupport *self, const DDS_DomainParticipant *participant,
                                   const char *typeName, const char *method) {
    // The first missing argument wins, and the order matters: self is tested before
    // self->pluginSupport is read. With a valid self that has no registration data and a null
    // type_name, the log names "type_name".
    const char *missing = self == nullptr                  ? "self"
                          : participant == nullptr         ? "participant"
                          : typeName == nullptr            ? "type_name"
                          : self->pluginSupport == nullptr ? "self"
                                                           : nullptr;
    if (missing != nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

// A new object of the type into a handle; NULL stored on failure.
DDS_ReturnCode_t initializeData(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *handle, const char *method) {
    if (self == nullptr || handle == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "a_data");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    // A missing record is logged under this fixed name; the other messages of this helper use the
    // caller's name.
    const DDS_DynamicData2PluginSupport *support = supportOf(self, "DDS_DynamicData2TypeSupport_create_data");
    // The old pointer is replaced without being looked at, so the handle must not hold an object
    // when it comes in.
    handle->_impl = support == nullptr
                        ? nullptr
                        : DDS_DynamicData2_newPreparedI(support->prepared, &support->typeProperty.data, method);
    // Both causes meet here, a type support without a record and an object that could not be made,
    // and both give DDS_RETCODE_ERROR instead of DDS_RETCODE_BAD_PARAMETER.
    if (handle->_impl == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_CREATE_FAILURE_s, "dynamic data object");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

// Makes handle and object together, whereas initializeData fills a handle the caller already has.
// A missing type support gives NULL without a log line from here.
DDS_DynamicData *createData(DDS_DynamicDataTypeSupport *self, const char *method) {
    if (self == nullptr || self->pluginSupport == nullptr) {
        return nullptr;
    }
    return DDS_DynamicData2TypePlugin_newSampleI(self->pluginSupport, method);
}

// Deletes the handle's object; with freeHandle the handle too.
DDS_ReturnCode_t deleteData(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *handle, bool freeHandle,
                            const char *method) {
    // A handle without an object is refused like a null one, so finalizing the same handle twice
    // gives DDS_RETCODE_BAD_PARAMETER the second time.
    const char *missing = self == nullptr || self->pluginSupport == nullptr ? "self"
                          : handle == nullptr || handle->_impl == nullptr   ? "a_data"
                                                                            : nullptr;
    if (missing != nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (freeHandle) {
        DDS_DynamicData_delete(handle);
    } else {
        // The handle is left holding no object, never a dangling one.
        DDS_DynamicData_finalize(handle);
    }
    return DDS_RETCODE_OK;
}

}  // namespace

extern "C" {

// Validates the arguments before allocating anything, then builds the record. The result is either
// a complete type support or NULL with nothing left allocated.
DDS_DynamicDataTypeSupport *DDS_DynamicDataTypeSupport_new(const DDS_TypeCode *type,
                                                           const DDS_DynamicDataTypeSupportProperty *props) {
    const char *const method = "DDS_DynamicDataTypeSupport_new";
    if (type == nullptr || props == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, type == nullptr ? "type" : "props");
        return nullptr;
    }
    if (!DDS_DynamicData2_verifyPropertiesI(&props->data, "DDS_DynamicData2TypeSupport_initialize")) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_INITIALIZE_FAILURE_s, "type support");
        return nullptr;
    }
    // The cast lets negative values through and stops 0 and 1: -1 becomes 4294967295, which is not
    // below 2.
    if (static_cast<DDS_UnsignedLong>(props->serialization.max_size_serialized) < 2) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, "property.serialization.max_size_serialized");
        DDS_DynamicDataLog_exception(method, DDS_LOG_INITIALIZE_FAILURE_s, "type support");
        return nullptr;
    }
    auto *self = OVXOsapiHeap_allocateStructure<DDS_DynamicDataTypeSupport>("struct DDS_DynamicDataTypeSupport");
    if (self == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "struct DDS_DynamicDataTypeSupport");
        return nullptr;
    }
    self->reserved = nullptr;
    self->pluginSupport = newSupport(type, props, method);
    // Only the outer structure is freed, since newSupport has already undone its own part when it
    // returns NULL.
    if (self->pluginSupport == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_INITIALIZE_FAILURE_s, "type support");
        OVXOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

// Accepts null. Pointers from DDS_DynamicDataTypeSupport_get_registration_data refer to the record
// freed here and must not be used afterwards.
void DDS_DynamicDataTypeSupport_delete(DDS_DynamicDataTypeSupport *self) {
    if (self == nullptr) {
        return;
    }
    deleteSupport(self->pluginSupport);
    OVXOsapiHeap_freeStructure(self);
}

// The participant keeps its own copy of the table: ours goes at once.
DDS_ReturnCode_t DDS_DynamicDataTypeSupport_register_type(DDS_DynamicDataTypeSupport *self,
                                                          DDS_DomainParticipant *participant, const char *type_name) {
    const char *const method = "DDS_DynamicDataTypeSupport_register_type";
    DDS_ReturnCode_t rc = checkRegistration(self, participant, type_name, method);
    if (rc != DDS_RETCODE_OK) {
        return rc;
    }
    PRESTypePlugin *table = DDS_DynamicData2TypePlugin_newI(self->pluginSupport);
    if (table == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    // The participant gets the table and the record side by side. The record stays owned by the
    // type support.
    rc = DDS_ParticipantHead_registerTypeI(participant, type_name, table, self->pluginSupport);
    // A failure is logged but does not return at once, so that the table is deleted on both
    // outcomes.
    if (rc != DDS_RETCODE_OK) {
        DDS_DynamicDataLog_text(method, " failed to register type %s\n", type_name);
    }
    DDS_DynamicDataTypePlugin_delete(table);
    return rc;
}

DDS_ReturnCode_t DDS_DynamicDataTypeSupport_unregister_type(DDS_DynamicDataTypeSupport *self,
                                                            DDS_DomainParticipant *participant, const char *type_name) {
    const DDS_ReturnCode_t rc =
        checkRegistration(self, participant, type_name, "DDS_DynamicDataTypeSupport_unregister_type");
    return rc != DDS_RETCODE_OK ? rc : DDS_ParticipantHead_unregisterTypeI(participant, type_name);
}

// Gives the name held in the type code, which can differ from the type_name under which the type
// was registered.
const char *DDS_DynamicDataTypeSupport_get_type_name(const DDS_DynamicDataTypeSupport *self) {
    const DDS_DynamicData2PluginSupport *support = supportOf(self, "DDS_DynamicDataTypeSupport_get_type_name");
    return support == nullptr ? nullptr : DDS_TypeCode_name(support->prepared->type, nullptr);
}

// The result is the prepared type's own type code and not necessarily the pointer given at
// creation. It is borrowed: the caller must not delete it.
const DDS_TypeCode *DDS_DynamicDataTypeSupport_get_data_type(const DDS_DynamicDataTypeSupport *self) {
    const DDS_DynamicData2PluginSupport *support = supportOf(self, "DDS_DynamicDataTypeSupport_get_data_type");
    return support == nullptr ? nullptr : support->prepared->type;
}

DDS_DynamicData2PluginSupport *DDS_DynamicDataTypeSupport_get_registration_data(
    const DDS_DynamicDataTypeSupport *self) {
    return supportOf(self, "DDS_DynamicDataTypeSupport_get_registration_data");
}

DDS_DynamicData *DDS_DynamicDataTypeSupport_create_data(DDS_DynamicDataTypeSupport *self) {
    return createData(self, "DDS_DynamicDataTypeSupport_create_data");
}

// Differs from the plain form in testing self through the argument check first; the sample is made
// the same way.
DDS_DynamicData *DDS_DynamicDataTypeSupport_create_data_ex(DDS_DynamicDataTypeSupport *self) {
    const char *const method = "DDS_DynamicDataTypeSupport_create_data_ex";
    if (DDS_Argument_isMissingI(self, DDS_SUBMODULE_MASK_DYNAMICDATA, method, "self")) {
        return nullptr;
    }
    return createData(self, method);
}

DDS_ReturnCode_t DDS_DynamicDataTypeSupport_delete_data(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *a_data) {
    return deleteData(self, a_data, true, "DDS_DynamicDataTypeSupport_delete_data");
}

// Behaves like the plain form, handle included; the name in the log is the one difference. The
// same holds for the initialize and finalize pairs.
DDS_ReturnCode_t DDS_DynamicDataTypeSupport_delete_data_ex(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *a_data) {
    return deleteData(self, a_data, true, "DDS_DynamicDataTypeSupport_delete_data_ex");
}

DDS_ReturnCode_t DDS_DynamicDataTypeSupport_initialize_data(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *a_data) {
    return initializeData(self, a_data, "DDS_DynamicDataTypeSupport_initialize_data");
}

DDS_ReturnCode_t DDS_DynamicDataTypeSupport_initialize_data_ex(DDS_DynamicDataTypeSupport *self,
                                                               DDS_DynamicData *a_data) {
    return initializeData(self, a_data, "DDS_DynamicDataTypeSupport_initialize_data_ex");
}

DDS_ReturnCode_t DDS_DynamicDataTypeSupport_finalize_data(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *a_data) {
    return deleteData(self, a_data, false, "DDS_DynamicDataTypeSupport_finalize_data");
}

DDS_ReturnCode_t DDS_DynamicDataTypeSupport_finalize_data_ex(DDS_DynamicDataTypeSupport *self,
                                                             DDS_DynamicData *a_data) {
    return deleteData(self, a_data, false, "DDS_DynamicDataTypeSupport_finalize_data_ex");
}

// The type support is only tested for null. It is not compared with the type of either sample, so
// which types may be copied is decided by DDS_DynamicData_copy.
DDS_ReturnCode_t DDS_DynamicDataTypeSupport_copy_data(DDS_DynamicDataTypeSupport *self, DDS_DynamicData *dest,
                                                      const DDS_DynamicData *source) {
    const char *const method = "DDS_DynamicDataTypeSupport_copy_data";
    const char *missing = self == nullptr ? "self" : dest == nullptr ? "dest" : source == nullptr ? "source" : nullptr;
    if (missing != nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, missing);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DynamicData_copy(dest, source);
}

void DDS_DynamicDataTypeSupport_print_data(DDS_DynamicDataTypeSupport *self, const DDS_DynamicData *a_data) {
    const char *const method = "DDS_DynamicDataTypeSupport_print_data";
    // The object inside the handle is tested too, so an empty handle is reported as a bad "a_data"
    // before any printing starts.
    if (self == nullptr || a_data == nullptr || a_data->_impl == nullptr) {
        DDS_DynamicDataLog_exception(method, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "a_data");
        return;
    }
    if (DDS_DynamicData_print(a_data, stdout, 0) != DDS_RETCODE_OK) {
        DDS_DynamicDataLog_exception(method, OVX_LOG_ANY_FAILURE_s, "Output failure");
    }
}

}  // extern "C"
