// Where a start runs, as a table over real folders. The writability rows run
// with the effective ids of an ordinary user when the suite runs as root
// (root may write into a read-only folder, a user may not).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/RunDirectoryChoice.h"
#include "tests/common/TempDir.h"

namespace vkr {
namespace {

namespace fs = std::filesystem;

// Used as both the effective gid and the effective uid that the scope drops to.
constexpr uid_t kNobody = 65534;

// Drops to an ordinary user's effective ids for one scope, where there is root to drop.
class ScopedOrdinaryUser {
public:
    ScopedOrdinaryUser() {
        if (geteuid() != 0) return;
        // The group is set first, while the effective uid is still 0 and still allowed to change
        // it. Without root nothing changes, and the rows run as the current user.
        dropped_ = setegid(kNobody) == 0 && seteuid(kNobody) == 0;
    }
    ~ScopedOrdinaryUser() {
        // Restores in reverse order: the uid goes back to 0 first, so the process again has the
        // right to reset the group.
        if (!dropped_) return;
        [[maybe_unused]] const int user = seteuid(0);
        [[maybe_unused]] const int group = setegid(0);
    }

private:
    bool dropped_ = false;
};

enum class Folder { WritablePortable, ReadOnly, System };

struct ChoiceCase {
    const char* name;
    Folder executableFolder;
    std::optional<const char*> runDirOption;  // relative to the test's folder
    const char* expected;                     // relative to the test's folder; "" = the executable folder
};

class RunDirectoryChoiceTable : public ::testing::TestWithParam<ChoiceCase> {
protected:
    void SetUp() override {
        // The root and its portable and data folders are opened to every user, so the dropped-to
        // user can enter them and write under them.
        fs::permissions(root_.path(), fs::perms::all);
        for (const char* name : {"portable", "read-only", "data"}) fs::create_directory(root_.path() / name);
        fs::permissions(root_.path() / "portable", fs::perms::all);
        fs::permissions(root_.path() / "data", fs::perms::all);
        // No one gets a write bit on read-only, so once the ids are dropped Prepare cannot create
        // anything inside it.
        fs::permissions(root_.path() / "read-only", fs::perms::owner_read | fs::perms::owner_exec |
                                                        fs::perms::group_read | fs::perms::group_exec |
                                                        fs::perms::others_read | fs::perms::others_exec);
    }

    fs::path FolderOf(Folder folder) const {
        switch (folder) {
            case Folder::WritablePortable: return root_.path() / "portable";
            case Folder::ReadOnly: return root_.path() / "read-only";
            // A real folder of the system; the rows that use it depend on it being classed as the
            // system's, not on its permissions.
            case Folder::System: return "/usr/bin";
        }
        return {};
    }

    test::TempDir root_;
};

TEST_P(RunDirectoryChoiceTable, ChoosesAndCreates) {
    const ChoiceCase& row = GetParam();
    const fs::path executableFolder = FolderOf(row.executableFolder);
    const RunDirectoryChoice choice(executableFolder, root_.path() / "data");
    const fs::path expected = *row.expected == '\0' ? executableFolder : root_.path() / row.expected;
    std::optional<fs::path> requested;
    // The option is passed relative to the working directory, yet it must come back equal to the
    // root-based expected path.
    if (row.runDirOption) requested = fs::relative(root_.path() / *row.runDirOption);

    std::string error;
    std::optional<fs::path> prepared;
    fs::path byDefault;
    {
        // Prepare and Default run under the ordinary user's ids. The checks after this scope run
        // with the ids restored.
        ScopedOrdinaryUser user;
        prepared = choice.Prepare(requested, error);
        byDefault = choice.Default();
    }
    ASSERT_TRUE(prepared) << error;
    EXPECT_EQ(*prepared, expected);
    // Prepare must also have created the chosen folder, with both levels in the chosen/deeper
    // case.
    EXPECT_TRUE(fs::is_directory(expected));
    if (!row.runDirOption) {
        // Default is compared only when no folder was requested, since a request overrides it.
        EXPECT_EQ(byDefault, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, RunDirectoryChoiceTable,
    ::testing::Values(ChoiceCase{"WritablePortableFolder", Folder::WritablePortable, std::nullopt, ""},
                      ChoiceCase{"ReadOnlyFolder", Folder::ReadOnly, std::nullopt, "data/velkorin"},
                      // Root may write into /usr/bin; it is still no place for Mirai's files.
                      ChoiceCase{"SystemFolder", Folder::System, std::nullopt, "data/velkorin"},
                      ChoiceCase{"RunDirOptionWinsAndIsMadeAbsolute", Folder::WritablePortable, "chosen/deeper",
                                 "chosen/deeper"},
                      ChoiceCase{"RunDirOptionOverASystemFolder", Folder::System, "chosen", "chosen"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(RunDirectoryChoice, SystemFoldersAreTheSystemsOwn) {
    for (const char* folder : {"/", "/usr", "/usr/bin", "/usr/local/bin", "/opt/velkorin", "/bin"}) {
        EXPECT_TRUE(RunDirectoryChoice::IsSystemFolder(folder)) << folder;
    }
    // Matching goes by whole path components. /usrx/bin shares a prefix with /usr but is not a
    // system folder, and /tmp/usr/bin contains /usr/bin but not from the root.
    for (const char* folder : {"/home/u/velkorin", "/usrx/bin", "/tmp/usr/bin", "/srv/bot"}) {
        EXPECT_FALSE(RunDirectoryChoice::IsSystemFolder(folder)) << folder;
    }
}

TEST(RunDirectoryChoice, NoDataHomeAndNoWritableFolderIsAnError) {
    // /usr/bin is a system folder and the data home is empty, so no fallback is left and the error
    // names HOME.
    const RunDirectoryChoice choice("/usr/bin", {});
    std::string error;
    EXPECT_FALSE(choice.Prepare(std::nullopt, error));
    EXPECT_NE(error.find("HOME"), std::string::npos) << error;
}

TEST(RunDirectoryChoice, RunDirThatIsAFileIsAnError) {
    test::TempDir root;
    std::ofstream(root.path() / "file") << "x";
    std::string error;
    // A requested path that exists as a regular file is refused, and the error quotes the full
    // path.
    EXPECT_FALSE(RunDirectoryChoice(root.path(), {}).Prepare(root.path() / "file", error));
    EXPECT_NE(error.find("cannot use the run directory " + (root.path() / "file").string()), std::string::npos)
        << error;
}

}  // namespace
}  // namespace vkr
