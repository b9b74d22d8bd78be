// The endpoint discovery plug-in a participant loads when its discovery
// configuration selects static endpoints (the DPSE bit): participants are
// discovered on the wire, endpoints only from what plug-ins assert by hand.
// This one takes part in nothing: it reads no endpoint description of its
// own, and the application asserts remote writers and readers through an
// endpoint plug-in it registers itself. It lives in this library; the
// participant does not open a library for it.
#include <new>

#include "core/osapi/Heap.h"
#include "dds_c/dds_c_discovery_plugin.h"

namespace {

using Plugin = KLUV_Discovery_EndpointPlugin;

template <typename... Args>
void ignore(Plugin *, Args...) {}

}  // namespace

extern "C" DDS_C_API KLUV_Discovery_EndpointPlugin *DDS_LBEDiscoveryPlugin_create(const DDS_PropertyQosPolicy *) {
    auto *plugin = OVXOsapiHeap_new<Plugin>("KLUV_Discovery_EndpointPlugin");
    if (plugin == nullptr) {
        return nullptr;
    }
    plugin->compare_cookies = [](const void *a, const void *b) -> DDS_Long { return a == b ? 0 : 1; };
    plugin->on_registered = ignore<KLUV_Discovery_PluginHandle>;
    plugin->on_after_remote_participant_enabled = ignore<void *, const DDS_ParticipantBuiltinTopicData *>;
    plugin->on_before_remote_participant_unregistered = ignore<void *, const DDS_BuiltinTopicKey_t *, void *, void *>;
    plugin->on_before_remote_participant_deleted = ignore<void *, const DDS_BuiltinTopicKey_t *, void *>;
    plugin->get_plugin_information = [](Plugin *, void *, void *) -> DDS_Long { return 0; };
    plugin->on_after_local_participant_enabled = ignore<void *, const DDS_ParticipantBuiltinTopicData *>;
    plugin->on_before_local_participant_deleted = ignore<void *, const DDS_BuiltinTopicKey_t *>;
    plugin->on_after_local_writer_enabled = ignore<void *, const DDS_PublicationBuiltinTopicData *>;
    plugin->on_after_local_writer_changed = ignore<void *, const DDS_PublicationBuiltinTopicData *>;
    plugin->on_after_local_writer_deleted = ignore<void *, const DDS_BuiltinTopicKey_t *>;
    plugin->on_after_local_reader_enabled = ignore<void *, const DDS_SubscriptionBuiltinTopicData *>;
    plugin->on_after_local_reader_changed = ignore<void *, const DDS_SubscriptionBuiltinTopicData *>;
    plugin->on_after_local_reader_deleted = ignore<void *, const DDS_BuiltinTopicKey_t *>;
    plugin->delete_plugin = [](Plugin *self) { OVXOsapiHeap_delete(self); };
    return plugin;
}
