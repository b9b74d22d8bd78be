// Writer-side filtering: a writer whose readers sit on content-filtered
// topics applies their filters before it delivers, through the writer-side
// callbacks of the filter class, so that a reader is not handed changes it
// would drop anyway.
//
// The readers' filters are compiled lazily: a write compares each reader's
// filter generation with the one the writer compiled, and compiles again
// only when they differ (a new reader, new parameters). Readers that left
// the snapshot are forgotten on the next filtered write. Steady-state
// writes compile nothing and allocate nothing.
//
// Locks: the filter state's mutex serializes the class's writer-side calls,
// which the class requires; it is taken with no writer mutex held, and a
// reader's mutex is taken under it only to read the reader's property.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "core/log/AdvLogger.h"
#include "core/osapi/Guid.h"
#include "core/osapi/Heap.h"
#include "core/pres/endpoint/PsEndpointImpl.h"
#include "core/pres/topic/ContentFilterType.h"
#include "core/reda/LockOrder.h"
#include "dds_c/dds_c_infrastructure.h"

namespace {

// The allocation settings the class's writer state starts from: initial,
// maximum (unlimited), increment, no further limit.
constexpr DDS_Long kWriterFilterAllocation[4] = {4, -1, 4, -1};

struct FilteredReader {
    MIGRtpsGuid guid{};
    DDS_Octet cookie[16]{};
    std::uint32_t generation = 0;
    // The class answered that the writer filters for this reader.
    bool filtered = false;
    // Seen in the current write's snapshot.
    bool present = false;
    // A reader of another process (its filter from its announcement).
    bool remote = false;
};

// The cookies a class answered with: DDS_CookieSeq records, contiguous or
// lent over an array of pointers.
const DDS_Cookie_t *cookieAt(const DDS_CookieSeq *seq, DDS_Long i) {
    if (seq->discontiguous_buffer != nullptr) {
        return seq->discontiguous_buffer[i];
    }
    return seq->contiguous_buffer != nullptr ? &seq->contiguous_buffer[i] : nullptr;
}

bool cookieIs(const DDS_Cookie_t *cookie, const DDS_Octet *value) {
    if (cookie == nullptr || cookie->value.length < 16) {
        return false;
    }
    const DDS_Octet *bytes = cookie->value.contiguous_buffer;
    if (bytes != nullptr) {
        return std::memcmp(bytes, value, 16) == 0;
    }
    if (cookie->value.discontiguous_buffer == nullptr) {
        return false;
    }
    for (int i = 0; i < 16; ++i) {
        if (*cookie->value.discontiguous_buffer[i] != value[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

struct PRESPsWriterFilterState {
    std::mutex mutex;
    PRESContentFilterTypeTable *types = nullptr;
    // Guarded by mutex.
    std::string className;  // empty until a reader's class was acquired
    PRESContentFilterType type{};
    void *data = nullptr;  // the class's writer state
    std::vector<FilteredReader> readers;
};

namespace {

void forget(PRESPsWriterFilterState *s, const FilteredReader &r) {
    if (r.filtered && s->data != nullptr) {
        s->type.writerFinalize(s->type.internal, s->data, r.cookie);
    }
}

// The class state for className, acquired and attached on first use; false
// when the writer cannot filter with that class.
bool useClass(PRESPsWriterFilterState *s, const std::string &className) {
    if (!s->className.empty()) {
        return s->className == className && s->data != nullptr;
    }
    PRESContentFilterType type{};
    if (!PRESContentFilterTypeTable_acquire(s->types, className.c_str(), &type, nullptr)) {
        return false;
    }
    s->className = className;
    s->type = type;
    if (type.writerAttach == nullptr || type.writerCompile == nullptr || type.writerEvaluate == nullptr) {
        return false;  // kept acquired: the writer filters with no other class
    }
    DDS_Long error = 1;
    void *data = type.writerAttach(type.internal, kWriterFilterAllocation, &error);
    if (error != 0 || data == nullptr) {
        OVXLog_moduleMessage(PRESLog, OVX_LOG_BIT_EXCEPTION, "PRESPsWriter_filterReaders", OVX_LOG_CREATION_FAILURE_s,
                             "writer filter state");
        return false;
    }
    s->data = data;
    return true;
}

// Compiles the reader's filter (NULL: none) for the writer.
void compile(PRESPsWriterFilterState *s, const std::shared_ptr<const PRESPsReaderFilterProperty> &property,
             FilteredReader *entry, std::uint32_t generation) {
    const bool wasFiltered = entry->filtered;
    entry->generation = generation;
    entry->filtered = false;
    if (property == nullptr || !useClass(s, property->className)) {
        if (wasFiltered) {
            s->type.writerFinalize(s->type.internal, s->data, entry->cookie);
        }
        return;
    }
    DDS_Long flags[2] = {0, 0};
    DDS_Long status = 1;
    s->type.writerCompile(s->type.internal, s->data, flags, property->expression.c_str(),
                          property->parameterBlock.data(), property->parameterCount, property->typeCode, nullptr,
                          entry->cookie, &status);
    entry->filtered = status == 0 && flags[1] != 0;
    if (!entry->filtered && wasFiltered) {
        s->type.writerFinalize(s->type.internal, s->data, entry->cookie);
    }
}

// The state's mutex held: brings the compiled filters of one side (local
// or remote readers) in line with the count readers reader(i) describes
// (GUID; filter generation, 0: none; the filter when asked), forgets that
// side's readers no longer there, then evaluates the change and calls
// reject(i) for each reader whose filter it fails.
template <typename Reader, typename Reject>
void syncAndEvaluate(PRESPsWriter *w, bool remote, std::size_t count, const void *sample, const PRESPsChange *change,
                     Reader reader, Reject reject) {
    PRESPsWriterFilterState *s = w->filterState;
    for (FilteredReader &r : s->readers) {
        r.present = r.remote != remote;  // the other side's are left alone
    }
    bool filtering = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t generation = 0;
        const MIGRtpsGuid guid = reader(i, &generation, nullptr);
        auto it = std::find_if(s->readers.begin(), s->readers.end(),
                               [&](const FilteredReader &r) { return OVXOsapiGuid_equals(r.guid, guid); });
        if (it == s->readers.end()) {
            if (generation == 0) {
                continue;
            }
            FilteredReader entry;
            entry.guid = guid;
            entry.remote = remote;
            OVXOsapiGuid_toOctets(&guid, entry.cookie);
            try {
                s->readers.push_back(entry);
            } catch (const std::bad_alloc &) {
                continue;  // delivered unfiltered: the reader filters itself
            }
            it = s->readers.end() - 1;
        }
        it->present = true;
        if (it->generation != generation) {
            std::shared_ptr<const PRESPsReaderFilterProperty> property;
            reader(i, &generation, &property);
            compile(s, property, &*it, generation);
        }
        filtering = filtering || it->filtered;
    }
    // Readers no longer matched.
    for (const FilteredReader &r : s->readers) {
        if (!r.present) {
            forget(s, r);
        }
    }
    s->readers.erase(
        std::remove_if(s->readers.begin(), s->readers.end(), [](const FilteredReader &r) { return !r.present; }),
        s->readers.end());
    w->filterTracking.store(
        std::any_of(s->readers.begin(), s->readers.end(), [](const FilteredReader &r) { return !r.remote; }),
        std::memory_order_release);
    if (!filtering) {
        return;
    }
    const PRESFilterSampleInfo info = PRESPsChange_filterInfo(change);
    const auto *passed =
        static_cast<const DDS_CookieSeq *>(s->type.writerEvaluate(s->type.internal, s->data, sample, &info, 0));
    if (passed == nullptr) {
        return;  // the class could not choose: every reader receives the change and filters it
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t generation = 0;
        const MIGRtpsGuid guid = reader(i, &generation, nullptr);
        const auto it = std::find_if(s->readers.begin(), s->readers.end(),
                                     [&](const FilteredReader &r) { return OVXOsapiGuid_equals(r.guid, guid); });
        if (it == s->readers.end() || !it->filtered) {
            continue;
        }
        bool passes = false;
        for (DDS_Long k = 0; k < passed->length && !passes; ++k) {
            passes = cookieIs(cookieAt(passed, k), it->cookie);
        }
        if (!passes) {
            reject(i);
        }
    }
    if (s->type.writerReturnLoan != nullptr) {
        s->type.writerReturnLoan(s->type.internal, s->data, const_cast<DDS_CookieSeq *>(passed));
    }
}

}  // namespace

void PRESPsWriter_setContentFilterTypes(PRESPsWriter *self, PRESContentFilterTypeTable *types) {
    if (self == nullptr || types == nullptr || self->filterState != nullptr) {
        return;
    }
    self->filterState = new (std::nothrow) PRESPsWriterFilterState;
    if (self->filterState != nullptr) {
        self->filterState->types = types;
    }
}

bool PRESPsReader_setContentFilterProperty(PRESPsReader *self, const PRESPsContentFilterProperty *property,
                                           REDAWorker *) {
    if (self == nullptr) {
        return false;
    }
    std::shared_ptr<PRESPsReaderFilterProperty> made;
    if (property != nullptr && property->className != nullptr && property->expression != nullptr) {
        try {
            made = std::make_shared<PRESPsReaderFilterProperty>();
            made->className = property->className;
            made->expression = property->expression;
            for (DDS_Long i = 0; i < property->parameterCount; ++i) {
                const char *p = property->parameters != nullptr ? property->parameters[i] : nullptr;
                made->parameterBlock.append(p != nullptr ? p : "");
                made->parameterBlock.push_back('\0');
            }
            made->parameterCount = property->parameterCount;
            made->typeCode = property->typeCode;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    REDALeafLock lock(self->mutex);
    self->filterProperty = std::move(made);
    self->filterGeneration.fetch_add(1, std::memory_order_release);
    return true;
}

void PRESPsWriter_filterReaders(PRESPsWriter *w, const void *sample, const PRESPsChange *change,
                                const PRESWriteParams *, PRESPsReaderSnapshot *snapshot) {
    std::lock_guard<std::mutex> lock(w->filterState->mutex);
    syncAndEvaluate(
        w, false, snapshot->count, sample, change,
        [&](std::size_t i, std::uint32_t *generation, std::shared_ptr<const PRESPsReaderFilterProperty> *property) {
            PRESPsReader *reader = snapshot->at(i).reader;
            *generation = reader->filterGeneration.load(std::memory_order_acquire);
            if (property != nullptr) {
                REDALeafLock readerLock(reader->mutex);
                *property = reader->filterProperty;
            }
            return reader->guid;
        },
        [&](std::size_t i) { snapshot->at(i).skip = true; });
}

void PRESPsWriter_filterRemoteReaders(PRESPsWriter *w, const void *sample, const PRESPsChange *change,
                                      const PRESWriteParams *, PRESPsRemoteFilterTarget *targets, std::size_t count) {
    PRESPsWriterFilterState *s = w->filterState;
    if (s == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    syncAndEvaluate(
        w, true, count, sample, change,
        [&](std::size_t i, std::uint32_t *generation, std::shared_ptr<const PRESPsReaderFilterProperty> *property) {
            *generation = targets[i].generation;
            if (property != nullptr) {
                *property = targets[i].property;
            }
            return targets[i].guid;
        },
        [&](std::size_t i) { targets[i].rejected = true; });
}

void PRESPsWriter_freeFilters(PRESPsWriter *w) {
    PRESPsWriterFilterState *s = w->filterState;
    if (s == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        for (const FilteredReader &r : s->readers) {
            forget(s, r);
        }
        s->readers.clear();
        w->filterTracking.store(false, std::memory_order_release);
        if (s->data != nullptr && s->type.writerDetach != nullptr) {
            s->type.writerDetach(s->type.internal, s->data);
        }
        s->data = nullptr;
        if (!s->className.empty()) {
            PRESContentFilterTypeTable_release(s->types, s->className.c_str(), nullptr);
        }
    }
    w->filterState = nullptr;
    delete s;
}

DDS_Long PRESPsWriter_getFilteredReaderCount(PRESPsWriter *self) {
    if (self == nullptr || self->filterState == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(self->filterState->mutex);
    return static_cast<DDS_Long>(std::count_if(self->filterState->readers.begin(), self->filterState->readers.end(),
                                               [](const FilteredReader &r) { return r.filtered; }));
}
