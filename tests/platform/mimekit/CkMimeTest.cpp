#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "tests/platform/mimekit/MimeFixtures.h"

#include <gtest/gtest.h>

#include <string>

using mimekit_test::allFixtures;
using mimekit_test::withCrLf;

namespace {

std::string render(const CkMime &m) {
  CkString s;
  m.GetMime(s);
  return std::string(s.view());
}

std::string header(const CkMime &m, const char *name) {
  CkString s;
  m.GetHeaderField(name, s);
  return std::string(s.view());
}


}  // namespace

TEST(CkMimeFidelity, UnchangedMessageRendersByteIdentical) {
  for (const auto &f : allFixtures()) {
    SCOPED_TRACE(f.name);
    CkMime m;
    m.put_Utf8(true);
    EXPECT_TRUE(m.LoadMimeBytes(f.bytes.data(), f.bytes.size()));
    EXPECT_EQ(render(m), f.bytes);
    CkByteData b;
    m.GetMimeBytes(b);
    EXPECT_EQ(std::string(b.view()), f.bytes);
  }
}

TEST(CkMimeFidelity, UnloadableInputComesBackUnchanged) {
  const std::string cases[] = {"", "no colon on the first line\nSubject: x\n\nbody\n",
                               std::string("From \0x\n", 8)};
  for (const auto &input : cases) {
    CkMime m;
    EXPECT_FALSE(m.LoadMimeBytes(input.data(), input.size()));
    EXPECT_EQ(render(m), input);
    EXPECT_EQ(m.get_NumParts(), 0);
    EXPECT_FALSE(m.SetHeaderField("Subject", "x"));
    EXPECT_EQ(render(m), input);
  }
}

TEST(CkMimeFidelity, LengthTakingLoadKeepsBytesAfterNul) {
  const std::string msg("Subject: nul\r\n\r\nbefore\0after\r\n", 30);
  CkMime m;
  ASSERT_TRUE(m.LoadMimeBytes(msg.data(), msg.size()));
  EXPECT_EQ(render(m), msg);
  CkString body;
  m.GetEntireBody(body);
  EXPECT_EQ(std::string(body.view()), std::string("before\0after\r\n", 14));
  // The C-string load stops at the NUL, as a C string does.
  CkMime c;
  ASSERT_TRUE(c.LoadMime(msg.c_str()));
  EXPECT_EQ(render(c), "Subject: nul\r\n\r\nbefore");
}

TEST(CkMimeFidelity, TopLevelHeaderChangeKeepsEverythingElse) {
  for (const auto &f : allFixtures()) {
    SCOPED_TRACE(f.name);
    CkMime m;
    ASSERT_TRUE(m.LoadMimeBytes(f.bytes.data(), f.bytes.size()));
    ASSERT_TRUE(m.SetHeaderField("Subject", "changed"));
    const std::string out = render(m);
    const bool crlf = f.bytes.find("\r\n") != std::string::npos && f.name.find("mixed") == std::string::npos;
    // Exactly the Subject line differs.
    const std::size_t start = f.bytes.find("Subject:");
    ASSERT_NE(start, std::string::npos);
    std::size_t end = f.bytes.find('\n', start) + 1;
    while (end < f.bytes.size() && (f.bytes[end] == ' ' || f.bytes[end] == '\t')) end = f.bytes.find('\n', end) + 1;
    std::string expected = f.bytes.substr(0, start) + "Subject: changed" + (crlf ? "\r\n" : "\n") + f.bytes.substr(end);
    if (f.name == "mixed_eol") expected = "Subject: changed\r\nFrom: x@y\n\r\nline1\nline2\r\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(header(m, "Subject"), "changed");
  }
}
