// Proxy type supports: how a configuration registers a type without knowing
// how the type is implemented (the application's register-type function, a
// dynamic-data type support made from an XML type, or nothing at all).
#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "dds_c/dds_c_factory_plugin.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_DOMAIN;

// Here userData is the application's function itself, stored as a void pointer by
// DDS_FactoryPluginSupportC_createUserProxyTypeSupport and cast back for the call. Its return code
// reaches the caller unchanged; a failure is only logged on the way.
DDS_ReturnCode_t userRegisterType(DDS_DomainParticipant *participant, const char *name, void *userData) {
    const DDS_ReturnCode_t rc = reinterpret_cast<DDS_RegisterTypeFunction>(userData)(participant, name);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "DDS_UserProxyTypeSupport_registerType", OVX_LOG_ANY_FAILURE_s, "Register type");
    }
    return rc;
}

// The application's function is not ours to release.
void userDeleteUserData(void *) {}

// Here userData is the dynamic-data type support the proxy owns, so the proxy must outlive this
// call.
DDS_ReturnCode_t dynamicRegisterType(DDS_DomainParticipant *participant, const char *name, void *userData) {
    const DDS_ReturnCode_t rc = DDS_DynamicDataTypeSupport_register_type(
        static_cast<DDS_DynamicDataTypeSupport *>(userData), participant, name);
    if (rc != DDS_RETCODE_OK) {
        DDSLog_exception(kSubmodule, "DDS_DynamicDataProxyTypeSupport_registerType", OVX_LOG_ANY_FAILURE_s,
                         "Register the type");
    }
    return rc;
}

void dynamicDeleteUserData(void *userData) {
    if (userData != nullptr) {
        DDS_DynamicDataTypeSupport_delete(static_cast<DDS_DynamicDataTypeSupport *>(userData));
    }
}

}  // namespace

extern "C" DDS_C_API DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_new(void) {
    auto *self = OVXOsapiHeap_new<DDS_ProxyTypeSupport>("struct DDS_ProxyTypeSupport");
    if (self == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_ProxyTypeSupport_new", OVX_LOG_CREATION_FAILURE_s, "ProxyTypeSupport");
    }
    return self;
}

// Accepts NULL. The user data goes first, through the proxy's own callback, because only that
// callback knows what the pointer holds: a function to leave alone or a type support to delete.
extern "C" DDS_C_API void DDS_ProxyTypeSupport_delete(DDS_ProxyTypeSupport *self) {
    if (self == nullptr) {
        return;
    }
    // Both are tested because a proxy may carry no data to release, as when creating its type
    // support failed.
    if (self->delete_user_data != nullptr && self->user_data != nullptr) {
        self->delete_user_data(self->user_data);
    }
    *self = DDS_ProxyTypeSupport{};
    OVXOsapiHeap_delete(self);
}

// The caller owns the returned proxy and frees it with DDS_ProxyTypeSupport_delete, which leaves
// the application's function untouched.
extern "C" DDS_C_API DDS_ProxyTypeSupport *DDS_FactoryPluginSupportC_createUserProxyTypeSupport(
    DDS_RegisterTypeFunction register_type_fcn) {
    if (register_type_fcn == nullptr) {
        DDSLog_exception(kSubmodule, "DDS_FactoryPluginSupportC_createUserProxyTypeSupport", DDS_LOG_BAD_PARAMETER_s,
                         "register_type_fcn");
        return nullptr;
    }
    DDS_ProxyTypeSupport *self = DDS_ProxyTypeSupport_new();
    if (self != nullptr) {
        *self = {userRegisterType, userDeleteUserData, reinterpret_cast<void *>(register_type_fcn)};
    }
    return self;
}

// On success the proxy owns the new type support, and DDS_ProxyTypeSupport_delete releases both.
// NULL props select the default properties.
extern "C" DDS_C_API DDS_ProxyTypeSupport *DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport(
    const DDS_TypeCode *type_code, const DDS_DynamicDataTypeSupportProperty *props) {
    static const char *const METHOD_NAME = "DDS_FactoryPluginSupportC_createDynamicDataProxyTypeSupport";
    DDS_ProxyTypeSupport *self = DDS_ProxyTypeSupport_new();
    if (self == nullptr) {
        return nullptr;
    }
    DDS_DynamicDataTypeSupport *support =
        DDS_DynamicDataTypeSupport_new(type_code, props != nullptr ? props : &DDS_DYNAMIC_DATA_TYPE_PROPERTY_DEFAULT);
    // The proxy was allocated first and does not yet refer to a type support, so deleting the
    // proxy alone undoes everything done so far.
    if (support == nullptr) {
        DDSLog_exception(kSubmodule, METHOD_NAME, OVX_LOG_CREATION_FAILURE_s, "DynamicDataProxyTypeSupport object");
        DDS_ProxyTypeSupport_delete(self);
        return nullptr;
    }
    *self = {dynamicRegisterType, dynamicDeleteUserData, support};
    return self;
}

// Reports success without registering anything, so DDS_RETCODE_OK from this proxy does not mean
// that the participant knows the type name.
extern "C" DDS_C_API DDS_ReturnCode_t DDS_ProxyTypeSupport_noop_register_type(DDS_DomainParticipant *, const char *,
                                                                              void *) {
    return DDS_RETCODE_OK;
}

// The function argument is ignored, so NULL is accepted here, unlike in
// DDS_FactoryPluginSupportC_createUserProxyTypeSupport. Only register_type is filled in, as there
// is no user data to pass or release. The result is NULL, already logged by
// DDS_ProxyTypeSupport_new, when allocation fails.
extern "C" DDS_C_API DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_create_noop_proxy_typesupport(
    DDS_RegisterTypeFunction) {
    DDS_ProxyTypeSupport *self = DDS_ProxyTypeSupport_new();
    if (self != nullptr) {
        self->register_type = DDS_ProxyTypeSupport_noop_register_type;
    }
    return self;
}
