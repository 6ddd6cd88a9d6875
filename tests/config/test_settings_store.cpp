// The configuration file: what a save writes, what it keeps of what it does
// not own, and that a save that fails or is cut off leaves the old file whole.
// The full and read-only disks are small tmpfs mounts in a mount namespace of
// the test's own (root, or root inside the user namespace the test command
// runs in); without one those cases are skipped.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "config/SettingsStore.h"
#include "engine/SessionState.h"
#include "formats/ConfigStore.h"
#include "formats/IniText.h"

namespace novu {
namespace {

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// What QSettings itself reads from a file: the judge of every text we write.
QVariantMap ReadBack(const QString& path) {
    QVariantMap values;
    const QSettings ini(path, QSettings::IniFormat);
    for (const QString& key : ini.allKeys()) {
        values.insert(key, ini.value(key));
    }
    return values;
}

QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// ------------------------------------------------------------- the INI text

struct EditCase {
    const char* name;
    std::string original;
    std::vector<IniEntry> entries;
    std::string expected;
};

// Short names in test listings instead of the bytes of the case.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class IniEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(IniEditTest, PutsOurValuesInAndLeavesTheRestAsItWas) {
    const EditCase& c = GetParam();
    const std::string edited = IniWithEntries(c.original, c.entries);
    EXPECT_EQ(edited, c.expected);

    // And QSettings reads our values, and every other value as before.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = dir.filePath("before.ini");
    const QString after = dir.filePath("after.ini");
    ASSERT_TRUE(WriteBytes(before, QByteArray::fromStdString(c.original)));
    ASSERT_TRUE(WriteBytes(after, QByteArray::fromStdString(edited)));
    QVariantMap expected = ReadBack(before);
    for (const IniEntry& e : c.entries) {
        expected.insert(QString::fromStdString(e.section + '/' + e.key),
                        QString::fromStdString(e.value));
    }
    EXPECT_EQ(ReadBack(after), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniEditTest,
    ::testing::Values(
        EditCase{
            "EmptyFileGetsOurSections",
            "",
            {{"Config", "Xnum", "4"}, {"Config", "IPaddress", "127.0.0.1"}, {"SELO", "ES", "221"}},
            "[Config]\nXnum=4\nIPaddress=127.0.0.1\n\n[SELO]\nES=221\n"},
        EditCase{"ValueReplacedInPlace",
                 "[Config]\nXnum=3\nYnum=2\n",
                 {{"Config", "Xnum", "12"}},
                 "[Config]\nXnum=12\nYnum=2\n"},
        EditCase{"NewKeyAfterTheLastEntryOfItsSection",
                 "[Config]\nXnum=3\n\n[RIMO]\nMDragCount=1\n",
                 {{"Config", "Ynum", "5"}},
                 "[Config]\nXnum=3\nYnum=5\n\n[RIMO]\nMDragCount=1\n"},
        EditCase{"SectionsAndKeysOfANewerVersionKept",
                 "; written by a newer console\n[Config]\nXnum=3\nTheme=\"dark, wide\"\n\n"
                 "[Macros]\nstartup=02 40 02 01 01 03\nnames=a, b, c\n",
                 {{"Config", "Xnum", "6"}, {"Config", "RtyNum", "20"}},
                 "; written by a newer console\n[Config]\nXnum=6\nTheme=\"dark, wide\"\n"
                 "RtyNum=20\n\n[Macros]\nstartup=02 40 02 01 01 03\nnames=a, b, c\n"},
        EditCase{"CommentsAndQuotedLineBreaksAreNotEntries",
                 "[Config]\n;Xnum=9\nNote=\"two\nlines; Xnum=8\"\nXnum=1 ; set by hand\n",
                 {{"Config", "Xnum", "2"}},
                 "[Config]\n;Xnum=9\nNote=\"two\nlines; Xnum=8\"\nXnum=2 ; set by hand\n"},
        EditCase{"SecondCopyOfAKeyDropped",
                 "[Config]\nXnum=1\n[SELO]\nES=221\n[Config]\nXnum=2\nYnum=2\n",
                 {{"Config", "Xnum", "7"}},
                 "[Config]\nXnum=7\n[SELO]\nES=221\n[Config]\nYnum=2\n"},
        EditCase{"NewKeyInTheLastBlockOfARepeatedSection",
                 "[Config]\nXnum=1\n[SELO]\nES=221\n[Config]\nYnum=2\n",
                 {{"Config", "RtyNum", "20"}},
                 "[Config]\nXnum=1\n[SELO]\nES=221\n[Config]\nYnum=2\nRtyNum=20\n"},
        EditCase{"WindowsLineBreaksKept",
                 "[Config]\r\nXnum=1\r\n",
                 {{"Config", "Xnum", "3"}, {"Config", "Ynum", "4"}, {"RIMO", "MDragCount", "1"}},
                 "[Config]\r\nXnum=3\r\nYnum=4\r\n\r\n[RIMO]\r\nMDragCount=1\r\n"},
        EditCase{"LastLineWithoutABreak",
                 "[Config]\nXnum=1",
                 {{"Config", "Ynum", "4"}},
                 "[Config]\nXnum=1\nYnum=4\n"},
        EditCase{"KeyOfTheSameNameInAnotherSectionUntouched",
                 "[Ports]\nXnum=/dev/ttyS0\n[Config]\nYnum=1\n",
                 {{"Config", "Xnum", "5"}},
                 "[Ports]\nXnum=/dev/ttyS0\n[Config]\nYnum=1\nXnum=5\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class IniTextTest : public ::testing::TestWithParam<const char*> {};

TEST_P(IniTextTest, ComesBackFromQSettingsUnchanged) {
    const QString text = QString::fromUtf8(GetParam());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("text.ini");
    const std::string encoded = IniEncodeText(GetParam());
    ASSERT_TRUE(
        WriteBytes(path, QByteArray::fromStdString("[Help]\nHomePage=" + encoded + "\nAfter=1\n")));
    const QVariantMap back = ReadBack(path);
    EXPECT_EQ(back.value("Help/HomePage").toString(), text) << encoded;
    // Nothing in the text runs over into the next entry.
    EXPECT_EQ(back.value("Help/After").toString(), QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Texts, IniTextTest,
                         ::testing::Values("192.168.10.248", "", "/dev/ttyUSB0",
                                           "https://example.invalid/a?b=c&d=e", "  leading blanks",
                                           "trailing blank ", "a,b", "semi;colon", "say \"hi\"",
                                           "back\\slash", "@at", "@@twice", "two\nlines",
                                           "tab\there",
                                           "\x01"
                                           "A1",
                                           "\x7f", "Grüße 한국", "=equals="));

// ------------------------------------------------------------- saving

constexpr const char* FixtureIni = NOVU_FIXTURES_DIR "/ini/two_groups.ini";

// RegisterSave of a 3 x 2 wall.
RegisterSaveResult SaveWall(IKeyValueStore& store) {
    SessionState s;
    s.Xnum = 3;
    s.Ynum = 2;
    s.IPaddress = "127.0.0.1";
    ConfigFlags flags;
    for (int id = 1; s.IsUnit(id); ++id) {
        s.Displays[std::size_t(id)].State = uint8_t(InputVideo);
    }
    return RegisterSave(s, store, flags, InputVideo);
}

TEST(SettingsStoreSave, WritesTheFileQSettingsReads) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("sub/folder/NOVU.ini");
    SettingsStore store(path);
    const RegisterSaveResult result = SaveWall(store);
    ASSERT_TRUE(result.saved) << result.messageBox.value_or("");
    const QVariantMap back = ReadBack(path);
    EXPECT_EQ(back.value("Config/Xnum").toInt(), 3);
    EXPECT_EQ(back.value("Config/IPaddress").toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(back.value("SELO/006EL").toInt(), InputVideo);
    EXPECT_EQ(back.value("RIMO/MDragCount").toInt(), 1);
    // Only the file: no lock or temporary file is left beside it.
    EXPECT_EQ(FolderEntries(dir.filePath("sub/folder")), QStringList{"NOVU.ini"});
}

TEST(SettingsStoreSave, KeepsWhatOthersWroteSinceItWasRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("NOVU.ini");
    ASSERT_TRUE(QFile::copy(FixtureIni, path));
    SettingsStore store(path);
    // A newer console (or the operator) adds to the file while we run.
    QByteArray later = ReadBytes(path) + "[Future]\n; kept as it is\nwall=\"a, b\"\n";
    ASSERT_TRUE(WriteBytes(path, later));

    ASSERT_TRUE(SaveWall(store).saved);
    const QByteArray saved = ReadBytes(path);
    EXPECT_TRUE(saved.contains("[Future]\n; kept as it is\nwall=\"a, b\"\n")) << saved.data();
    const QVariantMap back = ReadBack(path);
    EXPECT_EQ(back.value("Config/Xnum").toInt(), 3);
    // The groups of the old design that this save does not name stay too.
    EXPECT_EQ(back.value("RIMO/002MF").toInt(), 3);
    EXPECT_EQ(back.value("RIMO/002ML").toInt(), 12);
}

// ------------------------------------------------------------- reading

// A line of another program with an unbalanced '"' before our section: our
// keys are read, and saves neither copy our section nor touch that line.
TEST(SettingsStoreRead, StrayQuoteInAForeignLineHidesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("NOVU.ini");
    ASSERT_TRUE(QFile::copy(NOVU_FIXTURES_DIR "/ini/stray_quote.ini", path));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));

    for (int round = 0; round < 3; ++round) {
        SettingsStore store(path);
        SessionState s;
        ConfigFlags flags;
        ReadStartupConfig(s, store, flags);
        EXPECT_EQ(flags.RegLoadExist, 1) << "round " << round;
        EXPECT_EQ(s.ComPort, 0) << "round " << round;
        EXPECT_EQ(s.IPaddress, "127.0.0.1") << "round " << round;
        ASSERT_TRUE(RegisterSave(s, store, flags, InputDvi1).saved) << "round " << round;
    }
    const QByteArray saved = ReadBytes(path);
    EXPECT_EQ(saved.count("[Config]"), 1) << saved.data();
    EXPECT_TRUE(saved.startsWith("[Other]\nScreen=55\" panel\n[Config]\n")) << saved.data();
}

// Files as QSettings writes them, and the fixtures, read the same with our
// reader as with QSettings.
TEST(SettingsStoreRead, ReadsWhatQSettingsWrote) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString written = dir.filePath("qsettings.ini");
    {
        QSettings ini(written, QSettings::IniFormat);
        ini.setValue("Config/IPaddress", "127.0.0.1");
        ini.setValue("Config/Xnum", 4);
        ini.setValue("Help/HomePage", "https://example.invalid/a?b=c;d=e");
        ini.setValue("Help/Note", "  say \"hi\",\tback\\slash\nline 2 ");
        ini.setValue("Help/At", "@home");
        ini.setValue("Help/Hex", QString::fromUtf8("\x01"
                                                   "A1 Grüße 한국"));
        ini.setValue("My Wall/COM 1", "/dev/ttyS0");
        ini.setValue("top", "level");
        ini.sync();
        ASSERT_EQ(ini.status(), QSettings::NoError);
    }
    for (const QString& path : {written, QString(NOVU_FIXTURES_DIR "/ini/two_groups.ini")}) {
        const QVariantMap qt = ReadBack(path);
        QVariantMap ours;
        for (const auto& [name, value] : ParseIni(ReadBytes(path).toStdString())) {
            const QString key = QString::fromStdString(
                name.first.empty() ? name.second : name.first + '/' + name.second);
            ours.insert(key, QString::fromStdString(value));
        }
        EXPECT_EQ(ours, qt) << path.toStdString();
    }
}

TEST(SettingsStoreRead, DefaultPathIsWhereQSettingsKeepsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()).constData(), 1), 0);
    const QString qt = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                 QString::fromLatin1(SettingsOrganisation),
                                 QString::fromLatin1(SettingsApplication))
                           .fileName();
    EXPECT_EQ(DefaultSettingsPath(), QFile::encodeName(qt).toStdString());
    EXPECT_EQ(SettingsStore().FileName(), qt);
    unsetenv("XDG_CONFIG_HOME");
}

// A value the text cannot hold is not saved as something else: the save is
// refused, the old file stays and the operator is told.
TEST(SettingsStoreSave, RefusesATextThatWouldNotReadBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("NOVU.ini");
    ASSERT_TRUE(QFile::copy(FixtureIni, path));
    const QByteArray old = ReadBytes(path);
    SettingsStore store(path);
    store.SetText(SectionConfig, "", "no key");
    const RegisterSaveResult result = SaveWall(store);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(ReadBytes(path), old);
    ASSERT_TRUE(result.messageBox.has_value());
    EXPECT_NE(result.messageBox->find("would not read back"), std::string::npos)
        << *result.messageBox;
    EXPECT_NE(result.messageBox->find("The file was left as it was."), std::string::npos);
}

// ------------------------------------------------------------- failures

// A mount namespace for this test process alone, with nothing propagated
// back, so that the small disks it mounts are seen by nobody else.
bool OwnMountNamespace(std::string& why) {
    static int state = 0; // 0 not tried, 1 done, -1 refused
    static std::string refusal;
    if (state == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            refusal = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        } else if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refusal = std::string("making the mounts private: ") + std::strerror(errno);
        }
        state = refusal.empty() ? 1 : -1;
    }
    why = refusal;
    return state == 1;
}

// A 64 KB tmpfs on a folder of its own, gone with the test.
class SmallDisk {
  public:
    bool Mount(std::string& why) {
        if (!m_dir.isValid()) {
            why = "no temporary folder";
            return false;
        }
        if (!OwnMountNamespace(why)) {
            return false;
        }
        const QByteArray at = QFile::encodeName(m_dir.path());
        if (mount("tmpfs", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") !=
            0) {
            why = std::string("mounting a tmpfs: ") + std::strerror(errno);
            return false;
        }
        m_mounted = true;
        return true;
    }
    ~SmallDisk() {
        if (m_mounted) {
            umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
        }
    }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString Folder() const { return m_dir.path(); }

    // Takes every free block with a filler file.
    void Fill() {
        QFile filler(Path("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }
    void MakeReadOnly() {
        ASSERT_EQ(mount(nullptr, QFile::encodeName(m_dir.path()).constData(), nullptr,
                        MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr),
                  0)
            << std::strerror(errno);
    }

  private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

struct FailureCase {
    const char* name;
    bool needsOwnDisk;
    // Prepares the place: the disk (mounted when needsOwnDisk), the old file
    // to keep and the file's path are given.
    std::function<void(SmallDisk&, const QString& oldFile)> prepare;
    const char* pathName;    // where the store writes, in the disk's folder
    const char* reasonWords; // part of the reason the operator is given
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsStoreFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SettingsStoreFailureTest, LeavesTheOldFileAndSaysWhy) {
    const FailureCase& c = GetParam();
    SmallDisk disk;
    if (c.needsOwnDisk) {
        std::string why;
        if (!disk.Mount(why)) {
            GTEST_SKIP() << "needs a small tmpfs of its own: " << why;
        }
    }
    const QString oldFile = disk.Path("NOVU.ini");
    const QByteArray oldBytes = ReadBytes(FixtureIni);
    ASSERT_FALSE(oldBytes.isEmpty());
    ASSERT_TRUE(WriteBytes(oldFile, oldBytes));
    c.prepare(disk, oldFile);
    const QString path = disk.Path(c.pathName);
    const QStringList entriesBefore = FolderEntries(disk.Folder());

    SettingsStore store(path);
    const RegisterSaveResult result = SaveWall(store);
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(ReadBytes(oldFile), oldBytes);
    // No half-written temporary file stays behind.
    EXPECT_EQ(FolderEntries(disk.Folder()), entriesBefore);

    // The operator is told which file and why.
    ASSERT_TRUE(result.messageBox.has_value());
    EXPECT_NE(result.messageBox->find("File: " + path.toStdString() + "\n"), std::string::npos)
        << *result.messageBox;
    EXPECT_NE(result.messageBox->find(c.reasonWords), std::string::npos) << *result.messageBox;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsStoreFailureTest,
    ::testing::Values(FailureCase{"FullDisk", true,
                                  [](SmallDisk& disk, const QString&) { disk.Fill(); }, "NOVU.ini",
                                  "No space left on device"},
                      FailureCase{"ReadOnlyDisk", true,
                                  [](SmallDisk& disk, const QString&) { disk.MakeReadOnly(); },
                                  "NOVU.ini", "Read-only file system"},
                      FailureCase{"FolderWhereTheFileShouldBe", false,
                                  [](SmallDisk& disk, const QString&) {
                                      ASSERT_TRUE(QDir().mkdir(disk.Path("folder.ini")));
                                  },
                                  "folder.ini", "folder"},
                      FailureCase{"FileWhereTheFolderShouldBe", false,
                                  [](SmallDisk& disk, const QString&) {
                                      ASSERT_TRUE(WriteBytes(disk.Path("plain"), "x"));
                                  },
                                  "plain/NOVU.ini", "folder could not be made"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStoreSave, AFailedSaveIsMadeGoodOnceThereIsRoom) {
    SmallDisk disk;
    std::string why;
    if (!disk.Mount(why)) {
        GTEST_SKIP() << "needs a small tmpfs of its own: " << why;
    }
    const QString path = disk.Path("NOVU.ini");
    ASSERT_TRUE(QFile::copy(FixtureIni, path));
    disk.Fill();
    SettingsStore store(path);
    ASSERT_FALSE(SaveWall(store).saved);

    ASSERT_TRUE(QFile::remove(disk.Path("filler")));
    ASSERT_TRUE(store.Commit().ok);
    EXPECT_EQ(ReadBack(path).value("Config/Xnum").toInt(), 3);
}

// ------------------------------------------------------------- cut off

constexpr int BulkKeys = 5000;

QByteArray BulkKey(int i) {
    return QByteArray::number(100000 + i);
}

// The whole file says one value for every key, or the file is torn.
std::optional<int> OneValueThroughout(const QString& path) {
    const QVariantMap back = ReadBack(path);
    if (back.size() != BulkKeys) {
        return std::nullopt;
    }
    const QString first = back.first().toString();
    for (const QVariant& v : back) {
        if (v.toString() != first) {
            return std::nullopt;
        }
    }
    return first.toInt();
}

// Makes a file of BulkKeys keys that all say value.
void SaveBulk(const QString& path, int value) {
    SettingsStore store(path);
    for (int i = 0; i < BulkKeys; ++i) {
        store.SetInt("Bulk", BulkKey(i).toStdString(), value);
    }
    ASSERT_TRUE(store.Commit().ok);
}

TEST(SettingsStoreSave, CutOffPartWayThroughTheWriteLeavesTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("NOVU.ini");
    SaveBulk(path, 1);
    const QByteArray old = ReadBytes(path);

    // The kernel kills the saving child (SIGXFSZ) when its write passes the
    // file size limit: at the first byte, halfway, at the last byte.
    for (const qsizetype cut : {qsizetype(1), old.size() / 2, old.size() - 1}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            const rlimit size{rlim_t(cut), rlim_t(cut)};
            setrlimit(RLIMIT_FSIZE, &size);
            SettingsStore store(path);
            for (int i = 0; i < BulkKeys; ++i) {
                store.SetInt("Bulk", BulkKey(i).toStdString(), 2);
            }
            store.Commit();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
            << "cut at " << cut << ": the save was not cut off (" << status << ")";
        EXPECT_EQ(ReadBytes(path), old) << "cut at " << cut;
    }
}

TEST(SettingsStoreSave, KilledWhileSavingLeavesTheOldFileOrTheNew) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("NOVU.ini");
    SaveBulk(path, 1);

    std::mt19937 random(8);
    int cutMidSave = 0;
    int lastValue = 1;
    constexpr int Rounds = 20;
    for (int round = 0; round < Rounds; ++round) {
        int marks[2];
        ASSERT_EQ(pipe(marks), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves ever new values until it is killed, and says through the
            // pipe when a save starts ('S') and when it has ended ('E').
            close(marks[0]);
            SettingsStore store(path);
            const auto mark = [&](char c) {
                if (write(marks[1], &c, 1) != 1) {
                    _exit(4);
                }
            };
            mark('R');
            for (int value = lastValue + 1;; ++value) {
                for (int i = 0; i < BulkKeys; ++i) {
                    store.SetInt("Bulk", BulkKey(i).toStdString(), value);
                }
                mark('S');
                if (!store.Commit().ok) {
                    _exit(3);
                }
                mark('E');
            }
        }
        close(marks[1]);
        char c = 0;
        ASSERT_EQ(read(marks[0], &c, 1), 1);
        ASSERT_EQ(c, 'R');
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;
        char last = 'R';
        while (read(marks[0], &c, 1) == 1) {
            last = c;
        }
        close(marks[0]);
        if (last == 'S') {
            ++cutMidSave;
        }

        const std::optional<int> value = OneValueThroughout(path);
        ASSERT_TRUE(value.has_value()) << "round " << round << ": the file is torn";
        // The old values or newer ones, never older.
        EXPECT_GE(*value, lastValue);
        lastValue = *value;
    }
    // Otherwise the rounds proved nothing about a save cut off halfway.
    EXPECT_GT(cutMidSave, 0);
    RecordProperty("CutMidSave", cutMidSave);
}

} // namespace
} // namespace novu
