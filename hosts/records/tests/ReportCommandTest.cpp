// The supervisor's report on a prepared set of rows, and the program's own
// migration command.
#include "Postgres.h"
#include "records/Database.h"
#include "records/RecordStore.h"
#include "records/Schema.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace velmora::records {
namespace {

constexpr std::int64_t kDay = 1796774400;  // 2026-12-09 00:00 UTC

core::CallRecordRow call(const std::string& agent, const std::string& id, std::int64_t start, long seconds,
                         const std::string& outcome) {
    core::CallRecordRow row;
    row.agentLogin = agent;
    row.agentName = "Agent " + agent;
    row.callId = id;
    row.account = "7730";
    row.machine = "desk";
    row.direction = "out";
    row.number = "+15551234567";
    row.startUtc = start;
    row.answerUtc = start + 4;
    row.endUtc = start + 4 + seconds;
    row.utcOffsetSeconds = 3600;
    row.seconds = seconds;
    row.outcome = outcome;
    return row;
}

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs a program with an argument list and extra environment, its output and
// errors each in a file of their own.
Ran run(const std::vector<std::string>& argv, const std::filesystem::path& folder,
        const std::vector<std::string>& env = {}) {
    const auto outFile = folder / "out.txt", errFile = folder / "err.txt";
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (const auto& setting : env) ::putenv(const_cast<char*>(setting.c_str()));
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, rig::readFile(outFile), rig::readFile(errFile)};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class ReportCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        pg.createDatabase("records");
        Database db;
        std::string error;
        ASSERT_TRUE(db.connect(pg.uri("records"), error)) << error;
        ASSERT_TRUE(migrate(db, error)) << error;
        const std::vector<core::CallRecordRow> rows{
            // 2026-12-09, local time (UTC+1)
            call("1001", "a1", kDay + 9 * 3600, 60, "hang up"),
            call("1001", "a2", kDay + 10 * 3600, 300, "hang up"),
            call("1001", "a3", kDay + 11 * 3600, 5, "Blind Transfer"),
            call("1002", "b1", kDay + 9 * 3600, 120, "hang up"),
            call("1002", "b2", kDay + 12 * 3600, 30, "Answering Machine"),
            // 2026-12-08 local, and 23:30 UTC on the 9th: the 10th local
            call("1001", "a0", kDay - 12 * 3600, 40, "hang up"),
            call("1001", "a4", kDay + 23 * 3600 + 1800, 700, ""),
        };
        const auto insert = insertStatement(rows);
        ASSERT_TRUE(db.exec(insert.sql, insert.params).ok());
    }

    Ran report(std::vector<std::string> args, bool viaEnvironment = false) {
        args.insert(args.begin(), VELMORA_RECORDS_COMMAND);
        if (viaEnvironment) return run(args, folder.path(), {"VELMORA_RECORDS_DB=" + pg.uri("records")});
        args.insert(args.end(), {"--db", pg.uri("records")});
        return run(args, folder.path());
    }

    rig::Postgres pg;
    rig::TempFolder folder{"velmora-report"};
};

TEST_F(ReportCommandTest, ADayPerAgentAsCsv) {
    const auto result = report({"--day", "2026-12-09", "--top", "2", "--csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> expected{
        "record,agent_login,agent_name,calls,talk_seconds,outcome,count,rank,seconds,started_local,direction,number,"
        "call_id",
        "agent,1001,Agent 1001,3,365,,,,,,,,",
        "outcome,1001,Agent 1001,,,Blind Transfer,1,,,,,,",
        "outcome,1001,Agent 1001,,,hang up,2,,,,,,",
        "longest,1001,Agent 1001,,,,,1,300,2026-12-09 11:00:00,out,+15551234567,a2",
        "longest,1001,Agent 1001,,,,,2,60,2026-12-09 10:00:00,out,+15551234567,a1",
        "agent,1002,Agent 1002,2,150,,,,,,,,",
        "outcome,1002,Agent 1002,,,Answering Machine,1,,,,,,",
        "outcome,1002,Agent 1002,,,hang up,1,,,,,,",
        "longest,1002,Agent 1002,,,,,1,120,2026-12-09 10:00:00,out,+15551234567,b1",
        "longest,1002,Agent 1002,,,,,2,30,2026-12-09 13:00:00,out,+15551234567,b2",
    };
    EXPECT_EQ(lines(result.out), expected);
}

TEST_F(ReportCommandTest, ARangeAsATable) {
    const auto result = report({"--from", "2026-12-08", "--to", "2026-12-10", "--top", "1"}, true);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto got = lines(result.out);
    ASSERT_GE(got.size(), 9u) << result.out;
    EXPECT_EQ(got[0], "Call records 2026-12-08 to 2026-12-10");
    EXPECT_EQ(got[2], "Agent  Name        Calls  Talk time  Outcomes");
    EXPECT_EQ(got[3], "1001   Agent 1001      5    0:18:25  (none) 1, Blind Transfer 1, hang up 3");
    EXPECT_EQ(got[4], "1002   Agent 1002      2    0:02:30  Answering Machine 1, hang up 1");
    EXPECT_EQ(got[6], "Longest calls");
    EXPECT_NE(got[8].find("700  2026-12-10 00:30:00"), std::string::npos) << got[8];
}

TEST_F(ReportCommandTest, RefusesWhatItCannotAnswer) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--day", "2026-02-30"}, 2},
        {{"--from", "2026-12-09"}, 2},
        {{"--day", "2026-12-09", "--from", "2026-12-01", "--to", "2026-12-09"}, 2},
        {{"--day", "2026-12-09", "--top", "x"}, 2},
        {{"--day", "2026-12-09", "--db", "postgresql://velmora:secret@db.invalid/records"}, 1},
    };
    for (const auto& c : cases) {
        auto args = c.args;
        args.insert(args.begin(), VELMORA_RECORDS_COMMAND);
        const auto result = run(args, folder.path());
        EXPECT_EQ(result.status, c.status) << args[1];
        EXPECT_EQ(result.err.find("secret"), std::string::npos);
        EXPECT_TRUE(result.out.empty());
    }
}

TEST_F(ReportCommandTest, TheProgramMigratesAnEmptyDatabaseAndExits) {
    const std::string app = VELMORA_APP_COMMAND;
    if (app.empty()) GTEST_SKIP() << "velmoraapp is not part of this build";
    pg.createDatabase("fresh");
    const auto root = folder.path() / "root";
    std::filesystem::create_directories(root / "bin");
    struct Case {
        std::string deployment;
        int status;
        std::string error;
    };
    const Case cases[] = {
        {"[Deployment]\nCallRecordStore=" + pg.uri("fresh") + "\n", 0, ""},
        {"[Deployment]\nCallRecordStore=" + pg.uri("fresh") + "\n", 0, ""},  // once more: nothing to do
        {"[Deployment]\nServiceDomain=provider.example\n", 1, "velmoraapp: no CallRecordStore in "},
        {"[Deployment]\nCallRecordStore=postgresql://a:pw@db.invalid/x\n", 1,
         "velmoraapp: CallRecordStore: the database URI holds a password; it belongs in the password file\n"},
    };
    for (const auto& c : cases) {
        std::ofstream(root / "bin" / "deployment.ini") << c.deployment;
        const auto result = run({app, "--records-migrate", "--root", root.string()}, folder.path());
        EXPECT_EQ(result.status, c.status) << c.deployment << result.err;
        EXPECT_EQ(result.err.substr(0, c.error.size()), c.error);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), c.error.empty() ? 0 : 1) << result.err;
    }
    EXPECT_EQ(pg.query("fresh", "SELECT max(version) FROM schema_version")[0][0],
              std::to_string(latestSchemaVersion()));
}

}  // namespace
}  // namespace velmora::records
