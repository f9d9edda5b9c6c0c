/*
 * odbc-floor: the least work an ODBC client can do to read a whole result set.
 *
 *   odbc-floor <connection string> <text|typed> <query>
 *
 * Connects with SQLDriverConnect, executes the query, and block-fetches it with
 * column-wise bound buffers, ROW_ARRAY rows per SQLFetch. Nothing is formatted or
 * written: every fetched value is only folded into a checksum so the compiler keeps
 * the reads. Prints "rows <n> checksum <x>" on stdout.
 *
 *   text   every column bound as SQL_C_CHAR
 *   typed  integers as SQL_C_LONG / SQL_C_SBIGINT, floating point and decimals as
 *          SQL_C_DOUBLE, dates and timestamps as SQL_C_TYPE_TIMESTAMP, the rest as
 *          SQL_C_CHAR
 *
 * Character buffers take the column's display size plus the terminator, capped at
 * TEXT_BUFFER bytes: the SQLite driver declares TEXT columns as 65536 characters and
 * the PostgreSQL driver declares them as 8190, and a thousand-row array of buffers
 * that wide would measure page faults instead of fetching. The longest value in the
 * benchmark table is far shorter than TEXT_BUFFER; a truncated value is counted and
 * makes the program fail, so a cap that is too small cannot go unnoticed.
 */
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { ROW_ARRAY = 1000, MAX_COLUMNS = 256, TEXT_BUFFER = 256 };

typedef struct {
    SQLSMALLINT c_type;
    SQLLEN width; /* bytes per row */
    unsigned char *data;
    SQLLEN *indicators;
} BoundColumn;

typedef struct {
    uint64_t rows;
    uint64_t checksum;
    uint64_t truncated;
} Totals;

static void fail(SQLSMALLINT handle_type, SQLHANDLE handle, const char *what)
{
    SQLCHAR state[6] = "";
    SQLCHAR message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (handle != SQL_NULL_HANDLE)
        SQLGetDiagRec(handle_type, handle, 1, state, &native, message, sizeof message, &length);
    fprintf(stderr, "odbc-floor: %s failed: [%s] %s\n", what, state, message);
    exit(1);
}

static void check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, const char *what)
{
    if (!SQL_SUCCEEDED(rc))
        fail(handle_type, handle, what);
}

static int is_integer(SQLSMALLINT sql_type)
{
    return sql_type == SQL_INTEGER || sql_type == SQL_SMALLINT || sql_type == SQL_TINYINT ||
           sql_type == SQL_BIT;
}

static int is_floating(SQLSMALLINT sql_type)
{
    return sql_type == SQL_DOUBLE || sql_type == SQL_FLOAT || sql_type == SQL_REAL ||
           sql_type == SQL_NUMERIC || sql_type == SQL_DECIMAL;
}

static int is_datetime(SQLSMALLINT sql_type)
{
    return sql_type == SQL_TYPE_TIMESTAMP || sql_type == SQL_TIMESTAMP ||
           sql_type == SQL_TYPE_DATE || sql_type == SQL_DATE;
}

static void choose_typed(BoundColumn *column, SQLSMALLINT sql_type)
{
    if (is_integer(sql_type)) {
        column->c_type = SQL_C_LONG;
        column->width = sizeof(SQLINTEGER);
    } else if (sql_type == SQL_BIGINT) {
        column->c_type = SQL_C_SBIGINT;
        column->width = sizeof(SQLBIGINT);
    } else if (is_floating(sql_type)) {
        column->c_type = SQL_C_DOUBLE;
        column->width = sizeof(SQLDOUBLE);
    } else if (is_datetime(sql_type)) {
        column->c_type = SQL_C_TYPE_TIMESTAMP;
        column->width = sizeof(SQL_TIMESTAMP_STRUCT);
    }
}

static void describe(SQLHSTMT stmt, SQLUSMALLINT number, BoundColumn *column, int typed)
{
    SQLLEN display_size = 0;
    SQLLEN sql_type = 0;
    check(SQLColAttribute(stmt, number, SQL_DESC_CONCISE_TYPE, NULL, 0, NULL, &sql_type),
          SQL_HANDLE_STMT, stmt, "SQLColAttribute(type)");
    check(SQLColAttribute(stmt, number, SQL_DESC_DISPLAY_SIZE, NULL, 0, NULL, &display_size),
          SQL_HANDLE_STMT, stmt, "SQLColAttribute(display size)");
    if (display_size <= 0 || display_size >= TEXT_BUFFER)
        display_size = TEXT_BUFFER - 1;
    column->c_type = SQL_C_CHAR;
    column->width = display_size + 1;
    if (typed)
        choose_typed(column, (SQLSMALLINT)sql_type);
}

static void bind_columns(SQLHSTMT stmt, BoundColumn *columns, SQLSMALLINT count, int typed)
{
    for (SQLSMALLINT i = 0; i < count; ++i) {
        BoundColumn *column = &columns[i];
        describe(stmt, (SQLUSMALLINT)(i + 1), column, typed);
        column->data = calloc(ROW_ARRAY, (size_t)column->width);
        column->indicators = calloc(ROW_ARRAY, sizeof(SQLLEN));
        if (!column->data || !column->indicators) {
            fprintf(stderr, "odbc-floor: out of memory\n");
            exit(1);
        }
        check(SQLBindCol(stmt, (SQLUSMALLINT)(i + 1), column->c_type, column->data,
                         column->width, column->indicators),
              SQL_HANDLE_STMT, stmt, "SQLBindCol");
    }
}

static uint64_t touch_value(const BoundColumn *column, SQLULEN row, Totals *totals)
{
    const unsigned char *value = column->data + row * (SQLULEN)column->width;
    SQLLEN indicator = column->indicators[row];
    if (indicator == SQL_NULL_DATA)
        return 1;
    switch (column->c_type) {
    case SQL_C_LONG: return (uint64_t)*(const SQLINTEGER *)value;
    case SQL_C_SBIGINT: return (uint64_t)*(const SQLBIGINT *)value;
    case SQL_C_DOUBLE: return (uint64_t)*(const SQLDOUBLE *)value;
    case SQL_C_TYPE_TIMESTAMP: {
        const SQL_TIMESTAMP_STRUCT *ts = (const SQL_TIMESTAMP_STRUCT *)value;
        return (uint64_t)ts->year + ts->month + ts->day + ts->hour + ts->minute + ts->second;
    }
    default:
        if (indicator >= column->width)
            totals->truncated++;
        return (uint64_t)indicator + value[0];
    }
}

static void touch_rows(const BoundColumn *columns, SQLSMALLINT count, SQLULEN fetched,
                       const SQLUSMALLINT *status, Totals *totals)
{
    for (SQLULEN row = 0; row < fetched; ++row) {
        if (status[row] == SQL_ROW_ERROR || status[row] == SQL_ROW_NOROW)
            continue;
        totals->rows++;
        for (SQLSMALLINT i = 0; i < count; ++i)
            totals->checksum += touch_value(&columns[i], row, totals);
    }
}

static Totals fetch_all(SQLHSTMT stmt, int typed)
{
    static BoundColumn columns[MAX_COLUMNS];
    static SQLUSMALLINT status[ROW_ARRAY];
    SQLULEN fetched = 0;
    SQLSMALLINT count = 0;
    Totals totals = {0, 0, 0};

    check(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
    if (count <= 0 || count > MAX_COLUMNS) {
        fprintf(stderr, "odbc-floor: unsupported column count %d\n", count);
        exit(1);
    }
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, (SQLPOINTER)SQL_BIND_BY_COLUMN, 0),
          SQL_HANDLE_STMT, stmt, "SQL_ATTR_ROW_BIND_TYPE");
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)ROW_ARRAY, 0),
          SQL_HANDLE_STMT, stmt, "SQL_ATTR_ROW_ARRAY_SIZE");
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT, stmt,
          "SQL_ATTR_ROWS_FETCHED_PTR");
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_HANDLE_STMT, stmt,
          "SQL_ATTR_ROW_STATUS_PTR");
    bind_columns(stmt, columns, count, typed);

    for (;;) {
        SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
        touch_rows(columns, count, fetched, status, &totals);
    }
    return totals;
}

int main(int argc, char **argv)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    if (argc != 4 || (strcmp(argv[2], "text") != 0 && strcmp(argv[2], "typed") != 0)) {
        fprintf(stderr, "usage: odbc-floor <connection string> <text|typed> <query>\n");
        return 2;
    }
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_HANDLE_ENV, env,
          "SQLAllocHandle(env)");
    check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0),
          SQL_HANDLE_ENV, env, "SQL_ATTR_ODBC_VERSION");
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env,
          "SQLAllocHandle(dbc)");
    check(SQLDriverConnect(dbc, NULL, (SQLCHAR *)argv[1], SQL_NTS, NULL, 0, NULL,
                           SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc,
          "SQLAllocHandle(stmt)");
    check(SQLExecDirect(stmt, (SQLCHAR *)argv[3], SQL_NTS), SQL_HANDLE_STMT, stmt,
          "SQLExecDirect");

    Totals totals = fetch_all(stmt, strcmp(argv[2], "typed") == 0);

    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);

    printf("rows %llu checksum %llu\n", (unsigned long long)totals.rows,
           (unsigned long long)totals.checksum);
    if (totals.truncated) {
        fprintf(stderr, "odbc-floor: %llu values truncated; raise TEXT_BUFFER\n",
                (unsigned long long)totals.truncated);
        return 1;
    }
    return 0;
}
