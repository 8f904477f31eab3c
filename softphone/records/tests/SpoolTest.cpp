// The spool file and the connection policy, without a database.
#include "RecordsTesting.h"
#include "ChildProcess.h"
#include "records/Database.h"
#include "records/Spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace velmora::records {
namespace {

using testing::sampleRow;

std::string fileText(const std::filesystem::path& file) { return rig::readFile(file); }

TEST(SpoolFormat, RowsComeBackAsWritten) {
    auto odd = sampleRow("1001", 7);
    odd.callerName = "Tab\there, line\nbreak, back\\slash, CR\r, Zoë 名前";
    odd.recordingFile = "/root/messages/5551234567_091225_100000.wav";
    odd.recordingSize = 123456;
    odd.recordingSha256 = std::string(64, 'a');
    for (const auto& row : {sampleRow("1001", 0), sampleRow("1001", 4), odd}) {
        const auto line = encodeRow(row);
        ASSERT_EQ(line.back(), '\n');
        EXPECT_EQ(line.find('\n'), line.size() - 1);
        const auto back = decodeRow(std::string_view(line).substr(0, line.size() - 1));
        ASSERT_TRUE(back);
        EXPECT_TRUE(sameRow(*back, row)) << line;
    }
}

TEST(SpoolFormat, OutsideTextIsMadeStorable) {
    auto row = sampleRow("1001", 1);
    row.callerName = std::string("bad \xC3 utf8 \xFF nul\0end", 20);
    row.number = std::string(5000, '9');
    row.startUtc = -5;
    row.utcOffsetSeconds = 999999;
    const auto clean = sanitized(row);
    EXPECT_EQ(clean.callerName, "bad \xEF\xBF\xBD utf8 \xEF\xBF\xBD nulend");
    EXPECT_EQ(clean.number.size(), kMaxTextBytes);
    EXPECT_EQ(clean.startUtc, 0);
    EXPECT_EQ(clean.utcOffsetSeconds, kMaxUtcOffset);
    // A line that a sanitized row cannot give is not a row.
    for (const std::string& line :
         std::vector<std::string>{"", "r1", "r2\tx", std::string("r1") + std::string(18, '\t'),
                                  encodeRow(row).substr(0, encodeRow(row).size() - 1)})
        EXPECT_FALSE(decodeRow(line)) << line;
}

TEST(SpoolFormat, ScanSkipsTornAndForeignLines) {
    const auto a = encodeRow(sampleRow("1001", 1)), b = encodeRow(sampleRow("1001", 2));
    struct Case {
        const char* name;
        std::string content;
        std::size_t rows, unreadable;
    };
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"header only", encodeHeader(kHeaderSize), 0, 0},
        {"two rows", encodeHeader(kHeaderSize) + a + b, 2, 0},
        {"first confirmed", encodeHeader(kHeaderSize + a.size()) + a + b, 1, 0},
        {"torn last line", encodeHeader(kHeaderSize) + a + b.substr(0, 20), 1, 0},
        {"foreign line", encodeHeader(kHeaderSize) + "hello\n" + a, 1, 1},
        {"damaged header", "VMRSPOOL1 head=zz" + std::string(15, ' ') + a + b, 2, 0},
        {"head past the end", encodeHeader(1 << 20) + a, 1, 0},
        {"head inside a line", encodeHeader(kHeaderSize + 3) + a + b, 2, 0},
    };
    for (const auto& c : cases) {
        const auto scan = scanSpool(c.content);
        EXPECT_EQ(scan.rows.size(), c.rows) << c.name;
        EXPECT_EQ(scan.unreadable, c.unreadable) << c.name;
    }
}

TEST(Spool, KeepsRowsUntilConfirmedAcrossReopening) {
    rig::TempFolder folder("velmora-spool");
    const auto file = folder.path() / "records-spool";
    {
        Spool spool(file, {});
        for (int n = 1; n <= 5; ++n) EXPECT_TRUE(spool.append(sampleRow("1001", n)).ok);
        const auto batch = spool.peek(2);
        ASSERT_EQ(batch.size(), 2u);
        spool.confirm(batch.back().seq);
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A crash in the middle of an append leaves a torn line: it is cut off.
    std::ofstream(file, std::ios::app) << "r1\t1765270800-99\t10";
    Spool spool(file, {});
    const auto rest = spool.peek(100);
    ASSERT_EQ(rest.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rest[i].row.callId, sampleRow("1001", i + 3).callId);
    EXPECT_TRUE(spool.append(sampleRow("1001", 6)).ok);
    spool.confirm(spool.peek(100).back().seq);
    EXPECT_EQ(spool.size(), 0u);
    EXPECT_EQ(fileText(file).size(), kHeaderSize);
}

TEST(Spool, PastItsBoundDropsTheOldest) {
    const auto rowBytes = encodeRow(sampleRow("1001", 10)).size();
    struct Case {
        const char* name;
        Spool::Limits limits;
        std::size_t kept;
    };
    const Case cases[] = {{"rows", {5, 64ull << 20}, 5}, {"bytes", {100'000, 3 * rowBytes}, 3}};
    for (const auto& c : cases) {
        rig::TempFolder folder("velmora-spool");
        const auto file = folder.path() / "records-spool";
        std::size_t dropped = 0;
        {
            Spool spool(file, c.limits);
            for (int n = 10; n < 18; ++n) dropped += spool.append(sampleRow("1001", n)).dropped;
        }
        EXPECT_EQ(dropped, 8 - c.kept) << c.name;
        Spool spool(file, c.limits);
        const auto rows = spool.peek(100);
        ASSERT_EQ(rows.size(), c.kept) << c.name;
        EXPECT_EQ(rows.front().row.callId, sampleRow("1001", 18 - static_cast<int>(c.kept)).callId) << c.name;
        EXPECT_EQ(rows.back().row.callId, sampleRow("1001", 17).callId) << c.name;
    }
}

TEST(Spool, NeverFollowsASymlinkNorSharesItsFile) {
    rig::TempFolder folder("velmora-spool");
    const auto target = folder.path() / "elsewhere";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, folder.path() / "records-spool");
    EXPECT_THROW(Spool(folder.path() / "records-spool", {}), std::runtime_error);
    EXPECT_EQ(fileText(target), "keep");

    Spool first(folder.path() / "other-spool", {});
    EXPECT_THROW(Spool(folder.path() / "other-spool", {}), std::runtime_error);
}

TEST(ConnectionPlan, ChecksTheServerAndKeepsPasswordsOut) {
    struct Case {
        std::string uri;
        bool accepted;
        std::string sslmode;  // what the plan forces, empty when the URI's own holds
    };
    const Case cases[] = {
        {"postgresql://agent@db.example/records", true, "verify-full"},
        {"postgresql://agent@db.example/records?sslmode=verify-full&sslrootcert=/etc/ca.pem", true, ""},
        {"postgresql://agent@db.example/records?sslmode=require", false, ""},
        {"postgresql://agent@db.example/records?sslmode=disable", false, ""},
        {"postgresql://agent:secret@db.example/records", false, ""},
        {"postgresql://agent@/records?host=/run/postgresql&sslmode=disable", true, ""},
        {"postgresql://agent@/records?host=/run/postgresql", true, "verify-full"},
        {"postgresql://agent@/records?host=/run/postgresql,db.example&sslmode=prefer", false, ""},
        {"host=db.example dbname=records", false, ""},
    };
    for (const auto& c : cases) {
        const auto plan = planConnection(c.uri);
        EXPECT_EQ(plan.error.empty(), c.accepted) << c.uri << ": " << plan.error;
        EXPECT_EQ(plan.error.find("secret"), std::string::npos);
        if (!c.accepted) continue;
        std::string forced;
        bool afterUri = false;
        for (const auto& [key, value] : plan.params) {
            if (key == "dbname") afterUri = true;
            if (key == "sslmode" && afterUri) forced = value;
        }
        EXPECT_EQ(forced, c.sslmode) << c.uri;
    }
}

}  // namespace
}  // namespace velmora::records
