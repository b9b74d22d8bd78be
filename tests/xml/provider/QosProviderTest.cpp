// The QoS provider: the sources it loads and their order, URL groups, the
// builtin libraries, default names, QoS from profiles and elements, name
// lists, and elements loaded and unloaded at run time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dds_c/dds_c_domain.h"
#include "dds_c/dds_c_domain_qos.h"
#include "dds_c/dds_c_kluv_config.h"
#include "dds_c/dds_c_publication.h"
#include "dds_c/dds_c_qos_provider.h"
#include "dds_c/dds_c_string.h"
#include "dds_c/dds_c_subscription.h"
#include "dds_c/dds_c_topic.h"
#include "src/infrastructure/qos/DomainParticipantFactoryQos.h"
#include "src/infrastructure/qos/DomainParticipantQos.h"
#include "src/publication/DataWriterQos.h"
#include "src/publication/PublisherQos.h"
#include "src/subscription/qos/SubscriptionQos.h"
#include "src/topic/TopicQos.h"
#include "tests/support/LogCapture.h"
#include "tests/xml/provider/ProviderFixture.h"

using namespace providertest;

namespace {

// A provider over the policy's own sources only.
class Provider {
public:
    // Builds the policy from the arguments and creates the provider without loading anything. The
    // documents are read at the first load or QoS query, so a test can still change the
    // environment through env() after construction. With no arguments there is no source at all
    // until a test adds one.
    explicit Provider(bool builtins = false, const std::vector<std::string> &urls = {}, const std::string &text = "",
                      bool user = false) {
        isolate(env_);
        if (!builtins) {
            // isolate has just unset this variable, which would leave the builtin libraries on; a
            // value beginning with zero turns them off. The guard undoes its changes in reverse,
            // so setting one variable twice still restores the first value.
            env_.set("KLUV_LOAD_BUILTIN_QOS_PROFILES", "0");
        }
        DDS_ProfileQosPolicy policy;
        DDS_ProfileQosPolicy_initialize(&policy);
        // The flag is inverted: user true means the working directory's files are not ignored. The
        // test of those files is the one that asks for it.
        policy.ignore_user_profile = user ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
        for (const std::string &url : urls) {
            DDS_StringSeq_addElement(&policy.url_profile, url.c_str());
        }
        // An empty text means no string source, instead of an empty document that would have to
        // parse.
        if (!text.empty()) {
            DDS_StringSeq_addElement(&policy.string_profile, text.c_str());
        }
        self_ = DDS_QosProvider_new(&policy);
        // The policy is finalized as soon as the provider exists, so the provider has to work
        // without it from here on.
        DDS_ProfileQosPolicy_finalize(&policy);
    }
    // The body runs before the members are destroyed, so the provider is deleted while the test's
    // environment is still set, and env_ restores it afterwards.
    ~Provider() { DDS_QosProvider_delete(self_); }
    DDS_QosProvider *get() const { return self_; }
    // For variables that must change after isolate has cleared them and before the provider loads.
    // They are put back with this object.
    EnvGuard &env() { return env_; }

private:
    EnvGuard env_;
    DDS_QosProvider *self_ = nullptr;
};

// Ties initialize and finalize to a scope, so an ASSERT that leaves a test early still releases
// the QoS. Pass it by reference: a copy would share the same pointers and finalize them twice.
struct WriterQos {
    DDS_DataWriterQos qos;
    WriterQos() { DDS_DataWriterQos_initialize(&qos); }
    ~WriterQos() { DDS_DataWriterQos_finalize(&qos); }
};

// Returns the code instead of checking it, because several tests expect a failure. A null topic
// asks for the QoS without a topic name to match against the filters.
DDS_ReturnCode_t writerQos(DDS_QosProvider *p, WriterQos &out, const char *library, const char *profile,
                           const char *topic = nullptr) {
    return DDS_QosProvider_get_datawriter_qos_from_profile(p, &out.qos, library, profile, topic);
}

// Copies the sequence into strings that can be compared as a whole. A null entry becomes
// "(unnamed)", since a std::string cannot be built from a null pointer; the unnamed types block in
// the type library test gives such an entry.
std::vector<std::string> names(const DDS_StringSeq &seq) {
    std::vector<std::string> out;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&seq); ++i) {
        const char *name = DDS_StringSeq_get(&seq, i);
        out.emplace_back(name != nullptr ? name : "(unnamed)");
    }
    return out;
}

// A bare profile element, so it can be wrapped by library() or loaded into an existing library.
// Depth 3 differs from the writer default of 1, which shows that a value came from here.
const char *const kDepth3 =
    "<qos_profile name=\"P\"><datawriter_qos><history><depth>3</depth></history>"
    "</datawriter_qos></qos_profile>\n";

TEST(QosProvider, BuiltinProfilesCombineTheirSnippets) {
    Provider provider(true);
    struct Row {
        const char *library;
        const char *profile;
        DDS_ReliabilityQosPolicyKind reliability;
        DDS_HistoryQosPolicyKind history;
        DDS_DurabilityQosPolicyKind durability;
    };
    // The rows differ in at least one policy from one pattern to the next: BestEffort changes the
    // reliability, AlarmStatus the durability, StrictReliable the history. The second row checks
    // that the Exp library gives the same result under the same profile name.
    const Row rows[] = {
        {"BuiltinQosLib", "Generic.StrictReliable", DDS_RELIABLE_RELIABILITY_QOS, DDS_KEEP_ALL_HISTORY_QOS,
         DDS_VOLATILE_DURABILITY_QOS},
        {"BuiltinQosLibExp", "Generic.StrictReliable", DDS_RELIABLE_RELIABILITY_QOS, DDS_KEEP_ALL_HISTORY_QOS,
         DDS_VOLATILE_DURABILITY_QOS},
        {"BuiltinQosLib", "Generic.BestEffort", DDS_BEST_EFFORT_RELIABILITY_QOS, DDS_KEEP_LAST_HISTORY_QOS,
         DDS_VOLATILE_DURABILITY_QOS},
        {"BuiltinQosLib", "Pattern.AlarmStatus", DDS_RELIABLE_RELIABILITY_QOS, DDS_KEEP_LAST_HISTORY_QOS,
         DDS_TRANSIENT_LOCAL_DURABILITY_QOS},
        {"BuiltinQosLib", "Baseline", DDS_RELIABLE_RELIABILITY_QOS, DDS_KEEP_LAST_HISTORY_QOS,
         DDS_VOLATILE_DURABILITY_QOS},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.profile);
        // A new value for each row, so nothing carries over from the profile before.
        WriterQos out;
        ASSERT_EQ(writerQos(provider.get(), out, row.library, row.profile), DDS_RETCODE_OK);
        EXPECT_EQ(out.qos.reliability.kind, row.reliability);
        EXPECT_EQ(out.qos.history.kind, row.history);
        EXPECT_EQ(out.qos.durability.kind, row.durability);
    }
    WriterQos async;
    ASSERT_EQ(
        writerQos(provider.get(), async, DDS_BUILTIN_QOS_LIB, DDS_PROFILE_GENERIC_STRICT_RELIABLE_LARGE_DATA_FAST_FLOW),
        DDS_RETCODE_OK);
    EXPECT_EQ(async.qos.publish_mode.kind, DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS);

    // The same sequence is filled three times. Each call replaces the contents, so the count of 41
    // below does not include the three library names.
    DDS_StringSeq list = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_qos_profile_libraries(provider.get(), &list), DDS_RETCODE_OK);
    // Compares the whole list, so an additional library or a different order fails too.
    EXPECT_EQ(names(list), (std::vector<std::string>{"BuiltinQosLib", "BuiltinQosSnippetLib", "BuiltinQosLibExp"}));
    ASSERT_EQ(DDS_QosProvider_get_qos_profiles(provider.get(), &list, DDS_BUILTIN_QOS_SNIPPET_LIB), DDS_RETCODE_OK);
    // The exact number of builtin snippets: adding or removing one means changing this number.
    EXPECT_EQ(DDS_StringSeq_get_length(&list), 41);
    ASSERT_EQ(DDS_QosProvider_get_qos_profiles(provider.get(), &list, DDS_BUILTIN_QOS_LIB), DDS_RETCODE_OK);
    const std::vector<std::string> lib = names(list);
    // The first and last names check the order of the list without repeating all of it.
    EXPECT_EQ(lib.front(), "Baseline.Root");
    EXPECT_EQ(lib.back(), "Pattern.LastValueCache");
    DDS_StringSeq_finalize(&list);
}

TEST(QosProvider, TheBuiltinSwitchTakesAnyValueBeginningWithZero) {
    struct Row {
        const char *value;
        bool loaded;
    };
    // Only the first character decides, so "00" and "0x" switch the libraries off like "0". An
    // empty value is set but does not begin with zero, and leaves them on.
    for (const Row &row : {Row{"0", false}, Row{"00", false}, Row{"0x", false}, Row{"1", true}, Row{"", true}}) {
        SCOPED_TRACE(row.value);
        // Asks for the builtins so that the constructor does not set the variable itself; the
        // row's value is then the one in force when the load reads it.
        Provider provider(true);
        provider.env().set("KLUV_LOAD_BUILTIN_QOS_PROFILES", std::string(row.value));
        ASSERT_EQ(DDS_QosProvider_load_profilesI(provider.get(), DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
        // There is no other source here, so profiles are loaded exactly when the builtin libraries
        // are. Having nothing to load still returns OK.
        EXPECT_EQ(DDS_QosProvider_are_profiles_loaded(provider.get()), row.loaded);
        // The builtin libraries do not bring a default profile, even when loaded.
        EXPECT_EQ(DDS_QosProvider_get_default_profile(provider.get()), nullptr);
    }
}

TEST(QosProvider, EnvironmentGroupsTryTheirAlternativesInOrder) {
    Scratch scratch;
    // The files hold the same profile P under different library names, so looking up A::P or B::P
    // tells which file was read.
    const std::string a = scratch.write("a.xml", library("A", kDepth3));
    const std::string b = scratch.write("b.xml", library("B", kDepth3));
    // c derives from b's profile: it must be read after b, into one tree.
    const std::string c = scratch.write("c.xml", library("C", "<qos_profile name=\"P\" base_name=\"B::P\"/>\n"));
    // Neither element is closed: the file opens but does not parse, unlike the missing one, which
    // does not open.
    const std::string bad = scratch.write("bad.xml", "<dds><qos_library name=\"X\">");
    const std::string missing = scratch.dir() + "/missing.xml";
    // present and absent are libraries whose profile P must or must not be found after the load. A
    // null message means that the log is not checked.
    struct Row {
        std::string list;
        DDS_ReturnCode_t rc;
        std::vector<const char *> present, absent;
        const char *message;
    };
    const Row rows[] = {
        {"[" + missing + "|" + b + "];" + c, DDS_RETCODE_OK, {"B", "C"}, {"A"}, nullptr},
        {"[file://" + a + "|file://" + b + "]", DDS_RETCODE_OK, {"A"}, {"B"}, nullptr},
        {"[" + missing + "|" + scratch.dir() + "/other.xml]",
         DDS_RETCODE_ERROR,
         {},
         {},
         "opening profiles group files"},
        {missing, DDS_RETCODE_ERROR, {}, {}, "opening profiles group files"},
        {"[" + bad + "|" + b + "]", DDS_RETCODE_ERROR, {}, {}, "bad.xml"},
        {"file://\"" + a + "\"; " + b + " ", DDS_RETCODE_OK, {"A", "B"}, {}, nullptr},
        {"str://\"<dds><qos_library name='S'><qos_profile name='P'/></qos_library></dds>\"",
         DDS_RETCODE_OK,
         {"S"},
         {},
         nullptr},
        {"[" + b, DDS_RETCODE_ERROR, {}, {}, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.list);
        Provider provider;
        // Set after construction, because the constructor clears this variable.
        provider.env().set("KLUV_QOS_PROFILES", row.list);
        LogCapture log;
        EXPECT_EQ(DDS_QosProvider_load_profilesI(provider.get(), DDS_BOOLEAN_FALSE), row.rc);
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.all();
        }
        if (row.rc != DDS_RETCODE_OK) {
            // A failed first load leaves the provider with no profiles.
            EXPECT_FALSE(DDS_QosProvider_are_profiles_loaded(provider.get()));
        }
        for (const char *lib : row.present) {
            EXPECT_NE(DDS_QosProvider_lookup_objectI(provider.get(), lib, "P"), nullptr) << lib;
        }
        for (const char *lib : row.absent) {
            EXPECT_EQ(DDS_QosProvider_lookup_objectI(provider.get(), lib, "P"), nullptr) << lib;
        }
    }
    // The profile read from c inherits b's depth.
    Provider provider;
    provider.env().set("KLUV_QOS_PROFILES", "[" + missing + "|" + b + "];" + c);
    WriterQos out;
    ASSERT_EQ(writerQos(provider.get(), out, "C", "P"), DDS_RETCODE_OK);
    // C::P sets nothing itself, so depth 3 must have come through its base B::P. That needs b.xml
    // to be read before c.xml, as the order of the groups says.
    EXPECT_EQ(out.qos.history.depth, 3);
}

TEST(QosProvider, WorkingDirectoryFilesLoadInOrderAndReloadRereadsThem) {
    Scratch scratch;
    scratch.write("KLUV_QOS_PROFILES.xml", library("First", kDepth3));
    // Its base is First::P from the other file, so KLUV_QOS_PROFILES.xml has to be read before
    // this one or the base would not be found.
    scratch.write("USER_QOS_PROFILES.xml",
                  library("Second",
                          "<qos_profile name=\"P\" base_name=\"First::P\" is_default_qos=\"true\">"
                          "<datawriter_qos><history><kind>KEEP_ALL_HISTORY_QOS</kind></history>"
                          "</datawriter_qos></qos_profile>\n"));
    // The provider looks for both files in the working directory, so this must come before the
    // first query. scratch is declared before the provider and so outlives it.
    scratch.enter();
    Provider provider(false, {}, "", true);
    WriterQos out;
    // Both names are null, which selects the default profile. is_default_qos makes that Second::P.
    ASSERT_EQ(writerQos(provider.get(), out, nullptr, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(out.qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    // The two values come from different files: KEEP_ALL from Second::P itself, depth 3 from its
    // base First::P.
    EXPECT_EQ(out.qos.history.depth, 3);
    EXPECT_STREQ(DDS_QosProvider_get_default_profile_library(provider.get()), "Second");
    // No default library was set; the name comes from the library of the default profile.
    EXPECT_STREQ(DDS_QosProvider_get_default_library(provider.get()), "Second");

    // An edited file is read only on reload.
    scratch.write("KLUV_QOS_PROFILES.xml",
                  library("First",
                          "<qos_profile name=\"P\"><datawriter_qos><history><depth>9</depth></history>"
                          "</datawriter_qos></qos_profile>\n"));
    ASSERT_EQ(writerQos(provider.get(), out, "Second", "P"), DDS_RETCODE_OK);
    EXPECT_EQ(out.qos.history.depth, 3);
    // TRUE asks for a reload. The query just above shows that a provider with documents loaded
    // does not look at the files again by itself.
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider.get(), DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    ASSERT_EQ(writerQos(provider.get(), out, "Second", "P"), DDS_RETCODE_OK);
    // The file of Second::P did not change, only its base did, so the reload must also work out
    // the inherited values again: 3 becomes 9.
    EXPECT_EQ(out.qos.history.depth, 9);

    // A malformed file fails the reload with its name and line, and the
    // profiles in force stay.
    scratch.write("USER_QOS_PROFILES.xml", "<dds>\n<qos_library name=\"Second\">\n<qos_profile name=\"P\">\n</dds>\n");
    {
        // The inner block ends the capture before the checks that follow.
        LogCapture log;
        EXPECT_NE(DDS_QosProvider_load_profilesI(provider.get(), DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("USER_QOS_PROFILES.xml")) << log.all();
        EXPECT_TRUE(log.contains("4")) << log.all();
    }
    ASSERT_EQ(writerQos(provider.get(), out, "Second", "P"), DDS_RETCODE_OK);
    // 9 is the depth from the last reload that succeeded, so the failed one did not replace the
    // documents in part.
    EXPECT_EQ(out.qos.history.depth, 9);
}

TEST(QosProvider, DefaultNamesFollowTheDocumentsAndSurviveReloadWhileTheyResolve) {
    const std::string doc =
        library("L", "<qos_profile name=\"A\"/>\n<qos_profile name=\"B\" is_default_qos=\"1\"/>\n") + "";
    Provider provider(false, {}, doc);
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider.get(), DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    // is_default_qos accepts "1" as well as "true", and B is chosen although A comes first.
    EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider.get()), "B");
    ASSERT_EQ(DDS_QosProvider_set_default_profile(provider.get(), "L", "A"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider.get(), DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    // The document still marks B as the default, but A was set by a call and still resolves after
    // the reload, so it is kept.
    EXPECT_STREQ(DDS_QosProvider_get_default_profile(provider.get()), "A");

    struct Row {
        const char *library;
        const char *profile;
        DDS_ReturnCode_t rc;
        const char *message;
    };
    // Clears the default library so that the first row, which gives no library, has nothing to
    // fall back on.
    ASSERT_EQ(DDS_QosProvider_set_default_library(provider.get(), nullptr), DDS_RETCODE_OK);
    // The first row fails before a profile is looked for, since no library is known. The other two
    // fail in the lookup, and the message reads the same whether the library or the profile is
    // unknown.
    const Row rows[] = {
        {nullptr, "A", DDS_RETCODE_ERROR, "ERROR: library not found"},
        {"L", "Z", DDS_RETCODE_ERROR, "Profile 'L::Z' not found"},
        {"Nope", "A", DDS_RETCODE_ERROR, "Profile 'Nope::A' not found"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.profile);
        LogCapture log;
        EXPECT_EQ(DDS_QosProvider_set_default_profile(provider.get(), row.library, row.profile), row.rc);
        EXPECT_TRUE(log.contains(row.message)) << log.all();
    }
    LogCapture log;
    // The name of a profile is not accepted as a library, even though L::A exists.
    EXPECT_EQ(DDS_QosProvider_set_default_library(provider.get(), "L::A"), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("Profile library 'L::A' not found")) << log.all();
    // Without a default profile the profile list has no library to read,
    // even with a default library.
    ASSERT_EQ(DDS_QosProvider_set_default_library(provider.get(), "L"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_QosProvider_set_default_profile(provider.get(), nullptr, nullptr), DDS_RETCODE_OK);
    DDS_StringSeq list = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_QosProvider_get_qos_profiles(provider.get(), &list, nullptr), DDS_RETCODE_ERROR);
    DDS_StringSeq_finalize(&list);
}

TEST(QosProvider, QosGettersResolveNamesAndElements) {
    // P holds two writer elements told apart by topic filter, T and W stand in the library outside
    // a profile, and D is the default. The depths 4 to 8 are all different, so the number in a
    // result shows which element it came from.
    const std::string doc =
        library("L",
                "<qos_profile name=\"P\">\n"
                "<datawriter_qos topic_filter=\"A*\"><history><depth>4</depth></history></datawriter_qos>\n"
                "<datawriter_qos topic_filter=\"*\"><history><depth>5</depth></history></datawriter_qos>\n"
                "</qos_profile>\n"
                "<topic_qos name=\"T\"><history><depth>6</depth></history></topic_qos>\n"
                "<writer_qos name=\"W\"><history><depth>7</depth></history></writer_qos>\n"
                "<qos_profile name=\"D\" is_default_qos=\"true\"><datawriter_qos><history><depth>8</depth></history>"
                "</datawriter_qos></qos_profile>\n");
    Provider provider(false, {}, doc);
    struct Row {
        const char *library;
        const char *profile;
        const char *topic;
        DDS_ReturnCode_t rc;
        DDS_Long depth;
    };
    // Alpha matches both "A*" and "*" and gets the first, depth 4; Beta matches only "*" and gets
    // 5. W is reached by its own name as if it were a profile.
    const Row rows[] = {
        {"L", "P", "Alpha", DDS_RETCODE_OK, 4},
        {"L", "P", "Beta", DDS_RETCODE_OK, 5},
        {"L", "W", nullptr, DDS_RETCODE_OK, 7},
        {"L", "T", nullptr, DDS_RETCODE_OK, 1},          // another kind: the writer defaults
        {"Other", nullptr, nullptr, DDS_RETCODE_OK, 8},  // a NULL profile ignores the library given
        {"L", "Missing", nullptr, DDS_RETCODE_ERROR, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.profile != nullptr ? row.profile : "default");
        WriterQos out;
        // -1 marks the value as untouched. The successful rows must overwrite it, and the row for
        // the missing profile expects it still there, so a failed query leaves the depth alone.
        out.qos.history.depth = -1;
        ASSERT_EQ(writerQos(provider.get(), out, row.library, row.profile, row.topic), row.rc);
        EXPECT_EQ(out.qos.history.depth, row.depth);
    }
    DDS_TopicQos topic;
    DDS_TopicQos_initialize(&topic);
    // The same element T that gave a writer its plain defaults gives a topic its depth of 6.
    ASSERT_EQ(DDS_QosProvider_get_topic_qos_from_profile(provider.get(), &topic, "L", "T", nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(topic.history.depth, 6);
    DDS_TopicQos_finalize(&topic);
    // Nothing to fall back on without a default profile.
    Provider empty(false, {}, library("L", kDepth3));
    LogCapture log;
    WriterQos out;
    EXPECT_EQ(writerQos(empty.get(), out, nullptr, nullptr), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("ERROR: profile not found")) << log.all();
}

TEST(QosProvider, TypeLibrariesGiveTheirTypesOnly) {
    // Three kinds of content in one document: types outside a named library, a named type library,
    // and a QoS library that must stay out of the type list.
    const std::string doc =
        "<dds><types><struct name=\"S\"><member name=\"x\" type=\"long\"/></struct></types>"
        "<type_library name=\"TL\"><struct name=\"U\"><member name=\"y\" type=\"short\"/></struct>"
        "</type_library><qos_library name=\"Q\"><qos_profile name=\"P\"/></qos_library></dds>";
    Provider provider(false, {}, doc);
    DDS_StringSeq list = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_type_libraries(provider.get(), &list), DDS_RETCODE_OK);
    // The types block has no name and shows up as a null entry, which names() turns into
    // "(unnamed)". Q is a QoS library and is not listed.
    EXPECT_EQ(names(list), (std::vector<std::string>{"(unnamed)", "TL"}));
    DDS_StringSeq_finalize(&list);
    EXPECT_NE(DDS_QosProvider_get_typecode_from_type_library(provider.get(), "TL", "U"), nullptr);
    LogCapture log;
    // Q::P exists, but it is a profile and has no type code, so the lookup gives null. The next
    // call shows that a null library gives null too.
    EXPECT_EQ(DDS_QosProvider_get_typecode_from_type_library(provider.get(), "Q", "P"), nullptr);
    EXPECT_EQ(DDS_QosProvider_get_typecode_from_type_library(provider.get(), nullptr, "U"), nullptr);
}

TEST(QosProvider, ElementsLoadAndUnloadAtRunTime) {
    Provider provider(false, {}, library("L", "<qos_profile name=\"D\" is_default_qos=\"true\"/>\n"));
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider.get(), DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    const char *name = nullptr;
    // The element goes under the existing library L, and the name handed back is the full one,
    // L::P, which the query below uses.
    ASSERT_EQ(DDS_QosProvider_load_xml_element(provider.get(), &name, "L", kDepth3), DDS_RETCODE_OK);
    EXPECT_STREQ(name, "L::P");
    WriterQos out;
    ASSERT_EQ(writerQos(provider.get(), out, "L", "P"), DDS_RETCODE_OK);
    EXPECT_EQ(out.qos.history.depth, 3);
    // An empty parent name puts the element at the top of the tree, so the name handed back has no
    // prefix.
    ASSERT_EQ(DDS_QosProvider_load_xml_element(provider.get(), &name, "", "<qos_library name=\"New\"/>"),
              DDS_RETCODE_OK);
    EXPECT_STREQ(name, "New");

    // A text that does not parse leaves the tree as it was.
    DDS_XMLObject *root = DDS_QosProvider_get_xml_root(provider.get());
    // Counted after New was added, so the comparison below is about the two failing loads alone.
    const DDS_Long children = DDS_XMLObject_get_child_count(root);
    {
        LogCapture log;
        EXPECT_EQ(DDS_QosProvider_load_xml_element(provider.get(), &name, "", "<qos_library name=\"Bad\">"),
                  DDS_RETCODE_BAD_PARAMETER);
        // This text parses; it fails because there is no library Nowhere to put it in.
        EXPECT_EQ(DDS_QosProvider_load_xml_element(provider.get(), &name, "Nowhere", kDepth3),
                  DDS_RETCODE_BAD_PARAMETER);
    }
    EXPECT_EQ(DDS_XMLObject_get_child_count(root), children);

    // Unloading the library of the default profile clears the defaults
    // that named it.
    ASSERT_EQ(DDS_QosProvider_set_default_library(provider.get(), "L"), DDS_RETCODE_OK);
    ASSERT_STREQ(DDS_QosProvider_get_default_profile(provider.get()), "D");
    ASSERT_EQ(DDS_QosProvider_unload_xml_element(provider.get(), "L"), DDS_RETCODE_OK);
    // P was added at run time and is removed with its library, just like the profiles of the
    // document.
    EXPECT_EQ(DDS_QosProvider_lookup_objectI(provider.get(), "L", "P"), nullptr);
    EXPECT_EQ(DDS_QosProvider_get_default_profile(provider.get()), nullptr);
    EXPECT_EQ(DDS_QosProvider_get_default_library(provider.get()), nullptr);
    EXPECT_EQ(DDS_QosProvider_get_default_qos_profileI(provider.get()), nullptr);
    EXPECT_EQ(DDS_QosProvider_get_default_participant_qos(provider.get()), nullptr);
    LogCapture log;
    // L no longer exists, so a second unload is a bad parameter and not a silent success.
    EXPECT_EQ(DDS_QosProvider_unload_xml_element(provider.get(), "L"), DDS_RETCODE_BAD_PARAMETER);
}

// ---- Saved QoS loads back -------------------------------------------------------------------

// One kind of QoS value: its operations, its default value, what saving
// writes every member against, how a provider gives it back, and an edit
// that changes many of its members from their defaults.
template <typename Q>
struct SavedKind {
    // Appears in the trace of a failure, together with whether the value was edited.
    const char *name;
    DDS_ReturnCode_t (*initialize)(Q *);
    // Runs after initialize and fills in the defaults. The kinds pass either the library's
    // function or a lambda here; a lambda must capture nothing, or it could not become a function
    // pointer.
    void (*defaults)(Q *);
    DDS_ReturnCode_t (*finalize)(Q *);
    // Called twice: with a null buffer it reports the size needed, then it writes the text into a
    // buffer of that size.
    DDS_ReturnCode_t (*toString)(const Q *, char *, DDS_UnsignedLong *, const Q *, const DDS_QosPrintFormat *);
    DDS_Boolean (*equals)(const Q *, const Q *);
    // Passed as the base QoS of toString. The PRINT_ALL value makes it write the members that
    // still have their defaults too, not just the differences.
    const Q *printAll;
    // Must read profile P of library L, the names under which expectSavedLoadsBack wraps the saved
    // text.
    DDS_ReturnCode_t (*load)(DDS_QosProvider *, Q *);
    // Returns void, which lets an edit use ASSERT; a failure there leaves the edit but not the
    // function that called it.
    void (*edit)(Q &);
};

template <typename Q>
void expectSavedLoadsBack(const SavedKind<Q> &kind) {
    // The first pass saves the plain defaults, the second the edited value. A member that is wrong
    // in both its default and its saved form shows in the first pass already.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(std::string(kind.name) + (edited ? " edited" : " initial"));
        // An uninitialized C struct: initialize must come before anything else touches it, and
        // finalize must follow.
        Q saved;
        ASSERT_EQ(kind.initialize(&saved), DDS_RETCODE_OK);
        kind.defaults(&saved);
        if (edited) {
            kind.edit(saved);
        }
        const DDS_QosPrintFormat format = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, 0};
        DDS_UnsignedLong size = 0;
        // The null buffer makes this a query: size comes back as the room the text needs.
        ASSERT_EQ(kind.toString(&saved, nullptr, &size, kind.printAll, &format), DDS_RETCODE_OK);
        std::string text(size, '\0');
        ASSERT_EQ(kind.toString(&saved, text.data(), &size, kind.printAll, &format), DDS_RETCODE_OK);
        // Cuts the string at the first terminator. Otherwise the terminator and any unused bytes
        // would end up in the middle of the XML put together below.
        text.resize(std::strlen(text.c_str()));
        // Declared before the provider and the load, so the messages of a failed load can be
        // printed with the text that caused it.
        LogCapture log;
        // The saved text goes inside a profile, so it has to be a bare QoS element without a
        // document around it. It reaches the provider as a string source, with the builtin
        // libraries off.
        Provider provider(false, {}, library("L", "<qos_profile name=\"P\">" + text + "</qos_profile>"));
        Q loaded;
        ASSERT_EQ(kind.initialize(&loaded), DDS_RETCODE_OK);
        // EXPECT and not ASSERT, so that the comparison still runs and both values are finalized
        // after a failure.
        EXPECT_EQ(kind.load(provider.get(), &loaded), DDS_RETCODE_OK) << log.all() << text;
        EXPECT_TRUE(kind.equals(&saved, &loaded)) << log.all() << text;
        kind.finalize(&loaded);
        kind.finalize(&saved);
    }
}

// Replaces the string through the library's own call, because finalize later releases the field. A
// literal assigned directly would be memory it must not release.
void setString(char **field, const char *value) { DDS_String_replace(field, value); }

const SavedKind<DDS_DomainParticipantFactoryQos> kFactoryKind = {
    "participant factory", DDS_DomainParticipantFactoryQos_initialize, DDS_DomainParticipantFactoryQos_get_defaultI,
    DDS_DomainParticipantFactoryQos_finalize, DDS_DomainParticipantFactoryQos_to_string_w_params,
    DDS_DomainParticipantFactoryQos_equals, DDS_DOMAINPARTICIPANTFACTORY_QOS_PRINT_ALL,
    [](DDS_QosProvider *p, DDS_DomainParticipantFactoryQos *q) {
        return DDS_QosProvider_get_participant_factory_qos_from_profile(p, q, "L", "P");
    },
    // Its profile and resource limits are saved as comments: not edited.
    [](DDS_DomainParticipantFactoryQos &q) {
        // The edited members belong to the policies that are saved as real elements. A change to a
        // commented one would be lost in the text, and the loaded value would then differ from the
        // saved one.
        q.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
        q.logging.verbosity = KLUV_CONFIG_LOG_VERBOSITY_WARNING;
        q.logging.max_files = 4;
    }};

const SavedKind<DDS_DomainParticipantQos> kParticipantKind = {
    "participant",
    DDS_DomainParticipantQos_initialize,
    [](DDS_DomainParticipantQos *q) { DDS_DomainParticipantQos_get_defaultI(q); },
    DDS_DomainParticipantQos_finalize,
    DDS_DomainParticipantQos_to_string_w_params,
    DDS_DomainParticipantQos_equals,
    DDS_DOMAINPARTICIPANT_QOS_PRINT_ALL,
    [](DDS_QosProvider *p, DDS_DomainParticipantQos *q) {
        return DDS_QosProvider_get_participant_qos_from_profile(p, q, "L", "P");
    },
    [](DDS_DomainParticipantQos &q) {
        setString(&q.participant_name.name, "named");
        // The odd nanosecond part shows that both halves of a duration are written and read.
        q.database.shutdown_timeout = DDS_Duration_t{3, 5};
        DDS_StringSeq_addElement(&q.discovery.initial_peers, "udpv4://127.0.0.1");
        // Gives the sequence one element, so that there is something to refer to below. The
        // pointer taken next points into the sequence and stays good as long as the sequence is
        // not resized.
        ASSERT_TRUE(DDS_TransportMulticastMappingSeq_ensure_length(&q.multicast_mapping.value, 1, 1));
        DDS_TransportMulticastMapping_t *m =
            DDS_TransportMulticastMappingSeq_get_reference(&q.multicast_mapping.value, 0);
        setString(&m->addresses, "[239.255.100.1,239.255.100.100]");
        setString(&m->topic_expression, "T*");
        q.user_object.data_writer_user_object = {64, 16};
        q.discovery_config.participant_liveliness_lease_duration = DDS_Duration_t{90, 0};
    }};

const SavedKind<DDS_TopicQos> kTopicKind = {
    "topic",
    DDS_TopicQos_initialize,
    [](DDS_TopicQos *q) { DDS_TopicQos_get_defaultI(q); },
    DDS_TopicQos_finalize,
    DDS_TopicQos_to_string_w_params,
    DDS_TopicQos_equals,
    DDS_TOPIC_QOS_PRINT_ALL,
    [](DDS_QosProvider *p, DDS_TopicQos *q) {
        // The null topic name asks for the QoS without a filter match; the saved element has to be
        // found that way.
        return DDS_QosProvider_get_topic_qos_from_profile(p, q, "L", "P", nullptr);
    },
    [](DDS_TopicQos &q) {
        q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        q.deadline.period = DDS_Duration_t{7, 500};
        // A special duration and not a length of time: saving and loading must bring back the same
        // pair of seconds and nanoseconds.
        q.lifespan.duration = DDS_Duration_t{DDS_DURATION_AUTO_SEC, DDS_DURATION_AUTO_NSEC};
        // Two identifiers joined in one mask, so the text has to carry a combination and not just
        // a single name.
        q.representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_ZLIB | DDS_COMPRESSION_ID_LZ4;
        q.history.depth = 9;
    }};

const SavedKind<DDS_PublisherQos> kPublisherKind = {"publisher",
                                                    DDS_PublisherQos_initialize,
                                                    [](DDS_PublisherQos *q) { DDS_PublisherQos_get_defaultI(q); },
                                                    DDS_PublisherQos_finalize,
                                                    DDS_PublisherQos_to_string_w_params,
                                                    DDS_PublisherQos_equals,
                                                    DDS_PUBLISHER_QOS_PRINT_ALL,
                                                    [](DDS_QosProvider *p, DDS_PublisherQos *q) {
                                                        return DDS_QosProvider_get_publisher_qos_from_profile(p, q, "L",
                                                                                                              "P");
                                                    },
                                                    [](DDS_PublisherQos &q) {
                                                        q.presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
                                                        // Adds a partition name, which checks that a
                                                        // sequence of strings survives, as the string below
                                                        // does for a single one.
                                                        DDS_StringSeq_addElement(&q.partition.name, "part");
                                                        setString(&q.publisher_name.name, "pub");
                                                    }};

const SavedKind<DDS_SubscriberQos> kSubscriberKind = {"subscriber",
                                                      DDS_SubscriberQos_initialize,
                                                      DDS_SubscriberQos_get_defaultI,
                                                      DDS_SubscriberQos_finalize,
                                                      DDS_SubscriberQos_to_string_w_params,
                                                      DDS_SubscriberQos_equals,
                                                      DDS_SUBSCRIBER_QOS_PRINT_ALL,
                                                      [](DDS_QosProvider *p, DDS_SubscriberQos *q) {
                                                          return DDS_QosProvider_get_subscriber_qos_from_profile(
                                                              p, q, "L", "P");
                                                      },
                                                      [](DDS_SubscriberQos &q) {
                                                          // Differs from the publisher's edit, which changes
                                                          // access_scope, so the two kinds check different
                                                          // members of the presentation policy.
                                                          q.presentation.ordered_access = DDS_BOOLEAN_TRUE;
                                                          DDS_StringSeq_addElement(&q.partition.name, "part");
                                                          setString(&q.subscriber_name.name, "sub");
                                                      }};

const SavedKind<DDS_DataWriterQos> kWriterKind = {
    "data writer",
    DDS_DataWriterQos_initialize,
    [](DDS_DataWriterQos *q) { DDS_DataWriterQos_get_defaultI(q); },
    DDS_DataWriterQos_finalize,
    DDS_DataWriterQos_to_string_w_params,
    DDS_DataWriterQos_equals,
    DDS_DATAWRITER_QOS_PRINT_ALL,
    [](DDS_QosProvider *p, DDS_DataWriterQos *q) {
        return DDS_QosProvider_get_datawriter_qos_from_profile(p, q, "L", "P", nullptr);
    },
    [](DDS_DataWriterQos &q) {
        q.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
        q.ownership_strength.value = 12;
        // 1.25 seconds, with a nanosecond part of nine digits that must come back exactly.
        q.protocol.rtps_reliable_writer.heartbeat_period = DDS_Duration_t{1, 250000000};
        q.representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_LZ4;
        // A negative number of seconds, which is not a usable lifespan but must be saved and
        // loaded as it stands.
        q.lifespan.duration = DDS_Duration_t{-3, 0};
        setString(&q.publication_name.name, "writer");
    }};

const SavedKind<DDS_DataReaderQos> kReaderKind = {
    "data reader",
    DDS_DataReaderQos_initialize,
    [](DDS_DataReaderQos *q) { DDS_DataReaderQos_get_defaultI(q); },
    DDS_DataReaderQos_finalize,
    DDS_DataReaderQos_to_string_w_params,
    DDS_DataReaderQos_equals,
    DDS_DATAREADER_QOS_PRINT_ALL,
    [](DDS_QosProvider *p, DDS_DataReaderQos *q) {
        return DDS_QosProvider_get_datareader_qos_from_profile(p, q, "L", "P", nullptr);
    },
    [](DDS_DataReaderQos &q) {
        q.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        // One microsecond: the seconds are zero, so the whole value lies in the nanoseconds.
        q.time_based_filter.minimum_separation = DDS_Duration_t{0, 1000};
        // The mask of all identifiers, beside the single one of the writer and the pair of the
        // topic.
        q.representation.compression_settings.compression_ids = DDS_COMPRESSION_ID_MASK_ALL;
        setString(&q.subscription_name.name, "reader");
    }};

// What the library saves with every member written, initial or changed,
// a provider loads back equal.
TEST(QosProvider, EverySavedQosLoadsBackEqual) {
    // The template reports failures without stopping this test, so a kind that fails does not hide
    // the results of those after it.
    expectSavedLoadsBack(kFactoryKind);
    expectSavedLoadsBack(kParticipantKind);
    expectSavedLoadsBack(kTopicKind);
    expectSavedLoadsBack(kPublisherKind);
    expectSavedLoadsBack(kSubscriberKind);
    expectSavedLoadsBack(kWriterKind);
    expectSavedLoadsBack(kReaderKind);
}

// A base that no loaded document holds is named with the profile that
// names it and the file it stands in.
TEST(QosProvider, AMissingBaseNamesItsProfileAndFile) {
    Scratch scratch;
    const std::string file =
        scratch.write("telemetry.xml", library("Lib",
                                               "<qos_profile name=\"Telemetry\">\n"
                                               "<datawriter_qos>\n"
                                               "<base_name><element>TelemetryLib::NoSuchProfile</element></base_name>\n"
                                               "</datawriter_qos>\n</qos_profile>\n"));
    Provider provider(false, {file});
    LogCapture log;
    EXPECT_NE(DDS_QosProvider_load_profilesI(provider.get(), DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    // The profile is named with its library, Lib::Telemetry, although the base is given inside its
    // datawriter_qos.
    EXPECT_TRUE(log.contains("base 'TelemetryLib::NoSuchProfile' of 'Lib::Telemetry' (line 5 of " + file + ")"))
        << log.all();
}

}  // namespace
