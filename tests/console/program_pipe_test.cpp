// The built program fed through pipes, in a session of its own (no controlling terminal,
// so no login prompt): exact output bytes, exit codes, the user's character set, and
// results that stream instead of piling up in memory.

#include "ChildProcess.h"
#include "ScratchDatabase.h"
#include "Transcript.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iconv.h>

namespace orl::test {
namespace {

const std::string kProgram = ORLENTIS_EXECUTABLE;

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string Describe(const Finished& run) {
    return "exit code " + (run.exitCode ? std::to_string(*run.exitCode) : "none") +
           (run.timedOut ? " (killed at the deadline)" : "") + "\nstdout:\n" + run.out +
           "\nstderr:\n" + run.err;
}

// The program's console with `input`, under the user locale `locale`.
Finished RunConsole(const std::string& input, const std::string& locale = "C.UTF-8",
                    EnvironmentChanges environment = {}) {
    environment.push_back({"LC_ALL", locale});
    return RunWithPipes({kProgram}, input, environment);
}

// Strict conversion for the expected texts; fails the test on what cannot be converted.
std::string Convert(std::string_view text, const char* from, const char* to) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv_open " << from << " to " << to;
        return {};
    }
    std::string out(text.size() * 4 + 16, '\0');
    char* input = const_cast<char*>(text.data());
    std::size_t inputLeft = text.size();
    char* output = out.data();
    std::size_t outputLeft = out.size();
    if (iconv(converter, &input, &inputLeft, &output, &outputLeft) == static_cast<std::size_t>(-1))
        ADD_FAILURE() << "iconv " << from << " to " << to << " failed at byte "
                      << text.size() - inputLeft;
    iconv_close(converter);
    out.resize(out.size() - outputLeft);
    return out;
}

// The highest resident set size of the running process since it started its program.
long PeakRssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    ADD_FAILURE() << "no VmHWM for process " << pid;
    return 0;
}

class PipeTest : public ::testing::Test {
protected:
    std::unique_ptr<ScratchDatabase> database_ = ScratchDatabase::CreateSqlite();
    const std::string& Connection() const { return database_->ConnectionString(); }
};

// On both ways to SQLite: through ODBC and through libsqlite3.
class PipePathTest : public ::testing::TestWithParam<Backend> {
protected:
    std::unique_ptr<ScratchDatabase> database_ = ScratchDatabase::CreateSqlite(GetParam());
    const std::string& Connection() const { return database_->ConnectionString(); }
    // The string that streams the rows: the ODBC driver needs StepAPI for that.
    std::string Streaming() const {
        return GetParam() == Backend::SQLite ? Connection() + ";StepAPI=1" : Connection();
    }
};

TEST_P(PipePathTest, WholeDialogueComesOutByteForByte) {
    database_->Run({"create table 城市 (名称 varchar(20), 人口 integer, 备注 varchar(20))",
                    "insert into 城市 values ('北京', 2189, '首都'), ('上海', 2487, NULL), "
                    "('深圳', 1768, '🌆')"});
    std::string missing = (database_->Directory() / "missing" / "x.db").string();
    std::string refused = OnPath(GetParam(), "Driver=SQLite3;Database=" + missing);
    const bool native = GetParam() == Backend::SQLiteNative;
    Finished run = RunConsole(
        Lines({refused, Connection(), "List", "List 城市",
               "select 名称, 人口, 备注 from 城市 order by 人口", "update 城市 set 人口 = 人口 + 1",
               "select 名称 from 城市 where 人口 > 9999", "bogus", "", "Exit", "drop table 城市"}));

    EXPECT_EQ(run.out, kGreeting + "CS>连接错误：" +
                           (native ? "unable to open database file: " + missing
                                   : std::string("[SQLite]connect failed")) +
                           "\n"
                           "CS>连接成功！\n" +
                           kCommands +
                           "\nSQL>城市\n"
                           "\nSQL>名称\n人口\n备注\n"
                           "\nSQL>执行成功.\n"
                           "名称\t人口\t备注\n"
                           "深圳\t1768\t🌆\n"
                           "北京\t2189\t首都\n"
                           "上海\t2487\t\n"
                           "\nSQL>该语句执行影响了 3 记录\n"
                           "\nSQL>执行成功.\n"
                           "名称\n"
                           "\nSQL>执行错误：" +
                           (native ? "near \"bogus\": syntax error"
                                   : "[SQLite]near \"bogus\": syntax error (1)") +
                           "\n"
                           "\nSQL>SQL>");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    // Nothing after Exit ran.
    EXPECT_EQ(database_->Query("select count(*) from 城市"), std::vector<std::string>{"3"});
}

TEST_F(PipeTest, ExitCodeIsZeroHoweverTheDialogueEnds) {
    struct Case {
        const char* name;
        std::string input;
        std::string endOfOutput;
    };
    for (const Case& ending : {
             Case{"Exit", Lines({Connection(), "exit"}), "\nSQL>"},
             Case{"end of input at SQL>", Lines({Connection(), "select 1 as one"}),
                  "one\n1\n\nSQL>"},
             Case{"end of input at CS>", "", "设置\nCS>"},
             Case{"end of input in the builder", "\n", "请选择编号（直接回车取消）：\nCS>"},
             Case{"unfinished last line", Connection() + "\nselect 3 as three", "three\n3\n\nSQL>"},
         }) {
        SCOPED_TRACE(ending.name);
        Finished run = RunConsole(ending.input);
        EXPECT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_TRUE(run.out.ends_with(ending.endOfOutput)) << Describe(run);
    }
}

TEST_F(PipeTest, HelpAndVersionPrintAndExitWithoutADialogue) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        Finished run = RunWithPipes({kProgram, option}, Lines({Connection()}));
        EXPECT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_TRUE(run.out.starts_with("Usage: orlentis")) << run.out;
        EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(kGreeting), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
    Finished run = RunWithPipes({kProgram, "--version"}, Lines({Connection()}));
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.out, "orlentis " ORLENTIS_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

// An argument the program does not know is warned about and ignored.
TEST_F(PipeTest, UnknownOptionIsWarnedAboutAndTheDialogueRuns) {
    Finished run = RunWithPipes({kProgram, "--bogus"}, Lines({Connection()}));
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.err, "orlentis: ignoring unknown argument '--bogus'\n");
    EXPECT_NE(run.out.find("CS>连接成功"), std::string::npos) << run.out;
}

// A C or POSIX locale counts as UTF-8: text passes through unconverted both ways.
TEST_F(PipeTest, TextStaysUtf8UnderCAndUtf8Locales) {
    database_->Run({"create table t (v varchar(20))", "insert into t values ('汉字😀')"});
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        Finished run =
            RunConsole(Lines({Connection(), "select v, '表情🎉' as 字 from t", "Exit"}), locale);
        EXPECT_EQ(run.out, AfterOpening("\nSQL>执行成功.\n"
                                        "v\t字\n"
                                        "汉字😀\t表情🎉\n"
                                        "\nSQL>"))
            << Describe(run);
        EXPECT_EQ(run.exitCode, 0) << Describe(run);
    }
}

// The user's character set when it is not UTF-8: output converted to it, input read in it.
TEST_F(PipeTest, NonUtf8LocaleConvertsBothWays) {
    std::filesystem::path locales = database_->Directory() / "locales";
    std::filesystem::create_directories(locales);
    Finished generated = RunWithPipes(
        {"localedef", "-i", "zh_CN", "-f", "GB18030", (locales / "zh_CN.GB18030").string()}, "", {},
        120s);
    if (generated.exitCode != 0 || !std::filesystem::exists(locales / "zh_CN.GB18030"))
        GTEST_SKIP() << "cannot generate zh_CN.GB18030 here: " << Describe(generated);

    database_->Run({"create table t (v varchar(20))", "insert into t values ('汉字😀')"});
    std::string input = Lines({Connection(), "insert into t values ('输入🎉')",
                               "select v, '字' as 列 from t order by v desc", "Exit"});
    Finished run = RunConsole(Convert(input, "UTF-8", "GB18030"), "zh_CN.GB18030",
                              {{"LOCPATH", locales.string()}});

    std::string expected = AfterOpening("\nSQL>该语句执行影响了 1 记录\n"
                                        "\nSQL>执行成功.\n"
                                        "v\t列\n"
                                        "输入🎉\t字\n"
                                        "汉字😀\t字\n"
                                        "\nSQL>");
    EXPECT_EQ(run.out, Convert(expected, "UTF-8", "GB18030")) << Describe(run);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(database_->Query("select v from t order by v"),
              (std::vector<std::string>{"汉字😀", "输入🎉"}));
}

// Printing a result holds a bounded part of it in memory, however many rows it has: the
// large result's text (about 30 MB) would show in the peak if it were kept.
TEST_P(PipePathTest, LargeResultStreamsInBoundedMemory) {
    constexpr int kRows = 200000;
    const std::string pad(100, '-');
    database_->Run({"create table big (id integer, name varchar(40), amount double precision, "
                    "note varchar(40), pad varchar(100))",
                    "insert into big with recursive c(x) as (select 1 union all select x + 1 "
                    "from c where x < " +
                        std::to_string(kRows) +
                        ") select x, 'name ' || x, x * 0.25, case when x % 3 = 0 then null "
                        "else 'note ' || x end, '" +
                        pad + "' from c"});
    std::string streaming = Streaming();
    // The sanitizer's quarantine would hold freed memory back and grow with the rows.
    std::string sanitizer = EnvironmentValue("ASAN_OPTIONS").value_or("");
    EnvironmentChanges environment{{"ASAN_OPTIONS", sanitizer + ":quarantine_size_mb=0"},
                                   {"LC_ALL", "C.UTF-8"}};

    // The peak is read while the program waits at the next prompt: a forked child's own
    // accounting (ru_maxrss) would include this test process's memory from before exec.
    auto print = [&](int rows) {
        long peakKiB = 0;
        auto measure = [&](pid_t pid, const std::string& out) {
            if (!out.ends_with("\nSQL>") || out.find("\tpad\n") == std::string::npos)
                return false;
            peakKiB = PeakRssKiB(pid);
            return true;
        };
        Finished run = RunWithPipes(
            {kProgram}, Lines({streaming, "select * from big where id <= " + std::to_string(rows)}),
            environment, 120s, measure);
        EXPECT_EQ(run.exitCode, 0) << Describe(run).substr(0, 4096);
        std::size_t header = run.out.find("\nid\tname\tamount\tnote\tpad\n");
        EXPECT_NE(header, std::string::npos) << run.out.substr(0, 4096);
        EXPECT_EQ(std::count(run.out.begin() + header, run.out.end(), '\n'), rows + 3);
        std::string number = std::to_string(rows);
        std::string note = rows % 3 == 0 ? "" : "note " + number;
        std::string lastRow = number + "\tname " + number + "\t" + std::to_string(rows / 4) + "\t" +
                              note + "\t" + pad;
        EXPECT_TRUE(run.out.ends_with("\n" + lastRow + "\n\nSQL>"))
            << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 400));
        EXPECT_GT(peakKiB, 0);
        return peakKiB;
    };
    long small = print(kRows / 10);
    long large = print(kRows);
    RecordProperty("PeakRssKiBSmall", std::to_string(small));
    RecordProperty("PeakRssKiBLarge", std::to_string(large));
    EXPECT_LT(large - small, 10 * 1024) << "peak RSS " << small << " KiB for " << kRows / 10
                                        << " rows, " << large << " KiB for " << kRows;
}

} // namespace
} // namespace orl::test

namespace orl::test {
namespace {

// A script stopped with Ctrl-C while its rows stream out: the rows so far are whole
// lines, the driver's message follows, the script's later lines do not run and the
// program ends with the status a shell gives to an interrupt.
TEST_P(PipePathTest, InterruptStopsTheScriptAfterClosingTheConnection) {
    bool interrupted = false;
    Finished run =
        RunWithPipes({kProgram},
                     Lines({Streaming(),
                            "with recursive c(n) as (select 1 union all select n + 1 from c) "
                            "select n, 'row' as tail from c",
                            "select 'never' as later"}),
                     {{"LC_ALL", "C.UTF-8"}}, 60s, [&](pid_t pid, const std::string& out) {
                         if (!interrupted && out.find("\trow\n") != std::string::npos) {
                             kill(pid, SIGINT);
                             interrupted = true;
                         }
                         return interrupted;
                     });
    ASSERT_TRUE(interrupted) << Describe(run);
    EXPECT_EQ(run.exitCode, 130) << Describe(run);
    std::size_t message = run.out.find("执行错误：");
    ASSERT_NE(message, std::string::npos) << Describe(run);
    EXPECT_TRUE(run.out.substr(0, message).ends_with("\trow\n")) << Describe(run);
    EXPECT_EQ(run.out.find("never"), std::string::npos) << Describe(run);
}

INSTANTIATE_TEST_SUITE_P(, PipePathTest, ::testing::Values(Backend::SQLite, Backend::SQLiteNative),
                         BackendName);

} // namespace
} // namespace orl::test

namespace orl::test {
namespace {

// `orlentis | head -1`: once the reader is gone the program ends at once, without an
// error message, instead of fetching an endless result into nothing.
TEST_F(PipeTest, ClosedOutputEndsTheProgramQuietly) {
    std::filesystem::path script = database_->Directory() / "script.sql";
    std::ofstream(script) << Lines(
        {Connection() + ";StepAPI=1",
         "with recursive c(n) as (select 1 union all select n + 1 from c) select n from c"});
    Finished run = RunWithPipes(
        {"bash", "-c", "set -o pipefail; \"$0\" < \"$1\" | head -1", kProgram, script.string()}, "",
        {{"LC_ALL", "C.UTF-8"}});
    EXPECT_FALSE(run.timedOut) << Describe(run);
    EXPECT_EQ(run.exitCode, 128 + SIGPIPE) << Describe(run);
    EXPECT_EQ(run.out, "\n") << Describe(run);
    EXPECT_EQ(run.err, "") << Describe(run);
}

} // namespace
} // namespace orl::test
