// The course installed into a temporary prefix with cmake --install, used as
// a learner or a packager would: only the launcher on PATH, the programs in a
// folder of their own, the disk and the README under share/; the launcher's
// name forms starting the right program in a terminal, its list, help and
// messages with their exit statuses; an install moved or reached through a
// link; and the man page as man renders it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/built_chapters.h"
#include "tests/support/command.h"
#include "tests/support/page_waits.h"
#include "tests/support/pty_program.h"

namespace fs = std::filesystem;

namespace {

const std::string kLauncher = "debug-course";

std::vector<ListedProgram> BuiltList() { return ReadProgramList(COURSE_PROGRAM_LIST); }

const ChapterScript* ScriptOf(const std::string& program) {
    for (const BuiltChapter& chapter : BuiltChapters())
        if (chapter.program == program) return chapter.script;
    return nullptr;
}

// The text with every run of blanks and line ends made one space, so that a
// folded line reads as one.
std::string Squashed(const std::string& text) {
    std::string out;
    for (char c : text) {
        bool blank = c == ' ' || c == '\n' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

fs::path MakeTempDir(const std::string& stem) {
    std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

PtyProgram::Options WithArguments(std::vector<std::string> arguments) {
    PtyProgram::Options options;
    options.arguments = std::move(arguments);
    return options;
}

bool Executable(const fs::path& path) { return access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path); }

class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = MakeTempDir("course-install");
        prefix_ = root_ / "prefix";
        CommandResult install = RunCommand({COURSE_CMAKE, "--install", COURSE_BUILD_DIR, "--prefix", prefix_.string()});
        if (install.status != 0) installError_ = "cmake --install failed: " + Describe(install);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    void SetUp() override { ASSERT_TRUE(installError_.empty()) << installError_; }

    static fs::path Launcher(const fs::path& prefix = prefix_) { return prefix / "bin" / kLauncher; }
    static CommandResult Launch(std::vector<std::string> args, const fs::path& launcher = Launcher()) {
        args.insert(args.begin(), launcher.string());
        return RunCommand(args);
    }

    static inline fs::path root_;
    static inline fs::path prefix_;
    static inline std::string installError_;
};

TEST_F(Installed, OnlyTheLauncherGoesOnThePath) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(prefix_ / "bin")) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{kLauncher});
    EXPECT_TRUE(Executable(Launcher()));
}

TEST_F(Installed, TheProgramsGoInAFolderOfTheirOwn) {
    std::set<std::string> want, got;
    for (const ListedProgram& program : BuiltList()) want.insert(program.name);
    fs::path folder = prefix_ / "libexec" / kLauncher;
    for (const auto& entry : fs::directory_iterator(folder)) {
        got.insert(entry.path().filename().string());
        EXPECT_TRUE(Executable(entry.path())) << entry.path();
    }
    EXPECT_EQ(got, want);
}

TEST_F(Installed, TheDiskAndTheReadmeGoUnderShare) {
    EXPECT_EQ(ReadFile(prefix_ / "share/doc" / kLauncher / "README.md"), ReadFile(fs::path(COURSE_SOURCE_DIR) / "README.md"));
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/man/man1" / (kLauncher + ".1")));
#ifdef COURSE_DISK_DIR
    std::vector<std::string> files = {"course.img"};
    std::istringstream names(COURSE_DISK_FILES);
    for (std::string name; std::getline(names, name, ',');) files.push_back(name);
    for (const std::string& file : files) {
        fs::path installed = prefix_ / "share" / kLauncher / "disk" / file;
        ASSERT_TRUE(fs::is_regular_file(installed)) << installed;
        EXPECT_EQ(ReadFile(installed), ReadFile(fs::path(COURSE_DISK_DIR) / file)) << file;
    }
#endif
}

TEST_F(Installed, ListGivesTheProgramsInCourseOrder) {
    CommandResult list = Launch({"--list"});
    std::string want;
    for (const ListedProgram& program : BuiltList()) want += program.name + "\n";
    EXPECT_EQ(list.status, 0) << Describe(list);
    EXPECT_EQ(list.out, want);
    EXPECT_EQ(list.err, "");
}

TEST_F(Installed, HelpGivesTheCourseOrderAndWhatEachTeaches) {
    CommandResult help = Launch({"--help"});
    EXPECT_EQ(help.status, 0) << Describe(help);
    EXPECT_EQ(help.err, "");
    std::string text = Squashed(help.out);
    EXPECT_NE(text.find("Usage: debug-course [PROGRAM]"), std::string::npos) << help.out;
    EXPECT_NE(text.find("There is no chapter 2: chapter01 is followed by chapter03."), std::string::npos) << help.out;
    std::size_t at = 0;
    for (const ListedProgram& program : BuiltList()) {
        std::size_t found = text.find(" " + program.name + " " + program.about, at);
        ASSERT_NE(found, std::string::npos) << program.name << " in course order, in:\n" << help.out;
        at = found;
    }
    EXPECT_EQ(Launch({"-h"}).out, help.out);
}

TEST_F(Installed, DiskGivesTheInstalledImage) {
#ifdef COURSE_DISK_DIR
    CommandResult disk = Launch({"--disk"});
    EXPECT_EQ(disk.status, 0) << Describe(disk);
    EXPECT_EQ(disk.out, fs::canonical(prefix_ / "share" / kLauncher / "disk/course.img").string() + "\n");
#else
    GTEST_SKIP() << "this build makes no course disk";
#endif
}

// A chapter named in one of its forms starts at its first page in the
// terminal and ends with Q.
struct NameForm {
    std::vector<std::string> arguments;
    std::string program;
};

void PrintTo(const NameForm& form, std::ostream* out) {
    *out << "debug-course";
    for (const std::string& a : form.arguments) *out << " '" << a << "'";
}

class LauncherName : public Installed, public testing::WithParamInterface<NameForm> {};

TEST_P(LauncherName, StartsTheChapterAtItsFirstPage) {
    const ChapterScript* script = ScriptOf(GetParam().program);
    if (!script) GTEST_SKIP() << GetParam().program << " is not built";
    PtyProgram::Options options;
    options.arguments = GetParam().arguments;
    PtyProgram program(Launcher().string(), options);
    ASSERT_TRUE(AtPage(program, *script, 1)) << program.stderrText();
    program.Type("q\r");
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_EQ(program.stderrText(), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, LauncherName,
                         testing::Values(NameForm{{}, "chapter01"}, NameForm{{"3"}, "chapter03"},
                                         NameForm{{"03"}, "chapter03"}, NameForm{{"chapter3"}, "chapter03"},
                                         NameForm{{"chapter03"}, "chapter03"}, NameForm{{"Chapter03"}, "chapter03"},
                                         NameForm{{"7"}, "chapter07"}, NameForm{{"14"}, "chapter14"},
                                         NameForm{{"10", "ignored"}, "chapter10"}));

TEST_F(Installed, ASampleStartsByItsName) {
    PtyProgram program(Launcher().string(), WithArguments({"KELMO"}));
    EXPECT_EQ(program.WaitExit(), 0);
    std::string diamonds;
    for (int i = 0; i < 80; ++i) diamonds += "\u2666";
    EXPECT_EQ(program.Row(1), diamonds);
    EXPECT_EQ(program.Row(23), diamonds);
}

// A word that names no program: status 2, a message and the list on standard
// error, nothing on standard output, nothing started.
struct Refusal {
    std::vector<std::string> arguments;
    std::string firstLine;
    bool listed;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { PrintTo(NameForm{refusal.arguments, ""}, out); }

class LauncherRefuses : public Installed, public testing::WithParamInterface<Refusal> {};

TEST_P(LauncherRefuses, WithStatusTwoAndTheList) {
    CommandResult result = Launch(GetParam().arguments);
    EXPECT_EQ(result.status, 2) << Describe(result);
    EXPECT_EQ(result.out, "");
    std::vector<std::string> lines = Lines(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], GetParam().firstLine);
    std::string squashed = Squashed(result.err);
    for (const ListedProgram& program : BuiltList()) {
        bool shown = squashed.find(" " + program.name + " " + program.about) != std::string::npos;
        EXPECT_EQ(shown, GetParam().listed) << program.name << " in:\n" << result.err;
    }
}

const std::string kNoChapterTwo = "debug-course: there is no chapter 2 in this course: chapter01 is followed by chapter03.";

Refusal Unknown(const std::string& word) {
    return {{word}, "debug-course: no program is called \"" + word + "\".", true};
}

INSTANTIATE_TEST_SUITE_P(
    Names, LauncherRefuses,
    testing::Values(Refusal{{"2"}, kNoChapterTwo, true}, Refusal{{"02"}, kNoChapterTwo, true},
                    Refusal{{"chapter2"}, kNoChapterTwo, true}, Refusal{{"CHAPTER02"}, kNoChapterTwo, true},
                    Unknown("15"), Unknown("chapter15"), Unknown("003"), Unknown("0"), Unknown("chapter"),
                    Unknown("chapter3x"), Unknown("3 "), Unknown(""), Unknown("xyz"), Unknown("kelmo.com"),
                    Unknown("../bin/sh"), Unknown("/bin/sh"), Unknown("*"), Unknown("a\\b"),
                    Refusal{{"-x"}, "debug-course: no option is called -x; 'debug-course --help' tells what there is.", false},
                    Refusal{{"--lists"}, "debug-course: no option is called --lists; 'debug-course --help' tells what there is.", false},
                    Refusal{{"--list", "3"}, "debug-course: --list takes nothing after it.", false}));

TEST_F(Installed, WorksThroughALinkAndAfterAMove) {
    fs::path links = root_ / "links";
    fs::create_directories(links);
    fs::create_symlink(Launcher(), links / kLauncher);
    fs::create_symlink(kLauncher, links / "course");  // a relative link to the link
    fs::path moved = root_ / "moved";
    fs::copy(prefix_, moved, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    CommandResult list = Launch({"--list"});
    for (const fs::path& launcher : {links / kLauncher, links / "course", Launcher(moved)}) {
        CommandResult again = Launch({"--list"}, launcher);
        EXPECT_EQ(again.status, 0) << launcher << "\n" << Describe(again);
        EXPECT_EQ(again.out, list.out) << launcher;
    }
#ifdef COURSE_DISK_DIR
    EXPECT_EQ(Launch({"--disk"}, links / "course").out, Launch({"--disk"}).out);
    EXPECT_EQ(Launch({"--disk"}, Launcher(moved)).out, fs::canonical(moved / "share" / kLauncher / "disk/course.img").string() + "\n");
#endif
    if (const ChapterScript* script = ScriptOf("chapter03")) {
        PtyProgram program(Launcher(moved).string(), WithArguments({"3"}));
        ASSERT_TRUE(AtPage(program, *script, 1)) << program.stderrText();
        program.Type("q\r");
        EXPECT_EQ(program.WaitExit(), 0);
    }
}

TEST_F(Installed, AProgramMissingFromTheInstallIsNamed) {
    fs::path partial = root_ / "partial";
    fs::copy(prefix_, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove(partial / "libexec" / kLauncher / "chapter05");
    CommandResult result = Launch({"5"}, Launcher(partial));
    EXPECT_EQ(result.status, 1) << Describe(result);
    EXPECT_EQ(result.err, "debug-course: chapter05 is missing from " +
                              fs::canonical(partial / "libexec" / kLauncher).string() + ".\n");
#ifdef COURSE_DISK_DIR
    fs::remove_all(partial / "share" / kLauncher);
    result = Launch({"--disk"}, Launcher(partial));
    EXPECT_EQ(result.status, 1) << Describe(result);
    EXPECT_NE(result.err.find("the course disk was not installed"), std::string::npos) << result.err;
#endif
}

TEST_F(Installed, TheManPageRendersWithoutAWarning) {
#ifdef COURSE_MAN
    fs::path page = prefix_ / "share/man/man1" / (kLauncher + ".1");
    CommandResult man = RunCommand({"/usr/bin/env", "MANWIDTH=80", "LC_ALL=C.UTF-8", COURSE_MAN, "--warnings", "-l", page.string()});
    EXPECT_EQ(man.status, 0) << Describe(man);
    EXPECT_EQ(man.err, "");
    std::string text = Squashed(man.out);
    for (const char* part : {"NAME debug-course - start a program of the 8086 assembly course", "SYNOPSIS",
                             "There is no chapter 2", "EXIT STATUS", "PREFIX/libexec/debug-course/",
                             "cp \"$(debug-course --disk)\" ~/dos/"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in:\n" << man.out;
    for (const ListedProgram& program : BuiltList())
        EXPECT_NE(text.find(program.name), std::string::npos) << program.name;
#else
    GTEST_SKIP() << "man is not installed";
#endif
}

}  // namespace
