// The built program's console on a MariaDB server (ORLENTIS_TEST_MARIADB), side by side
// with the server's own command-line client in batch mode: what the console prints for
// MariaDB's values, and which tables and fields its List commands find.

#include "ChildProcess.h"
#include "ScratchDatabase.h"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace orl::test {
namespace {

using namespace std::string_view_literals;

const std::string kProgram = ORLENTIS_EXECUTABLE;

// The console's fixed lines around the output of the statements.
const std::string kConnected = "连接成功！\n";
const std::string kSucceeded = "执行成功.\n";

std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A database of the test's own on the MariaDB server, dropped at the end. The test
// user may create databases whose names begin with the name of its own database.
class MariaDbDatabase {
public:
    // The name is the server string's database name, the process id, a per-process count and the
    // suffix; for example, a server database "orl" in process 1234 gives "orl_1234_0" first and
    // "orl_1234_1_other" next. Each name therefore begins with the test user's own database name,
    // and concurrent test processes never share one.
    MariaDbDatabase(const std::string& serverString, const std::string& suffix)
        : serverString_(serverString),
          name_(AttributeOf(serverString, "Database") + "_" + std::to_string(getpid()) + "_" +
                std::to_string(counter_++) + suffix) {
        // An empty database argument leaves out --database, because the database does not exist
        // yet; the connection string is set only after it has been created.
        Client("CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4", {});
        connectionString_ = WithAttribute(serverString, "Database", name_);
    }
    // IF EXISTS keeps the drop from being an error when the CREATE in the constructor did not
    // succeed.
    ~MariaDbDatabase() { Client("DROP DATABASE IF EXISTS `" + name_ + "`", {}); }
    MariaDbDatabase(const MariaDbDatabase&) = delete;
    MariaDbDatabase& operator=(const MariaDbDatabase&) = delete;

    const std::string& Name() const { return name_; }
    const std::string& ConnectionString() const { return connectionString_; }

    // What the server's client prints in batch mode for `sql` run in this database, raw:
    // values unescaped, as the console prints them. Fails the test when it fails.
    std::string Batch(const std::string& sql) const { return Client(sql, name_); }

private:
    // Runs `sql` with the server's command-line client, taking host, port and user from the server
    // string. EXPECT rather than ASSERT lets it return the output even on failure, which it must
    // do as a value-returning function that is also called from the constructor and destructor.
    std::string Client(const std::string& sql, const std::string& database) const {
        std::vector<std::string> arguments = {"mariadb",
                                              "--no-defaults",
                                              "--batch",
                                              "--raw",
                                              "--default-character-set=utf8mb4",
                                              "--protocol=TCP",
                                              "--host=" + AttributeOf(serverString_, "Server"),
                                              "--port=" + AttributeOf(serverString_, "Port"),
                                              "--user=" + AttributeOf(serverString_, "UID")};
        if (!database.empty())
            arguments.push_back("--database=" + database);
        // Several statements separated by semicolons go in one --execute and run in one session,
        // so a SET SESSION at the front applies to the statements after it.
        arguments.push_back("--execute=" + sql);
        // The password goes through the environment, out of the process list.
        Finished run =
            RunWithPipes(arguments, "", {{"MYSQL_PWD", AttributeOf(serverString_, "PWD")}});
        EXPECT_EQ(run.exitCode, 0) << sql << "\n" << run.err;
        return run.out;
    }

    static inline std::atomic<int> counter_ = 0;
    std::string serverString_;
    std::string name_;
    std::string connectionString_;
};

// The console's output for `statements` after connecting with `connectionString`, from
// the line after "连接成功！" on.
std::string ConsoleAfterConnecting(const std::string& connectionString,
                                   const std::vector<std::string>& statements) {
    // The first input line is the connection string and each statement follows on a line of its
    // own. The C.UTF-8 locale keeps the console's output in UTF-8, byte for byte comparable with
    // the client's.
    Finished run = RunWithPipes({kProgram}, Lines({connectionString}) + Lines(statements),
                                {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::size_t connected = run.out.find(kConnected);
    if (connected == std::string::npos) {
        ADD_FAILURE() << "not connected:\n" << run.out;
        // An empty result has no "SQL>" prompt, so StatementOutputs returns nothing and the
        // callers' size checks fail.
        return {};
    }
    // The console's fixed text before the first prompt is still there; StatementOutputs skips it
    // by starting at the first "SQL>".
    return run.out.substr(connected + kConnected.size());
}

// What each statement printed: the text between its "SQL>" prompt and the empty line
// before the next prompt. The text after the last prompt, where input ended, is left out.
std::vector<std::string> StatementOutputs(const std::string& console) {
    std::vector<std::string> outputs;
    std::size_t prompt = console.find("SQL>");
    // Each statement is followed by another prompt, so N statements give N+1 prompts and N
    // outputs; two statements, for example, give three prompts and two outputs.
    for (std::size_t next; prompt != std::string::npos; prompt = next) {
        next = console.find("SQL>", prompt + 4);
        if (next == std::string::npos)
            break;
        std::string output = console.substr(prompt + 4, next - prompt - 4);
        EXPECT_TRUE(output.ends_with("\n")) << "no empty line before the prompt: " << output;
        // Drops the newline of the empty line, so an output ends with its last line's newline, and
        // a statement that printed nothing gives "".
        output.pop_back();
        outputs.push_back(output);
    }
    return outputs;
}

class MariaDbConsole : public ::testing::Test {
protected:
    // Without ORLENTIS_TEST_MARIADB every test of this fixture is skipped; otherwise server_ is
    // the server string from which MariaDbDatabase builds its names and client arguments.
    void SetUp() override {
        std::optional<std::string> server = EnvironmentValue("ORLENTIS_TEST_MARIADB");
        if (!server)
            GTEST_SKIP() << "ORLENTIS_TEST_MARIADB is not set";
        server_ = *server;
    }

    std::string server_;
};

// One value: the column's type and an SQL literal for it. `printed` is what the console
// prints; `clientPrints` is what the client prints where the console's own rule differs
// (none: the client prints the same text), and `why` names that rule.
struct ValueCase {
    // The SQL type of the case's column, written as it is in CREATE TABLE.
    std::string_view type;
    std::string_view literal;
    std::string_view printed;
    // Left empty when the client prints the same text as the console.
    std::optional<std::string_view> clientPrints = std::nullopt;
    std::string_view why = {};
};

// Each case becomes column c<i> of one table with a single row, so a case's position in this array
// is also its column's position in both outputs.
const ValueCase kValueCases[] = {
    {"DATETIME(6)", "'2024-01-02 03:04:05.123'", "2024-01-02 03:04:05.123000"},
    {"DATETIME(6)", "'2024-01-02 03:04:05'", "2024-01-02 03:04:05.000000"},
    {"DATETIME", "'0000-00-00 00:00:00'", "0000-00-00 00:00:00"},
    {"TIMESTAMP NULL", "'0000-00-00 00:00:00'", "0000-00-00 00:00:00"},
    {"DATE", "'0000-00-00'", "0000-00-00"},
    {"DATE", "'2024-00-00'", "2024-00-00"},
    {"DATE", "'2024-02-29'", "2024-02-29"},
    {"TIME(3)", "'12:34:56.5'", "12:34:56.500"},
    {"TIME", "'-838:59:59'", "-838:59:59"},
    {"YEAR", "0", "0000"},
    {"YEAR", "2024", "2024"},
    {"DECIMAL(38,10)", "1234567890123456789012345678.0123456789",
     "1234567890123456789012345678.0123456789"},
    {"DECIMAL(38,10)", "-0.0000000001", "-0.0000000001"},
    {"DECIMAL(38,10)", "0", "0.0000000000"},
    {"BIGINT UNSIGNED", "18446744073709551615", "18446744073709551615"},
    {"BIGINT", "-9223372036854775808", "-9223372036854775808"},
    {"INT UNSIGNED", "4294967295", "4294967295"},
    {"TINYINT(1)", "1", "1"},
    {"TINYINT(1)", "-128", "-128"},
    {"DOUBLE", "0.1", "0.1"},
    {"DOUBLE", "-2.5e-300", "-2.5e-300"},
    {"DOUBLE", "1e300", "1e+300", "1e300",
     "a floating-point number's exponent has a sign and at least two digits"},
    {"DOUBLE", "123456789012345678", "1.23456789012346e+17", "1.2345678901234568e17",
     "floating-point numbers print with at most 15 significant digits"},
    {"DOUBLE", "0.00001", "1e-05", "0.00001"sv,
     "floating-point numbers below 0.0001 print with an exponent"},
    {"DOUBLE", "1e15", "1e+15", "1e15"sv,
     "a floating-point number's exponent has a sign and at least two digits"},
    {"DOUBLE", "123456789012345", "123456789012345"},
    {"DOUBLE", "-0.0", "0"},
    {"FLOAT", "1.5", "1.5"},
    {"FLOAT", "3.4e38", "3.4e+38", "3.4e38"sv,
     "a floating-point number's exponent has a sign and at least two digits"},
    {"BIT(1)", "b'1'", "True", "\x01"sv, "a one-bit column is a truth value"},
    {"BIT(1)", "b'0'", "False", "\0"sv, "a one-bit column is a truth value"},
    {"BIT(8)", "b'10000001'", "0x81", "\x81"sv, "binary values print as hexadecimal"},
    {"BLOB", "x'00ff41'", "0x00ff41",
     "\0\xff"
     "A"sv,
     "binary values print as hexadecimal"},
    {"BLOB", "''", "0x", "", "binary values print as hexadecimal"},
    {"JSON", "'{\"a\": [1, 2], \"s\": \"x\\\\ty\"}'", "{\"a\": [1, 2], \"s\": \"x\\ty\"}"},
    {"VARCHAR(40)", "'héllo 😀 中文'", "héllo 😀 中文"},
    {"VARCHAR(40)", "''", ""},
    {"CHAR(3)", "'ab'", "ab"},
    {"ENUM('a','b')", "'b'", "b"},
    {"INT", "NULL", "", "NULL", "NULL prints as empty text"},
};

TEST_F(MariaDbConsole, ValuesPrintAsTheClientPrintsThemSaveTheConsolesOwnRules) {
    MariaDbDatabase database(server_, "");
    std::string columns;
    std::string values;
    std::vector<std::string> names;
    // Builds the column list "c0 DATETIME(6), c1 DATETIME(6), c2 DATETIME, …" and, in the same
    // order, the matching list of literals.
    for (std::size_t i = 0; i < std::size(kValueCases); ++i) {
        names.push_back("c" + std::to_string(i));
        columns += (i ? ", " : "") + names.back() + " " + std::string(kValueCases[i].type);
        values += (i ? ", " : "") + std::string(kValueCases[i].literal);
    }
    // Zero dates and the zero year are refused in the stricter modes.
    database.Batch("SET SESSION sql_mode = ''; CREATE TABLE v (" + columns +
                   "); INSERT INTO v VALUES (" + values + ")");

    // The client's output is "header\nrow\n"; splitting it on line ends gives three parts, the
    // last one empty.
    std::vector<std::string> client = Split(database.Batch("SELECT * FROM v"), '\n');
    ASSERT_EQ(client.size(), 3u) << "a header, a row and the final line end";
    std::vector<std::string> outputs =
        StatementOutputs(ConsoleAfterConnecting(database.ConnectionString(), {"SELECT * FROM v"}));
    ASSERT_EQ(outputs.size(), 1u);
    std::vector<std::string> console = Split(outputs[0], '\n');
    // The console's output is "执行成功.\nheader\nrow\n", which splits into four parts: the fixed
    // line, the header, the row and an empty part.
    ASSERT_EQ(console.size(), 4u) << outputs[0];
    // Split drops the separators, so the fixed line is compared without its newline.
    EXPECT_EQ(console[0], kSucceeded.substr(0, kSucceeded.size() - 1));
    EXPECT_EQ(console[1], client[0]) << "the header line";

    // Fields are separated by tabs. Values that hold tabs or newlines would shift these counts,
    // and no case holds either.
    std::vector<std::string> clientValues = Split(client[1], '\t');
    std::vector<std::string> consoleValues = Split(console[2], '\t');
    ASSERT_EQ(clientValues.size(), std::size(kValueCases)) << client[1];
    ASSERT_EQ(consoleValues.size(), std::size(kValueCases)) << console[2];
    for (std::size_t i = 0; i < std::size(kValueCases); ++i) {
        const ValueCase& value = kValueCases[i];
        SCOPED_TRACE(std::string(value.type) + " " + std::string(value.literal) + ": " +
                     std::string(value.why.empty() ? "as the client prints it" : value.why));
        // The console must print the case's own text, even where it differs from the client's.
        EXPECT_EQ(consoleValues[i], value.printed);
        // Checks the client too, so that each listed difference really is the console's rule and
        // not something the server changed.
        EXPECT_EQ(clientValues[i], value.clientPrints.value_or(value.printed));
    }
}

TEST_F(MariaDbConsole, OneBitValuesBetweenNullsKeepTheirRows) {
    MariaDbDatabase database(server_, "");
    database.Batch("CREATE TABLE bits (id INT, b BIT(1), n INT); INSERT INTO bits VALUES "
                   "(1, NULL, 1), (2, b'1', NULL), (3, b'0', 3), (4, NULL, NULL), (5, b'1', 5)");
    std::vector<std::string> outputs = StatementOutputs(
        ConsoleAfterConnecting(database.ConnectionString(), {"SELECT b, n FROM bits ORDER BY id"}));
    ASSERT_EQ(outputs.size(), 1u);
    // NULLs print as empty fields, so row 4, with two NULLs, is a lone tab, and the one-bit values
    // in the other rows still print as True and False.
    EXPECT_EQ(outputs[0],
              kSucceeded + Lines({"b\tn", "\t1", "True\t", "False\t3", "\t", "True\t5"}));
}

// The client's rows with NULL printed as the console prints it: as empty text.
std::string ClientRowsWithNullsEmpty(const std::string& client) {
    // The client's output ends with a newline, so the last part of the split is empty.
    std::vector<std::string> lines = Split(client, '\n');
    lines.pop_back(); // after the final line end
    for (std::string& line : lines) {
        std::vector<std::string> fields = Split(line, '\t');
        line.clear();
        for (std::size_t i = 0; i < fields.size(); ++i)
            line += (i ? "\t" : "") + (fields[i] == "NULL" ? std::string() : fields[i]);
    }
    return Lines(lines);
}

// Zero dates and NULLs side by side in the rows of one fetch, and fractions of every
// declared precision, stored and computed.
TEST_F(MariaDbConsole, ZeroDatesAndNullsKeepTheirRowsAndFractionsTheirDeclaredDigits) {
    MariaDbDatabase database(server_, "");
    const std::string zero = "'0000-00-00 00:00:00'";
    const std::string some = "'2024-01-02 03:04:05.123456'";
    // An empty sql_mode lets the zero dates, such as '2024-00-00' and '2024-01-00 …', be stored.
    // It also lets fractions of every precision sit beside NULLs in the same fetch.
    database.Batch(
        "SET SESSION sql_mode = ''; CREATE TABLE v (id INT, d DATE, t0 DATETIME, "
        "t1 DATETIME(1), t2 DATETIME(2), t3 DATETIME(3), t4 DATETIME(4), t5 DATETIME(5), "
        "t6 DATETIME(6), ts TIMESTAMP(3) NULL); INSERT INTO v VALUES "
        "(1, '2024-02-29', " +
        some + ", " + some + ", " + some + ", " + some + ", " + some + ", " + some + ", " + some +
        ", '2024-01-02 03:04:05.5'), "
        "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
        "(3, '0000-00-00', " +
        zero + ", " + zero + ", " + zero + ", " + zero + ", " + zero + ", " + zero + ", " + zero +
        ", " + zero +
        "), "
        "(4, '2024-00-00', NULL, " +
        zero + ", NULL, " + zero + ", NULL, " + zero +
        ", '0000-00-00 00:00:00.000001', NULL), "
        "(5, '0000-00-00', '0000-00-00 12:34:56', '1000-01-01 00:00:00.9', "
        "'9999-12-31 23:59:59.99', '2024-01-00 00:00:00.001', NULL, '2024-06-15 10:00:00.00001', "
        "'2024-06-15 10:00:00.999999', '2024-01-02 03:04:05'), "
        "(6, NULL, " +
        zero + ", NULL, " + zero + ", NULL, " + zero + ", NULL, NULL, " + zero + ")");
    // The second query computes values: casts, DATE(), interval arithmetic and GREATEST. These
    // check the fraction digits of results that come from no stored column.
    const std::vector<std::string> queries = {
        "SELECT * FROM v ORDER BY id",
        "SELECT CAST(t6 AS DATETIME(2)), DATE(t6), t3 + INTERVAL 1 DAY, "
        "CAST(t0 AS DATETIME(6)), GREATEST(t1, t2) FROM v ORDER BY id"};
    std::vector<std::string> outputs =
        StatementOutputs(ConsoleAfterConnecting(database.ConnectionString(), queries));
    ASSERT_EQ(outputs.size(), queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries[i]);
        // The client runs the same query in the same database, so both see the same rows.
        std::string client = ClientRowsWithNullsEmpty(database.Batch(queries[i]));
        EXPECT_EQ(outputs[i], kSucceeded + client);
    }
    // Row 3 must keep its zero values with their declared fraction digits; for example, the
    // DATETIME(1) column t1 prints ".0".
    EXPECT_NE(outputs[0].find("\n3\t0000-00-00\t0000-00-00 00:00:00\t0000-00-00 00:00:00.0\t"),
              std::string::npos)
        << outputs[0];
}

TEST_F(MariaDbConsole, ListShowsTheTablesAndViewsOfTheConnectionsOwnDatabase) {
    MariaDbDatabase own(server_, "");
    // A second database with a table of the same name, orders, and one found only there. Neither
    // may show up in the List output of the own database.
    MariaDbDatabase other(server_, "_other");
    other.Batch("CREATE TABLE orders (elsewhere INT); CREATE TABLE only_elsewhere (x INT)");
    own.Batch("CREATE TABLE orders (id INT, `total amount` DECIMAL(10,2)); "
              "CREATE TABLE `my.table` (`a``b` INT, c INT); "
              "CREATE VIEW big_orders AS SELECT id FROM orders");

    std::vector<std::string> outputs = StatementOutputs(
        ConsoleAfterConnecting(own.ConnectionString(), {"List", "List orders", "List big_orders",
                                                        "List my.table", "List only_elsewhere"}));
    ASSERT_EQ(outputs.size(), 5u);
    // The tables and the view of the own database, in the order shown.
    EXPECT_EQ(outputs[0], Lines({"big_orders", "my.table", "orders"}));
    EXPECT_EQ(outputs[1], Lines({"id", "total amount"}));
    EXPECT_EQ(outputs[2], Lines({"id"}));
    // `a``b` is the backquote-escaped column name a`b, which List prints unescaped.
    EXPECT_EQ(outputs[3], Lines({"a`b", "c"}));
    // The statement printed nothing at all, which StatementOutputs turns into "".
    EXPECT_EQ(outputs[4], "") << "a table of another database has no fields here";
}

TEST_F(MariaDbConsole, BackQuotedNamesDdlAndErrorsGoThroughTheConsole) {
    MariaDbDatabase database(server_, "");
    std::vector<std::string> outputs = StatementOutputs(
        ConsoleAfterConnecting(database.ConnectionString(),
                               {"CREATE TABLE `two words` (`select` INT, `值` VARCHAR(10))",
                                "INSERT INTO `two words` VALUES (1, '一'), (2, '二'), (3, NULL)",
                                "UPDATE `two words` SET `值` = 'x' WHERE `select` >= 2",
                                "SELECT `select`, `值` FROM `two words` ORDER BY `select`",
                                "SELECT nosuch FROM `two words`"}));
    ASSERT_EQ(outputs.size(), 5u);
    EXPECT_EQ(outputs[0], kSucceeded);
    EXPECT_EQ(outputs[1], "该语句执行影响了 3 记录\n");
    // Rows 2 and 3 satisfy `select` >= 2, so two rows change, and row 3's NULL becomes x.
    EXPECT_EQ(outputs[2], "该语句执行影响了 2 记录\n");
    EXPECT_EQ(outputs[3], kSucceeded + Lines({"select\t值", "1\t一", "2\tx", "3\tx"}));
    EXPECT_TRUE(outputs[4].starts_with("执行错误：")) << outputs[4];
    // The server's own error text appears after the console's error prefix.
    EXPECT_NE(outputs[4].find("Unknown column 'nosuch' in 'SELECT'"), std::string::npos)
        << outputs[4];
    // The table the console made is there for every other connection at once: DDL and
    // the statements after it were committed.
    EXPECT_EQ(database.Batch("SELECT COUNT(*) FROM `two words`"), Lines({"COUNT(*)", "3"}));
}

} // namespace
} // namespace orl::test
