#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include <string>

namespace brindlemark::testsupport {

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& path() const { return m_path; }
    // The directory as a narrow UTF-8 string, the engine's path form.
    std::string str() const { return m_path.string(); }
    // path() / relative, as a narrow string.
    std::string operator/(const std::string& relative) const { return (m_path / relative).string(); }

private:
    boost::filesystem::path m_path;
};

// Fixture giving each test its own temporary directory `tmp`.
class TempDirTest : public ::testing::Test {
protected:
    TempDir tmp;
};

}  // namespace brindlemark::testsupport
