#include "core/pres/service/WriterHistoryRegistry.h"

#include <map>
#include <mutex>
#include <string>

#include "core/osapi/Boundary.h"
#include "core/pres/service/PsService.h"

namespace {

// One table for every service of the process, by service: a leaf lock
// guards it, and no plug-in is called under it.
std::mutex &registryMutex() {
    static auto *m = new std::mutex;  // never destroyed: threads may outlive static teardown
    return *m;
}
std::map<const PRESPsService *, std::map<std::string, void *>> &registry() {
    static auto *r = new std::map<const PRESPsService *, std::map<std::string, void *>>();
    return *r;
}

void setReason(std::uint32_t *failReason, std::uint32_t reason) {
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

}  // namespace

bool PRESPsService_registerWriterHistoryPlugin(PRESPsService *self, std::uint32_t *failReason, const char *name,
                                               void *plugin, REDAWorker *) {
    setReason(failReason, PRES_RETCODE_OK);
    if (self == nullptr || name == nullptr || plugin == nullptr) {
        setReason(failReason, PRES_RETCODE_BAD_PARAMETER);
        return false;
    }
    return OVXOsapi_guardedCall("PRESPsService_registerWriterHistoryPlugin", false, [&] {
        std::lock_guard<std::mutex> lock(registryMutex());
        void *&slot = registry()[self][name];
        if (slot != nullptr && slot != plugin) {
            setReason(failReason, PRES_RETCODE_PRECONDITION_NOT_MET);
            return false;
        }
        slot = plugin;
        return true;
    });
}

void *PRESPsService_getWriterHistoryPlugin(PRESPsService *self, const char *name, REDAWorker *) {
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    return OVXOsapi_guardedCall("PRESPsService_getWriterHistoryPlugin", static_cast<void *>(nullptr), [&] {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto service = registry().find(self);
        if (service == registry().end()) {
            return static_cast<void *>(nullptr);
        }
        auto found = service->second.find(name);
        return found != service->second.end() ? found->second : nullptr;
    });
}

void PRESPsService_removeWriterHistoryPlugins(PRESPsService *self) {
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().erase(self);
}
