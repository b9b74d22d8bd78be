// Golden records: what a codec produced once, kept in a text file of
// "key value" lines beside the tests, so that a rewrite of a codec shows any
// octet or verdict it changes. DDS_C_GOLDEN_WRITE=1 in the environment
// rewrites the files from what the code does now (a deliberate change of the
// wire is reviewed in the diff of the file).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace golden {

inline std::string hex(const std::uint8_t *p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s.empty() ? "-" : s;
}
inline std::string hex(const std::vector<std::uint8_t> &v) { return hex(v.data(), v.size()); }

// Long octet strings as their length and a 64-bit FNV-1a digest: the file
// stays readable and one changed octet still shows.
inline std::string digest(const std::uint8_t *p, std::size_t n, std::size_t hexUpTo = 96) {
    if (n <= hexUpTo) {
        return hex(p, n);
    }
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ p[i]) * 0x100000001b3ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%zu#%016llx", n, static_cast<unsigned long long>(h));
    return text;
}

inline std::vector<std::uint8_t> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The regular files of a directory, sorted by name.
inline std::vector<std::string> filesIn(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] != '.') {
                names.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string sourcePath(const std::string &relative) {
    return std::string(DDS_C_TEST_SOURCE_DIR) + "/" + relative;
}

// Compares what the code gives now with the file's lines, key by key (or
// writes the file in the rewrite mode). Values hold no blanks.
inline void expectMatches(const std::string &relativeFile, const std::map<std::string, std::string> &actual) {
    const std::string path = sourcePath(relativeFile);
    const char *write = std::getenv("DDS_C_GOLDEN_WRITE");
    if (write != nullptr && std::string(write) == "1") {
        std::ofstream out(path);
        for (const auto &[key, value] : actual) {
            out << key << ' ' << value << '\n';
        }
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::map<std::string, std::string> expected;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos) {
            expected[line.substr(0, blank)] = line.substr(blank + 1);
        }
    }
    for (const auto &[key, value] : expected) {
        const auto it = actual.find(key);
        if (it == actual.end()) {
            ADD_FAILURE() << key << " is no longer produced";
        } else {
            EXPECT_EQ(it->second, value) << key;
        }
    }
    for (const auto &[key, value] : actual) {
        EXPECT_TRUE(expected.count(key) != 0) << key << " is new: " << value;
    }
}

}  // namespace golden
