// Every allocation of a parse may fail: the parse then fails, leaves no
// block behind and the parser stays usable.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

#include "tests/support/AllocationFailure.h"
#include "tests/xml/XmlFixture.h"

using namespace xmltest;

// LeakSanitizer's switch, where the build has it.
extern "C" void __lsan_disable() __attribute__((weak));
// Both hooks are weak references: a build without the sanitizer links with their addresses null,
// so a call must test the address first.
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

// While alive, what is allocated is not reported as a leak: libxml2 loses
// blocks of its own on some of its failure paths, which are not this
// library's to free (the heap's count of live blocks checks the library).
class LeaksOfXml2Ignored {
public:
    // The sanitizer counts disable and enable calls per thread, so the two must stay paired; tying
    // them to a scope keeps the pair on early returns too.
    LeaksOfXml2Ignored() {
        if (__lsan_disable != nullptr) {
            __lsan_disable();
        }
    }
    ~LeaksOfXml2Ignored() {
        if (__lsan_enable != nullptr) {
            __lsan_enable();
        }
    }
};

// libxml2's own allocations, counted against the heap's failure switch with
// the library's while an instance lives (libxml2 allocates with malloc, out
// of the sweep's reach otherwise). libxml2 must be loaded already.
class Xml2Allocations {
public:
    using Free = void (*)(void *);
    using Malloc = void *(*)(std::size_t);
    using Realloc = void *(*)(void *, std::size_t);
    using Strdup = char *(*)(const char *);

    Xml2Allocations() {
        std::string path;
        // The walk stops at the first callback that returns non-zero. The name is copied into path
        // because it is used after the walk.
        dl_iterate_phdr(
            [](dl_phdr_info *info, std::size_t, void *data) {
                // The leading slash makes the match start at a file name, and a version suffix
                // such as libxml2.so.2 still matches.
                if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/libxml2.so") != nullptr) {
                    *static_cast<std::string *>(data) = info->dlpi_name;
                    return 1;
                }
                return 0;
            },
            &path);
        // RTLD_NOLOAD yields a handle only for a library already in the process, so the allocator
        // replaced is that of the loaded copy and never of a second one. The handle holds a
        // reference, which the destructor drops.
        handle_ = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle_ == nullptr) {
            ADD_FAILURE() << "libxml2 is not loaded";
            return;
        }
        auto memGet = reinterpret_cast<MemGet>(dlsym(handle_, "xmlMemGet"));
        memSetup_ = reinterpret_cast<MemSetup>(dlsym(handle_, "xmlMemSetup"));
        // The order matters: memGet has to fill the four saved pointers before memSetup_ installs
        // wrappers that call through them. free is passed on unchanged, since releasing a block
        // has no failure to inject.
        if (memGet == nullptr || memSetup_ == nullptr || memGet(&s_free, &s_malloc, &s_realloc, &s_strdup) != 0 ||
            memSetup_(s_free, failingMalloc, failingRealloc, failingStrdup) != 0) {
            ADD_FAILURE() << "libxml2's allocator cannot be replaced";
            // A null memSetup_ tells the destructor that there is nothing to restore.
            memSetup_ = nullptr;
        }
    }
    // The original functions go back before the handle is closed. Blocks handed out meanwhile came
    // from those same functions, so they can still be freed afterwards.
    ~Xml2Allocations() {
        if (memSetup_ != nullptr) {
            memSetup_(s_free, s_malloc, s_realloc, s_strdup);
        }
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }

private:
    using MemGet = int (*)(Free *, Malloc *, Realloc *, Strdup *);
    using MemSetup = int (*)(Free, Malloc, Realloc, Strdup);
    static void *failingMalloc(std::size_t size) { return OVXOsapiHeap_injectFailureI() ? nullptr : s_malloc(size); }
    // An injected failure leaves p untouched and still owned by the caller, as a failing realloc
    // does.
    static void *failingRealloc(void *p, std::size_t size) {
        return OVXOsapiHeap_injectFailureI() ? nullptr : s_realloc(p, size);
    }
    static char *failingStrdup(const char *text) { return OVXOsapiHeap_injectFailureI() ? nullptr : s_strdup(text); }
    // These are static because libxml2's allocator callbacks carry no context argument. So only
    // one instance may live at a time: a second would save the wrappers as the originals, and they
    // would call themselves.
    static inline Free s_free = nullptr;
    static inline Malloc s_malloc = nullptr;
    static inline Realloc s_realloc = nullptr;
    static inline Strdup s_strdup = nullptr;
    void *handle_ = nullptr;
    MemSetup memSetup_ = nullptr;
};

// The document touches many paths that allocate: $(N) becomes 4, M::C is 2 * 3, so s is bounded by
// 6 and v is a 6 by 2 array. A uses B before B is defined, and R refers to itself through a
// sequence.
const char *const kDocument = R"XML(<dds>
  <configuration_variables><element><name>N</name><value>4</value></element></configuration_variables>
  <types>
    <struct name="A"><member name="b" type="nonBasic" nonBasicTypeName="B" sequenceMaxLength="$(N)"/></struct>
    <module name="M"><const name="C" type="long" value="2 * 3"/></module>
    <enum name="E"><enumerator name="X"/><enumerator name="Y" defaultLiteral="true"/></enum>
    <union name="U">
      <discriminator type="nonBasic" nonBasicTypeName="E"/>
      <case><caseDiscriminator value="X"/><member name="s" type="string" stringMaxLength="M::C"/></case>
    </union>
    <struct name="B"><member name="v" type="long" arrayDimensions="M::C, 2" default="1"/></struct>
    <struct name="R"><member name="r" type="nonBasic" nonBasicTypeName="R" sequenceMaxLength="2"/></struct>
  </types>
</dds>)XML";

// The sweep gets three callbacks: one that prepares a run, the run itself, and a check that
// receives the result, the number of the allocation and whether one failed. One parser serves all
// the runs, so damage left by a failed parse would show in the later ones.
TEST(XmlAllocation, FailedAllocationsFailTheParseCleanly) {
    // The type-code factory and its primitives exist before the sweep.
    DDS_TypeCodeFactory_get_instance();
    DDS_XMLParser *parser = DDS_XMLParser_new();
    ASSERT_NE(parser, nullptr);
    LogCapture quiet;
    // A first parse makes what the library builds once on first use.
    const char *warmUp[] = {kDocument};
    DDS_XMLParser_free_dom(parser, DDS_XMLParser_parse_from_string(parser, nullptr, 0, warmUp, 1, nullptr));
    std::size_t baseline = 0;
    // The baseline is taken anew before a run, so blocks the parser keeps from an earlier run are
    // not counted as lost.
    allocationSweep([&] { baseline = OVXOsapiHeap_getLiveBlockCount(); },
                    [&] {
                        const char *fragments[] = {kDocument};
                        return DDS_XMLParser_parse_from_string(parser, nullptr, 0, fragments, 1, nullptr);
                    },
                    [&](DDS_XMLObject *root, long n, bool failed) {
                        if (root != nullptr) {
                            EXPECT_FALSE(failed) << n;
                            DDS_XMLParser_free_dom(parser, root);
                        }
                        // The count is compared after the tree is freed, so a failed and a
                        // successful run have to meet the same baseline.
                        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << "allocation " << n;
                    });
    DDS_XMLParser_delete(parser);
}

// Every allocation of a profile's load, libxml2's among them (its reading
// of the DTD included), may fail: the load then answers the failure.
TEST(XmlAllocation, FailedAllocationsOfTheXmlReaderFailTheLoadCleanly) {
    const char *const profile =
        "<dds><qos_library name=\"L\"><qos_profile name=\"P\"><datawriter_qos><history>"
        "<kind>KEEP_LAST_HISTORY_QOS</kind><depth>3</depth></history></datawriter_qos></qos_profile></qos_library>"
        "</dds>";
    DDS_XMLParser *parser = DDS_XMLParser_new();
    ASSERT_NE(parser, nullptr);
    LogCapture log;
    const char *fragments[] = {profile};
    // This parse has to come before Xml2Allocations, which finds libxml2 only when it is loaded.
    // It also proves the profile valid, so a later null is not the document's doing.
    DDS_XMLObject *first = DDS_XMLParser_parse_from_string(parser, nullptr, 0, fragments, 1, nullptr);
    ASSERT_NE(first, nullptr) << log.all();
    DDS_XMLParser_free_dom(parser, first);
    Xml2Allocations counted;
    std::size_t baseline = 0;
    allocationSweep(
        [&] {
            baseline = OVXOsapiHeap_getLiveBlockCount();
            // Without clearing, a message from an earlier run would satisfy the check for this
            // one.
            log.clear();
        },
        [&] {
            // The scope covers the parse alone; what the check allocates is still reported when it
            // leaks.
            LeaksOfXml2Ignored ignored;
            return DDS_XMLParser_parse_from_string(parser, nullptr, 0, fragments, 1, nullptr);
        },
        [&](DDS_XMLObject *root, long n, bool failed) {
            // A tree is accepted here even when an allocation failed, unlike in the test above.
            // Only a null result has to come with a failure and a logged message.
            if (root != nullptr) {
                DDS_XMLParser_free_dom(parser, root);
            } else {
                EXPECT_TRUE(failed) << n;
                EXPECT_GT(log.count(), 0u) << "allocation " << n << " failed the load without a message";
            }
            EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << "allocation " << n;
        });
    DDS_XMLParser_delete(parser);
}

// The same sweep over a type code read from a file. The warm-up creates and deletes it once, so
// what stays allocated after first use is already in the baseline.
TEST(XmlAllocation, FailedAllocationsFailTheTypeCodeFromAFile) {
    DDS_TypeCodeFactory_get_instance();
    const std::string file = dataPath("shapes.xml");
    LogCapture quiet;
    Ex warmEx = DDS_TC_EXCEPTION_NONE;
    DDS_TypeCodeFactory_delete_tc(
        factory(),
        DDS_TypeCodeFactory_create_tc_from_xml_file(factory(), file.c_str(), "Shape", nullptr, 10, 10, &warmEx),
        &warmEx);
    std::size_t baseline = 0;
    allocationSweep([&] { baseline = OVXOsapiHeap_getLiveBlockCount(); },
                    [&] {
                        Ex ex = DDS_TC_EXCEPTION_NONE;
                        return DDS_TypeCodeFactory_create_tc_from_xml_file(factory(), file.c_str(), "Shape", nullptr,
                                                                           10, 10, &ex);
                    },
                    [&](DDS_TypeCode *tc, long n, bool) {
                        // The check ignores the failure flag: a type code is deleted if there is
                        // one, and the live block count decides.
                        if (tc != nullptr) {
                            Ex ex = DDS_TC_EXCEPTION_NONE;
                            DDS_TypeCodeFactory_delete_tc(factory(), tc, &ex);
                        }
                        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), baseline) << "allocation " << n;
                    });
}

}  // namespace
