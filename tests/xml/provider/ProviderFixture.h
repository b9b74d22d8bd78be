// What the provider tests share: a scratch directory to write documents in,
// and guards that put the environment and the working directory back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace providertest {

// Sets (or unsets, with nullopt) environment variables until destroyed.
class EnvGuard {
public:
    void set(const char *name, std::optional<std::string> value) {
        const char *old = getenv(name);
        saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh directory, removed at the end; optionally the working directory
// while the guard lives.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/dds_c_provider_XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~Scratch() {
        if (!previous_.empty()) {
            EXPECT_EQ(chdir(previous_.c_str()), 0);
        }
        std::filesystem::remove_all(dir_);
    }
    std::string write(const std::string &name, const std::string &text) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    void enter() {
        previous_ = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
    std::string previous_;
};

// A document with one QoS library.
inline std::string library(const std::string &name, const std::string &profiles) {
    return "<dds>\n<qos_library name=\"" + name + "\">\n" + profiles + "</qos_library>\n</dds>\n";
}

// Only the sources a test names: no environment list, no working-directory
// files, no installation files.
inline void isolate(EnvGuard &env) {
    env.set("KLUV_QOS_PROFILES", std::nullopt);
    env.set("KLUVHOME", std::nullopt);
    env.set("KLUV_LOAD_BUILTIN_QOS_PROFILES", std::nullopt);
}

}  // namespace providertest
