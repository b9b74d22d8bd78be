// The value operations of the keyed-string, octets and keyed-octets samples,
// written once over the types' traits. The sample files, the pool callbacks,
// the plug-ins and the sequences all use them.
#pragma once

#include <cstring>

#include "core/log/CommonTemplates.h"
#include "core/osapi/Heap.h"
#include "src/builtintypes/BuiltinTypesImpl.h"

// How a copy treats the destination's buffers. SAMPLE: a missing buffer is
// allocated, a buffer too small fails the copy, a source without a needed
// member fails. ELEMENT (sequence elements, which own their buffers): a
// buffer too small is replaced, and a missing source member leaves the
// destination's member missing too.
enum class DDS_BuiltinCopyMode { SAMPLE, ELEMENT };

template <class Tr>
struct DDS_BuiltinSample {
    using Sample = typename Tr::Sample;
    static constexpr bool stringPayload = Tr::payload == DDS_BuiltinPayload::STRING;

    static void clear(Sample &s) { std::memset(static_cast<void *>(&s), 0, sizeof s); }

    static bool initialize(Sample *self) {
        if (self == nullptr) {
            DDS_BuiltinTypesLog_exception(Tr::initializeMethod, DDS_LOG_INITIALIZE_FAILURE_s, "sample");
            return false;
        }
        clear(*self);
        return true;
    }

    // Frees every buffer and leaves the sample as initialize does (length 0,
    // so it never claims octets it no longer has).
    static void finalize(Sample *self) {
        if (self == nullptr) {
            return;
        }
        if constexpr (Tr::keyed) {
            DDS_String_free(Tr::key(*self));
        }
        if constexpr (stringPayload) {
            DDS_String_free(Tr::value(*self));
        } else {
            DDS_BuiltinTypes_freeOctetsI(Tr::octets(*self));
        }
        clear(*self);
    }

    static bool initializeWithSize(Sample *self, DDS_Long keySize, DDS_Long size) {
        const char *const method = Tr::initializeWithSizeMethod;
        if (self == nullptr) {
            DDS_BuiltinTypesLog_exception(Tr::initializeMethod, DDS_LOG_INITIALIZE_FAILURE_s, "sample");
            return false;
        }
        if constexpr (Tr::keyed && stringPayload) {
            if (keySize <= 0 || size <= 0) {
                DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_s, "key_size and size must be greater than 0");
                return false;
            }
        } else {
            if constexpr (Tr::keyed) {
                if (keySize <= 0) {
                    DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_s, "key_size must be greater than 0");
                    return false;
                }
            }
            if (size < 0) {
                DDS_BuiltinTypesLog_exception(method, OVX_LOG_ANY_s, "size must be greater or equal than 0");
                return false;
            }
        }
        return allocateBuffers(*self, keySize, size, method);
    }

    // Fills a sample's buffers at the given sizes (a key of keySize bytes, a
    // string value of size bytes, size octets); a bound of 2147483647 or an
    // octet size of 0 leaves the member NULL. On failure nothing stays
    // allocated and the failed member's message is logged.
    static bool allocateBuffers(Sample &s, DDS_Long keySize, DDS_Long size, const char *method) {
        clear(s);
        if constexpr (Tr::keyed) {
            if (keySize != PRES_TYPEPLUGIN_UNBOUNDED) {
                Tr::key(s) = DDS_BuiltinTypes_allocStringI(keySize);
                if (Tr::key(s) == nullptr) {
                    DDS_BuiltinTypesLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s, "sample key");
                    return false;
                }
            }
        }
        bool ok = true;
        if constexpr (stringPayload) {
            if (size != PRES_TYPEPLUGIN_UNBOUNDED) {
                Tr::value(s) = DDS_BuiltinTypes_allocStringI(size);
                ok = Tr::value(s) != nullptr;
            }
        } else if (size > 0 && size != PRES_TYPEPLUGIN_UNBOUNDED) {
            Tr::octets(s) = DDS_BuiltinTypes_allocOctetsI(size);
            ok = Tr::octets(s) != nullptr;
        }
        if (!ok) {
            DDS_BuiltinTypesLog_exception(method, DDS_LOG_OUT_OF_RESOURCES_s,
                                          Tr::keyed || !stringPayload ? "sample value" : "sample");
            if constexpr (Tr::keyed) {
                DDS_String_free(Tr::key(s));
                Tr::key(s) = nullptr;
            }
            return false;
        }
        return true;
    }

    // A buffer for a member of need bytes in slot: kept when it holds them,
    // otherwise a new one in fresh (the slot is replaced only on commit).
    // False when the copy must fail.
    template <typename B>
    static bool plan(B *current, std::size_t need, DDS_BuiltinCopyMode mode, B *&fresh, bool octets) {
        fresh = nullptr;
        if (need == 0 || (current != nullptr && DDS_BuiltinTypes_capacityI(current) >= need)) {
            return true;
        }
        if (current != nullptr && mode == DDS_BuiltinCopyMode::SAMPLE) {
            return false;
        }
        if (need > 2147483647u) {
            return false;
        }
        if (octets) {
            fresh = reinterpret_cast<B *>(DDS_BuiltinTypes_allocOctetsI(static_cast<std::int32_t>(need)));
        } else {
            fresh = reinterpret_cast<B *>(DDS_BuiltinTypes_allocStringI(static_cast<std::int32_t>(need)));
        }
        return fresh != nullptr;
    }

    static void replace(char *&slot, char *fresh) {
        if (fresh != nullptr) {
            DDS_String_free(slot);
            slot = fresh;
        }
    }
    static void replace(DDS_Octet *&slot, DDS_Octet *fresh) {
        if (fresh != nullptr) {
            DDS_BuiltinTypes_freeOctetsI(slot);
            slot = fresh;
        }
    }

    // Deep copy of src into dst in the given mode; dst is unchanged when it
    // fails.
    static bool copy(Sample &dst, const Sample &src, DDS_BuiltinCopyMode mode) {
        if (&dst == &src) {
            return true;
        }
        const bool element = mode == DDS_BuiltinCopyMode::ELEMENT;
        char *freshKey = nullptr;
        char *freshValue = nullptr;
        DDS_Octet *freshOctets = nullptr;
        bool ok = true;
        if constexpr (Tr::keyed) {
            if (Tr::key(src) == nullptr) {
                ok = element;
            } else {
                ok = plan(Tr::key(dst), std::strlen(Tr::key(src)) + 1, mode, freshKey, false);
            }
        }
        if constexpr (stringPayload) {
            if (ok && Tr::value(src) == nullptr) {
                ok = element;
            } else if (ok) {
                ok = plan(Tr::value(dst), std::strlen(Tr::value(src)) + 1, mode, freshValue, false);
            }
        } else {
            const DDS_Long length = Tr::length(src);
            if (length < 0 || (length > 0 && Tr::octets(src) == nullptr)) {
                ok = false;
            } else if (ok) {
                ok = plan(Tr::octets(dst), static_cast<std::size_t>(length), mode, freshOctets, true);
            }
        }
        if (!ok) {
            DDS_String_free(freshKey);
            DDS_String_free(freshValue);
            DDS_BuiltinTypes_freeOctetsI(freshOctets);
            return false;
        }
        if constexpr (Tr::keyed) {
            replace(Tr::key(dst), freshKey);
            copyString(Tr::key(dst), Tr::key(src));
        }
        if constexpr (stringPayload) {
            replace(Tr::value(dst), freshValue);
            copyString(Tr::value(dst), Tr::value(src));
        } else {
            replace(Tr::octets(dst), freshOctets);
            Tr::length(dst) = Tr::length(src);
            if (Tr::length(src) > 0) {
                std::memmove(Tr::octets(dst), Tr::octets(src), static_cast<std::size_t>(Tr::length(src)));
            }
        }
        return true;
    }

    // Copies a planned string member; a missing source (elements only)
    // leaves the destination missing too.
    static void copyString(char *&dst, const char *src) {
        if (src == nullptr) {
            DDS_String_free(dst);
            dst = nullptr;
            return;
        }
        std::memmove(dst, src, std::strlen(src) + 1);
    }

    static Sample *create() {
        auto *s = OVXOsapiHeap_allocateStructure<Sample>(Tr::sampleName);
        if (s == nullptr) {
            DDS_BuiltinTypesLog_exception(Tr::createMethod, DDS_LOG_OUT_OF_RESOURCES_s, "sample");
            return nullptr;
        }
        clear(*s);
        return s;
    }

    static Sample *createWithSize(DDS_Long keySize, DDS_Long size) {
        auto *s = OVXOsapiHeap_allocateStructure<Sample>(Tr::sampleName);
        if (s == nullptr) {
            DDS_BuiltinTypesLog_exception(Tr::createWithSizeMethod, DDS_LOG_OUT_OF_RESOURCES_s, "sample");
            return nullptr;
        }
        clear(*s);
        if (!initializeWithSize(s, keySize, size)) {
            DDS_BuiltinTypesLog_exception(Tr::createWithSizeMethod, DDS_LOG_INITIALIZE_FAILURE_s, "sample");
            OVXOsapiHeap_freeStructure(s);
            return nullptr;
        }
        return s;
    }

    static void destroy(Sample *self) {
        if (self != nullptr) {
            finalize(self);
            OVXOsapiHeap_freeStructure(self);
        }
    }
};
