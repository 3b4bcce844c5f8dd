/*
 * Tests the file layer on real folders below a temporary root. Writes go to a temporary file that
 * replaces the old one when complete, so a failed or killed write must leave the old content, and
 * start() has to sweep up what a killed writer left behind. Path rules and link handling are
 * tested from both sides: what must work, and what must be refused without touching the disk. The
 * fixture points the data root into its temporary folder before it works out the folders.
 */
#include "platform/files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/services_fixtures.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnv;
using platform::testing::TempDir;

// Looks through subfolders too, since temporaries are made beside the file they will replace.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (isLeftoverTemporary(e.path().filename().string())) out.push_back(e.path());
    }
    return out;
}

class FilesTest : public ::testing::Test {
  protected:
    // The order of these members matters: the variable needs the temporary path, defaultFolders
    // reads the variable, and files is built from the folders.
    TempDir temp;
    ScopedEnv xdg{"XDG_DATA_HOME", temp.path().string()};
    Folders folders = [this] {
        auto f = defaultFolders(temp.path() / "resource");
        fs::create_directories(f.resource);
        return f;
    }();
    Files files{folders};
    void SetUp() override { ASSERT_TRUE(files.start()); }
};

TEST(DataRoot, FollowsXdgDataHomeOrHome) {
    TempDir t;
    {
        ScopedEnv xdg("XDG_DATA_HOME", t.path().string());
        auto f = defaultFolders("/res");
        EXPECT_EQ(f.documents, t.path() / "varoz/documents");
        EXPECT_EQ(f.caches, t.path() / "varoz/caches");
        EXPECT_EQ(f.temporary, t.path() / "varoz/tmp");
    }
    ScopedEnv home("HOME", "/home/h");
    {
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(defaultFolders("/res").documents, "/home/h/.local/share/varoz/documents");
    }
    // A relative value is ignored, and the root falls back to the one below HOME.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(dataRoot(), "/home/h/.local/share/varoz");
}

TEST(PlainRelativePath, AcceptsPlainSegmentsOnly) {
    for (std::string ok : {"a/b.png", ".preference", "resource/image/x@2x.png"}) {
        EXPECT_TRUE(isPlainRelativePath(ok)) << ok;
    }
    // The last entry is given a length of 3, as otherwise the string would end at its zero byte
    // and be the plain name "a".
    for (std::string bad :
         std::vector<std::string>{"", ".", "..", "../x", "a/../b", "a//b", "./a", "/etc/passwd",
                                  "a\\b", "a/", std::string("a\0b", 3)}) {
        EXPECT_FALSE(isPlainRelativePath(bad)) << bad;
    }
}

TEST_F(FilesTest, StartMakesPrivateFoldersAndEmptiesTemporary) {
    struct stat st {};
    ASSERT_EQ(::stat(folders.documents.c_str(), &st), 0);
    // Masks off the file type bits. Nobody but the owner gets access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(files.writeFile(BaseDir::Temporary, "notice.png", "x"));
    // A second start on the same folders stands for the next launch, which must find the temporary
    // folder empty.
    Files again(folders);
    ASSERT_TRUE(again.start());
    EXPECT_FALSE(again.exists(BaseDir::Temporary, "notice.png"));
}

TEST_F(FilesTest, WriteReadAndAttributesAfterRename) {
    ASSERT_TRUE(files.writeFile(BaseDir::Documents, ".preference", "0123456789"));
    EXPECT_EQ(files.readFile(BaseDir::Documents, ".preference"), "0123456789");
    auto a = files.attributes(BaseDir::Documents, ".preference");
    ASSERT_TRUE(a);
    struct stat st {};
    ASSERT_EQ(::stat((folders.documents / ".preference").c_str(), &st), 0);
    EXPECT_EQ(a->size, 10);
    EXPECT_EQ(a->mode, "file");
    // Times are whole seconds, so the fraction stat also offers is left out.
    EXPECT_EQ(a->modification, st.st_mtim.tv_sec);
    EXPECT_EQ(a->change, st.st_ctim.tv_sec);
    // An empty path means the base folder itself here, although isPlainRelativePath refuses it.
    EXPECT_EQ(files.attributes(BaseDir::Documents, "")->mode, "directory");
    EXPECT_FALSE(files.attributes(BaseDir::Documents, "missing"));
    EXPECT_FALSE(files.readFile(BaseDir::Documents, "missing"));
    EXPECT_TRUE(leftovers(folders.documents).empty());
}

TEST_F(FilesTest, RefusedPathsTouchNothing) {
    EXPECT_FALSE(files.writeFile(BaseDir::Documents, "../escape", "x"));
    EXPECT_FALSE(files.writeFile(BaseDir::Documents, "/tmp/escape", "x"));
    EXPECT_FALSE(files.makeFolders(BaseDir::Documents, "a//b"));
    // This is where "../escape" would have landed, one level above documents.
    EXPECT_FALSE(fs::exists(folders.root / "escape"));
    EXPECT_FALSE(files.readFile(BaseDir::Documents, "../documents/x"));
    // The resource folder takes no writes even for a plain name.
    EXPECT_FALSE(files.writeFile(BaseDir::Resource, "x.png", "x"));
    EXPECT_FALSE(files.makeFolder(BaseDir::Resource, "d"));
    EXPECT_TRUE(fs::is_empty(folders.resource));
}

TEST_F(FilesTest, ReadRefusesOver64MiB) {
    {
        std::ofstream out(folders.caches / "big", std::ios::binary);
        // Seeking to the limit and writing one byte makes a file one byte too long without writing
        // the rest.
        out.seekp(static_cast<std::streamoff>(kMaxReadBytes));
        out.put('x');
    }
    EXPECT_FALSE(files.readFile(BaseDir::Caches, "big"));
}

TEST_F(FilesTest, OnlyRegularFilesOfThePlayersFoldersAreRead) {
    TempDir outside;
    testing::writeText(outside.path() / "secret.txt", "outside");
    ASSERT_TRUE(files.writeFile(BaseDir::Documents, "real", "real"));
    ASSERT_EQ(::mkfifo((folders.documents / ".preference").c_str(), 0600), 0);
    // A link to the FIFO, so the check cannot stop at the name it was given.
    fs::create_symlink(folders.documents / ".preference", folders.documents / ".environment");
    fs::create_symlink(outside.path() / "secret.txt", folders.documents / ".localization");
    // Refused as well, although its target is an ordinary file in the same folder.
    fs::create_symlink(folders.documents / "real", folders.documents / "inside-link");
    fs::create_directory(folders.documents / ".log");
    // Here the link is in the middle of the path and the last part is a regular file, so the
    // folders on the way have to be checked too.
    fs::create_directory_symlink(outside.path(), folders.documents / "res");
    // A FIFO would block an ordinary open until a writer came; none of these may block.
    for (const char* name :
         {".preference", ".environment", ".localization", "inside-link", ".log", "res/secret.txt"})
        EXPECT_FALSE(files.readFile(BaseDir::Documents, name)) << name;
    EXPECT_EQ(files.readFile(BaseDir::Documents, "real"), "real");
    // Attributes can still be asked for where reading is refused.
    EXPECT_EQ(files.attributes(BaseDir::Documents, ".preference")->mode, "other");
}

TEST_F(FilesTest, HookFailureKeepsOldFileAndLeavesNoTemporary) {
    ASSERT_TRUE(files.writeFile(BaseDir::Documents, "doc.txt", "old"));
    std::size_t written = 0;
    // The hook answers how many bytes may be written at an offset, and fewer than asked makes the
    // write fail. The first 1000 bytes pass and nothing after them: a piece of 600 at offset 800
    // gets 200.
    files.setWriteHook([&](std::size_t offset, std::size_t length) {
        std::size_t allowed = offset >= 1000 ? 0 : std::min(length, 1000 - offset);
        written += allowed;
        return allowed;
    });
    EXPECT_FALSE(files.writeFile(BaseDir::Documents, "doc.txt", std::string(5000, 'n')));
    EXPECT_EQ(written, 1000u);
    EXPECT_EQ(files.readFile(BaseDir::Documents, "doc.txt"), "old");
    EXPECT_TRUE(leftovers(folders.documents).empty());
}

TEST_F(FilesTest, KilledWriterLeavesOldFileAndNextStartSweepsTemporary) {
    ASSERT_TRUE(files.makeFolder(BaseDir::Documents, "sub"));
    ASSERT_TRUE(files.writeFile(BaseDir::Documents, "doc.txt", "old"));
    // Tells the parent that the child is in the middle of a write, so the kill cannot come too
    // early.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        Files writer(folders);
        writer.setWriteHook([&](std::size_t, std::size_t length) {
            char c = 'w';
            (void)!::write(pipeFds[1], &c, 1);
            // Stays inside the write until the parent's signal ends the process, so no cleanup
            // code runs.
            for (;;) ::pause();
            return length;
        });
        writer.writeFile(BaseDir::Documents, "doc.txt", std::string(32u << 20, 'n'));
        ::_exit(1);
    }
    ::close(pipeFds[1]);
    char c = 0;
    // Blocks until the hook has run. The parent has closed its own write end, so a child that dies
    // early gives 0 here and not a hang.
    ASSERT_EQ(::read(pipeFds[0], &c, 1), 1);
    ::close(pipeFds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Shows that the signal ended the child and not the _exit(1) after a finished write.
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(files.readFile(BaseDir::Documents, "doc.txt"), "old");
    // A download's temporary in a subfolder is swept as well.
    testing::writeText(folders.documents / "sub" / ".x.bin.part-0123456789abcdef", "p");
    // One is from the killed writer, the other is the download's file just made.
    EXPECT_EQ(leftovers(folders.documents).size(), 2u);
    Files next(folders);
    ASSERT_TRUE(next.start());
    EXPECT_TRUE(leftovers(folders.documents).empty());
    EXPECT_EQ(next.readFile(BaseDir::Documents, "doc.txt"), "old");
}

TEST_F(FilesTest, ListMakeFoldersAndRemove) {
    ASSERT_TRUE(files.makeFolders(BaseDir::Documents, "resource/image/ui"));
    // Success means that the folder is there, not that this call made it.
    EXPECT_TRUE(files.makeFolder(BaseDir::Documents, "resource"));  // exists afterwards
    ASSERT_TRUE(files.writeFile(BaseDir::Documents, "resource/b", "1"));
    ASSERT_TRUE(files.writeFile(BaseDir::Documents, "resource/A", "1"));
    // Files and folders come in one list, sorted by byte value, so capitals precede small letters.
    EXPECT_EQ(files.list(BaseDir::Documents, "resource"),
              (std::vector<std::string>{"A", "b", "image"}));
    // A file is no folder, so there is no list at all, which differs from the empty list of an
    // empty folder.
    EXPECT_FALSE(files.list(BaseDir::Documents, "resource/b"));
    EXPECT_FALSE(files.removeFile(BaseDir::Documents, "resource/image"));
    EXPECT_TRUE(files.removeFile(BaseDir::Documents, "resource/b"));
    EXPECT_FALSE(files.exists(BaseDir::Documents, "resource/b"));
    EXPECT_TRUE(files.removeTree(BaseDir::Documents, "resource"));
    EXPECT_FALSE(files.exists(BaseDir::Documents, "resource"));
}

TEST_F(FilesTest, EmptyFolderNeverFollowsLinks) {
    TempDir outside;
    testing::writeText(outside.path() / "keep.txt", "keep");
    ASSERT_TRUE(files.writeFile(BaseDir::Documents, ".preference", "p"));
    ASSERT_TRUE(files.makeFolders(BaseDir::Documents, "res/a"));
    ASSERT_TRUE(files.writeFile(BaseDir::Documents, "res/a/b.txt", "b"));
    fs::create_directory_symlink(outside.path(), folders.documents / "res" / "link");

    EXPECT_TRUE(files.emptyFolder(BaseDir::Documents, "res"));
    // The folder itself stays and can be listed.
    EXPECT_EQ(files.list(BaseDir::Documents, "res"), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
    EXPECT_TRUE(files.exists(BaseDir::Documents, ".preference"));

    fs::create_directory_symlink(outside.path(), folders.documents / "link2");
    // Removing a link must not remove what lies behind it.
    EXPECT_TRUE(files.removeTree(BaseDir::Documents, "link2"));
    EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
}

}  // namespace
}  // namespace platform
