// Checking property names against the valid names, the validation action
// that decides what an unexpected name leads to, and the mutability of
// properties when a QoS changes.
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "core/log/CommonTemplates.h"
#include "core/osapi/SharedMemory.h"
#include "core/pres/Property.h"
#include "core/pres/PropertyNames.h"
#include "core/reda/OrderedDataType.h"
#include "core/reda/StringConvert.h"
#include "src/infrastructure/property/Property.h"

namespace {

// Looked up ahead of the unprefixed name below, so when a policy holds both, this one decides the
// action. The parser's error messages name this property even when the value came from the other.
constexpr const char *kActionProperty = "dds.participant.property_validation_action";
constexpr const char *kPluginActionProperty = "property_validation_action";
// The trailing dot belongs to the prefix: its length is used as an offset that must land on the
// first character of the controller's name.
constexpr const char *kFlowControllerPrefix = "dds.flow_controller.token_bucket.";
constexpr const char *kCompatibilityProperty = "dds.transport.minimum_compatibility_version";

struct ActionWord {
    const char *word;
    DDS_Long action;
};
// The order of the rows matters: DDS_PropertyQosPolicy_add_property_validation_action picks the
// words by position 0, 1 and 2, while the parser searches the whole table. A reordered or inserted
// row needs a matching change there.
constexpr ActionWord kActionWords[] = {
    {"VALIDATION_ACTION_WARNING", DDS_PROPERTY_VALIDATION_ACTION_WARNING},
    {"VALIDATION_ACTION_EXCEPTION", DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION},
    {"VALIDATION_ACTION_SKIP", DDS_PROPERTY_VALIDATION_ACTION_SKIP},
};

void error(const char *method, const OVXLogMessageTemplate &tmpl, const char *what) {
    DDSLog_exception(kPropertySubmodule, method, tmpl, what);
}

// A null result means either that the property is absent or that it has a null value; callers
// treat both as "not configured". The pointer is the property's own value, not a copy, so it must
// not be used after the policy changes.
const char *valueOf(const DDS_PropertyQosPolicy *policy, const char *name) {
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(policy, name);
    return p != nullptr ? p->value : nullptr;
}

// The element at index of a table whose entries are entrySize bytes long.
const void *tableEntry(const void *array, const void *param, DDS_Long index) {
    // The search hands over the table as an untyped pointer, so the entry size travels through
    // param and the offset is counted in bytes. With 24-byte entries, index 2 gives the address 48
    // bytes into the table.
    return static_cast<const char *>(array) +
           static_cast<std::size_t>(index) * *static_cast<const std::size_t *>(param);
}

// Binary search for key in a table of any row type. The table must be sorted by its key strings,
// and each row must begin with its key pointer, because the compare functions read the start of a
// row as a string pointer. With partial set, a row matches when the key begins with the row's
// string; otherwise the two must be equal.
template <typename Entry>
const Entry *searchTable(const char *key, const Entry *table, DDS_Long count, bool partial) {
    // Static because the search receives the address of the size, not its value; each row type
    // gets its own copy through the template.
    static const std::size_t size = sizeof(Entry);
    DDS_Long index = 0;
    if (!REDAOrderedDataType_binarySearch(&index, key, table, count, &size, tableEntry,
                                          partial ? DDS_PropertyQosPolicy_binaryStringSearchPartialCompare
                                                  : DDS_PropertyQosPolicy_binaryStringSearchExactCompare)) {
        return nullptr;
    }
    return &table[index];
}

// The properties of policy under prefix (names kept, case ignored), or false.
bool gather(DDS_PropertySeq *out, const DDS_PropertyQosPolicy *policy, const char *prefix, const char *method) {
    if (DDS_PropertyQosPolicyHelper_get_propertiesI(policy, out, prefix, method, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE,
                                                    DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        DDSLog_exception(kPropertySubmodule, method, OVX_LOG_GET_FAILURE_ss, prefix, "properties from property qos");
        return false;
    }
    return true;
}

// A property sequence released whatever path leaves the scope.
struct ScopedPropertySeq {
    DDS_PropertySeq seq;
    ScopedPropertySeq() { DDS_PropertySeq_initialize(&seq); }
    ~ScopedPropertySeq() { DDS_PropertySeq_finalize(&seq); }
};
// The same holder for string sequences. The loops over plug-in lists return from the middle on
// errors, and the destructor releases the split names on those paths too.
struct ScopedStringSeq {
    DDS_StringSeq seq;
    ScopedStringSeq() { DDS_StringSeq_initialize(&seq); }
    ~ScopedStringSeq() { DDS_StringSeq_finalize(&seq); }
};
// Holds the prefix map, in which a tag's name is a plug-in prefix and its value is the plug-in's
// kind word.
struct ScopedTagSeq {
    DDS_TagSeq seq;
    ScopedTagSeq() { DDS_TagSeq_initialize(&seq); }
    ~ScopedTagSeq() { DDS_TagSeq_finalize(&seq); }
};

// Stores the prefix as the tag's name and the kind as its value. buildPluginNames later reads the
// value back to choose the suffix tables, so kind has to contain a kind word of the plug-in rows
// for any names to result.
bool addPrefix(DDS_TagSeq *prefixMap, const char *prefix, const char *kind, const char *method) {
    if (DDS_TagSeq_add_or_assert_element(prefixMap, prefix, kind, DDS_BOOLEAN_TRUE, "DDS_TagSeq_add_element") !=
        DDS_RETCODE_OK) {
        error(method, OVX_LOG_ADD_FAILURE_s, prefix);
        return false;
    }
    return true;
}

// The full names of plug-in properties: the names of this call's plug-in
// instances, around the builtin transports' names (the same for every
// policy, built once), closed by "" as the valid-name lists are.
struct NameList {
    std::vector<std::string> before;  // prefixes configured ahead of the builtin transports
    std::vector<std::string> after;   // prefixes configured after them
    // Points into the strings of before and after and into the builtin list given to close. Adding
    // a string to either vector after close may move the strings and leave these pointers
    // dangling, so close comes last, and the object must outlive every use of the list.
    std::vector<const char *> pointers;
    // Joins the three parts into one list in the order before, builtin, after. With 2 names
    // before, 3 builtin and 1 after, it holds 7 pointers, the last one to "". Even with no names
    // at all the list has its closing entry, so readers can walk it without a length.
    const char *const *close(const std::vector<std::string> *builtin) {
        pointers.clear();
        pointers.reserve(before.size() + (builtin != nullptr ? builtin->size() : 0) + after.size() + 1);
        const std::vector<std::string> *const parts[] = {&before, builtin, &after};
        for (const std::vector<std::string> *part : parts) {
            // The null test sits in the loop condition so that a missing builtin list counts as an
            // empty part.
            for (std::size_t i = 0; part != nullptr && i < part->size(); ++i) {
                pointers.push_back((*part)[i].c_str());
            }
        }
        pointers.push_back("");
        return pointers.data();
    }
};

// The rows whose kind word occurs in value, ignoring case.
template <typename F>
void forEachMatchingRow(const char *value, F &&f) {
    for (const PROPERTYPluginRow &row : PROPERTY_VALID_PLUGIN_PROPERTIES) {
        // The row's word is searched inside value, not the other way round, so one value can match
        // several rows: UDPV4_WAN contains a row kind UDPV4 as well as UDPV4_WAN, and f then runs
        // for both. A null value matches nothing.
        if (value != nullptr && REDAString_iFindSubString(value, row.kind) != nullptr) {
            f(row);
        }
    }
}

// Appends the full names valid under one plug-in instance's prefix.
void appendPluginNames(const char *prefix, const char *kind, std::vector<std::string> &validPublic,
                       std::vector<std::string> &validPrivate) {
    // The suffix tables hold only the part after the plug-in's name, so prefix and dot are put in
    // front of each. For the prefix "dds.transport.UDPv4.builtin" and a suffix "x" the result is
    // "dds.transport.UDPv4.builtin.x". Running out of memory throws from here; the callers catch
    // it before it can reach the C interface.
    forEachMatchingRow(kind, [&](const PROPERTYPluginRow &row) {
        for (DDS_Long j = 0; j < row.publicCount; ++j) {
            validPublic.push_back(std::string(prefix) + "." + row.publicSuffixes[j]);
        }
        for (DDS_Long j = 0; j < row.privateCount; ++j) {
            validPrivate.push_back(std::string(prefix) + "." + row.privateSuffixes[j]);
        }
    });
}

// The builtin transports every participant has, with their kinds.
constexpr const char *kBuiltinTransports[][2] = {
    {"dds.transport.UDPv4.builtin", "UDPV4"},
    {"dds.transport.UDPv4_WAN.builtin", "UDPV4_WAN"},
    {"dds.transport.shmem.builtin", "SHMEM"},
    {"dds.transport.UDPv6.builtin", "UDPV6"},
};

// Compares exactly, including case, unlike the kind and fragment searches. A null prefix is not a
// builtin transport.
bool isBuiltinTransport(const char *prefix) {
    for (const auto &builtin : kBuiltinTransports) {
        if (prefix != nullptr && std::strcmp(prefix, builtin[0]) == 0) {
            return true;
        }
    }
    return false;
}

// Holds no closing "" of its own; NameList::close adds one after all parts are joined. Once
// published, the strings must stay unchanged, since lists of pointers into them are used without
// the lock.
struct BuiltinTransportNames {
    std::vector<std::string> validPublic;
    std::vector<std::string> validPrivate;
};

// The builtin transports' full names, made by the first validation that
// needs them and kept for the process: they are hundreds of strings that
// no policy changes. NULL (to be retried) when memory runs out.
const BuiltinTransportNames *builtinTransportNames() {
    static std::mutex mutex;
    static std::unique_ptr<BuiltinTransportNames> names;
    // Covers both the test and the construction, so two first validations at once build the lists
    // only once. The returned pointer may be used after the lock is released because the lists are
    // neither changed nor replaced once they are set.
    std::lock_guard<std::mutex> lock(mutex);
    if (names == nullptr) {
        try {
            // Built in a local object and moved into place only when complete. If memory runs out
            // halfway, the partial lists are dropped and names stays null, so the next call starts
            // afresh.
            auto made = std::make_unique<BuiltinTransportNames>();
            for (const auto &builtin : kBuiltinTransports) {
                appendPluginNames(builtin[0], builtin[1], made->validPublic, made->validPrivate);
            }
            names = std::move(made);
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
    return names.get();
}

// The full plug-in names valid under the prefixes in the map: those of the
// entries before index split go ahead of the builtin transports' names.
void buildPluginNames(const DDS_TagSeq *prefixMap, DDS_Long split, NameList &validPublic, NameList &validPrivate) {
    const DDS_Long length = DDS_TagSeq_get_length(prefixMap);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Tag *tag = DDS_TagSeq_get_reference(prefixMap, i);
        // A loaded plug-in under a builtin transport's prefix is that
        // transport: its names are the builtin ones.
        if (isBuiltinTransport(tag->name)) {
            continue;
        }
        // The index decides the side. If loaded plug-ins and subtransports fill entries 0 to 2 and
        // split is 3, their names go ahead of the builtin ones, while a flow controller at entry 3
        // goes after them.
        appendPluginNames(tag->name, tag->value, i < split ? validPublic.before : validPublic.after,
                          i < split ? validPrivate.before : validPrivate.after);
    }
}

// An exact match against a list closed by "". A null list counts as empty, so callers may pass one
// without a test of their own.
bool inList(const char *name, const char *const *list) {
    for (const char *const *entry = list; entry != nullptr && **entry != '\0'; ++entry) {
        if (REDAString_compare(name, *entry) == 0) {
            return true;
        }
    }
    return false;
}

// Reports an unexpected name by the action: TRUE (warned) or FALSE.
DDS_Boolean reportUnexpected(const char *method, DDS_Long action, const char *prefix, const char *name,
                             const char *suggestion, const char *actionPrefix) {
    // A warning lets the caller succeed, so the unexpected name is only logged. The prefix is
    // passed twice because the message puts it in front of both the name found and the suggested
    // one.
    if (action == DDS_PROPERTY_VALIDATION_ACTION_WARNING) {
        DDSLog_warn(kPropertySubmodule, method, OVX_LOG_UNEXPECTED_PROPERTY_sssss, prefix, name, prefix, suggestion,
                    actionPrefix);
        return DDS_BOOLEAN_TRUE;
    }
    if (action == DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION) {
        DDSLog_exception(kPropertySubmodule, method, OVX_LOG_UNEXPECTED_PROPERTY_sssss, prefix, name, prefix,
                         suggestion, actionPrefix);
    }
    return DDS_BOOLEAN_FALSE;
}

// Steps 1 to 9 of the name validation: the prefix map and the full valid
// names of every plug-in instance the policy configures.
bool preparePluginNames(const DDS_PropertyQosPolicy *policy, DDS_Long kind, DDS_StringSeq *omitted,
                        NameList &validPublic, NameList &validPrivate) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_populatePluginProperties";
    ScopedTagSeq prefixMap;
    // Stays 0 for writers and readers, which have no builtin transport names. All their entries
    // then land in the after part, and close gets a null builtin list.
    DDS_Long split = 0;
    const BuiltinTransportNames *builtin = nullptr;
    if (!DDS_TagSeq_set_maximum(&prefixMap.seq, PROPERTY_PLUGIN_KIND_COUNT)) {
        error(METHOD_NAME, DDS_LOG_SET_FAILURE_s, "maximum prefixMap");
        return false;
    }
    if (kind == DDS_PROPERTY_ENTITY_KIND_PARTICIPANT) {
        static const char *const kStep = "DDS_PropertyQosPolicy_populatePluginPrefixesPerLoadedPlugin";
        // Several properties can each list plug-ins to load. Every list present is split at
        // commas, and each name in it is taken as the prefix under which that plug-in's own
        // properties are found.
        for (const char *listName : PROPERTY_LOAD_PLUGINS_ARRAY) {
            const char *list = valueOf(policy, listName);
            if (list == nullptr) {
                continue;
            }
            ScopedStringSeq names;
            if (DDS_StringSeq_from_delimited_string(&names.seq, list, ',') != DDS_RETCODE_OK) {
                DDSLog_exception(kPropertySubmodule, kStep, OVX_LOG_GET_FAILURE_ss, "plugins names from ", list);
                error(kStep, OVX_LOG_ADD_FAILURE_s, "Plugin Names per load_plugin");
                return false;
            }
            for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&names.seq); ++i) {
                const char *name = DDS_StringSeq_get(&names.seq, i);
                if (name == nullptr) {
                    error(kStep, DDS_LOG_GET_FAILURE_s, "plugin name");
                    error(kStep, OVX_LOG_ADD_FAILURE_s, "Plugin Names per load_plugin");
                    return false;
                }
                // The name serves as both prefix and comparison text here, since a loaded plug-in
                // is recognised by its own name. Subtransports need two different texts.
                if (!DDS_PropertyQosPolicy_populateTransportPluginPrefixes(&prefixMap.seq, omitted, policy, name,
                                                                           name)) {
                    error(kStep, OVX_LOG_ADD_FAILURE_s, "Plugin Name");
                    error(kStep, OVX_LOG_ADD_FAILURE_s, "Plugin Names per load_plugin");
                    return false;
                }
            }
        }
        // Has to follow the loop over the load lists, because it walks the prefixes which that
        // loop put into the map and looks for a subtransport under each.
        if (!DDS_PropertyQosPolicy_populatePluginPrefixesPerSubtransport(&prefixMap.seq, omitted, policy)) {
            error(METHOD_NAME, OVX_LOG_ADD_FAILURE_s, "Plugin Names per subtransport");
            return false;
        }
        // The builtin transports' names come next, from the kept lists.
        split = DDS_TagSeq_get_length(&prefixMap.seq);
        builtin = builtinTransportNames();
        if (builtin == nullptr) {
            error("DDS_PropertyQosPolicy_populateBuiltinTransportPluginPrefixes", DDS_LOG_OUT_OF_RESOURCES_s,
                  "builtin transport properties");
            return false;
        }
        // Runs after split was taken, so the entries it appends have indexes of at least split and
        // their names follow those of the builtin transports.
        if (!DDS_PropertyQosPolicy_populateFlowControllerPrefixes(&prefixMap.seq, policy)) {
            error(METHOD_NAME, OVX_LOG_ADD_FAILURE_s, "Flow Controller properties");
            return false;
        }
    } else if (kind == DDS_PROPERTY_ENTITY_KIND_DATA_WRITER &&
               !DDS_PropertyQosPolicy_populateWriterHistoryPrefixes(&prefixMap.seq, policy)) {
        error(METHOD_NAME, OVX_LOG_ADD_FAILURE_s, "Writer History properties");
        return false;
    }
    // Building the strings and pointer lists may throw. The exception is turned into a failure
    // here because the caller is a C function, through which it must not escape.
    try {
        buildPluginNames(&prefixMap.seq, split, validPublic, validPrivate);
        validPublic.close(builtin != nullptr ? &builtin->validPublic : nullptr);
        validPrivate.close(builtin != nullptr ? &builtin->validPrivate : nullptr);
    } catch (const std::exception &) {
        error("DDS_PropertyQosPolicy_populateValidPluginPropertiesPerPlugin", DDS_LOG_OUT_OF_RESOURCES_s,
              "validPublicProperties");
        error(METHOD_NAME, OVX_LOG_ADD_FAILURE_s, "plugin properties");
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

DDS_C_API int DDS_PropertyQosPolicy_binaryStringSearchExactCompare(const void *key, const void *entry) {
    return REDAString_compare(static_cast<const char *>(key), *static_cast<const char *const *>(entry));
}

// Compares only as many characters of the key as the entry has. The key "a.b.c" equals the entry
// "a.b", because only three characters are compared. Null on either side counts as "", and an
// empty entry equals every key. A match does not show that the entry ends at a dot of the key, so
// callers check that themselves.
DDS_C_API int DDS_PropertyQosPolicy_binaryStringSearchPartialCompare(const void *key, const void *entry) {
    const char *k = key != nullptr ? static_cast<const char *>(key) : "";
    const char *e = *static_cast<const char *const *>(entry);
    if (e == nullptr) {
        e = "";
    }
    return std::strncmp(k, e, std::strlen(e));
}

// Accepts the action as a word, in any case, or as a number. Without either property the result is
// the exception action and TRUE. Only a TRUE return makes *action usable, since a number that is
// out of range has already been stored when it is rejected.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_parse_property_validation_action(DDS_Long *action,
                                                                             const DDS_PropertyQosPolicy *policy) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_parse_property_validation_action";
    if (action == nullptr) {
        error(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "action");
        return DDS_BOOLEAN_FALSE;
    }
    *action = DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION;
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(policy, kActionProperty);
    if (p == nullptr) {
        p = DDS_PropertyQosPolicyHelper_lookup_property(policy, kPluginActionProperty);
    }
    if (p == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    const char *text = p->value != nullptr ? p->value : "NULL";
    for (const ActionWord &w : kActionWords) {
        if (strcasecmp(text, w.word) == 0) {
            *action = w.action;
            return DDS_BOOLEAN_TRUE;
        }
    }
    // The null test has to come first, as it keeps a null value from reaching the number
    // conversion. Conversion is tried only after all the words failed.
    if (p->value == nullptr || !REDAString_strToLong(p->value, action)) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_BAD_STRING_FORMAT_ss, kActionProperty, text);
        return DDS_BOOLEAN_FALSE;
    }
    // Relies on the warning action being the smallest and the skip action the largest of the three
    // values. The range in the message is written out by hand and has to follow any change of
    // them.
    if (*action < DDS_PROPERTY_VALIDATION_ACTION_WARNING || *action > DDS_PROPERTY_VALIDATION_ACTION_SKIP) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_PARSER_VALUE_OUT_OF_RANGE_ss, kActionProperty,
                         "[-1 , 1]");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Records the action in the policy under the unprefixed name. An existing property is left as it
// is and counts as success, so a value set explicitly is not overwritten.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_add_property_validation_action(DDS_PropertyQosPolicy *policy,
                                                                           DDS_Long action) {
    if (DDS_PropertyQosPolicyHelper_lookup_property(policy, kPluginActionProperty) != nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    // Any action other than warning or exception is stored with the skip word, so a value outside
    // the three is not rejected here.
    const char *word = action == DDS_PROPERTY_VALIDATION_ACTION_WARNING     ? kActionWords[0].word
                       : action == DDS_PROPERTY_VALIDATION_ACTION_EXCEPTION ? kActionWords[1].word
                                                                            : kActionWords[2].word;
    if (DDS_PropertyQosPolicyHelper_add_property(policy, kPluginActionProperty, word, DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        error("DDS_PropertyQosPolicy_add_property_validation_action", OVX_LOG_ADD_FAILURE_s, kPluginActionProperty);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Validates in two stages: first the full names of all configured plug-in instances are built,
// then the policy is checked once for each prefix that belongs to the entity kind. The action is
// looked at only in the second stage, so a failure to build the names returns FALSE whatever the
// action is.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_validate_property_names_per_entity(const DDS_PropertyQosPolicy *policy,
                                                                               DDS_Long kind, DDS_Long action) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_validate_property_names_per_entity";
    // Filled while the plug-in names are prepared, with the prefixes of plug-ins whose type was
    // not recognised, and read by each check below to accept names under them.
    ScopedStringSeq omitted;
    NameList validPublic;
    NameList validPrivate;
    if (!preparePluginNames(policy, kind, &omitted.seq, validPublic, validPrivate)) {
        error(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "plugin properties");
        return DDS_BOOLEAN_FALSE;
    }
    const char *const *prefixes;
    const char *const *publicNames;
    const char *const *privateNames;
    switch (kind) {
        case DDS_PROPERTY_ENTITY_KIND_PARTICIPANT:
            prefixes = PROPERTY_VALID_PROPERTY_PREFIXES_DOMAINPARTICIPANT;
            publicNames = PROPERTY_VALID_PUBLIC_PROPERTIES_DOMAINPARTICIPANT;
            privateNames = PROPERTY_VALID_PRIVATE_PROPERTIES_DOMAINPARTICIPANT;
            break;
        case DDS_PROPERTY_ENTITY_KIND_DATA_WRITER:
            prefixes = PROPERTY_VALID_PROPERTY_PREFIXES_DATAWRITER;
            publicNames = PROPERTY_VALID_PUBLIC_PROPERTIES_DATAWRITER;
            privateNames = PROPERTY_VALID_PRIVATE_PROPERTIES_DATAWRITER;
            break;
        case DDS_PROPERTY_ENTITY_KIND_DATA_READER:
            prefixes = PROPERTY_VALID_PROPERTY_PREFIXES_DATAREADER;
            publicNames = PROPERTY_VALID_PUBLIC_PROPERTIES_DATAREADER;
            privateNames = PROPERTY_VALID_PRIVATE_PROPERTIES_DATAREADER;
            break;
        default:
            // Other entity kinds have no tables of names here, so nothing about them is checked.
            return DDS_BOOLEAN_TRUE;
    }
    // The prefix table is closed by "". The first prefix whose check fails ends the loop, and the
    // prefixes after it are not visited.
    for (const char *const *prefix = prefixes; **prefix != '\0'; ++prefix) {
        if (!DDS_PropertyQosPolicy_validateEntityPropertyNames(policy, *prefix, publicNames, privateNames,
                                                               validPublic.pointers.data(),
                                                               validPrivate.pointers.data(), &omitted.seq, action)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

// Checks the policy's properties under one prefix against the lists of full names. The two plug-in
// lists and omitted come from the preparation step; the plug-in lists may be null, which leaves
// just the entity's own names. The first name that no list accepts decides the result, and the
// names after it are not examined.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_validateEntityPropertyNames(
    const DDS_PropertyQosPolicy *policy, const char *prefix, const char *const *publicNames,
    const char *const *privateNames, const char *const *validPublic, const char *const *validPrivate,
    const DDS_StringSeq *omitted, DDS_Long action) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_validateEntityPropertyNames";
    // Returns before any property is gathered, so skipping costs nothing and cannot fail.
    if (action == DDS_PROPERTY_VALIDATION_ACTION_SKIP) {
        return DDS_BOOLEAN_TRUE;
    }
    ScopedPropertySeq gathered;
    if (!gather(&gathered.seq, policy, prefix, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long length = DDS_PropertySeq_get_length(&gathered.seq);
    for (DDS_Long i = 0; i < length; ++i) {
        const char *name = DDS_PropertySeq_get_reference(&gathered.seq, i)->name;
        bool accepted = false;
        // The suffixes of an unrecognised plug-in are unknown, so names that contain its prefix
        // are let through. The match ignores case and may be anywhere in the name: an omitted
        // "my.plugin" accepts "My.Plugin.level".
        for (DDS_Long j = 0; !accepted && j < DDS_StringSeq_get_length(omitted); ++j) {
            char *const *entry = DDS_StringSeq_get_reference(omitted, j);
            if (entry == nullptr) {
                error("DDS_PropertyQosPolicy_isPrefixOmitted", DDS_LOG_GET_FAILURE_s,
                      "reference from omitted prefixes");
                continue;
            }
            accepted = *entry != nullptr && REDAString_iFindSubString(name, *entry) != nullptr;
        }
        // Private names are matched exactly and accepted without comment, but they are left out of
        // the suggestion search below, so a message does not reveal one. The calls to
        // REDAString_validateName pass null outputs because only the yes or no answer is needed at
        // this point.
        accepted = accepted || inList(name, privateNames) || (validPrivate != nullptr && inList(name, validPrivate)) ||
                   std::strstr(name, "openssl_engine.") != nullptr ||
                   REDAString_validateName(name, publicNames, nullptr, nullptr) ||
                   (validPublic != nullptr && REDAString_validateName(name, validPublic, nullptr, nullptr));
        if (accepted) {
            continue;
        }
        const char *suggestion = nullptr;
        int distance = -1;
        // The name is already known to be unexpected; this second call is made for its outputs,
        // the nearest public name and its distance.
        REDAString_validateName(name, publicNames, &suggestion, &distance);
        if (validPublic != nullptr) {
            const char *pluginSuggestion = nullptr;
            int pluginDistance = -1;
            REDAString_validateName(name, validPublic, &pluginSuggestion, &pluginDistance);
            // The plug-in name replaces the entity's suggestion only when it is strictly closer,
            // or when there is no other. Distances 3 and 2 choose the plug-in name; 3 and 3 keep
            // the entity's own.
            if (pluginSuggestion != nullptr && (suggestion == nullptr || pluginDistance < distance)) {
                suggestion = pluginSuggestion;
            }
        }
        if (suggestion == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        return reportUnexpected(METHOD_NAME, action, "", name, suggestion, "dds.participant.");
    }
    return DDS_BOOLEAN_TRUE;
}

// Checks every name in policy as a bare suffix, so the policy passed in must hold names from which
// the plug-in's prefix has already been removed. The prefix is used only to write full names into
// the message. As above, the first unexpected name decides the result.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_validate_plugin_property_suffixes(const DDS_PropertyQosPolicy *policy,
                                                                              const char *prefix,
                                                                              const char *const *publicSuffixes,
                                                                              const char *const *privateSuffixes,
                                                                              const char *skip, DDS_Long action) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_validate_plugin_property_suffixes";
    if (action == DDS_PROPERTY_VALIDATION_ACTION_SKIP) {
        return DDS_BOOLEAN_TRUE;
    }
    if (policy == nullptr) {
        error(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "policy");
        return DDS_BOOLEAN_FALSE;
    }
    // An empty prefix also changes the report: the action property is then shown under
    // "dds.participant." instead of under the plug-in.
    if (prefix == nullptr) {
        prefix = "";
    }
    const DDS_Long length = DDS_PropertySeq_get_length(&policy->value);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(&policy->value, i);
        if (p == nullptr) {
            error(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "property");
            return DDS_BOOLEAN_FALSE;
        }
        const char *name = p->name != nullptr ? p->name : "";
        // A name that contains skip, in any case, is accepted whatever the lists say. A null skip
        // must be tested first, since it means that there is no such exception.
        if ((skip != nullptr && REDAString_iFindSubString(name, skip) != nullptr) || inList(name, privateSuffixes) ||
            std::strstr(name, "openssl_engine.") != nullptr ||
            REDAString_validateName(name, publicSuffixes, nullptr, nullptr)) {
            continue;
        }
        const char *suggestion = nullptr;
        REDAString_validateName(name, publicSuffixes, &suggestion, nullptr);
        if (suggestion == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        return reportUnexpected(METHOD_NAME, action, prefix, name, suggestion,
                                *prefix != '\0' ? prefix : "dds.participant.");
    }
    return DDS_BOOLEAN_TRUE;
}

// Copies the value of "<pluginName>.create_function" into buffer, which must have room for
// DDS_PROPERTY_CREATE_FUNCTION_MAX characters and the terminator. A missing property is no error:
// the result is TRUE with an empty string, and callers test the first character to tell the cases
// apart.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_getPluginCreateFunction(char *buffer, const DDS_PropertyQosPolicy *policy,
                                                                    const char *pluginName) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_getPluginCreateFunction";
    if (buffer == nullptr || pluginName == nullptr) {
        error(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, buffer == nullptr ? "buffer" : "plugin name");
        return DDS_BOOLEAN_FALSE;
    }
    // Set before anything else can fail, so buffer holds a valid string on every path past the
    // parameter check.
    buffer[0] = '\0';
    try {
        const std::string name = std::string(pluginName) + ".create_function";
        const char *value = valueOf(policy, name.c_str());
        if (value != nullptr) {
            // The limit leaves out the terminator, so a value of exactly the maximum length still
            // fits. A longer one is refused instead of cut, as a shortened function name would not
            // match the tables.
            if (std::strlen(value) > DDS_PROPERTY_CREATE_FUNCTION_MAX) {
                error(METHOD_NAME, DDS_LOG_COPY_FAILURE_s, "createFunction");
                return DDS_BOOLEAN_FALSE;
            }
            std::strcpy(buffer, value);
        }
    } catch (const std::exception &) {
        error(METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "propertyNamePtr");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Finds out which type of plug-in a prefix stands for. A row fits if its fragment occurs in
// comparison, ignoring case, or if its create function equals the configured one exactly. The
// first fitting row wins and the prefix enters the map with that row's kind; if none fits, the
// prefix is put among the omitted ones, which is still a success.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_populateTransportPluginPrefixes(DDS_TagSeq *prefixMap,
                                                                            DDS_StringSeq *omitted,
                                                                            const DDS_PropertyQosPolicy *policy,
                                                                            const char *prefix,
                                                                            const char *comparison) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_populateTransportPluginPrefixes";
    char createFunction[DDS_PROPERTY_CREATE_FUNCTION_MAX + 1];
    if (!DDS_PropertyQosPolicy_getPluginCreateFunction(createFunction, policy, prefix)) {
        error(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "Create_function property");
        return DDS_BOOLEAN_FALSE;
    }
    for (const PROPERTYPluginRow &row : PROPERTY_VALID_PLUGIN_PROPERTIES) {
        if (REDAString_iFindSubString(comparison, row.fragment) != nullptr ||
            (createFunction[0] != '\0' && std::strcmp(row.createFunction, createFunction) == 0)) {
            return addPrefix(prefixMap, prefix, row.kind, METHOD_NAME) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
    }
    if (!DDS_StringSeq_addElement(omitted, prefix)) {
        error(METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "omittedPrefixes");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_populatePluginPrefixesPerSubtransport(DDS_TagSeq *prefixMap,
                                                                                  DDS_StringSeq *omitted,
                                                                                  const DDS_PropertyQosPolicy *policy) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_populatePluginPrefixesPerSubtransport";
    try {
        // Elements appended while walking are walked too.
        for (DDS_Long i = 0; i < DDS_TagSeq_get_length(prefixMap); ++i) {
            const DDS_Tag *tag = DDS_TagSeq_get_reference(prefixMap, i);
            if (tag == nullptr) {
                error(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "reference from prefixMap");
                return DDS_BOOLEAN_FALSE;
            }
            bool isPlugin = false;
            // Only kinds that the plug-in rows know are followed; the callback just records that
            // at least one row matched.
            forEachMatchingRow(tag->value, [&](const PROPERTYPluginRow &) { isPlugin = true; });
            if (!isPlugin || tag->name == nullptr) {
                continue;
            }
            const std::string name = tag->name;  // the map may grow below
            const char *sub = valueOf(policy, (name + ".subtransport").c_str());
            if (sub == nullptr) {
                continue;
            }
            // Two texts are needed because the subtransport's name alone may not contain a
            // transport fragment. For the prefix "my.wan" with the subtransport "UDPv4",
            // properties are looked up under "my.wan.UDPv4", while the type is recognised from
            // "dds.transport.UDPv4".
            const std::string newPrefix = name + "." + sub;
            const std::string comparison = std::string("dds.transport.") + sub;
            if (!DDS_PropertyQosPolicy_populateTransportPluginPrefixes(prefixMap, omitted, policy, newPrefix.c_str(),
                                                                       comparison.c_str())) {
                error(METHOD_NAME, OVX_LOG_ADD_FAILURE_s, "Plugin Name");
                return DDS_BOOLEAN_FALSE;
            }
        }
    } catch (const std::exception &) {
        error(METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "newPrefix");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// Derives the controllers from the property names, as no list of them is configured: each distinct
// text up to the dot after the controller's name becomes one prefix in the map.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_populateFlowControllerPrefixes(DDS_TagSeq *prefixMap,
                                                                           const DDS_PropertyQosPolicy *policy) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_populateFlowControllerPrefixes";
    ScopedPropertySeq gathered;
    if (!gather(&gathered.seq, policy, kFlowControllerPrefix, METHOD_NAME)) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long n = DDS_PropertySeq_get_length(&gathered.seq);
    const DDS_Long length = DDS_TagSeq_get_length(prefixMap);
    // Reserves for the worst case, in which every gathered property belongs to a different
    // controller. The entries already in the map are counted too, and the capacity is never
    // reduced.
    if (DDS_TagSeq_get_maximum(prefixMap) < length + n && !DDS_TagSeq_set_maximum(prefixMap, length + n)) {
        error(METHOD_NAME, DDS_LOG_SET_FAILURE_s, "maximum prefixMap");
        return DDS_BOOLEAN_FALSE;
    }
    const std::size_t skip = std::strlen(kFlowControllerPrefix);
    try {
        std::set<std::string> added;
        for (DDS_Long i = 0; i < n; ++i) {
            const char *name = DDS_PropertySeq_get_reference(&gathered.seq, i)->name;
            // The length test keeps the search inside the string. In
            // "dds.flow_controller.token_bucket.fast.x" the prefix takes 33 characters and the dot
            // is found at offset 37, so the prefix stored is the first 37 characters,
            // "dds.flow_controller.token_bucket.fast".
            const char *dot = std::strlen(name) > skip ? std::strchr(name + skip, '.') : nullptr;
            if (dot == nullptr) {
                break;
            }
            std::string controller(name, static_cast<std::size_t>(dot - name));
            // A controller usually has several properties, each giving the same prefix. The set
            // lets only the first one reach the map, so its valid names are built once.
            if (!added.insert(controller).second) {
                continue;
            }
            if (!addPrefix(prefixMap, controller.c_str(), "FLOW_CONTROLLER", METHOD_NAME)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
    } catch (const std::exception &) {
        error(METHOD_NAME, DDS_LOG_OUT_OF_RESOURCES_s, "flow controller prefix");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

// The value of the plug-in name property is itself the prefix of the history plug-in's properties.
// A writer without one adds nothing and succeeds.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_populateWriterHistoryPrefixes(DDS_TagSeq *prefixMap,
                                                                          const DDS_PropertyQosPolicy *policy) {
    const char *plugin = valueOf(policy, "dds.data_writer.history.plugin_name");
    if (plugin == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    return addPrefix(prefixMap, plugin, "WRITER_HISTORY", "DDS_PropertyQosPolicy_populateWriterHistoryPrefixes")
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

// Finds the mutability of a property that belongs to a loaded plug-in with a name of the user's
// choice, by going from the name to the plug-in, to its create function, and to that function's
// attribute table. FALSE covers both "not found" and errors, and *mutability is written only when
// TRUE is returned.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_findPropertyMutabilityUsingPluginCreateFunction(
    DDS_Long *mutability, const char *name, const DDS_PropertyQosPolicy *policy) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_findPropertyMutabilityUsingPluginCreateFunction";
    if (mutability == nullptr || name == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    for (const char *listName : PROPERTY_LOAD_PLUGINS_ARRAY) {
        const char *list = valueOf(policy, listName);
        if (list == nullptr) {
            continue;
        }
        ScopedStringSeq plugins;
        if (DDS_StringSeq_from_delimited_string(&plugins.seq, list, ',') != DDS_RETCODE_OK) {
            DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_ss,
                             "plugins names from property qos with value ", list);
            return DDS_BOOLEAN_FALSE;
        }
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&plugins.seq); ++i) {
            const char *plugin = DDS_StringSeq_get(&plugins.seq, i);
            if (plugin == nullptr) {
                DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_ss, "plugin name from ", list);
                return DDS_BOOLEAN_FALSE;
            }
            const std::size_t pluginLength = std::strlen(plugin);
            // An empty entry in the list would match every name, so it is passed over. The
            // property must also be longer than the plug-in's name, which guarantees that the step
            // past one separator below stays within the string.
            if (pluginLength == 0 || std::strncmp(name, plugin, pluginLength) != 0 ||
                std::strlen(name) <= pluginLength) {
                continue;
            }
            char createFunction[DDS_PROPERTY_CREATE_FUNCTION_MAX + 1];
            if (!DDS_PropertyQosPolicy_getPluginCreateFunction(createFunction, policy, plugin)) {
                DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_GET_FAILURE_ss,
                                 "create_function property for plugin ", plugin);
                return DDS_BOOLEAN_FALSE;
            }
            // Without a create function the plug-in's type cannot be told here, so the next name
            // in the list is tried.
            if (createFunction[0] == '\0') {
                continue;
            }
            // Steps over the plug-in's name and the separator. For the plug-in "my.udp" and the
            // property "my.udp.mtu" the offset is 7 and rest is "mtu".
            const char *rest = name + pluginLength + 1;
            for (const PROPERTYPluginValueAttributes &row : PROPERTY_PLUGIN_VALUE_ATTRIBUTES) {
                // A row counts when its create function begins with the configured text, so more
                // than one row can qualify. The loop therefore goes on if the attribute is missing
                // from the first such row.
                if (std::strncmp(row.createFunction, createFunction, std::strlen(createFunction)) != 0) {
                    continue;
                }
                const PROPERTYAttribute *found = searchTable(rest, row.attributes, row.attributeCount, false);
                if (found != nullptr) {
                    *mutability = found->mutability;
                    return DDS_BOOLEAN_TRUE;
                }
            }
        }
    }
    return DDS_BOOLEAN_FALSE;
}

// Tries three sources in order: the table of known plug-in prefixes, the plug-ins loaded by the
// policy, and the properties that belong to no plug-in. A name found in none of them, or a null
// name, is mutable.
DDS_C_API DDS_Long DDS_PropertyQosPolicyHelper_get_property_mutability(const char *name,
                                                                       const DDS_PropertyQosPolicy *policy) {
    if (name == nullptr) {
        return DDS_PROPERTY_MUTABLE;
    }
    const PROPERTYPluginValueAttributes *row =
        searchTable(name, PROPERTY_PLUGIN_VALUE_ATTRIBUTES, PROPERTY_PLUGIN_VALUE_ATTRIBUTES_COUNT, true);
    if (row != nullptr) {
        const std::size_t prefixLength = std::strlen(row->prefix);
        // The partial search only shows that the name begins with the prefix. With the prefix
        // "a.b", this test turns away "a.bc", where no dot follows, and "a.b.", where nothing
        // follows the dot; "a.b.c" passes and "c" is looked up.
        if (std::strlen(name) > prefixLength + 1 && name[prefixLength] == '.') {
            const PROPERTYAttribute *found =
                searchTable(name + prefixLength + 1, row->attributes, row->attributeCount, false);
            if (found != nullptr) {
                return found->mutability;
            }
        }
    }
    DDS_Long mutability = DDS_PROPERTY_MUTABLE;
    // A FALSE result also stands for a failure inside the search, which is treated like an unknown
    // plug-in: the lookup goes on with the last table.
    if (DDS_PropertyQosPolicy_findPropertyMutabilityUsingPluginCreateFunction(&mutability, name, policy)) {
        return mutability;
    }
    const PROPERTYAttribute *found =
        searchTable(name, PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES, PROPERTY_NO_PLUGIN_VALUE_ATTRIBUTES_COUNT, false);
    return found != nullptr ? found->mutability : DDS_PROPERTY_MUTABLE;
}

// Decides whether the new policy may replace the current one, stopping at the first property whose
// change is refused. Only new or altered properties need a mutability lookup; enabled tells
// whether the entity is already past the point up to which some properties may still change.
DDS_C_API DDS_Boolean DDS_PropertyQosPolicy_isMutabilityConsistent(const DDS_PropertyQosPolicy *newPolicy,
                                                                   const DDS_PropertyQosPolicy *currentPolicy,
                                                                   DDS_Boolean enabled) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_isMutabilityConsistent";
    if (newPolicy == nullptr || currentPolicy == nullptr) {
        error(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, newPolicy == nullptr ? "new policy" : "current policy");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_Long length = DDS_PropertySeq_get_length(&newPolicy->value);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(&newPolicy->value, i);
        if (p == nullptr) {
            error(METHOD_NAME, DDS_LOG_GET_FAILURE_s, "property");
            return DDS_BOOLEAN_FALSE;
        }
        // A property that the current policy lacks leaves current null and so counts as a change,
        // just as a different value does. An equal value is passed over, even for an immutable
        // property.
        const DDS_Property_t *current =
            p->name != nullptr ? DDS_PropertyQosPolicyHelper_lookup_property(currentPolicy, p->name) : nullptr;
        if (current != nullptr && REDAString_compare(current->value, p->value) == 0) {
            continue;
        }
        // Looked up with the new policy, whose load lists and create functions identify the
        // plug-in. A property with a null name comes back as mutable, so no reason is set and the
        // null name does not reach the message.
        const DDS_Long mutability = DDS_PropertyQosPolicyHelper_get_property_mutability(p->name, newPolicy);
        // Immutable properties are refused whether or not the entity is enabled; those that are
        // mutable until enable are refused only once it is.
        const char *reason = mutability == DDS_PROPERTY_IMMUTABLE ? "cannot modify because it is immutable"
                             : enabled && mutability == DDS_PROPERTY_MUTABLE_UNTIL_ENABLE
                                 ? "cannot modify because entity is already enabled"
                                 : nullptr;
        if (reason != nullptr) {
            DDSLog_exception(kPropertySubmodule, METHOD_NAME, DDS_LOG_INCONSISTENT_PROPERTY_sss, "entity", p->name,
                             reason);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_C_API void DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion(const DDS_PropertyQosPolicy *policy,
                                                                             DDS_Octet version[4],
                                                                             DDS_Boolean isSharedMemory) {
    static const char *const METHOD_NAME = "DDS_PropertyQosPolicy_getTransportMinimumCompatibilityVersion";
    if (version == nullptr) {
        error(METHOD_NAME, DDS_LOG_BAD_PARAMETER_s, "version");
        return;
    }
    // The version reported when the property is absent: 6.0.0.0.
    PRESProductVersion parsed = {6, 0, 0, 0};
    const DDS_Property_t *p = DDS_PropertyQosPolicyHelper_lookup_property(policy, kCompatibilityProperty);
    if (p != nullptr && (p->value == nullptr || !PRESProductVersion_fromString(&parsed, p->value))) {
        DDSLog_exception(kPropertySubmodule, METHOD_NAME, OVX_LOG_PARSER_FAILURE_ss, kCompatibilityProperty,
                         p->value != nullptr ? p->value : "NULL");
    }
    // The same four numbers are given again as arguments of the message below, so the two places
    // have to be changed together.
    static const PRESProductVersion kRobustMinimum = {7, 2, 0, 0};
    if (p != nullptr && isSharedMemory && OVXOsapiSharedMemorySemMutex_useRobustMutex() &&
        PRESProductVersion_compare(&parsed, &kRobustMinimum) < 0) {
        DDSLog_messageParamString(OVX_LOG_BIT_EXCEPTION, kPropertySubmodule, METHOD_NAME,
                                  OVX_LOG_BAD_PARAMETER_FAILURE_TEMPLATE,
                                  "Transport property '%s' is not supported for SHMEM with a value smaller than "
                                  "%d.%d.%d.%d. The value will be ignored.",
                                  kCompatibilityProperty, 7, 2, 0, 0);
    }
    version[0] = parsed.major;
    version[1] = parsed.minor;
    version[2] = parsed.release;
    version[3] = parsed.revision;
}

}  // extern "C"
