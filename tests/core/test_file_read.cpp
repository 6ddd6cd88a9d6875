// Reading the files the console loads: only a regular file within its limit
// is read; a pipe, device, folder or socket is refused without being opened.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "formats/FileRead.h"
#include "formats/PhosphorFile.h"
#include "tests/WaitingFifo.h"

namespace novu {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed with it.
class Folder {
  public:
    // mkdtemp rewrites the X's inside the string's own buffer, so after success pattern already
    // holds the folder's real name. On failure m_path stays empty, which Valid() reports and the
    // destructor checks, so a test asserts Valid() before it builds paths.
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "novu-file-read-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    // Passing an error_code keeps remove_all from throwing file system errors out of a destructor,
    // and a folder that could not be made is not removed at all.
    ~Folder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    std::string Path(const char* name) const { return m_path + "/" + name; }
    bool Valid() const { return !m_path.empty(); }

  private:
    std::string m_path;
};

// The stream is a temporary, so it is flushed and closed at the end of the statement, and the file
// has its full size when the reader under test looks at it. Binary mode keeps the byte count
// exact, which the limit cases depend on.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One kind of path and the outcome expected for it. The path is made by a function because the
// test's folder exists only once the test body runs, not when the list of cases is built.
struct KindCase {
    const char* name;
    // Makes what the path names; returns the path.
    std::function<std::string(const Folder&)> make;
    FileReadStatus status;
    // A part of the refusal text, searched for rather than compared whole.
    const char* reason;
};

// GoogleTest finds this by argument lookup and prints the case name in a failure. Without it the
// struct, which holds a std::function, would be shown as raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class FileReadKinds : public ::testing::TestWithParam<KindCase> {};

// The limit is 8 bytes for every case: "12345678" fits exactly and is read, "123456789" is one
// byte over and is refused.
TEST_P(FileReadKinds, ReadsRegularFilesWithinTheLimitOnly) {
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string path = GetParam().make(folder);
    const FileRead read = ReadRegularFile(path, 8);
    EXPECT_EQ(read.status, GetParam().status);
    EXPECT_NE(read.reason.find(GetParam().reason), std::string::npos) << read.reason;
    if (read.Ok()) {
        EXPECT_EQ(read.bytes, "12345678");
    } else {
        // A refusal must not hand over part of the content, or a caller could take a cut-off file
        // for a whole one.
        EXPECT_TRUE(read.bytes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileReadKinds,
    ::testing::Values(KindCase{"RegularAtTheLimit",
                               [](const Folder& f) {
                                   Write(f.Path("a"), "12345678");
                                   return f.Path("a");
                               },
                               FileReadStatus::Read, ""},
                      KindCase{"LinkToARegularFile",
                               [](const Folder& f) {
                                   Write(f.Path("a"), "12345678");
                                   // The link is judged by what it points to, so a link to a
                                   // regular file within the limit reads like the file itself.
                                   fs::create_symlink(f.Path("a"), f.Path("link"));
                                   return f.Path("link");
                               },
                               FileReadStatus::Read, ""},
                      KindCase{"OneBytePastTheLimit",
                               [](const Folder& f) {
                                   Write(f.Path("a"), "123456789");
                                   return f.Path("a");
                               },
                               FileReadStatus::TooLarge, "is larger than 8 bytes"},
                      KindCase{"Missing", [](const Folder& f) { return f.Path("none"); },
                               FileReadStatus::Missing, "does not exist"},
                      KindCase{"Folder", [](const Folder& f) { return f.Path(""); },
                               FileReadStatus::NotRegular, "is a folder"},
                      KindCase{"Device", [](const Folder&) { return std::string("/dev/zero"); },
                               FileReadStatus::NotRegular, "is a device"},
                      KindCase{"Socket",
                               [](const Folder& f) {
                                   const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                                   sockaddr_un address{};
                                   address.sun_family = AF_UNIX;
                                   // sun_path is a short fixed array; snprintf stays within it and
                                   // ends the name with a zero.
                                   std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                                                 f.Path("sock").c_str());
                                   EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address),
                                                  sizeof address),
                                             0);
                                   // Closing the descriptor does not remove the name that bind
                                   // made, so the path still names a socket when it is read.
                                   close(fd);
                                   return f.Path("sock");
                               },
                               FileReadStatus::NotRegular, "is a socket"}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe is refused before it is opened: its writer never sees a reader.
TEST(FileRead, NamedPipeIsRefusedWithoutOpeningIt) {
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    WaitingFifo fifo(folder.Path("pipe"));
    ASSERT_TRUE(fifo.Made());
    // The limit is far above zero, so the refusal has to come from the kind of the path and not
    // from its size.
    const FileRead read = ReadRegularFile(fifo.Path(), 1024);
    EXPECT_EQ(read.status, FileReadStatus::NotRegular);
    EXPECT_EQ(FileRefusalText("pipe", read), "pipe is a named pipe, not a file.");
    EXPECT_FALSE(fifo.ReaderCame());
}

TEST(FileRead, PhosphorFileLargerThanItsLimitIsRefused) {
    Folder folder;
    ASSERT_TRUE(folder.Valid());
    std::string text(MaxPhosphorFileBytes + 1, '0');
    // Four characters replace four, so the text keeps its length of one byte past the limit.
    text.replace(0, 4, "02-0");
    Write(folder.Path("p.cfg"), text);
    const std::vector<std::string> folders{folder.Path("")};
    const PhosphorLoad load = LoadPhosphor(folders, 0);
    // The file exists but is refused for its size, and the load must report that with the full
    // path and the limit in the message.
    EXPECT_EQ(load.status, PhosphorLoadStatus::Unreadable);
    EXPECT_EQ(PhosphorLoadErrorText(load, folders),
              "The phosphor file " + folder.Path("p.cfg") + " is larger than " +
                  std::to_string(MaxPhosphorFileBytes) + " bytes.");
}

} // namespace
} // namespace novu
