// The factory's global type-code list: one shared prepared copy of a type
// code per type, owner and optimization level, counted by reference.
#include <cstring>
#include <new>
#include <set>

#include "core/osapi/Assert.h"
#include "core/cdr/Md5.h"
#include "core/osapi/Heap.h"
#include "src/typecode/TypeCodeFactoryImpl.h"
#include "core/cdr/TypeObject.h"

namespace {

// The diagnostic level of the list's trace lines.
constexpr int kTraceLevel = 0x80;

// Orders the records by what they hold, not by address, so a freshly filled record finds the
// listed one with an equal key. The fields that the comparison reads must not change while a
// record is in the set.
struct EntryLess {
    bool operator()(const DDS_TypeCodeFactoryTypeCodeData *a, const DDS_TypeCodeFactoryTypeCodeData *b) const {
        return DDS_TypeCodeFactoryTypeCodeData_compare(a, b) < 0;
    }
};

// Reads the name through the entry's type code, so it must run before that type code is destroyed.
// An entry without a type code, or with an unnamed one, is shown as "anonymous". The digest is
// printed from byte 15 down to byte 0.
void trace(const DDS_TypeCodeFactoryTypeCodeData *e, DDS_Long count, const char *action) {
    const DDS_Octet *h = e->key_digest;
    const char *name = e->type_code != nullptr ? OVXCdrTypeCode_get_name(e->type_code) : nullptr;
    DDSLog_message(kTraceLevel, DDS_SUBMODULE_MASK_TYPECODE, "DDS_TypeCodeFactory_global_list",
                   DDS_LOG_GLOBALS_TYPECODE_LIST_ddxxxxxxxxxxxxxxxxsdps, static_cast<int>(e->owner_tag),
                   static_cast<int>(e->optimization_level), h[15], h[14], h[13], h[12], h[11], h[10], h[9], h[8], h[7],
                   h[6], h[5], h[4], h[3], h[2], h[1], h[0], name != nullptr ? name : "anonymous",
                   static_cast<int>(count), static_cast<const void *>(e->type_code), action);
}

// The key of a type: the MD5 of its serialized type object, which carries
// names, ids, flags, bounds and member annotations. Types without a type
// object (anonymous or recursive ones) fall back on their type-code digest.
bool keyDigest(const DDS_TypeCode *tc, DDS_Octet digest[16]) {
    try {
        DDS_TypeObject object;
        if (OVXCdrTypeObject_build(tc, object)) {
            const OVXCdrTypeObjectBlob bytes = OVXCdrTypeObject_serializeSeq(object);
            return OVXCdrStream_computeMd5(bytes.data(), bytes.size(), digest);
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory fails the key instead of falling through to the type-code digest.
        // Otherwise one type could be listed under two different keys, depending on the memory
        // free at the time.
        return false;
    }
    return OVXCdrTypeCode_computeDigest(tc, digest);
}

DDS_TypeCodeFactoryTypeCodeData *newRecord() {
    auto *record = OVXOsapiHeap_allocateStructure<DDS_TypeCodeFactoryTypeCodeData>("DDS_TypeCodeFactoryTypeCodeData");
    if (record != nullptr) {
        // The zeroed fields matter: a record dropped before its type code is made has a null
        // type_code, so finalizing it runs no callback.
        std::memset(static_cast<void *>(record), 0, sizeof *record);
    }
    return record;
}

}  // namespace

// The set holds bare pointers and frees nothing itself; whoever takes a record out must finalize
// and free it.
struct DDS_TypeCodeFactoryGlobalList {
    std::set<DDS_TypeCodeFactoryTypeCodeData *, EntryLess> entries;
};

DDS_TypeCodeFactoryGlobalList *DDS_TypeCodeFactoryGlobalList_new() {
    return OVXOsapiHeap_new<DDS_TypeCodeFactoryGlobalList>("DDS_TypeCodeFactoryGlobalList");
}

void DDS_TypeCodeFactoryGlobalList_delete(DDS_TypeCodeFactoryGlobalList *list) {
    if (list == nullptr) {
        return;
    }
    // The set keeps dangling pointers from here until clear(), which is harmless only because
    // neither the iteration nor clear() compares entries. No lookup may be added in between.
    for (DDS_TypeCodeFactoryTypeCodeData *entry : list->entries) {
        DDS_TypeCodeFactoryTypeCodeData_finalize(entry);
        OVXOsapiHeap_freeStructure(entry);
    }
    list->entries.clear();
    OVXOsapiHeap_delete(list);
}

extern "C" {

// Compares owner, low bit of the key flag, key length, digest and, last, level. The same type for
// one owner at levels 0 and 2 therefore makes two entries, each with its own copy and count.
DDS_C_API int DDS_TypeCodeFactoryTypeCodeData_compare(const DDS_TypeCodeFactoryTypeCodeData *left,
                                                      const DDS_TypeCodeFactoryTypeCodeData *right) {
    if (left->owner_tag != right->owner_tag) {
        return left->owner_tag < right->owner_tag ? -1 : 1;
    }
    if ((left->key_flag & 1) != (right->key_flag & 1)) {
        return (left->key_flag & 1) - (right->key_flag & 1);
    }
    if (left->key_length != right->key_length) {
        return left->key_length - right->key_length;
    }
    // The lengths are equal by now, so one serves both sides. At most 32 bytes are compared, and
    // two keys of length 0 are told apart by level alone.
    const std::size_t length = left->key_length > 32 ? 32 : left->key_length;
    if (length != 0) {
        const int c = std::memcmp(left->key_digest, right->key_digest, length);
        if (c != 0) {
            return c;
        }
    }
    return left->optimization_level < right->optimization_level
               ? -1
               : (left->optimization_level > right->optimization_level ? 1 : 0);
}

// Destroys the type code but not the record, which the caller still has to free. Clearing the
// fields makes a second call run no callback.
DDS_C_API void DDS_TypeCodeFactoryTypeCodeData_finalize(DDS_TypeCodeFactoryTypeCodeData *self) {
    if (self == nullptr) {
        return;
    }
    trace(self, self->reference_count, "finalizing");
    if (self->type_code != nullptr && self->destroy_callback != nullptr) {
        self->destroy_callback(self->type_code);
    }
    self->type_code = nullptr;
    self->destroy_callback = nullptr;
    self->reference_count = 0;
}

// The default create callback of the list: accepts levels 0 to 2 and clones through the factory
// instance. A failure shows only as a null result, as the exception code stays local.
DDS_C_API DDS_TypeCode *DDS_TypeCodeFactory_create_tc(const DDS_TypeCode *tc, DDS_Long level) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (level < 0 || level > 2) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_create_tc", OVX_LOG_ANY_FAILURE_s, "invalid optimization level");
        return nullptr;
    }
    DDS_TypeCodeExceptionCode ex = DDS_TC_EXCEPTION_NONE;
    return DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory, tc, static_cast<DDS_UnsignedLong>(level), &ex);
}

DDS_C_API void DDS_TypeCodeFactory_destroy_tc(DDS_TypeCode *tc) {
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (factory == nullptr || tc == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_destroy_tc", DDS_LOG_BAD_PARAMETER_s,
                                  factory == nullptr ? "self" : "tc");
        return;
    }
    DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
}

// Fills a candidate record and tries to insert it, so one set operation both searches and adds.
// Each successful call takes one reference, to be given back by one removal: two calls with an
// equal key return the same entry, the second with count 2 and *already_listed true.
DDS_C_API DDS_TypeCodeFactoryTypeCodeData *DDS_TypeCodeFactory_assert_tc_in_global_list(
    DDS_TypeCodeFactory *self, DDS_Boolean *already_listed, DDS_Octet owner_tag, DDS_Long level,
    const DDS_TypeCodeFactoryTypeCodeKey *key, const DDS_TypeCode *tc, DDS_TypeCodeFactory_CreateTcFnc create_callback,
    DDS_TypeCodeFactory_DestroyTcFnc destroy_callback) {
    const char *const method = "DDS_TypeCodeFactory_assert_tc_in_global_list";
    if (already_listed != nullptr) {
        *already_listed = DDS_BOOLEAN_FALSE;
    }
    // Each callback is defaulted on its own, so a caller with its own create callback that passes
    // no destroy callback gets the factory's deletion.
    if (create_callback == nullptr) {
        create_callback = DDS_TypeCodeFactory_create_tc;
    }
    if (destroy_callback == nullptr) {
        destroy_callback = DDS_TypeCodeFactory_destroy_tc;
    }
    // The stateless factory has no list.
    if (self == nullptr || self->tcList == nullptr || tc == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, tc == nullptr ? "tc" : "self");
        return nullptr;
    }
    // Held until the type code is made, so no other thread holding this lock meets an entry still
    // without one. The create callback thus runs under the lock.
    if (!DDS_TypeCodeFactory_lock(self)) {
        return nullptr;
    }
    DDS_TypeCodeFactoryTypeCodeData *result = newRecord();
    if (result == nullptr) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_GET_FAILURE_s, "tcData");
    } else {
        bool keyed = true;
        // A key given by the caller is used as it stands and is not checked against tc.
        if (key != nullptr) {
            std::memcpy(result->key_digest, key->digest, sizeof result->key_digest);
            result->key_length = key->length;
            result->key_flag = key->flag;
        } else if (keyDigest(tc, result->key_digest)) {
            result->key_length = 16;
            result->key_flag = 1;
        } else {
            DDS_TypeCodeLog_exception(method, OVX_LOG_GET_FAILURE_s, "typeObject");
            keyed = false;
        }
        // Owner and level belong to the sort key and must be set before the insertion.
        result->owner_tag = owner_tag;
        result->optimization_level = level;
        result->destroy_callback = destroy_callback;
        DDS_TypeCodeFactoryTypeCodeData *entry = nullptr;
        bool inserted = false;
        if (keyed) {
            try {
                auto placed = self->tcList->entries.insert(result);
                entry = *placed.first;
                inserted = placed.second;
            } catch (const std::bad_alloc &) {
                DDS_TypeCodeLog_exception(method, OVX_LOG_ASSERT_FAILURE_s, "tcData");
            }
        }
        // Covers both a missing key and a failed insertion. The candidate is in no set and owns no
        // type code, so freeing it is enough.
        if (entry == nullptr) {
            OVXOsapiHeap_freeStructure(result);
            result = nullptr;
        } else if (!inserted) {
            if (already_listed != nullptr) {
                *already_listed = DDS_BOOLEAN_TRUE;
            }
            // The listed entry keeps its own type code and destroy callback; the tc and callbacks
            // of this call go unused.
            entry->reference_count += 1;
            trace(entry, entry->reference_count, "assert existing");
            OVXOsapiHeap_freeStructure(result);
            result = entry;
        } else {
            result->reference_count = 1;
            // Only a new entry pays for the creation. type_code is not part of the sort key, so it
            // may be set while the record is in the set.
            result->type_code = create_callback(tc, level);
            if (result->type_code == nullptr) {
                DDS_TypeCodeLog_exception(method, OVX_LOG_CREATION_FAILURE_s, "typecode");
                // Must precede the free, because erasing by key reads the record.
                self->tcList->entries.erase(result);
                DDS_TypeCodeFactoryTypeCodeData_finalize(result);
                OVXOsapiHeap_freeStructure(result);
                result = nullptr;
            } else {
                trace(result, result->reference_count, "assert new");
            }
        }
    }
    DDS_TypeCodeFactory_unlock(self);
    return result;
}

// Gives back one reference, and the last one destroys the entry.
DDS_C_API void DDS_TypeCodeFactory_remove_tc_from_global_list(DDS_TypeCodeFactory *self,
                                                              DDS_TypeCodeFactoryTypeCodeData *entry) {
    if (self == nullptr || self->tcList == nullptr || entry == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_remove_tc_from_global_list", DDS_LOG_BAD_PARAMETER_s,
                                  entry == nullptr ? "entry" : "self");
        return;
    }
    if (!DDS_TypeCodeFactory_lock(self)) {
        return;
    }
    // Looks up by key, so the fields of entry must still be readable. An entry that is not listed
    // is ignored.
    auto found = self->tcList->entries.find(entry);
    if (found != self->tcList->entries.end()) {
        DDS_TypeCodeFactoryTypeCodeData *listed = *found;
        trace(listed, listed->reference_count, "removing");
        OVX_ASSERT(listed->reference_count > 0);
        listed->reference_count -= 1;
        if (listed->reference_count <= 0) {
            self->tcList->entries.erase(found);
            if (listed->type_code != nullptr) {
                // The programs are looked up with the type code, so they go before it is
                // destroyed.
                DDS_TypeCodeFactory_finalize_programs_group(self, listed->type_code, nullptr);
            }
            DDS_TypeCodeFactoryTypeCodeData_finalize(listed);
            OVXOsapiHeap_freeStructure(listed);
        }
    }
    DDS_TypeCodeFactory_unlock(self);
}

}  // extern "C"
