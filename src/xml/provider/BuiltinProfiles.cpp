// The builtin QoS documents: "Baseline.Root" with the defaults of every
// entity kind, then the snippets, the baseline chain, the generic and
// pattern profiles and their experimental twins, written out once from the
// tables below.
#include <string>
#include <vector>

#include "dds_c/dds_c_qos_provider.h"

extern "C" {
// The three library names are repeated as plain text in baselineRoot(), builtin() and kSnippetLib,
// so a change here must be made there too, or callers would ask for a library the XML does not
// define. The extern matters because a const object at namespace scope otherwise has internal
// linkage in C++, unless an earlier declaration already gave it external linkage.
extern DDS_C_API const char *const DDS_BUILTIN_QOS_LIB = "BuiltinQosLib";
extern DDS_C_API const char *const DDS_BUILTIN_QOS_LIB_EXP = "BuiltinQosLibExp";
extern DDS_C_API const char *const DDS_BUILTIN_QOS_SNIPPET_LIB = "BuiltinQosSnippetLib";
// The list macro calls this once per entry: SUFFIX is pasted onto DDS_PROFILE_ to form the
// variable's name and NAME becomes its value. The names come from the list and not from kProfiles,
// so the two have to be kept in step by hand.
#define DDS_QOS_PROVIDER_DEFINE_PROFILE_(SUFFIX, NAME) extern DDS_C_API const char *const DDS_PROFILE_##SUFFIX = NAME;
#define DDS_QOS_PROVIDER_DEFINE_SNIPPET_(SUFFIX, NAME) extern DDS_C_API const char *const DDS_SNIPPET_##SUFFIX = NAME;
DDS_BUILTIN_QOS_PROFILES(DDS_QOS_PROVIDER_DEFINE_PROFILE_)
DDS_BUILTIN_QOS_SNIPPETS(DDS_QOS_PROVIDER_DEFINE_SNIPPET_)
#undef DDS_QOS_PROVIDER_DEFINE_PROFILE_
#undef DDS_QOS_PROVIDER_DEFINE_SNIPPET_
}

namespace {

// One builtin profile: its base (NULL: none), the snippets it adds, in
// order, and the QoS elements of its own.
struct BuiltinProfile {
    // Goes into the name attribute without escaping, so it must not contain quotes, ampersands or
    // angle brackets.
    const char *name;
    // Written exactly as given, with no library prefix added. A plain name therefore refers to the
    // library being written, and a base in another library has to be spelled out as
    // "Library::Profile".
    const char *base;
    // Plain snippet names; writeProfile() puts the library prefix in front of each and keeps their
    // order.
    std::vector<const char *> snippets;
    // Raw XML placed inside the profile element. It must be an empty string and not NULL when
    // there is nothing to add, since it is appended unconditionally. The pointer is borrowed, so
    // the text has to outlive the table.
    const char *body;
};

// Policy bodies the snippets share: the same policy value for topic,
// writer and reader.
std::string allEndpoints(const std::string &policy) {
    // The policy is copied unchanged into three elements, so it must be valid in all of them. For
    // example, "<history>...</history>" comes back once inside topic_qos, once inside
    // datawriter_qos and once inside datareader_qos.
    return "<topic_qos>" + policy + "</topic_qos><datawriter_qos>" + policy + "</datawriter_qos><datareader_qos>" +
           policy + "</datareader_qos>";
}

// These strings have to stay above kSnippets: objects in one source file are initialised in order
// of definition, and the table stores their c_str() pointers. They are const, so the buffers
// behind those pointers are never reallocated.
const std::string kReliable = allEndpoints("<reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>");
const std::string kBestEffort = allEndpoints("<reliability><kind>BEST_EFFORT_RELIABILITY_QOS</kind></reliability>");
const std::string kKeepLast1 = allEndpoints("<history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>1</depth></history>");
// Unlike kKeepLast1, this sets no depth; only the history kind is written.
const std::string kKeepAll = allEndpoints("<history><kind>KEEP_ALL_HISTORY_QOS</kind></history>");
const std::string kTransientLocal =
    allEndpoints("<durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>");
const std::string kTransient = allEndpoints("<durability><kind>TRANSIENT_DURABILITY_QOS</kind></durability>");
const std::string kPersistent = allEndpoints("<durability><kind>PERSISTENT_DURABILITY_QOS</kind></durability>");

// Ends in the "::" separator so that a snippet name can be appended directly, giving for instance
// "BuiltinQosSnippetLib::QosPolicy.History.KeepAll".
const char *const kSnippetLib = "BuiltinQosSnippetLib::";

// The snippets that set something; the others are named only, so that
// profiles may derive from them.
const BuiltinProfile kSnippets[] = {
    {"Optimization.ReliabilityProtocol.Common", nullptr, {}, ""},
    {"Optimization.ReliabilityProtocol.KeepAll", "Optimization.ReliabilityProtocol.Common", {}, ""},
    {"Optimization.ReliabilityProtocol.KeepLast", "Optimization.ReliabilityProtocol.Common", {}, ""},
    {"Optimization.ReliabilityProtocol.HighRate", "Optimization.ReliabilityProtocol.Common", {}, ""},
    {"Optimization.ReliabilityProtocol.LowLatency", "Optimization.ReliabilityProtocol.Common", {}, ""},
    {"Optimization.ReliabilityProtocol.LargeData", "Optimization.ReliabilityProtocol.Common", {}, ""},
    {"Optimization.DataCache.LargeData.DynamicMemAlloc", nullptr, {}, ""},
    {"Optimization.Discovery.Common", nullptr, {}, ""},
    {"Optimization.Discovery.Participant.Compact", nullptr, {}, ""},
    {"Optimization.Discovery.Endpoint.Fast", nullptr, {}, ""},
    {"Optimization.Transport.LargeBuffers", nullptr, {}, ""},
    {"QosPolicy.Reliability.Reliable", nullptr, {}, kReliable.c_str()},
    {"QosPolicy.Reliability.BestEffort", nullptr, {}, kBestEffort.c_str()},
    {"QosPolicy.History.KeepLast_1", nullptr, {}, kKeepLast1.c_str()},
    {"QosPolicy.History.KeepAll", nullptr, {}, kKeepAll.c_str()},
    {"QosPolicy.PublishMode.Asynchronous",
     nullptr,
     {},
     "<datawriter_qos><publish_mode><kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind></publish_mode></datawriter_qos>"},
    {"QosPolicy.Durability.TransientLocal", nullptr, {}, kTransientLocal.c_str()},
    {"QosPolicy.Durability.Transient", nullptr, {}, kTransient.c_str()},
    {"QosPolicy.Durability.Persistent", nullptr, {}, kPersistent.c_str()},
    {"QosPolicy.Batching.Enable", nullptr, {}, "<datawriter_qos><batch><enable>true</enable></batch></datawriter_qos>"},
    {"QosPolicy.SerializedTypes.Disable", nullptr, {}, ""},
    {"QosPolicy.Compression.Disable", nullptr, {}, ""},
    {"Feature.FlowController.838Mbps", nullptr, {}, ""},
    {"Feature.FlowController.209Mbps", nullptr, {}, ""},
    {"Feature.FlowController.52Mbps", nullptr, {}, ""},
    {"Feature.AutoTuning.Enable", nullptr, {}, ""},
    {"Feature.Monitoring.Enable", nullptr, {}, ""},
    {"Feature.Monitoring2.Enable", nullptr, {}, ""},
    {"Feature.Security.Enable", nullptr, {}, ""},
    {"Feature.LightweightSecurity.Enable", nullptr, {}, ""},
    {"Feature.TopicQuery.Enable", nullptr, {}, ""},
    {"Transport.TCP.LAN.Client", nullptr, {}, ""},
    {"Transport.TCP.WAN.Symmetric.Client", nullptr, {}, ""},
    {"Transport.TCP.WAN.Asymmetric.Server", nullptr, {}, ""},
    {"Transport.TCP.WAN.Asymmetric.Client", nullptr, {}, ""},
    {"Transport.UDP.Micro2CompatibleMessageSizeMax", nullptr, {}, ""},
    {"Transport.UDP.AvoidIPFragmentation", nullptr, {}, ""},
    {"Transport.UDP.WAN", nullptr, {}, ""},
    {"Compatibility.ParluneMicro.Version243", nullptr, {}, ""},
    {"Compatibility.OtherDDSVendor.Enable", nullptr, {}, ""},
    {"Compatibility.510Transport.Enable", nullptr, {}, ""},
};

// Snippet names as the profiles of another library name them.
#define RELIABLE "QosPolicy.Reliability.Reliable"
// The text must match a name in kSnippets character for character. Nothing here checks the
// reference, so a misspelt one would be written into the XML as it stands.
#define KEEP_LAST_1 "QosPolicy.History.KeepLast_1"
#define KEEP_ALL "QosPolicy.History.KeepAll"
#define ASYNC "QosPolicy.PublishMode.Asynchronous"
#define FC838 "Feature.FlowController.838Mbps"
#define FC209 "Feature.FlowController.209Mbps"
#define FC52 "Feature.FlowController.52Mbps"
#define RP_KEEP_ALL "Optimization.ReliabilityProtocol.KeepAll"
#define RP_KEEP_LAST "Optimization.ReliabilityProtocol.KeepLast"
#define RP_LARGE "Optimization.ReliabilityProtocol.LargeData"
#define CACHE_LARGE "Optimization.DataCache.LargeData.DynamicMemAlloc"

// Every body here is empty, so a profile gets its settings only through its base and its snippets.
// Pattern.AlarmStatus, for example, leads through Pattern.Status to
// Generic.KeepLastReliable.TransientLocal, which adds reliable, keep-last-1 and transient-local
// settings on top of Generic.Common. Each base is listed before the profiles that use it, except
// Baseline.Root, which is in the separate document from baselineRoot(); the chain is complete only
// with both documents.
const BuiltinProfile kProfiles[] = {
    {"Baseline.5.0.0", "Baseline.Root", {}, ""},
    {"Baseline.5.1.0", "Baseline.5.0.0", {}, ""},
    {"Baseline.5.2.0", "Baseline.5.1.0", {}, ""},
    {"Baseline.5.3.0", "Baseline.5.2.0", {}, ""},
    {"Baseline.6.0.0", "Baseline.5.3.0", {}, ""},
    {"Baseline.6.1.0", "Baseline.6.0.0", {}, ""},
    {"Baseline.7.0.0", "Baseline.6.1.0", {}, ""},
    {"Baseline.7.1.0", "Baseline.7.0.0", {}, ""},
    {"Baseline.7.2.0", "Baseline.7.1.0", {}, ""},
    {"Baseline.7.3.0", "Baseline.7.2.0", {}, ""},
    {"Baseline.7.4.0", "Baseline.7.3.0", {}, ""},
    {"Baseline.7.5.0", "Baseline.7.4.0", {}, ""},
    {"Baseline.7.6.0", "Baseline.7.5.0", {}, ""},
    {"Baseline", "Baseline.7.6.0", {}, ""},
    {"Generic.Common", "Baseline", {}, ""},
    {"Generic.ParluneMicroCompatibility",
     "Baseline",
     {"QosPolicy.SerializedTypes.Disable", "QosPolicy.Compression.Disable",
      "Transport.UDP.Micro2CompatibleMessageSizeMax"},
     ""},
    {"Generic.ParluneMicroCompatibility.2.4.9", "Baseline", {"Transport.UDP.Micro2CompatibleMessageSizeMax"}, ""},
    {"Generic.ParluneMicroCompatibility.2.4.3",
     "Baseline",
     {"Compatibility.ParluneMicro.Version243", "Transport.UDP.Micro2CompatibleMessageSizeMax"},
     ""},
    {"Generic.OtherDDSVendorCompatibility", "Baseline", {"Compatibility.OtherDDSVendor.Enable"}, ""},
    {"Generic.510TransportCompatibility", "Baseline", {"Compatibility.510Transport.Enable"}, ""},
    {"Generic.Monitoring.Common", "Generic.Common", {"Feature.Monitoring.Enable"}, ""},
    {"Generic.Security", "Generic.Common", {"Optimization.Discovery.Endpoint.Fast", "Feature.Security.Enable"}, ""},
    {"Generic.StrictReliable", "Generic.Common", {RELIABLE, KEEP_ALL, RP_KEEP_ALL}, ""},
    {"Generic.KeepLastReliable", "Generic.Common", {RELIABLE, KEEP_LAST_1, RP_KEEP_LAST}, ""},
    {"Generic.BestEffort", "Generic.Common", {"QosPolicy.Reliability.BestEffort", KEEP_LAST_1}, ""},
    {"Generic.StrictReliable.HighThroughput",
     "Generic.StrictReliable",
     {"Optimization.ReliabilityProtocol.HighRate", "QosPolicy.Batching.Enable"},
     ""},
    {"Generic.StrictReliable.LowLatency",
     "Generic.StrictReliable",
     {"Optimization.ReliabilityProtocol.LowLatency"},
     ""},
    {"Generic.Participant.LargeData", "Generic.Common", {RELIABLE, KEEP_ALL, RP_KEEP_ALL, FC838, FC209, FC52}, ""},
    {"Generic.Participant.LargeData.Monitoring", "Generic.Participant.LargeData", {"Feature.Monitoring.Enable"}, ""},
    {"Generic.StrictReliable.LargeData",
     "Generic.Participant.LargeData",
     {RELIABLE, KEEP_ALL, RP_LARGE, CACHE_LARGE},
     ""},
    {"Generic.KeepLastReliable.LargeData",
     "Generic.Participant.LargeData",
     {RELIABLE, KEEP_LAST_1, RP_LARGE, CACHE_LARGE},
     ""},
    {"Generic.StrictReliable.LargeData.FastFlow", "Generic.StrictReliable.LargeData", {ASYNC, FC838}, ""},
    {"Generic.StrictReliable.LargeData.MediumFlow", "Generic.StrictReliable.LargeData", {ASYNC, FC209}, ""},
    {"Generic.StrictReliable.LargeData.SlowFlow", "Generic.StrictReliable.LargeData", {ASYNC, FC52}, ""},
    {"Generic.KeepLastReliable.LargeData.FastFlow", "Generic.KeepLastReliable.LargeData", {ASYNC, FC838}, ""},
    {"Generic.KeepLastReliable.LargeData.MediumFlow", "Generic.KeepLastReliable.LargeData", {ASYNC, FC209}, ""},
    {"Generic.KeepLastReliable.LargeData.SlowFlow", "Generic.KeepLastReliable.LargeData", {ASYNC, FC52}, ""},
    {"Generic.KeepLastReliable.TransientLocal",
     "Generic.Common",
     {RELIABLE, KEEP_LAST_1, RP_KEEP_LAST, "QosPolicy.Durability.TransientLocal"},
     ""},
    {"Generic.KeepLastReliable.Transient",
     "Generic.Common",
     {RELIABLE, KEEP_LAST_1, RP_KEEP_LAST, "QosPolicy.Durability.Transient"},
     ""},
    {"Generic.KeepLastReliable.Persistent",
     "Generic.Common",
     {RELIABLE, KEEP_LAST_1, RP_KEEP_LAST, "QosPolicy.Durability.Persistent"},
     ""},
    {"Generic.AutoTuning",
     "Generic.Common",
     {RELIABLE, KEEP_ALL, "QosPolicy.Batching.Enable", "Optimization.ReliabilityProtocol.HighRate",
      "Feature.AutoTuning.Enable"},
     ""},
    {"Generic.MinimalMemoryFootprint", nullptr, {}, ""},
    {"Generic.Monitoring2",
     "Generic.MinimalMemoryFootprint",
     {KEEP_ALL, ASYNC, CACHE_LARGE, "Optimization.ReliabilityProtocol.Common"},
     ""},
    {"Generic.Monitoring2.WAN", "Generic.Monitoring2", {"Transport.UDP.WAN"}, ""},
    {"Pattern.RPC", nullptr, {KEEP_ALL}, ""},
    {"Pattern.PeriodicData", "Generic.BestEffort", {}, ""},
    {"Pattern.Streaming", "Pattern.PeriodicData", {}, ""},
    {"Pattern.ReliableStreaming", "Generic.Common", {RELIABLE, KEEP_LAST_1, RP_KEEP_LAST}, ""},
    {"Pattern.Event", "Generic.Common", {RELIABLE, KEEP_ALL, RP_KEEP_ALL}, ""},
    {"Pattern.AlarmEvent", "Pattern.Event", {}, ""},
    {"Pattern.Status", "Generic.KeepLastReliable.TransientLocal", {}, ""},
    {"Pattern.AlarmStatus", "Pattern.Status", {}, ""},
    {"Pattern.LastValueCache", "Generic.KeepLastReliable.TransientLocal", {}, ""},
};

#undef RELIABLE
#undef KEEP_LAST_1
#undef KEEP_ALL
#undef ASYNC
#undef FC838
#undef FC209
#undef FC52
#undef RP_KEEP_ALL
#undef RP_KEEP_LAST
#undef RP_LARGE
#undef CACHE_LARGE

// The experimental library: each profile derives from its namesake.
const char *const kExperimental[] = {
    "Pattern.PeriodicData",
    "Pattern.Streaming",
    "Pattern.ReliableStreaming",
    "Pattern.Event",
    "Pattern.AlarmEvent",
    "Pattern.Status",
    "Pattern.AlarmStatus",
    "Pattern.LastValueCache",
    "Generic.StrictReliable",
    "Generic.KeepLastReliable",
    "Generic.BestEffort",
    "Generic.StrictReliable.HighThroughput",
    "Generic.StrictReliable.LowLatency",
    "Generic.Participant.LargeData",
    "Generic.Participant.LargeData.Monitoring",
    "Generic.StrictReliable.LargeData",
    "Generic.KeepLastReliable.LargeData",
    "Generic.StrictReliable.LargeData.FastFlow",
    "Generic.StrictReliable.LargeData.MediumFlow",
    "Generic.StrictReliable.LargeData.SlowFlow",
    "Generic.KeepLastReliable.LargeData.FastFlow",
    "Generic.KeepLastReliable.LargeData.MediumFlow",
    "Generic.KeepLastReliable.LargeData.SlowFlow",
    "Generic.KeepLastReliable.TransientLocal",
    "Generic.KeepLastReliable.Transient",
    "Generic.KeepLastReliable.Persistent",
    "Generic.AutoTuning",
    "Generic.MinimalMemoryFootprint",
};

// Appends one profile element to out and leaves the earlier text alone. The single base becomes an
// attribute, while the snippets become a nested list, so a profile can have either, both or
// neither. snippetPrefix is put before snippet names only, never before the base, and must not be
// NULL even when there are no snippets.
void writeProfile(std::string &out, const BuiltinProfile &p, const char *snippetPrefix) {
    out += "<qos_profile name=\"";
    out += p.name;
    out += '"';
    // A root profile such as Pattern.RPC gets no base_name attribute at all; appending the NULL
    // pointer would be undefined behaviour.
    if (p.base != nullptr) {
        out += " base_name=\"";
        out += p.base;
        out += '"';
    }
    out += '>';
    // Skipped for an empty list so that no base_name element without entries is written.
    if (!p.snippets.empty()) {
        out += "<base_name>";
        for (const char *snippet : p.snippets) {
            out += "<element>";
            // With kSnippetLib as the prefix, KEEP_ALL yields
            // <element>BuiltinQosSnippetLib::QosPolicy.History.KeepAll</element>.
            out += snippetPrefix;
            out += snippet;
            out += "</element>";
        }
        out += "</base_name>";
    }
    out += p.body;
    out += "</qos_profile>\n";
}

// Opens the dds element for both documents; each builder has to close it itself.
const char kHead[] = "<dds version=\"7.6.0\">\n";

std::string baselineRoot() {
    return std::string(kHead) +
           "<qos_library name=\"BuiltinQosLib\">\n<qos_profile name=\"Baseline.Root\">"
           "<datareader_qos/><datawriter_qos/><domain_participant_qos/><subscriber_qos/><publisher_qos/>"
           "<topic_qos/></qos_profile>\n</qos_library>\n</dds>\n";
}

// Writes three libraries into one document, with the snippets first, then the profiles that use
// them, then the experimental ones derived from those. It reads the tables above, so it may run
// only once they are initialised.
std::string builtin() {
    std::string out(kHead);
    out += "<qos_library name=\"BuiltinQosSnippetLib\">\n";
    for (const BuiltinProfile &p : kSnippets) {
        // Snippets derive only from others in this same library and their own snippet lists are
        // empty, so the prefix is never used.
        writeProfile(out, p, "");
    }
    out += "</qos_library>\n<qos_library name=\"BuiltinQosLib\">\n";
    for (const BuiltinProfile &p : kProfiles) {
        // Bases stay unqualified because they are in the library being written, while the snippets
        // are in the one before it and need the prefix.
        writeProfile(out, p, kSnippetLib);
    }
    out += "</qos_library>\n<qos_library name=\"BuiltinQosLibExp\">\n";
    for (const char *name : kExperimental) {
        // The library must be spelled out because the base has the same name as the profile
        // itself: Pattern.Event here derives from "BuiltinQosLib::Pattern.Event". Each name in
        // kExperimental therefore has to exist in kProfiles. The string is a named local so that
        // its c_str() stays valid throughout the writeProfile() call.
        const std::string base = std::string("BuiltinQosLib::") + name;
        writeProfile(out, BuiltinProfile{name, base.c_str(), {}, ""}, "");
    }
    out += "</qos_library>\n</dds>\n";
    return out;
}

// Each document is one piece, written when the library is loaded.
const std::string kBaselineText = baselineRoot();
// Must stay below kSnippets, kProfiles and kExperimental, which builtin() walks during
// initialisation.
const std::string kBuiltinText = builtin();
// Borrows the buffer of kBaselineText, which is const and lives as long as the library's static
// objects, so callers must not free or modify it.
const char *const kBaselinePieces[1] = {kBaselineText.c_str()};
const char *const kBuiltinPieces[1] = {kBuiltinText.c_str()};

}  // namespace

extern "C" {
// The pointer refers to a static array whose element is filled in during this file's
// initialisation, so static initialisers in other source files should not rely on reading the
// text.
extern DDS_C_API const char *const *const DDS_BASELINE_ROOT_XML = kBaselinePieces;
// Has to equal the extent of kBaselinePieces; if the text is ever split into more pieces, change
// both together.
extern DDS_C_API const DDS_Long DDS_BASELINE_ROOT_XML_COUNT = 1;
extern DDS_C_API const char *const *const DDS_BUILTIN_XML = kBuiltinPieces;
// Tied to the extent of kBuiltinPieces in the same way.
extern DDS_C_API const DDS_Long DDS_BUILTIN_XML_COUNT = 1;
}
