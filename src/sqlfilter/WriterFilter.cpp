// Writer-side SQL filtering: a writer applies the GUID-only filters of its
// readers before it sends, so that a sample addressed to a GUID reaches only
// the readers that asked for it.
//
// The state keeps the writer-filtered readers ordered by cookie, and one
// cache entry per GUID value seen holding the readers that value passes.
// A cache entry is valid while its epoch equals the state's; any change of
// the reader set moves the state's epoch on, so every entry is recomputed on
// its next use. Each entry holds its own list: a reader that passes for
// several GUID values is listed by each of them.
//
// Locks: none. The core serializes the calls on one state; evaluating a
// cached GUID allocates nothing.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "core/osapi/Heap.h"
#include "core/reda/InlineList.h"
#include "src/sqlfilter/SqlFilterImpl.h"
#include "src/runtime/Arguments.h"

namespace {

const char *const kAttachMethod = "DDS_SqlFilter_writerAttach";
const char *const kCompileMethod = "DDS_SqlFilter_writerCompile";
const char *const kEvaluateMethod = "DDS_SqlFilter_writerEvaluate";

constexpr int kKeySize = 16;

struct Key {
    DDS_Octet bytes[kKeySize];
};

struct KeyLess {
    bool operator()(const Key &a, const Key &b) const { return std::memcmp(a.bytes, b.bytes, kKeySize) < 0; }
};

struct ReaderEntry {
    Key key;
    // Lent over key.bytes: the address handed out in the answers.
    DDS_Cookie_t cookie;
    DDS_SqlFilterCompiledData *program = nullptr;

    explicit ReaderEntry(const Key &k) : key(k) {
        DDS_Cookie_t_initialize(&cookie);
        DDS_OctetSeq_loan_contiguous(&cookie.value, key.bytes, kKeySize, kKeySize);
    }
    ~ReaderEntry() {
        DDS_OctetSeq_unloan(&cookie.value);
        DDS_SqlFilter_freeCompiledI(program);
    }
    ReaderEntry(const ReaderEntry &) = delete;
    ReaderEntry &operator=(const ReaderEntry &) = delete;
};

struct GuidEntry {
    // First member: the LRU node leads back to its entry.
    REDAInlineListNode lru{};
    Key guid{};
    // The readers the GUID passes, in answer order.
    std::vector<ReaderEntry *> readers;
    DDS_Long epoch = 0;
    bool computed = false;
};

// The GUID of the information that a GUID meta field names; NULL for a
// field that names none.
const DDS_GUID_t *guidOf(const DDS_FilterSampleInfo *info, DDS_Long field) {
    switch (field) {
        case 1:
            return &info->sample_identity.writer_guid;
        case 4:
            return &info->related_sample_identity.writer_guid;
        case 7:
            return &info->related_reader_guid;
        case 8:
            return &info->related_source_guid;
        case 9:
            return &info->source_guid;
        default:
            return nullptr;
    }
}

// The 16 bytes of a cookie; false when it holds fewer.
bool keyOf(const DDS_Cookie_t *cookie, Key *key) {
    if (cookie == nullptr || DDS_OctetSeq_get_length(&cookie->value) < kKeySize) {
        return false;
    }
    for (int i = 0; i < kKeySize; ++i) {
        key->bytes[i] = DDS_OctetSeq_get(&cookie->value, i);
    }
    return true;
}

// -1 for no limit.
DDS_Long maximumOf(const DDS_Long *allocation) {
    if (allocation == nullptr) {
        return -1;
    }
    DDS_Long maximum = allocation[1];
    const DDS_Long further = allocation[3];
    if (further != -1 && (maximum == -1 || further < maximum)) {
        maximum = further;
    }
    return maximum < 0 ? -1 : maximum;
}

}  // namespace

struct DDS_SqlFilterWriterFilterData {
    DDS_CookieSeq passed_readers;
    // The buffer passed_readers is lent over; it only grows.
    std::vector<DDS_Cookie_t *> slots;
    std::map<Key, std::unique_ptr<ReaderEntry>, KeyLess> readers;
    std::map<Key, GuidEntry, KeyLess> guid_entries;
    // Most recently used first.
    REDAInlineList lru{};
    DDS_Long epoch = 0;
    // Bound of the readers and of the cached GUID values; -1 none.
    DDS_Long maximum = -1;
    // The GUID meta field every filter of this writer reads; 0 until the
    // first GUID-only filter fixes it.
    DDS_Long guid_field = 0;
    bool deserializer = false;

    DDS_SqlFilterWriterFilterData() {
        DDS_CookieSeq_initialize(&passed_readers);
        REDAInlineList_init(&lru);
    }
    ~DDS_SqlFilterWriterFilterData() {
        if (!DDS_CookieSeq_has_ownership(&passed_readers)) {
            DDS_CookieSeq_unloan(&passed_readers);
        }
    }
    DDS_SqlFilterWriterFilterData(const DDS_SqlFilterWriterFilterData &) = delete;
    DDS_SqlFilterWriterFilterData &operator=(const DDS_SqlFilterWriterFilterData &) = delete;

    // Every cached answer is recomputed on its next use.
    void invalidate() { ++epoch; }

    void forget(const Key &key) {
        if (readers.erase(key) != 0) {
            invalidate();
        }
    }

    // Lends passed_readers over at least n slots.
    bool reserve(std::size_t n) {
        if (slots.size() >= n && !DDS_CookieSeq_has_ownership(&passed_readers)) {
            return true;
        }
        if (!DDS_CookieSeq_has_ownership(&passed_readers) && !DDS_CookieSeq_unloan(&passed_readers)) {
            DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, kEvaluateMethod, OVX_LOG_ANY_FAILURE_s, "unloan");
            return false;
        }
        slots.resize(std::max<std::size_t>({n, slots.size(), 2}));
        if (!DDS_CookieSeq_loan_discontiguous(&passed_readers, slots.data(), 0, static_cast<DDS_Long>(slots.size()))) {
            DDSLog_exception(DDS_SUBMODULE_MASK_SQLFILTER, kEvaluateMethod, OVX_LOG_ANY_FAILURE_s, "loan");
            return false;
        }
        return true;
    }

    GuidEntry *entryFor(const Key &guid) {
        auto found = guid_entries.find(guid);
        if (found != guid_entries.end()) {
            REDAInlineList_removeNodeEA(&lru, &found->second.lru);
            REDAInlineList_addNodeToFrontEA(&lru, &found->second.lru);
            return &found->second;
        }
        if (maximum >= 0 && static_cast<DDS_Long>(guid_entries.size()) >= maximum) {
            if (lru.tail == nullptr) {
                return nullptr;
            }
            auto *oldest = reinterpret_cast<GuidEntry *>(lru.tail);
            REDAInlineList_removeNodeEA(&lru, &oldest->lru);
            guid_entries.erase(oldest->guid);
        }
        GuidEntry &entry = guid_entries[guid];
        entry.guid = guid;
        REDAInlineList_addNodeToFrontEA(&lru, &entry.lru);
        return &entry;
    }
};

static_assert(offsetof(GuidEntry, lru) == 0, "the LRU node leads to its entry");

extern "C" {

DDS_C_API DDS_ReturnCode_t DDS_SqlFilter_writerAttach(void *filter_data, void **writer_filter_data,
                                                      void *reader_allocation) {
    (void)filter_data;
    if (DDS_Argument_isMissingI(writer_filter_data, DDS_SUBMODULE_MASK_SQLFILTER, kAttachMethod,
                                "writer_filter_data")) {
        return DDS_RETCODE_ERROR;
    }
    *writer_filter_data = nullptr;
    try {
        auto state = std::make_unique<DDS_SqlFilterWriterFilterData>();
        state->maximum = maximumOf(static_cast<const DDS_Long *>(reader_allocation));
        if (!state->reserve(2)) {
            DDS_SqlFilterLog_exception(kAttachMethod, OVX_LOG_FAILED_TO_CREATE_TEMPLATE, "Sequence of readers");
            return DDS_RETCODE_ERROR;
        }
        *writer_filter_data = state.release();
        return DDS_RETCODE_OK;
    } catch (const std::bad_alloc &) {
        DDS_SqlFilterLog_exception(kAttachMethod, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "Writer filter data");
        return DDS_RETCODE_ERROR;
    }
}

DDS_C_API DDS_ReturnCode_t DDS_SqlFilter_writerCompile(void *filter_data, void *writer_filter_data,
                                                       DDS_ExpressionProperty *property, const char *expression,
                                                       const DDS_StringSeq *parameters, const DDS_TypeCode *type_code,
                                                       const char *type_class_name, const DDS_Cookie_t *cookie) {
    auto *state = static_cast<DDS_SqlFilterWriterFilterData *>(writer_filter_data);
    DDS_ExpressionProperty ignored{};
    if (property == nullptr) {
        property = &ignored;
    }
    property->key_only_filter = DDS_BOOLEAN_FALSE;
    property->writer_side_filter_optimization = DDS_BOOLEAN_FALSE;
    Key key{};
    if (state == nullptr || !keyOf(cookie, &key)) {
        DDS_SqlFilterLog_exception(kCompileMethod, DDS_LOG_BAD_PARAMETER_s,
                                   state == nullptr ? "writer_filter_data" : "cookie");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    void *compiled = nullptr;
    const DDS_ReturnCode_t rc =
        DDS_SqlFilter_compile(filter_data, &compiled, expression, parameters, type_code, type_class_name, nullptr);
    std::unique_ptr<DDS_SqlFilterCompiledData, void (*)(DDS_SqlFilterCompiledData *)> program(
        static_cast<DDS_SqlFilterCompiledData *>(compiled), DDS_SqlFilter_freeCompiledI);
    if (rc != DDS_RETCODE_OK || program == nullptr) {
        DDS_SqlFilterLog_exception(kCompileMethod, DDS_LOG_SQLFILTER_COMPILER_ERROR_ds, rc, "writer-side compile");
        // The reader's former filter must not go on deciding for it.
        state->forget(key);
        return DDS_RETCODE_OK;
    }
    property->key_only_filter = program->key_only;
    const DDS_Long guidField = program->guid_field;
    if (program->guid_only == 0 || guidOf(&DDS_FILTERSAMPLEINFO_DEFAULT, guidField) == nullptr ||
        (state->guid_field != 0 && state->guid_field != guidField)) {
        // Not a filter this writer can apply: the reader filters for itself.
        state->forget(key);
        return DDS_RETCODE_OK;
    }
    // Filters read no sample data, so a serialized sample needs no
    // deserializing; the registration still says whether one is offered.
    const auto *qos = static_cast<const DDS_SqlFilterGeneratorQos *>(filter_data);
    if (qos == nullptr || qos->deserialize_sample) {
        state->deserializer = true;
    }
    try {
        auto found = state->readers.find(key);
        if (found == state->readers.end()) {
            if (state->maximum >= 0 && static_cast<DDS_Long>(state->readers.size()) >= state->maximum) {
                DDS_SqlFilterLog_exception(kCompileMethod, OVX_LOG_FAILED_TO_ADD_TEMPLATE, "reader filter (no room)");
                return DDS_RETCODE_ERROR;
            }
            found = state->readers.emplace(key, std::make_unique<ReaderEntry>(key)).first;
        }
        DDS_SqlFilter_freeCompiledI(found->second->program);
        found->second->program = program.release();
    } catch (const std::bad_alloc &) {
        DDS_SqlFilterLog_exception(kCompileMethod, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "reader filter");
        state->forget(key);
        return DDS_RETCODE_ERROR;
    }
    state->guid_field = guidField;
    state->invalidate();
    property->writer_side_filter_optimization = DDS_BOOLEAN_TRUE;
    return DDS_RETCODE_OK;
}

DDS_C_API DDS_CookieSeq *DDS_SqlFilter_writerEvaluate(void *filter_data, void *writer_filter_data, const void *sample,
                                                      const DDS_FilterSampleInfo *sample_info) {
    (void)filter_data;
    auto *state = static_cast<DDS_SqlFilterWriterFilterData *>(writer_filter_data);
    if (DDS_Argument_isMissingI(state, DDS_SUBMODULE_MASK_SQLFILTER, kEvaluateMethod, "writer_filter_data")) {
        return nullptr;
    }
    const DDS_FilterSampleInfo *info = sample_info != nullptr ? sample_info : &DDS_FILTERSAMPLEINFO_DEFAULT;
    DDS_CookieSeq_set_length(&state->passed_readers, 0);
    const DDS_GUID_t *guid = guidOf(info, state->guid_field);
    if (guid == nullptr) {
        return &state->passed_readers;
    }
    static_assert(sizeof(DDS_GUID_t) == kKeySize, "a GUID is a cache key");
    Key key;
    std::memcpy(key.bytes, guid, kKeySize);
    try {
        GuidEntry *entry = state->entryFor(key);
        if (entry == nullptr) {
            DDS_SqlFilterLog_exception(kEvaluateMethod, OVX_LOG_ADD_FAILURE_s, "cache entry");
            return nullptr;
        }
        if (!entry->computed || entry->epoch != state->epoch) {
            entry->readers.clear();
            entry->computed = false;
            // Newest first, as a list built by pushing each passing reader
            // to its front would hold them.
            for (auto it = state->readers.rbegin(); it != state->readers.rend(); ++it) {
                if (DDS_SqlFilter_evaluateI(it->second->program, sample, info)) {
                    entry->readers.push_back(it->second.get());
                }
            }
            entry->epoch = state->epoch;
            entry->computed = true;
        }
        const std::size_t n = entry->readers.size();
        if (n == 0) {
            return &state->passed_readers;
        }
        if (!state->reserve(n)) {
            return nullptr;
        }
        for (std::size_t i = 0; i < n; ++i) {
            state->slots[i] = &entry->readers[i]->cookie;
        }
        DDS_CookieSeq_set_length(&state->passed_readers, static_cast<DDS_Long>(n));
        return &state->passed_readers;
    } catch (const std::bad_alloc &) {
        DDS_SqlFilterLog_exception(kEvaluateMethod, OVX_LOG_FAILED_TO_ALLOCATE_TEMPLATE, "cache entry");
        return nullptr;
    }
}

DDS_C_API DDS_CookieSeq *DDS_SqlFilter_writerEvaluateOnSerialized(void *filter_data, void *writer_filter_data,
                                                                  const void *serialized_sample,
                                                                  const DDS_FilterSampleInfo *sample_info) {
    (void)serialized_sample;
    const auto *state = static_cast<const DDS_SqlFilterWriterFilterData *>(writer_filter_data);
    if (state == nullptr || !state->deserializer) {
        return nullptr;
    }
    return DDS_SqlFilter_writerEvaluate(filter_data, writer_filter_data, nullptr, sample_info);
}

DDS_C_API void DDS_SqlFilter_writerReturnLoan(void *filter_data, void *writer_filter_data, DDS_CookieSeq *cookies) {
    (void)filter_data;
    (void)writer_filter_data;
    if (cookies != nullptr && cookies->init_marker != DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_CookieSeq_initialize(cookies);
    }
    DDS_CookieSeq_set_length(cookies, 0);
}

DDS_C_API void DDS_SqlFilter_writerFinalize(void *filter_data, void *writer_filter_data, const DDS_Cookie_t *cookie) {
    (void)filter_data;
    auto *state = static_cast<DDS_SqlFilterWriterFilterData *>(writer_filter_data);
    Key key;
    if (state == nullptr || !keyOf(cookie, &key)) {
        DDS_SqlFilterLog_exception("DDS_SqlFilter_writerFinalize", DDS_LOG_BAD_PARAMETER_s,
                                   state == nullptr ? "writer_filter_data" : "cookie");
        return;
    }
    state->forget(key);
}

DDS_C_API void DDS_SqlFilter_writerDetach(void *filter_data, void *writer_filter_data) {
    (void)filter_data;
    delete static_cast<DDS_SqlFilterWriterFilterData *>(writer_filter_data);
}

}  // extern "C"
