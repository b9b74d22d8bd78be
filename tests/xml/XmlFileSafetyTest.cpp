// What the parsers read from the file system: only regular files of a
// bounded size, so that a device or a FIFO named by a document, a file
// name or a URL fails at once instead of hanging; URL lists that fail
// leave nothing behind; and case labels a discriminator cannot hold.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/osapi/Heap.h"
#include "src/xml/XmlInternal.h"
#include "tests/xml/XmlFixture.h"

using namespace xmltest;

namespace {

// A scratch directory with a FIFO, a directory, an oversized sparse file,
// a valid document and an invalid one.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/dds_c_xml_files_XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        dir_ = mkdtemp(pattern);
        fifo_ = dir_ + "/fifo.xml";
        // Opening a FIFO for reading normally blocks until a writer appears, and none does here; a
        // parser that simply opened it would hang the test.
        EXPECT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        std::filesystem::create_directory(dir_ + "/dir.xml");
        huge_ = dir_ + "/huge.xml";
        std::ofstream(huge_).close();
        // resize_file needs an existing file, hence the empty one made just before. Growing it
        // writes no data, and one byte above the limit is the smallest size over it.
        std::filesystem::resize_file(huge_, static_cast<std::uintmax_t>(DDS_XML_FILE_SIZE_MAX) + 1);
        good_ = dir_ + "/good.xml";
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before a test reads it.
        std::ofstream(good_)
            << "<dds><types><struct name=\"G\"><member name=\"x\" type=\"long\"/></struct></types></dds>";
        bad_ = dir_ + "/bad.xml";
        // The elements are left open, so the file can be read but is not well-formed.
        std::ofstream(bad_) << "<dds><types><struct name=\"B\">";
    }
    ~Scratch() { std::filesystem::remove_all(dir_); }
    std::string dir_, fifo_, huge_, good_, bad_;
};

DDS_XMLObject *parseFile(DDS_XMLParser *parser, const std::string &name) {
    return DDS_XMLParser_parse_from_file(parser, nullptr, 0, name.c_str(), nullptr);
}

TEST(XmlFileSafety, OnlyRegularFilesOfBoundedSizeAreRead) {
    Scratch scratch;
    DDS_XMLParser *parser = DDS_XMLParser_new();
    ASSERT_NE(parser, nullptr);
    // /dev/zero never reaches an end of file, so reading it to the end would not return.
    for (const std::string &name :
         {std::string("/dev/zero"), scratch.fifo_, scratch.dir_ + "/dir.xml", scratch.huge_}) {
        SCOPED_TRACE(name);
        // A fresh capture per name keeps one file's message from satisfying the check for the
        // next.
        LogCapture log;
        EXPECT_EQ(parseFile(parser, name), nullptr);
        EXPECT_TRUE(log.contains("is not a regular file") || log.contains("is larger than")) << log.all();
    }
    // The same parser must still load a valid file after the refusals.
    DDS_XMLObject *root = parseFile(parser, scratch.good_);
    ASSERT_NE(root, nullptr);
    DDS_XMLParser_free_dom(parser, root);
    DDS_XMLParser_delete(parser);

    DDS_XMLTypeCodeParser *types = DDS_XMLTypeCodeParser_new(255, 100, nullptr, nullptr);
    for (const std::string &name : {std::string("/dev/zero"), scratch.fifo_}) {
        EXPECT_EQ(DDS_XMLTypeCodeParser_parse_from_file(types, nullptr, 0, name.c_str()), nullptr) << name;
    }
    DDS_XMLTypeCodeParser_delete(types);
}

TEST(XmlFileSafety, AnIncludeOfADeviceOrAFifoFails) {
    Scratch scratch;
    for (const std::string &name : {std::string("/dev/zero"), scratch.fifo_}) {
        SCOPED_TRACE(name);
        // The capture has to exist before the document, because TypesDocument parses in its
        // constructor.
        LogCapture log;
        TypesDocument doc("<types><include file=\"" + name + "\"/></types>");
        EXPECT_EQ(doc.root(), nullptr);
        EXPECT_TRUE(log.contains("is not a regular file")) << log.all();
    }
}

TEST(XmlFileSafety, UrlListsRefuseWhatIsNotARegularFile) {
    Scratch scratch;
    DDS_XMLParser *parser = DDS_XMLParser_new();
    // The forms are a file URL, a bracketed group of alternatives and a bare path. In the group
    // the valid file comes second, yet null is expected: a FIFO fails the list, while a missing
    // file only passes the turn to the next alternative.
    for (const std::string &list :
         {"file://" + scratch.fifo_, "[" + scratch.fifo_ + "|" + scratch.good_ + "]", std::string("/dev/zero")}) {
        SCOPED_TRACE(list);
        LogCapture log;
        EXPECT_EQ(DDS_XMLParser_parse_from_url_list(parser, nullptr, 0, list.c_str(), nullptr), nullptr);
        EXPECT_TRUE(log.contains("is not a regular file")) << log.all();
    }
    DDS_XMLParser_delete(parser);
}

TEST(XmlFileSafety, AFailingUrlListStartedWithoutATreeLeavesNone) {
    Scratch scratch;
    DDS_XMLParser *parser = DDS_XMLParser_new();
    const std::string inline_ =
        "str://\"<dds><types><struct name='S'><member name='x' type='long'/></struct></types></dds>\"";
    // Semicolons separate groups and bars separate alternatives. In each list something valid
    // comes first, so a tree already exists when the later part fails and has to be freed. The
    // inline alternative does not end its group, so bad_ is still read.
    for (const std::string &list : {scratch.good_ + ";" + scratch.bad_, inline_ + ";" + scratch.bad_,
                                    "[" + inline_ + "|" + scratch.bad_ + "]", scratch.good_ + ";" + scratch.fifo_}) {
        SCOPED_TRACE(list);
        // The parser keeps what it last read (the document's directory,
        // the files' digests): the second load is measured.
        EXPECT_EQ(DDS_XMLParser_parse_from_url_list(parser, nullptr, 0, list.c_str(), nullptr), nullptr);
        const std::size_t before = OVXOsapiHeap_getLiveBlockCount();
        EXPECT_EQ(DDS_XMLParser_parse_from_url_list(parser, nullptr, 0, list.c_str(), nullptr), nullptr);
        EXPECT_EQ(OVXOsapiHeap_getLiveBlockCount(), before);
    }
    // A tree the caller passed keeps what the earlier groups merged into it.
    const char *fragments[] = {"<dds/>"};
    DDS_XMLObject *root = DDS_XMLParser_parse_from_string(parser, nullptr, 0, fragments, 1, nullptr);
    ASSERT_NE(root, nullptr);
    // Null reports the failure but does not take the tree away: root stays the caller's to free,
    // and G from the first group is still in it.
    EXPECT_EQ(DDS_XMLParser_parse_from_url_list(parser, nullptr, 0, (scratch.good_ + ";" + scratch.bad_).c_str(), root),
              nullptr);
    EXPECT_NE(DDS_XMLObject_lookup(root, "G"), nullptr);
    DDS_XMLParser_free_dom(parser, root);
    DDS_XMLParser_delete(parser);
}

TEST(XmlFileSafety, UrlGroupsReportWhatTheyLoaded) {
    Scratch scratch;
    DDS_XMLParser *parser = DDS_XMLParser_new();
    const std::string missing = scratch.dir_ + "/missing.xml";
    struct Row {
        std::string group;
        DDS_ReturnCode_t rc;
        bool loaded;
        bool tree;
    };
    // A missing file is skipped in favour of the next alternative, and alone it is no error: OK,
    // nothing loaded, no tree. An inline document builds a tree but does not count as loaded. An
    // unclosed bracket is an error before anything loads, whereas a malformed file counts as
    // loaded and still ends in an error without a tree.
    const Row rows[] = {
        {"[" + missing + "|" + scratch.good_ + "]", DDS_RETCODE_OK, true, true},
        {"file://" + missing, DDS_RETCODE_OK, false, false},
        {"str://\"<dds/>\"", DDS_RETCODE_OK, false, true},
        {"[" + scratch.good_, DDS_RETCODE_ERROR, false, false},
        {"file://" + scratch.bad_, DDS_RETCODE_ERROR, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.group);
        DDS_XMLObject *root = nullptr;
        // Starting from the opposite of the expected value proves that the call sets the flag in
        // each row.
        bool loaded = !row.loaded;
        EXPECT_EQ(DDS_XMLParser_parse_from_url_group(parser, &root, &loaded, nullptr, 0, row.group.c_str(), nullptr),
                  row.rc);
        EXPECT_EQ(loaded, row.loaded);
        EXPECT_EQ(root != nullptr, row.tree);
        if (root != nullptr) {
            DDS_XMLParser_free_dom(parser, root);
        }
    }
    DDS_XMLParser_delete(parser);
}

// A boolean holds 0 or 1, so the label 2 is out of range as written. LATE is 5 but is declared
// after the union, so its value has to be checked although the label is read before the constant.
TEST(XmlFileSafety, ACaseLabelTheDiscriminatorCannotHoldIsRefused) {
    for (const char *label : {"2", "LATE"}) {
        SCOPED_TRACE(label);
        LogCapture log;
        TypesDocument doc(std::string("<types><union name=\"U\"><discriminator type=\"boolean\"/>"
                                      "<case><caseDiscriminator value=\"") +
                          label +
                          "\"/><member name=\"a\" type=\"long\"/></case></union>"
                          "<const name=\"LATE\" type=\"long\" value=\"5\"/></types>");
        EXPECT_EQ(doc.root(), nullptr);
    }
    // The counterpart: 1 fits a boolean and default needs no value, so the refusals above come
    // from the labels and not from the boolean discriminator.
    TypesDocument good(
        "<types><union name=\"U\"><discriminator type=\"boolean\"/>"
        "<case><caseDiscriminator value=\"1\"/><member name=\"a\" type=\"long\"/></case>"
        "<case><caseDiscriminator value=\"default\"/><member name=\"b\" type=\"short\"/></case>"
        "</union></types>");
    EXPECT_NE(good.type("U"), nullptr);
}

}  // namespace
