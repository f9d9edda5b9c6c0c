/*
 * Turns what a Qt item model shows and what a recordset prints into rows of TAB-joined text, so a
 * test can compare the grid with the console line for line. GridTest builds on DatabaseTest: SetUp
 * opens a connection and a GridDataSet over it, and the accessors hand these and the data set's
 * model to the test body. TearDown drops them in reverse order before the base tears down.
 */
#pragma once

// A connection and a grid data set over the test's own database (TestDatabase.h), and
// the text of what the model shows next to what the console prints.

#include "GridDataSet.h"
#include "RecordsetModel.h"
#include "TestDatabase.h"

#include <QAbstractItemModel>
#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

namespace orl::test {

// Reads Qt::DisplayRole; an index outside the model is invalid, so its text is empty.
inline std::string CellText(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString().toStdString();
}

// Every row the model shows, TAB between fields.
inline std::vector<std::string> ModelRows(const QAbstractItemModel& model) {
    std::vector<std::string> rows;
    // rowCount() counts only the rows fetched so far, and nothing here calls fetchMore, so a test
    // that wants every row fetches them first.
    for (int row = 0; row < model.rowCount(); ++row) {
        std::string line;
        for (int column = 0; column < model.columnCount(); ++column) {
            if (column > 0)
                line += '\t';
            line += CellText(model, row, column);
        }
        rows.push_back(std::move(line));
    }
    return rows;
}

inline std::vector<std::string> HeaderNames(const QAbstractItemModel& model) {
    std::vector<std::string> names;
    for (int column = 0; column < model.columnCount(); ++column)
        names.push_back(model.headerData(column, Qt::Horizontal).toString().toStdString());
    return names;
}

// The rows of `sql` as the console prints them (ConsoleDialogue::PrintRows), without
// the header line.
inline std::vector<std::string> ConsoleRows(db::Connection& connection, const std::string& sql,
                                            db::ValueTextFormat format = {}) {
    // Only the recordset of the first result is read; Eof is tested before each row, so an empty
    // result gives an empty vector.
    auto rows = connection.Execute(sql).recordset;
    std::vector<std::string> lines;
    for (; !rows->Eof(); rows->MoveNext()) {
        std::string line;
        for (std::size_t i = 0; i < rows->Fields().Count(); ++i) {
            if (i > 0)
                line += '\t';
            // The format argument lets a test print with the same decimal separator it gave the
            // grid through SetValueTextFormat.
            rows->AppendFieldText(i, line, format);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

inline void ProcessEvents() {
    // Several passes also give a turn to events that are posted while earlier ones are handled.
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

class GridTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // When the base skipped or failed, nothing is opened and both pointers stay empty.
        if (IsSkipped() || HasFailure())
            return;
        connection_ = Connect();
        dataSet_ = std::make_unique<workbench::GridDataSet>(*connection_);
    }

    void TearDown() override {
        // The data set was built over *connection_, so it is dropped first.
        dataSet_.reset();
        connection_.reset();
        DatabaseTest::TearDown();
    }

    db::Connection& Db() { return *connection_; }
    workbench::GridDataSet& DataSet() { return *dataSet_; }
    workbench::RecordsetModel& Model() { return *dataSet_->Model(); }

    void OpenGrid(const std::string& sql) {
        // The text is set before Open, which throws DbError when the statement fails.
        dataSet_->SetCommandText(sql);
        dataSet_->Open();
    }

    // Table t in the benchmark's shape: id integer, name varchar(40), amount double,
    // created timestamp, note text (NULL in every third row).
    void CreateSampleTable(int rows) {
        // Row i, for i from 1 to rows, gets amount (i * 37 % 100000) / 100.0, so row 1 holds 0.37
        // and row 2 holds 0.74. Its note is cut to 10 + i % 50 characters (11 for row 1), or is
        // NULL when i % 3 is 0.
        const std::string note = "Quarterly statement mailed; customer asked for a paper copy";
        const std::string count = std::to_string(rows);
        // Each dialect numbers the rows its own way: generate_series on PostgreSQL, a seq_1_to_N
        // table on MariaDB, and a recursive common table expression otherwise.
        std::string fill =
            IsPostgres()
                ? "insert into t select i, 'customer ' || i, (i * 37 % 100000) / 100.0, "
                  "timestamp '2024-01-01 00:00:00' + i * interval '1 second', "
                  "case when i % 3 = 0 then null else substr('" +
                      note + "', 1, 10 + i % 50) end from generate_series(1, " + count + ") as i"
            : IsMariaDb() // seq_1_to_N: MariaDB's sequence tables
                ? "insert into t select seq, concat('customer ', seq), (seq * 37 % 100000) / "
                  "100.0, timestamp '2024-01-01 00:00:00' + interval seq second, "
                  "case when seq % 3 = 0 then null else substr('" +
                      note + "', 1, 10 + seq % 50) end from seq_1_to_" + count
                : "with recursive s(i) as (select 1 union all select i + 1 from s where i < " +
                      count +
                      ") insert into t select i, 'customer ' || i, (i * 37 % 100000) / 100.0, "
                      "datetime(1704067200 + i, 'unixepoch'), "
                      "case when i % 3 = 0 then null else substr('" +
                      note + "', 1, 10 + i % 50) end from s";
        Run(Db(), {"create table t (id integer, name varchar(40), amount double precision, "
                   "created timestamp, note text)",
                   fill});
    }

private:
    std::unique_ptr<db::Connection> connection_;
    std::unique_ptr<workbench::GridDataSet> dataSet_;
};

} // namespace orl::test
