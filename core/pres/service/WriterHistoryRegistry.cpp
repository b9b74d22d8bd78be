// The service's writer-history plug-ins by name: kept in the service's
// record, so that they go with it, and apart from the service's life cycle
// because only the library's plug-in support reaches them.
#include "core/pres/service/WriterHistoryRegistry.h"

#include "core/osapi/Boundary.h"
#include "core/pres/FailReason.h"
#include "core/pres/service/PsServiceImpl.h"
#include "core/reda/LockOrder.h"

bool PRESPsService_registerWriterHistoryPlugin(PRESPsService *self, std::uint32_t *failReason, const char *name,
                                               void *plugin, REDAWorker *) {
    static const char *const METHOD_NAME = "PRESPsService_registerWriterHistoryPlugin";
    PRESFailReason_set(failReason, PRES_RETCODE_OK);
    if (self == nullptr || name == nullptr || plugin == nullptr) {
        PRESFailReason_set(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    return OVXOsapi_guardedCall(METHOD_NAME, false, [&] {
        REDALeafLock lock(self->mutex);
        auto [slot, added] = self->writerHistoryPlugins.try_emplace(name, plugin);
        if (!added && slot->second != plugin) {
            PRESFailReason_set(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
        return true;
    });
}

void *PRESPsService_getWriterHistoryPlugin(PRESPsService *self, const char *name, REDAWorker *) {
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    REDALeafLock lock(self->mutex);
    const auto found = self->writerHistoryPlugins.find(name);
    return found != self->writerHistoryPlugins.end() ? found->second : nullptr;
}
