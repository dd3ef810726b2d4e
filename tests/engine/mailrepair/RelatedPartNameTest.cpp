#include "engine/mailrepair/MailRepair.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;

TEST(RelatedPartName, AFileNameGivenOnlyInTheDispositionMovesToTheType) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    struct Case {
        const char* contentType;  // the image part's Content-Type value
        const char* disposition;  // its Content-Disposition value, or nullptr
        const char* typeAfter;    // Content-Type after the repair
        const char* fileName;     // what Python's get_filename reads back
    };
    const Case cases[] = {
        {"image/png", "inline; filename=photo.png", "image/png; name=photo.png", "photo.png"},
        {"image/png", "inline; filename=\"my photo.png\"", "image/png; name=\"my photo.png\"", "my photo.png"},
        {"image/png", "inline; filename*=UTF-8''f%C3%B6to.png", "image/png; name*=UTF-8''f%C3%B6to.png",
         "f\xc3\xb6to.png"},
        {"image/png", "inline;\r\n filename*0*=UTF-8''a%C3%A4; filename*1=\"b.png\"",
         "image/png; name*0*=UTF-8''a%C3%A4; name*1=\"b.png\"",
         "a\xc3\xa4"
         "b.png"},
        {"image/png", "inline; filename=\"=?UTF-8?B?ZsO2dG8ucG5n?=\"", "image/png; name=\"=?UTF-8?B?ZsO2dG8ucG5n?=\"",
         "f\xc3\xb6to.png"},
        // The type names the file already: it stays as it is.
        {"image/png; name=type.png", "inline; filename=disp.png", "image/png; name=type.png", "type.png"},
        // No name anywhere, no disposition at all.
        {"image/png", "inline", "image/png", "None"},
        {"image/png", nullptr, "image/png", "None"},
    };
    brindlemark::testsupport::TempDir dir;
    std::vector<std::string> paths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition ? c.disposition : "(none)");
        const std::string image = std::string("Content-Type: ") + c.contentType + "\r\nContent-ID: <i>\r\n" +
                                  (c.disposition ? std::string("Content-Disposition: ") + c.disposition + "\r\n" : "") +
                                  "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n";
        const std::string message =
            "From: a@x.example\r\nContent-Type: multipart/related; boundary=r\r\n\r\n--r\r\n"
            "Content-Type: text/html\r\n\r\n<img src=\"cid:i\">\r\n--r\r\n" +
            image + "--r--\r\n";
        CkMime m;
        ASSERT_TRUE(m.LoadMimeBytes(message.data(), message.size()));
        repairMimeHeaders(m);
        CkString out;
        m.GetMime(out);
        const std::string repaired(out.view());
        // Only the disposition goes and the type gains the name: the rest of
        // the message is as it was.
        std::string expected = message;
        const std::string oldType = std::string("Content-Type: ") + c.contentType + "\r\n";
        expected.replace(expected.find(oldType), oldType.size(), std::string("Content-Type: ") + c.typeAfter + "\r\n");
        if (c.disposition) {
            const std::string oldDisposition = std::string("Content-Disposition: ") + c.disposition + "\r\n";
            expected.erase(expected.find(oldDisposition), oldDisposition.size());
        }
        EXPECT_EQ(repaired, expected);
        paths.push_back(dir / ("m" + std::to_string(paths.size()) + ".eml"));
        std::ofstream(paths.back(), std::ios::binary) << repaired;
    }
    const auto result = brindlemark::testsupport::runPython(
        "import sys, email, email.policy\n"
        "for path in sys.argv[1:]:\n"
        "    msg = email.message_from_bytes(open(path, 'rb').read(), policy=email.policy.default)\n"
        "    part = msg.get_payload()[1]\n"
        "    sys.stdout.buffer.write(str(part.get_filename()).encode() + b'\\n')\n",
        paths);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream printed(result.out);
    for (const Case& c : cases) {
        std::string line;
        std::getline(printed, line);
        EXPECT_EQ(line, c.fileName) << (c.disposition ? c.disposition : "(none)");
    }
}
