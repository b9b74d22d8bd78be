// Secure participants built with the tests' plug-in suite, loaded by name
// through the property QoS like any suite.
#ifndef tests_security_SecurityFixture_h
#define tests_security_SecurityFixture_h

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dds_c/dds_c.h"
#include "dds_c/dds_c_builtin_types.h"
#include "dds_c/dds_c_security.h"
#include "dds_c/dds_c_string.h"
#include "security/plugin/TestSecurityPlugin.h"

// Loads the test plug-in library before each test, hands it the DDS string functions and resets
// its records. Participants made through create() are remembered and deleted in TearDown, after
// which the plug-in's counts of handles, tokens and suites still out must be zero. The control
// block belongs to the library, so calls(), callCount() and received() work only between SetUp and
// the dlclose in TearDown.
class SecurityFixture : public ::testing::Test {
protected:
    static constexpr const char *kPrefix = "com.ovx.serv.test";

    void SetUp() override {
        // RTLD_NOW resolves the library's undefined functions at load, so a missing one fails here
        // with dlerror() and not at some later call.
        library_ = dlopen(DDS_C_TEST_SECURITY_PLUGIN, RTLD_NOW);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto controlOf =
            reinterpret_cast<TestSecurityPluginControl *(*)()>(dlsym(library_, "TestSecurityPlugin_control"));
        auto reset = reinterpret_cast<void (*)()>(dlsym(library_, "TestSecurityPlugin_reset"));
        ASSERT_NE(controlOf, nullptr);
        ASSERT_NE(reset, nullptr);
        control_ = controlOf();
        // The library reaches the DDS string functions through these pointers, so they have to be
        // in place before a participant loads the suite.
        control_->string_dup = DDS_String_dup;
        control_->string_free = DDS_String_free;
        reset();
        factory_ = DDS_DomainParticipantFactory_get_instance();
    }

    void TearDown() override {
        // Order matters: contained entities go before their participant, and all participants
        // before the factory instance is finalized, since DDS refuses to delete a parent that
        // still has children.
        for (DDS_DomainParticipant *p : participants_) {
            EXPECT_EQ(DDS_DomainParticipant_delete_contained_entities(p), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, p), DDS_RETCODE_OK);
        }
        participants_.clear();
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
        // Googletest runs TearDown even when an assertion stopped SetUp, so the control pointer
        // and the library may still be null here.
        if (control_ != nullptr) {
            // The counters mean something only after the deletions above, and must be read before
            // dlclose unmaps the memory they live in.
            EXPECT_EQ(control_->handles_out, 0) << "handles not given back";
            EXPECT_EQ(control_->tokens_out, 0) << "tokens not given back";
            EXPECT_EQ(control_->suites_out, 0) << "suites not deleted";
        }
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }

    // A participant QoS naming the test suite, with extra properties.
    static void secureQos(DDS_DomainParticipantQos *qos,
                          const std::vector<std::pair<std::string, std::string>> &extra = {}) {
        // Overwrites the whole QoS with the factory default, so a test's own changes belong after
        // this call. The caller initializes qos beforehand and finalizes it afterwards, as
        // create() does.
        DDS_DomainParticipantFactory_get_default_participant_qos(DDS_DomainParticipantFactory_get_instance(), qos);
        DDS_PropertyQosPolicyHelper_add_property(&qos->property, "com.ovx.serv.load_plugin", kPrefix,
                                                 DDS_BOOLEAN_FALSE);
        // This property and the next start with kPrefix, the value of the load_plugin property.
        // Changing the prefix means changing these names too.
        DDS_PropertyQosPolicyHelper_add_property(&qos->property, "com.ovx.serv.test.library",
                                                 DDS_C_TEST_SECURITY_PLUGIN, DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&qos->property, "com.ovx.serv.test.create_function",
                                                 "TestSecurityPlugin_create", DDS_BOOLEAN_FALSE);
        for (const auto &[name, value] : extra) {
            DDS_PropertyQosPolicyHelper_add_property(&qos->property, name.c_str(), value.c_str(), DDS_BOOLEAN_FALSE);
        }
    }

    // Returns null when the participant is refused, so tests can check for failure; only a created
    // one is remembered for TearDown. With secure false the extra properties are ignored.
    DDS_DomainParticipant *create(DDS_DomainId_t domain, bool secure = true,
                                  const std::vector<std::pair<std::string, std::string>> &extra = {}) {
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        if (secure) {
            secureQos(&qos, extra);
        } else {
            DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &qos);
        }
        DDS_DomainParticipant *p = DDS_DomainParticipantFactory_create_participant(factory_, domain, &qos, nullptr, 0);
        // Runs whether or not creation succeeded, so the QoS strings are released on both paths.
        DDS_DomainParticipantQos_finalize(&qos);
        if (p != nullptr) {
            participants_.push_back(p);
        }
        return p;
    }

    // The recorded calls from index `from` on.
    std::vector<std::string> calls(int from = 0) const {
        // The names are copied out, so the result stays as it is while the plug-in records more.
        // An index at or past call_count gives an empty list; a negative one is not allowed.
        std::vector<std::string> out;
        for (int i = from; i < control_->call_count; ++i) {
            out.emplace_back(control_->calls[i]);
        }
        return out;
    }
    int callCount(const std::string &name) const {
        int n = 0;
        for (int i = 0; i < control_->call_count; ++i) {
            // The std::string on the left makes this a comparison of text, not of pointers, and
            // the whole name has to match.
            n += name == control_->calls[i] ? 1 : 0;
        }
        return n;
    }
    bool received(const std::string &property) const {
        for (int i = 0; i < control_->property_count; ++i) {
            if (property == control_->properties[i]) {
                return true;
            }
        }
        return false;
    }

    void *library_ = nullptr;
    TestSecurityPluginControl *control_ = nullptr;
    DDS_DomainParticipantFactory *factory_ = nullptr;
    // Deleted in the order of creation. A test that deletes a participant itself must also take it
    // out of this list, or TearDown deletes it again.
    std::vector<DDS_DomainParticipant *> participants_;
};

#endif
