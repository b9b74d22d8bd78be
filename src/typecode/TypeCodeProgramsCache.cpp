// The factory's interpreter-programs cache: one reference-counted set of
// programs per (top-level type code, type code, compliance mask, generation
// property). Programs bound from another type's programs share its
// top-level type code, so a group of entries sits together in the order.
//
// Locks: the factory mutex guards the list and every entry's count.
//
// An entry leaves the list when its group is removed, whatever its count,
// but it is freed only when no reference is left: programs handed out stay
// usable until their own remove. A remove finds its entry by identity, so a
// change of the compliance mask in between does not lose it.
#include <cstring>
#include <new>
#include <set>

#include "core/osapi/Assert.h"
#include "core/cdr/Interpreter.h"
#include "core/cdr/XTypesCompliance.h"
#include "core/osapi/Heap.h"
#include "src/typecode/TypeCodeFactoryImpl.h"

// Shares one set of interpreter programs between users of the same key. An assert fills a fresh
// record with the key and looks it up in the ordered set; it then either counts the entry found,
// after adding missing kinds, or lists the record and builds programs in it. A remove maps the
// programs pointer back to its entry, drops one reference, and at zero frees that entry alone or
// sweeps its group. The `_w_lock` calls take the factory mutex unless the caller says it is held,
// while the parameterized assert and the group sweep expect it to be held already.
struct DDS_TypeCodeFactoryTypeCodeProgramsData {
    // First: a pointer to the entry is a pointer to its programs.
    OVXXCdrInterpreterPrograms programs;
    // One for each successful assert not yet matched by a remove. Expanding the kinds leaves it
    // alone.
    DDS_Long reference_count;
    // Taken from the global setting when the entry is made and not updated later, so one type code
    // can have entries under different masks.
    DDS_UnsignedLong compliance_mask;
    bool listed;  // in the ordered list (false once its group is removed)
};

namespace {

using Entry = DDS_TypeCodeFactoryTypeCodeProgramsData;

constexpr int kTraceLevel = 0x80;

// Orders entries by key and not by address, so a scratch record can find a listed entry with equal
// key fields. Those fields must not change while an entry is listed and a search may compare it.
struct EntryLess {
    bool operator()(const Entry *a, const Entry *b) const {
        return DDS_TypeCodeFactoryTypeCodeProgramsData_compare(a, b) < 0;
    }
};

// Gives a non-null string in every case, since the result goes to a %s conversion.
const char *nameOf(const DDS_TypeCode *tc) {
    const char *name = tc != nullptr ? OVXCdrTypeCode_get_name(tc) : nullptr;
    return name != nullptr ? name : "anonymous";
}

// The arguments must keep the order and types of the message template below: two pointers, two
// names, count, kinds, entry, action.
void trace(const Entry *e, DDS_Long count, const char *action) {
    DDSLog_message(kTraceLevel, DDS_SUBMODULE_MASK_TYPECODE, "DDS_TypeCodeFactory_programs_list",
                   DDS_LOG_GLOBALS_TYPECODE_PROGRAMS_LIST_ppssdxps,
                   static_cast<const void *>(e->programs.topLevelTypeCode),
                   static_cast<const void *>(e->programs.typeCode), nameOf(e->programs.topLevelTypeCode),
                   nameOf(e->programs.typeCode), static_cast<int>(count), static_cast<unsigned>(e->programs.kinds),
                   static_cast<const void *>(e), action);
}

const char *const kAssert = "DDS_TypeCodeFactory_assert_programs_w_parameters";

}  // namespace

// `live` contains `ordered`; an entry whose group was removed while references remain is in `live`
// only. `live` sorts by plain address, so a pointer can be looked up without reading what it
// points to.
struct DDS_TypeCodeFactoryProgramsList {
    std::set<Entry *, EntryLess> ordered;  // listed entries
    std::set<Entry *> live;                // every entry not yet freed
};

extern "C" {
const OVXLogMessageTemplate DDS_LOG_GLOBALS_TYPECODE_PROGRAMS_LIST_ppssdxps = {
    0x0f1004, "TCProg [tTc:%p, tc:%p] (%s %s) (rc: %d, m:%x prog: %p): %s\n"};
}

namespace {

// The entry must already be out of `ordered`, because finalizing resets the property, which is
// part of the sort key. Erasing from `live` afterwards still works, as that set compares
// addresses.
void release(DDS_TypeCodeFactoryProgramsList *list, Entry *e) {
    DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(e);
    list->live.erase(e);
    OVXOsapiHeap_freeStructure(e);
}

// The live entry whose programs these are; NULL for foreign pointers.
Entry *entryOf(DDS_TypeCodeFactoryProgramsList *list, const OVXXCdrInterpreterPrograms *programs) {
    // The cast relies on `programs` being the first field. Only the pointer value is compared, so
    // a foreign pointer is not dereferenced.
    auto *e = reinterpret_cast<Entry *>(const_cast<OVXXCdrInterpreterPrograms *>(programs));
    return list->live.count(e) != 0 ? e : nullptr;
}

bool usable(const DDS_TypeCodeFactory *self) { return self != nullptr && self->tcProgramsList != nullptr; }

}  // namespace

DDS_TypeCodeFactoryProgramsList *DDS_TypeCodeFactoryProgramsList_new() {
    return OVXOsapiHeap_new<DDS_TypeCodeFactoryProgramsList>("DDS_TypeCodeFactoryProgramsList");
}

// Frees entries whatever their count, so programs handed out earlier must no longer be in use.
void DDS_TypeCodeFactoryProgramsList_delete(DDS_TypeCodeFactoryProgramsList *list) {
    if (list == nullptr) {
        return;
    }
    // Walking `live` also reaches entries that are no longer listed. The clears that follow
    // destroy the sets' nodes without comparing elements, so they do not read the freed entries.
    for (Entry *e : list->live) {
        DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(e);
        OVXOsapiHeap_freeStructure(e);
    }
    list->live.clear();
    list->ordered.clear();
    OVXOsapiHeap_delete(list);
}

extern "C" {

// Compares the key fields, most significant first. Type codes count by address and not by content,
// so two equal definitions at different addresses get separate entries. The top-level type code
// has to stay in front: that makes a group one contiguous run, which the group sweep depends on.
DDS_C_API int DDS_TypeCodeFactoryTypeCodeProgramsData_compare(const DDS_TypeCodeFactoryTypeCodeProgramsData *left,
                                                              const DDS_TypeCodeFactoryTypeCodeProgramsData *right) {
    const auto address = [](const void *a, const void *b) {
        // Converted to integers because C++ does not specify the result of `<` on pointers to
        // unrelated objects.
        const auto x = reinterpret_cast<std::uintptr_t>(a);
        const auto y = reinterpret_cast<std::uintptr_t>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    int c = address(left->programs.topLevelTypeCode, right->programs.topLevelTypeCode);
    if (c == 0) {
        c = address(left->programs.typeCode, right->programs.typeCode);
    }
    if (c == 0 && left->compliance_mask != right->compliance_mask) {
        c = left->compliance_mask < right->compliance_mask ? -1 : 1;
    }
    if (c == 0) {
        c = OVXXCdrInterpreterProgramsGenProperty_compare(&left->programs.property, &right->programs.property);
    }
    return c;
}

// Clears the record but neither frees it nor takes it out of a set; both are left to the caller.
DDS_C_API void DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(DDS_TypeCodeFactoryTypeCodeProgramsData *self) {
    if (self == nullptr) {
        return;
    }
    trace(self, self->reference_count, "finalizing");
    OVXXCdrInterpreterPrograms_finalize(&self->programs);
    self->reference_count = 0;
    OVXXCdrInterpreterProgramsGenProperty_setDefault(&self->programs.property);
}

// Returns programs with one reference added for the caller, or NULL with no reference taken. The
// caller holds the factory mutex. When `from` is given, its property is used and `property` is
// ignored.
DDS_C_API OVXXCdrInterpreterPrograms *DDS_TypeCodeFactory_assert_programs_w_parameters(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const OVXXCdrInterpreterProgramsGenProperty *property,
    DDS_UnsignedLong kinds, const OVXXCdrInterpreterPrograms *from) {
    if (!usable(self) || tc == nullptr) {
        DDS_TypeCodeLog_exception(kAssert, DDS_LOG_BAD_PARAMETER_s, tc == nullptr ? "tc" : "self");
        return nullptr;
    }
    DDS_TypeCodeFactoryProgramsList *list = self->tcProgramsList;
    // `from` must belong to this cache, listed or not, since its top-level type code and property
    // go into the new key.
    if (from != nullptr && entryOf(list, from) == nullptr) {
        DDS_TypeCodeLog_exception(kAssert, DDS_LOG_BAD_PARAMETER_s, "programs to bind from");
        return nullptr;
    }
    auto *fresh = OVXOsapiHeap_allocateStructure<Entry>("DDS_TypeCodeFactoryTypeCodeProgramsData");
    if (fresh == nullptr) {
        DDS_TypeCodeLog_exception(kAssert, OVX_LOG_GET_FAILURE_s, "tcProgramsData");
        return nullptr;
    }
    // Zeroing leaves the record unlisted and with a count of zero until it has been inserted.
    std::memset(static_cast<void *>(fresh), 0, sizeof *fresh);
    fresh->compliance_mask = OVXXCdrInterpreter_getGlobalXtypeComplianceMask();
    // Bound programs inherit the top level of their source, not the source's own type code. If B
    // is bound from A the key starts with (A, B), and C bound from B gives (A, C), so both join
    // A's group.
    fresh->programs.topLevelTypeCode = from != nullptr ? from->topLevelTypeCode : tc;
    fresh->programs.typeCode = tc;
    if (from != nullptr) {
        fresh->programs.property = from->property;
    } else if (property != nullptr) {
        fresh->programs.property = *property;
    } else {
        OVXXCdrInterpreterProgramsGenProperty_setDefault(&fresh->programs.property);
    }
    try {
        auto found = list->ordered.find(fresh);
        if (found != list->ordered.end()) {
            Entry *existing = *found;
            // Freeing the memory is enough, as no programs were built in the scratch record.
            OVXOsapiHeap_freeStructure(fresh);
            // Missing kinds are added before the entry is counted, so a failure leaves the count
            // as the other holders know it.
            if (!OVXXCdrInterpreterPrograms_assertPrograms(&existing->programs, kinds)) {
                DDS_TypeCodeLog_exception(kAssert, OVX_LOG_ASSERT_FAILURE_s, "programs");
                return nullptr;
            }
            existing->reference_count += 1;
            trace(existing, existing->reference_count, "assert existing");
            return &existing->programs;
        }
        list->live.insert(fresh);
        // If the second insert fails, the first is undone before the outer handler frees the
        // record. Otherwise `live` would keep a dangling pointer that a later lookup could match.
        try {
            list->ordered.insert(fresh);
        } catch (const std::bad_alloc &) {
            list->live.erase(fresh);
            throw;
        }
    } catch (const std::bad_alloc &) {
        DDS_TypeCodeLog_exception(kAssert, OVX_LOG_ASSERT_FAILURE_s, "tcData");
        OVXOsapiHeap_freeStructure(fresh);
        return nullptr;
    }
    fresh->listed = true;
    fresh->reference_count = 1;
    trace(fresh, 1, "assert new");
    // The key fields are kept while the programs are built: initialize
    // clears the record on failure.
    const OVXXCdrInterpreterProgramsGenProperty key = fresh->programs.property;
    const DDS_TypeCode *topLevel = fresh->programs.topLevelTypeCode;
    // The saved copy of the property is passed, because the record holding the original is being
    // written by this call.
    bool built = from != nullptr ? OVXXCdrInterpreterPrograms_initializeFromPrograms(&fresh->programs, tc, from, kinds)
                                 : OVXXCdrInterpreterPrograms_initialize(&fresh->programs, tc, &key, kinds);
    if (built && from == nullptr && !DDS_TypeCodeSupport_hasFiniteSampleI(&fresh->programs, kAssert)) {
        OVXXCdrInterpreterPrograms_finalize(&fresh->programs);
        built = false;
    }
    if (!built) {
        DDS_TypeCodeLog_exception(kAssert, DDS_LOG_INITIALIZE_FAILURE_s, "resultPrograms");
        // The entry is still in `ordered`, and erase finds it by comparing keys. With cleared
        // fields the search could miss it, and the set would keep a pointer to freed memory.
        fresh->programs.topLevelTypeCode = topLevel;
        fresh->programs.typeCode = tc;
        fresh->programs.property = key;
        list->ordered.erase(fresh);
        release(list, fresh);
        return nullptr;
    }
    // Written again so that a bound entry stays in its source's group whatever the build stored
    // here.
    fresh->programs.topLevelTypeCode = topLevel;
    return &fresh->programs;
}

// With `lock_held` set, the mutex is neither taken nor released here. Failures of the assert are
// logged after the unlock.
DDS_C_API OVXXCdrInterpreterPrograms *DDS_TypeCodeFactory_assert_programs_in_global_list_w_lock(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const OVXXCdrInterpreterProgramsGenProperty *property,
    DDS_UnsignedLong kinds, DDS_Boolean lock_held) {
    if (!lock_held && !DDS_TypeCodeFactory_lock(self)) {
        return nullptr;
    }
    OVXXCdrInterpreterPrograms *result =
        DDS_TypeCodeFactory_assert_programs_w_parameters(self, tc, property, kinds, nullptr);
    if (!lock_held) {
        DDS_TypeCodeFactory_unlock(self);
    }
    if (result == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_assert_programs_in_global_list", OVX_LOG_ANY_FAILURE_s,
                                  "assert_programs");
    }
    return result;
}

DDS_C_API OVXXCdrInterpreterPrograms *DDS_TypeCodeFactory_assert_programs_in_global_list(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const OVXXCdrInterpreterProgramsGenProperty *property,
    DDS_UnsignedLong kinds) {
    return DDS_TypeCodeFactory_assert_programs_in_global_list_w_lock(self, tc, property, kinds, DDS_BOOLEAN_FALSE);
}

DDS_C_API OVXXCdrInterpreterPrograms *DDS_TypeCodeFactory_assert_bound_programs_in_global_list_w_lock(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const OVXXCdrInterpreterPrograms *from, DDS_Boolean lock_held) {
    // Checked first because the call below reads the kinds through `from`.
    if (from == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_assert_bound_programs_in_global_list", DDS_LOG_BAD_PARAMETER_s,
                                  "programs");
        return nullptr;
    }
    if (!lock_held && !DDS_TypeCodeFactory_lock(self)) {
        return nullptr;
    }
    OVXXCdrInterpreterPrograms *result =
        DDS_TypeCodeFactory_assert_programs_w_parameters(self, tc, &from->property, from->kinds, from);
    if (!lock_held) {
        DDS_TypeCodeFactory_unlock(self);
    }
    if (result == nullptr) {
        DDS_TypeCodeLog_exception("DDS_TypeCodeFactory_assert_bound_programs_in_global_list", OVX_LOG_ANY_FAILURE_s,
                                  "assert_programs");
    }
    return result;
}

DDS_C_API OVXXCdrInterpreterPrograms *DDS_TypeCodeFactory_assert_bound_programs_in_global_list(
    DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, const OVXXCdrInterpreterPrograms *from) {
    return DDS_TypeCodeFactory_assert_bound_programs_in_global_list_w_lock(self, tc, from, DDS_BOOLEAN_FALSE);
}

// Adds kinds in place to programs already handed out, so the pointer stays the same and no
// reference is taken.
DDS_C_API DDS_Boolean DDS_TypeCodeFactory_expand_programs_in_global_list(DDS_TypeCodeFactory *self,
                                                                         OVXXCdrInterpreterPrograms *programs,
                                                                         DDS_UnsignedLong kinds) {
    const char *const method = "DDS_TypeCodeFactory_expand_programs_in_global_list";
    if (!usable(self) || programs == nullptr) {
        DDS_TypeCodeLog_exception(method, DDS_LOG_BAD_PARAMETER_s, programs == nullptr ? "programs" : "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_TypeCodeFactory_lock(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    // Membership is tested under the mutex and before the programs are used. Unlisted entries that
    // are still referenced pass too.
    const bool ok = entryOf(self->tcProgramsList, programs) != nullptr &&
                    OVXXCdrInterpreterPrograms_assertPrograms(programs, kinds);
    DDS_TypeCodeFactory_unlock(self);
    if (!ok) {
        DDS_TypeCodeLog_exception(method, OVX_LOG_ASSERT_FAILURE_s, "programs");
    }
    return ok ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

// Unlists the entries of one top-level type code: all of them when `property` is NULL, otherwise
// those with an equal property, under whatever compliance mask they were made. The caller holds
// the mutex.
DDS_C_API void DDS_TypeCodeFactory_finalize_programs_group(DDS_TypeCodeFactory *self, const DDS_TypeCode *top_level,
                                                           const OVXXCdrInterpreterProgramsGenProperty *property) {
    if (!usable(self) || top_level == nullptr) {
        return;
    }
    DDS_TypeCodeFactoryProgramsList *list = self->tcProgramsList;
    // The probe's type code stays null and listed entries have a non-null one, so it sorts before
    // its whole group and lower_bound lands on the group's first entry.
    Entry probe{};
    probe.programs.topLevelTypeCode = top_level;
    auto it = list->ordered.lower_bound(&probe);
    while (it != list->ordered.end() && (*it)->programs.topLevelTypeCode == top_level) {
        Entry *e = *it;
        trace(e, e->reference_count, "group removal tl match");
        if (property != nullptr &&
            OVXXCdrInterpreterProgramsGenProperty_compare(&e->programs.property, property) != 0) {
            ++it;
            continue;
        }
        // erase returns the next position, so the walk can go on after the entry is freed. An
        // entry with two references is only unlisted here; its second remove then frees it.
        it = list->ordered.erase(it);
        e->listed = false;
        if (e->reference_count <= 0) {
            trace(e, e->reference_count, "group removal FINALIZATION");
            release(list, e);
        }
    }
}

// Programs that are not in the cache are ignored without a message.
DDS_C_API void DDS_TypeCodeFactory_remove_programs_from_global_list_w_lock(DDS_TypeCodeFactory *self,
                                                                           OVXXCdrInterpreterPrograms *programs,
                                                                           DDS_Boolean lock_held) {
    if (!usable(self) || programs == nullptr) {
        return;
    }
    if (!lock_held && !DDS_TypeCodeFactory_lock(self)) {
        return;
    }
    DDS_TypeCodeFactoryProgramsList *list = self->tcProgramsList;
    Entry *e = entryOf(list, programs);
    if (e != nullptr) {
        trace(e, e->reference_count, "removing");
        OVX_ASSERT(e->reference_count > 0);
        e->reference_count -= 1;
        if (e->reference_count <= 0) {
            // The last remove of a group's top-level entry takes the group along, and the sweep
            // releases this entry too, as its count is already zero. A bound or unlisted entry
            // goes alone.
            if (e->listed && e->programs.topLevelTypeCode == e->programs.typeCode) {
                // Copied because the sweep may free this entry while it still has others to
                // compare with the property.
                const OVXXCdrInterpreterProgramsGenProperty property = e->programs.property;
                DDS_TypeCodeFactory_finalize_programs_group(self, e->programs.topLevelTypeCode, &property);
            } else {
                // An unlisted entry must not be erased by key: the same key may have been asserted
                // again since, and erase would then drop that newer entry.
                if (e->listed) {
                    list->ordered.erase(e);
                }
                release(list, e);
            }
        }
    }
    if (!lock_held) {
        DDS_TypeCodeFactory_unlock(self);
    }
}

DDS_C_API void DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory *self,
                                                                    OVXXCdrInterpreterPrograms *programs) {
    DDS_TypeCodeFactory_remove_programs_from_global_list_w_lock(self, programs, DDS_BOOLEAN_FALSE);
}

DDS_C_API void DDS_TypeCodeFactory_finalize_type_code_programs_from_global_list(DDS_TypeCodeFactory *self,
                                                                                const DDS_TypeCode *top_level) {
    if (!usable(self) || !DDS_TypeCodeFactory_lock(self)) {
        return;
    }
    // A NULL property selects the whole group. Entries still referenced stay alive until their own
    // remove.
    DDS_TypeCodeFactory_finalize_programs_group(self, top_level, nullptr);
    DDS_TypeCodeFactory_unlock(self);
}

}  // extern "C"
