// Helpers of the transport and discovery tests: string sequences from
// lists, saving into a string, and a configurator with known transports.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "core/netio/Configurator.h"
#include "dds_c/dds_c_qos_discovery.h"
#include "dds_c/dds_c_string.h"

// An owned string sequence holding the given strings (nullptr gives a NULL
// element).
class Strings {
public:
    // Builds the sequence one slot per item, so an empty list gives length 0 and the loop never
    // runs.
    Strings(std::initializer_list<const char *> items) {
        DDS_StringSeq_initialize(&seq);
        // The maximum goes first because a sequence's length cannot exceed it.
        DDS_StringSeq_set_maximum(&seq, static_cast<DDS_Long>(items.size()));
        DDS_StringSeq_set_length(&seq, static_cast<DDS_Long>(items.size()));
        DDS_Long i = 0;
        for (const char *item : items) {
            char **slot = DDS_StringSeq_get_reference(&seq, i++);
            // The slot may already hold a string; freeing it before the overwrite avoids a leak.
            DDS_String_free(*slot);
            *slot = item != nullptr ? DDS_String_dup(item) : nullptr;
        }
    }
    // Finalizing releases the duplicated strings too, which is why copying is disabled: two owners
    // would free them twice.
    ~Strings() { DDS_StringSeq_finalize(&seq); }
    Strings(const Strings &) = delete;
    Strings &operator=(const Strings &) = delete;
    DDS_StringSeq seq;
};

// The temporary source dies on return, so this relies on the sequence copy duplicating each
// string. The target must already be initialized.
inline void assign(DDS_StringSeq *target, std::initializer_list<const char *> items) {
    Strings source(items);
    DDS_StringSeq_copy(target, &source.seq);
}

// A NULL element becomes "(null)", since std::string cannot be built from a null pointer; a real
// string "(null)" would look the same.
inline std::vector<std::string> toVector(const DDS_StringSeq &seq) {
    std::vector<std::string> out;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&seq); ++i) {
        const char *s = DDS_StringSeq_get(&seq, i);
        out.emplace_back(s != nullptr ? s : "(null)");
    }
    return out;
}

// Runs the callback on a context writing to a 64 KiB buffer and returns the text up to the first
// NUL. The zero-filled buffer makes a callback that writes nothing yield "".
template <typename F>
std::string savedText(F &&save, bool *error = nullptr) {
    std::vector<char> buffer(64 * 1024);
    OVXXMLSaveContext context;
    OVXXMLSaveContext_initialize(&context, buffer.data(), buffer.size());
    save(&context);
    // Callers that pass no flag get no sign that saving failed.
    if (error != nullptr) {
        *error = context.error != 0;
    }
    std::string text(buffer.data());
    OVXXMLSaveContext_finalize(&context);
    return text;
}

// A configurator with the builtin UDPv4 (127.0.0.1 and 10.0.0.5) and
// shared-memory transports, plus a UDPv4-like "builtin.udpv4_wan"
// without addresses.
class TestConfigurator {
public:
    TestConfigurator() {
        self = OVXNetioConfigurator_new();
        OVXNetioConfigurator_registerBuiltinTransports(self, 0x03);
        DDS_Octet network[16] = {};
        DDS_Octet second[16] = {};
        // IPv4 addresses occupy the last four of the 16 bytes, so 10, 0, 0, 5 land at indexes 12
        // to 15.
        second[12] = 10;
        second[15] = 5;
        // The builtin transports must be registered before this, because the plugin is looked up
        // by its alias.
        OVXNetioConfigurator_addUnicastAddress(
            self, OVXNetioConfigurator_getTransportPluginFromAlias(self, network, "builtin.udpv4", nullptr), second);
        OVXNetioTransportDescription empty{"builtin.udpv4_wan", {0x01000001, 32}, {}, true, true};
        OVXNetioConfigurator_registerTransport(self, &empty);
    }
    // Owns the configurator, so pointers taken from self must not outlive this object.
    ~TestConfigurator() { OVXNetioConfigurator_delete(self); }
    TestConfigurator(const TestConfigurator &) = delete;
    TestConfigurator &operator=(const TestConfigurator &) = delete;
    OVXNetioConfigurator *self;
};
