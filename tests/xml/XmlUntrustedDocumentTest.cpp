// Documents as people, tools and untrusted places make them: entities and
// configuration variables that multiply a small text are refused before
// they take the memory they ask for, a refused external entity is told,
// and files that include each other are each read once.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "dds_c/dds_c_xml_qos.h"
#include "tests/xml/XmlFixture.h"

using namespace xmltest;

namespace {

// What a load in a child process answered, how much its peak resident
// memory grew meanwhile, and whether the expected message was logged.
struct Outcome {
    bool loaded = false;
    long growthKb = 0;
    bool logged = false;
};

// The peak of what is allocated, from the first call on. Under a
// sanitizer the process's resident size also holds freed blocks kept in
// quarantine, so the allocator's own hooks count the live bytes there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator interface (not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, std::size_t),
                                                         void (*)(const volatile void *));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void *);

std::atomic<long> g_live{0};
std::atomic<long> g_peak{0};

long peakKb() {
    static const bool hooked = [] {
        __sanitizer_install_malloc_and_free_hooks(
            [](const volatile void *, std::size_t size) {
                const long now = g_live += static_cast<long>(size);
                long peak = g_peak.load();
                while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
                }
            },
            [](const volatile void *p) { g_live -= static_cast<long>(__sanitizer_get_allocated_size(p)); });
        return true;
    }();
    (void)hooked;
    return g_peak.load() / 1024;
}
#else
long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
#endif

// The child may also map no more than this beyond what it has, so that a
// load that would take gigabytes fails early instead of exhausting the
// machine (it then dies or answers the failure, and the test fails).
void boundAddressSpace(std::size_t extra) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            const rlim_t now = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
            const rlimit limit{now + extra, now + extra};
            setrlimit(RLIMIT_AS, &limit);
            return;
        }
    }
}

// Runs load in a child process: a crash or a hang there fails the test
// (the hang through the test's own timeout) without taking this process.
Outcome inChild(const std::function<bool()> &load, const std::string &expected) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        boundAddressSpace(std::size_t{1} << 30);
        Outcome outcome;
        {
            LogCapture log;
            const long before = peakKb();
            outcome.loaded = load();
            outcome.growthKb = peakKb() - before;
            outcome.logged = log.contains(expected);
        }
        const ssize_t written = write(fds[1], &outcome, sizeof(outcome));
        _exit(written == static_cast<ssize_t>(sizeof(outcome)) ? 0 : 1);
    }
    close(fds[1]);
    Outcome outcome;
    const ssize_t got = read(fds[0], &outcome, sizeof(outcome));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the loading process ended abnormally";
    EXPECT_EQ(got, static_cast<ssize_t>(sizeof(outcome)));
    return outcome;
}

bool parses(const std::string &document) {
    Parser parser;
    return parser.parse(document);
}

std::string repeated(const std::string &piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

std::string profileDocument(const std::string &doctype, const std::string &participantName) {
    return "<?xml version=\"1.0\"?>\n" + doctype +
           "\n<dds><qos_library name=\"L\"><qos_profile name=\"P\"><participant_qos><participant_name><name>" +
           participantName + "</name></participant_name></participant_qos></qos_profile></qos_library></dds>\n";
}

std::string participantName(const Parser &parser) {
    DDS_XMLObject *profile = parser.find("L::P");
    DDS_Boolean notFound = DDS_BOOLEAN_TRUE;
    const DDS_DomainParticipantQos *qos =
        profile != nullptr ? DDS_XMLQosProfile_get_participant_dds_qos(profile, &notFound) : nullptr;
    return qos != nullptr && qos->participant_name.name != nullptr ? qos->participant_name.name : "<none>";
}

// Small documents that ask for a gigabyte: one entity of 50,000 characters
// named 20,000 times (in a text, then in an attribute), and variables each
// naming the one before ten times.
TEST(XmlUntrustedDocument, AmplificationIsRefusedWithinBoundedMemory) {
    const std::string entity = "<!DOCTYPE dds [<!ENTITY e \"" + std::string(50000, 'x') + "\">]>";
    std::string variables =
        "<configuration_variables><element><name>V0</name><value>" + std::string(100, 'v') + "</value></element>";
    for (int i = 1; i <= 7; ++i) {
        variables += "\n<element><name>V" + std::to_string(i) + "</name><value>" +
                     repeated("$(V" + std::to_string(i - 1) + ")", 10) + "</value></element>";
    }
    variables += "</configuration_variables>";
    const struct {
        const char *what;
        std::string document;
        const char *message;
    } rows[] = {
        {"entity in a text", profileDocument(entity, repeated("&e;", 20000)), "entity reference loop"},
        {"entity in an attribute",
         "<?xml version=\"1.0\"?>\n" + entity + "\n<dds><qos_library name=\"" + repeated("&e;", 20000) + "\"/></dds>",
         "AttValue length too long"},
        {"configuration variables", "<dds>" + variables + "<qos_library name=\"$(V7)\"/></dds>",
         "configuration variable 'V4' expands the text beyond 1048576 bytes"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome outcome = inChild([&] { return parses(row.document); }, row.message);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_TRUE(outcome.logged) << "expected a message with: " << row.message;
        EXPECT_LT(outcome.growthKb, 100 * 1024);
    }
}

TEST(XmlUntrustedDocument, EntitiesAndVariablesOfReasonableSizeAreReplaced) {
    Parser parser;
    LogCapture log;
    ASSERT_TRUE(parser.parse(
        profileDocument("<!DOCTYPE dds [<!ENTITY who \"app\"><!ENTITY twice \"&who;-&who;\">]>", "&twice; &lt;1&gt;")))
        << log.all();
    EXPECT_EQ(participantName(parser), "app-app <1>");

    // A document's variables may add texts of moderate size, up to a bound
    // on what they add in all.
    const auto document = [](int uses) {
        std::string text = "<dds><configuration_variables><element><name>BIG</name><value>" +
                           std::string(512 * 1024, 'b') + "</value></element></configuration_variables>";
        for (int i = 0; i < uses; ++i) {
            text += "<qos_library name=\"L" + std::to_string(i) + "$(BIG)\"/>";
        }
        return text + "</dds>";
    };
    EXPECT_TRUE(Parser().parse(document(8))) << log.all();
    LogCapture tooMuch;
    EXPECT_FALSE(Parser().parse(document(40)));
    EXPECT_TRUE(tooMuch.contains("configuration variable 'BIG' expands the document beyond 16777216 bytes"))
        << tooMuch.all();
}

TEST(XmlUntrustedDocument, ARefusedExternalEntityIsLogged) {
    const std::string secret = dataPath("common.xml");
    Parser parser;
    LogCapture log;
    const bool loaded =
        parser.parse(profileDocument("<!DOCTYPE dds [<!ENTITY x SYSTEM \"file://" + secret + "\">]>", "[&x;]"));
    EXPECT_TRUE(log.contains("external entity 'file://" + secret + "' is not loaded")) << log.all();
    if (loaded) {
        EXPECT_EQ(participantName(parser), "[]");
    }
}

// A scratch directory of documents that include each other.
class IncludeFiles {
public:
    IncludeFiles() {
        char pattern[] = "/tmp/dds_c_xml_includes_XXXXXX";
        dir_ = mkdtemp(pattern);
        std::filesystem::create_directory(dir_ + "/sub");
        write("self.xml", "<types><include file=\"self.xml\"/>" + type("Self") + "</types>");
        // cycle.xml -> sub/b.xml -> cycle_c.xml (next to cycle.xml) -> sub/b.xml
        write("cycle.xml", "<types><include file=\"sub/b.xml\"/>" + type("A") + "</types>");
        write("sub/b.xml", "<types><include file=\"cycle_c.xml\"/>" + type("B") + "</types>");
        write("cycle_c.xml", "<types><include file=\"sub/b.xml\"/>" + type("C") + "</types>");
        write("dds.xml", "<dds><types><include file=\"cycle.xml\"/>" + type("D") + "</types></dds>");
    }
    ~IncludeFiles() { std::filesystem::remove_all(dir_); }
    std::string path(const char *name) const { return dir_ + "/" + name; }

private:
    static std::string type(const char *name) {
        return std::string("<struct name=\"") + name + "\"><member name=\"x\" type=\"long\"/></struct>";
    }
    void write(const char *name, const std::string &text) { std::ofstream(path(name)) << text; }
    std::string dir_;
};

TEST(XmlUntrustedDocument, IncludeCyclesReadEachFileOnce) {
    IncludeFiles files;
    LogCapture log;
    DDS_XMLTypeCodeParser *types = DDS_XMLTypeCodeParser_new(255, 100, nullptr, nullptr);
    DDS_XMLObject *self = DDS_XMLTypeCodeParser_parse_from_file(types, nullptr, 0, files.path("self.xml").c_str());
    ASSERT_NE(self, nullptr) << log.all();
    EXPECT_NE(DDS_XMLTypeCode_get_dds_typecode(DDS_XMLObject_lookup(self, "Self")), nullptr);
    DDS_XMLTypeCodeParser_free_dom(types, self);
    DDS_XMLTypeCodeParser_delete(types);

    // A cycle of three files below the types of a configuration document.
    DDS_XMLParser *parser = DDS_XMLParser_new();
    DDS_XMLObject *root = DDS_XMLParser_parse_from_file(parser, nullptr, 0, files.path("dds.xml").c_str(), nullptr);
    ASSERT_NE(root, nullptr) << log.all();
    for (const char *name : {"A", "B", "C", "D"}) {
        const DDS_XMLObject *found = DDS_XMLObject_lookup(root, name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_NE(DDS_XMLTypeCode_get_dds_typecode(found), nullptr) << name;
    }
    EXPECT_FALSE(log.contains("include")) << log.all();
    DDS_XMLParser_free_dom(parser, root);
    DDS_XMLParser_delete(parser);
}

}  // namespace
