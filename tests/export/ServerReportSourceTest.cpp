// The reports' data source for a server database: the PostgreSQL driver's keys without the password, and
// the report view read through it, read-only.

#include "engine/Connection.h"
#include "engine/EngineStatus.h"
#include "export/OdbcDataSource.h"
#include "export/ReportView.h"
#include "list/ListQuery.h"
#include "support/PgServer.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>

namespace {

std::map<QString, QString> Keys(const odbc::Attributes& attributes)
{
    return {attributes.begin(), attributes.end()};
}

// What the data source gives for the statement, one line per row, through the driver manager.
QStringList ReadThroughDataSource(const QString& sql)
{
    QProcess isql;
    isql.start(QStringLiteral("isql"), {QStringLiteral("-b"), QStringLiteral("-d|"), QStringLiteral("Vellacord")});
    isql.write(sql.toUtf8() + '\n');
    isql.closeWriteChannel();
    EXPECT_TRUE(isql.waitForFinished(30000));
    return QString::fromUtf8(isql.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(ServerReportSource, TheDriversKeysNameTheServerAndNeverThePassword)
{
    const std::map<QString, QString> keys = Keys(odbc::DataSourceAttributes(
        QStringLiteral("postgresql://ann:secret@dbhost:5433/team?sslmode=require&connect_timeout=5")));
    EXPECT_EQ(keys.at(QStringLiteral("Servername")), QStringLiteral("dbhost"));
    EXPECT_EQ(keys.at(QStringLiteral("Port")), QStringLiteral("5433"));
    EXPECT_EQ(keys.at(QStringLiteral("Database")), QStringLiteral("team"));
    EXPECT_EQ(keys.at(QStringLiteral("Username")), QStringLiteral("ann"));
    EXPECT_EQ(keys.at(QStringLiteral("SSLmode")), QStringLiteral("require"));
    EXPECT_TRUE(keys.at(QStringLiteral("pqopt")).startsWith(QStringLiteral("connect_timeout='5' options='")))
        << keys.at(QStringLiteral("pqopt")).toStdString();
    EXPECT_EQ(keys.at(QStringLiteral("ReadOnly")), QStringLiteral("1"));
    for (const auto& [key, value] : keys)
        EXPECT_FALSE(value.contains(QStringLiteral("secret"))) << key.toStdString();
}

TEST(ServerReportSource, TheReportViewOnAServerIsReadThroughTheDataSourceAndCannotWrite)
{
    SERVER_DATABASE_OR_SKIP(uri);
    if (QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"),
                           QStringLiteral("odbcinst -q -d | grep -q "
                                          "'PostgreSQL Unicode'")}) != 0)
        GTEST_SKIP() << "the PostgreSQL ODBC driver (odbc-postgresql) is not installed";
    TempFolder folder;
    qputenv("ODBCINI", folder.file(QStringLiteral("odbc.ini")).toLocal8Bit());
    CreateCurrentDatabase(uri);
    engine::Connection server;
    ASSERT_EQ(server.Open(uri), engine::kOk);
    for (const double opened : {46000.5, 0.0})
        ASSERT_EQ(server.Execute(QStringLiteral("INSERT INTO defectlist (statusid, subject, toid, fromid, opened, "
                                                "modified, closed, lastread, categoryid) VALUES (1, 'one', 0, 0, ?, "
                                                "46000.25, 0, 0, 0)"),
                                 {opened}),
                  engine::kOk);
    ListCondition condition;
    condition.text = QStringLiteral(" WHERE statusid = 1 ORDER BY defect_id");
    ASSERT_EQ(
        server.ReplaceView(QString::fromLatin1(report::kReportViewName), report::ReportViewSelect(condition, true)),
        engine::kOk);
    // A file's data source before it is replaced, all of its keys with it.
    ASSERT_TRUE(odbc::RegisterDataSource(folder.file(QStringLiteral("team.defl"))));
    ASSERT_TRUE(odbc::RegisterDataSource(uri));
    QFile ini(folder.file(QStringLiteral("odbc.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray written = ini.readAll();
    EXPECT_FALSE(written.contains("NoCreat")) << written.toStdString();

    EXPECT_EQ(ReadThroughDataSource(QStringLiteral("SELECT subject, opened, modified, closed FROM DefectReportView")),
              (QStringList{"one|2025-12-09 12:00:00|2025-12-09 06:00:00|", "one||2025-12-09 06:00:00|"}));
    ReadThroughDataSource(QStringLiteral("DELETE FROM defectlist"));
    EXPECT_EQ(QueryNumber(server, QStringLiteral("SELECT count(*) FROM defectlist")), 2);
}
