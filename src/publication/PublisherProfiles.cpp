// The publisher's QoS profiles: its default library and profile names and
// the operations that take a QoS from a named profile (GroupProfiles.h).
#include "core/log/CommonTemplates.h"
#include "src/infrastructure/entity/GroupProfiles.h"
#include "src/publication/PublisherImpl.h"
#include "src/runtime/Arguments.h"

namespace {

constexpr DDS_UnsignedLong kSubmodule = DDS_SUBMODULE_MASK_PUBLICATION;

// The publisher's participant when self is a valid publisher; NULL with
// "self" logged otherwise.
DDS_DomainParticipant *participantOf(DDS_Publisher *self, const char *method) {
    if (DDS_Argument_isMissingI(self, kSubmodule, method, "self")) {
        return nullptr;
    }
    if (!DDS_Publisher_is_validI(self)) {
        DDSLog_exception(kSubmodule, method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->_entity._participant;
}

}  // namespace

DDS_GROUP_PROFILE_OPERATIONS(DDS_Publisher, DDS_PublisherQos, datawriter, DDS_DataWriter, DDS_DataWriterQos, DDS_Topic,
                             DDS_DataWriterListener, "DW", participantOf, kSubmodule)
