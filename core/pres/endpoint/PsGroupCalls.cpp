// Operations an application asks of a group or endpoint at once: a reader
// group's access brackets, and running an entity's listener now for the
// statuses that have changed.
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/reda/LockGuard.h"

bool PRESPsReaderGroup_beginAccess(PRESPsReaderGroup *self, std::uint32_t *failReason, REDAWorker *) {
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    ++self->accessDepth;
    return true;
}

bool PRESPsReaderGroup_endAccess(PRESPsReaderGroup *self, std::uint32_t *failReason, REDAWorker *) {
    if (self == nullptr) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    REDALeafLock lock(self->mutex);
    if (self->accessDepth == 0) {
        PRESPsEndpoint_setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
        return false;
    }
    --self->accessDepth;
    return true;
}
