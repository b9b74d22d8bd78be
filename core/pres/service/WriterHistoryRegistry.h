// The writer-history plug-ins of a publish/subscribe service: the
// application's histories, installed by name, which writers of the service
// select by name. The service keeps the pointers; the plug-ins stay the
// application's.
#pragma once

#include <cstdint>

struct PRESPsService;
struct REDAWorker;

// Registers plugin under name; false (with *failReason) for NULL arguments
// or a name already taken by another plug-in. Registering the same plug-in
// under its name again succeeds.
bool PRESPsService_registerWriterHistoryPlugin(PRESPsService *self, std::uint32_t *failReason, const char *name,
                                               void *plugin, REDAWorker *worker);
// The plug-in registered under name, or NULL. The service forgets its
// plug-ins when it is deleted.
void *PRESPsService_getWriterHistoryPlugin(PRESPsService *self, const char *name, REDAWorker *worker);
