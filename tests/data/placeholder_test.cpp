#include "ConnectionString.h"

#include <gtest/gtest.h>

TEST(ConnectionStringTest, BracedValueRoundTrips) {
    auto attributes = orl::db::ParseConnectionString("Driver={PostgreSQL Unicode};PWD={a;b}}c}");
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[1].value, "a;b}c");
    EXPECT_EQ(orl::db::ComposeConnectionString(attributes), "Driver=PostgreSQL Unicode;PWD={a;b}}c}");
}
