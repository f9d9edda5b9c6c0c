#include "PreparedStatement.h"

#include <gtest/gtest.h>

namespace {

// Whether text may hold several statements decides whether Open trusts the driver's
// description of it: a miss in one direction runs a batch unchecked, in the other
// refuses a batch whose later statement has rows.
TEST(StatementScan, FindsASecondStatementOutsideQuotesAndComments) {
    struct Case {
        const char* sql;
        bool several;
    };
    const Case cases[] = {
        {"select 1", false},
        {"select 1;", false},
        {"select 1 ; ;  \n\t", false},
        {"select 1; -- done\n", false},
        {"select 1; /* done */", false},
        {"", false},
        {"update t set a = 1; select * from t", true},
        {"select 1;select 2", true},
        {";select 1", true}, // the driver may see an empty first statement
        {"select ';' from t", false},
        {"select 'it''s; fine' from t", false},
        {"select 'a\\'; b' from t", false},
        {"select \"odd;name\" from t", false},
        {"select `odd;name` from t", false},
        {"select [odd;name] from t", false},
        {"select 1 -- ; select 2", false},
        {"select 1 /* ; select 2 */", false},
        {"select 1 /* nested /* ; */ still ; comment */", false},
        {"select 1 /* nested /* ; */ comment */; select 2", true},
        {"create function f() returns int as $$ begin; return 1; end $$ language plpgsql", false},
        {"select $tag$ ; $$ ; $tag$", false},
        {"select $1; select 2", true},
        {"select a$b; select 2", true},
        {"select 'unterminated; select 2", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orl::db::MayHoldSeveralStatements(c.sql), c.several) << c.sql;
}

} // namespace
