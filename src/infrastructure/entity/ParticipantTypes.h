// A participant's registered types, for the type supports below the domain:
// each call checks the participant as the public operation of the same name
// does (the same message, the same answer) before it reads the head.
#pragma once

#include <utility>

#include "src/infrastructure/entity/ParticipantHead.h"

template <typename R, typename... P, typename... A>
R DDS_ParticipantHead_callCheckedI(DDS_DomainParticipant *p,
                                   R (*DDS_ParticipantOps::*op)(DDS_DomainParticipant *, P...), const char *method,
                                   R refused, A &&...args) {
    if (ddsparticipant::checkSelf(p, method) == nullptr) {
        return refused;
    }
    return (DDS_ParticipantHead_of(p)->ops->*op)(p, std::forward<A>(args)...);
}

inline DDS_ReturnCode_t DDS_ParticipantHead_registerTypeI(DDS_DomainParticipant *p, const char *name,
                                                          const PRESTypePlugin *plugin, void *support) {
    return DDS_ParticipantHead_callCheckedI(p, &DDS_ParticipantOps::registerType, "DDS_DomainParticipant_register_type",
                                            DDS_RETCODE_BAD_PARAMETER, name, plugin, support);
}
inline DDS_ReturnCode_t DDS_ParticipantHead_unregisterTypeI(DDS_DomainParticipant *p, const char *name) {
    return DDS_ParticipantHead_callCheckedI(p, &DDS_ParticipantOps::unregisterType,
                                            "DDS_DomainParticipant_unregister_type", DDS_RETCODE_BAD_PARAMETER, name);
}
inline const DDS_TypeCode *DDS_ParticipantHead_typeCodeI(DDS_DomainParticipant *p, const char *name) {
    return DDS_ParticipantHead_callCheckedI(p, &DDS_ParticipantOps::typeCode, "DDS_DomainParticipant_get_typecode",
                                            static_cast<const DDS_TypeCode *>(nullptr), name);
}
