// The translation of the program's SQL for the server, and server names as users see them.

#include "engine/SqlDialect.h"
#include "engine/EngineStatus.h"
#include "engine/PgConnection.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(SqlDialect, RewritesPlaceholdersBracketsAndNullSafeComparisonsOnlyOutsideQuotesAndComments)
{
    const ServerSql plain = ToServerSql(QStringLiteral("SELECT [To.displayname] FROM t WHERE a = ? AND b = ?"));
    EXPECT_EQ(plain.parameters, 2);
    // Names compare without case on the file; the server's are in lower case.
    EXPECT_TRUE(plain.text.contains(QStringLiteral("\"to.displayname\"")));
    EXPECT_TRUE(plain.text.contains(QStringLiteral("a = $1 AND b = $2")));

    // Question marks and brackets in texts, quoted names and comments stay as they are.
    const ServerSql quoted =
        ToServerSql(QStringLiteral("SELECT 'why? [x] it''s ?', \"odd?\" -- is ? [y]\nFROM t /* ? */ WHERE c = ?"));
    EXPECT_EQ(quoted.parameters, 1);
    EXPECT_TRUE(quoted.text.contains(QStringLiteral("'why? [x] it''s ?'")));
    EXPECT_TRUE(quoted.text.contains(QStringLiteral("\"odd?\"")));
    EXPECT_EQ(ToServerSql(QStringLiteral("SELECT \"UserId\", [Name] FROM t")).text,
              QStringLiteral("SELECT \"userid\", \"name\" FROM t"));
    EXPECT_TRUE(quoted.text.contains(QStringLiteral("-- is ? [y]\n")));
    EXPECT_TRUE(quoted.text.contains(QStringLiteral("/* ? */")));
    EXPECT_TRUE(quoted.text.endsWith(QStringLiteral("c = $1")));

    const ServerSql nullSafe =
        ToServerSql(QStringLiteral("UPDATE t SET a = ? WHERE k = ? AND \"b\" IS ? AND c is not ?"));
    EXPECT_EQ(nullSafe.parameters, 4);
    EXPECT_TRUE(nullSafe.text.contains(QStringLiteral("\"b\" IS NOT DISTINCT FROM $3")));
    EXPECT_TRUE(nullSafe.text.contains(QStringLiteral("c IS DISTINCT FROM $4")));
    const ServerSql numbered = ToServerSql(QStringLiteral("UPDATE t SET s = ?1 WHERE k = ?2 AND s IS NOT ?1"));
    EXPECT_EQ(numbered.parameters, 2);
    EXPECT_EQ(numbered.text, QStringLiteral("UPDATE t SET s = $1 WHERE k = $2 AND s IS DISTINCT FROM $1"));
    // IS NULL and a column named "this" are no parameter comparisons.
    EXPECT_EQ(ToServerSql(QStringLiteral("SELECT this FROM t WHERE x IS NULL AND y = ?")).text,
              QStringLiteral("SELECT this FROM t WHERE x IS NULL AND y = $1"));

    // LIKE compares without case on the file; the server's ILIKE does the same.
    EXPECT_EQ(ToServerSql(QStringLiteral("subject LIKE '%LIKE%' AND unlike = 1")).text,
              QStringLiteral("subject ILIKE '%LIKE%' AND unlike = 1"));
    // A function body in dollar quotes is the server's own text.
    EXPECT_EQ(ToServerSql(QStringLiteral("CREATE FUNCTION f() AS $$ SELECT '?' LIKE [a] $$")).parameters, 0);
}

TEST(SqlDialect, ServerNamesAndTheirDisplayWithoutCredentials)
{
    EXPECT_TRUE(IsServerName(QStringLiteral("postgresql://dbhost/team")));
    EXPECT_TRUE(IsServerName(QStringLiteral("POSTGRES://dbhost/team")));
    EXPECT_FALSE(IsServerName(QStringLiteral("/share/team.defl")));
    EXPECT_FALSE(IsServerName(QStringLiteral("postgresql.defl")));

    const QString shown =
        DisplayNameOfServer(QStringLiteral("postgresql://anna:secret@dbhost:5433/team?password=x2&sslmode=require"));
    EXPECT_FALSE(shown.contains(QStringLiteral("secret")));
    EXPECT_FALSE(shown.contains(QStringLiteral("x2")));
    EXPECT_FALSE(shown.contains(QStringLiteral("anna")));
    EXPECT_TRUE(shown.contains(QStringLiteral("dbhost:5433/team")));
    EXPECT_TRUE(shown.contains(QStringLiteral("sslmode=require")));
    EXPECT_EQ(ServerDatabaseName(QStringLiteral("postgresql://anna:secret@dbhost/team")), QStringLiteral("team"));
    EXPECT_EQ(ServerDatabaseName(QStringLiteral("postgresql:///x?dbname=team&host=/run/pg")), QStringLiteral("team"));
    const QString remembered =
        ServerUriWithoutPassword(QStringLiteral("postgresql://anna:secret@dbhost/team?password=x2&sslmode=require"));
    EXPECT_FALSE(remembered.contains(QStringLiteral("secret")));
    EXPECT_FALSE(remembered.contains(QStringLiteral("x2")));
    EXPECT_TRUE(remembered.startsWith(QStringLiteral("postgresql://anna@dbhost/team")));
    EXPECT_EQ(DisplayNameOfDatabase(QStringLiteral("/share/team.defl")), QStringLiteral("/share/team.defl"));
}

TEST(SqlDialect, ServerFailuresMapToTheStatusesTheProgramTellsApart)
{
    EXPECT_TRUE(ClassifySqlState(QStringLiteral("08006")).lost);
    EXPECT_TRUE(ClassifySqlState(QStringLiteral("57P01")).lost);
    EXPECT_TRUE(ClassifySqlState(QStringLiteral("40P01")).busy);
    EXPECT_FALSE(ClassifySqlState(QStringLiteral("40P01")).lost);
    EXPECT_TRUE(ClassifySqlState(QStringLiteral("55P03")).lost);
    EXPECT_EQ(ClassifySqlState(QStringLiteral("23505")).status, kIntegrityViolation);
    EXPECT_EQ(ClassifySqlState(QStringLiteral("23502")).status, kIntegrityViolation);
    EXPECT_EQ(ClassifySqlState(QStringLiteral("42601")).status, kFaultyCommand);
    EXPECT_TRUE(ClassifySqlState(QStringLiteral("57014")).timeout);
    EXPECT_FALSE(ClassifySqlState(QStringLiteral("22012")).lost);
}
